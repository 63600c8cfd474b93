// Thumbnail grid painting, hit testing and the background refresh.
#include "browser/ThumbnailGrid.h"

#include "browser/FolderReader.h"
#include "browser/ThumbnailGridAccessible.h"
#include "toolkit/FitRect.h"
#include "toolkit/HeifPicture.h"
#include "toolkit/Twips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QThreadPool>
#include <QToolTip>
#include <QWheelEvent>

namespace
{

const char* const ThumbTooltip = "Klick, um das Bild auszuwählen ...";
const char* const EmptyGridHint = "Strg+O: Ordner mit Bildern öffnen";
const QColor CaptionColor(0, 0, 255); // &H00FF0000&

} // namespace

// The grid covers its frame and follows its size through the event filter. It starts with one
// thumbnail entry and one caption entry, both marked not visible, so the hint is painted instead
// of them.
ThumbnailGrid::ThumbnailGrid(QWidget* frame) : QWidget(frame)
{
    setObjectName("ThumbnailGrid");
    thumbgridaccess::install(); // each photo is an item for a screen reader
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // reached with Tab; arrow keys move the focus frame
    setAccessibleName(QString::fromUtf8("Miniaturbilder"));
    setAccessibleDescription(
        QString::fromUtf8("Bilder des Ordners. Pfeiltasten, Pos1, Ende und Bildtasten wählen ein Bild, "
                          "Eingabe oder Leertaste setzt es in die Vorschau."));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // "Trebuchet MS" 6.75; a close sans face where it is missing.
    m_captionFont.setFamilies({"Trebuchet MS", "Fira Sans", "DejaVu Sans", "Liberation Sans"});
    m_captionFont.setPointSizeF(6.75);
    // Thumbnail 0 and caption 0 belong to the window's design; until a folder
    // is read the grid shows how to open one instead of an empty thumbnail.
    m_thumbs.append(
        Thumb{QRect(thumbgrid::ThumbLeft, thumbgrid::ThumbTop, thumbgrid::ThumbWidth, thumbgrid::ThumbHeight),
              QImage(), false, false});
    // Caption 0 starts at the designed top 1725, not at the 1765 (150 + 1515 + 100) that a
    // placement gives; the first setThumbnail(0) moves it.
    m_captions.append(Caption{QRect(thumbgrid::CaptionLeft0, thumbgrid::CaptionTop0, thumbgrid::CaptionWidth,
                                    thumbgrid::CaptionHeight),
                              QStringLiteral("Datei"), false});
    setGeometry(frame->rect());
    // The filter sees the frame's resizes and moves; the frame moves when the view scrolls.
    frame->installEventFilter(this);
}

ThumbnailGrid::~ThumbnailGrid()
{
    // Let the refresh run out (files not started are skipped) before the window goes.
    if (m_refiner) {
        // stop() comes first, so waitForAll only waits for files already started. Results still
        // queued after the grid is gone are dropped by the QPointer check in startRefresh.
        m_refiner->stop();
        ThumbnailRefiner::waitForAll();
    }
}

bool ThumbnailGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The grid keeps exactly the frame's rectangle, including after a resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // Scrolling moves the frame: the refresh turns to what is now in view.
    if (watched == parentWidget() && m_refiner &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        updateRefreshView();
    // The event is never consumed here, so the frame still handles its own resize and move.
    return QWidget::eventFilter(watched, event);
}

bool ThumbnailGrid::thumbnailVisible(int i) const
{
    // Each accessor checks the index: an index out of range gives false, a null value or
    // ThumbnailMark::None, never an error.
    return i >= 0 && i < m_thumbs.size() && m_thumbs[i].visible;
}
bool ThumbnailGrid::captionVisible(int i) const
{
    return i >= 0 && i < m_captions.size() && m_captions[i].visible;
}
QString ThumbnailGrid::captionText(int i) const
{
    return i >= 0 && i < m_captions.size() ? m_captions[i].text : QString();
}
QRect ThumbnailGrid::thumbnailRect(int i) const
{
    return i >= 0 && i < m_thumbs.size() ? m_thumbs[i].rect : QRect();
}
QRect ThumbnailGrid::captionRect(int i) const
{
    return i >= 0 && i < m_captions.size() ? m_captions[i].rect : QRect();
}
QImage ThumbnailGrid::thumbnailImage(int i) const
{
    return i >= 0 && i < m_thumbs.size() ? m_thumbs[i].image : QImage();
}
bool ThumbnailGrid::thumbnailFromExif(int i) const
{
    return i >= 0 && i < m_thumbs.size() && m_thumbs[i].fromExif;
}
ThumbnailMark ThumbnailGrid::thumbnailMark(int i) const
{
    return i >= 0 && i < m_thumbs.size() ? m_thumbs[i].mark : ThumbnailMark::None;
}

