// Printing the page on a QPrinter: a real printer through the system's spooler,
// or Qt's PDF file output.
#pragma once

#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"

class QPrinter;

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
