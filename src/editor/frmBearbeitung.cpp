// frmBearbeitung: the editor window's widgets and their wiring.
#include "editor/frmBearbeitung.h"

#include "editor/AdjustmentSlider.h"
#include "editor/EditorController.h"
#include "editor/EditorRules.h"
#include "editor/EditorTexts.h"
#include "editor/FocusFrame.h"
#include "toolkit/FitRect.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureBox.h"
#include "toolkit/Twips.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

namespace
{

// The area below the menu bar, in twips.
constexpr double ClientWidth = 12330;
constexpr double ClientHeight = 7290;

// Min, max, value, small and large change of the contrast slider.
const char* const ContrastSliderSettings = "00000;00100;00050;00001;00010";

QRect tw(double left, double top, double width, double height)
{
    return twips::toPx(left, top, width, height);
}

} // namespace

frmBearbeitung::frmBearbeitung(PreviewSlots* previewSlots, const QString& appTitle)
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint),
      m_appTitle(appTitle), m_controller(new EditorController(previewSlots, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // An open editor keeps the program running after the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Bild bearbeiten"));
    QFont font(QStringLiteral("Trebuchet MS"));
    font.setPointSizeF(9);
    setFont(font);

    m_actions = std::make_unique<EditorActions>(this);
    createControls();
    wireActions();
    m_marks = std::make_unique<CanvasMarks>(m_picMyCanvas);
    connect(m_marks.get(), &CanvasMarks::marksChanged, this, [this] {
        showResult();
        noteEdit();
    });
    connect(m_marks.get(), &CanvasMarks::selectionChanged, this,
            [this](bool any) { mnuAttributes()->menuAction()->setEnabled(any); });
    connect(m_marks.get(), &CanvasMarks::selectingWanted, this, [this] { chooseTool(ToolSelect); });
    connect(m_controller, &EditorController::fullSizeArrived, this, [this] {
        // The view copy may have become sharper: both views are painted again.
        paintCanvas();
        ReDraw();
        showResult(!anySliderDown());
    });
    connect(m_controller, &EditorController::fullSizeFailed, this, [this] {
        // Only the stand-in is there: marks and adjustments would land on it as if it were the photo.
        tellUnreadable();
        close();
    });
    wireSliders();

    const int menuHeight = menuBar()->sizeHint().height();
    const QSize client = tw(0, 0, ClientWidth, ClientHeight).size();
    const int toolHeight = toolBar()->sizeHint().height();
    menuBar()->setGeometry(0, 0, client.width(), menuHeight);
    toolBar()->setGeometry(0, menuHeight, client.width(), toolHeight);
    m_client->setGeometry(0, menuHeight + toolHeight, client.width(), client.height());
    setFixedSize(client.width(), client.height() + menuHeight + toolHeight);

    const editor::ScrollSettings s = editor::parseScrollSettings(QString::fromLatin1(ContrastSliderSettings));
    HScrollBrightness()->setMinimum(s.min);
    HScrollBrightness()->setMaximum(s.max);
    HScrollBrightness()->setValue(s.value);
    HScrollBrightness()->setSingleStep(s.smallChange);
    HScrollBrightness()->setPageStep(s.largeChange);
    mnuColor(0)->setChecked(true);
    mnuDrawWidth(editor::InitialPenWidthIndex)->setChecked(true);
    m_lblHinweis->setText(editor::hintText());
}

// The reading of the full-size pixels goes with the controller, its child.
frmBearbeitung::~frmBearbeitung() = default;

void frmBearbeitung::createControls()
{
    m_client = new QWidget(this);

    m_lblOriginal = new QLabel(QStringLiteral("Originalbild:"), m_client);
    m_lblOriginal->setGeometry(tw(120, 120, 1455, 255));
    m_picMyCanvas = new PictureBox(m_client);
    m_picMyCanvas->setFocusPolicy(Qt::StrongFocus);
    m_picMyCanvas->setAccessibleName(QStringLiteral("Originalbild"));
    m_picMyCanvas->setAccessibleDescription(editor::canvasDescription());
    m_picMyCanvas->setGeometry(tw(120, 360, 5985, 4935));
    editor::addFocusFrame(m_picMyCanvas);
    QFont canvasFont(QStringLiteral("MS Sans Serif"));
    canvasFont.setPointSizeF(8.25);
    m_picMyCanvas->setFont(canvasFont);

    m_label1 = new QLabel(QStringLiteral("Ergebnis:"), m_client);
    m_label1->setGeometry(tw(6240, 120, 1455, 255));
    m_picErgebnis = new PictureBox(m_client);
    m_picErgebnis->setGeometry(tw(6240, 360, 5985, 4935));
    m_picErgebnis->setAutoRedraw(true); // everything painted on the result view stays
    m_picErgebnis->setAccessibleName(QStringLiteral("Ergebnis"));
    m_picErgebnis->setAccessibleDescription(QString::fromUtf8("Das Bild, wie es gedruckt wird"));

    m_framSettings = new QGroupBox(m_client);
    m_framSettings->setGeometry(tw(120, 5400, 4455, 1800));
    const QRect labelRects[] = {tw(135, 360, 855, 225), tw(150, 810, 855, 225), tw(135, 1260, 960, 225)};
    const QRect sliderRects[] = {tw(1065, 300, 2880, 330), tw(1050, 780, 2880, 330),
                                 tw(1050, 1245, 2880, 330)};
    for (int i = 0; i < 3; ++i) {
        m_lblPicture[i] = new QLabel(editor::sliderCaption(i), m_framSettings);
        m_lblPicture[i]->setGeometry(labelRects[i]);
        // All three run 0 … 100 from the middle, where the picture is as taken: an
        // arrow (key or button) moves 1 %, the page keys and the track 10 %.
        QScrollBar* bar = m_sliders[i] = new AdjustmentSlider(Adjustments::Start, m_framSettings);
        bar->setGeometry(sliderRects[i]);
        bar->setRange(Adjustments::Min, Adjustments::Max);
        bar->setSingleStep(1);
        bar->setPageStep(10);
        bar->setValue(Adjustments::Start);
        bar->setAccessibleName(m_lblPicture[i]->text());
        bar->setToolTip(editor::sliderTip(i));
        m_lblPicture[i]->setBuddy(bar);
    }

    m_lblHinweis = new QLabel(m_client);
    m_lblHinweis->setWordWrap(true);
    m_lblHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblHinweis->setGeometry(tw(4800, 5760, 7335, 735));

    m_cmdOk = new QPushButton(QStringLiteral("Ü&bernehmen"), m_client);
    m_cmdOk->setGeometry(tw(8040, 6720, 1335, 375));
    m_cmdReset = new QPushButton(QStringLiteral("Z&urücksetzen"), m_client);
    m_cmdReset->setGeometry(tw(9480, 6720, 1455, 375));
    m_cmdAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), m_client);
    m_cmdAbbrechen->setGeometry(tw(11040, 6720, 1215, 375));
    for (QPushButton* b : {m_cmdOk, m_cmdReset, m_cmdAbbrechen})
        b->setAutoDefault(false);
    connect(m_cmdOk, &QPushButton::clicked, this, &frmBearbeitung::cmdOk_Click);
    connect(m_cmdReset, &QPushButton::clicked, this, &frmBearbeitung::cmdReset_Click);
    connect(m_cmdAbbrechen, &QPushButton::clicked, this, &frmBearbeitung::cmdAbbrechen_Click);

    m_imgHidden = new ImageControl(m_client);
    m_imgHidden->setGeometry(tw(240, 2880, 11385, 2535));
    m_imgHidden->hide();

    connect(m_picMyCanvas, &PictureBox::mouseDown, this, &frmBearbeitung::picMyCanvas_MouseDown);
    connect(m_picMyCanvas, &PictureBox::mouseMove, this, &frmBearbeitung::picMyCanvas_MouseMove);
    connect(m_picMyCanvas, &PictureBox::mouseUp, this, &frmBearbeitung::picMyCanvas_MouseUp);
    // Whatever a press or release changed of the edit becomes one undo step.
    connect(m_picMyCanvas, &PictureBox::mouseDown, this, &frmBearbeitung::noteEdit);
    connect(m_picMyCanvas, &PictureBox::mouseUp, this, &frmBearbeitung::noteEdit);
}

