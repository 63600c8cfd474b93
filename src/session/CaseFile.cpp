// The case file: writing a CaseDocument as JSON in a fixed order, reading it
// back with every field checked.
#include "session/CaseFile.h"

#include "toolkit/FileHash.h"
#include "toolkit/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QTimeZone>

#include <cmath>

namespace
{
// ---- writing -------------------------------------------------------------

// A JSON writer that keeps the order the keys are written in (QJsonObject
// sorts them), so the file reads as documented: format and version first.
class JsonWriter
{
public:
    // Moves the buffer out and leaves the writer empty; call it once, after the outermost
    // endObject.
    QByteArray take() { return std::move(m_out); }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Arrays of numbers stay on one line ([0.25, 0.5]).
    void inlineNumbers(std::initializer_list<double> values)
    {
        // The array goes on its own line unless it follows a key; each element goes through
        // number(), so NaN and -0 are written as 0.
        separate();
        m_out += '[';
        bool first = true;
        for (double v : values) {
            if (!first)
                m_out += ", ";
            first = false;
            m_out += number(v);
        }
        m_out += ']';
    }
    void key(const char* name)
    {
        // After the name, m_afterKey tells the next value's separate() to stay on this line behind
        // ": " instead of starting a new member.
        separate();
        m_out += string(QString::fromLatin1(name));
        m_out += ": ";
        m_afterKey = true;
    }
    void value(const QString& s) { raw(string(s)); }
    void value(const char* s) { raw(string(QString::fromUtf8(s))); }
    void value(bool b) { raw(b ? "true" : "false"); }
    void value(qint64 n) { raw(QByteArray::number(n)); }
    void value(int n) { raw(QByteArray::number(n)); }

private:
    void raw(const QByteArray& text)
    {
        separate();
        m_out += text;
    }
    void open(char c)
    {
        // Each new container pushes an empty flag, so its first member gets a line break but no
        // comma.
        separate();
        m_out += c;
        m_empty.push_back(true);
    }
    void close(char c)
    {
        // An empty container closes right after its opener, as "[]" or "{}"; otherwise the bracket
        // goes on a new line, one level less indented because the flag was popped before indent(),
        // and the outermost close ends the text with a line break.
        const bool empty = m_empty.back();
        m_empty.pop_back();
        if (!empty) {
            m_out += '\n';
            indent();
        }
        m_out += c;
        if (m_empty.empty())
            m_out += '\n';
    }
    // Before a key, or a value not after a key: a comma after the previous
    // member, a line break and the indentation.
    void separate()
    {
        // A value right after its key stays on the key's line; at the top level nothing is
        // written; inside a container, every member but the first gets a comma, and each starts on
        // a new indented line.
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_empty.empty())
            return;
        if (!m_empty.back())
            m_out += ',';
        m_empty.back() = false;
        m_out += '\n';
        indent();
    }
    // Two spaces per open container, e.g. a mark object inside "marks" inside an edit inside a
    // place inside a page inside "pages" inside the root object is indented by 12 spaces.
    void indent() { m_out += QByteArray(2 * qsizetype(m_empty.size()), ' '); }

    static QByteArray number(double v)
    {
        // JSON has no NaN or infinity, so these are written as 0; the shortest form that reads
        // back to the same double follows.
        if (!std::isfinite(v))
            v = 0;
        if (v == 0)
            return "0"; // also for -0
        return QByteArray::number(v, 'g', QLocale::FloatingPointShortest);
    }
    static QByteArray string(const QString& s)
    {
        // Runs of plain characters go out as UTF-8; quotes, backslashes and
        // control characters are escaped, and so is a lone surrogate: a file
        // name's byte that is not UTF-8 rides as one (U+DC80 … U+DCFF) and
        // comes back from "\udcXX" as it was.
        QByteArray out = "\"";
        qsizetype runStart = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            const ushort u = s.at(i).unicode();
            const bool paired =
                (QChar::isHighSurrogate(u) && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) ||
                (QChar::isLowSurrogate(u) && i > 0 && s.at(i - 1).isHighSurrogate());
            const bool plain =
                u >= 0x20 && u != '"' && u != '\\' && u != 0x7f && (!QChar::isSurrogate(u) || paired);
            if (plain)
                continue;
            // Flushes the plain run before the escape; the run starts again after the escaped
            // unit.
            out += QStringView(s).mid(runStart, i - runStart).toUtf8();
            runStart = i + 1;
            if (u == '"')
                out += "\\\"";
            else if (u == '\\')
                out += "\\\\";
            else if (u == '\n')
                out += "\\n";
            else if (u == '\r')
                out += "\\r";
            else if (u == '\t')
                out += "\\t";
            else
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
        }
        out += QStringView(s).mid(runStart).toUtf8();
        out += '"';
        return out;
    }

    QByteArray m_out;
    std::vector<bool> m_empty; // per open object or array: nothing written in it yet
    bool m_afterKey = false;
};

