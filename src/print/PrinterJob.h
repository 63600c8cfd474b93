// PrinterJobTarget: several pages on a QPrinter as one job: one PDF file when
// the printer writes a file, one job for the spooler otherwise.
#pragma once

#include "print/PrinterOutput.h"

#include <QPainter>

class PrinterJobTarget : public PrinterPrintTarget
{
public:
    explicit PrinterJobTarget(QPrinter& printer);
    ~PrinterJobTarget() override; // a job neither finished nor cancelled is cancelled

    // The footer "Seite k von n" of the pages output from now on; 0 pages: none.
    void setFooter(int page, int pages);

    // Draws one page (as PrintPage hands it over at EndDoc): the first opens the
    // job, each further one goes on a new sheet. The job stays open.
    PrintError output(const std::vector<PrintOp>& page) override;
    // Ends the job: true when it went out (the PDF file is written, the spooler
    // took it); else failure() says why where it is known.
    bool finish();
    // Drops the job: nothing of it is printed, an earlier PDF file stays.
    void cancel();

    int pagesOutput() const { return m_pages; }
    bool jobOpen() const { return m_open; }

private:
    QPainter m_painter;
    bool m_open = false;
    int m_pages = 0;
    int m_footerPage = 0;
    int m_footerPages = 0;
};
