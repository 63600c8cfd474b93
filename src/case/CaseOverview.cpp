// The case's pages as a list the user reorders, removes from and opens.
#include "case/CaseOverview.h"

#include "session/Session.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

// Qt::Window makes the overview a window of its own even though it has a parent.
CaseOverview::CaseOverview(Session& session, QWidget* parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName("CaseOverview");
    setWindowTitle(QString::fromUtf8("Fallübersicht"));
    setAccessibleName(QString::fromUtf8("Fallübersicht"));
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("caseSummary");
    layout->addWidget(m_summary);

    m_list = new QListWidget(this);
    m_list->setObjectName("casePages");
    m_list->setAccessibleName(QString::fromUtf8("Seiten des Falls"));
    m_list->setAccessibleDescription(QString::fromUtf8("Eingabetaste öffnet die Seite in der Vorschau, Entf "
                                                       "entfernt sie, Alt+Pfeil hoch/runter verschiebt sie"));
    // The icon size matches the row picture drawn in rebuild(), so it is shown unscaled.
    m_list->setIconSize(QSize(RowPictureWidth, RowPictureHeight));
    // InternalMove limits dragging to reordering within this list; each drop arrives as rowsMoved
    // below.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setWordWrap(true);
    // The filter takes Alt+Up, Alt+Down and Delete before the list sees them; see eventFilter().
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QString::fromUtf8("Seite hinzufügen"), this);
    m_add->setToolTip(QString::fromUtf8("Seite zum Fall hinzufügen (Strg+Eingabe)"));
    m_writeBack = new QPushButton(QString::fromUtf8("Seite übernehmen"), this);
    m_writeBack->setToolTip(
        QString::fromUtf8("Die geänderte Vorschau zurück in ihre Seite übernehmen (Strg+Umschalt+Eingabe)"));
    m_preview = new QPushButton(QString::fromUtf8("Fallvorschau …"), this);
    m_preview->setToolTip(QString::fromUtf8("Alle Seiten des Falls ansehen"));
    m_print = new QPushButton(QString::fromUtf8("Fall drucken …"), this);
    m_print->setToolTip(
        QString::fromUtf8("Alle Seiten des Falls in einem Auftrag drucken (Strg+Umschalt+D)"));
    for (QPushButton* b : {m_add, m_writeBack, m_preview, m_print}) {
        // The accessible name drops the trailing " …", so "Fall drucken …" is announced as "Fall
        // drucken".
        b->setAccessibleName(b->text().remove(QString::fromUtf8(" …")));
        b->setAccessibleDescription(b->toolTip());
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(m_add, &QPushButton::clicked, this, &CaseOverview::addPageRequested);
    connect(m_writeBack, &QPushButton::clicked, this, [this] { m_session.writeBackPage(); });
    connect(m_print, &QPushButton::clicked, this, &CaseOverview::printRequested);
    connect(m_preview, &QPushButton::clicked, this, &CaseOverview::previewRequested);
    connect(m_list, &QListWidget::itemActivated, this, [this] { openCurrent(); });
    // A row dropped elsewhere: the session moves the page (and the list follows it).
    connect(m_list->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int from, int, const QModelIndex&, int row) {
                // rebuild() refills the model, and any rowsMoved raised meanwhile is not a user's
                // drop.
                if (m_rebuilding)
                    return;
                // Qt gives the destination as the row the item was put before, counted before its
                // removal; dragging row 0 below row 2 gives row 3, which is page index 2 once row
                // 0 is gone.
                const int to = row > from ? row - 1 : row;
                const int current = to;
                // If the session refuses the move, the list already shows the drop, so it is
                // rebuilt from the session's order.
                if (!m_session.movePage(from, to))
                    rebuild();
                // Keeps the dragged page selected at its new place.
                m_list->setCurrentRow(current);
            });
    connect(&m_session, &Session::pagesChanged, this, &CaseOverview::rebuild);
    connect(&m_session, &Session::changed, this, &CaseOverview::updateButtons);
    resize(460, 560);
    rebuild();
}

QString CaseOverview::descriptionStart(const QString& text, int length)
{
    // Only the first line is shown, with surrounding blanks trimmed.
    QString line = text.section('\n', 0, 0).trimmed();
    if (line.isEmpty())
        return QString::fromUtf8("(ohne Beschreibung)");
    // "…" is also added when the text has further lines, even if the first line fits.
    const bool more = line.size() > length || text.trimmed().contains('\n');
    if (line.size() > length)
        line = line.left(length - 1).trimmed();
    return more ? line + QString::fromUtf8("…") : line;
}

QString CaseOverview::rowText(int k) const
{
    const CasePage& p = m_session.page(k).page;
    QString text = QString::fromUtf8("Seite %1").arg(k + 1);
    // Marks the page whose photos are back in the preview slots.
    if (k == m_session.openedPage())
        text += QString::fromUtf8(" (in der Vorschau geöffnet)");
    const char* names[2] = {"Oben", "Unten"};
    for (int i = 0; i < 2; ++i) {
        const CasePicture& place = p.places[size_t(i)];
        text += QString::fromUtf8("\n%1: ").arg(QString::fromUtf8(names[i]));
        text += place.holdsPicture() ? descriptionStart(place.text) : QString::fromUtf8("(kein Bild)");
    }
    return text;
}