// The position in this list is the MarkKind value: the writer indexes by kind and the reader turns
// the position back into MarkKind, so reordering it changes what existing files mean.
const char* const MarkKindNames[] = {"line",    "rectangle", "outline", "filled",
                                     "ellipse", "arrow",     "number",  "blackout"};
constexpr int MarkKindCount = int(sizeof MarkKindNames / sizeof *MarkKindNames);

QString timeText(const QDateTime& t)
{
    // Converted to UTC with milliseconds, so files compare the same whatever the local time zone.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

QString colorText(qint32 color)
{
    // Stored as the editor keeps it, red in the low byte; written as #rrggbb.
    const quint32 c = quint32(color);
    // Swaps the bytes into #rrggbb, e.g. the stored 0x00336699 gives red 0x99, green 0x66, blue
    // 0x33, written as "#996633"; colorIn swaps them back.
    return QStringLiteral("#%1%2%3")
        .arg(c & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((c >> 16) & 0xff, 2, 16, QLatin1Char('0'));
}

bool placeIsBlank(const CasePicture& p)
{
    // Blank means equal to a default CasePicture in every field, so a place with only a
    // description, a size or a hash is still written.
    return p == CasePicture{};
}

void writeEdit(JsonWriter& w, const EditRecipe& edit)
{
    w.beginObject();
    w.key("contrast");
    w.value(edit.adjustments.contrast);
    w.key("colour");
    w.value(edit.adjustments.colour);
    w.key("saturation");
    w.value(edit.adjustments.saturation);
    w.key("viewWidth");
    w.value(edit.viewWidth);
    w.key("marks");
    w.beginArray();
    for (const EditMark& m : edit.marks) {
        w.beginObject();
        w.key("kind");
        const int k = int(m.kind);
        // A kind outside the list is written as "line".
        w.value(k >= 0 && k < MarkKindCount ? MarkKindNames[k] : "line");
        w.key("from");
        w.inlineNumbers({m.from.x(), m.from.y()});
        w.key("to");
        w.inlineNumbers({m.to.x(), m.to.y()});
        w.key("color");
        w.value(colorText(m.color));
        w.key("penWidth");
        w.value(m.penWidth);
        w.endObject();
    }
    w.endArray();
    w.endObject();
}

void writePlace(JsonWriter& w, const char* name, const CasePicture& p)
{
    // placeIn turns an absent key back into a default CasePicture, so leaving a blank place out
    // reads back the same.
    if (placeIsBlank(p))
        return; // an empty place is left out
    w.key(name);
    w.beginObject();
    w.key("file");
    w.value(p.file);
    w.key("text");
    w.value(p.text);
    // An empty edit, a size of -1, an invalid time and an empty hash are all left out; the
    // reader's fallbacks give exactly these values back.
    if (!p.edit.isEmpty()) {
        w.key("edit");
        writeEdit(w, p.edit);
    }
    if (p.size >= 0) {
        w.key("size");
        w.value(p.size);
    }
    if (p.modified.isValid()) {
        w.key("modified");
        w.value(timeText(p.modified));
    }
    if (!p.sha256.isEmpty()) {
        w.key("sha256");
        w.value(p.sha256);
    }
    w.endObject();
}

void writePage(JsonWriter& w, const CasePage& page)
{
    w.beginObject();
    writePlace(w, "upper", page.places[0]);
    writePlace(w, "lower", page.places[1]);
    w.endObject();
}

// ---- reading -------------------------------------------------------------

// Thrown inside the reader with the problem's text; caught at its top.
struct ReadError {
    // The message without the leading sentence about the file; CaseFromJson puts that in front.
    QString text;
};

// The name of member `key` of the object at `where` ("pages[2].upper.text").
QString member(const QString& where, const char* key)
{
    // At the root `where` is empty, so the name is the bare key, e.g. "created"; inside a page it
    // reads "pages[2].upper.text".
    return where.isEmpty() ? QString::fromLatin1(key) : where + u'.' + QLatin1String(key);
}

[[noreturn]] void fail(const QString& text)
{
    // Throwing unwinds straight to the catch in CaseFromJson, so each reader can return a plain
    // value and never passes an error code up.
    throw ReadError{text};
}

[[noreturn]] void wrongType(const QString& where, const char* what)
{
    fail(QStringLiteral("Der Eintrag „%1“ ist %2.").arg(where, QString::fromUtf8(what)));
}

QJsonObject objectAt(const QJsonValue& v, const QString& where)
{
    if (!v.isObject())
        wrongType(where, "kein Objekt");
    return v.toObject();
}

QJsonArray arrayAt(const QJsonValue& v, const QString& where)
{
    if (!v.isArray())
        wrongType(where, "keine Liste");
    return v.toArray();
}

// Optional members: absent (or null) gives the fallback; any other type fails.
QString stringIn(const QJsonObject& o, const char* key, const QString& where, const QString& fallback = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A null counts as absent and gives the fallback; any other type than text fails with the
    // member's full name.
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        wrongType(member(where, key), "kein Text");
    return v.toString();
}

bool boolIn(const QJsonObject& o, const char* key, const QString& where, bool fallback)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isBool())
        wrongType(member(where, key), "kein Wahrheitswert (true oder false)");
    return v.toBool();
}

