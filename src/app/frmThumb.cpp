// frmThumb: main window start-up, layout, command bar, status bar and shutdown.
#include "app/frmThumb.h"

#include "app/StatusPanelAccessible.h"
#include "browser/PhotoMetadata.h"
#include "browser/PictureBrowser.h"
#include "browser/ThumbnailGrid.h"
#include "browser/ThumbnailGridAccessible.h"
#include "case/CaseCommands.h"
#include "case/CaseKeeper.h"
#include "case/CasePictures.h"
#include "case/CasePrint.h"
#include "session/CaseFile.h"
#include "editor/frmBearbeitung.h"
#include "session/SlotFileWriter.h"
#include "print/ClaimNumber.h"
#include "print/EditDeclaration.h"
#include "print/PictureRecord.h"
#include "print/PrinterOutput.h"
#include "print/PrinterSetup.h"
#include "print/SlotEvidence.h"
#include "print/frmSchadensNr.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"
#include "toolkit/Twips.h"
#include "views/frmAbout.h"
#include "views/ModFunktionen.h"
#include "views/frmVollbild.h"
#include "views/modAPI.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QWindow>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace
{

// Command bar: picture key, tooltip; an empty key is a separator, "-" the placeholder.
struct ButtonDesign {
    const char* key;
    const char* tooltip;
};
const ButtonDesign Buttons[13] = {
    {"open", " Verzeichnisauswahl ... "},
    {"print", " Dokument drucken ... "},
    {"-", nullptr},
    {"printersetup", " Drucker-Einstellungen ... "},
    {"", nullptr},
    {"mail", " EMail senden ... "},
    {"about", " Info ... "},
    {"", nullptr},
    {"magnifier", "Vergrösserte Ansicht ..."},
    {"", nullptr},
    {"logo", "Schadensnummer drucken ..."},
    {"", nullptr},
    {"exit", " Programm beenden ... "},
};

// Freedesktop theme names for the keys that have one; our own icon otherwise.
QIcon commandIcon(const QString& key)
{
    static const QHash<QString, QString> theme = {
        {"open", "document-open"},    {"print", "document-print"}, {"printersetup", "document-page-setup"},
        {"mail", "mail-message-new"}, {"about", "help-about"},     {"magnifier", "zoom-in"},
        {"exit", "application-exit"}};
    const QIcon own(":/pictavon/icons/" + key + ".svg");
    return theme.contains(key) ? QIcon::fromTheme(theme.value(key), own) : own;
}

// Status bar panels: width (twips), fixed text, tooltip.
struct PanelDesign {
    int width;
    const char* text;
    const char* tooltip;
};
const PanelDesign Panels[8] = {
    {650, "Bild1:", nullptr},
    {3000, "", " Datei im oberen Bild .. "},
    {650, "Bild2:", nullptr},
    {3000, "", " Datei im unteren Bild .. "},
    {1300, "Dateienanzahl:", nullptr},
    {700, "", " Anzahl der gezählten Dateien ... "},
    {1575, "", " Aktuelles Verzeichnis in sich die Dateien befinden ... "},
    {1100, "", " Aktuelles System-Datum ... "},
};

constexpr int ToolBarHeightTwips = 600;
constexpr int StatusBarHeightTwips = 465;

} // namespace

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
    setWindowIcon(QIcon(":/pictavon/icons/pictavon.svg"));
    createControls();
    connectSlots();
    m_evidence = new SlotEvidence(Slots, this);
    createCommandBar();
    createStatusBar();
    // The window can always show both previews completely.
    setMinimumSize(twips::toPxX(mainlayout::MinInnerWidth), twips::toPxY(mainlayout::MinOuterHeight) - 30);
    resize(twips::toPxX(13250), twips::toPxY(10350));
    loadHandler();
    // Thumbnail grid, slot handlers, scroll bar, swap button.
    m_browser->attach({this, frm, VScroll1, cmdTauschen, m_pic, m_txt, SBar, m_panels, &m_store}, *this);
    grid = m_browser->grid();
    createCaseCommands();
    setUpKeyboardAndNames();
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
    if (!photos.isEmpty() && QFileInfo(photos).isDir() && !FolderOpened) {
        File.setPath(photos);
        FolderOpened = true;
        if (File.ListCount() > 0)
            LoadThumbnails();
    }
}

