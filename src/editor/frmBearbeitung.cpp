// frmBearbeitung: editor window, its workflow, canvas interaction and sliders.
#include "editor/frmBearbeitung.h"

#include "session/PreviewSlots.h"
#include "editor/AdjustmentSlider.h"
#include "editor/EditorRules.h"
#include "imaging/MarkPainter.h"
#include "session/SlotFileWriter.h"
#include "toolkit/FitRect.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PendingPixels.h"
#include "toolkit/PictureBox.h"
#include "toolkit/PictureLoader.h"
#include "toolkit/Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QThreadPool>
#include <QToolBar>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>
#include <new>

namespace
{

// The area below the menu bar, in twips.
constexpr double ClientWidth = 12330;
constexpr double ClientHeight = 7290;

// Min, max, value, small and large change of the contrast slider.
const char* const ContrastSliderSettings = "00000;00100;00050;00001;00010";

const char* const HintText =
    "Hinweis: Alle Änderungen, die Sie hier vornehmen, werden nur für den Ausdruck verwendet"
    " und verändern nicht das Original.";

// Thrown inside LoadSlotPicture when a step fails; ends the remaining steps.
struct LoadFailed {
};

QRect tw(double left, double top, double width, double height)
{
    return twips::toPx(left, top, width, height);
}

std::mutex gateMutex;
std::function<void()> fullSizeGate;

// The editors' own threads for reading full-size pictures: a reading never
// waits behind the program's other background work (decoding, scaling).
QThreadPool& readingPool()
{
    static QThreadPool pool;
    static const bool sized = [] {
        // One at a time: a second editor's reading waits for the accept before
        // it instead of holding a third full-size picture beside it.
        pool.setMaxThreadCount(1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

// `source` at `size` as the result view scales a large picture: 4 × 4 samples
// per pixel averaged, all of them for a picture less than four times as large.
QImage viewCopy(const QImage& source, QSize size)
{
    QImage copy;
    if (source.width() > 4 * size.width() && source.height() > 4 * size.height())
        copy = source.scaled(size * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    else
        copy = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    copy = std::move(copy).convertToFormat(QImage::Format_RGB32);
    // An RGB32 picture is opaque: the fourth byte 0xFF, as the kernels pass it through.
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x)
            line[x] |= 0xFF000000u;
    }
    return copy;
}

// A 32-bit picture whose every fourth byte is 0xFF, in rows without padding:
// its bytes are those of the opaque copy BufferToPicture makes of it.
bool opaqueRows(const QImage& image)
{
    if (image.format() != QImage::Format_RGB32 || image.bytesPerLine() != qsizetype(4) * image.width())
        return false;
    const auto* p = reinterpret_cast<const quint32*>(image.constBits());
    const qsizetype n = qsizetype(image.width()) * image.height();
    quint32 all = 0xFF000000u;
    for (qsizetype i = 0; i < n; ++i)
        all &= p[i];
    return (all & 0xFF000000u) == 0xFF000000u;
}

// A picture box's picture as BufferToPicture sees it, without the box.
class PictureSlot : public PictureHolder
{
public:
    Picture picture() const override { return m_picture; }
    void setPicture(const Picture& picture) override { m_picture = picture; }
    void refresh() override {}

private:
    Picture m_picture;
};

} // namespace

// What the background reading hands over: the pair of buffers and the working
// picture made from Source, as PictureToBuffers and BufferToPicture make them.
struct frmBearbeitung::FullSize {
    bool ok = false;
    PixelBuffers buffers;
    ByteStorage source, target; // buffers.Source and buffers.Target point into these (or into the picture)
    Picture working;
    QImage sourceImage; // the pixels buffers.Source points into when it is not a copy
    QString failure;    // BufferToPicture's text when it failed
};

frmBearbeitung::frmBearbeitung(PreviewSlots* previewSlots, const QString& appTitle)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_slots(previewSlots), m_appTitle(appTitle)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // An open editor keeps the program running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Bild bearbeiten"));
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSizeF(9);
    setFont(font);

    createMenus();
    createControls();
    createToolBar();
    m_canvas = std::make_unique<PictureBoxCanvas>(picMyCanvas);
    m_working = std::make_unique<PictureBoxHolder>(PicBearbeitung);
    wireSliders();

    const int menuHeight = menuBar->sizeHint().height();
    const QSize client = tw(0, 0, ClientWidth, ClientHeight).size();
    const int toolHeight = toolBar->sizeHint().height();
    menuBar->setGeometry(0, 0, client.width(), menuHeight);
    toolBar->setGeometry(0, menuHeight, client.width(), toolHeight);
    m_client->setGeometry(0, menuHeight + toolHeight, client.width(), client.height());
    setFixedSize(client.width(), client.height() + menuHeight + toolHeight);

    Form_Load();
}

frmBearbeitung::~frmBearbeitung()
{
    if (m_readingWanted)
        m_readingWanted->store(false); // a reading not yet done is skipped
}

void frmBearbeitung::createMenus()
{
    menuBar = new QMenuBar(this);
    menuBar->setNativeMenuBar(false);

    mnuObjects = menuBar->addMenu(QStringLiteral("&Auswahl"));
    const char* const tools[] = {"&Rechteck", "&Kreis", "&Linie"};
    for (int i = 0; i < 3; ++i) {
        m_mnuObject[i] = mnuObjects->addAction(QString::fromUtf8(tools[i]));
        connect(m_mnuObject[i], &QAction::triggered, this, [this, i] { mnuObject_Click(i); });
    }
    m_mnuObject[1]->setVisible(false); // the circle tool is not offered

    mnuAttributes = menuBar->addMenu(QStringLiteral("&Eigenschaften"));
    mnuDrawW = mnuAttributes->addMenu(QStringLiteral("&Strichstärke"));
    for (int i = 0; i < int(editor::PenWidths.size()); ++i) {
        m_mnuDrawWidth[i] = mnuDrawW->addAction(QStringLiteral("&%1").arg(editor::PenWidths[i]));
        m_mnuDrawWidth[i]->setCheckable(true);
        connect(m_mnuDrawWidth[i], &QAction::triggered, this, [this, i] { mnuDrawWidth_Click(i); });
    }
    mnuAttribute2 = mnuAttributes->addMenu(QStringLiteral("&Farbe"));
    const char* const colors[] = {"&Schwarz", "&Weiß", "&Rot", "&Grün", "B&lau"};
    for (int i = 0; i < 5; ++i) {
        m_mnuColor[i] = mnuAttribute2->addAction(QString::fromUtf8(colors[i]));
        m_mnuColor[i]->setCheckable(true);
        connect(m_mnuColor[i], &QAction::triggered, this, [this, i] { mnuColor_Click(i); });
    }
    // Opening the colour submenu is the click of mnuAttribute(2).
    connect(mnuAttribute2, &QMenu::aboutToShow, this, [this] { mnuAttribute_Click(2); });
}

void frmBearbeitung::createControls()
{
    m_client = new QWidget(this);

    lblOriginal = new QLabel(QStringLiteral("Originalbild:"), m_client);
    lblOriginal->setGeometry(tw(120, 120, 1455, 255));
    picMyCanvas = new PictureBox(m_client);
    picMyCanvas->setFocusPolicy(Qt::StrongFocus);
    picMyCanvas->setAccessibleName(QStringLiteral("Originalbild"));
    picMyCanvas->setAccessibleDescription(QString::fromUtf8(
        "Mit einem Werkzeug: Pfeiltasten bewegen das Fadenkreuz (Umschalt: weiter), Eingabe setzt die erste "
        "Ecke, Pfeiltasten und Eingabe die zweite; eine Nummer setzt eine Eingabe. Leertaste wählt die "
        "nächste Marke, Pfeiltasten verschieben sie, Strg+Pfeiltasten ziehen ihre zweite Ecke, Entf löscht "
        "sie."));
    picMyCanvas->setGeometry(tw(120, 360, 5985, 4935));
    // The canvas's keyboard focus shows as a frame in the highlight colour around it.
    auto* canvasFocus = new QWidget(m_client);
    canvasFocus->setAutoFillBackground(true);
    canvasFocus->setBackgroundRole(QPalette::Highlight);
    canvasFocus->hide();
    // Held by a guarded pointer, not through `this`: while the window is taken
    // down its children go one by one and the focus moves meanwhile.
    connect(qApp, &QApplication::focusChanged, canvasFocus,
            [canvas = QPointer<PictureBox>(picMyCanvas), canvasFocus](QWidget*, QWidget* now) {
                if (!canvas)
                    return;
                canvasFocus->setGeometry(canvas->geometry().adjusted(-3, -3, 3, 3));
                canvasFocus->stackUnder(canvas);
                canvasFocus->setVisible(now == canvas);
            });
    QFont canvasFont(QStringLiteral("MS Sans Serif"));
    canvasFont.setPointSizeF(8.25);
    picMyCanvas->setFont(canvasFont);

    Label1 = new QLabel(QStringLiteral("Ergebnis:"), m_client);
    Label1->setGeometry(tw(6240, 120, 1455, 255));
    PicErgebnis = new PictureBox(m_client);
    PicErgebnis->setGeometry(tw(6240, 360, 5985, 4935));
    PicErgebnis->setAutoRedraw(true); // everything painted on the result view stays
    PicErgebnis->setAccessibleName(QStringLiteral("Ergebnis"));
    PicErgebnis->setAccessibleDescription(QString::fromUtf8("Das Bild, wie es gedruckt wird"));

    FramSettings = new QGroupBox(m_client);
    FramSettings->setGeometry(tw(120, 5400, 4455, 1800));
    const char* const captions[] = {"Kontrast", "Farbe", "Sättigung"};
    const QRect labelRects[] = {tw(135, 360, 855, 225), tw(150, 810, 855, 225), tw(135, 1260, 960, 225)};
    for (int i = 0; i < 3; ++i) {
        m_lblPicture[i] = new QLabel(QString::fromUtf8(captions[i]), FramSettings);
        m_lblPicture[i]->setGeometry(labelRects[i]);
    }
    HScrollBrightness = new AdjustmentSlider(Adjustments::Start, FramSettings);
    HScrollBrightness->setGeometry(tw(1065, 300, 2880, 330));
    HScrollColor = new AdjustmentSlider(Adjustments::Start, FramSettings);
    HScrollColor->setGeometry(tw(1050, 780, 2880, 330));
    HScrollSaturation = new AdjustmentSlider(Adjustments::Start, FramSettings);
    HScrollSaturation->setGeometry(tw(1050, 1245, 2880, 330));
    // All three run 0 … 100 from the middle, where the picture is as taken: an
    // arrow (key or button) moves 1 %, the page keys and the track 10 %.
    const char* const tips[] = {"Links flacher, rechts kräftiger",
                                "Links kühler (blauer), rechts wärmer (röter)",
                                "Links blasser bis grau, rechts farbiger"};
    int tip = 0;
    for (QScrollBar* bar : {HScrollBrightness, HScrollColor, HScrollSaturation}) {
        bar->setRange(Adjustments::Min, Adjustments::Max);
        bar->setSingleStep(1);
        bar->setPageStep(10);
        bar->setValue(Adjustments::Start);
        bar->setAccessibleName(m_lblPicture[tip]->text());
        bar->setToolTip(QString::fromUtf8(tips[tip]) +
                        QStringLiteral(". Doppelklick auf den Schieber: zurück zur Mitte."));
        m_lblPicture[tip]->setBuddy(bar);
        ++tip;
    }

    lblHinweis = new QLabel(m_client);
    lblHinweis->setWordWrap(true);
    lblHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblHinweis->setGeometry(tw(4800, 5760, 7335, 735));

    cmdOk = new QPushButton(QStringLiteral("Ü&bernehmen"), m_client);
    cmdOk->setGeometry(tw(8040, 6720, 1335, 375));
    cmdReset = new QPushButton(QStringLiteral("Z&urücksetzen"), m_client);
    cmdReset->setGeometry(tw(9480, 6720, 1455, 375));
    cmdAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), m_client);
    cmdAbbrechen->setGeometry(tw(11040, 6720, 1215, 375));
    for (QPushButton* b : {cmdOk, cmdReset, cmdAbbrechen})
        b->setAutoDefault(false);
    connect(cmdOk, &QPushButton::clicked, this, &frmBearbeitung::cmdOk_Click);
    connect(cmdReset, &QPushButton::clicked, this, &frmBearbeitung::cmdReset_Click);
    connect(cmdAbbrechen, &QPushButton::clicked, this, &frmBearbeitung::cmdAbbrechen_Click);

    PicBearbeitung = new PictureBox(m_client);
    PicBearbeitung->setBorderStyle(0);
    PicBearbeitung->setAutoSize(true);
    // Marks go straight into the working picture: no second full-size copy.
    // Every slider change computes it afresh from Source and draws them again.
    PicBearbeitung->setDrawsIntoPicture(true);
    PicBearbeitung->setGeometry(tw(3840, 2280, 615, 375));
    PicBearbeitung->hide();

    ImgHidden = new ImageControl(m_client);
    ImgHidden->setGeometry(tw(240, 2880, 11385, 2535));
    ImgHidden->hide();

    connect(picMyCanvas, &PictureBox::mouseDown, this, &frmBearbeitung::picMyCanvas_MouseDown);
    connect(picMyCanvas, &PictureBox::mouseMove, this, &frmBearbeitung::picMyCanvas_MouseMove);
    connect(picMyCanvas, &PictureBox::mouseUp, this, &frmBearbeitung::picMyCanvas_MouseUp);
    // Whatever a press or release changed of the edit becomes one undo step.
    connect(picMyCanvas, &PictureBox::mouseDown, this, &frmBearbeitung::noteEdit);
    connect(picMyCanvas, &PictureBox::mouseUp, this, &frmBearbeitung::noteEdit);
}

