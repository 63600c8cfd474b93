// ThumbnailGrid: one widget inside the grid frame `frm` that paints every
// thumbnail `ImagePic(i)` and caption `lblfileName(i)` and reports clicks,
// double-clicks and pointer moves with the thumbnail's index and the position
// inside it in twips. It fills the frame and follows its size.
#pragma once

#include "browser/PictureList.h"
#include "browser/ThumbnailGeometry.h"

#include <QImage>

class QPainter;
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>

class ThumbnailRefiner;

// What a thumbnail without a picture of its own says about its file.
enum class ThumbnailMark {
    None,    // a picture, or (thumbnail 0 before any reading) nothing at all
    Damaged, // "beschädigt": the file is no picture the program can read
    Empty,   // "leer": the file holds no bytes
};

class ThumbnailGrid : public QWidget
{
    Q_OBJECT
public:
    explicit ThumbnailGrid(QWidget* frame);
    ~ThumbnailGrid() override;

    // The pictures of the folder read last; entry i belongs to thumbnail i.
    PictureList& pictures() { return m_pictures; }
    const PictureList& pictures() const { return m_pictures; }

    // Thumbnails that exist (thumbnail 0 always does) and captions made so far
    // (captions are hidden, never removed).
    int thumbnailCount() const { return int(m_thumbs.size()); }
    int captionCount() const { return int(m_captions.size()); }
    bool thumbnailVisible(int i) const;
    bool captionVisible(int i) const;
    QString captionText(int i) const;
    QRect thumbnailRect(int i) const; // twips, inside the frame
    QRect captionRect(int i) const;   // twips, inside the frame
    QImage thumbnailImage(int i) const;
    bool thumbnailFromExif(int i) const;
    ThumbnailMark thumbnailMark(int i) const;
    // The caption as it is drawn: the whole name, or its start with "…" where
    // the name is wider than its label (the tooltip has the whole name).
    QString shownCaption(int i) const;
    // The hint the empty grid shows instead of a blank thumbnail (before the
    // first reading, and after the folder has gone); empty while thumbnails show.
    QString hintText() const;
    // The inner box of a thumbnail in device pixels (what thumbnails are made at).
    QSize thumbnailBoxPx() const;

    // Clearing: removes thumbnails 1 … n-1, hides thumbnail 0 and every caption.
    void clearThumbnails();
    // Thumbnail i at its place (created when i > 0), shown with its picture
    // (null: an empty box); caption i shown with `caption`.
    void setThumbnail(int i, const thumbgrid::Placement& place, const QImage& image, bool fromExif,
                      const QString& caption, ThumbnailMark mark = ThumbnailMark::None);

    // Decodes the thumbnails that came from EXIF data again from their photos, in
    // the background, and swaps each in when done (an embedded thumbnail is a
    // stand-in until then, however trustworthy its file looks; a photo that
    // gives no picture gets the "beschädigt" mark): the ones in view first, then
    // the rest; scrolling brings the ones then in view to the front. A clearing
    // stops it.
    void startRefresh();
    bool refreshRunning() const;
    // Workers of the refresh at a time (0, the default: one per core).
    void setRefreshThreads(int threads) { m_refreshThreads = threads; }
    // The thumbnails in view: those inside the grid's part that its frame's
    // container shows (first > last: none).
    std::pair<int, int> thumbnailsInView() const;
    // How many thumbnails, from 0 on, a reading of `count` pictures shows first:
    // those up to the last one that meets the part of the grid its containers
    // show at the current scroll position.
    int thumbnailsInFirstView(int count) const;

    // The thumbnail with the keyboard focus (-1: none), shown with a focus frame
    // while the grid has the focus. Arrow keys, Home, End and the Page keys move
    // it; Enter and Space click it.
    int focusIndex() const { return m_focusIndex; }
    void setFocusIndex(int index);
    // The thumbnail's tooltip: its whole file name, then the click hint.
    QString toolTipFor(int index) const;
    // Photos on the case's pages: their thumbnails carry a check mark.
    void setUsedPaths(const QStringList& paths);
    bool isUsed(int index) const;

signals:
    void clicked(int index);
    void doubleClicked(int index);
    void mouseMoved(int index, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, double xTwips,
                    double yTwips);
    void movedOverFrame(); // the pointer moved over the frame outside every thumbnail
    void refreshFinished();
    // Thumbnail `index` of the refresh is done (final), in the order they finish.
    void thumbnailRefreshed(int index);
    // Whole wheel steps over the grid (one per notch of 120; touchpads add up
    // small deltas): positive away from the user, that is up the grid.
    void wheelSteps(int steps);
    // The focus frame moved to `index` (which is to be scrolled into view).
    void focusIndexChanged(int index);
    // Page Up (-1) or Page Down (+1) pressed: the browser knows how many rows show.
    void pageKey(int direction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Thumb {
        QRect rect; // twips
        QImage image;
        bool visible = true;
        bool fromExif = false;
        ThumbnailMark mark = ThumbnailMark::None;
    };
    struct Caption {
        QRect rect; // twips
        QString text;
        bool visible = true;
    };
    int indexAt(const QPointF& px) const;
    QRect focusFrameRect(int i) const; // pixels
    QRect toPx(const QRect& twipsRect) const;
    QRect shownPart(QRect view) const; // the part of `view` (grid pixels) its containers show
    void paintMark(QPainter& painter, const QRect& box, ThumbnailMark mark) const;
    void paintUsedBadge(QPainter& painter, const QRect& box) const;
    QRect hintRect() const; // pixels
    void applyRefresh(quint64 generation, int index, const QImage& image);
    void updateRefreshView();

    PictureList m_pictures;
    QSet<QString> m_used; // paths of photos on the case's pages
    QVector<Thumb> m_thumbs;
    QVector<Caption> m_captions;
    QFont m_captionFont;
    int m_pressedIndex = -1;
    bool m_inDoubleClick = false;
    quint64 m_generation = 0;                    // bumped by every clearing
    std::shared_ptr<ThumbnailRefiner> m_refiner; // the running refresh
    int m_refreshPending = 0;
    int m_refreshThreads = 0;
    int m_focusIndex = -1;
    int m_wheelRemainder = 0; // wheel angle not yet a whole step (eighths of a degree)
};
