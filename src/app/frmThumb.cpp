// frmThumb: main window start-up, layout, command bar, status bar and shutdown.
#include "app/frmThumb.h"

#include "app/KeyboardAndNames.h"
#include "app/MainBars.h"
#include "app/PrintController.h"
#include "browser/PhotoMetadata.h"
#include "browser/PictureBrowser.h"
#include "browser/ThumbnailGrid.h"
#include "case/CaseCommands.h"
#include "case/CaseKeeper.h"
#include "case/CasePictures.h"
#include "case/CasePrint.h"
#include "session/CaseFile.h"
#include "editor/frmBearbeitung.h"
#include "session/SlotFileWriter.h"
#include "print/ClaimNumber.h"
#include "print/PrinterOutput.h"
#include "print/frmSchadensNr.h"
#include "toolkit/AfterFirstFrame.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/ImageControl.h"
#include "toolkit/KeyText.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"
#include "views/frmAbout.h"
#include "views/ModFunktionen.h"
#include "views/frmVollbild.h"
#include "views/modAPI.h"
#include "work/Work.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>


// The program's own resources live in a static library: register them once.
static void initResources()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(pictavon);
        return true;
    }();
    (void)done;
}

frmThumb::frmThumb(QSettings& settings, const QString& slotFolder, QWidget* parent)
    : QWidget(parent), m_session(new Session(slotFolder, this)), m_browser(new PictureBrowser(*m_session, this)),
      tmpImage(m_browser->tmpImage), Slots(m_session->previewSlots()), bolLowerNext(Slots.bolLowerNext),
      LastHoverIndex(m_browser->LastHoverIndex), File(m_browser->File), FolderOpened(m_browser->FolderOpened),
      GridViewHeight(m_browser->GridViewHeight), GridContentHeight(m_browser->GridContentHeight),
      GridScrollSteps(m_browser->GridScrollSteps), folderHook(m_browser->folderHook), m_store(settings),
      m_slotFolder(slotFolder)
{
    initResources();
    // The icon is no part of the window's first frame.
    AfterFirstFrame(this, [this] { setWindowIcon(QIcon(":/pictavon/icons/pictavon.svg")); });
    createControls();
    connectSlots();
    m_print = new PrintController(*this);
    // Command bar and status bar; the commands go to commandButton.
    auto* bars = new MainBars(this);
    ToolBar = bars->toolBar;
    SBar = bars->statusBar;
    m_buttons = bars->buttons;
    m_panels = bars->panels;
    previewButton = bars->previewButton;
    for (int n = 1; n <= 13; ++n)
        if (QAction* action = m_buttons[size_t(n - 1)])
            connect(action, &QAction::triggered, this, [this, n] { commandButton(n); });
    connect(previewButton, &QAction::triggered, this, &frmThumb::PreviewCommand);
    // The window can always show both previews completely.
    setMinimumSize(twips::toPxX(mainlayout::MinInnerWidth), twips::toPxY(mainlayout::MinOuterHeight) - 30);
    resize(twips::toPxX(13250), twips::toPxY(10350));
    loadHandler();
    // Thumbnail grid, slot handlers, scroll bar, swap button.
    m_browser->attach({this, frm, VScroll1, cmdTauschen, m_pic, m_txt, SBar, m_panels, &m_store}, *this);
    grid = m_browser->grid();
    createCaseCommands();
    SetUpKeyboardAndNames(*this);
}

void frmThumb::createCaseCommands()
{
    // Pictures of reopened pages and restored slots: read again from their
    // photo, their edit made anew from its recipe.
    m_session->setPictureSource([this](const CasePicture& place) {
        const ImageControl* pic = m_pic[0];
        return PictureForPlace(place, (QSizeF(pic->size()) * pic->devicePixelRatioF()).toSize());
    });
    m_session->setFileFacts([](const QString& path) {
        CasePicture place;
        place.file = path;
        RecordFileState(place, false);
        return place;
    });
    m_session->setClaim(Claim);
    m_keeper = new CaseKeeper(*m_session, QString(), this);
    m_caseCommands = new CaseCommands(*m_session, *m_keeper, this, ToolBar, {m_pic[0], m_pic[1]});
    connect(m_caseCommands, &CaseCommands::printCaseRequested, this, &frmThumb::PrintCaseCommand);
    connect(m_caseCommands, &CaseCommands::previewCaseRequested, this, &frmThumb::PreviewCaseCommand);
    connect(m_keeper, &CaseKeeper::saveFailed, this, [this](const QString& why) {
        MsgBox(this,
               why + QString::fromUtf8("\n\nDer Fall wird weiter bearbeitet; die zuletzt gesicherte Fassung bleibt erhalten."),
               MsgIcon::Warning, MsgButtons::Ok, AppTitle);
    });
    // A photo on a page of the case says so in the grid.
    connect(m_session, &Session::pagesChanged, this, [this] { grid->setUsedPaths(m_session->casePhotos()); });
}