// Each slider runs once per value change. A change made by dragging the thumb
// is computed on the copy of the picture at the result view's size, so the
// view follows the thumb; when the thumb is released the full-size picture is
// computed once with the final value. Changes without a drag (arrows, track,
// keys, wheel, the program) compute the full-size picture at once.
void frmBearbeitung::wireSliders()
{
    struct Wiring {
        QScrollBar* bar;
        void (frmBearbeitung::*handler)();
        Adjustment adjustment;
    };
    const Wiring sliders[] = {
        {HScrollBrightness, &frmBearbeitung::HScrollBrightness_Change, Adjustment::Contrast},
        {HScrollColor, &frmBearbeitung::HScrollColor_Change, Adjustment::Colour},
        {HScrollSaturation, &frmBearbeitung::HScrollSaturation_Change, Adjustment::Saturation},
    };
    for (const Wiring& w : sliders) {
        connect(w.bar, &QScrollBar::valueChanged, this, [this, w] {
            if (w.bar->isSliderDown()) {
                m_dragChanged = true;
                if (showDragStep(w.adjustment))
                    return;
            }
            (this->*w.handler)();
            if (!w.bar->isSliderDown())
                noteEdit();
        });
        connect(w.bar, &QScrollBar::sliderPressed, this, [this] { m_dragChanged = false; });
        connect(w.bar, &QScrollBar::sliderReleased, this, [this, w] {
            if (!m_dragChanged)
                return;
            m_dragChanged = false;
            (this->*w.handler)();
            noteEdit();
        });
    }
}