qint64 integerIn(const QJsonObject& o, const char* key, const QString& where, qint64 fallback, qint64 low,
                 qint64 high)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return fallback;
    const QString name = member(where, key);
    // JSON numbers arrive as doubles, so the value must be whole and inside low..high before it is
    // converted; e.g. 2.5 or 1e300 fail instead of being cut off, and with 1..1000 a penWidth of 0
    // fails while an absent one gives 1.
    if (!v.isDouble())
        wrongType(name, "keine Zahl");
    const double d = v.toDouble();
    if (d != std::floor(d) || d < double(low) || d > double(high))
        fail(QStringLiteral("Der Eintrag „%1“ ist keine ganze Zahl von %2 bis %3.")
                 .arg(name)
                 .arg(low)
                 .arg(high));
    return qint64(d);
}

QDateTime timeIn(const QJsonObject& o, const char* key, const QString& where)
{
    const QString text = stringIn(o, key, where);
    // An absent or empty time gives an invalid QDateTime, the same value that the writer leaves
    // out.
    if (text.isEmpty())
        return {};
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        fail(QStringLiteral("Der Eintrag „%1“ ist keine Zeitangabe („%2“).").arg(member(where, key), text));
    // A time written with an offset, e.g. +02:00, is turned into UTC, so CheckFileState compares
    // it with the file system's UTC time.
    return t.toUTC();
}

QPointF pointIn(const QJsonObject& o, const char* key, const QString& where)
{
    const QString name = member(where, key);
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    const QJsonArray a = arrayAt(v, name);
    // A point must be exactly two numbers; an absent point is (0, 0).
    if (a.size() != 2 || !a.at(0).isDouble() || !a.at(1).isDouble())
        wrongType(name, "kein Punkt aus zwei Zahlen");
    return {a.at(0).toDouble(), a.at(1).toDouble()};
}

qint32 colorIn(const QJsonObject& o, const QString& where)
{
    // An absent colour is black; anything else must be "#" and six hex digits, else the read
    // fails.
    const QString text = stringIn(o, "color", where, QStringLiteral("#000000"));
    bool ok = text.size() == 7 && text.at(0) == u'#';
    const uint rgb = ok ? text.mid(1).toUInt(&ok, 16) : 0;
    if (!ok)
        fail(QStringLiteral("Der Eintrag „%1.color“ ist keine Farbe der Form #rrggbb („%2“).")
                 .arg(where, text));
    // #rrggbb -> red in the low byte.
    return qint32(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
}

EditRecipe editIn(const QJsonValue& v, const QString& where)
{
    // An absent or null edit gives a default EditRecipe, the same value that writePlace leaves
    // out.
    EditRecipe edit;
    if (v.isUndefined() || v.isNull())
        return edit;
    const QJsonObject o = objectAt(v, where);
    edit.adjustments.contrast =
        int(integerIn(o, "contrast", where, Adjustments::Start, Adjustments::Min, Adjustments::Max));
    edit.adjustments.colour =
        int(integerIn(o, "colour", where, Adjustments::Start, Adjustments::Min, Adjustments::Max));
    edit.adjustments.saturation =
        int(integerIn(o, "saturation", where, Adjustments::Start, Adjustments::Min, Adjustments::Max));
    // Each adjustment falls back to Adjustments::Start and must lie within Min..Max; viewWidth
    // falls back to 0.
    edit.viewWidth = int(integerIn(o, "viewWidth", where, 0, 0, 1'000'000));
    const QJsonValue marks = o.value(QLatin1String("marks"));
    if (marks.isUndefined() || marks.isNull())
        return edit;
    const QString marksWhere = where + QStringLiteral(".marks");
    const QJsonArray list = arrayAt(marks, marksWhere);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = QStringLiteral("%1[%2]").arg(marksWhere).arg(i);
        const QJsonObject m = objectAt(list.at(i), at);
        EditMark mark;
        const QString kind = stringIn(m, "kind", at);
        int k = 0;
        // Linear search by name; unlike the writer, which falls back to "line", an unknown kind
        // makes the whole read fail.
        while (k < MarkKindCount && kind != QLatin1String(MarkKindNames[k]))
            ++k;
        if (k == MarkKindCount)
            fail(QStringLiteral("Der Eintrag „%1.kind“ nennt keine bekannte Markierung („%2“).")
                     .arg(at, kind));
        mark.kind = MarkKind(k);
        mark.from = pointIn(m, "from", at);
        mark.to = pointIn(m, "to", at);
        mark.color = colorIn(m, at);
        mark.penWidth = int(integerIn(m, "penWidth", at, 1, 1, 1000));
        edit.marks.append(mark);
    }
    return edit;
}

