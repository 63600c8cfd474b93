// Printing the page on a QPrinter.
#include "print/PrinterOutput.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

#include <dlfcn.h>

namespace
{

// Qt hands a finished page to CUPS and drops the spooler's answer. The answer
// to the last request of this thread stays readable from the CUPS library that
// Qt's print plugin has loaded: false when the spooler refused the job.
bool spoolerAccepted()
{
    void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return true; // printing does not go through CUPS here
    using LastError = int (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const int status = lastError ? lastError() : 0;
    dlclose(cups);
    // IPP status codes from 0x0400 on are client and server errors.
    return status >= 0 && status < 0x0400;
}

} // namespace

PrinterPrintTarget::PrinterPrintTarget(QPrinter& printer) : PainterPrintTarget(printer), m_printer(printer)
{
    setMaxRasterDpi(page::MaxRasterPpi);
}

bool PrinterPrintTarget::beginJob(QPainter& painter)
{
    if (m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.isValid())
        return false; // no printer
    if (m_printer.outputFormat() == QPrinter::PdfFormat && m_printer.outputFileName().isEmpty())
        return false; // PDF output without a file
    return painter.begin(&m_printer);
}

bool PrinterPrintTarget::endJob(QPainter& painter)
{
    if (!painter.end() || m_printer.printerState() == QPrinter::Error ||
        m_printer.printerState() == QPrinter::Aborted)
        return false;
    if (m_printer.outputFormat() == QPrinter::PdfFormat) {
        const QFileInfo file(m_printer.outputFileName());
        return file.exists() && file.size() > 0;
    }
    return spoolerAccepted();
}

PrintOutcome PrintPageOnPrinter(QPrinter& printer, const PageContent& content, PageState& state,
                                const std::function<void(PrintOutcome)>& report, PageNotes* notes)
{
    PrinterPrintTarget target(printer);
    PrintSurface surface(target);
    return PrintPage(surface, content, state, report, notes);
}