void frmThumb::PrintCaseCommand()
{
    CasePrintContext context;
    const PageOptions options = LoadPageOptions(m_store);
    context.fill = CaseEvidenceFiller(options);
    // The PDF file names the case and every original printed, as a one-page PDF does.
    context.documentInfo = [this, options](const std::vector<int>& pages) {
        return CaseDocumentInfo(m_session->document(), pages, options);
    };
    context.parent = this;
    context.caption = AppTitle;
    context.chosenPrinter = m_chosenPrinter;
    context.printerSetup = [this] { PrinterSetupCommand(); };
    const CaseDocument doc = m_session->document();
    PageState state{PrintCounter, {PrintWidth, PrintHeight}};
    int sent = 0;
    if (!::PrintCaseCommand(context, printer(), doc, CaseFrame(doc, ImageVemmo->picture(), QDate::currentDate()),
                            state, &sent))
        return;
    PrintCounter = state.PrintCounter;
    PrintWidth = state.size.PrintWidth;
    PrintHeight = state.size.PrintHeight;
    SBar->showMessage(CaseSentMessage(printer(), sent), 15000);
}

void frmThumb::PreviewCaseCommand()
{
    if (m_session->pageCount() == 0) {
        MsgBox(this, QString::fromUtf8("Der Fall hat noch keine Seite."), MsgIcon::Information, MsgButtons::Ok,
               AppTitle);
        return;
    }
    const CaseDocument doc = m_session->document();
    frmSeitenansicht preview(
        printer(), [this] { return pageContent(); },
        [this] {
            return PageState{PrintCounter, {PrintWidth, PrintHeight}};
        },
        this);
    ShowCaseInPreview(preview, doc, CaseFrame(doc, ImageVemmo->picture(), QDate::currentDate()),
                      CaseEvidenceFiller(LoadPageOptions(m_store)));
    preview.printHandler = [this] {
        const qint16 before = PrintCounter;
        PrintCaseCommand();
        return PrintCounter != before;
    };
    preview.exec();
}

namespace
{

// A key sequence as a German desktop names it: "Strg+O", "Umschalt+F1".
QString germanKeys(const QKeySequence& keys)
{
    QString t = keys.toString(QKeySequence::PortableText);
    t.replace("Ctrl+", "Strg+").replace("Shift+", "Umschalt+").replace("Meta+", "Meta+");
    return t;
}

// What a screen reader says for each command (and its key), by button number.
struct CommandKeys {
    int number;
    const char* name;
    QKeySequence keys;
};

} // namespace

QString frmThumb::shortcutText(const QKeySequence& keys)
{
    return germanKeys(keys);
}

