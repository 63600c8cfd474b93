// The session's case, slots and undo history.
#include "session/Session.h"

#include <QFileInfo>
#include <QUndoCommand>

// One user action: the state before and after it. Undo keeps what was there
// when it is undone (text typed since included), so that redo brings it back.
class SessionCommand : public QUndoCommand
{
public:
    // `before` and `after` are whole session states; undo and redo apply one of them as a whole.
    SessionCommand(Session& session, Session::State before, Session::State after, const QString& text)
        : QUndoCommand(text), m_session(session), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void undo() override
    {
        // Takes the current state before undoing, so a description typed after this step comes
        // back on redo.
        m_after = m_session.state();
        m_session.apply(m_before);
    }
    void redo() override
    {
        // QUndoStack::push calls redo at once; the session already holds `after` then, so that
        // first call does nothing.
        if (m_first) { // pushed after the change was made
            m_first = false;
            return;
        }
        m_session.apply(m_after);
    }

private:
    Session& m_session;
    Session::State m_before, m_after;
    bool m_first = true;
};

// Marks the slots' changes made by a command, which records them itself.
struct Session::CommandScope {
    // While a scope lives, slot changes come from a command that calls record itself, so the
    // `changed` handler skips recordOutsideChange and the action becomes only one undo step.
    explicit CommandScope(Session& s) : session(s) { session.m_inCommand = true; }
    ~CommandScope() { session.m_inCommand = false; }
    Session& session;
};

