// Printing the page on a QPrinter: a real printer through the system's spooler,
// or Qt's PDF file output.
#pragma once

#include "print/PainterPrintTarget.h"
#include "print/PrintPage.h"

class QPrinter;

// Draws pages on a QPrinter; a page that fails to go out reports Failed.
class PrinterPrintTarget : public PainterPrintTarget
{
public:
    // Raster pictures in PDF files are kept at this resolution at most; a real
    // printer gets them at its own resolution at most.
    static constexpr double PdfRasterDpi = 300;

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