void frmBearbeitung::wireActions()
{
    for (int i = 0; i < 3; ++i)
        connect(mnuObject(i), &QAction::triggered, this, [this, i] { mnuObject_Click(i); });
    for (int i = 0; i < int(editor::PenWidths.size()); ++i)
        connect(mnuDrawWidth(i), &QAction::triggered, this, [this, i] { mnuDrawWidth_Click(i); });
    for (int i = 0; i < int(editor::PenColors.size()); ++i)
        connect(mnuColor(i), &QAction::triggered, this, [this, i] { mnuColor_Click(i); });
    // Opening the colour submenu is the click of mnuAttribute(2).
    connect(mnuAttribute2(), &QMenu::aboutToShow, this, [this] { mnuAttribute_Click(2); });
    for (int i = 0; i < EditorActions::ToolCount; ++i)
        connect(tool(i), &QAction::triggered, this, [this, i] { chooseTool(i); });
    connect(undoAction(), &QAction::triggered, this, &frmBearbeitung::undo);
    connect(redoAction(), &QAction::triggered, this, &frmBearbeitung::redo);
}

// Each slider runs once per value change: the result view is made afresh
// from the edit. While the thumb is dragged the view is shown sampled; when it
// is released it is made once more, exactly. Changes without a drag (arrows,
// track, keys, wheel, the program) are exact at once.
void frmBearbeitung::wireSliders()
{
    for (QScrollBar* bar : m_sliders) {
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
            if (bar->isSliderDown()) {
                m_dragChanged = true;
                showResult(false);
                return;
            }
            showResult();
            noteEdit();
        });
        connect(bar, &QScrollBar::sliderPressed, this, [this] { m_dragChanged = false; });
        connect(bar, &QScrollBar::sliderReleased, this, [this] {
            if (!m_dragChanged)
                return;
            m_dragChanged = false;
            showResult();
            noteEdit();
        });
    }
}

