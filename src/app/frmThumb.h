// frmThumb: the main window. Command bar on top, status bar at the bottom, the
// print preview (two slots) on the left and the thumbnail grid on the right.
// Owns the picture list, the preview slots, PrintCounter, AppTitle and the
// claim-number settings for the whole run.
#pragma once

#include "app/MainLayout.h"
#include "toolkit/SettingsStore.h"
#include "browser/FileList.h"
#include "browser/PictureBrowser.h"
#include "session/PreviewSlots.h"
#include "session/Session.h"
#include "print/ClaimNumberSettings.h"
#include "toolkit/Picture.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class CaseCommands;
class CaseKeeper;
class ImageControl;
class DescriptionBox;
class QLabel;
class PrintController;
class QPrinter;
class QPushButton;
class QScrollBar;
class QSettings;
class QStatusBar;
class QToolBar;
class QAction;
struct PageContent;
class QKeySequence;
class QTimer;
class SlotEvidence;
class ThumbnailGrid;

class frmThumb : public QWidget, private BrowserHost
{
    Q_OBJECT
    Session* m_session; // slots, case, undo (owned by the window); made first, as Slots is its
    PictureBrowser* m_browser; // folder, grid, slot handlers (a child); made next, as File is its

public:
    // `settings` (not owned) backs the SettingsStore; `slotFolder` is this run's
    // private folder for the slot files "bild0.bmp" and "bild1.bmp".
    frmThumb(QSettings& settings, const QString& slotFolder, QWidget* parent = nullptr);
    ~frmThumb() override;

    // ---- state shared with the other windows
    QString AppTitle;        // "Pictavon", set by the load handler
    qint16 PrintCounter = 0; // pictures printed since the last folder was opened
    double PrintWidth = 0;   // printed size of the last picture fitted (twips)
    double PrintHeight = 0;
    ClaimNumberSettings Claim; // the program-wide claim-number record
    Picture& tmpImage;         // holds a picture during the swap (the browser's)
    Session& session() { return *m_session; }
    CaseCommands& caseCommands() { return *m_caseCommands; }
    CaseKeeper& caseKeeper() { return *m_keeper; }
    // Keeps the case in `folder` from now on and brings back the case kept
    // there last (with its photo folder, when that is still there).
    void keepCase(const QString& folder);
    // "Fall drucken …" and the case's page preview.
    void PrintCaseCommand();
    void PreviewCaseCommand();
    PreviewSlots& Slots;       // the two preview slots (the session's)
    bool& bolLowerNext;        // Slots.bolLowerNext: the next thumbnail click fills the lower slot
    qint32& LastHoverIndex;    // thumbnail the pointer last moved over (the browser's)
    FileList& File;            // the hidden file list (the browser's)
    bool& FolderOpened;        // a folder was chosen in this run (File lists it)
    PictureBrowser& browser() { return *m_browser; }

    SettingsStore& settings() { return m_store; }
    // The slot's bitmap file in this run's private folder (Slots.SlotTempFile).
    QString SlotTempFile(int index) const;
    // A slot holds a picture when its picture's width is greater than 0.
    bool slotHoldsPicture(int index) const;

    // ---- controls of the window
    ImageControl* Pic(int i) const { return m_pic[i]; }
    DescriptionBox* txtPic(int i) const { return m_txt[i]; }
    ImageControl* ImageVemmo = nullptr; // hidden letterhead logo
    QWidget* frmPic = nullptr;          // preview frame
    QWidget* frm = nullptr;             // thumbnail grid frame
    QScrollBar* VScroll1 = nullptr;
    QPushButton* cmdTauschen = nullptr;
    QToolBar* ToolBar = nullptr;
    QStatusBar* SBar = nullptr;
    ThumbnailGrid* grid = nullptr; // the thumbnails inside frm

    // Status bar panel 1 … 8.
    QLabel* panel(int number) const { return m_panels[number - 1]; }
    // Command bar position 1 … 13 (nullptr for separators and the placeholder).
    QAction* toolButton(int number) const { return m_buttons[number - 1]; }
    // The page preview's button, right after the print button (Strg+Umschalt+P).
    QAction* previewButton = nullptr;

    // Grid values (twips), the browser's.
    qint32& GridViewHeight;
    qint32& GridContentHeight;
    double& GridScrollSteps;

    // The printer that printing uses; printer set-up changes it for the run.
    QPrinter& printer();

    // ---- commands and methods
    void commandButton(int number); // the command bar's handler
    void SetPicImage(int PicIndex);
    void ClearThumbnails();
    void LoadThumbnails();
    void PrintPage();
    void OpenFolderCommand();
    void PrintCommand();
    // The page preview ("Seitenansicht"): the page as the next print gives it.
    void PreviewCommand();
    // What the page prints now: logo, claim number, both slots.
    PageContent pageContent() const;
    // Slot pictures still being decoded, or an accepted edit still being
    // computed, are waited for with the busy pointer; the windows keep
    // painting meanwhile, and the user's clicks and keys wait with the page.
    void waitForSlotPictures();
    // False, after saying which, when a slot's photo could not be read whole
    // after its click (changed, deleted, unreadable): its stand-in never prints.
    bool slotPicturesWhole();
    void PrinterSetupCommand();
    void MagnifierCommand();
    void ClaimNumberCommand();
    void AboutCommand();
    void MailCommand();
    // A double-click on preview picture `slot`: opens a new editor window on it.
    void OpenEditor(int slot);

    // True until the stored outer size has been applied with the frame known
    // (or it is clear that the window gets no frame).
    bool placementPending() const { return m_placementPending; }

    // A key sequence in the form the tooltips show it ("Strg+O").
    static QString shortcutText(const QKeySequence& keys);

    // Current heights of command bar and status bar, and window sizes, in twips.
    mainlayout::Input layoutInput() const;
    // The resize handler with ArrangePreview.
    void arrange();

    // Test seams: replace a dialog by a function (empty restores the dialog).
    std::function<bool(QPrinter&)> printerSetupHook;   // true when the user confirmed
    std::function<QString(const QString&)>& folderHook; // start folder -> chosen folder ("" = cancel)

signals:
    void closed(); // after the shutdown steps

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void connectSlots();
    void loadHandler();
    void unloadHandler();
    // What the browser asks of the window.
    Heights heights() const override;
    QString title() const override { return AppTitle; }
    void folderChosen() override { PrintCounter = 0; }
    void openEditor(int slot) override { OpenEditor(slot); }

    SettingsStore m_store;
    CaseKeeper* m_keeper = nullptr;
    CaseCommands* m_caseCommands = nullptr;
    void createCaseCommands();
    QString m_slotFolder;
    std::array<ImageControl*, 2> m_pic{};
    std::array<DescriptionBox*, 2> m_txt{};
    std::array<QLabel*, 8> m_panels{};
    std::array<QAction*, 13> m_buttons{};
    PrintController* m_print = nullptr; // the print commands, the run's printer (a child)
    void applyStoredOuterSize(); // once the frame is known: inner size = stored outer size - frame
    void finishPlacement();
    bool m_placementPending = true; // outer size from the store still to be applied
    QTimer* m_placementTimer = nullptr;
    QElapsedTimer m_placementClock;
    double m_storedWidth = 13250, m_storedHeight = 10350;
    QSize m_loadedSize; // the size start-up gave the window before the frame was known
};
