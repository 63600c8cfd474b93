// Printing the page on a QPrinter.
#include "print/PrinterOutput.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

PrinterPrintTarget::PrinterPrintTarget(QPrinter& printer) : PainterPrintTarget(printer), m_printer(printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        setMaxRasterDpi(PdfRasterDpi);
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
    return true;
}

PrintOutcome PrintPageOnPrinter(QPrinter& printer, const PageContent& content, PageState& state,
                                const std::function<void(PrintOutcome)>& report)
{
    PrinterPrintTarget target(printer);
    PrintSurface surface(target);
    return PrintPage(surface, content, state, report);
}