namespace
{
const SessionPage NoPage;

// An empty QImage when there is no picture or no image of it; otherwise the image is scaled to fit
// the PreviewSize square with its aspect kept, so a 4000×3000 picture comes out PreviewSize wide
// and three quarters of that high.
QImage smallPicture(const Picture& p)
{
    if (p.Width() <= 0)
        return {};
    const QImage image = p.bestImage(QSize(Session::PreviewSize, Session::PreviewSize));
    if (image.isNull())
        return {};
    return image.scaled(Session::PreviewSize, Session::PreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

Session::Session(const QString& slotFolder, QObject* parent)
    : QObject(parent), m_slots(new PreviewSlots(slotFolder, this)), m_created(QDateTime::currentDateTimeUtc())
{
    m_undo.setUndoLimit(UndoLimit);
    // A slot change made outside any command, and not caused by apply or load, still gets its own
    // undo step; `changed` is emitted either way.
    connect(m_slots, &PreviewSlots::changed, this, [this] {
        // A picture put into a slot by other means (an editor's accepted edit):
        // one undo step as well.
        if (!m_inCommand && !m_applying)
            recordOutsideChange();
        emit changed();
    });
    // Description edits emit `changed` but never push an undo step; they are caught by the next
    // state taken.
    connect(m_slots, &PreviewSlots::descriptionChanged, this, &Session::changed);
}

void Session::recordOutsideChange()
{
    // m_shadow is the state left by the last record, apply or load, so it is the state just before
    // this outside change.
    State before = m_shadow;
    // Descriptions typed since are not part of the change.
    for (int i = 0; i < 2; ++i)
        before.places[size_t(i)].text = m_slots->description(i);
    const State after = state();
    m_shadow = after;
    m_undo.push(new SessionCommand(*this, before, after, QStringLiteral("Bearbeitung übernehmen")));
}

const SessionPage& Session::page(int k) const
{
    // An index outside 0 … pageCount()-1 gives the shared empty page.
    return k >= 0 && k < pageCount() ? m_pages[size_t(k)] : NoPage;
}

void Session::setClaim(const ClaimNumberSettings& claim)
{
    // Compares each claim field, so assigning equal settings emits nothing.
    if (m_claim.bolSNR == claim.bolSNR && m_claim.SNR == claim.SNR && m_claim.bolDate == claim.bolDate &&
        m_claim.Trennzeichen == claim.Trennzeichen && m_claim.SNRText == claim.SNRText)
        return;
    m_claim = claim;
    emit changed();
}

void Session::setFolder(const QString& folder)
{
    if (m_folder == folder)
        return;
    m_folder = folder;
    emit changed();
}

QStringList Session::casePhotos() const
{
    QStringList paths;
    // Only stored pages count, not the slots: page by page, upper place before lower, and a file
    // used twice is listed twice.
    for (const SessionPage& p : m_pages)
        for (const CasePicture& place : p.page.places)
            if (place.holdsPicture())
                paths << place.file;
    return paths;
}

CasePicture Session::placeFromSlot(int i) const
{
    // An empty slot gives an empty place, even if it has a description; state and document add
    // that text themselves.
    if (!m_slots->holdsPicture(i))
        return {};
    const QString path = m_slots->sourcePath(i);
    // m_facts, when set, supplies the recorded file facts; file, text and edit are then
    // overwritten from the slot.
    CasePicture place = m_facts ? m_facts(path) : CasePicture();
    place.file = path;
    place.text = m_slots->description(i);
    place.edit = m_slots->edit(i);
    return place;
}

SlotContent Session::slotFromPlace(const CasePicture& place) const
{
    // The description is kept even when the place holds no picture.
    SlotContent c;
    c.description = place.text;
    if (!place.holdsPicture())
        return c;
    c.path = place.file;
    // Without m_source the content has a path and description but no picture.
    if (m_source) {
        CasePicture unedited = place;
        unedited.edit = EditRecipe();
        // The original is sourced from the place with its edit removed; with an empty edit the
        // shown picture is that same original, otherwise the edited place is sourced separately.
        c.original = m_source(unedited);
        c.picture = place.edit.isEmpty() ? c.original : m_source(place);
        if (!place.edit.isEmpty())
            c.edit = place.edit;
    }
    return c;
}

void Session::showInSlot(int i, const CasePicture& place)
{
    // A slot already showing this file with this edit, or already empty for an empty place, only
    // takes the description, so its picture is not reloaded and its generation stays.
    const bool same = place.holdsPicture() ? m_slots->holdsPicture(i) && m_slots->sourcePath(i) == place.file &&
                                                 m_slots->edit(i) == place.edit
                                           : !m_slots->holdsPicture(i);
    if (same) {
        m_slots->setDescription(i, place.text);
        return;
    }
    m_slots->setContent(i, slotFromPlace(place));
}

SessionPage Session::pageFromSlots() const
{
    SessionPage p;
    for (int i = 0; i < 2; ++i) {
        p.page.places[size_t(i)] = placeFromSlot(i);
        // The thumbnails are stored in the page, made from the pictures shown in the slots.
        p.previews[size_t(i)] = smallPicture(m_slots->picture(i));
    }
    return p;
}

Session::State Session::state() const
{
    State s;
    for (int i = 0; i < 2; ++i) {
        s.places[size_t(i)] = placeFromSlot(i);
        // A description without a picture is kept too.
        if (!m_slots->holdsPicture(i))
            s.places[size_t(i)].text = m_slots->description(i);
    }
    s.lowerNext = m_slots->bolLowerNext;
    // Previews travel with the pages, so undo restores them without recomputing.
    s.pages = m_pages;
    s.opened = m_opened;
    return s;
}

void Session::apply(const State& s)
{
    // m_applying makes the slot handler and record skip, so undo and redo push no further
    // commands.
    m_applying = true;
    for (int i = 0; i < 2; ++i)
        showInSlot(i, s.places[size_t(i)]);
    m_slots->bolLowerNext = s.lowerNext;
    // Compares the page contents and the opened index, not the previews; std::equal runs only
    // after the sizes are checked to match.
    const bool pagesDiffer = s.pages.size() != m_pages.size() || s.opened != m_opened ||
                             !std::equal(s.pages.begin(), s.pages.end(), m_pages.begin(),
                                         [](const SessionPage& a, const SessionPage& b) { return a.page == b.page; });
    m_pages = s.pages;
    m_opened = s.opened;
    m_applying = false;
    // m_shadow is refreshed after m_applying is off, so the next outside change starts from the
    // state just applied.
    m_shadow = state();
    if (pagesDiffer)
        emit pagesChanged();
    emit changed();
}

void Session::record(const State& before, const QString& text)
{
    if (m_applying)
        return;
    // The new state becomes both the shadow and the command's `after`.
    m_shadow = state();
    m_undo.push(new SessionCommand(*this, before, m_shadow, text));
    emit changed();
}

void Session::placePicture(int i, const Picture& picture, const QString& path, const QString& description)
{
    if (!PreviewSlots::isSlot(i))
        return;
    // `before` is taken ahead of the scope and of any change.
    const State before = state();
    const CommandScope scope(*this);
    m_slots->put(i, picture, path, description);
    record(before, QStringLiteral("Bild einsetzen"));
}

bool Session::emptySlot(int i)
{
    // A slot with neither picture nor description cannot be emptied: false and no undo step.
    if (!PreviewSlots::isSlot(i) || (!m_slots->holdsPicture(i) && m_slots->description(i).isEmpty()))
        return false;
    const State before = state();
    const CommandScope scope(*this);
    m_slots->empty(i);
    record(before, QStringLiteral("Bild entfernen"));
    return true;
}

bool Session::swapSlots()
{
    // A failed swap changes nothing and records nothing; the unused `before` is simply dropped.
    const State before = state();
    const CommandScope scope(*this);
    if (!m_slots->swap())
        return false;
    record(before, QStringLiteral("Bilder tauschen"));
    return true;
}

void Session::acceptEdit(int i, const Picture& result, const Picture& original, const EditRecipe& edit)
{
    if (!PreviewSlots::isSlot(i))
        return;
    const State before = state();
    const CommandScope scope(*this);
    m_slots->setEdited(i, result, original, edit);
    record(before, QStringLiteral("Bearbeitung übernehmen"));
}

bool Session::emptySlots()
{
    if (!m_slots->holdsPicture(0) && !m_slots->holdsPicture(1) && m_slots->description(0).isEmpty() &&
        m_slots->description(1).isEmpty())
        return false;
    const State before = state();
    const CommandScope scope(*this);
    m_slots->empty(0);
    m_slots->empty(1);
    // Clearing the preview also forgets which page was opened into it.
    m_opened = -1;
    record(before, QStringLiteral("Vorschau leeren"));
    return true;
}

bool Session::addPage()
{
    if (!m_slots->holdsPicture(0) && !m_slots->holdsPicture(1))
        return false;
    const State before = state();
    const CommandScope scope(*this);
    // The slots go into a new last page and are emptied, and the alternation is reset so the next
    // click fills the upper slot.
    m_pages.push_back(pageFromSlots());
    m_slots->empty(0);
    m_slots->empty(1);
    m_slots->bolLowerNext = false;
    m_opened = -1;
    emit pagesChanged();
    record(before, QStringLiteral("Seite hinzufügen"));
    return true;
}

bool Session::openedPageChanged() const
{
    // With no page opened, or with an index out of range, nothing counts as changed.
    if (m_opened < 0 || m_opened >= pageCount())
        return false;
    const CasePage& p = m_pages[size_t(m_opened)].page;
    for (int i = 0; i < 2; ++i) {
        const CasePicture now = placeFromSlot(i);
        const CasePicture& then = p.places[size_t(i)];
        if (now.file != then.file || now.edit != then.edit ||
            (now.holdsPicture() ? now.text : m_slots->description(i)) != then.text)
            return true;
    }
    return false;
}

bool Session::writeBackPage()
{
    if (m_opened < 0 || m_opened >= pageCount())
        return false;
    const State before = state();
    const CommandScope scope(*this);
    // The opened page is replaced by the slots' contents, previews included, then the preview is
    // cleared and no page stays opened.
    m_pages[size_t(m_opened)] = pageFromSlots();
    m_slots->empty(0);
    m_slots->empty(1);
    m_slots->bolLowerNext = false;
    m_opened = -1;
    emit pagesChanged();
    record(before, QStringLiteral("Seite übernehmen"));
    return true;
}

bool Session::removePage(int k)
{
    if (k < 0 || k >= pageCount())
        return false;
    const State before = state();
    const CommandScope scope(*this);
    m_pages.erase(m_pages.begin() + k);
    // The opened index follows the removal: opened 3 with page 1 removed becomes 2, and removing
    // the opened page itself leaves none opened.
    if (m_opened == k)
        m_opened = -1;
    else if (m_opened > k)
        --m_opened;
    emit pagesChanged();
    record(before, QStringLiteral("Seite entfernen"));
    return true;
}

bool Session::movePage(int from, int to)
{
    if (from < 0 || from >= pageCount() || to < 0 || to >= pageCount() || from == to)
        return false;
    const State before = state();
    const CommandScope scope(*this);
    SessionPage moved = m_pages[size_t(from)];
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + to, std::move(moved));
    // The opened page keeps its place in the list: moving 1 to 3 turns opened 2 into 1, and moving
    // 3 to 1 turns opened 2 into 3.
    if (m_opened == from)
        m_opened = to;
    else if (from < m_opened && m_opened <= to)
        --m_opened;
    else if (to <= m_opened && m_opened < from)
        ++m_opened;
    emit pagesChanged();
    record(before, QStringLiteral("Seite verschieben"));
    return true;
}

bool Session::openPage(int k)
{
    if (k < 0 || k >= pageCount())
        return false;
    const State before = state();
    const CommandScope scope(*this);
    // The page is copied before its places are shown in the slots.
    const CasePage p = m_pages[size_t(k)].page;
    for (int i = 0; i < 2; ++i)
        showInSlot(i, p.places[size_t(i)]);
    m_slots->bolLowerNext = false;
    m_opened = k;
    emit pagesChanged();
    record(before, QStringLiteral("Seite öffnen"));
    return true;
}

CaseDocument Session::document() const
{
    CaseDocument doc;
    doc.claim = m_claim;
    // The claim text is not written into the document; the other claim settings are.
    doc.claim.SNRText.clear();
    for (const SessionPage& p : m_pages)
        doc.pages.push_back(p.page);
    for (int i = 0; i < 2; ++i) {
        doc.slotPlaces.places[size_t(i)] = placeFromSlot(i);
        // A slot without a picture still keeps its description in the document.
        if (!m_slots->holdsPicture(i))
            doc.slotPlaces.places[size_t(i)].text = m_slots->description(i);
    }
    doc.lowerNext = m_slots->bolLowerNext;
    doc.folder = m_folder;
    doc.created = m_created;
    return doc;
}

void Session::load(const CaseDocument& doc)
{
    // The whole load runs with m_applying set, so filling the slots records no undo steps; the
    // history is then cleared so that undo cannot reach past the load.
    m_applying = true;
    m_claim = doc.claim;
    m_folder = doc.folder;
    // A document without a valid creation time is dated now, in UTC.
    m_created = doc.created.isValid() ? doc.created : QDateTime::currentDateTimeUtc();
    m_pages.clear();
    for (const CasePage& p : doc.pages) {
        SessionPage sp;
        sp.page = p;
        // Loaded pages get no previews; sp.previews stays empty.
        m_pages.push_back(sp);
    }
    m_opened = -1;
    for (int i = 0; i < 2; ++i)
        showInSlot(i, doc.slotPlaces.places[size_t(i)]);
    m_slots->bolLowerNext = doc.lowerNext;
    m_applying = false;
    m_undo.clear();
    m_shadow = state();
    emit pagesChanged();
    emit changed();
}
