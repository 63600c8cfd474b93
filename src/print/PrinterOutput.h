// Printing the page on a QPrinter: a real printer through the system's spooler,
// or Qt's PDF file output.
#pragma once

#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"

#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// Draws pages on a QPrinter; a page that fails to go out reports Failed. Raster
// pictures go out with at most page::MaxRasterPpi pixels per inch of their
// printed size, on a real printer as in a PDF file: a 1200-dpi driver would
// otherwise get every pixel of a camera photo, and the job would grow tenfold.
class PrinterPrintTarget : public PainterPrintTarget
{
public:
    explicit PrinterPrintTarget(QPrinter& printer);

protected:
    bool beginJob(QPainter& painter) override;
    bool endJob(QPainter& painter) override;

private:
    QPrinter& m_printer;
};

// Prints one page on `printer` (see PrintPage).
PrintOutcome PrintPageOnPrinter(QPrinter& printer, const PageContent& content, PageState& state,
                                const std::function<void(PrintOutcome)>& report = {},
                                PageNotes* notes = nullptr);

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

// Before a page is sent to `printer`: where its queue is paused or does not
// accept jobs, asks "Der Drucker „X“ ist angehalten. …Trotzdem senden?" (Yes,
// No); true when the page is to be sent. A PDF file is always sent.
bool ConfirmQueueReady(QWidget* parent, const QPrinter& printer, const QString& caption);

// What the status bar says once a page went out: "Seite an „X“ gesendet", or
// "Seite als „datei.pdf“ gespeichert" for a PDF file.
QString PageSentMessage(const QPrinter& printer);
