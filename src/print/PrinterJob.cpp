// Several pages on a QPrinter as one job.
#include "print/PrinterJob.h"

#include "print/PageFooter.h"

#include <QPagedPaintDevice>

PrinterJobTarget::PrinterJobTarget(QPrinter& printer) : PrinterPrintTarget(printer) {}

PrinterJobTarget::~PrinterJobTarget()
{
    // An unfinished job is aborted, including pages already output.
    cancel();
}

void PrinterJobTarget::setFooter(int page, int pages)
{
    m_footerPage = page;
    m_footerPages = pages;
}

PrintError PrinterJobTarget::output(const std::vector<PrintOp>& page)
{
    // The first page begins the job. Each later page asks the paged device for a new sheet and
    // fails if the painter's device is not paged.
    if (!m_open) {
        if (!beginJob(m_painter))
            return PrintError::Failed;
        m_open = true;
    } else {
        auto* device = dynamic_cast<QPagedPaintDevice*>(m_painter.device());
        if (!device || !device->newPage())
            return PrintError::Failed;
    }
    // The footer goes onto a copy, so the caller's page stays unchanged.
    if (m_footerPages > 0) {
        std::vector<PrintOp> withFooter = page; // the pictures are shared, not copied
        withFooter.push_back(PageFooterOp(*this, m_footerPage, m_footerPages));
        paintPage(m_painter, withFooter);
    } else {
        paintPage(m_painter, page);
    }
    ++m_pages;
    return PrintError::None;
}

bool PrinterJobTarget::finish()
{
    // Returns false when no page was output; otherwise returns the result of ending the job.
    if (!m_open)
        return false;
    m_open = false;
    return endJob(m_painter);
}

void PrinterJobTarget::cancel()
{
    if (!m_open)
        return;
    m_open = false;
    abortJob(m_painter);
}
