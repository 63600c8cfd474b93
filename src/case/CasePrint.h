// Printing a whole case: every page in order in one job (one PDF file when the
// printer writes a file), each the designed page through the page routine,
// "Seite k von n" at the bottom of each page of a print of two or more pages,
// the default captions "Bild n" numbered through the case. Also the command
// the main window runs for "Fall drucken …" and the case's page preview.
#pragma once

#include "case/CasePages.h"
#include "print/PageOptions.h"
#include "print/PdfMetadata.h"
#include "print/PrintPage.h"

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

class QPrinter;
class QWidget;
class frmSeitenansicht;

// The logo and the claim number as a case prints them: the case's own claim
// settings, the date (when it follows the number) that of `today`.
CasePageFrame CaseFrame(const CaseDocument& document, const Picture& logo, const QDate& today);

// Tests and other callers may add to each page's content before it is printed
// or previewed (for example the lines that identify a photo).
using CasePageFiller = std::function<void(PageContent& content, const CaseDocument& document, int page)>;

// Case pages say what was edited and, when asked for, which original each
// picture is, as the one-page print does.
CasePageFiller CaseEvidenceFiller(const PageOptions& options);

// The case PDF's document info: titled by the claim number (else the first
// page's first description), and naming every original printed with its edit.
PdfDocumentInfo CaseDocumentInfo(const CaseDocument& document, const std::vector<int>& pages,
                                 const PageOptions& options);

struct CasePrintResult {
    PrintOutcome outcome = PrintOutcome::Failed;
    int pages = 0;    // pages that went out
    int pictures = 0; // pictures on them
    QString why;      // why nothing went out: a photo that could not be read, the file, the spooler
};

// Prints the pages `pages` (indices into the case, in this order) on `printer`
// as one job. Photos are decoded at print size, one page after the other (the
// next while the current one is drawn), so memory stays the same for any
// number of pages. A page that cannot be printed (a photo that cannot be read,
// paper too small, a failing printer) cancels the job: nothing is printed, an
// earlier PDF file stays. `state` moves on as printing each page would move it
// (PrintCounter by the pictures printed, the size of the last picture), only
// when the job went out.
// With `info` a PDF file gets that title, author, creator and XMP.
CasePrintResult PrintCaseOnPrinter(QPrinter& printer, const CaseDocument& document,
                                   const std::vector<int>& pages, const CasePageFrame& frame,
                                   PageState& state, const CasePageFiller& fill = {},
                                   const PdfDocumentInfo* info = nullptr);

// Page `index` of the print of `pages` as it would be printed on a device with
// the metrics of `metrics`, its footer included (two or more pages); for the
// preview. A photo that cannot be read gives outcome InvalidPicture and `why`.
ComposedPage ComposeCasePage(const PrintTarget& metrics, const CaseDocument& document,
                             const std::vector<int>& pages, int index, const CasePageFrame& frame,
                             const CasePageFiller& fill = {}, QString* why = nullptr);

// What the status bar says once a case went out: "Fall (7 Seiten) als „x.pdf“
// gespeichert" or "Fall (7 Seiten) an „X“ gesendet".
QString CaseSentMessage(const QPrinter& printer, int pages);

// What the command needs of the main window.
struct CasePrintContext {
    QWidget* parent = nullptr;
    // The PDF file's document info for the pages printed (title, author, the originals).
    std::function<PdfDocumentInfo(const std::vector<int>& pages)> documentInfo;
    QString caption;                    // the message boxes' title
    QString chosenPrinter;              // the printer chosen in the set-up ("" whichever the printer names)
    std::function<void()> printerSetup; // opens "Drucker einrichten" when the user asks for it
    CasePageFiller fill;
};

// "Fall drucken …": as the one-page print command, through MsgBox (whose
// handler answers in tests): no page → "Der Fall hat noch keine Seite."; the
// printer checked (and the set-up offered); every photo gone or changed since
// it was added named ("Das Bild „…“ auf Seite k fehlt.") with the question
// whether to print the other pages (those pages are left out, nothing is
// printed in their place); "Fall jetzt drucken (n Seiten)?"; an existing PDF
// file replaced only when the user says so; a paused queue named; then the
// case printed, failures told with the one-page print's messages. True when
// the case went out (`state` moved on, `sentPages` the pages printed).
bool PrintCaseCommand(const CasePrintContext& context, QPrinter& printer, const CaseDocument& document,
                      const CasePageFrame& frame, PageState& state, int* sentPages = nullptr);

// Turns `preview` into the case's page preview: the pages that a print would
// print now, "Seite k von n", previous and next page (Bild auf/ab). Its print
// button runs the preview's printHandler, which the caller sets to its "Fall
// drucken …" command.
void ShowCaseInPreview(frmSeitenansicht& preview, const CaseDocument& document, const CasePageFrame& frame,
                       const CasePageFiller& fill = {});
