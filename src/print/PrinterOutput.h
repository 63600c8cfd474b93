// Printing the page on a QPrinter: a real printer through the system's spooler,
// or Qt's PDF file output.
#pragma once

#include "print/PainterPrintTarget.h"
#include "print/PdfMetadata.h"
#include "print/PrintPage.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QBuffer;

class QPdfWriter;
class QPrinter;
class QWidget;
class SafeFileWriter;

// Draws pages on a QPrinter; a page that fails to go out reports Failed and
// says why (failure()). Raster pictures go out with at most page::MaxRasterPpi
// pixels per inch of their printed size, on a real printer as in a PDF file: a
// 1200-dpi driver would otherwise get every pixel of a camera photo, and the
// job would grow tenfold. A PDF file is written whole or not at all: under a
// temporary name beside it, renamed over an earlier file only when complete.
class PrinterPrintTarget : public PainterPrintTarget
{
public:
    explicit PrinterPrintTarget(QPrinter& printer);
    ~PrinterPrintTarget() override;

    // Why the last page did not go out, said to the user (the file and why it
    // could not be written, the printer and what the spooler answered); empty
    // when nothing more than the failure is known.
    QString failure() const { return m_failure; }

    // A PDF file gets this title, author, creator, date and XMP (and is
    // written as PDF/A-1b when it says so) instead of the printer's names.
    void setDocumentInfo(const PdfDocumentInfo& info) { m_info = info; }

protected:
    bool beginJob(QPainter& painter) override;
    bool endJob(QPainter& painter) override;
    // Drops a job begun with beginJob: a PDF file is not written (an earlier
    // one stays as it was), a printer's job is aborted.
    void abortJob(QPainter& painter);

private:
    QString fileFailure() const;

    QPrinter& m_printer;
    std::unique_ptr<SafeFileWriter> m_file; // a PDF file being written
    std::unique_ptr<QPdfWriter> m_pdf;      // ... and the writer drawing into it
    std::unique_ptr<QBuffer> m_drawn;       // ... into this first when it gets document info
    std::optional<PdfDocumentInfo> m_info;
    QString m_failure;
};

// Prints one page on `printer` (see PrintPage). Where the page fails to go
// out, `why` (when given) holds the target's failure() by the time `report` is called.
// A PDF file gets `info` (when given) as its document info.
PrintOutcome PrintPageOnPrinter(QPrinter& printer, const PageContent& content, PageState& state,
                                const std::function<void(PrintOutcome)>& report = {},
                                PageNotes* notes = nullptr, QString* why = nullptr,
                                const PdfDocumentInfo* info = nullptr);

// "Die Seite konnte nicht gedruckt werden." and, after a blank line, `why` when known.
QString PrintFailedMessage(const QString& why);

// What the spooler says of a print queue.
struct PrinterQueueState {
    bool known = false;     // the spooler answered for this queue
    bool paused = false;    // stopped: jobs wait until it is started again
    bool rejecting = false; // not accepting jobs
    bool ready() const { return !known || (!paused && !rejecting); }
};
// The state of the system's print queue `name`, asked of CUPS where printing
// goes through it (unknown elsewhere). Tests put their own answer in place (an
// empty hook asks the spooler again).
PrinterQueueState QueueState(const QString& name);
void SetQueueStateHook(std::function<PrinterQueueState(const QString&)> hook);

// Whether the system's print service (the CUPS scheduler) answers; false where
// it is stopped or not there at all. Tests put their own answer in place (an
// empty hook asks the scheduler again).
bool SpoolerReachable();
void SetSpoolerReachableHook(std::function<bool()> hook);

// Before a page is sent to `printer`: where its queue is paused or does not
// accept jobs, asks "Der Drucker „X“ ist angehalten. …Trotzdem senden?" (Yes,
// No); true when the page is to be sent. A PDF file is always sent.
bool ConfirmQueueReady(QWidget* parent, const QPrinter& printer, const QString& caption);

// What the status bar says once a page went out: "Seite an „X“ gesendet", or
// "Seite als „datei.pdf“ gespeichert" for a PDF file.
QString PageSentMessage(const QPrinter& printer);
