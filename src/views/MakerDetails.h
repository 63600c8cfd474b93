// The maker's details shown in the about box and used by the web and mail
// links. They come from "maker.ini" in the program's data folder, so whoever
// distributes the program puts in their own; every entry has a default.
#pragma once

#include <QByteArray>
#include <QString>

struct MakerDetails {
    QString name; // program or maker name with a range of years
    QString street;
    QString town;  // postal code and town
    QString phone; // shown as it stands, e.g. "Tel.: ..."
    QString fax;
    QString web;  // an http or https address
    QString mail; // the support mail address (local@domain)
    QString logo; // file name of the logo inside the data folder; empty: the program's icon

    bool operator==(const MakerDetails&) const = default;
};

// The program's own name and plainly reserved example values.
MakerDetails DefaultMakerDetails();

// Reads "Key=Value" lines of the [Maker] section (or lines before any section);
// keys match without regard to case, ';' and '#' start comments. Whatever the
// bytes hold, the result is usable: a missing key, a web address that is not
// http(s), a mail address that is not a plain address or a logo name that is a
// path fall back to the default; control characters are dropped and each value
// is cut to MaxValueLength characters.
MakerDetails ParseMakerDetails(const QByteArray& text);

// Reads at most MaxFileBytes of `path`; a missing or unreadable file gives the defaults.
MakerDetails LoadMakerDetails(const QString& path);

// The maker file shipped in the program's data folder.
QString MakerDetailsFile();

constexpr int MaxValueLength = 200;
constexpr qint64 MaxFileBytes = 64 * 1024;

// True for an absolute http or https address with a host.
bool IsWebAddress(const QString& address);
// True for "local@domain" without spaces, control characters or URL delimiters.
bool IsMailAddress(const QString& address);