void frmBearbeitung::createToolBar()
{
    toolBar = new QToolBar(this);
    toolBar->setAccessibleName(QStringLiteral("Werkzeuge"));
    // The button a bar too narrow for its tools shows.
    if (auto* more = toolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("Weitere Werkzeuge"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolGroup = new QActionGroup(this);
    m_toolGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    struct ToolText {
        const char* text;
        const char* key;
        const char* tip;
    };
    const ToolText tools[] = {
        {"Auswahl", "A", "Marken anklicken, verschieben, löschen (Entf) oder umfärben"},
        {"Rechteck", "R", "Rahmen um den Schaden ziehen"},
        {"Gefüllt", "G", "Gefülltes Rechteck ziehen"},
        {"Linie", "L", "Linie ziehen"},
        {"Pfeil", "P", "Pfeil ziehen: die Spitze liegt, wo das Ziehen endet"},
        {"Ellipse", "E", "Ellipse um den Schaden ziehen"},
        {"Nummer", "N", "Nummerierte Marke setzen (1, 2, 3 …), auf die sich die Beschreibung beziehen kann"},
        {"Schwärzen", "S", "Bereich unwiderruflich schwarz abdecken (Kennzeichen, Gesichter)"},
    };
    for (int i = 0; i < int(m_tools.size()); ++i) {
        QAction* a = toolBar->addAction(QString::fromUtf8(tools[i].text));
        a->setCheckable(true);
        a->setShortcut(QKeySequence(QString::fromLatin1(tools[i].key)));
        a->setToolTip(QStringLiteral("%1 (%2): %3")
                          .arg(QString::fromUtf8(tools[i].text), QString::fromLatin1(tools[i].key),
                               QString::fromUtf8(tools[i].tip)));
        m_toolGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { chooseTool(i); });
        m_tools[size_t(i)] = a;
        if (i == ToolSelect)
            toolBar->addSeparator();
    }
    m_tools[ToolSelect]->setChecked(true);
    toolBar->addSeparator();
    for (QMenu* menu : {mnuAttribute2, mnuDrawW}) {
        auto* button = new QToolButton(toolBar);
        button->setText(menu == mnuAttribute2 ? QStringLiteral("Farbe") : QStringLiteral("Stärke"));
        button->setAccessibleName(menu == mnuAttribute2 ? QStringLiteral("Farbe der Marke")
                                                        : QStringLiteral("Strichstärke der Marke"));
        button->setToolTip(menu == mnuAttribute2
                               ? QStringLiteral("Farbe der nächsten und der gewählten Marke")
                               : QStringLiteral("Strichstärke der nächsten und der gewählten Marke"));
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        toolBar->addWidget(button);
    }
    toolBar->addSeparator();
    m_undoAction = toolBar->addAction(QStringLiteral("Rückgängig"));
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_undoAction->setToolTip(QStringLiteral("Letzte Änderung zurücknehmen (Strg+Z)"));
    connect(m_undoAction, &QAction::triggered, this, &frmBearbeitung::undo);
    m_redoAction = toolBar->addAction(QStringLiteral("Wiederholen"));
    m_redoAction->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    m_redoAction->setToolTip(QStringLiteral("Zurückgenommene Änderung wiederholen (Strg+Umschalt+Z)"));
    connect(m_redoAction, &QAction::triggered, this, &frmBearbeitung::redo);
    m_undoAction->setEnabled(false);
    m_redoAction->setEnabled(false);
}

void frmBearbeitung::chooseTool(int index)
{
    static constexpr MarkKind kinds[] = {MarkKind::Line,   MarkKind::Outline, MarkKind::Filled,
                                         MarkKind::Line,   MarkKind::Arrow,   MarkKind::Ellipse,
                                         MarkKind::Number, MarkKind::Blackout};
    if (bolDrawing)
        return;
    m_keyAnchor.reset(); // a corner set with the keys belongs to the tool before
    // An armed object that was never drawn goes.
    if (objCurrent && !objCurrent->Selected) {
        colObjects.removeAll(objCurrent);
        objCurrent.reset();
    }
    m_tools[size_t(std::clamp(index, 0, int(m_tools.size()) - 1))]->setChecked(true);
    if (index <= ToolSelect || index >= int(m_tools.size())) {
        m_tool.reset();
        m_armedKind.reset();
        picMyCanvas->unsetCursor();
        SelectObject(nullptr);
        return;
    }
    m_tool = kinds[index];
    armObject(*m_tool);
}

void frmBearbeitung::armObject(MarkKind kind)
{
    m_picked.reset();
    auto obj = std::make_shared<clsDraw_Object>();
    obj->picCanvas = m_canvas.get();
    obj->ObjType = kind == MarkKind::Line || kind == MarkKind::Arrow ? clsDraw_Object::TypeLine
                                                                     : clsDraw_Object::TypeRectangle;
    obj->FillStyle = DrawCanvas::FillTransparent; // the canvas shows where a mark is, not the mark
    if (objCurrent)
        objCurrent->Selected = false;
    objCurrent = obj;
    colObjects.append(obj);
    m_armedKind = kind;
    strTool = kind == MarkKind::Line ? QStringLiteral("line") : QString();
    picMyCanvas->setCursor(Qt::CrossCursor);
    mnuAttributes->menuAction()->setEnabled(true);
}

int frmBearbeitung::numberOf(const FinishedShape& shape) const
{
    int n = 0;
    for (const FinishedShape& s : m_shapes) {
        if (s.kind == MarkKind::Number)
            ++n;
        if (&s == &shape)
            break;
    }
    return std::max(1, n);
}

void frmBearbeitung::placeObject(clsDraw_Object& obj, const FinishedShape& s) const
{
    if (s.kind == MarkKind::Number) {
        const double r = twips::fromPxX(marks::numberRadius(s.resultWidth));
        obj.ObjType = clsDraw_Object::TypeRectangle;
        obj.X1 = float(s.downX - r);
        obj.Y1 = float(s.downY - r);
        obj.X2 = float(s.downX + r);
        obj.Y2 = float(s.downY + r);
        return;
    }
    obj.X1 = float(s.downX);
    obj.Y1 = float(s.downY);
    obj.X2 = float(s.upX);
    obj.Y2 = float(s.upY);
    if (s.kind == MarkKind::Line || s.kind == MarkKind::Arrow || s.kind == MarkKind::Rectangle) {
        obj.ObjType =
            s.kind == MarkKind::Rectangle ? clsDraw_Object::TypeRectangle : clsDraw_Object::TypeLine;
        return;
    }
    obj.ObjType = clsDraw_Object::TypeRectangle;
    obj.X1 = std::min(float(s.downX), float(s.upX));
    obj.X2 = std::max(float(s.downX), float(s.upX));
    obj.Y1 = std::min(float(s.downY), float(s.upY));
    obj.Y2 = std::max(float(s.downY), float(s.upY));
}

void frmBearbeitung::drawMarkOn(PictureBox* target, const FinishedShape& s, int width)
{
    const double fx = editor::scaleFactor(target->areaPixels().width(), picMyCanvas->areaPixels().width());
    const double fy = editor::scaleFactor(target->areaPixels().height(), picMyCanvas->areaPixels().height());
    const QPoint a(PictureBox::twipsToPixelX(s.downX * fx), PictureBox::twipsToPixelY(s.downY * fy));
    const QPoint b(PictureBox::twipsToPixelX(s.upX * fx), PictureBox::twipsToPixelY(s.upY * fy));
    const int number = s.kind == MarkKind::Number ? numberOf(s) : 0;
    const bool kept = target->AutoRedraw();
    target->setAutoRedraw(true);
    target->Paint(marks::bounds(s.kind, a, b, width, s.resultWidth, fx), [&](QPainter& p) {
        marks::paint(p, s.kind, a, b, width, s.color, number, s.resultWidth, fx);
    });
    target->setAutoRedraw(kept);
}

// A tool bar mark ends where the drag ended (a number where it was placed):
// recorded, shown in the result view and, when it is there, the full-size picture.
void frmBearbeitung::finishToolMark(double x, double y)
{
    const MarkKind kind = *m_armedKind;
    m_armedKind.reset();
    if (kind == MarkKind::Line) { // the menu's line, drawn as it draws it
        SelectObject(objCurrent);
        dblUpX = x;
        dblUpY = y;
        DrawLineOnResult();
        DrawLineOnWorking();
        recordShape(false, intPenWidth, workingPenWidth(intPenWidth));
        return;
    }
    FinishedShape s;
    s.kind = kind;
    s.downX = dblDownX;
    s.downY = dblDownY;
    s.upX = kind == MarkKind::Number ? dblDownX : x;
    s.upY = kind == MarkKind::Number ? dblDownY : y;
    s.color = strPenColor.toInt();
    s.resultWidth = intPenWidth;
    s.workingWidth = workingPenWidth(intPenWidth);
    s.object = objCurrent.get();
    placeObject(*objCurrent, s);
    objCurrent->Selected = true;
    m_shapes.append(s);
    dblUpX = s.upX;
    dblUpY = s.upY;
    SelectObject(objCurrent);
    // A blackout lies under every other mark: with others there, all are drawn again.
    const bool under = kind == MarkKind::Blackout &&
                       std::any_of(m_shapes.cbegin(), m_shapes.cend() - 1,
                                   [](const FinishedShape& o) { return o.kind != MarkKind::Blackout; });
    if (under) {
        renderAgain();
        return;
    }
    drawMarkOn(PicErgebnis, m_shapes.last(), s.resultWidth);
    if (!FullSizePending && PicBearbeitung->picture().Handle() != 0)
        drawMarkOn(PicBearbeitung, m_shapes.last(), s.workingWidth);
}

// ---- opening

void frmBearbeitung::Form_Load()
{
    colObjects.clear();
    SourceBytes.assign(4, 0); // 2 × 2 placeholders until a picture is read
    TargetBytes.assign(4, 0);

    const editor::ScrollSettings s = editor::parseScrollSettings(QString::fromLatin1(ContrastSliderSettings));
    HScrollBrightness->setMinimum(s.min);
    HScrollBrightness->setMaximum(s.max);
    HScrollBrightness->setValue(s.value); // runs the handler, which finds no picture yet
    HScrollBrightness->setSingleStep(s.smallChange);
    HScrollBrightness->setPageStep(s.largeChange);

    InitEditor();
}

void frmBearbeitung::InitEditor()
{
    m_mnuColor[0]->setChecked(true);
    m_mnuDrawWidth[editor::InitialPenWidthIndex]->setChecked(true);
    strPenColor = QStringLiteral("0");
    intPenWidth = 10;
    lblHinweis->setText(QString::fromUtf8(HintText));
}

void frmBearbeitung::tellUnreadable()
{
    const QString name = m_slots && !m_slots->sourceName(numSlot).isEmpty() ? m_slots->sourceName(numSlot)
                                                                            : QStringLiteral("Bild %1").arg(numSlot + 1);
    MsgBox(this,
           QStringLiteral("Das Bild „%1“ konnte nicht vollständig gelesen werden. Klicken Sie es in der "
                          "Übersicht erneut an.")
               .arg(name),
           MsgIcon::Warning, MsgButtons::Ok, appTitle());
}

void frmBearbeitung::Aufruf(qint16 numImg)
{
    numSlot = numImg;
    LoadSlotPicture();
    if (m_original.failed()) {
        tellUnreadable();
        close();
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

Picture frmBearbeitung::privateCopy(const Picture& picture)
{
    // The same pixels in an object of the editor's own: writing it in place
    // detaches the pixels, so the slot's picture never changes.
    if (picture.isRaster())
        return Picture::fromImage(picture.image(), picture.Width(), picture.Height());
    return picture;
}

// BufferToPicture's failures: OK button, the application title.
std::function<void(const QString&)> frmBearbeitung::bufferReport()
{
    return [this](const QString& text) { MsgBox(this, text, MsgIcon::None, MsgButtons::Ok, appTitle()); };
}

QString frmBearbeitung::appTitle() const
{
    return m_appTitle;
}

double frmBearbeitung::imgHiddenWidth() const
{
    return twips::fromPxX(ImgHidden->width());
}
double frmBearbeitung::imgHiddenHeight() const
{
    return twips::fromPxY(ImgHidden->height());
}

void frmBearbeitung::LoadSlotPicture()
{
    try {
        if (numSlot == 0 || numSlot == 1) {
            if (!m_slots)
                throw LoadFailed();
            m_slotGeneration = m_slots->generation(numSlot);
            startFromSlotPicture(m_slots->original(numSlot));
            restoreEdit(m_slots->edit(numSlot));
            // A screen reader names the photo the canvas shows.
            const QString file = QFileInfo(m_slots->sourcePath(numSlot)).fileName();
            const QSize pixels = m_original.pixelSize();
            const QString shown = QString::fromUtf8("Originalbild: %1, %2 × %3 Pixel")
                                      .arg(file)
                                      .arg(pixels.width())
                                      .arg(pixels.height());
            picMyCanvas->setAccessibleName(file.isEmpty() ? QStringLiteral("Originalbild") : shown);
        } else {
            layoutViews();
        }
        if (ImgHidden->picture().isEmpty())
            throw LoadFailed(); // nothing to paint
    } catch (...) {
        MsgBox(this, QStringLiteral("Es ist ein Fehler aufgetreten !"), MsgIcon::Warning, MsgButtons::Ok,
               appTitle());
    }
}

void frmBearbeitung::setFullSizeGate(std::function<void()> gate)
{
    const std::lock_guard lock(gateMutex);
    fullSizeGate = std::move(gate);
}

void frmBearbeitung::startFromSlotPicture(const Picture& picture)
{
    // A reading still under way belongs to the picture before: it is dropped.
    ++m_loadTicket;
    if (m_readingWanted)
        m_readingWanted->store(false);
    m_readingWanted.reset();
    if (m_fullWatcher) {
        m_fullWatcher->disconnect(this);
        m_fullWatcher->deleteLater();
        m_fullWatcher = nullptr;
    }
    m_fullFuture = {};
    FullSizePending = false;
    BuffersReady = false;
    ViewBuffersReady = false;
    m_pendingExact = Adjustment::None;
    m_viewSource = QImage();
    m_loading = Picture();
    m_original = picture;
    PicBearbeitung->setPicture(Picture());
    m_fullSize = picture.pixelSize();

    // The views' drawing areas come from the picture's proportions.
    ImgHidden->setPicture(picture);
    layoutViews();
    m_viewFromStandIn = false;
    if (picture.isRaster()) {
        // The views show a copy at their own size (in device pixels): made in a
        // moment, where the full-size buffers take a while on a large photo. A
        // photo still being decoded gives its stand-in; without one yet the
        // views stay empty until the full-size picture is there.
        try {
            const QSize size = editor::deviceViewSize(ImgHidden->size(), PicErgebnis->devicePixelRatioF());
            const QImage source = picture.bestImage(size);
            m_viewFromStandIn = !picture.ready() || source.size() != picture.pixelSize();
            if (!source.isNull()) {
                m_viewSource = viewCopy(source, size);
            } else if (!picture.ready()) {
                m_viewSource = QImage(size, QImage::Format_RGB32);
                m_viewSource.fill(palette().color(QPalette::Button));
            }
            if (!m_viewSource.isNull())
                ImgHidden->setPicture(Picture::fromImage(m_viewSource, picture.Width(), picture.Height()));
        } catch (const std::bad_alloc&) {
            m_viewSource = QImage(); // the views are painted from the picture itself
        }
    }

    // The canvas keeps the picture as its persistent image, the objects go over it.
    picMyCanvas->setAutoRedraw(true);
    picMyCanvas->PaintPicture(ImgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
    picMyCanvas->setAutoRedraw(false);
    PicErgebnis->setAutoRedraw(true);
    PicErgebnis->setFastScaling(false);
    PicErgebnis->PaintPicture(ImgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
    ReDraw();
    if (picture.isEmpty())
        return;

    if (!picture.isRaster()) {
        // A drawing is rendered here, as the working picture shows it, and is small.
        takeFullSize(readFullSize(picture));
        return;
    }
    // A photo's full-size buffers are read in the background.
    m_loading = picture;
    FullSizePending = true;
    const quint64 ticket = m_loadTicket;
    m_readingWanted = std::make_shared<std::atomic<bool>>(true);
    m_fullFuture = QtConcurrent::run(&readingPool(), [picture, wanted = m_readingWanted] {
        std::function<void()> gate;
        {
            const std::lock_guard lock(gateMutex);
            gate = fullSizeGate;
        }
        if (gate)
            gate();
        return readFullSize(picture, wanted.get());
    });
    m_fullWatcher = new QFutureWatcher<std::shared_ptr<FullSize>>(this);
    connect(m_fullWatcher, &QFutureWatcherBase::finished, this, [this, ticket] {
        if (ticket == m_loadTicket && FullSizePending)
            takeFullSize(m_fullFuture.result());
    });
    m_fullWatcher->setFuture(m_fullFuture);
}

// The working picture's persistent image as the picture box makes it (32-bit
// RGB, a drawing rendered at its own size) made into the working picture, an
// opaque copy in memory of its own (as BufferToPicture makes it from Source),
// and that read into the buffers: Target is the working picture's own memory,
// so the kernels write it in place, and Source is its unchanged copy. Two
// copies of a large photo instead of three, and none more per slider change.
std::shared_ptr<frmBearbeitung::FullSize> frmBearbeitung::readFullSize(const Picture& picture,
                                                                       const std::atomic<bool>* wanted)
{
    auto full = std::make_shared<FullSize>();
    // The editor has closed or started again meanwhile: nobody would use the copy.
    const auto dropped = [wanted] { return wanted && !wanted->load(); };
    if (dropped())
        return full;
    try {
        QImage persistent = picture.isRaster() ? picture.image() : picture.toImage();
        if (persistent.isNull() || dropped())
            return full;
        if (persistent.format() != QImage::Format_RGB32)
            persistent = std::move(persistent).convertToFormat(QImage::Format_RGB32);
        BufferDesc pixels;
        pixels.bmWidth = persistent.width();
        pixels.bmHeight = persistent.height();
        pixels.bmWidthBytes = int32_t(persistent.bytesPerLine());
        pixels.bmPlanes = 1;
        pixels.bmBitsPixel = 32;
        pixels.bmBits = const_cast<uint8_t*>(persistent.constBits()); // only read
        pixels.bmTopDown = true;
        PictureSlot slot;
        if (!BufferToPicture(slot, pixels, true, [&full](const QString& text) { full->failure = text; }))
            return full;
        Picture working = slot.picture();
        if (opaqueRows(persistent) && working.image().constBits() &&
            working.image().bytesPerLine() == pixels.bmWidthBytes) {
            // The slot's pixels already are what the working picture holds
            // (32-bit, opaque): Source shares them instead of being a copy.
            full->buffers.Source = pixels;
            full->buffers.Target = pixels;
            full->buffers.Target.bmBits = working.mutableImage()->bits();
            full->buffers.TargetPicture = working;
            full->sourceImage = persistent;
            full->ok = true;
        } else {
            full->ok = PictureToBuffers(working, full->buffers, full->source, full->target);
        }
        full->working = working;
    } catch (const std::bad_alloc&) {
        full->ok = false; // too large to copy: the sliders have no effect, as without buffers
    }
    return full;
}

void frmBearbeitung::takeFullSize(const std::shared_ptr<FullSize>& full)
{
    FullSizePending = false;
    const Picture picture = m_loading.isEmpty() ? ImgHidden->picture() : m_loading;
    m_loading = Picture();
    if (picture.failed()) {
        // Only the stand-in is there: marks and adjustments would land on it
        // as if it were the photo.
        tellUnreadable();
        close();
        return;
    }
    if (full && full->ok) {
        Buffers = full->buffers;
        SourceBytes = std::move(full->source); // the memory moves with it: Buffers keep pointing into it
        m_sourceImage = std::move(full->sourceImage);
        TargetBytes = std::move(full->target);
        PicBearbeitung->setPicture(full->working);
        BuffersReady = true;
    } else {
        // Without buffers the working picture is the slot's picture itself; drawing and accept work.
        BuffersReady = false;
        PicBearbeitung->setPicture(privateCopy(picture));
        if (full && !full->failure.isEmpty())
            bufferReport()(full->failure);
    }
    if ((m_viewSource.isNull() || m_viewFromStandIn) && BuffersReady) {
        // A drawing, or a photo shown from its stand-in: the view-size copy
        // comes from the full-size pixels, and a stand-in's views are painted again.
        try {
            const QSize size = editor::deviceViewSize(ImgHidden->size(), PicErgebnis->devicePixelRatioF());
            m_viewSource = viewCopy(PicBearbeitung->picture().image(), size);
            ViewBuffersReady = false;
        } catch (const std::bad_alloc&) {
            m_viewSource = QImage();
        }
        if (m_viewFromStandIn && !m_viewSource.isNull()) {
            m_viewFromStandIn = false;
            ImgHidden->setPicture(Picture::fromImage(m_viewSource, picture.Width(), picture.Height()));
            picMyCanvas->setAutoRedraw(true);
            picMyCanvas->PaintPicture(ImgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
            picMyCanvas->setAutoRedraw(false);
            ReDraw();
            if (m_pendingExact == Adjustment::None) {
                // Marks only: the result view shows the sharper picture with them.
                PicErgebnis->setAutoRedraw(true);
                PicErgebnis->setFastScaling(false);
                PicErgebnis->PaintPicture(ImgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
                drawShapesAgain(PicErgebnis, false);
            }
        }
    }
    // The marks drawn meanwhile go into the working picture, in their order;
    // then the adjustment last set is computed at full size (a thumb still held
    // computes it when released).
    drawShapesAgain(PicBearbeitung, true);
    if (m_pendingExact != Adjustment::None && !anySliderDown())
        finishDragSteps();
}

void frmBearbeitung::waitForFullSize()
{
    if (!FullSizePending)
        return;
    m_fullFuture.waitForFinished();
    takeFullSize(m_fullFuture.result());
}

void frmBearbeitung::ownTarget()
{
    // Target is the working picture's own memory. A copy of the picture's
    // pixels taken meanwhile shares it: the picture gets memory of its own
    // first, so that the copy keeps what it holds. A mark drawn since may
    // already have given it that memory: Target follows it there.
    if (QImage* image = Buffers.TargetPicture.mutableImage();
        image && (!image->isDetached() || Buffers.Target.bmBits != image->constBits()))
        Buffers.Target.bmBits = image->bits();
}

bool frmBearbeitung::anySliderDown() const
{
    return HScrollBrightness->isSliderDown() || HScrollColor->isSliderDown() ||
           HScrollSaturation->isSliderDown();
}

void frmBearbeitung::ReDraw()
{
    picMyCanvas->Cls();
    for (const auto& obj : colObjects)
        obj->Draw();
    // A picked mark shows a handle at each corner of its outline.
    if (const std::shared_ptr<clsDraw_Object> picked = m_picked.lock(); picked && picked->Selected) {
        const double h = twips::fromPxX(3);
        const float xs[] = {std::min(picked->X1, picked->X2), std::max(picked->X1, picked->X2)};
        const float ys[] = {std::min(picked->Y1, picked->Y2), std::max(picked->Y1, picked->Y2)};
        m_canvas->setDrawMode(DrawCanvas::ModeCopyPen);
        m_canvas->setDrawWidth(1);
        m_canvas->setForeColor(0);
        m_canvas->setFillStyle(DrawCanvas::FillSolid);
        m_canvas->setFillColor(clsDraw_Object::SelectedColor);
        for (float x : xs)
            for (float y : ys)
                m_canvas->box(x - h, y - h, x + h, y + h);
    }
    drawKeyCrosshair();
}

bool frmBearbeitung::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        ReDraw();
    return QWidget::event(event);
}

// ---- accept, cancel, reset

void frmBearbeitung::cmdOk_Click()
{
    const bool slot = (numSlot == 0 || numSlot == 1) && m_slots;
    // The slot has received another picture since this editor took it: the
    // edited picture would land above another picture's description.
    if (slot && m_slots->generation(numSlot) != m_slotGeneration &&
        MsgBox(
            this,
            QStringLiteral("Das Bild an dieser Stelle wurde inzwischen ersetzt. Bearbeitetes Bild trotzdem "
                           "übernehmen?"),
            MsgIcon::Question, MsgButtons::YesNo, appTitle()) != MsgResult::Yes)
        return;
    const QString file = slot ? m_slots->SlotTempFile(numSlot) : QString();
    // The bitmap file is written in the background; a folder that cannot take
    // it is found out here, where the editor can still stay open.
    const QFileInfo folder(QFileInfo(file).absolutePath());
    const bool writable = slot && folder.isDir() && folder.isWritable() && !QFileInfo(file).isDir();
    if (writable && FullSizePending && m_loading.isRaster() && !PicErgebnis->image().isNull()) {
        acceptInBackground(file);
        return;
    }
    // What is accepted is always the full-size picture, computed for the value
    // shown even in the middle of a drag.
    waitForFullSize();
    finishDragSteps();
    const QImage edited = slot ? PicBearbeitung->image() : QImage();
    if (edited.isNull() || !writable) {
        // The edit would be lost without a word: say so and keep the editor open.
        MsgBox(this, QStringLiteral("Das bearbeitete Bild konnte nicht gespeichert werden."),
               MsgIcon::Warning, MsgButtons::Ok, appTitle());
        return;
    }
    // The slot shows the edited picture at once: the pixels its bitmap file
    // reads back as (32-bit, opaque), shared with the file's writer.
    m_slots->setEdited(numSlot, Picture::fromImage(edited), m_original, recipe());
    slotfiles::WriteLater(edited, file);
    close();
}

// A mark as it goes into the full-size picture, in its pixels.
struct AcceptedShape {
    MarkKind kind = MarkKind::Line;
    int number = 0;
    int viewWidth = 1; // the pen on the editor's views
    double scale = 1;  // full-size pixels per view pixel
    bool rectangle = false;
    QPoint a, b;
    int width = 1;
    qint32 color = 0;
    bool filled = false;
};

struct frmBearbeitung::AcceptJob {
    QFuture<std::shared_ptr<FullSize>> full;
    Picture picture; // the slot's picture, the working picture when there are no buffers
    Adjustments adjustments;
    QList<AcceptedShape> shapes;
};

// What the editor would hold once the full-size picture is there and the last
// adjustment computed: the working picture adjusted from Source, every mark
// drawn over it in its order. Runs on a reading thread.
QImage frmBearbeitung::makeAccepted(const AcceptJob& job)
{
    try {
        const std::shared_ptr<FullSize> full = job.full.result();
        if (job.picture.failed())
            return QImage(); // the accepted picture fails too: its stand-in never prints
        Picture working;
        if (full && full->ok) {
            const bool adjusted = !job.adjustments.isNeutral();
            if (adjusted)
                ApplyAdjustments(full->buffers, job.adjustments);
            PictureSlot holder;
            holder.setPicture(full->working);
            if (adjusted)
                BufferToPicture(holder, full->buffers.Target, false, [](const QString&) {});
            working = holder.picture();
        } else {
            // Without buffers the sliders have no effect; the marks go onto the slot's picture.
            working = Picture::fromImage(job.picture.image().convertToFormat(QImage::Format_RGB32));
        }
        QImage result = working.image();
        // Source and every other reference to the working
        // picture go: the marks are then drawn into its memory without a copy.
        working = Picture();
        if (full) {
            full->buffers = PixelBuffers();
            ByteStorage().swap(full->source);
            ByteStorage().swap(full->target);
            full->working = Picture();
            full->sourceImage = QImage();
        }
        if (result.format() != QImage::Format_RGB32)
            result = std::move(result).convertToFormat(QImage::Format_RGB32);
        for (const AcceptedShape& s : job.shapes) {
            if (s.kind != MarkKind::Line && s.kind != MarkKind::Rectangle) {
                QPainter painter(&result);
                marks::paint(painter, s.kind, s.a, s.b, s.width, s.color, s.number, s.viewWidth, s.scale);
                continue;
            }
            if (!s.rectangle) {
                PictureBox::lineOn(result, s.a, s.b, s.width, s.color);
                continue;
            }
            QRect outer, inner;
            PictureBox::boxRectsPx(s.a.x(), s.a.y(), s.b.x(), s.b.y(), s.width, outer, inner);
            if (inner.width() <= 0 || inner.height() <= 0 || s.filled) {
                PictureBox::fillOn(result, {outer}, s.color);
            } else {
                PictureBox::fillOn(
                    result,
                    {QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)),
                     QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())),
                     QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
                     QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom()))},
                    s.color);
            }
        }
        return result;
    } catch (const std::bad_alloc&) {
        return QImage(); // the slot keeps showing the result view's picture
    }
}

