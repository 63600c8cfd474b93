// The page preview: composing with the printer's metrics, rendering the sheet, zoom.
#include "print/frmSeitenansicht.h"

#include "print/PrinterOutput.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace
{

// Zoom steps of the buttons, as factors of the real size.
constexpr double ZoomStep = 1.25;
// The sheet is rendered at most this fine; larger zooms enlarge that image.
constexpr double MaxRenderDpi = 300;
// Grey space round the sheet in the scroll area (pixels).
constexpr int SheetMargin = 16;

// Takes the icon `name` from the desktop theme and falls back to the bundled resource `own`; with
// no `own` the fallback is a null icon, so a theme that lacks the name gives an empty icon.
QIcon themed(const QString& name, const QString& own = {})
{
    return QIcon::fromTheme(name, own.isEmpty() ? QIcon() : QIcon(own));
}

} // namespace

QString CutDescriptionsNote(const PageNotes& notes)
{
    // Index 0 of descriptionCut is the upper picture and index 1 the lower one; both cut gives one
    // sentence for both, one cut names which picture, and none gives an empty string that
    // PageNotesText then drops.
    const bool upper = notes.descriptionCut[0];
    const bool lower = notes.descriptionCut[1];
    if (upper && lower)
        return QString::fromUtf8("Die Beschreibungen beider Bilder sind länger, als auf die Seite passt. "
                                 "Sie werden gekürzt gedruckt und enden mit „…“.");
    if (upper || lower)
        return QString::fromUtf8("Die Beschreibung des %1 Bildes ist länger, als auf die Seite passt. "
                                 "Sie wird gekürzt gedruckt und endet mit „…“.")
            .arg(upper ? QString::fromUtf8("oberen") : QString::fromUtf8("unteren"));
    return {};
}

QString BlurredPicturesNote(const PageNotes& notes)
{
    QStringList lines;
    // One line per blurred slot, numbered from 1, so slot 0 reads "Bild 1"; the ppi is rounded for
    // display, e.g. 149.6 is shown as 150 ppi.
    for (int slot = 0; slot < 2; ++slot)
        if (notes.blurred(slot))
            lines << QString::fromUtf8("Bild %1 wird mit nur %2 ppi gedruckt und kann unscharf aussehen.")
                         .arg(slot + 1)
                         .arg(qRound(notes.ppi[size_t(slot)]));
    return lines.join(QLatin1Char('\n'));
}

QString IncompletePicturesNote(const PageNotes& notes)
{
    QStringList lines;
    // Same scheme as the blurred notes: one numbered line per slot whose file ends early, and an
    // empty string when neither does.
    for (int slot = 0; slot < 2; ++slot)
        if (notes.incomplete[size_t(slot)])
            lines << QString::fromUtf8(
                         "Bild %1 unvollständig: Die Datei endet vor dem Bild, der Rest ist grau.")
                         .arg(slot + 1);
    return lines.join(QLatin1Char('\n'));
}

QString PageNotesText(const PageNotes& notes)
{
    QStringList parts;
    // The order is fixed: shortened descriptions, then blurred, then incomplete photos; empty
    // parts are skipped, so no blank line sits between notes and a page with nothing to say gives
    // an empty string.
    for (const QString& part :
         {CutDescriptionsNote(notes), BlurredPicturesNote(notes), IncompletePicturesNote(notes)})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QLatin1Char('\n'));
}