void frmThumb::keepCase(const QString& folder)
{
    m_keeper->setFolder(folder);
    m_caseCommands->restoreAtStart();
    const QString photos = m_session->folder();
    if (!photos.isEmpty() && StatUserFile(photos).isDir && !FolderOpened) {
        File.setPath(photos);
        FolderOpened = true;
        if (File.ListCount() > 0)
            LoadThumbnails();
    }
}




QString frmThumb::shortcutText(const QKeySequence& keys)
{
    return KeyText(keys);
}


frmThumb::~frmThumb() = default;

void frmThumb::createControls()
{
    frmPic = new QWidget(this);
    frmPic->setObjectName("frmPic");
    frmPic->setFont(QFont("Trebuchet MS", 8));
    frmPic->setGeometry(twips::toPx(0, 855, 12780, mainlayout::PreviewFrameHeight));

    const char* tooltips[2] = {" Geben Sie hier die Beschreibung für das Bild 1 ein ... ",
                               " Geben Sie hier die Beschreibung für das Bild 2 ein ... "};
    for (int i = 0; i < 2; ++i) {
        m_pic[i] = new ImageControl(frmPic, i);
        m_pic[i]->setObjectName(QString("Pic%1").arg(i));
        m_pic[i]->setBorder(true);
        m_pic[i]->setToolTip("Doppeklick für weitere Verarbeitung");
        m_txt[i] = new DescriptionBox(160, frmPic);
        m_txt[i]->setObjectName(QString("txtPic%1").arg(i));
        m_txt[i]->setToolTip(QString::fromUtf8(tooltips[i]));
        m_txt[i]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The boxes' light grey, unless the desktop writes light on dark (high
        // contrast), where the grey would swallow the text.
        QPalette pal = m_txt[i]->palette();
        if (pal.color(QPalette::Text).lightness() < 128) {
            pal.setColor(QPalette::Base, QColor(0xE0, 0xE0, 0xE0));
            m_txt[i]->setPalette(pal);
        }
        // "Aufnahmedatum einfügen": when the slot's photo was taken, read from its
        // file as the menu opens (an edited picture keeps the date of its photo).
        m_txt[i]->setCaptureDateSource(
            [this, i] { return Slots.holdsPicture(i) ? ReadCaptureDate(Slots.sourcePath(i)) : QDateTime(); });
    }
    m_pic[0]->setGeometry(twips::toPx(180, 210, 6900, 3465));
    m_pic[1]->setGeometry(twips::toPx(180, 4920, 6915, 3105));
    m_txt[0]->setGeometry(twips::toPx(180, 3765, 6900, 1095));
    m_txt[1]->setGeometry(twips::toPx(180, 8100, 6945, 1095));

    cmdTauschen = new QPushButton(frmPic);
    cmdTauschen->setObjectName("cmdTauschen");
    cmdTauschen->setIcon(QIcon(":/pictavon/icons/swap.svg"));
    cmdTauschen->setIconSize(QSize(24, 48));
    cmdTauschen->setToolTip("Bildpositionen tauschen ...");
    cmdTauschen->setGeometry(twips::toPx(0, 0, mainlayout::SwapButtonWidth, mainlayout::SwapButtonHeight));

    frm = new QWidget(this);
    frm->setObjectName("frm");
    frm->setGeometry(twips::toPx(6135, 690, mainlayout::GridFrameWidth, 8610));

    ImageVemmo = new ImageControl(frm);
    ImageVemmo->setObjectName("ImageVemmo");
    ImageVemmo->hide();

    VScroll1 = new QScrollBar(Qt::Vertical, this);
    VScroll1->setObjectName("VScroll1");
    VScroll1->setGeometry(twips::toPx(12840, 630, mainlayout::ScrollBarWidth, 8865));
    VScroll1->setRange(0, 0);
    VScroll1->setSingleStep(50);
    VScroll1->setPageStep(300);
}