CasePicture placeIn(const QJsonObject& page, const char* key, const QString& where)
{
    CasePicture p;
    const QJsonValue v = page.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return p;
    const QString at = member(where, key);
    const QJsonObject o = objectAt(v, at);
    p.file = stringIn(o, "file", at);
    p.text = stringIn(o, "text", at);
    p.edit = editIn(o.value(QLatin1String("edit")), at + QStringLiteral(".edit"));
    // Sizes go up to 2^52, a range in which a double holds every whole number exactly; an absent
    // size stays -1.
    p.size = integerIn(o, "size", at, -1, 0, qint64(1) << 52);
    p.modified = timeIn(o, "modified", at);
    // The hash is kept in lower case, so hex written in upper case reads the same.
    p.sha256 = stringIn(o, "sha256", at).toLower();
    return p;
}

CasePage pageIn(const QJsonValue& v, const QString& where)
{
    const QJsonObject o = objectAt(v, where);
    CasePage page;
    page.places[0] = placeIn(o, "upper", where);
    page.places[1] = placeIn(o, "lower", where);
    return page;
}

CaseDocument documentIn(const QJsonObject& root)
{
    // The format is checked first, then the version: a whole number of at least 1 and no higher
    // than this program reads, and a newer file names both numbers.
    const QJsonValue format = root.value(QLatin1String("format"));
    if (!format.isString() || format.toString() != QLatin1String(casefile::Format))
        fail(format.isString()
                 ? QStringLiteral("Sie ist keine Pictavon-Falldatei (Format „%1“).").arg(format.toString())
                 : QStringLiteral("Sie ist keine Pictavon-Falldatei (das Format fehlt)."));
    const QJsonValue version = root.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1)
        fail(QStringLiteral("Ihre Versionsnummer fehlt oder ist keine ganze Zahl ab 1."));
    if (version.toDouble() > casefile::Version)
        fail(QStringLiteral(
                 "Sie stammt aus einer neueren Pictavon-Version (Falldatei-Version %1; dieses Programm "
                 "liest bis Version %2).")
                 .arg(qint64(version.toDouble()))
                 .arg(casefile::Version));

    CaseDocument d;
    const QString claimWhere = QStringLiteral("claim");
    const QJsonValue claim = root.value(claimWhere);
    if (!claim.isUndefined() && !claim.isNull()) {
        const QJsonObject c = objectAt(claim, claimWhere);
        d.claim.SNR = stringIn(c, "number", claimWhere);
        // When the file says nothing, the claim number is printed only if it is not empty, the
        // date is off and the separator is ".".
        d.claim.bolSNR = boolIn(c, "print", claimWhere, !d.claim.SNR.isEmpty());
        d.claim.bolDate = boolIn(c, "withDate", claimWhere, false);
        d.claim.Trennzeichen = stringIn(c, "separator", claimWhere, QStringLiteral("."));
    }
    // Root members take an empty `where`, so their messages name the bare key.
    d.created = timeIn(root, "created", QString());
    d.folder = stringIn(root, "folder", QString());
    const QJsonValue pages = root.value(QLatin1String("pages"));
    if (!pages.isUndefined() && !pages.isNull()) {
        const QJsonArray list = arrayAt(pages, QStringLiteral("pages"));
        // Pages keep the file's order, and each one's `where` carries its index for error
        // messages.
        d.pages.reserve(size_t(list.size()));
        for (qsizetype i = 0; i < list.size(); ++i)
            d.pages.push_back(pageIn(list.at(i), QStringLiteral("pages[%1]").arg(i)));
    }
    // The file's key is "slots"; only the struct member has another name.
    const QJsonValue inSlots = root.value(QLatin1String("slots"));
    if (!inSlots.isUndefined() && !inSlots.isNull())
        d.slotPlaces = pageIn(inSlots, QStringLiteral("slots"));
    d.lowerNext = boolIn(root, "lowerNext", QString(), false);
    return d;
}

