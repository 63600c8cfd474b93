// frmBearbeitung: the editor window "Bild bearbeiten" for one preview slot.
// Marks damage with filled rectangles, lines and the tool bar's marks and
// adjusts contrast, colour and saturation for the printout; the accept button
// hands the result to the slot through its bitmap file. The photo in the
// user's folder is never written. The window holds widgets and wiring: the
// marks on the canvas are CanvasMarks', the slot, the picture and the edit are
// EditorController's, and every picture shown or accepted comes from RenderEdit.
#pragma once

#include "editor/CanvasMarks.h"
#include "editor/EditorActions.h"
#include "editor/EditorController.h"
#include "imaging/Adjustments.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <memory>

class PreviewSlots;
class ImageControl;
class PictureBox;
class Picture;
class QAction;
class QActionGroup;
class QToolBar;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollBar;

class frmBearbeitung : public QWidget
{
    Q_OBJECT
public:
    using FinishedShape = CanvasMarks::FinishedShape;

    // `previewSlots` (not owned) are the preview slots; `appTitle` captions the
    // editor's message boxes. The window deletes itself when closed.
    explicit frmBearbeitung(PreviewSlots* previewSlots, const QString& appTitle = QStringLiteral("Pictavon"));
    ~frmBearbeitung() override;

    // Opens the editor on slot `numImg` (0 upper, 1 lower) and shows it modeless.
    void Aufruf(qint16 numImg);
    // Clears the canvas to its persistent image and draws every object over it.
    void ReDraw();

    // ---- controls
    QMenuBar* menuBar() const { return m_actions->menuBar(); }
    QMenu* mnuObjects() const { return m_actions->objects(); }       // "&Auswahl"
    QMenu* mnuAttributes() const { return m_actions->attributes(); } // "&Eigenschaften"
    QMenu* mnuDrawW() const { return m_actions->drawWidths(); }      // "&Strichstärke"
    QMenu* mnuAttribute2() const { return m_actions->colors(); }     // "&Farbe" (mnuAttribute(2))
    // The tool bar: the tools (a tool stays chosen until another is, Esc gives
    // "Auswahl" back), then colour and width for the next mark and the selected one.
    QToolBar* toolBar() const { return m_actions->toolBar(); }
    enum ToolIndex {
        ToolSelect,
        ToolOutline,
        ToolFilled,
        ToolLine,
        ToolArrow,
        ToolEllipse,
        ToolNumber,
        ToolBlackout
    };
    QAction* tool(int i) const { return m_actions->tool(i); }              // ToolSelect … ToolBlackout
    QAction* mnuObject(int i) const { return m_actions->object(i); }       // 0 … 2
    QAction* mnuDrawWidth(int i) const { return m_actions->drawWidth(i); } // 0 … 13
    QAction* mnuColor(int i) const { return m_actions->color(i); }         // 0 … 4
    QLabel* lblOriginal() const { return m_lblOriginal; }
    PictureBox* picMyCanvas() const { return m_picMyCanvas; } // canvas: the slot's picture, outlines over it
    QLabel* Label1() const { return m_label1; }
    PictureBox* PicErgebnis() const { return m_picErgebnis; } // result view
    QGroupBox* FramSettings() const { return m_framSettings; }
    QLabel* lblPicture(int i) const { return m_lblPicture[i]; }
    QScrollBar* HScrollBrightness() const { return m_sliders[0]; } // "Kontrast"
    QScrollBar* HScrollColor() const { return m_sliders[1]; }      // "Farbe"
    QScrollBar* HScrollSaturation() const { return m_sliders[2]; } // "Sättigung"
    QLabel* lblHinweis() const { return m_lblHinweis; }
    QPushButton* cmdOk() const { return m_cmdOk; }
    QPushButton* cmdReset() const { return m_cmdReset; }
    QPushButton* cmdAbbrechen() const { return m_cmdAbbrechen; }
    ImageControl* ImgHidden() const { return m_imgHidden; } // hidden picture holder; its size is the views'