// The slot controls show the slots; a picture or text given to a control
// goes into its slot as well.
void frmThumb::connectSlots()
{
    connect(&Slots, &PreviewSlots::changed, this, [this](int i) {
        if (!m_pic[size_t(i)]->picture().sameObject(Slots.picture(i)))
            m_pic[size_t(i)]->setPicture(Slots.picture(i));
    });
    connect(&Slots, &PreviewSlots::descriptionChanged, this, [this](int i) {
        if (m_txt[size_t(i)]->text() != Slots.description(i))
            m_txt[size_t(i)]->setText(Slots.description(i));
    });
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        connect(m_pic[size_t(i)], &ImageControl::pictureSet, this,
                [this, i] { Slots.setPicture(i, m_pic[size_t(i)]->picture()); });
        connect(m_txt[size_t(i)], &QPlainTextEdit::textChanged, this,
                [this, i] { Slots.setDescription(i, m_txt[size_t(i)]->text()); });
    }
}




void frmThumb::loadHandler()
{
    // Placement: a stored value that is not a number falls back to its default.
    const double left = m_store.getNumber("MainLeft", 0);
    const double top = m_store.getNumber("MainTop", 0);
    m_storedWidth = m_store.getNumber("MainWidth", 13250);
    m_storedHeight = m_store.getNumber("MainHeight", 10350);
    // Nor is a size no window can have (none is wider or higher than 32767
    // pixels): a damaged file must not ask for a window of gigabytes.
    if (!(m_storedWidth > 0 && m_storedWidth <= twips::fromPxX(32767)))
        m_storedWidth = 13250;
    if (!(m_storedHeight > 0 && m_storedHeight <= twips::fromPxY(32767)))
        m_storedHeight = 10350;
    move(twips::toPxX(left), twips::toPxY(top));
    resize(qMax(minimumWidth(), twips::toPxX(m_storedWidth)),
           qMax(minimumHeight(), twips::toPxY(m_storedHeight)));
    m_loadedSize = size();

    Claim.bolSNR = m_store.getBool("bolSNR", false);
    Claim.SNR = m_store.get("SNR", "");
    Claim.bolDate = m_store.getBool("bolDate", false);
    Claim.Trennzeichen = m_store.get("Trennzeichen", ".");
    // A claim number stored to be printed is printed without opening the dialog first.
    Claim.SNRText = startupSNRText(Claim, QDate::currentDate());

    // Picture 2 of the logo list: the letterhead logo shipped with the program.
    // Read as the PNG it is: no image format plugin is asked before the first frame.
    QImageReader logo(QStringLiteral(":/pictavon/logo.png"), "png");
    logo.setAutoDetectImageFormat(false);
    ImageVemmo->setPicture(Picture::fromImage(logo.read()));

    AppTitle = QStringLiteral("Pictavon");
    setWindowTitle(AppTitle);
}

void frmThumb::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_placementPending && !m_placementTimer) {
        // The stored size is the outer size. Under a window manager the frame
        // is known only some time after the window is mapped (the manager
        // reparents it first), so look for it until it is there.
        m_placementTimer = new QTimer(this);
        m_placementTimer->setInterval(20);
        m_placementClock.start();
        connect(m_placementTimer, &QTimer::timeout, this, &frmThumb::applyStoredOuterSize);
        m_placementTimer->start();
        applyStoredOuterSize();
    }
    arrange();
}

void frmThumb::applyStoredOuterSize()
{
    if (!m_placementPending)
        return;
    const QSize extra = frameGeometry().size() - geometry().size();
    const bool frameKnown = extra.width() > 0 || extra.height() > 0;
    // The window keeps the size it was given when it never gets a frame (no
    // window manager, or one that draws none), or when something else resized
    // it meanwhile (the user, or a manager that fits it to the screen).
    if (size() != m_loadedSize || (!frameKnown && m_placementClock.elapsed() > 3000)) {
        finishPlacement();
        return;
    }
    if (!frameKnown)
        return;
    finishPlacement();
    resize(qMax(minimumWidth(), twips::toPxX(m_storedWidth) - extra.width()),
           qMax(minimumHeight(), twips::toPxY(m_storedHeight) - extra.height()));
}

void frmThumb::finishPlacement()
{
    m_placementPending = false;
    if (m_placementTimer) {
        m_placementTimer->stop();
        m_placementTimer->deleteLater();
        m_placementTimer = nullptr;
    }
}

void frmThumb::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

mainlayout::Input frmThumb::layoutInput() const
{
    mainlayout::Input in;
    in.TB = twips::fromPxY(ToolBar->height());
    in.SB = twips::fromPxY(SBar->height());
    in.SW = twips::fromPxX(width());
    in.SH = twips::fromPxY(height());
    const int outer = isWindow() && isVisible() ? frameGeometry().height() : height();
    in.H = twips::fromPxY(outer);
    in.GridContentHeight = GridContentHeight;
    in.scrollValue = VScroll1->value();
    return in;
}