void frmThumb::setUpKeyboardAndNames()
{
    const CommandKeys commands[] = {
        {1, "Ordner öffnen", QKeySequence(QKeySequence::Open)},
        {2, "Drucken", QKeySequence(QKeySequence::Print)},
        {4, "Drucker einrichten", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P)},
        {6, "E-Mail an den Hersteller", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {7, "Info über Pictavon", QKeySequence(Qt::Key_F1)},
        {9, "Vergrößerte Ansicht", QKeySequence(Qt::Key_F11)},
        {11, "Schadensnummer", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
        {13, "Programm beenden", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const CommandKeys& c : commands) {
        QAction* action = m_buttons[size_t(c.number - 1)];
        if (!action)
            continue;
        action->setShortcut(c.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The designed tooltip, with the key that runs the command.
        QString tip = action->toolTip();
        while (tip.endsWith(' '))
            tip.chop(1);
        action->setToolTip(tip + " (" + germanKeys(c.keys) + ")");
        if (QWidget* button = ToolBar->widgetForAction(action)) {
            button->setAccessibleName(QString::fromUtf8(c.name));
            button->setAccessibleDescription(action->toolTip().trimmed());
        }
    }
    // The page preview, like the other commands, names its key in the tooltip.
    if (previewButton) {
        previewButton->setToolTip("Seitenansicht (" + germanKeys(previewButton->shortcut()) + ")");
        if (QWidget* button = ToolBar->widgetForAction(previewButton)) {
            button->setAccessibleName("Seitenansicht");
            button->setAccessibleDescription(previewButton->toolTip());
        }
    }
    // Any further command of the bar is named by its tooltip.
    for (QAction* action : ToolBar->actions()) {
        QWidget* button = ToolBar->widgetForAction(action);
        if (button && qobject_cast<QToolButton*>(button) && button->accessibleName().isEmpty())
            button->setAccessibleName(action->toolTip().trimmed());
    }
    // The swap button: Strg+T.
    cmdTauschen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    cmdTauschen->setToolTip(cmdTauschen->toolTip() + " (" + germanKeys(cmdTauschen->shortcut()) + ")");

    // Names for the screen reader.
    setAccessibleName(AppTitle);
    ToolBar->setAccessibleName("Befehlsleiste");
    // The button a bar too narrow for its commands shows.
    if (auto* more = ToolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("Weitere Befehle"));
    SBar->setAccessibleName("Statusleiste");
    frmPic->setAccessibleName("Bildvorschau");
    frm->setAccessibleName("Miniaturbilder");
    const char* picNames[2] = {"Bild 1 (oben)", "Bild 2 (unten)"};
    const char* txtNames[2] = {"Beschreibung für Bild 1", "Beschreibung für Bild 2"};
    for (int i = 0; i < 2; ++i) {
        m_pic[size_t(i)]->setAccessibleName(QString::fromUtf8(picNames[i]));
        m_pic[size_t(i)]->setAccessibleDescription(
            QString::fromUtf8("Das Bild, das gedruckt wird; Doppelklick oder Eingabetaste öffnet die Bearbeitung"));
        m_txt[size_t(i)]->setAccessibleName(QString::fromUtf8(txtNames[i]));
        m_txt[size_t(i)]->setAccessibleDescription(
            QString::fromUtf8("Wird unter dem Bild gedruckt, höchstens 160 Zeichen"));
        m_txt[size_t(i)]->verticalScrollBar()->setAccessibleName(QString::fromUtf8(txtNames[i]) +
                                                                 QString::fromUtf8(" blättern"));
        m_txt[size_t(i)]->horizontalScrollBar()->setAccessibleName(QString::fromUtf8(txtNames[i]) +
                                                                   QString::fromUtf8(" seitlich blättern"));
    }
    // A message in the status bar (a page sent, a text cut, a broken file, a
    // vanished folder) becomes the bar's name, which a screen reader is told of.
    connect(SBar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        SBar->setAccessibleName(message.isEmpty() ? QStringLiteral("Statusleiste") : message);
        QAccessibleEvent renamed(SBar, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        if (message.isEmpty())
            return;
        QAccessibleEvent alert(SBar, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    });
    cmdTauschen->setAccessibleName("Bildpositionen tauschen");
    cmdTauschen->setAccessibleDescription(
        QString::fromUtf8("Tauscht oberes und unteres Bild mit ihren Beschreibungen"));
    VScroll1->setAccessibleName(QString::fromUtf8("Miniaturbilder blättern"));
    const char* panelNames[8] = {"Bild 1",
                                 "Datei im oberen Bild",
                                 "Bild 2",
                                 "Datei im unteren Bild",
                                 "Dateienanzahl",
                                 "Anzahl der Dateien",
                                 "Aktuelles Verzeichnis",
                                 "Datum"};
    for (int n = 1; n <= 8; ++n) {
        if (n % 2 == 0 || n == 7) // the value panels: the name says what, the text is the value
            statuspanel::showsValue(panel(n));
        panel(n)->setAccessibleName(QString::fromUtf8(panelNames[n - 1]));
    }
    ImageVemmo->setAccessibleName("Briefkopf-Logo");

    // A photo in a preview place says so in the grid.
    thumbgridaccess::setItemNote(grid, [this](int i) {
        const QString path = i < int(grid->pictures().size()) ? grid->pictures().at(i).path : QString();
        if (path.isEmpty())
            return QString();
        if (Slots.holdsPicture(0) && Slots.sourcePath(0) == path)
            return QStringLiteral("im oberen Bild");
        if (Slots.holdsPicture(1) && Slots.sourcePath(1) == path)
            return QStringLiteral("im unteren Bild");
        return QString();
    });

    // Tab reaches the command bar, each preview picture with its description,
    // the swap button and the grid, in that order; the focused command shows a frame.
    QWidget* previous = nullptr;
    auto chain = [&previous](QWidget* next) {
        if (!next)
            return;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (QAction* action : ToolBar->actions()) {
        QWidget* button = ToolBar->widgetForAction(action);
        if (!button || action->isSeparator() || !qobject_cast<QToolButton*>(button))
            continue;
        button->setFocusPolicy(Qt::TabFocus);
        chain(button);
    }
    ToolBar->setStyleSheet("QToolButton:focus { border: 2px solid palette(highlight); border-radius: 3px; }");
    for (int i = 0; i < 2; ++i) {
        // Tab reaches each preview picture before its description; Enter opens the editor.
        m_pic[size_t(i)]->setFocusPolicy(Qt::TabFocus);
        chain(m_pic[size_t(i)]);
        chain(m_txt[size_t(i)]);
    }
    cmdTauschen->setFocusPolicy(Qt::StrongFocus);
    chain(cmdTauschen);
    chain(grid);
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

void frmThumb::createCommandBar()
{
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setAutoFillBackground(true); // opaque over the grid frame that scrolls under it
    ToolBar->setIconSize(QSize(24, 24));
    ToolBar->setFixedHeight(twips::toPxY(ToolBarHeightTwips));
    for (int n = 1; n <= 13; ++n) {
        const ButtonDesign& b = Buttons[n - 1];
        const QString key = QString::fromLatin1(b.key);
        if (key.isEmpty()) {
            ToolBar->addSeparator();
        } else if (key == "-") {
            auto* placeholder = new QWidget(ToolBar);
            placeholder->setFixedWidth(0);
            ToolBar->addWidget(placeholder);
        } else {
            QAction* action = ToolBar->addAction(commandIcon(key), QString());
            action->setObjectName("button_" + key);
            action->setToolTip(QString::fromUtf8(b.tooltip));
            action->setData(n);
            connect(action, &QAction::triggered, this, [this, n] { commandButton(n); });
            m_buttons[n - 1] = action;
        }
        if (n == 2) { // the page preview beside the print button, outside the numbered positions
            const QIcon own(":/pictavon/icons/preview.svg");
            previewButton = ToolBar->addAction(QIcon::fromTheme("document-print-preview", own), QString());
            previewButton->setObjectName("button_preview");
            previewButton->setToolTip("Seitenansicht");
            previewButton->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
            previewButton->setShortcutContext(Qt::WindowShortcut);
            connect(previewButton, &QAction::triggered, this, &frmThumb::PreviewCommand);
        }
    }
}

void frmThumb::createStatusBar()
{
    SBar = new QStatusBar(this);
    SBar->setObjectName("SBar");
    SBar->setSizeGripEnabled(false);
    SBar->setAutoFillBackground(true); // opaque over the grid frame that scrolls under it
    SBar->setFixedHeight(twips::toPxY(StatusBarHeightTwips));
    QFont small = SBar->font();
    small.setPointSizeF(8);
    SBar->setFont(small);
    for (int n = 1; n <= 8; ++n) {
        const PanelDesign& p = Panels[n - 1];
        auto* label = new QLabel(QString::fromUtf8(p.text), SBar);
        label->setObjectName(QString("panel%1").arg(n));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (p.tooltip)
            label->setToolTip(QString::fromUtf8(p.tooltip));
        if (n == 7) {
            // The folder panel takes what width is left, at least 1440 twips.
            label->setMinimumWidth(twips::toPxX(1440));
            SBar->addWidget(label, 1);
        } else {
            label->setFixedWidth(twips::toPxX(p.width));
            SBar->addWidget(label);
        }
        m_panels[n - 1] = label;
    }
    m_dateTimer = new QTimer(this);
    m_dateTimer->setSingleShot(true);
    connect(m_dateTimer, &QTimer::timeout, this, &frmThumb::updateDatePanel);
    updateDatePanel();
}

void frmThumb::updateDatePanel()
{
    const QDateTime now = QDateTime::currentDateTime();
    panel(8)->setText(now.date().toString("dd.MM.yyyy"));
    // Wake just after the next midnight so the panel stays current.
    const qint64 ms = now.msecsTo(QDateTime(now.date().addDays(1), QTime(0, 0, 1)));
    m_dateTimer->start(int(qBound(qint64(1000), ms, qint64(3600 * 1000))));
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
    ImageVemmo->setPicture(Picture::fromImage(QImage(":/pictavon/logo.png")));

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

QPrinter& frmThumb::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The printer and paper chosen in an earlier run. A printer that has
        // gone since lends the system's default printer its measures; the
        // print command says that it is gone (CheckPrinter).
        const PrinterChoice stored = LoadPrinterChoice(m_store);
        ApplyPrinterChoice(*m_printer, stored);
        m_chosenPrinter = stored.toPdf ? QString() : stored.printer;
    }
    return *m_printer;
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

void frmThumb::PrinterSetupCommand()
{
    QPrinter& p = printer();
    bool confirmed = false;
    std::optional<PageOptions> options; // chosen in the dialog
    if (printerSetupHook) {
        confirmed = printerSetupHook(p);
    } else {
        PrinterSetupDialog dialog(p, this);
        dialog.setPageOptions(LoadPageOptions(m_store));
        if (dialog.exec() == QDialog::Accepted) {
            dialog.applyTo(p);
            options = dialog.pageOptions();
            confirmed = true;
        }
    }
    // The choice holds from the next start on as well; cancelling changes nothing.
    if (!confirmed)
        return;
    const PrinterChoice chosen = CurrentPrinterChoice(p);
    m_chosenPrinter = chosen.printer;
    if (!SavePrinterChoice(m_store, chosen) || (options && !SavePageOptions(m_store, *options)))
        MsgBox(this, "Es ist ein Fehler beim Speichern aufgetreten!", MsgIcon::Critical, MsgButtons::Ok,
               "Fehler");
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
        saved = m_store.save("LastPath", File.path()) && saved;
    if (!saved)
        MsgBox(this, "Es ist ein Fehler beim Speichern aufgetreten!", MsgIcon::Critical, MsgButtons::Ok,
               "Fehler");
    m_keeper->flush(); // the case as the user left it, on the disk before the program ends
    // The slot files go: writes not yet begun are dropped, and an accepted
    // edit still being made is not written. A write already writing may end
    // for up to a second, the window painting meanwhile (its file would come
    // back after the removal); what is left is cleared with the run's folder.
    slotfiles::DropAll();
    {
        const BusyPointer busy;
        QElapsedTimer waited;
        waited.start();
        while (!slotfiles::WaitForAll(15) && waited.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
void frmThumb::PrintCommand()
{
    if (!slotHoldsPicture(0) && !slotHoldsPicture(1)) {
        MsgBox(this, "Kein Bild zum Drucken!", MsgIcon::Warning, MsgButtons::Ok, "Pictavon");
        return;
    }
    waitForSlotPictures(); // the page is laid out from their pixels
    if (!slotPicturesWhole())
        return;
    QPrinter& p = printer();
    const PrinterCheck check = CheckPrinter(p, m_chosenPrinter);
    if (check.problem == PrinterProblem::SpoolerDown) {
        // The printer is set up; the set-up is no cure for a stopped print service.
        MsgBox(this, PrinterProblemMessage(check), MsgIcon::Critical, MsgButtons::Ok, AppTitle);
        return;
    }
    if (check.problem != PrinterProblem::None) {
        // Nothing to print on, or the chosen printer gone: say so, and offer the
        // set-up (where another printer or a PDF file can be chosen).
        if (MsgBox(this, PrinterProblemMessage(check), MsgIcon::Warning, MsgButtons::YesNo, AppTitle) ==
            MsgResult::Yes)
            PrinterSetupCommand();
        return;
    }
    // A photo changed on disk since it came into its slot: said before the page goes out.
    if (const QStringList changed = m_evidence->changedOriginals();
        !changed.isEmpty() && MsgBox(this, ChangedOriginalsMessage(changed), MsgIcon::Warning, MsgButtons::YesNo,
                                     AppTitle) != MsgResult::Yes)
        return;
    // A shortened description or a blurred photo: said before the question.
    TellPageNotes(this, p, pageContent(), PageState{PrintCounter, {PrintWidth, PrintHeight}});
    if (MsgBox(this, "Bild jetzt drucken?", MsgIcon::Question, MsgButtons::YesNo, AppTitle) != MsgResult::Yes)
        return;
    // A PDF file that is there already is replaced only when the user says so.
    if (p.outputFormat() == QPrinter::PdfFormat && QFileInfo(p.outputFileName()).isFile() &&
        MsgBox(this,
               QString::fromUtf8("Die Datei „%1“ gibt es schon.\n\nSoll sie ersetzt werden?")
                   .arg(QDir::toNativeSeparators(p.outputFileName())),
               MsgIcon::Question, MsgButtons::YesNo, AppTitle) != MsgResult::Yes)
        return;
    // A paused queue or one that takes no jobs is named before the page goes to it.
    if (!ConfirmQueueReady(this, p, AppTitle))
        return;
    PrintPage();
}
PageContent frmThumb::pageContent() const
{
    PageContent content;
    content.logo = ImageVemmo->picture();
    content.bolSNR = Claim.bolSNR;
    content.SNRText = Claim.SNRText;
    for (int i = 0; i < 2; ++i) {
        content.pictures[size_t(i)] = Slots.picture(i);
        content.descriptions[size_t(i)] = Slots.description(i);
    }
    m_evidence->fill(content, LoadPageOptions(m_store)); // edits declared, originals identified
    return content;
}
void frmThumb::waitForSlotPictures()
{
    const auto pending = [this] { return !Slots.picture(0).ready() || !Slots.picture(1).ready(); };
    if (!pending())
        return;
    const BusyPointer busy;
    QEventLoop loop;
    const auto check = [&loop, &pending] {
        if (!pending())
            loop.quit();
    };
    for (int i = 0; i < 2; ++i)
        Slots.picture(i).onPixelsArrived(&loop, check);
    // Also looked at now and then: a slot may take another picture meanwhile.
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, check);
    poll.start(20);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
bool frmThumb::slotPicturesWhole()
{
    for (int i = 0; i < PreviewSlots::Count; ++i) {
        const Picture& picture = Slots.picture(i);
        if (!picture.failed())
            continue;
        const QString path = Slots.sourcePath(i);
        const QString name = path.isEmpty() ? QStringLiteral("Bild %1").arg(i + 1) : Slots.sourceName(i);
        // Gone, or of another size now: changed since the click.
        QImageReader reader(path);
        const QSize now = reader.size(), then = picture.pixelSize();
        const bool changed = !QFileInfo::exists(path) || (now.isValid() && now != then && now.transposed() != then);
        MsgBox(this,
               (changed ? QStringLiteral("Das Bild „%1“ wurde inzwischen geändert oder gelöscht.")
                        : QStringLiteral("Das Bild „%1“ konnte nicht vollständig gelesen werden.")).arg(name) +
                   QStringLiteral(" Klicken Sie es in der Übersicht erneut an."),
               MsgIcon::Warning, MsgButtons::Ok, AppTitle);
        return false;
    }
    return true;
}

void frmThumb::PreviewCommand()
{
    waitForSlotPictures();
    if (!slotPicturesWhole())
        return;
    // Shows what the next print gives; prints and counts nothing itself.
    frmSeitenansicht preview(
        printer(), [this] { return pageContent(); },
        [this] {
            return PageState{PrintCounter, {PrintWidth, PrintHeight}};
        },
        this);
    preview.printHandler = [this] {
        const qint16 before = PrintCounter;
        PrintCommand();
        return PrintCounter != before; // a page went out: the preview has done its work
    };
    preview.exec();
}
void frmThumb::PrintPage()
{
    // The page takes a moment to be drawn and handed over: the busy pointer
    // says so (a message about a failure gets the pointer back).
    BusyPointer busy;
    // The window paints itself where the question was before the job opens.
    // No event loop runs here: a click made meanwhile waits until the page
    // has gone out, so the page holds exactly the pictures confirmed.
    repaint();
    const PageContent content = pageContent();
    const PdfDocumentInfo info = m_evidence->documentInfo(content, Claim.bolSNR ? Claim.SNR : QString(),
                                                          LoadPageOptions(m_store), QDateTime::currentDateTime());
    PageState state{PrintCounter, {PrintWidth, PrintHeight}};
    QString why; // the file or the spooler's reason, when known
    const PrintOutcome result = PrintPageOnPrinter(
        printer(), content, state,
        [this, &busy, &why](PrintOutcome outcome) {
            busy.restore();
            if (outcome == PrintOutcome::InvalidPicture)
                MsgBox(this, "Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!", MsgIcon::Critical,
                       MsgButtons::Ok, AppTitle);
            else
                MsgBox(this, PrintFailedMessage(why), MsgIcon::Critical, MsgButtons::Ok, AppTitle);
        },
        nullptr, &why, &info);
    busy.restore();
    PrintCounter = state.PrintCounter;
    PrintWidth = state.size.PrintWidth;
    PrintHeight = state.size.PrintHeight;
    if (result == PrintOutcome::Printed)
        SBar->showMessage(PageSentMessage(printer()), 15000); // where the page went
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