    // ---- state
    qint16 slot() const { return qint16(m_controller->slot()); } // the slot being edited (-1: none)
    const CanvasMarks& marks() const { return *m_marks; }
    const QList<FinishedShape>& finishedShapes() const { return m_marks->shapes(); }
    // The full-size pixels are still being read (the views show a copy meanwhile).
    bool fullSizePending() const { return m_controller->fullSizePending(); }
    // They are there: "Übernehmen" makes the picture from them.
    bool fullSizeReady() const { return m_controller->fullSizeReady(); }
    // Blocks until the full-size pixels are there and takes them.
    void waitForFullSize() { m_controller->waitForFullSize(); }
    // The picture "Übernehmen" gives now, at full size (waits for the pixels).
    QImage acceptedImage() const;
    // The copy of the picture the result view is made from (device pixels).
    QSize viewCopySize() const { return m_controller->viewCopy().size(); }
    // The full-size pixels the accepted picture is made from: the slot's own,
    // never copied (null until they are there).
    QImage fullSizePixels() const { return m_controller->fullSizePixels(); }
    // Exact renders of the result view so far (a thumb drag's steps are not).
    quint64 exactRenders() const { return m_controller->exactRenders(); }

    // The three slider positions as they are now.
    Adjustments adjustments() const;
    // The edit as it stands: the slider positions and the marks, in fractions of the picture.
    EditRecipe recipe() const;
    // Deletes the selected mark (Entf); false when none is selected.
    bool deleteSelectedMark();
    // Chooses tool `index` of the tool bar (ToolSelect: back to selecting marks).
    void chooseTool(int index);
    // Steps back and forth through the edit's changes since the editor opened
    // (marks placed, moved, recoloured, deleted; slider settings; Zurücksetzen).
    void undo();
    void redo();
    QAction* undoAction() const { return m_actions->undo(); }
    QAction* redoAction() const { return m_actions->redo(); }

    // ---- handlers (the window's controls call them; public for the program's own wiring)
    void cmdOk_Click();
    void cmdReset_Click();
    void cmdAbbrechen_Click();
    void mnuObject_Click(int Index);
    void mnuDrawWidth_Click(int Index);
    void mnuColor_Click(int Index);
    void mnuAttribute_Click(int Index);
    void picMyCanvas_MouseDown(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float x, float y);
    void picMyCanvas_MouseMove(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float x, float y);
    void picMyCanvas_MouseUp(Qt::MouseButtons Button, Qt::KeyboardModifiers Shift, float x, float y);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void wireActions();
    void wireSliders();
    void LoadSlotPicture();
    // Says that the slot's photo could not be read whole (only its stand-in is there).
    void tellUnreadable();
    // Takes `picture`: the views show it at once from a copy at their size,
    // its full-size pixels are awaited in the background.
    void startFromSlotPicture(const Picture& picture);
    // The canvas's persistent image: the unchanged picture at the view's size.
    void paintCanvas();
    // The result view made afresh from the edit (`exact` false: a thumb drag's
    // step, shown sampled).
    void showResult(bool exact = true);
    // Replaces the sliders and marks by those of `edit` and shows the result.
    void applyRecipe(const EditRecipe& edit);
    // After a change: the edit as it was before goes onto the undo steps.
    void noteEdit();
    // Goes one step back (`forward` false) or forth through the undo steps.
    void stepEdit(bool forward);
    void updateUndoActions();
    void resetSliders();
    bool anySliderDown() const;
    void layoutViews();
    void showObjectColor();
    QString appTitle() const { return m_appTitle; }
    double imgHiddenWidth() const;  // twips
    double imgHiddenHeight() const; // twips

    QString m_appTitle;
    EditorController* m_controller = nullptr; // child: the slot, the picture and the edit
    std::unique_ptr<CanvasMarks> m_marks;
    bool m_dragChanged = false; // a slider thumb drag has changed the value

    std::unique_ptr<EditorActions> m_actions; // the menu bar and tool bar
    QWidget* m_client = nullptr;              // everything below the menu bar
    QLabel* m_lblOriginal = nullptr;
    PictureBox* m_picMyCanvas = nullptr;
    QLabel* m_label1 = nullptr;
    PictureBox* m_picErgebnis = nullptr;
    QGroupBox* m_framSettings = nullptr;
    std::array<QLabel*, 3> m_lblPicture{};
    std::array<QScrollBar*, 3> m_sliders{}; // Kontrast, Farbe, Sättigung
    QLabel* m_lblHinweis = nullptr;
    QPushButton* m_cmdOk = nullptr;
    QPushButton* m_cmdReset = nullptr;
    QPushButton* m_cmdAbbrechen = nullptr;
    ImageControl* m_imgHidden = nullptr;
};