void frmThumb::arrange()
{
    ToolBar->setGeometry(0, 0, width(), ToolBar->height());
    SBar->setGeometry(0, height() - SBar->height(), width(), SBar->height());

    mainlayout::Input in = layoutInput();
    mainlayout::Layout l = mainlayout::compute(in);
    // The pictures' heights follow the outer height: under a tall window frame
    // the lower description would reach under the status bar, so they give way.
    const double overflow = in.TB + l.txt1Top + mainlayout::DescriptionHeight - (in.SH - in.SB);
    if (overflow > 0) {
        in.H -= overflow;
        l = mainlayout::compute(in);
    }
    using twips::toPxX;
    using twips::toPxY;

    frm->move(toPxX(l.frmLeft), toPxY(l.frmTop));
    // The preview frame reaches down to the window's foot when the window is
    // taller than its design, so the lower description box is never cut off.
    frmPic->setGeometry(0, toPxY(l.frmPicTop), toPxX(l.frmPicWidth),
                        std::max(toPxY(mainlayout::PreviewFrameHeight), height() - toPxY(l.frmPicTop)));
    VScroll1->setGeometry(toPxX(l.scrollLeft), toPxY(l.scrollTop), VScroll1->width(), toPxY(l.scrollHeight));

    m_pic[0]->hide();
    m_pic[1]->hide();
    m_pic[0]->setGeometry(toPxX(mainlayout::SlotLeft), toPxY(mainlayout::UpperPictureTop), toPxX(l.pic0Width),
                          toPxY(l.pic0Height));
    m_pic[1]->setGeometry(toPxX(mainlayout::SlotLeft), toPxY(l.pic1Top), toPxX(l.pic1Width),
                          toPxY(l.pic1Height));
    m_txt[0]->setGeometry(toPxX(mainlayout::SlotLeft), toPxY(l.txt0Top), toPxX(l.txt0Width),
                          toPxY(mainlayout::DescriptionHeight));
    m_txt[1]->setGeometry(toPxX(mainlayout::SlotLeft), toPxY(l.txt1Top), toPxX(l.txt1Width),
                          toPxY(mainlayout::DescriptionHeight));
    m_pic[0]->show();
    m_pic[1]->show();

    GridViewHeight = l.GridViewHeight;
    GridScrollSteps = l.GridScrollSteps;
    VScroll1->setMaximum(l.scrollMaximum);
    cmdTauschen->move(toPxX(l.swapLeft), toPxY(l.swapTop));

    // Command bar and status bar stay on top of the grid frame that scrolls under them.
    frm->raise();
    VScroll1->raise();
    ToolBar->raise();
    SBar->raise();
}

QString frmThumb::SlotTempFile(int index) const
{
    return Slots.SlotTempFile(index);
}

bool frmThumb::slotHoldsPicture(int index) const
{
    return Slots.holdsPicture(index);
}


void frmThumb::commandButton(int number)
{
    switch (number) {
    case 1:
        OpenFolderCommand();
        break;
    case 2:
        PrintCommand();
        break;
    case 4:
        PrinterSetupCommand();
        break;
    case 6:
        MailCommand();
        break;
    case 7:
        AboutCommand();
        break;
    case 9:
        MagnifierCommand();
        break;
    case 11:
        ClaimNumberCommand();
        break;
    case 13:
        close();
        break;
    default:
        break; // separators and the placeholder
    }
}


void frmThumb::closeEvent(QCloseEvent* event)
{
    unloadHandler();
    // Editor windows stay open when the main window closes, and keep the
    // program running: they are no longer attached to it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != this && top->parentWidget() == nullptr && top->windowHandle() &&
            top->windowHandle()->transientParent() == windowHandle())
            top->windowHandle()->setTransientParent(nullptr);
    }
    event->accept();
    emit closed();
}

