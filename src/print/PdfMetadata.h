// What a PDF for the claim file says of itself: title, author, creator,
// creation date, and per picture the original's name, SHA-256, capture date
// and edit (XMP), optionally as PDF/A-1b for archiving.
#pragma once

#include "imaging/Adjustments.h"
#include "print/PictureRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <vector>

// One printed picture as the PDF's metadata names it.
struct PdfPicture {
    PictureRecord record; // the original file
    EditRecipe edit;      // what was done to it for the page (empty: nothing)
};

struct PdfDocumentInfo {
    QString title;                    // see PdfTitle
    QString author;                   // the "Sachbearbeiter"; empty: no author is written
    QString creator;                  // "Pictavon <version>"
    QDateTime created;                // when the document was made
    bool pdfA = false;                // written as PDF/A-1b
    std::vector<PdfPicture> pictures; // in print order
};

// "Schadensnummer <number>"; without a number the first line of the first
// description that has one; "Pictavon" when there is neither.
QString PdfTitle(const QString& claimNumber, const std::array<QString, 2>& descriptions);

// "Pictavon <version>" of this build.
QString PdfCreator();

// The producer the PDF writer puts into the document ("Qt <version>").
QString PdfProducer();

// The document's XMP packet: Dublin Core title and author, the creator tool,
// dates and producer, the PDF/A identification when `info.pdfA`, and the
// pictures (namespace "urn:pictavon:bildnachweis:1.0/", described by a PDF/A
// extension schema) with file name, size, SHA-256, capture date as recorded,
// the edit in words and in numbers.
QByteArray PdfXmp(const PdfDocumentInfo& info);

// Adds to a finished PDF (a classic cross-reference table, as Qt writes it)
// an incremental update whose document information dictionary holds title,
// author, creator, producer and creation date as in `info` (and so as in
// PdfXmp). False, and `pdf` unchanged, when its trailer cannot be read.
bool AddPdfDocumentInfo(QByteArray& pdf, const PdfDocumentInfo& info);

// A date in the PDF's form "D:20261213194500+01'00'" and in XMP's form "2026-12-13T19:45:00+01:00".
QByteArray PdfDate(const QDateTime& at);
QString XmpDate(const QDateTime& at);
