// frmBearbeitung: the editor window "Bild bearbeiten" for one preview slot.
// Marks damage with filled rectangles and lines and adjusts contrast, hue and
// saturation for the printout; the accept button hands the result to the slot
// through its bitmap file. The photo in the user's folder is never written.
#pragma once

#include "editor/PictureBoxAdapters.h"
#include "editor/clsDraw_Object.h"
#include "imaging/Adjustments.h"
#include "imaging/PixelBuffers.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PreviewSlots;
class ImageControl;
class PictureBox;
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
    // `previewSlots` (not owned) are the preview slots; `appTitle` captions the
    // editor's message boxes. The window deletes itself when closed.
    explicit frmBearbeitung(PreviewSlots* previewSlots, const QString& appTitle = QStringLiteral("Pictavon"));
    ~frmBearbeitung() override;

    // Opens the editor on slot `numImg` (0 upper, 1 lower) and shows it modeless.
    void Aufruf(qint16 numImg);
    // Clears the canvas to its persistent image and draws every object over it.
    void ReDraw();

    // ---- controls
    QMenuBar* menuBar = nullptr;
    QMenu* mnuObjects = nullptr;    // "&Auswahl"
    QMenu* mnuAttributes = nullptr; // "&Eigenschaften"
    QMenu* mnuDrawW = nullptr;      // "&Strichstärke"
    QMenu* mnuAttribute2 = nullptr; // "&Farbe" (mnuAttribute(2))
    // The tool bar: the tools (a tool stays chosen until another is, Esc gives
    // "Auswahl" back), then colour and width for the next mark and the selected one.
    QToolBar* toolBar = nullptr;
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
    QAction* tool(int i) const { return m_tools[size_t(i)]; }        // ToolSelect … ToolBlackout
    QAction* mnuObject(int i) const { return m_mnuObject[i]; }       // 0 … 2
    QAction* mnuDrawWidth(int i) const { return m_mnuDrawWidth[i]; } // 0 … 13
    QAction* mnuColor(int i) const { return m_mnuColor[i]; }         // 0 … 4
    QLabel* lblOriginal = nullptr;
    PictureBox* picMyCanvas = nullptr; // canvas: the slot's picture, objects drawn over it
    QLabel* Label1 = nullptr;
    PictureBox* PicErgebnis = nullptr; // result view
    QGroupBox* FramSettings = nullptr;
    QLabel* lblPicture(int i) const { return m_lblPicture[i]; }
    QScrollBar* HScrollBrightness = nullptr; // "Kontrast"
    QScrollBar* HScrollColor = nullptr;      // "Farbe"
    QScrollBar* HScrollSaturation = nullptr; // "Sättigung"
    QLabel* lblHinweis = nullptr;
    QPushButton* cmdOk = nullptr;
    QPushButton* cmdReset = nullptr;
    QPushButton* cmdAbbrechen = nullptr;
    PictureBox* PicBearbeitung = nullptr; // hidden working picture at full pixel size
    ImageControl* ImgHidden = nullptr;    // hidden picture holder; its size is the display size

    // ---- state of the window
    bool bolDrawing = false;                           // a rubber band is being dragged
    QList<std::shared_ptr<clsDraw_Object>> colObjects; // in drawing order
    std::shared_ptr<clsDraw_Object> objCurrent;        // new tool object or selected object
    bool BuffersReady = false;                         // last PictureToBuffers succeeded
    // The full-size working picture and buffers are still being taken in the
    // background: the views show a copy at their size, slider changes are shown
    // from it and marks are kept, and all of them go into the full-size picture
    // as soon as it is there.
    bool FullSizePending = false;
    PixelBuffers Buffers;
    ByteStorage SourceBytes, TargetBytes;
    // The slot's pixels when Source points into them instead of SourceBytes.
    QImage m_sourceImage;
    // The same pair for a copy of the picture at the result view's size: while
    // a thumb is dragged, each step is computed on it and shown in the result
    // view; the full-size picture is computed once the thumb is released.
    PixelBuffers ViewBuffers;
    bool ViewBuffersReady = false;
    qint16 numSlot = -1;
    double dblDownX = 0, dblDownY = 0; // canvas twips of the last mouse-down
    double dblUpX = 0, dblUpY = 0;     // canvas twips of the mouse-up that ended the last drag
    QString strPenColor = QStringLiteral("0");
    qint16 intPenWidth = 10;
    QString strTool;

    // A shape as it went into the result view and the working picture, kept
    // so that it can be drawn again onto every adjusted picture.
    struct FinishedShape {
        bool rectangle = false;
        double downX = 0, downY = 0, upX = 0, upY = 0; // canvas twips
        qint32 color = 0;
        int resultWidth = 1;                    // pen width it had on the result view
        int workingWidth = 1;                   // pen width it had on the working picture
        const clsDraw_Object* object = nullptr; // its outline on the canvas (selection, deletion)
        MarkKind kind = MarkKind::Line;         // Rectangle and Line are the menu's marks
    };
    const QList<FinishedShape>& finishedShapes() const { return m_shapes; }

    // Holds every background reading of the full-size picture at its start
    // until `gate` returns (runs on the reading's thread; tests delay it with
    // it). An empty function lets them run at once.
    static void setFullSizeGate(std::function<void()> gate);
    // Blocks until the full-size picture is there and takes it (nothing when it is).
    void waitForFullSize();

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
    QAction* undoAction() const { return m_undoAction; }
    QAction* redoAction() const { return m_redoAction; }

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
    void HScrollBrightness_Change();
    void HScrollColor_Change();
    void HScrollSaturation_Change();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What a slider adjusts; the drag steps shown from the view-size copy name it
    // so that the full-size picture can be computed for it later.
    enum class Adjustment { None, Contrast, Colour, Saturation };

    void createControls();
    void createMenus();
    void wireSliders();
    void Form_Load();
    void InitEditor();
    void LoadSlotPicture();
    void ResetSliders();
    // Says that the slot's photo could not be read whole (only its stand-in is there).
    void tellUnreadable();
    // Sets the sliders and marks of `edit` (the slot's edit when the editor opens).
    void restoreEdit(const EditRecipe& edit);
    // Replaces the sliders and marks by those of `edit` and draws the picture again.
    void applyRecipe(const EditRecipe& edit);
    // After a change: the edit as it was before goes onto the undo steps.
    void noteEdit();
    void updateUndoActions();
    // The working picture and the result view computed afresh from the
    // unchanged picture: the adjustments, then every mark in its order.
    void renderAgain();
    // Takes the slot's picture: shows it at once in both views from a copy at
    // their size and starts taking the full-size buffers in the background.
    void startFromSlotPicture(const Picture& picture);
    // The full-size buffers read in the background.
    struct FullSize;
    // Nothing is read once `wanted` (if given) turns false.
    static std::shared_ptr<FullSize> readFullSize(const Picture& picture,
                                                  const std::atomic<bool>* wanted = nullptr);
    // Accept while the full-size picture is still being read: the slot takes at
    // once a picture whose stand-in is the result view and whose full-size
    // pixels (the adjustment and the marks put into the full-size picture when
    // it comes) are made in the background, then written to `file`.
    void acceptInBackground(const QString& file);
    struct AcceptJob;
    static QImage makeAccepted(const AcceptJob& job);
    // The full-size picture has come: the working picture and buffers take it,
    // then the marks drawn and the adjustment set meanwhile go into it.
    void takeFullSize(const std::shared_ptr<FullSize>& full);
    // Shows `which` from the view-size copy and leaves the full-size picture
    // to be computed for it when it comes.
    void deferAdjustment(Adjustment which);
    bool anySliderDown() const;
    // Gives the working picture memory of its own before a kernel writes it in
    // place, when anything else shares its pixels.
    void ownTarget();
    void layoutViews();
    int workingPenWidth(int canvasWidth) const;
    void ClearObjects();
    void SelectObject(const std::shared_ptr<clsDraw_Object>& obj);
    std::shared_ptr<clsDraw_Object> FindObjectAt(float x, float y) const;
    void ShowObjectColor();
    void DrawLineOnResult();
    void DrawLineOnWorking();
    void DrawRectOnResult();
    void DrawRectOnWorking();
    // The result view after a full-size change by `which`.
    void repaintResult(Adjustment which);
    void runHueSaturation(Adjustment which, float hue, float saturation);

    // Takes the view-size buffers from the view-size copy of the picture,
    // unless they are there. False when there is nothing to take them from.
    bool prepareViewBuffers();
    // One step of a thumb drag: the slider's adjustment computed on the view-size
    // copy and shown in the result view with the shapes over it. False (nothing
    // done) when the full-size handler has to run instead.
    bool showDragStep(Adjustment which);
    // The result view shows `which` computed on the view-size copy, the marks
    // over it (sampled while `fast`). False when there is no view-size copy.
    bool paintViewStep(Adjustment which, bool fast);
    // The full-size picture for the adjustment last shown from the view-size
    // copy, if that has not been computed yet.
    void finishDragSteps();

    // Shape drawing shared by the first drawing and the drawing again.
    void drawLineOn(PictureBox* target, double x1, double y1, double x2, double y2, qint32 color, int width);
    void drawRectOn(PictureBox* target, double x1, double y1, double x2, double y2, qint32 color);
    void drawShapesAgain(PictureBox* target, bool working);
    void recordShape(bool rectangle, int resultWidth, int workingWidth);
    void createToolBar();
    // A new object on the canvas for a tool bar mark of `kind`, ready to be dragged.
    void armObject(MarkKind kind);
    // Draws one of the tool bar's marks onto `target` (its pen: `width` pixels there).
    void drawMarkOn(PictureBox* target, const FinishedShape& shape, int width);
    // The number a numbered marker shows: its place among the markers.
    int numberOf(const FinishedShape& shape) const;
    // The canvas outline of a tool bar mark (normalised corners, a marker's box).
    void placeObject(clsDraw_Object& obj, const FinishedShape& shape) const;
    void finishToolMark(double x, double y);
    bool keyOnMarks(QKeyEvent* event);
    // A new mark placed with the keys (crosshair, Enter for each corner).
    bool keyPlacing(QKeyEvent* event);
    // The crosshair and the band from the first corner, over the canvas's screen.
    void drawKeyCrosshair();
    void describeKeyCrosshair(); // what a screen reader says about the crosshair

    // Picture the editor may write in place: the slot's pixels in an object of its own.
    static Picture privateCopy(const Picture& picture);
    QString appTitle() const;
    std::function<void(const QString&)> bufferReport();
    double imgHiddenWidth() const;  // twips
    double imgHiddenHeight() const; // twips

    QPointer<PreviewSlots> m_slots;
    QString m_appTitle;
    quint64 m_slotGeneration = 0; // the slot's generation when its picture was taken
    std::array<QAction*, 3> m_mnuObject{};
    std::array<QAction*, 14> m_mnuDrawWidth{};
    std::array<QAction*, 5> m_mnuColor{};
    std::array<QLabel*, 3> m_lblPicture{};
    QWidget* m_client = nullptr;                 // everything below the menu bar
    std::unique_ptr<PictureBoxCanvas> m_canvas;  // the canvas as the objects' surface
    std::unique_ptr<PictureBoxHolder> m_working; // the working picture box for BufferToPicture
    QList<FinishedShape> m_shapes;               // every finished shape since opening or the last reset
    bool m_dragChanged = false;                  // a slider thumb drag has changed the value
    ByteStorage m_viewSourceBytes, m_viewTargetBytes;
    Picture m_viewPicture;                        // the view-size copy; ViewBuffers.Target is its memory
    Adjustment m_pendingExact = Adjustment::None; // shown from the copy, full size not yet computed
    QImage m_viewSource;            // the picture at the result view's device-pixel size, unchanged
    bool m_viewFromStandIn = false; // m_viewSource was made from a smaller stand-in of the photo
    QSize m_fullSize;               // pixel size of the picture being edited
    Picture m_loading;              // the slot's picture whose full-size buffers are being taken
    Picture m_original;             // the unchanged picture the edit applies to (the slot's original)
    // The mark last picked by a click on the canvas (not one just drawn): the
    // colour and width menus change it.
    std::weak_ptr<clsDraw_Object> m_picked;
    QList<EditRecipe> m_undo, m_redo; // earlier and undone states of the edit
    EditRecipe m_lastRecipe;          // the edit as last noted
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    std::array<QAction*, 8> m_tools{};
    QActionGroup* m_toolGroup = nullptr;
    std::optional<MarkKind> m_tool;      // the tool bar's tool in force (none: selecting)
    std::optional<MarkKind> m_armedKind; // the kind the armed object draws (none: the menu's tools)
    std::optional<QPointF> m_keyCursor;  // the keys' crosshair on the canvas (twips), once an arrow moved it
    std::optional<QPointF> m_keyAnchor;  // the first corner the keys set (twips), until the second
    bool m_moving = false;               // a picked mark is being dragged
    double m_moveX = 0, m_moveY = 0;     // canvas twips where that drag started
    float m_objectStart[4] = {};         // the dragged outline's corners at its start
    quint64 m_loadTicket = 0; // counts the readings; a reading that is no longer the last is dropped
    // The reading under way is still wanted by this editor (false: skip it).
    std::shared_ptr<std::atomic<bool>> m_readingWanted;
    QFuture<std::shared_ptr<FullSize>> m_fullFuture;
    QFutureWatcher<std::shared_ptr<FullSize>>* m_fullWatcher = nullptr;
};