void frmBearbeitung::chooseTool(int index)
{
    if (m_marks->drawing())
        return;
    tool(std::clamp(index, 0, EditorActions::ToolCount - 1))->setChecked(true);
    m_marks->chooseTool(editor::markKindOfTool(index));
}

// ---- opening

void frmBearbeitung::tellUnreadable()
{
    MsgBox(this, m_controller->unreadableMessage(), MsgIcon::Warning, MsgButtons::Ok, appTitle());
}

void frmBearbeitung::Aufruf(qint16 numImg)
{
    m_controller->setSlot(numImg);
    LoadSlotPicture();
    if (m_controller->original().failed()) {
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

double frmBearbeitung::imgHiddenWidth() const
{
    return twips::fromPxX(m_imgHidden->width());
}
double frmBearbeitung::imgHiddenHeight() const
{
    return twips::fromPxY(m_imgHidden->height());
}

void frmBearbeitung::LoadSlotPicture()
{
    const bool slot = m_controller->hasSlot();
    if (slot) {
        startFromSlotPicture(m_controller->takeSlotPicture());
        const EditRecipe edit = m_controller->slotEdit();
        if (!edit.isEmpty())
            applyRecipe(edit);
        m_controller->resetUndo(recipe());
        updateUndoActions();
        // A screen reader names the photo the canvas shows.
        m_picMyCanvas->setAccessibleName(
            editor::canvasName(m_controller->slotFileName(), m_controller->fullSize()));
    } else {
        layoutViews();
    }
    if (!slot || m_imgHidden->picture().isEmpty()) // nothing to paint
        MsgBox(this, editor::errorMessage(), MsgIcon::Warning, MsgButtons::Ok, appTitle());
}

void frmBearbeitung::startFromSlotPicture(const Picture& picture)
{
    // The views' drawing areas come from the picture's proportions.
    m_imgHidden->setPicture(picture);
    layoutViews();
    const QSize size = editor::deviceViewSize(m_imgHidden->size(), m_picErgebnis->devicePixelRatioF());
    m_controller->start(picture, size, palette().color(QPalette::Button));
    paintCanvas();
    ReDraw();
    showResult();
}

void frmBearbeitung::paintCanvas()
{
    const QImage copy = m_controller->viewCopy();
    const Picture& original = m_controller->original();
    if (!copy.isNull())
        m_imgHidden->setPicture(Picture::fromImage(copy, original.Width(), original.Height()));
    // The canvas keeps the picture as its persistent image, the outlines go over it.
    m_picMyCanvas->setAutoRedraw(true);
    m_picMyCanvas->PaintPicture(m_imgHidden->picture(), 0, 0, imgHiddenWidth(), imgHiddenHeight());
    m_picMyCanvas->setAutoRedraw(false);
}

void frmBearbeitung::showResult(bool exact)
{
    m_controller->setRecipe(recipe());
    const QImage view = m_controller->renderView(exact);
    m_picErgebnis->setAutoRedraw(true);
    m_picErgebnis->setFastScaling(!exact); // sampling keeps a dragged thumb live
    m_picErgebnis->PaintPicture(view.isNull() ? m_imgHidden->picture() : Picture::fromImage(view), 0, 0,
                                imgHiddenWidth(), imgHiddenHeight());
}

QImage frmBearbeitung::acceptedImage() const
{
    m_controller->setRecipe(recipe());
    return m_controller->renderFullSize();
}

bool frmBearbeitung::anySliderDown() const
{
    return std::any_of(m_sliders.cbegin(), m_sliders.cend(), [](QScrollBar* b) { return b->isSliderDown(); });
}

void frmBearbeitung::ReDraw()
{
    m_marks->redraw();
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
    // The slot has received another picture since this editor took it: the
    // edited picture would land above another picture's description.
    if (m_controller->slotReplaced() && MsgBox(this, editor::slotReplacedQuestion(), MsgIcon::Question,
                                               MsgButtons::YesNo, appTitle()) != MsgResult::Yes)
        return;
    if (!m_controller->slotFileWritable() || m_controller->original().isEmpty()) {
        // The edit would be lost without a word: say so and keep the editor open.
        MsgBox(this, editor::notSavedMessage(), MsgIcon::Warning, MsgButtons::Ok, appTitle());
        return;
    }
    // The slot shows the result view at once; the full-size picture is made
    // for the edit as it stands (even in the middle of a thumb drag) in the background.
    m_controller->setRecipe(recipe());
    m_controller->accept(m_picErgebnis->image());
    close();
}

void frmBearbeitung::cmdAbbrechen_Click()
{
    close();
}

// Starts again from the picture as taken: no marks, the sliders at their
// start positions. Only when the slot has received another picture meanwhile
// is that one taken, and read afresh.
void frmBearbeitung::cmdReset_Click()
{
    m_marks->clear();
    resetSliders();
    if (m_controller->hasSlot() && !m_controller->slotReplaced() && !m_controller->original().isEmpty()) {
        ReDraw();
        showResult();
        noteEdit(); // Zurücksetzen can be undone
        return;
    }
    m_picErgebnis->setPicture(Picture());
    startFromSlotPicture(m_controller->takeSlotPicture());
    m_controller->resetUndo(recipe()); // another picture: the steps before belong to the one before
    updateUndoActions();
}

void frmBearbeitung::resetSliders()
{
    m_dragChanged = false;
    for (QScrollBar* bar : m_sliders) {
        const QSignalBlocker quiet(bar);
        bar->setSliderDown(false);
        bar->setValue(Adjustments::Start);
    }
}

// The canvas's and the result view's drawing areas: the largest area of the
// picture's proportions inside the box, centred. The hidden holder takes its size.
void frmBearbeitung::layoutViews()
{
    const QRect area = FitCentredPx(PictureProportions(m_imgHidden->picture()),
                                    QRect(QPoint(0, 0), m_picMyCanvas->insidePixels()));
    m_picMyCanvas->setArea(area);
    m_picErgebnis->setArea(area);
    m_imgHidden->resize(area.size());
}

// ---- the canvas and the menus

void frmBearbeitung::mnuObject_Click(int Index)
{
    if (QAction* checked = m_actions->toolGroup()->checkedAction())
        checked->setChecked(false);
    m_marks->chooseMenuTool(Index);
}

void frmBearbeitung::picMyCanvas_MouseDown(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    m_marks->mouseDown(x, y);
}

void frmBearbeitung::picMyCanvas_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    m_marks->mouseMove(x, y);
}

void frmBearbeitung::picMyCanvas_MouseUp(Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y)
{
    m_marks->mouseUp(x, y);
}

// The width of the next mark, and of the selected one.
void frmBearbeitung::mnuDrawWidth_Click(int Index)
{
    m_actions->tickWidth(editor::PenWidths[Index]);
    m_marks->setPenWidth(editor::PenWidths[Index]);
}

// The colour of the next mark, and of the selected one.
void frmBearbeitung::mnuColor_Click(int Index)
{
    m_actions->tickColor(editor::PenColors[Index]);
    m_marks->setPenColor(editor::PenColors[Index]);
}

void frmBearbeitung::mnuAttribute_Click(int)
{
    showObjectColor();
}

// The menus tick the colour and width the next mark gets (and a selected mark has).
void frmBearbeitung::showObjectColor()
{
    m_actions->tickWidth(m_marks->shownWidth());
    m_actions->tickColor(m_marks->shownColor());
}

bool frmBearbeitung::deleteSelectedMark()
{
    return m_marks->deleteSelected();
}

void frmBearbeitung::keyPressEvent(QKeyEvent* event)
{
    const bool onCanvas = m_picMyCanvas->hasFocus();
    if ((event->key() == Qt::Key_Delete && deleteSelectedMark()) ||
        (onCanvas && m_marks->keyPlacing(event))) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && !m_marks->drawing()) {
        chooseTool(ToolSelect);
        event->accept();
        return;
    }
    if (onCanvas && m_marks->keyOnMarks(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the edit as a value

Adjustments frmBearbeitung::adjustments() const
{
    return Adjustments{HScrollBrightness()->value(), HScrollColor()->value(), HScrollSaturation()->value()};
}

EditRecipe frmBearbeitung::recipe() const
{
    EditRecipe r;
    r.adjustments = adjustments();
    r.marks = m_marks->marks();
    r.viewWidth = m_picMyCanvas->areaPixels().width(); // the pens are chosen on the canvas
    return r;
}

void frmBearbeitung::applyRecipe(const EditRecipe& edit)
{
    if (m_marks->drawing())
        return;
    const Adjustments& a = edit.adjustments;
    const int positions[] = {a.contrast, a.colour, a.saturation};
    for (int i = 0; i < 3; ++i) {
        const QSignalBlocker quiet(m_sliders[size_t(i)]);
        m_sliders[size_t(i)]->setValue(positions[i]);
    }
    m_marks->setMarks(edit.marks);
    showResult();
}

void frmBearbeitung::noteEdit()
{
    m_controller->noteEdit(recipe());
    updateUndoActions();
}

void frmBearbeitung::undo()
{
    stepEdit(false);
}

void frmBearbeitung::redo()
{
    stepEdit(true);
}

void frmBearbeitung::stepEdit(bool forward)
{
    EditRecipe to;
    if (m_marks->drawing() || !(forward ? m_controller->redo(to) : m_controller->undo(to)))
        return;
    applyRecipe(to);
    m_controller->setNoted(recipe());
    updateUndoActions();
}

void frmBearbeitung::updateUndoActions()
{
    undoAction()->setEnabled(m_controller->canUndo());
    redoAction()->setEnabled(m_controller->canRedo());
}