QString ThumbnailGrid::shownCaption(int i) const
{
    if (i < 0 || i >= m_captions.size())
        return {};
    // The text is elided to the caption's pixel width in the caption font, so this string is
    // exactly what paintEvent draws.
    const int width = toPx(m_captions[i].rect).width();
    return QFontMetrics(m_captionFont, this).elidedText(m_captions[i].text, Qt::ElideRight, width);
}

QString ThumbnailGrid::hintText() const
{
    // The hint shows only while no thumbnail is visible: before the first folder, and again after
    // each clearThumbnails until setThumbnail(0).
    for (const Thumb& t : m_thumbs)
        if (t.visible)
            return {};
    return QString::fromUtf8(EmptyGridHint);
}

QRect ThumbnailGrid::hintRect() const
{
    // Where the first row would be, across the three columns.
    return toPx(QRect(thumbgrid::ThumbLeft, thumbgrid::ThumbTop,
                      3 * thumbgrid::ThumbWidth + 2 * thumbgrid::Gap, thumbgrid::ThumbHeight));
}

QSize ThumbnailGrid::thumbnailBoxPx() const
{
    // Inside the single-line border.
    const QSize box(twips::toPxX(thumbgrid::ThumbWidth) - 2, twips::toPxY(thumbgrid::ThumbHeight) - 2);
    // Device pixels, so the refreshed pictures are decoded at the screen's real resolution.
    return (QSizeF(box) * devicePixelRatioF()).toSize();
}

QRect ThumbnailGrid::toPx(const QRect& r) const
{
    return twips::toPx(r.x(), r.y(), r.width(), r.height());
}

void ThumbnailGrid::clearThumbnails()
{
    // Raising the generation makes every result still queued from the old refresh stale;
    // applyRefresh compares generations.
    ++m_generation;
    if (m_refiner)
        m_refiner->stop();
    m_refiner.reset();
    m_refreshPending = 0;
    // Only entry 0 is kept, and it is hidden. Caption entries are not removed, only hidden, and
    // the used-path set is kept.
    m_thumbs.resize(1);
    m_thumbs[0].image = QImage();
    m_thumbs[0].fromExif = false;
    m_thumbs[0].mark = ThumbnailMark::None;
    m_thumbs[0].visible = false;
    for (Caption& c : m_captions)
        c.visible = false;
    m_pictures.clear();
    m_pressedIndex = -1;
    m_focusIndex = -1;
    update();
    thumbgridaccess::listChanged(this);
}

void ThumbnailGrid::setThumbnail(int i, const thumbgrid::Placement& place, const QImage& image, bool fromExif,
                                 const QString& caption, ThumbnailMark mark)
{
    if (i < 0)
        return;
    if (i >= m_thumbs.size())
        m_thumbs.resize(i + 1);
    if (i >= m_captions.size())
        m_captions.resize(i + 1);
    // fromExif is kept only for a real image, and a mark only when there is no image, so a picture
    // and a mark never show together.
    m_thumbs[i] = Thumb{place.thumbnail, image, true, fromExif && !image.isNull(),
                        image.isNull() ? mark : ThumbnailMark::None};
    m_captions[i].rect = place.caption;
    m_captions[i].text = caption;
    if (i == 0)
        thumbgridaccess::listChanged(this); // a new folder's photos
    m_captions[i].visible = true;
    // One pixel is added on each side so the border is repainted too.
    update(toPx(place.thumbnail.united(place.caption)).adjusted(-1, -1, 1, 1));
    if (i == 0)
        update(hintRect()); // the hint goes
}

