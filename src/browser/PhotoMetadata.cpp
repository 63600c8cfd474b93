// EXIF fields through libexif.
#include "browser/PhotoMetadata.h"

#include "browser/ExifThumbnail.h"
#include "toolkit/FileNames.h"
#include "toolkit/HeifPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

#include <memory>

namespace
{

// Deleter for the std::unique_ptr below, so the ExifData is released with exif_data_unref on every
// return path of ParseExif.
struct ExifDataUnref {
    void operator()(ExifData* d) const { exif_data_unref(d); }
};

// A number from a SHORT or LONG entry with at least one component.
bool entryNumber(ExifEntry* e, ExifByteOrder order, quint32& value)
{
    // Each branch below reads only the first component, in the block's byte order; a SHORT needs
    // at least 2 bytes and a LONG at least 4.
    if (!e || !e->data || e->components < 1)
        return false;
    if (e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
        value = exif_get_short(e->data, order);
        return true;
    }
    if (e->format == EXIF_FORMAT_LONG && e->size >= 4) {
        value = exif_get_long(e->data, order);
        return true;
    }
    // Any other format, such as RATIONAL or ASCII, gives false and leaves value untouched.
    return false;
}

// The text of an ASCII entry up to its first NUL; empty when there is none.
QByteArray entryText(ExifEntry* e)
{
    if (!e || !e->data || e->size == 0 || e->format != EXIF_FORMAT_ASCII)
        return {};
    // The stored size counts the closing NUL; cutting at the first NUL drops it and anything after
    // it, e.g. "Cam\0x" gives "Cam".
    QByteArray text(reinterpret_cast<const char*>(e->data), qsizetype(e->size));
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

} // namespace

QDateTime ParseExifDateTime(const QByteArray& text)
{
    // "YYYY:MM:DD HH:MM:SS"; some writers use other separators or leave out the seconds.
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})[:./-](\\d{2})[:./-](\\d{2})[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?"));
    // fromLatin1 maps each byte to one character, so a non-ASCII byte just fails the digit
    // pattern.
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(text));
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // Rejects impossible values such as month 13 or hour 25, and any year before 1800.
    if (!date.isValid() || !time.isValid() || date.year() < 1800)
        return {};
    return QDateTime(date, time, Qt::UTC);
}

ExifFields ParseExif(const QByteArray& block)
{
    ExifFields fields;
    // The prepend works on a copy, so the caller's block stays as it was.
    QByteArray data = block;
    // libexif wants the "Exif\0\0" header in front of the TIFF header.
    if (data.startsWith("II") || data.startsWith("MM"))
        data.prepend(QByteArray("Exif\0\0", 6));
    // At least the 6 header bytes plus an 8-byte TIFF header; anything shorter or with another
    // start gives the defaults, orientation 1 and no dates.
    if (data.size() < 6 + 8 || !data.startsWith(QByteArray("Exif\0\0", 6)))
        return fields;
    std::unique_ptr<ExifData, ExifDataUnref> ed(exif_data_new());
    if (!ed)
        return fields;
    // Read as stored: no repairs, no tags added.
    exif_data_unset_option(ed.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // Damaged parts only leave entries missing; each lookup below accepts a null entry.
    exif_data_load_data(ed.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<unsigned int>(data.size()));
    // The order the TIFF header names ("II" little-endian, "MM" big-endian), needed to read SHORT
    // and LONG values.
    const ExifByteOrder order = exif_data_get_byte_order(ed.get());

    quint32 v = 0;
    // A value outside 1 … 8 keeps the default 1.
    if (entryNumber(exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION), order, v) && v >= 1 &&
        v <= 8)
        fields.orientation = int(v);

    // libexif keeps the IFD1 thumbnail's bytes in ed->data and their count in ed->size.
    if (ed->data && ed->size > 0)
        fields.thumbnail = QByteArray(reinterpret_cast<const char*>(ed->data), qsizetype(ed->size));

    // The capture date lives in the EXIF sub-IFD; the modification date and Software below live in
    // IFD0.
    fields.captureDate = ParseExifDateTime(
        entryText(exif_content_get_entry(ed->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL)));
    fields.modifyDate =
        ParseExifDateTime(entryText(exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_DATE_TIME)));
    fields.software = entryText(exif_content_get_entry(ed->ifd[EXIF_IFD_0], EXIF_TAG_SOFTWARE));
    return fields;
}

bool ShowsLaterEditing(const ExifFields& fields)
{
    // Both dates must be valid, e.g. capture 10:00:00 and modification 10:05:00 give true.
    if (fields.modifyDate.isValid() && fields.captureDate.isValid() &&
        fields.modifyDate != fields.captureDate)
        return true;
    // Cameras and phones write their firmware here; these names are picture editors.
    static const char* const editors[] = {
        "gimp",       "photoshop",  "lightroom", "capture one", "darktable",      "rawtherapee",
        "digikam",    "shotwell",   "paint.net", "picasa",      "affinity",       "luminar",
        "acdsee",     "photoscape", "snapseed",  "imagemagick", "graphicsmagick", "photo editor",
        "pixelmator", "paintshop",  "corel",     "xnview",      "irfanview",      "photodirector",
        "faststone",  "photoworks", "krita",     "inkscape",    "pinta",          "gthumb",
        "photopea",   "canva",      "photos 1",  "photos 2",    "photos 3",       "photos 4",
        "photos 5",   "photos 6",   "photos 7",  "photos 8",    "photos 9",       "vsco",
        "lightzone",  "aperture",   "iphoto",    "picsart",     "facetune",       "fotor",
        "polarr",
    };
    // Matched as lowercase substrings: "Adobe Photoshop 25.0" contains "photoshop".
    const QByteArray sw = fields.software.toLower();
    if (sw.isEmpty())
        return false;
    for (const char* name : editors)
        if (sw.contains(name))
            return true;
    return false;
}

QDateTime ReadCaptureDate(const QString& path)
{
    QFile file;
    // A file that cannot be opened gives an invalid date.
    if (!OpenUserFile(path, file))
        return {};
    // peek leaves the read position at the start, so heif::readExif still sees the whole file.
    const QByteArray head = file.peek(heif::SignatureBytes);
    // A JPEG starts with the SOI marker FF D8; its header is read again by path.
    if (head.startsWith("\xFF\xD8"))
        return ReadJpegHeader(path).captureDate;
    if (heif::looksLikeHeif(head))
        return ParseExif(heif::readExif(file)).captureDate;
    return {};
}
