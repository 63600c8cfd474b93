// The thumbnail grid as a list of photos for assistive technology.
#include "browser/ThumbnailGridAccessible.h"

#include "browser/ThumbnailGrid.h"
#include "toolkit/Twips.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace
{

// The notes set with setItemNote, by grid.
QHash<const ThumbnailGrid*, std::function<QString(int)>>& itemNotes()
{
    // A function-local static, so the table is built on first use from any caller; entries are
    // keyed by the grid's address and removed again by the destroyed connection that setItemNote
    // makes.
    static QHash<const ThumbnailGrid*, std::function<QString(int)>> notes;
    return notes;
}

// One photo of the grid. It holds the grid weakly: a photo whose grid has gone,
// or that the grid no longer has, is no longer valid.
class ThumbnailItem : public QAccessibleInterface
{
public:
    // The index is fixed when the item is made; the item reads whatever picture the grid holds at
    // that index each time it is asked.
    ThumbnailItem(ThumbnailGrid* grid, int index) : m_grid(grid), m_index(index) {}

    bool isValid() const override
    {
        // Valid only while the QPointer still points at a live grid and the index lies inside the
        // current picture list, so an item kept from a longer list reports invalid instead of
        // reading past the end.
        return m_grid && m_index >= 0 && m_index < int(m_grid->pictures().size());
    }
    // The item is a virtual child with no QObject of its own, so Qt reaches it only through the
    // grid's interface, and its parent is looked up from the grid.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        return m_grid && m_grid->window() ? m_grid->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_grid); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const PictureEntry& entry = m_grid->pictures().at(m_index);
        switch (t) {
        case QAccessible::Name:
            return entry.caption;
        case QAccessible::Description: {
            // The place is counted from 1 for the listener: index 4 in a list of 60 pictures reads
            // "Bild 5 von 60", followed by the mark and any note.
            QString text = QStringLiteral("Bild %1 von %2").arg(m_index + 1).arg(m_grid->pictures().size());
            switch (m_grid->thumbnailMark(m_index)) {
            case ThumbnailMark::Damaged:
                text += QString::fromUtf8(", beschädigt");
                break;
            case ThumbnailMark::Empty:
                text += QString::fromUtf8(", leer");
                break;
            case ThumbnailMark::None:
                break;
            }
            // The note is looked up on every call, so a note set later is picked up; a grid
            // without a note, an empty function or an empty result adds nothing.
            const auto note = itemNotes().constFind(m_grid.data());
            if (note != itemNotes().constEnd() && *note) {
                const QString extra = (*note)(m_index);
                if (!extra.isEmpty())
                    text += QStringLiteral(", ") + extra;
            }
            return text;
        }
        case QAccessible::Help:
            return QString::fromUtf8("Eingabe oder Leertaste setzt das Bild in die Vorschau");
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The thumbnail and its caption, in screen pixels.
        const QRect tw = m_grid->thumbnailRect(m_index).united(m_grid->captionRect(m_index));
        // Accessibility rectangles are in screen pixels: the twips box of thumbnail and caption
        // together is converted to grid pixels, then its corner is mapped to global coordinates.
        const QRect px = twips::toPx(tw.x(), tw.y(), tw.width(), tw.height());
        return QRect(m_grid->mapToGlobal(px.topLeft()), px.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        // Selected follows the focus frame even when the grid lacks keyboard focus; focused needs
        // both, matching focusChild and focusMoved.
        const bool current = m_grid->focusIndex() == m_index;
        s.selected = current;
        s.focused = current && m_grid->hasFocus();
        const auto [first, last] = m_grid->thumbnailsInView();
        // When thumbnailsInView gives first > last (none in view), every index is either below
        // first or above last, so every item reads as offscreen.
        s.offscreen = !m_grid->isVisible() || m_index < first || m_index > last;
        s.invisible = !m_grid->isVisible() || !m_grid->thumbnailVisible(m_index);
        return s;
    }

private:
    // Becomes null when the grid is destroyed, which isValid, window and the other members check
    // before touching it.
    QPointer<ThumbnailGrid> m_grid;
    int m_index;
};

// The grid: a list whose children are its photos. The photos' interfaces are
// kept (one per index) so that a screen reader meets the same object again.
class ThumbnailGridInterface : public QAccessibleWidget
{
public:
    explicit ThumbnailGridInterface(ThumbnailGrid* grid) : QAccessibleWidget(grid, QAccessible::List) {}
    ~ThumbnailGridInterface() override
    {
        // Removes from Qt's registry every item interface this grid created, by the ids kept in
        // m_items.
        for (QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    ThumbnailGrid* grid() const { return static_cast<ThumbnailGrid*>(widget()); }

    int childCount() const override
    {
        // While the grid shows its hint it has no children, even if the picture list still holds
        // entries.
        return grid()->hintText().isEmpty() ? int(grid()->pictures().size()) : 0;
    }

    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // A cached id is reused only if Qt still knows its interface; otherwise a new item is
        // registered and its id replaces the old one under the same index.
        auto it = m_items.constFind(index);
        if (it != m_items.constEnd()) {
            if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it))
                return iface;
        }
        auto* item = new ThumbnailItem(grid(), index);
        m_items.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A linear search of the cache; an item whose index is no longer below the child count
        // (the list shrank) gives -1.
        for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Creates interfaces for every child as it goes and returns the first whose screen
        // rectangle holds the point; x and y are screen coordinates like those from rect.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* item = child(i);
            if (item && item->rect().contains(x, y))
                return item;
        }
        return nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const int index = grid()->focusIndex();
        return grid()->hasFocus() && index >= 0 ? child(index) : nullptr;
    }

private:
    // Mutable because the const child() fills it on demand.
    mutable QHash<int, QAccessible::Id> m_items;
};

QAccessibleInterface* gridFactory(const QString& className, QObject* object)
{
    // Any other class gives null, so Qt goes on to its other factories for it.
    if (className == QLatin1String("ThumbnailGrid") && object && object->isWidgetType())
        if (auto* grid = qobject_cast<ThumbnailGrid*>(object))
            return new ThumbnailGridInterface(grid);
    return nullptr;
}

} // namespace

namespace thumbgridaccess
{

void install()
{
    // The lambda runs once, on the first call, through static initialisation; later calls only
    // read the flag.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

void setItemNote(ThumbnailGrid* grid, std::function<QString(int)> note)
{
    if (!grid)
        return;
    // The destroyed connection is made only with a grid's first note, so replacing a note adds no
    // second connection; the lambda uses the pointer only as a key.
    if (!itemNotes().contains(grid))
        QObject::connect(grid, &QObject::destroyed, [grid] { itemNotes().remove(grid); });
    itemNotes().insert(grid, std::move(note));
}

void listChanged(ThumbnailGrid* grid)
{
    if (!QAccessible::isActive() || !grid)
        return; // nobody listens: no interface is made for the event
    // A reorder tells clients that the children changed, so they ask for the child count and
    // children again.
    QAccessibleEvent reorder(grid, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reorder);
}

void focusMoved(ThumbnailGrid* grid, int index)
{
    if (!grid || index < 0)
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
    // The child count is 0 while the hint shows, so nothing is sent for an index into an empty
    // list.
    if (!iface || index >= iface->childCount())
        return;
    // The selection event is always sent; the focus event only while the grid has keyboard focus,
    // as in the item's state.
    QAccessibleEvent selection(grid, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
    if (grid->hasFocus()) {
        QAccessibleEvent focus(grid, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

} // namespace thumbgridaccess