void ThumbnailGrid::paintMark(QPainter& painter, const QRect& box, ThumbnailMark mark) const
{
    // An icon with the word below it, centred in the box on a pale ground.
    const bool empty = mark == ThumbnailMark::Empty;
    painter.fillRect(box, palette().color(QPalette::AlternateBase));
    const QIcon icon = style()->standardIcon(empty ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxWarning);
    QFont font = m_captionFont;
    font.setPointSizeF(8);
    font.setBold(true);
    const QFontMetrics metrics(font, this);
    // The icon side is the room left after the text and 12 px, capped at twice the text height,
    // but at least 8. Example: box 100 px high, text 14 px: min(74, 28) = 28, and top = box top +
    // 27.
    const int side = std::max(8, std::min(box.height() - metrics.height() - 12, metrics.height() * 2));
    const int top = box.top() + (box.height() - side - metrics.height() - 4) / 2;
    icon.paint(&painter, QRect(box.center().x() - side / 2, top, side, side));
    painter.save();
    painter.setFont(font);
    painter.setPen(empty ? palette().color(QPalette::WindowText) : QColor(176, 0, 0));
    painter.drawText(QRect(box.left(), top + side + 4, box.width(), metrics.height()), Qt::AlignHCenter,
                     QString::fromUtf8(empty ? "leer" : "beschädigt"));
    painter.restore();
}

void ThumbnailGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Rows that meet the dirty area (the layout is regular: row pitch 1885).
    const double pitch = thumbgrid::ThumbHeight + thumbgrid::CaptionHeight + thumbgrid::Gap;
    // Starting two rows early catches rows that reach into the dirty area from above. Example:
    // dirty top at 4000 twips gives (4000 - 150 - 3770) / 1885 ≈ 0.04, which is row 0.
    const int firstRow =
        std::max(0, int((twips::fromPxY(dirty.top()) - thumbgrid::ThumbTop - 2 * pitch) / pitch));
    const int lastRow = int((twips::fromPxY(dirty.bottom()) - thumbgrid::ThumbTop) / pitch) + 1;
    // Rows are turned into index ranges, capped by the longer of the two arrays, because the
    // caption array can be longer than the thumbnail array.
    const int from = std::min<int>(firstRow * 3, std::max(m_thumbs.size(), m_captions.size()));
    const int to = std::min<int>((lastRow + 1) * 3, std::max(m_thumbs.size(), m_captions.size()));
    const QColor border = palette().color(QPalette::WindowText);
    for (int i = from; i < to; ++i) {
        if (i < m_thumbs.size() && m_thumbs[i].visible) {
            const QRect r = toPx(m_thumbs[i].rect);
            if (r.intersects(dirty)) {
                // The picture in its own proportions, centred in the box.
                const QImage& image = m_thumbs[i].image;
                if (!image.isNull())
                    painter.drawImage(FitCentredPx(QSizeF(image.size()), r.adjusted(1, 1, -1, -1)), image);
                else if (m_thumbs[i].mark != ThumbnailMark::None)
                    paintMark(painter, r.adjusted(1, 1, -1, -1), m_thumbs[i].mark);
                painter.setPen(border);
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r.adjusted(0, 0, -1, -1));
                // The badge appears only for entries that have a picture path in the used set.
                if (i < int(m_pictures.size()) && m_used.contains(m_pictures[i].path))
                    paintUsedBadge(painter, r);
            }
        }
    }
    painter.setFont(m_captionFont);
    // On a dark window (a high-contrast desktop) the blue would vanish: the palette's link colour.
    painter.setPen(palette().color(QPalette::Window).lightness() < 128 ? palette().color(QPalette::Link)
                                                                       : CaptionColor);
    for (int i = from; i < to; ++i) {
        if (i < m_captions.size() && m_captions[i].visible) {
            const QRect r = toPx(m_captions[i].rect);
            if (r.intersects(dirty)) {
                // Centred; a name wider than its label keeps its start and ends in "…".
                painter.save();
                painter.setClipRect(r);
                // The clip keeps text that is wider than its label from spilling over neighbouring
                // captions.
                painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, shownCaption(i));
                painter.restore();
            }
        }
    }
    const QString hint = hintText();
    if (!hint.isEmpty() && hintRect().intersects(dirty)) {
        QFont font = m_captionFont;
        font.setPointSizeF(10);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(hintRect(), Qt::AlignCenter | Qt::TextWordWrap, hint);
    }
    // The keyboard focus: a frame in the highlight colour around thumbnail and caption.
    if (hasFocus() && m_focusIndex >= 0 && m_focusIndex < m_thumbs.size()) {
        const QRect f = focusFrameRect(m_focusIndex);
        if (f.intersects(dirty)) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(f.adjusted(1, 1, -1, -1));
        }
    }
}