void frmBearbeitung::acceptInBackground(const QString& file)
{
    auto job = std::make_shared<AcceptJob>();
    job->full = m_fullFuture;
    job->picture = m_loading;
    job->adjustments = adjustments();
    // The marks in the full-size picture's pixels, as the working picture box would draw them.
    const double fx = editor::scaleFactor(m_fullSize.width(), picMyCanvas->areaPixels().width());
    const double fy = editor::scaleFactor(m_fullSize.height(), picMyCanvas->areaPixels().height());
    // Blackouts first, under every other mark, as the working picture has them.
    QList<const FinishedShape*> order;
    for (const FinishedShape& s : m_shapes)
        if (s.kind == MarkKind::Blackout)
            order.append(&s);
    for (const FinishedShape& s : m_shapes)
        if (s.kind != MarkKind::Blackout)
            order.append(&s);
    for (const FinishedShape* shape : order) {
        const FinishedShape& s = *shape;
        AcceptedShape a;
        a.kind = s.kind;
        a.number = s.kind == MarkKind::Number ? numberOf(s) : 0;
        a.viewWidth = s.resultWidth;
        a.scale = fx;
        a.rectangle = s.rectangle;
        a.a = QPoint(PictureBox::twipsToPixelX(s.downX * fx), PictureBox::twipsToPixelY(s.downY * fy));
        a.b = QPoint(PictureBox::twipsToPixelX(s.upX * fx), PictureBox::twipsToPixelY(s.upY * fy));
        a.width = s.workingWidth;
        a.color = s.color;
        a.filled = s.rectangle && editor::rectangleGetsFilled(s.downY * fy, s.upY * fy);
        job->shapes.append(a);
    }
    // This editor no longer takes the full-size picture: the job does.
    ++m_loadTicket;
    m_readingWanted.reset();
    if (m_fullWatcher) {
        m_fullWatcher->disconnect(this);
        m_fullWatcher->deleteLater();
        m_fullWatcher = nullptr;
    }
    FullSizePending = false;
    m_loading = Picture();
    m_fullFuture = {};

    const QFuture<QImage> made = QtConcurrent::run(&readingPool(), [job] { return makeAccepted(*job); });
    // The stand-in is the result view: the adjustment and the marks at its size, already shown.
    auto pixels = std::make_shared<PendingPixels>([made] { return made.result(); }, PicErgebnis->image());
    // Its end is taken on this thread, where it costs nothing: no worker waits for it
    // (the shared pool's threads also scale images for painting).
    auto* watcher = new QFutureWatcher<QImage>(m_slots);
    connect(watcher, &QFutureWatcherBase::finished, watcher,
            [watcher, weak = std::weak_ptr<PendingPixels>(pixels)] {
                if (const std::shared_ptr<PendingPixels> p = weak.lock())
                    p->run();
                watcher->deleteLater();
            });
    watcher->setFuture(made);
    const EditRecipe edit = recipe();
    const Picture original = job->picture;
    m_slots->setEdited(numSlot,
                       Picture::fromPending(pixels, m_fullSize, Picture::pixelsToHimetric(m_fullSize.width()),
                                            Picture::pixelsToHimetric(m_fullSize.height())),
                       original, edit);
    slotfiles::WriteLater([made] { return made.result(); }, file);
    close();
}