QString parseProblem(const QByteArray& bytes, const QJsonParseError& e)
{
    // The parser stops at the end of the text: the file was cut off.
    bool atEnd = true;
    // Only whitespace after the error's offset means the parser ran off the end of the text.
    for (qsizetype i = e.offset; i < bytes.size(); ++i) {
        if (!QChar::isSpace(uchar(bytes.at(i)))) {
            atEnd = false;
            break;
        }
    }
    const bool unterminated =
        e.error == QJsonParseError::UnterminatedObject || e.error == QJsonParseError::UnterminatedArray ||
        e.error == QJsonParseError::UnterminatedString || e.error == QJsonParseError::IllegalValue ||
        e.error == QJsonParseError::MissingObject || e.error == QJsonParseError::TerminationByNumber;
    // The message about a cut-off file is given only when the text starts with "{" or "["; e.g. a
    // file that ends right after "{\"pages\": [" reads as incomplete, while other garbage gets the
    // general message with its byte offset.
    if (atEnd && unterminated && !bytes.trimmed().isEmpty() &&
        (bytes.trimmed().startsWith('{') || bytes.trimmed().startsWith('[')))
        return QStringLiteral("Sie ist unvollständig: sie bricht nach %1 Bytes mitten im Inhalt ab.")
            .arg(bytes.size());
    if (e.error == QJsonParseError::IllegalUTF8String)
        return QStringLiteral("Sie enthält Zeichen, die nicht in UTF-8 geschrieben sind (bei Byte %1).")
            .arg(e.offset);
    return QStringLiteral("Sie ist keine gültige JSON-Datei (Fehler bei Byte %1: %2).")
        .arg(e.offset)
        .arg(e.errorString());
}
} // namespace

QByteArray CaseToJson(const CaseDocument& d)
{
    // The keys come out in a fixed order: format, version, claim, created (only when valid),
    // folder, pages, slots and lowerNext; "slots" is always written, as "{}" when both slots are
    // blank.
    JsonWriter w;
    w.beginObject();
    w.key("format");
    w.value(casefile::Format);
    w.key("version");
    w.value(casefile::Version);
    w.key("claim");
    w.beginObject();
    w.key("number");
    w.value(d.claim.SNR);
    w.key("print");
    w.value(d.claim.bolSNR);
    w.key("withDate");
    w.value(d.claim.bolDate);
    w.key("separator");
    w.value(d.claim.Trennzeichen);
    w.endObject();
    if (d.created.isValid()) {
        w.key("created");
        w.value(timeText(d.created));
    }
    w.key("folder");
    w.value(d.folder);
    w.key("pages");
    w.beginArray();
    for (const CasePage& page : d.pages)
        writePage(w, page);
    w.endArray();
    w.key("slots");
    writePage(w, d.slotPlaces);
    w.key("lowerNext");
    w.value(d.lowerNext);
    w.endObject();
    return w.take();
}

QString CaseFromJson(const QByteArray& bytes, const QString& fileName, CaseDocument& document)
{
    // Messages show just the file name, or the whole given text when it has no file name part.
    const QString name = QFileInfo(fileName).fileName().isEmpty() ? fileName : QFileInfo(fileName).fileName();
    const QString lead = QStringLiteral("Die Falldatei „%1“ kann nicht gelesen werden. ").arg(name);
    // Whitespace only counts as an empty file.
    if (bytes.trimmed().isEmpty())
        return lead + QStringLiteral("Sie ist leer.");
    QJsonParseError e{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &e);
    if (e.error != QJsonParseError::NoError)
        return lead + parseProblem(bytes, e);
    if (!json.isObject())
        return lead + QStringLiteral("Sie ist keine Pictavon-Falldatei (sie enthält kein JSON-Objekt).");
    // `document` is assigned only after the whole file has been read, so a failed read leaves the
    // caller's document as it was.
    try {
        CaseDocument read = documentIn(json.object());
        document = std::move(read);
    } catch (const ReadError& error) {
        return lead + error.text;
    }
    return {};
}