void frmThumb::unloadHandler()
{
    // Every step runs even when an earlier one failed; a failure is said once.
    const QRect outer = frameGeometry();
    bool saved = m_store.save("Mainleft", QString::number(qRound(twips::fromPxX(outer.x()))));
    saved = m_store.save("MainTop", QString::number(qRound(twips::fromPxY(outer.y())))) && saved;
    saved = m_store.save("MainWidth", QString::number(qRound(twips::fromPxX(outer.width())))) && saved;
    saved = m_store.save("MainHeight", QString::number(qRound(twips::fromPxY(outer.height())))) && saved;
    if (FolderOpened) // otherwise the folder remembered from earlier runs stays
        saved = m_store.save("LastPath", FileNameToText(File.path())) && saved;
    if (!saved)
        MsgBox(this, "Es ist ein Fehler beim Speichern aufgetreten!", MsgIcon::Critical, MsgButtons::Ok,
               "Fehler");
    // The slot files go: writes not yet begun are dropped, and an accepted
    // edit still being made is not written. A write already writing stops
    // within a few rows (its file would come back after the removal); what is
    // left is cleared with the run's folder. Dropped first, so that the case
    // file's write does not queue behind them.
    slotfiles::DropAll();
    m_keeper->flush(); // the case as the user left it, on the disk before the program ends
    {
        const BusyPointer busy;
        Work::waitPainting([](int msecs) { return slotfiles::WaitForAll(msecs); }, 1000);
    }
    QFile::remove(SlotTempFile(0));
    QFile::remove(SlotTempFile(1));
}

// ---- commands that other parts of the program fill in

void frmThumb::SetPicImage(int PicIndex)
{
    m_browser->SetPicImage(PicIndex);
}
void frmThumb::ClearThumbnails()
{
    m_browser->ClearThumbnails();
}
void frmThumb::LoadThumbnails()
{
    m_browser->LoadThumbnails();
}
void frmThumb::OpenFolderCommand()
{
    m_browser->OpenFolderCommand();
}
BrowserHost::Heights frmThumb::heights() const
{
    const mainlayout::Input in = layoutInput();
    return {in.SH, in.TB, in.SB};
}

// ---- printing (PrintController)

QPrinter& frmThumb::printer()
{
    return m_print->printer();
}
void frmThumb::PrintCommand()
{
    m_print->PrintCommand();
}
void frmThumb::PrintPage()
{
    m_print->PrintPage();
}
void frmThumb::PreviewCommand()
{
    m_print->PreviewCommand();
}
void frmThumb::PrinterSetupCommand()
{
    m_print->PrinterSetupCommand();
}
void frmThumb::PrintCaseCommand()
{
    m_print->PrintCaseCommand();
}
void frmThumb::PreviewCaseCommand()
{
    m_print->PreviewCaseCommand();
}
PageContent frmThumb::pageContent() const
{
    return m_print->pageContent();
}
void frmThumb::waitForSlotPictures()
{
    m_print->waitForSlotPictures();
}
bool frmThumb::slotPicturesWhole()
{
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        const Picture& picture = Slots.picture(i);
        if (!picture.failed())
            continue;
        const QString path = Slots.sourcePath(i);
        const QString name = path.isEmpty() ? QStringLiteral("Bild %1").arg(i + 1) : Slots.sourceName(i);
        MsgBox(this, UnreadPictureMessage(path, name, picture), MsgIcon::Warning, MsgButtons::Ok, AppTitle);
        return false;
    }
    return true;
}
void frmThumb::MagnifierCommand()
{
    if (slotHoldsPicture(0) || slotHoldsPicture(1)) {
        frmVollbild view(m_pic[0], m_pic[1], this);
        view.exec();
    } else {
        MsgBox(this, QString::fromUtf8("Kein Bild zum Vergrößern!"), MsgIcon::Information, MsgButtons::Ok,
               "Pictavon");
    }
}
void frmThumb::ClaimNumberCommand()
{
    frmSchadensNr dialog(Claim, settings(), AppTitle, {}, this);
    dialog.exec();
    m_session->setClaim(Claim); // the case holds the claim settings in use
}
void frmThumb::AboutCommand()
{
    frmAbout::Show(this, AppTitle, LoadMakerDetails(MakerDetailsFile()));
}
void frmThumb::MailCommand()
{
    MailToMaker(this, LoadMakerDetails(MakerDetailsFile()), AppTitle);
}
void frmThumb::OpenEditor(int slot)
{
    if (slot < 0 || slot > 1)
        return;
    const Picture& picture = Slots.picture(slot);
    if (picture.Width() <= 0 && picture.Height() <= 0)
        return;
    auto* editor = new frmBearbeitung(&Slots, AppTitle); // deletes itself when closed
    // The editor stays above the main window (the window manager keeps a
    // transient window over its parent) and never hides behind it.
    if (isVisible() && windowHandle()) {
        editor->winId();
        editor->windowHandle()->setTransientParent(windowHandle());
    }
    editor->Aufruf(qint16(slot));
}