void frmBearbeitung::cmdAbbrechen_Click()
{
    close();
}

void frmBearbeitung::ClearObjects()
{
    const int count = int(colObjects.size());
    for (int i = 0; i < count && !colObjects.isEmpty(); ++i)
        colObjects.removeFirst();
}

// Starts again from the picture as taken: no marks, the sliders at their
// start positions, the working picture and the result view computed afresh
// from the unchanged copy the editor holds. Only when the slot has received
// another picture meanwhile is that one taken, and read afresh.
void frmBearbeitung::cmdReset_Click()
{
    ClearObjects();
    m_shapes.clear();
    ResetSliders();
    const bool slot = (numSlot == 0 || numSlot == 1) && m_slots;
    if (slot && m_slots->generation(numSlot) == m_slotGeneration && !m_original.isEmpty()) {
        ReDraw();
        renderAgain();
        noteEdit(); // Zurücksetzen can be undone
        return;
    }
    m_undo.clear(); // another picture: the steps before belong to the one before
    m_redo.clear();
    PicErgebnis->setPicture(Picture());
    PicBearbeitung->setPicture(Picture());
    BuffersReady = false;
    if (slot) {
        m_slotGeneration = m_slots->generation(numSlot);
        startFromSlotPicture(m_slots->original(numSlot));
    } else {
        startFromSlotPicture(Picture());
    }
}

