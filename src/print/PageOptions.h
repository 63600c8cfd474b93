// What the page and the PDF file say beyond the pictures and descriptions:
// the user's choices in the printer set-up, kept in the settings like the printer.
#pragma once

#include <QString>

struct PageOptions {
    bool declareEdits = true;   // "Bearbeitungen auf der Seite angeben"
    bool pictureRecord = false; // "Bildnachweis" under each picture
    bool pdfA = false;          // "PDF/A für die Archivierung" (PDF files only)
    QString author;             // "Sachbearbeiter": the PDF's author; empty: none
    bool operator==(const PageOptions&) const = default;
};