QString ReadCaseFile(const QString& path, CaseDocument& document)
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    // The checks run in order: existence, folder, opening, size and reading; each gives its own
    // message and no read is attempted.
    if (!file.exists())
        return QStringLiteral("Die Falldatei „%1“ gibt es nicht (mehr).").arg(name);
    if (QFileInfo(path).isDir())
        return QStringLiteral("„%1“ ist ein Ordner, keine Falldatei.").arg(name);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Die Falldatei „%1“ kann nicht geöffnet werden: %2")
            .arg(name, file.errorString());
    // The size is checked before readAll, so an oversized file is never loaded into memory; the MB
    // figure is rounded down.
    if (file.size() > casefile::MaxBytes)
        return QStringLiteral(
                   "Die Falldatei „%1“ kann nicht gelesen werden. Sie ist mit %2 MB zu groß für eine "
                   "Falldatei.")
            .arg(name)
            .arg(file.size() / (1024 * 1024));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("Die Falldatei „%1“ kann nicht gelesen werden: %2")
            .arg(name, file.errorString());
    return CaseFromJson(bytes, path, document);
}

QString WriteCaseFile(const QString& path, const CaseDocument& document)
{
    const QString name = QFileInfo(path).fileName();
    const QByteArray bytes = CaseToJson(document);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous case file in place.
    QSaveFile file(path);
    // Unbuffered: a write the disk refuses fails here, not unnoticed in a
    // buffer flushed later (a full tmpfs took a buffered file of 0 bytes).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Die Falldatei „%1“ kann nicht geschrieben werden: %2")
            .arg(name, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Die Falldatei „%1“ kann nicht geschrieben werden: %2")
            .arg(name, file.errorString());
    // After the commit, the size on disk must match the bytes written; a mismatch is reported as a
    // full disk.
    if (QFileInfo(path).size() != bytes.size())
        return QStringLiteral("Die Falldatei „%1“ kann nicht geschrieben werden: Auf dem Datenträger ist "
                              "kein Platz mehr.")
            .arg(name);
    return {};
}

namespace
{
// A file's modification time to the millisecond (UTC), as the case file keeps it.
QDateTime modifiedTime(const UserFileInfo& info)
{
    // Nanoseconds become milliseconds by integer division, truncating, e.g. 1500999999 ns gives
    // 1500 ms.
    return QDateTime::fromMSecsSinceEpoch(info.modifiedNs / 1000000, QTimeZone::utc());
}
} // namespace

void RecordFileState(CasePicture& picture, bool withHash)
{
    // Everything is reset first, so a path that is not a regular file leaves size, time and hash
    // all unknown.
    picture.size = -1;
    picture.modified = {};
    picture.sha256.clear();
    // By the bytes of its name: a name that is not UTF-8 is recorded too.
    const UserFileInfo info = StatUserFile(picture.file);
    if (!info.isFile)
        return;
    picture.size = info.size;
    // The file system's time to the millisecond, as the case file keeps it.
    picture.modified = modifiedTime(info);
    // Hashing reads the whole file, so it is done only when asked for.
    if (withHash)
        picture.sha256 = DigestFile(picture.file).sha256;
}

PictureFileState CheckFileState(const CasePicture& picture, bool checkHash)
{
    // A file that is not regular or cannot be opened is Missing; then size and time are compared,
    // and the hash last, only when asked for and recorded; a value recorded as unknown is not
    // compared.
    const UserFileInfo info = StatUserFile(picture.file);
    QFile readable;
    if (!info.isFile || !OpenUserFile(picture.file, readable))
        return PictureFileState::Missing;
    readable.close();
    if (picture.size >= 0 && info.size != picture.size)
        return PictureFileState::Changed;
    if (picture.modified.isValid() && modifiedTime(info) != picture.modified)
        return PictureFileState::Changed;
    if (checkHash && !picture.sha256.isEmpty()) {
        const FileDigest now = DigestFile(picture.file);
        // A hash that cannot be taken now counts as a missing file, not as a changed one.
        if (!now.known())
            return PictureFileState::Missing;
        if (now.sha256 != picture.sha256)
            return PictureFileState::Changed;
    }
    return PictureFileState::Same;
}