void frmBearbeitung::ResetSliders()
{
    m_dragChanged = false;
    m_pendingExact = Adjustment::None;
    for (QScrollBar* bar : {HScrollBrightness, HScrollColor, HScrollSaturation}) {
        const QSignalBlocker quiet(bar);
        bar->setSliderDown(false);
        bar->setValue(Adjustments::Start);
    }
}

// The canvas's and the result view's drawing areas: the largest area of the
// picture's proportions inside the box, centred. The hidden holder takes its size.
void frmBearbeitung::layoutViews()
{
    const QRect area = FitCentredPx(PictureProportions(ImgHidden->picture()),
                                    QRect(QPoint(0, 0), picMyCanvas->insidePixels()));
    picMyCanvas->setArea(area);
    PicErgebnis->setArea(area);
    ImgHidden->resize(area.size());
}

// A pen width on the canvas (pixels) as a pen width on the working picture:
// scaled as the canvas maps onto the full-size picture, at least 1 pixel.
int frmBearbeitung::workingPenWidth(int canvasWidth) const
{
    // While the full-size picture is being read, its size stands for the working picture's.
    const int working = FullSizePending ? m_fullSize.width() : PicBearbeitung->areaPixels().width();
    const double f = editor::scaleFactor(working, picMyCanvas->areaPixels().width());
    return std::max(1, int(std::lround(canvasWidth * f)));
}

// ---- canvas interaction

void frmBearbeitung::mnuObject_Click(int Index)
{
    // The menu's tools draw one mark each, as they always have; the tool bar's
    // tool is put down.
    m_tool.reset();
    m_armedKind.reset();
    if (QAction* checked = m_toolGroup->checkedAction())
        checked->setChecked(false);
    auto obj = std::make_shared<clsDraw_Object>();
    m_picked.reset();
    objCurrent = obj;
    colObjects.append(obj);
    obj->picCanvas = m_canvas.get();
    const editor::Tool tool = editor::toolForIndex(Index);
    obj->ObjType = tool.objType;
    if (*tool.toolName)
        strTool = QString::fromLatin1(tool.toolName);
    picMyCanvas->setCursor(Qt::CrossCursor);
}

void frmBearbeitung::picMyCanvas_MouseDown(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    dblDownX = x;
    dblDownY = y;
    // The tool bar's tool stays: each press starts another mark.
    if (m_tool && (!objCurrent || objCurrent->Selected))
        armObject(*m_tool);
    if (m_armedKind == MarkKind::Number && objCurrent && !objCurrent->Selected) {
        finishToolMark(x, y); // placed by the click itself
        return;
    }
    if (!objCurrent || objCurrent->Selected) {
        const std::shared_ptr<clsDraw_Object> hit = FindObjectAt(x, y);
        SelectObject(hit);
        m_picked = hit;
        // A picked mark follows the mouse until it is let go.
        m_moving = hit && std::any_of(m_shapes.cbegin(), m_shapes.cend(),
                                      [&hit](const FinishedShape& s) { return s.object == hit.get(); });
        if (m_moving) {
            m_moveX = x;
            m_moveY = y;
            m_objectStart[0] = hit->X1;
            m_objectStart[1] = hit->Y1;
            m_objectStart[2] = hit->X2;
            m_objectStart[3] = hit->Y2;
        }
    } else {
        objCurrent->InitDrawing(x, y);
        bolDrawing = true;
    }
}

void frmBearbeitung::picMyCanvas_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    if (m_moving && objCurrent) {
        const float dx = float(x - m_moveX), dy = float(y - m_moveY);
        objCurrent->X1 = m_objectStart[0] + dx;
        objCurrent->Y1 = m_objectStart[1] + dy;
        objCurrent->X2 = m_objectStart[2] + dx;
        objCurrent->Y2 = m_objectStart[3] + dy;
        ReDraw();
        return;
    }
    if (bolDrawing && objCurrent)
        objCurrent->WhileDrawing(x, y);
}

void frmBearbeitung::picMyCanvas_MouseUp(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    if (m_moving) {
        m_moving = false;
        const double dx = x - m_moveX, dy = y - m_moveY;
        if (dx == 0 && dy == 0)
            return;
        for (FinishedShape& s : m_shapes) {
            if (s.object != objCurrent.get())
                continue;
            s.downX += dx;
            s.downY += dy;
            s.upX += dx;
            s.upY += dy;
        }
        renderAgain();
        return;
    }
    if (!bolDrawing || !objCurrent)
        return;
    objCurrent->EndDrawing(x, y);
    if (m_armedKind) {
        bolDrawing = false;
        if (!colObjects.contains(objCurrent)) {
            colObjects.append(objCurrent);
            objCurrent->picCanvas = m_canvas.get();
        }
        finishToolMark(x, y);
        if (!m_tool)
            picMyCanvas->unsetCursor();
        return;
    }
    if (!colObjects.contains(objCurrent)) { // the reset removed it
        colObjects.append(objCurrent);
        objCurrent->picCanvas = m_canvas.get();
    }
    bolDrawing = false;
    picMyCanvas->unsetCursor();
    SelectObject(objCurrent);
    ReDraw();
    dblUpX = x;
    dblUpY = y;
    if (strTool == QLatin1String("rectangle")) {
        DrawRectOnResult();
        DrawRectOnWorking();
        recordShape(true, PicErgebnis->DrawWidth(), workingPenWidth(PicErgebnis->DrawWidth()));
    } else if (strTool == QLatin1String("line")) {
        DrawLineOnResult();
        DrawLineOnWorking();
        recordShape(false, intPenWidth, workingPenWidth(intPenWidth));
    }
}

void frmBearbeitung::SelectObject(const std::shared_ptr<clsDraw_Object>& obj)
{
    if (objCurrent)
        objCurrent->Selected = false;
    objCurrent = obj;
    if (objCurrent)
        objCurrent->Selected = true;
    mnuAttributes->menuAction()->setEnabled(objCurrent != nullptr);
    ReDraw();
}

std::shared_ptr<clsDraw_Object> frmBearbeitung::FindObjectAt(float x, float y) const
{
    for (auto it = colObjects.crbegin(); it != colObjects.crend(); ++it)
        if ((*it)->IsAt(x, y))
            return *it;
    return nullptr;
}

// The finished mark selected on the canvas, or none.
static frmBearbeitung::FinishedShape* selectedShape(QList<frmBearbeitung::FinishedShape>& shapes,
                                                    const std::weak_ptr<clsDraw_Object>& weak)
{
    const std::shared_ptr<clsDraw_Object> picked = weak.lock();
    if (!picked || !picked->Selected)
        return nullptr;
    for (frmBearbeitung::FinishedShape& s : shapes)
        if (s.object == picked.get())
            return &s;
    return nullptr;
}

// The width of the next mark, and of the selected one.
void frmBearbeitung::mnuDrawWidth_Click(int Index)
{
    intPenWidth = editor::PenWidths[Index];
    for (int i = 0; i < int(m_mnuDrawWidth.size()); ++i)
        m_mnuDrawWidth[i]->setChecked(i == Index);
    if (FinishedShape* shape = selectedShape(m_shapes, m_picked)) {
        shape->resultWidth = intPenWidth;
        shape->workingWidth = workingPenWidth(intPenWidth);
        renderAgain();
        noteEdit();
    }
}

// The colour of the next mark, and of the selected one.
void frmBearbeitung::mnuColor_Click(int Index)
{
    strPenColor = QString::number(editor::PenColors[Index]);
    for (int i = 0; i < int(m_mnuColor.size()); ++i)
        m_mnuColor[i]->setChecked(i == Index);
    if (FinishedShape* shape = selectedShape(m_shapes, m_picked)) {
        shape->color = editor::PenColors[Index];
        renderAgain();
        noteEdit();
    }
}

void frmBearbeitung::mnuAttribute_Click(int)
{
    ShowObjectColor();
}

// The menus tick the colour and width the next mark gets (and a selected mark has).
void frmBearbeitung::ShowObjectColor()
{
    qint32 color = strPenColor.toInt();
    int width = intPenWidth;
    if (const FinishedShape* shape = selectedShape(m_shapes, m_picked)) {
        color = shape->color;
        width = shape->resultWidth;
    }
    for (int i = 0; i < int(m_mnuDrawWidth.size()); ++i)
        m_mnuDrawWidth[i]->setChecked(editor::PenWidths[i] == width);
    const int index = editor::penColorIndex(color);
    for (int i = 0; i < int(m_mnuColor.size()); ++i)
        m_mnuColor[i]->setChecked(i == index);
}

// ---- shapes in the result view and the working picture

