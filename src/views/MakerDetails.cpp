// Reading the maker file: a small tolerant parser of outside input.
#include "views/MakerDetails.h"

#include "toolkit/DataFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

// No logo is set here, so the default leaves the logo empty.
MakerDetails DefaultMakerDetails()
{
    MakerDetails m;
    m.name = QStringLiteral("Pictavon 2025 - 2026");
    m.street = QStringLiteral("Musterstraße 1");
    m.town = QStringLiteral("12345 Musterstadt");
    // A number range set aside for use in films and examples.
    m.phone = QStringLiteral("Tel.: 030 23125-000");
    m.fax = QStringLiteral("Fax: 030 23125-001");
    m.web = QStringLiteral("https://www.example.org/");
    m.mail = QStringLiteral("support@example.org");
    return m;
}

bool IsWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

bool IsMailAddress(const QString& address)
{
    // There must be exactly one '@', neither first nor last: "a@b" passes, while "@b", "a@" and
    // "a@b@c" fail. No dot is required in the domain.
    const qsizetype at = address.indexOf('@');
    if (at <= 0 || at != address.lastIndexOf('@') || at == address.size() - 1)
        return false;
    // One space, control character or listed delimiter rejects the whole address, so it cannot
    // bring its own '?' or '&' into a mailto URL built from it.
    for (const QChar c : address) {
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            QStringLiteral("?&#%/\\:;,<>\"'()[]").contains(c))
            return false;
    }
    return true;
}

namespace
{

// Control characters (tabs among them) and U+FFFD are dropped before trimming. The trimmed text is
// then cut, so leading blanks do not use up the length: a 250-character value keeps its first
// MaxValueLength characters.
QString cleanValue(QString value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c.category() != QChar::Other_Control && c != QChar(0xFFFD))
            out.append(c);
    }
    out = out.trimmed();
    if (out.size() > MaxValueLength)
        out.truncate(MaxValueLength);
    return out;
}

} // namespace

MakerDetails ParseMakerDetails(const QByteArray& text)
{
    // Starting from the defaults lets any key the file lacks keep its default value.
    MakerDetails m = DefaultMakerDetails();
    // UTF-8 as written today; a file saved in Latin-1 still reads sensibly.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString all = utf8.decode(text);
    // Latin-1 maps every byte to a character, so this second decoding cannot fail.
    if (utf8.hasError())
        all = QString::fromLatin1(text);
    // U+FEFF is not whitespace, so trimmed() would leave it, and a first line of "[Maker]" or
    // "name=..." would then go unrecognised.
    if (all.startsWith(QChar(0xFEFF)))
        all.remove(0, 1);
    bool inMaker = true; // lines before any section count as the maker's
    // The '\r' of CRLF line ends is removed by the trim below.
    for (QStringView line : QStringView(all).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Any other header ends the maker lines. A later "[Maker]" in any case starts them again.
        if (line.startsWith(u'[')) {
            inMaker = line.compare(u"[Maker]", Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // eq is -1 when there is no '=' and 0 when the key is empty; both lines are skipped.
        if (!inMaker || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString().toLower();
        const QString value = cleanValue(line.mid(eq + 1).toString());
        // A later line overwrites an earlier one, and unknown keys are ignored. An invalid web,
        // mail or logo value leaves the previous value in place. An empty name, street, town,
        // phone or fax value does replace the default. A logo must equal its own file name, so
        // "dir/x.png" is refused; "." and ".." are their own file names and so are refused by
        // name.
        if (key == "name")
            m.name = value;
        else if (key == "street")
            m.street = value;
        else if (key == "town")
            m.town = value;
        else if (key == "phone")
            m.phone = value;
        else if (key == "fax")
            m.fax = value;
        else if (key == "web" && IsWebAddress(value))
            m.web = value;
        else if (key == "mail" && IsMailAddress(value))
            m.mail = value;
        else if (key == "logo" && QFileInfo(value).fileName() == value && value != "." && value != "..")
            m.logo = value;
    }
    return m;
}

MakerDetails LoadMakerDetails(const QString& path)
{
    QFile file(path);
    // A missing or unopenable file gives the same details as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return DefaultMakerDetails();
    return ParseMakerDetails(file.read(MaxFileBytes));
}

QString MakerDetailsFile()
{
    // The file name is joined to the data folder with '/'.
    return ProgramDataFolder() + "/maker.ini";
}