QRect ThumbnailGrid::focusFrameRect(int i) const
{
    // Callers must pass i < m_thumbs.size(). The frame extends 4 px left, above and right of the
    // thumbnail and caption, but not below.
    QRect r = toPx(m_thumbs[i].rect);
    if (i < m_captions.size())
        r = r.united(toPx(m_captions[i].rect));
    // Below, the frame stays inside the caption's box: the grid frame ends
    // there after the last row.
    return r.adjusted(-4, -4, 4, 0);
}

QString ThumbnailGrid::toolTipFor(int index) const
{
    const QString hint = QString::fromUtf8(ThumbTooltip);
    // A hidden or out-of-range caption gives the hint line alone.
    if (index < 0 || index >= m_captions.size() || !m_captions[index].visible)
        return hint;
    const bool used = index < int(m_pictures.size()) && m_used.contains(m_pictures[index].path);
    return m_captions[index].text + (used ? QString::fromUtf8(" (im Fall)") : QString()) + "\n" + hint;
}

void ThumbnailGrid::setUsedPaths(const QStringList& paths)
{
    QSet<QString> used(paths.begin(), paths.end());
    // Nothing is repainted when the set is unchanged. Any change repaints everything, because any
    // badge may appear or disappear.
    if (used == m_used)
        return;
    m_used = std::move(used);
    update();
}

bool ThumbnailGrid::isUsed(int index) const
{
    return index >= 0 && index < int(m_pictures.size()) && m_used.contains(m_pictures[index].path);
}

void ThumbnailGrid::paintUsedBadge(QPainter& painter, const QRect& box) const
{
    // A check mark in a round badge at the top right corner of the thumbnail.
    const int d = std::max(12, box.width() / 7);
    const QRectF badge(box.right() - d - 3, box.top() + 3, d, d);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(0x2e, 0x8b, 0x3a));
    painter.drawEllipse(badge);
    QPen tick(Qt::white, std::max(1.5, d / 7.0));
    tick.setCapStyle(Qt::RoundCap);
    painter.setPen(tick);
    const QPointF a = badge.topLeft() + QPointF(d * 0.27, d * 0.52);
    const QPointF b = badge.topLeft() + QPointF(d * 0.44, d * 0.70);
    const QPointF c = badge.topLeft() + QPointF(d * 0.75, d * 0.32);
    painter.drawPolyline(QPolygonF({a, b, c}));
    painter.restore();
}