void frmBearbeitung::drawLineOn(PictureBox* target, double x1, double y1, double x2, double y2, qint32 color,
                                int width)
{
    target->setAutoRedraw(true);
    target->setForeColor(color);
    target->setDrawWidth(width);
    const double fx = editor::scaleFactor(target->areaPixels().width(), picMyCanvas->areaPixels().width());
    const double fy = editor::scaleFactor(target->areaPixels().height(), picMyCanvas->areaPixels().height());
    target->Line(x1 * fx, y1 * fy, x2 * fx, y2 * fy);
    target->setAutoRedraw(false);
}

// Outline at the target's present pen width; filled in the fore colour, with
// the outline reaching half the pen width beyond the edges, when dragged
// downwards (one fill covering what the loop of outlines row by row would).
void frmBearbeitung::drawRectOn(PictureBox* target, double x1, double y1, double x2, double y2, qint32 color)
{
    target->setAutoRedraw(true);
    target->setForeColor(color);
    const double fx = editor::scaleFactor(target->areaPixels().width(), picMyCanvas->areaPixels().width());
    const double fy = editor::scaleFactor(target->areaPixels().height(), picMyCanvas->areaPixels().height());
    const double left = x1 * fx, right = x2 * fx, top = y1 * fy, bottom = y2 * fy;
    target->Box(left, top, right, bottom);
    if (editor::rectangleGetsFilled(top, bottom))
        target->FillBoxArea(left, top, right, bottom);
    target->setAutoRedraw(false);
}

void frmBearbeitung::DrawLineOnResult()
{
    drawLineOn(PicErgebnis, dblDownX, dblDownY, dblUpX, dblUpY, strPenColor.toInt(), intPenWidth);
}

void frmBearbeitung::DrawLineOnWorking()
{
    if (FullSizePending)
        return; // drawn into the full-size picture when it comes
    drawLineOn(PicBearbeitung, dblDownX, dblDownY, dblUpX, dblUpY, strPenColor.toInt(),
               workingPenWidth(intPenWidth));
}

void frmBearbeitung::DrawRectOnResult()
{
    drawRectOn(PicErgebnis, dblDownX, dblDownY, dblUpX, dblUpY, strPenColor.toInt());
}

void frmBearbeitung::DrawRectOnWorking()
{
    if (FullSizePending)
        return; // drawn into the full-size picture when it comes
    PicBearbeitung->Refresh();
    // The outline keeps the result view's present width, scaled like the picture.
    PicBearbeitung->setDrawWidth(workingPenWidth(PicErgebnis->DrawWidth()));
    drawRectOn(PicBearbeitung, dblDownX, dblDownY, dblUpX, dblUpY, strPenColor.toInt());
}

void frmBearbeitung::recordShape(bool rectangle, int resultWidth, int workingWidth)
{
    FinishedShape s;
    s.rectangle = rectangle;
    s.downX = dblDownX;
    s.downY = dblDownY;
    s.upX = dblUpX;
    s.upY = dblUpY;
    s.color = strPenColor.toInt();
    s.resultWidth = resultWidth;
    s.workingWidth = workingWidth;
    s.object = objCurrent.get();
    s.kind = rectangle ? MarkKind::Rectangle : MarkKind::Line;
    m_shapes.append(s);
}

// A slider recomputes every pixel from the unchanged copy, which holds no
// shapes: draw every finished shape again, in its own colour and width.
void frmBearbeitung::drawShapesAgain(PictureBox* target, bool working)
{
    if (m_shapes.isEmpty())
        return;
    const bool kept = target->AutoRedraw();
    // Blackouts first, under every other mark.
    for (const FinishedShape& s : m_shapes)
        if (s.kind == MarkKind::Blackout)
            drawMarkOn(target, s, working ? s.workingWidth : s.resultWidth);
    for (const FinishedShape& s : m_shapes) {
        const int width = working ? s.workingWidth : s.resultWidth;
        if (s.kind == MarkKind::Blackout)
            continue;
        if (s.kind != MarkKind::Line && s.kind != MarkKind::Rectangle) {
            drawMarkOn(target, s, width);
            continue;
        }
        if (s.rectangle) {
            target->setDrawWidth(width);
            drawRectOn(target, s.downX, s.downY, s.upX, s.upY, s.color);
        } else {
            drawLineOn(target, s.downX, s.downY, s.upX, s.upY, s.color, width);
        }
    }
    target->setAutoRedraw(kept);
}

// ---- sliders
//
// Every change of any slider computes the picture afresh from the unchanged
// copy with all three settings (ApplyAdjustments: tint, contrast, saturation)
// and draws the marks over it again; the slider moved last decides nothing.

Adjustments frmBearbeitung::adjustments() const
{
    Adjustments a;
    a.contrast = HScrollBrightness->value();
    a.colour = HScrollColor->value();
    a.saturation = HScrollSaturation->value();
    return a;
}