void TellPageNotes(QWidget* parent, QPrinter& printer, const PageContent& content, const PageState& state)
{
    // Composes the page with the printer's own metrics only to read its notes; nothing goes to the
    // printer here, and the message box appears only when some note is not empty.
    const PrinterPrintTarget metrics(printer);
    const QString note = PageNotesText(ComposePage(metrics, content, state).notes);
    if (!note.isEmpty())
        MsgBox(parent, note, MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Pictavon - Hinweis"));
}

frmSeitenansicht::frmSeitenansicht(QPrinter& printer, std::function<PageContent()> content,
                                   std::function<PageState()> state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_printer(printer), m_content(std::move(content)), m_state(std::move(state))
{
    setObjectName("frmSeitenansicht");
    setWindowTitle(QStringLiteral("Seitenansicht"));
    setWindowIcon(QIcon(":/pictavon/icons/pictavon.svg"));
    setModal(true);

    toolBar = new QToolBar(this);
    toolBar->setObjectName("toolBar");
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(22, 22));

    actPrint = toolBar->addAction(themed("document-print", ":/pictavon/icons/print.svg"),
                                  QString::fromUtf8("Drucken …"));
    actPrint->setObjectName("actPrint");
    actPrint->setShortcut(QKeySequence::Print);
    actPrint->setToolTip(QString::fromUtf8("Diese Seite drucken (Strg+P)"));
    connect(actPrint, &QAction::triggered, this, &frmSeitenansicht::print);
    toolBar->addSeparator();

    actPreviousPage = toolBar->addAction(themed("go-previous"), QString::fromUtf8("Vorige Seite"));
    actPreviousPage->setObjectName("actPreviousPage");
    actPreviousPage->setShortcut(QKeySequence(Qt::Key_PageUp));
    actPreviousPage->setToolTip(QString::fromUtf8("Vorige Seite (Bild auf)"));
    // The lambdas pass an index one off the current page; showPage clamps it, so Page Up on the
    // first page changes nothing.
    connect(actPreviousPage, &QAction::triggered, this, [this] { showPage(m_pageIndex - 1); });
    lblPage = new QLabel(toolBar);
    lblPage->setObjectName("lblPage");
    lblPage->setAlignment(Qt::AlignCenter);
    // Reserves room for the widest text up to three-digit page counts, so the toolbar does not
    // shift as the numbers change.
    lblPage->setMinimumWidth(lblPage->fontMetrics().horizontalAdvance("Seite 888 von 888") + 12);
    // The action that addWidget returns is kept, because a widget placed in a toolbar is shown and
    // hidden through its action, not through the widget.
    m_pageLabelAction = toolBar->addWidget(lblPage);
    actNextPage = toolBar->addAction(themed("go-next"), QString::fromUtf8("Nächste Seite"));
    actNextPage->setObjectName("actNextPage");
    actNextPage->setShortcut(QKeySequence(Qt::Key_PageDown));
    actNextPage->setToolTip(QString::fromUtf8("Nächste Seite (Bild ab)"));
    connect(actNextPage, &QAction::triggered, this, [this] { showPage(m_pageIndex + 1); });
    m_pageSeparator = toolBar->addSeparator();
    // The page controls stay hidden until setPages is given a count above zero; a single-page
    // preview never shows them.
    for (QAction* a : {actPreviousPage, m_pageLabelAction, actNextPage, m_pageSeparator})
        a->setVisible(false);

    actZoomOut = toolBar->addAction(themed("zoom-out"), QString::fromUtf8("Verkleinern"));
    actZoomOut->setObjectName("actZoomOut");
    actZoomOut->setShortcut(QKeySequence::ZoomOut);
    actZoomOut->setToolTip(QString::fromUtf8("Verkleinern (Strg+-)"));
    // Each click divides or multiplies the zoom by ZoomStep and setZoom clamps it, e.g. from 1.0
    // two clicks on zoom out give 1.0 / 1.25 / 1.25 = 0.64.
    connect(actZoomOut, &QAction::triggered, this, [this] { setZoom(m_zoom / ZoomStep); });
    lblZoom = new QLabel(toolBar);
    lblZoom->setObjectName("lblZoom");
    lblZoom->setMinimumWidth(lblZoom->fontMetrics().horizontalAdvance("8888 %") + 8);
    lblZoom->setAlignment(Qt::AlignCenter);
    toolBar->addWidget(lblZoom);
    actZoomIn = toolBar->addAction(themed("zoom-in"), QString::fromUtf8("Vergrößern"));
    actZoomIn->setObjectName("actZoomIn");
    actZoomIn->setShortcuts({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    actZoomIn->setToolTip(QString::fromUtf8("Vergrößern (Strg++)"));
    connect(actZoomIn, &QAction::triggered, this, [this] { setZoom(m_zoom * ZoomStep); });
    actWholePage = toolBar->addAction(themed("zoom-fit-best"), QString::fromUtf8("Ganze Seite"));
    actWholePage->setObjectName("actWholePage");
    actWholePage->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    actWholePage->setToolTip(QString::fromUtf8("Die ganze Seite zeigen (Strg+0)"));
    connect(actWholePage, &QAction::triggered, this, &frmSeitenansicht::zoomToPage);
    actPageWidth = toolBar->addAction(themed("zoom-fit-width"), QString::fromUtf8("Seitenbreite"));
    actPageWidth->setObjectName("actPageWidth");
    actPageWidth->setToolTip(QString::fromUtf8("Die Seite so breit wie das Fenster zeigen"));
    connect(actPageWidth, &QAction::triggered, this, &frmSeitenansicht::zoomToWidth);
    toolBar->addSeparator();
    QAction* close = toolBar->addAction(themed("window-close"), QString::fromUtf8("Schließen"));
    close->setObjectName("actClose");
    close->setToolTip(QString::fromUtf8("Seitenansicht schließen (Esc)"));
    // Closing runs reject, so the dialog ends without the accepted result that print() gives after
    // a page went out.
    connect(close, &QAction::triggered, this, &QDialog::reject);

    lblNote = new QLabel(this);
    lblNote->setObjectName("lblNote");
    lblNote->setWordWrap(true);
    lblNote->setMargin(6);
    lblNote->setStyleSheet("QLabel { background: #fff4c2; color: black; }");
    lblNote->hide();

    // Created without a parent; setWidget hands the label to the scroll area, which takes
    // ownership of it.
    sheet = new QLabel;
    sheet->setObjectName("sheet");
    sheet->setAlignment(Qt::AlignCenter);
    area = new QScrollArea(this);
    area->setObjectName("area");
    area->setWidget(sheet);
    // A resizable widget fills the viewport, so the centred label keeps the sheet in the middle;
    // the minimum size that showSheet sets makes the scroll bars appear once the sheet is larger
    // than the window.
    area->setWidgetResizable(true);
    area->setAlignment(Qt::AlignCenter);
    area->setBackgroundRole(QPalette::Dark);
    // The filter sits on the viewport so that Ctrl plus wheel reaches eventFilter before the
    // scroll area uses the wheel to scroll.
    area->viewport()->installEventFilter(this);
    // Names a screen reader says (the zoom label and the note read as their text).
    toolBar->setAccessibleName(QString::fromUtf8("Befehle der Seitenansicht"));
    sheet->setAccessibleName(QString::fromUtf8("Die Seite, wie sie gedruckt wird"));
    area->setAccessibleName(QString::fromUtf8("Seite"));
    area->horizontalScrollBar()->setAccessibleName(QString::fromUtf8("Seite seitlich blättern"));
    area->verticalScrollBar()->setAccessibleName(QString::fromUtf8("Seite blättern"));
    // The toolbar's overflow button is found by Qt's internal object name; when no such button
    // exists, nothing is named.
    if (auto* more = toolBar->findChild<QToolButton*>("qt_toolbar_ext_button"))
        more->setAccessibleName(QString::fromUtf8("Weitere Befehle"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(lblNote);
    layout->addWidget(area, 1);

    // Most of the screen, in the proportions of the sheet, upright or across.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Without any screen a 1024 by 768 area is assumed, and the window is then not moved.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int height = available.height() * 9 / 10;
    const QSizeF paper = printer.pageLayout().fullRect(QPageLayout::Inch).size();
    const bool across = paper.width() > paper.height();
    // The height is nine tenths of the available height; the width is 3/2 of it for landscape
    // paper or 5/6 for portrait, capped at nine tenths of the width, e.g. 1920 by 1080 gives
    // height 972 and width 810 upright or 1458 across.
    resize(qMin(available.width() * 9 / 10, across ? height * 3 / 2 : height * 5 / 6), height);
    if (screen)
        move(available.center() - QPoint(width() / 2, this->height() / 2));

    refresh();
}

frmSeitenansicht::~frmSeitenansicht() = default;

double frmSeitenansicht::screenDpi() const
{
    // A logical DPI of zero or less falls back to 96, so the zoom arithmetic never multiplies by
    // zero and never divides by zero.
    return logicalDpiX() > 0 ? logicalDpiX() : 96;
}

void frmSeitenansicht::setPages(int count, PageComposer compose)
{
    // A negative count becomes 0, which returns the dialog to the one page of `content`; the index
    // always restarts at the first page.
    m_pageCount = std::max(0, count);
    m_compose = std::move(compose);
    m_pageIndex = 0;
    for (QAction* a : {actPreviousPage, m_pageLabelAction, actNextPage, m_pageSeparator})
        a->setVisible(m_pageCount > 0);
    actPrint->setToolTip(m_pageCount > 0 ? QString::fromUtf8("Alle Seiten drucken (Strg+P)")
                                         : QString::fromUtf8("Diese Seite drucken (Strg+P)"));
    refresh();
}

void frmSeitenansicht::showPage(int index)
{
    // In single-page mode there is nothing to step through; the early return for an unchanged
    // index avoids composing the same page again.
    if (m_pageCount == 0)
        return;
    const int wanted = std::clamp(index, 0, m_pageCount - 1);
    if (wanted == m_pageIndex)
        return;
    m_pageIndex = wanted;
    refresh();
}

void frmSeitenansicht::refresh()
{
    const PrinterPrintTarget metrics(m_printer);
    // Only the page composer fills `why`; for the single page it stays empty and the generic
    // message below is used.
    QString why; // which photo a page of several cannot be printed with
    if (m_pageCount > 0) {
        const BusyPointer busy; // its photos are read at print size
        // Without a composer the page is a default ComposedPage, and its outcome decides the note
        // below.
        m_page = m_compose ? m_compose(m_pageIndex, metrics, &why) : ComposedPage();
        lblPage->setText(QString::fromUtf8("Seite %1 von %2").arg(m_pageIndex + 1).arg(m_pageCount));
        actPreviousPage->setEnabled(m_pageIndex > 0);
        actNextPage->setEnabled(m_pageIndex + 1 < m_pageCount);
    } else {
        m_page = ComposePage(metrics, m_content ? m_content() : PageContent(), m_state ? m_state() : PageState());
    }
    // A printable page shows its notes; a page that cannot be printed shows the composer's reason,
    // or the generic text when none was given.
    QString note;
    switch (m_page.outcome) {
    case PrintOutcome::Printed:
        note = PageNotesText(m_page.notes);
        break;
    case PrintOutcome::InvalidPicture:
        note = why.isEmpty() ? QStringLiteral("Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!") : why;
        break;
    case PrintOutcome::Failed:
        note = QStringLiteral("Die Seite konnte nicht gedruckt werden.");
        break;
    }
    lblNote->setText(note);
    lblNote->setVisible(!note.isEmpty());
    // Dropping the cached rendering forces showSheet to draw the newly composed page; otherwise it
    // would only rescale the image of the old page.
    m_master = QImage();
    m_masterDpi = 0;
    showSheet();
}

QImage frmSeitenansicht::sheetImage(double dpi) const
{
    return RenderSheet(m_page.ops, m_printer.pageLayout(), dpi);
}

void frmSeitenansicht::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    showSheet();
}

void frmSeitenansicht::zoomToPage()
{
    const QSizeF paper = m_printer.pageLayout().fullRect(QPageLayout::Inch).size();
    // The room is the viewport minus the margin on each side; e.g. a viewport of 800 by 1000 and
    // A4 paper (8.27 by 11.69 in) at 96 dpi give min(768 / 794, 968 / 1122) ≈ 0.86, so the height
    // decides.
    const QSize room = area->maximumViewportSize() - QSize(2 * SheetMargin, 2 * SheetMargin);
    if (paper.isEmpty() || room.isEmpty())
        return;
    setZoom(std::min(room.width() / (paper.width() * screenDpi()),
                     room.height() / (paper.height() * screenDpi())));
}

void frmSeitenansicht::zoomToWidth()
{
    const QSizeF paper = m_printer.pageLayout().fullRect(QPageLayout::Inch).size();
    // The vertical scroll bar's width is taken off as well, so that if the bar appears on a sheet
    // that is as wide as the window, it does not also push out a horizontal bar.
    const int scrollBar = area->verticalScrollBar()->sizeHint().width();
    const int room = area->maximumViewportSize().width() - 2 * SheetMargin - scrollBar;
    if (paper.isEmpty() || room <= 0)
        return;
    setZoom(room / (paper.width() * screenDpi()));
}

void frmSeitenansicht::showSheet()
{
    const double ratio = devicePixelRatioF();
    // Device pixels per inch include the device pixel ratio, so a high-DPI screen asks for a finer
    // rendering at the same zoom.
    const double dpi = m_zoom * screenDpi() * ratio; // device pixels per inch on the screen
    // Render again only when the shown sheet needs more detail than the last rendering has.
    const double wanted = std::min(dpi, MaxRenderDpi);
    // Zooming out only scales the cached rendering down, and the 0.5 tolerance ignores rounding
    // noise; e.g. a master at 192 dpi serves 153.6 dpi by scaling, while 576 dpi asks for a new
    // rendering capped at 300 dpi, which is then enlarged.
    if (m_master.isNull() || wanted > m_masterDpi + 0.5) {
        m_master = sheetImage(wanted);
        m_masterDpi = wanted;
    }
    const QSizeF paper = m_printer.pageLayout().fullRect(QPageLayout::Inch).size();
    // Each side is at least one pixel, so scaling never targets an empty size.
    const QSize size(qMax(1, qRound(paper.width() * dpi)), qMax(1, qRound(paper.height() * dpi)));
    QImage shown = m_master.size() == size
                       ? m_master
                       : m_master.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap pixmap = QPixmap::fromImage(shown);
    // With the ratio set, the pixmap is laid out in logical pixels; the minimum size is divided
    // back by the ratio for the same reason and gets the grey margin on all sides.
    pixmap.setDevicePixelRatio(ratio);
    sheet->setPixmap(pixmap);
    sheet->setMinimumSize(QSize(qRound(size.width() / ratio), qRound(size.height() / ratio)) +
                          QSize(2 * SheetMargin, 2 * SheetMargin));
    lblZoom->setText(QString::number(qRound(m_zoom * 100)) + " %");
    // The 1e-9 tolerance disables a button at a limit even when repeated multiplication lands a
    // hair away from MinZoom or MaxZoom.
    actZoomOut->setEnabled(m_zoom > MinZoom + 1e-9);
    actZoomIn->setEnabled(m_zoom < MaxZoom - 1e-9);
}

void frmSeitenansicht::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The page is fitted only on the first show, so hiding and showing the dialog keeps the zoom
    // the user chose.
    if (!m_fitted) {
        m_fitted = true;
        zoomToPage();
    }
}

bool frmSeitenansicht::eventFilter(QObject* watched, QEvent* event)
{
    // Ctrl + wheel zooms; the wheel alone scrolls.
    if (watched == area->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // One wheel notch is 120 units, so each notch is one ZoomStep and a negative delta
            // zooms out; a delta below one notch, e.g. 60, gives no steps, yet the event is still
            // consumed so Ctrl plus wheel never scrolls.
            const int steps = wheel->angleDelta().y() / 120;
            if (steps != 0)
                setZoom(m_zoom * std::pow(ZoomStep, steps));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmSeitenansicht::print()
{
    // Without a handler the print button does nothing.
    if (!printHandler)
        return;
    if (printHandler()) {
        // A page went out, so the preview closes with the accepted result.
        accept();
        return;
    }
    refresh(); // the printer or the page may have changed meanwhile
}