void ThumbnailGrid::setFocusIndex(int index)
{
    // The focus is clamped into 0 … count-1, where count is the number of pictures. Without
    // pictures it becomes -1.
    const int count = int(m_pictures.size());
    if (count == 0)
        index = -1;
    else
        index = std::clamp(index, 0, count - 1);
    if (index == m_focusIndex)
        return;
    // Both the old and the new frame areas are repainted. The signal and the screen reader are
    // told only about a real index.
    if (m_focusIndex >= 0 && m_focusIndex < m_thumbs.size())
        update(focusFrameRect(m_focusIndex));
    m_focusIndex = index;
    if (index >= 0) {
        update(focusFrameRect(index));
        emit focusIndexChanged(index);
        thumbgridaccess::focusMoved(this, index);
    }
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event)
{
    const int count = int(m_pictures.size());
    // Any modifier other than keypad sends the key to QWidget's default handling, as does an empty
    // grid.
    if (count == 0 || (event->modifiers() & ~(Qt::KeypadModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With no focus yet the moves start from 0: Right gives 1, and Left gives -1, clamped to 0.
    const int i = std::max(0, m_focusIndex);
    switch (event->key()) {
    case Qt::Key_Left:
        setFocusIndex(i - 1);
        break;
    case Qt::Key_Right:
        setFocusIndex(i + 1);
        break;
    case Qt::Key_Up:
        // Up stays put in the first row, and Down stays put when there is no thumbnail three
        // further. Example: count 5, i = 3: 6 ≥ 5, so it stays 3.
        setFocusIndex(i >= 3 ? i - 3 : i);
        break;
    case Qt::Key_Down:
        setFocusIndex(i + 3 < count ? i + 3 : i);
        break;
    case Qt::Key_Home:
        setFocusIndex(0);
        break;
    case Qt::Key_End:
        setFocusIndex(count - 1);
        break;
    case Qt::Key_PageUp:
        // The grid only signals the direction (-1 or 1) here; it does not change the focus or
        // scroll itself.
        emit pageKey(-1);
        break;
    case Qt::Key_PageDown:
        emit pageKey(1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Exactly what a click on the thumbnail does.
        if (m_focusIndex < 0)
            setFocusIndex(0);
        emit clicked(m_focusIndex);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void ThumbnailGrid::wheelEvent(QWheelEvent* event)
{
    // One grid step per notch; a touchpad's small deltas add up to whole steps.
    m_wheelRemainder += event->angleDelta().y();
    // The remainder is carried between events, and the integer division truncates toward zero.
    // Example: deltas 40, 40, 40 give one step on the third; -130 gives -1 with -10 left over.
    const int steps = m_wheelRemainder / 120;
    m_wheelRemainder -= steps * 120;
    if (steps != 0)
        emit wheelSteps(steps);
    event->accept();
}

void ThumbnailGrid::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // The first focus-in selects thumbnail 0. Later ones repaint the kept frame, and the screen
    // reader is told either way.
    if (m_focusIndex < 0)
        setFocusIndex(0);
    else
        update(focusFrameRect(m_focusIndex));
    thumbgridaccess::focusMoved(this, m_focusIndex);
}

void ThumbnailGrid::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The frame is drawn only while the grid has focus, so its area is repainted when focus
    // leaves.
    if (m_focusIndex >= 0 && m_focusIndex < m_thumbs.size())
        update(focusFrameRect(m_focusIndex));
}

int ThumbnailGrid::indexAt(const QPointF& px) const
{
    const double x = twips::fromPxX(px.x());
    const double y = twips::fromPxY(px.y());
    // The regular grid gives the candidate; it must then be visible and contain the point in
    // pixels as well, since the twip-to-pixel rounding can differ.
    const int i = thumbgrid::ThumbnailAt(x, y, int(m_thumbs.size()));
    if (i >= 0 && m_thumbs[i].visible && toPx(m_thumbs[i].rect).contains(px.toPoint()))
        return i;
    // Thumbnail 0 may stand alone (hidden after a clearing): check it directly.
    return -1;
}

bool ThumbnailGrid::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int i = indexAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), toolTipFor(i), this, toPx(m_thumbs[i].rect));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void ThumbnailGrid::mousePressEvent(QMouseEvent* event)
{
    m_pressedIndex = indexAt(event->position());
    QWidget::mousePressEvent(event);
}

void ThumbnailGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressedIndex;
    m_pressedIndex = -1;
    // Qt sends press, release, double-click, release. The first release has already emitted
    // clicked, so the release after a double-click is swallowed.
    if (m_inDoubleClick) {
        m_inDoubleClick = false;
        return;
    }
    // A click is a press and a release on the same thumbnail; the focus frame follows it.
    if (pressed >= 0 && indexAt(event->position()) == pressed) {
        setFocusIndex(pressed);
        emit clicked(pressed);
    }
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_pressedIndex = -1;
    const int i = indexAt(event->position());
    if (i >= 0) {
        m_inDoubleClick = true;
        emit doubleClicked(i);
    }
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int i = indexAt(event->position());
    if (i < 0) {
        emit movedOverFrame();
        return;
    }
    const QRect r = toPx(m_thumbs[i].rect);
    const QPointF inside = event->position() - QPointF(r.topLeft());
    // The coordinates are relative to the thumbnail's top-left corner and given in twips.
    emit mouseMoved(i, event->buttons(), event->modifiers(), twips::fromPxX(inside.x()),
                    twips::fromPxY(inside.y()));
}

void ThumbnailGrid::leaveEvent(QEvent* event)
{
    // Leaving the grid frame counts as a move over the frame: the arrow returns.
    emit movedOverFrame();
    QWidget::leaveEvent(event);
}

void ThumbnailGrid::startRefresh()
{
    if (m_refiner)
        m_refiner->stop();
    m_refiner.reset();
    m_refreshPending = 0;
    std::vector<ThumbnailRefiner::Item> items;
    // Only pictures whose thumbnail came from embedded EXIF data are refreshed; the others already
    // show the photo itself.
    for (int i = 0; i < m_thumbs.size() && i < m_pictures.size(); ++i)
        if (m_thumbs[i].fromExif)
            items.push_back({i, m_pictures[i].path});
    m_refreshPending = int(items.size());
    // With nothing to refresh, refreshFinished is emitted at once and no refiner is created.
    if (m_refreshPending == 0) {
        emit refreshFinished();
        return;
    }
    const quint64 generation = m_generation;
    QPointer<ThumbnailGrid> self(this);
    // The callback runs on a worker thread. It posts the result to the application object, so
    // applyRefresh runs on the main thread. The QPointer drops results for a destroyed grid, and
    // the generation drops results for a cleared grid.
    m_refiner = ThumbnailRefiner::create(std::move(items), thumbnailBoxPx(), m_refreshThreads,
                                         [self, generation](int i, const QImage& image) {
                                             QCoreApplication* app = QCoreApplication::instance();
                                             if (!app)
                                                 return;
                                             QMetaObject::invokeMethod(
                                                 app,
                                                 [self, generation, i, image] {
                                                     if (self)
                                                         self->applyRefresh(generation, i, image);
                                                 },
                                                 Qt::QueuedConnection);
                                         });
    // The refiner is given the range of thumbnails in view from the start.
    updateRefreshView();
}

QRect ThumbnailGrid::shownPart(QRect view) const
{
    // `view` cut by every container up to the window.
    QPoint offset(0, 0); // the grid's origin in the coordinates of `w`'s parent
    // The walk goes up to the window, adding each widget's position and cutting the view by each
    // parent's rectangle in grid coordinates. Example: a grid at y = -3000 in a 4000-high frame
    // shows 3000 … 6999.
    for (const QWidget* w = this; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        view &= QRect(-offset, w->parentWidget()->size());
    }
    return view;
}

int ThumbnailGrid::thumbnailsInFirstView(int count) const
{
    // The grid grows while it is read, so only its containers limit the view.
    const QRect view = shownPart(QRect(0, 0, width(), QWIDGETSIZE_MAX / 2));
    int n = 0;
    for (int i = 0; i < count && !view.isEmpty(); ++i) {
        // The computed places are used because the thumbnails being read are not laid out yet.
        const QRect r = toPx(thumbgrid::PlaceThumbnail(i).thumbnail);
        if (r.top() > view.bottom())
            break;
        if (r.intersects(view))
            n = i + 1;
    }
    return n;
}

std::pair<int, int> ThumbnailGrid::thumbnailsInView() const
{
    const QRect view = shownPart(rect());
    int first = 0, last = -1;
    // An empty range is (0, -1), so last < first.
    if (view.isEmpty())
        return {first, last};
    for (int i = 0; i < m_thumbs.size(); ++i) {
        if (!m_thumbs[i].visible || !toPx(m_thumbs[i].rect).intersects(view))
            continue;
        // The first visible thumbnail sets first; each later one only moves last.
        if (last < first)
            first = i;
        last = i;
    }
    return {first, last};
}

void ThumbnailGrid::updateRefreshView()
{
    if (!m_refiner)
        return;
    const auto [first, last] = thumbnailsInView();
    m_refiner->setView(first, last);
}

bool ThumbnailGrid::refreshRunning() const
{
    return m_refreshPending > 0;
}

void ThumbnailGrid::applyRefresh(quint64 generation, int index, const QImage& image)
{
    if (generation != m_generation)
        return; // a later clearing made this result stale
    if (index < m_thumbs.size() && m_thumbs[index].fromExif) {
        // The photo itself decides: its picture replaces the embedded one, and
        // a photo that gives none is marked instead of showing a picture that a
        // click could not put into a slot.
        m_thumbs[index].image = image;
        // Clearing fromExif means a duplicate result for the same index cannot replace the picture
        // again.
        m_thumbs[index].fromExif = false;
        // (A HEIC photo without its decoder is no damaged file: the reading said why.)
        const QString suffix =
            index < m_pictures.size() ? QFileInfo(m_pictures[index].path).suffix().toLower() : QString();
        const bool heifUndecodable = (suffix == "heic" || suffix == "heif") && !heif::decoderAvailable();
        // A null image becomes Damaged, unless it is a HEIC or HEIF file and no decoder is
        // available.
        m_thumbs[index].mark =
            image.isNull() && !heifUndecodable ? ThumbnailMark::Damaged : ThumbnailMark::None;
        update(toPx(m_thumbs[index].rect));
    }
    // The signal is emitted even when the entry was no longer waiting for a refresh.
    emit thumbnailRefreshed(index);
    // When the last pending result arrives, the refiner is released and completion is signalled,
    // once per refresh.
    if (m_refreshPending > 0 && --m_refreshPending == 0) {
        m_refiner.reset();
        emit refreshFinished();
    }
}