void frmBearbeitung::repaintResult(Adjustment which)
{
    PicErgebnis->setAutoRedraw(true);
    if (ImgHidden->picture().Width() <= 0)
        return;
    ImgHidden->setPicture(PicBearbeitung->picture());
    // The working picture holds the marks at its own scale: the view shows the
    // adjustments computed on its own copy, with the marks at its size over it,
    // as while a thumb is dragged (and without scaling the full-size picture).
    if (paintViewStep(which == Adjustment::None ? Adjustment::Contrast : which, false))
        return;
    // Sampling while a thumb is dragged keeps the view live; averaging otherwise.
    PicErgebnis->setFastScaling(anySliderDown());
    PicErgebnis->PaintPicture(ImgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
    drawShapesAgain(PicErgebnis, false);
}

void frmBearbeitung::renderAgain()
{
    if (FullSizePending) {
        deferAdjustment(Adjustment::Contrast);
        return;
    }
    m_pendingExact = Adjustment::None;
    if (BuffersReady && PicBearbeitung->picture().Handle() != 0) {
        ownTarget();
        ApplyAdjustments(Buffers, adjustments());
        BufferToPicture(*m_working, Buffers.Target, false, bufferReport());
        drawShapesAgain(PicBearbeitung, true);
    }
    repaintResult(Adjustment::Contrast);
}

void frmBearbeitung::HScrollBrightness_Change()
{
    renderAgain();
}

void frmBearbeitung::runHueSaturation(Adjustment, float, float)
{
    renderAgain();
}

void frmBearbeitung::HScrollColor_Change()
{
    if (!FullSizePending && (!BuffersReady || PicBearbeitung->picture().Handle() == 0))
        return;
    renderAgain();
}

void frmBearbeitung::HScrollSaturation_Change()
{
    if (!FullSizePending && (!BuffersReady || PicBearbeitung->picture().Handle() == 0))
        return;
    renderAgain();
}

// ---- steps of a thumb drag on the view-size copy

bool frmBearbeitung::prepareViewBuffers()
{
    if (ViewBuffersReady)
        return true;
    if (m_viewSource.isNull())
        return false;
    try {
        // A picture of its own: the kernels write into its memory, the unchanged copy stays.
        m_viewPicture = Picture::fromImage(m_viewSource);
        ViewBuffersReady = PictureToBuffers(m_viewPicture, ViewBuffers, m_viewSourceBytes, m_viewTargetBytes);
    } catch (const std::bad_alloc&) {
        ViewBuffersReady = false; // the drag then computes the full-size picture at every step
    }
    return ViewBuffersReady;
}

bool frmBearbeitung::showDragStep(Adjustment which)
{
    // The view-size copy stands for the full-size picture while that is being
    // read; afterwards it serves only where the full-size picture has buffers.
    if (!FullSizePending && (!BuffersReady || PicBearbeitung->picture().Handle() == 0))
        return false;
    if (ImgHidden->picture().Width() <= 0)
        return false;
    if (!paintViewStep(which, true))
        return false;
    m_pendingExact = which;
    return true;
}

bool frmBearbeitung::paintViewStep(Adjustment which, bool fast)
{
    if (which == Adjustment::None || !prepareViewBuffers())
        return false;
    ApplyAdjustments(ViewBuffers, adjustments());
    m_viewPicture.touch();
    PicErgebnis->setAutoRedraw(true);
    PicErgebnis->setFastScaling(fast);
    PicErgebnis->PaintPicture(m_viewPicture, 0, 0, imgHiddenWidth(), imgHiddenHeight());
    drawShapesAgain(PicErgebnis, false);
    return true;
}

void frmBearbeitung::deferAdjustment(Adjustment which)
{
    if (!showDragStep(which))
        m_pendingExact = which; // shown once the full-size picture is there
}

void frmBearbeitung::finishDragSteps()
{
    if (FullSizePending)
        return; // the full-size picture computes it when it comes
    if (m_pendingExact != Adjustment::None)
        renderAgain();
    m_pendingExact = Adjustment::None;
}

// ---- the edit as a value

EditRecipe frmBearbeitung::recipe() const
{
    EditRecipe r;
    r.adjustments = adjustments();
    const QSize area = picMyCanvas->areaPixels();
    r.viewWidth = area.width(); // the pens are chosen on the canvas
    const double w = twips::fromPxX(std::max(1, area.width()));
    const double h = twips::fromPxY(std::max(1, area.height()));
    for (const FinishedShape& s : m_shapes) {
        EditMark m;
        m.kind = s.kind;
        m.from = QPointF(s.downX / w, s.downY / h);
        m.to = QPointF(s.upX / w, s.upY / h);
        m.color = s.color;
        m.penWidth = s.resultWidth;
        r.marks.append(m);
    }
    return r;
}

void frmBearbeitung::restoreEdit(const EditRecipe& edit)
{
    if (!edit.isEmpty())
        applyRecipe(edit);
    m_undo.clear();
    m_redo.clear();
    m_lastRecipe = recipe();
    updateUndoActions();
}

void frmBearbeitung::applyRecipe(const EditRecipe& edit)
{
    if (bolDrawing)
        return;
    ClearObjects();
    m_shapes.clear();
    objCurrent.reset(); // an armed tool's object is made afresh at its next press
    m_picked.reset();
    const Adjustments& a = edit.adjustments;
    const std::pair<QScrollBar*, int> positions[] = {
        {HScrollBrightness, a.contrast}, {HScrollColor, a.colour}, {HScrollSaturation, a.saturation}};
    for (const auto& [bar, value] : positions) {
        const QSignalBlocker quiet(bar);
        bar->setValue(value);
    }
    const QSize area = picMyCanvas->areaPixels();
    const double w = twips::fromPxX(std::max(1, area.width()));
    const double h = twips::fromPxY(std::max(1, area.height()));
    for (const EditMark& m : edit.marks) {
        auto obj = std::make_shared<clsDraw_Object>();
        obj->picCanvas = m_canvas.get();
        obj->FillStyle = DrawCanvas::FillTransparent;
        colObjects.append(obj);
        FinishedShape s;
        s.kind = m.kind;
        s.rectangle = m.kind == MarkKind::Rectangle;
        s.downX = m.from.x() * w;
        s.downY = m.from.y() * h;
        s.upX = m.to.x() * w;
        s.upY = m.to.y() * h;
        s.color = m.color;
        s.resultWidth = m.penWidth;
        s.workingWidth = workingPenWidth(m.penWidth);
        s.object = obj.get();
        placeObject(*obj, s);
        m_shapes.append(s);
    }
    ReDraw();
    renderAgain();
}

bool frmBearbeitung::deleteSelectedMark()
{
    if (!objCurrent || !objCurrent->Selected || bolDrawing)
        return false;
    const clsDraw_Object* gone = objCurrent.get();
    colObjects.removeAll(objCurrent);
    m_shapes.removeIf([gone](const FinishedShape& s) { return s.object == gone; });
    SelectObject(nullptr);
    renderAgain();
    noteEdit();
    return true;
}

// The marks without a mouse, while the canvas has the keyboard focus: the space
// bar picks the next mark (Umschalt: the one before), the arrow keys move the
// picked mark by 1 % of the picture (Umschalt: 10 %), with Strg only its
// second corner.
bool frmBearbeitung::keyOnMarks(QKeyEvent* event)
{
    if (m_shapes.isEmpty())
        return false;
    const bool back = event->modifiers() & Qt::ShiftModifier;
    if (event->key() == Qt::Key_Space) {
        int index = -1;
        const std::shared_ptr<clsDraw_Object> picked = m_picked.lock();
        for (int i = 0; i < int(m_shapes.size()); ++i)
            if (picked && m_shapes[i].object == picked.get())
                index = i;
        const int n = int(m_shapes.size());
        index = index < 0 ? (back ? n - 1 : 0) : (index + (back ? n - 1 : 1)) % n;
        for (const auto& obj : colObjects) {
            if (obj.get() != m_shapes[index].object)
                continue;
            if (m_tool)
                chooseTool(ToolSelect);
            SelectObject(obj);
            m_picked = obj;
            break;
        }
        return true;
    }
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    const std::shared_ptr<clsDraw_Object> picked = m_picked.lock();
    if (!picked)
        return false;
    const QSize area = picMyCanvas->areaPixels();
    const double step = back ? 0.1 : 0.01;
    const double mx = dx * step * twips::fromPxX(area.width()),
                 my = dy * step * twips::fromPxY(area.height());
    // Strg: only the second corner moves (the mark grows or shrinks).
    const bool resize = event->modifiers() & Qt::ControlModifier;
    for (FinishedShape& s : m_shapes) {
        if (s.object != picked.get())
            continue;
        if (!resize) {
            s.downX += mx;
            s.downY += my;
        }
        s.upX += mx;
        s.upY += my;
        placeObject(*picked, s);
    }
    ReDraw();
    renderAgain();
    noteEdit();
    return true;
}

void frmBearbeitung::noteEdit()
{
    const EditRecipe now = recipe();
    if (now == m_lastRecipe)
        return;
    m_undo.append(m_lastRecipe);
    if (m_undo.size() > 100)
        m_undo.removeFirst();
    m_redo.clear();
    m_lastRecipe = now;
    updateUndoActions();
}

void frmBearbeitung::undo()
{
    if (m_undo.isEmpty() || bolDrawing)
        return;
    m_redo.append(m_lastRecipe);
    const EditRecipe before = m_undo.takeLast();
    applyRecipe(before);
    m_lastRecipe = recipe();
    updateUndoActions();
}

void frmBearbeitung::redo()
{
    if (m_redo.isEmpty() || bolDrawing)
        return;
    m_undo.append(m_lastRecipe);
    const EditRecipe after = m_redo.takeLast();
    applyRecipe(after);
    m_lastRecipe = recipe();
    updateUndoActions();
}

void frmBearbeitung::updateUndoActions()
{
    if (m_undoAction)
        m_undoAction->setEnabled(!m_undo.isEmpty());
    if (m_redoAction)
        m_redoAction->setEnabled(!m_redo.isEmpty());
}

void frmBearbeitung::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete && deleteSelectedMark()) {
        event->accept();
        return;
    }
    if (picMyCanvas->hasFocus() && !m_moving && keyPlacing(event)) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !bolDrawing) {
        chooseTool(ToolSelect);
        event->accept();
        return;
    }
    if (picMyCanvas->hasFocus() && !bolDrawing && !m_moving && keyOnMarks(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A new mark without a mouse, while a tool is chosen and the canvas has the
// keyboard focus: the arrow keys move a crosshair (from the middle) by 1 % of
// the picture, with Umschalt 10 %; Enter sets the first corner where it
// stands, the arrows then stretch a band from it and Enter sets the second
// corner, which makes the mark as a drag between the two would. A number is
// placed by one Enter. Esc drops a first corner.
bool frmBearbeitung::keyPlacing(QKeyEvent* event)
{
    if (!m_tool || bolDrawing)
        return false;
    const QSize area = picMyCanvas->areaPixels();
    const double w = twips::fromPxX(std::max(1, area.width()));
    const double h = twips::fromPxY(std::max(1, area.height()));
    const double step = event->modifiers() & Qt::ShiftModifier ? 0.1 : 0.01;
    QPointF c = m_keyCursor.value_or(QPointF(w / 2, h / 2));
    switch (event->key()) {
    case Qt::Key_Left:
        c.rx() -= step * w;
        break;
    case Qt::Key_Right:
        c.rx() += step * w;
        break;
    case Qt::Key_Up:
        c.ry() -= step * h;
        break;
    case Qt::Key_Down:
        c.ry() += step * h;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        m_keyCursor = c;
        const float x = float(c.x()), y = float(c.y());
        if (*m_tool == MarkKind::Number) {
            picMyCanvas_MouseDown(Qt::LeftButton, Qt::NoModifier, x, y);
        } else if (!m_keyAnchor) {
            m_keyAnchor = c;
            ReDraw();
        } else {
            const QPointF a = *m_keyAnchor;
            m_keyAnchor.reset();
            picMyCanvas_MouseDown(Qt::LeftButton, Qt::NoModifier, float(a.x()), float(a.y()));
            picMyCanvas_MouseMove(Qt::LeftButton, Qt::NoModifier, x, y);
            picMyCanvas_MouseUp(Qt::LeftButton, Qt::NoModifier, x, y);
            ReDraw();
        }
        describeKeyCrosshair();
        return true;
    }
    case Qt::Key_Escape:
        if (!m_keyAnchor)
            return false;
        m_keyAnchor.reset();
        ReDraw();
        describeKeyCrosshair();
        return true;
    default:
        return false;
    }
    m_keyCursor = QPointF(std::clamp(c.x(), 0.0, w), std::clamp(c.y(), 0.0, h));
    ReDraw();
    describeKeyCrosshair();
    return true;
}

void frmBearbeitung::drawKeyCrosshair()
{
    if (!m_tool || !m_keyCursor || !m_canvas)
        return;
    const QSize area = picMyCanvas->areaPixels();
    const double arm = 0.04 * twips::fromPxX(std::max(1, std::min(area.width(), area.height())));
    const QPointF c = *m_keyCursor;
    DrawCanvas& canvas = *m_canvas;
    canvas.setDrawMode(DrawCanvas::ModeInvert); // seen on any picture
    canvas.setDrawWidth(1);
    canvas.setFillStyle(DrawCanvas::FillTransparent);
    canvas.line(c.x() - arm, c.y(), c.x() + arm, c.y());
    canvas.line(c.x(), c.y() - arm, c.x(), c.y() + arm);
    if (m_keyAnchor) {
        const QPointF a = *m_keyAnchor;
        if (*m_tool == MarkKind::Line || *m_tool == MarkKind::Arrow)
            canvas.line(a.x(), a.y(), c.x(), c.y());
        else
            canvas.box(a.x(), a.y(), c.x(), c.y());
    }
    canvas.setDrawMode(DrawCanvas::ModeCopyPen);
}

void frmBearbeitung::describeKeyCrosshair()
{
    const QSize area = picMyCanvas->areaPixels();
    const QPointF c = m_keyCursor.value_or(QPointF());
    const int left = qRound(100 * c.x() / twips::fromPxX(std::max(1, area.width())));
    const int top = qRound(100 * c.y() / twips::fromPxY(std::max(1, area.height())));
    QString text = QString::fromUtf8("Fadenkreuz %1 % von links, %2 % von oben").arg(left).arg(top);
    if (m_keyAnchor)
        text += QString::fromUtf8("; erste Ecke gesetzt, Eingabe setzt die zweite");
    picMyCanvas->setAccessibleDescription(text);
}