void CaseOverview::requestPreview(const QString& path)
{
    // Each path is requested once for the window's life; a failed load stores a null picture,
    // which pictureOf() then finds and does not request again.
    if (m_requested.contains(path))
        return;
    m_requested.insert(path);
    // Each photo gets half the row picture, 84 × 64 pixels.
    const QSize box(RowPictureWidth / 2, RowPictureHeight);
    const QFuture<QImage> f =
        Work::run(Lane::ThumbnailsRest, [path, box] { return LoadThumbnail(path, box); });
    Work::whenDone(f, this, [this, path](const QImage& image) {
        m_previews.insert(path, image);
        // The whole list is redrawn once a picture arrives, so the row shows it.
        rebuild();
    });
}

QImage CaseOverview::pictureOf(int page, int place)
{
    const SessionPage& p = m_session.page(page);
    // The session's own preview of the page wins; a picture read from the photo file is used only
    // when there is none.
    if (!p.previews[size_t(place)].isNull())
        return p.previews[size_t(place)];
    const QString path = p.page.places[size_t(place)].file;
    if (path.isEmpty())
        return {};
    const auto it = m_previews.constFind(path);
    if (it != m_previews.constEnd())
        return *it;
    requestPreview(path);
    return {};
}

void CaseOverview::rebuild()
{
    m_rebuilding = true;
    // The selected row is remembered and clamped after the refill: row 5 with only 3 rows left
    // becomes row 2.
    const int current = m_list->currentRow();
    m_list->clear();
    const QColor frame = palette().color(QPalette::Mid);
    for (int k = 0; k < m_session.pageCount(); ++k) {
        // Both photos side by side, each in its half of the row picture.
        QImage row(RowPictureWidth, RowPictureHeight, QImage::Format_ARGB32_Premultiplied);
        row.fill(Qt::transparent);
        QPainter painter(&row);
        for (int i = 0; i < 2; ++i) {
            // Each half is inset by 2 pixels: the left one spans x 2 to 81 and the right one x 86
            // to 165, each 60 high from y 2.
            const QRect half(i * RowPictureWidth / 2 + 2, 2, RowPictureWidth / 2 - 4, RowPictureHeight - 4);
            const QImage image = pictureOf(k, i);
            painter.setPen(frame);
            if (image.isNull()) {
                // An empty place or a photo not yet read is drawn as a frame; the -1 keeps the
                // pen's right and bottom edges inside the half.
                painter.drawRect(half.adjusted(0, 0, -1, -1));
                continue;
            }
            const QSize fitted = image.size().scaled(half.size(), Qt::KeepAspectRatio);
            // The fitted picture is centred in its half.
            const QRect target(half.center() - QPoint(fitted.width() / 2, fitted.height() / 2), fitted);
            painter.drawImage(target, image);
        }
        painter.end();
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(row)), rowText(k));
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        // Rows are not drop targets, so a drop goes between rows and never onto one.
        item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
        m_list->addItem(item);
    }
    if (m_list->count() > 0)
        m_list->setCurrentRow(qBound(0, current, m_list->count() - 1));
    m_rebuilding = false;
    updateButtons();
}

void CaseOverview::updateButtons()
{
    const int n = m_session.pageCount();
    int photos = 0;
    for (int k = 0; k < n; ++k)
        for (const CasePicture& place : m_session.page(k).page.places)
            photos += place.holdsPicture() ? 1 : 0;
    m_summary->setText(n == 0 ? QString::fromUtf8("Der Fall hat noch keine Seite.")
                              : QString::fromUtf8("%1 %2, %3 %4")
                                    .arg(n)
                                    .arg(n == 1 ? "Seite" : "Seiten")
                                    .arg(photos)
                                    .arg(photos == 1 ? "Bild" : "Bilder"));
    const PreviewSlots& preview = m_session.previewSlots();
    // Adding needs at least one preview slot to hold a picture.
    m_add->setEnabled(preview.holdsPicture(0) || preview.holdsPicture(1));
    m_writeBack->setEnabled(m_session.openedPage() >= 0);
    m_print->setEnabled(n > 0);
    m_preview->setEnabled(n > 0);
}

void CaseOverview::moveCurrent(int by)
{
    const int from = m_list->currentRow();
    // With no row selected, or when the session refuses the move, the selection stays as it is.
    if (from < 0 || !m_session.movePage(from, from + by))
        return;
    m_list->setCurrentRow(from + by);
}

void CaseOverview::openCurrent()
{
    const int k = m_list->currentRow();
    if (k >= 0)
        m_session.openPage(k);
}

bool CaseOverview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::AltModifier && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            moveCurrent(key->key() == Qt::Key_Up ? -1 : 1);
            // Consumed, so the list does not also move its selection.
            return true;
        }
        if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
            const int k = m_list->currentRow();
            if (k >= 0) {
                m_session.removePage(k);
                if (m_list->count() > 0)
                    m_list->setCurrentRow(qMin(k, m_list->count() - 1));
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
