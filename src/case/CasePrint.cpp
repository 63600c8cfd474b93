// Printing a whole case as one job, its command and its preview.
#include "case/CasePrint.h"

#include <QWidget>
#include <optional>

#include "print/ClaimNumber.h"
#include "print/EditDeclaration.h"
#include "print/PageFooter.h"
#include "print/PictureRecord.h"
#include "print/PrinterJob.h"
#include "print/PrinterSetup.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/FileNames.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <future>
#include <limits>
#include <system_error>

namespace
{
// Runs `job` on a thread of its own, or when asked for where no thread is to be had.
template <typename F> auto startAsync(F job)
{
    // std::async with launch::async throws std::system_error when no thread can be started; the
    // deferred fallback then runs the job on the thread that calls get() or wait(), so printing
    // still works, only without overlap.
    try {
        return std::async(std::launch::async, std::move(job));
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

// Singular only for exactly one: pagesText(1) gives "1 Seite", pagesText(7) gives "7 Seiten".
QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 Seite") : QStringLiteral("%1 Seiten").arg(pages);
}

// The content of a loaded page as printed in a print of `count` pages.
void prepare(LoadedCasePage& loaded, const CaseDocument& document, const CasePageFiller& fill,
             double footerHeight)
{
    // The filler is optional, and an empty std::function would throw if called. The footer space
    // is set after it, so a filler cannot change the reserved bottom.
    if (fill)
        fill(loaded.content, document, loaded.page);
    loaded.content.reservedBottom = footerHeight;
}
} // namespace

// The claim text is composed once here with `today`, so every page of one print carries the same
// number and date.
CasePageFrame CaseFrame(const CaseDocument& document, const Picture& logo, const QDate& today)
{
    CasePageFrame frame;
    frame.logo = logo;
    frame.bolSNR = document.claim.bolSNR;
    frame.SNRText =
        composeClaimText(document.claim.SNR, document.claim.bolDate, document.claim.Trennzeichen, today);
    return frame;
}

CasePrintResult PrintCaseOnPrinter(QPrinter& printer, const CaseDocument& document,
                                   const std::vector<int>& pages, const CasePageFrame& frame,
                                   PageState& state, const CasePageFiller& fill, const PdfDocumentInfo* info)
{
    // The outcome starts as Failed from the struct's default, so an empty page list returns Failed
    // with zero pages and leaves `state` untouched.
    CasePrintResult result;
    const int count = int(pages.size());
    if (count == 0)
        return result;
    PrinterJobTarget target(printer);
    if (info)
        target.setDocumentInfo(*info);
    const QSizeF printable = target.printableSize();
    // One page gets no footer and keeps the whole printable height; two or more reserve the
    // footer's height on every page.
    const double footerHeight = count >= 2 ? PageFooterHeight(target) : 0;
    // The loader holds references to `document`, `pages` and `frame`; the wait after the loop
    // keeps a pending load from outliving them.
    auto load = [&document, &pages, printable, &frame](int i) {
        return LoadCasePage(document, pages[size_t(i)], printable, frame);
    };

    // Work on a copy, so the caller's state moves on only after finish() succeeds.
    PageState running = state;
    int pictures = 0;
    // The next page's photos are decoded while the current one is drawn.
    std::future<LoadedCasePage> next = startAsync([&load] { return load(0); });
    for (int i = 0; i < count; ++i) {
        // get() leaves `next` invalid; on the last page it is not replaced, so the valid() check
        // below skips the wait.
        LoadedCasePage current = next.get();
        if (i + 1 < count)
            next = startAsync([&load, i] { return load(i + 1); });
        // A page whose photo could not be read cancels the whole job: no partial print or
        // half-written PDF goes out.
        if (!current.problem.isEmpty()) {
            target.cancel();
            result.outcome = PrintOutcome::InvalidPicture;
            result.why = current.problem;
            break;
        }
        prepare(current, document, fill, footerHeight);
        if (count >= 2)
            target.setFooter(i + 1, count);
        // The picture counter comes from the loaded page, which counts the case's pictures before
        // it, so "Bild n" follows the case even when pages are left out. Only the picture size
        // carries over from the page printed before.
        PageState pageState{current.state.PrintCounter, running.size};
        PrintSurface surface(target);
        const PrintOutcome outcome = PrintPage(surface, current.content, pageState);
        if (outcome != PrintOutcome::Printed) {
            result.outcome = outcome;
            result.why = target.failure();
            target.cancel();
            break;
        }
        running.size = pageState.size;
        // Pictures on this page are the counter's growth: a page starting at 4 that PrintPage
        // leaves at 6 adds 2.
        pictures += pageState.PrintCounter - current.state.PrintCounter;
        result.outcome = PrintOutcome::Printed;
    }
    // After a break the following page may still be loading; it must finish before the captured
    // references go out of scope.
    if (next.valid())
        next.wait();
    // A failed or cancelled job returns before finish(), with `state` unchanged.
    if (result.outcome != PrintOutcome::Printed)
        return result;
    if (!target.finish()) {
        result.outcome = PrintOutcome::Failed;
        result.why = target.failure();
        return result;
    }
    result.pages = count;
    result.pictures = pictures;
    // The sum is clamped to qint16: 32760 plus 10 pictures stays at 32767 instead of wrapping.
    state.PrintCounter =
        qint16(std::min<int>(std::numeric_limits<qint16>::max(), state.PrintCounter + pictures));
    state.size = running.size;
    return result;
}

ComposedPage ComposeCasePage(const PrintTarget& metrics, const CaseDocument& document,
                             const std::vector<int>& pages, int index, const CasePageFrame& frame,
                             const CasePageFiller& fill, QString* why)
{
    ComposedPage composed;
    const int count = int(pages.size());
    // An index out of range gives a default ComposedPage, and `why` is left as it was.
    if (index < 0 || index >= count)
        return composed;
    // The preview loads one page at a time on the calling thread, with the same print-size
    // decoding the printer path uses.
    LoadedCasePage loaded = LoadCasePage(document, pages[size_t(index)], metrics.printableSize(), frame);
    if (!loaded.problem.isEmpty()) {
        composed.outcome = PrintOutcome::InvalidPicture;
        if (why)
            *why = loaded.problem;
        return composed;
    }
    // The footer rule matches PrintCaseOnPrinter, so the preview reserves the same space as the
    // print.
    prepare(loaded, document, fill, count >= 2 ? PageFooterHeight(metrics) : 0);
    composed = ComposePage(metrics, loaded.content, loaded.state);
    // "Seite k von n" is 1-based and is only added to a page that composed successfully.
    if (composed.outcome == PrintOutcome::Printed && count >= 2)
        composed.ops.push_back(PageFooterOp(metrics, index + 1, count));
    return composed;
}

QString CaseSentMessage(const QPrinter& printer, int pages)
{
    // For a PDF only the file name is shown, without its folder.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QStringLiteral("Fall (%1) als „%2“ gespeichert")
            .arg(pagesText(pages), DisplayFileName(QFileInfo(printer.outputFileName()).fileName()));
    return QStringLiteral("Fall (%1) an „%2“ gesendet").arg(pagesText(pages), printer.printerName());
}

bool PrintCaseCommand(const CasePrintContext& context, QPrinter& printer, const CaseDocument& document,
                      const CasePageFrame& frame, PageState& state, int* sentPages)
{
    QWidget* parent = context.parent;
    const QString& caption = context.caption;
    // This first check ignores photo problems; it only catches a case that has no page with a
    // picture at all.
    if (CasePagesToPrint(document).empty()) {
        MsgBox(parent, QStringLiteral("Der Fall hat noch keine Seite zum Drucken!"), MsgIcon::Warning,
               MsgButtons::Ok, caption);
        return false;
    }
    const PrinterCheck check = CheckPrinter(printer, context.chosenPrinter);
    // A stopped spooler cannot be fixed from the set-up, so only OK is offered.
    if (check.problem == PrinterProblem::SpoolerDown) {
        MsgBox(parent, PrinterProblemMessage(check), MsgIcon::Critical, MsgButtons::Ok, caption);
        return false;
    }
    // Other printer problems offer the set-up but still end the command; the user starts the print
    // again afterwards.
    if (check.problem != PrinterProblem::None) {
        if (MsgBox(parent, PrinterProblemMessage(check), MsgIcon::Warning, MsgButtons::YesNo, caption) ==
                MsgResult::Yes &&
            context.printerSetup)
            context.printerSetup();
        return false;
    }

    // Photos gone or changed since they were added: named, and their pages left out only when the user says
    // so.
    const std::vector<CasePhotoProblem> problems = FindCasePhotoProblems(document);
    // These pages exclude every page with a missing or changed photo. The counts in the questions
    // below are taken from this list.
    const std::vector<int> pages = CasePagesToPrint(document, problems);
    if (!problems.empty()) {
        QStringList lines;
        for (const CasePhotoProblem& problem : problems)
            lines << CasePhotoProblemText(problem);
        // When every printable page has a problem there is nothing to ask.
        if (pages.empty()) {
            MsgBox(parent,
                   lines.join(QLatin1Char('\n')) +
                       QStringLiteral("\n\nKeine Seite des Falls kann gedruckt werden."),
                   MsgIcon::Warning, MsgButtons::Ok, caption);
            return false;
        }
        // Problems come in page order, so comparing with the last entry removes duplicates:
        // problems on pages 2, 2 and 5 give two pages left out.
        std::vector<int> leftOut;
        for (const CasePhotoProblem& problem : problems)
            if (leftOut.empty() || leftOut.back() != problem.page)
                leftOut.push_back(problem.page);
        // With one page left out, it is named 1-based; otherwise only the number is given.
        const QString rest = leftOut.size() == 1
                                 ? QStringLiteral("Seite %1 wird nicht gedruckt. Die übrigen %2 drucken?")
                                       .arg(leftOut.front() + 1)
                                       .arg(pagesText(int(pages.size())))
                                 : QStringLiteral("%1 Seiten werden nicht gedruckt. Die übrigen %2 drucken?")
                                       .arg(leftOut.size())
                                       .arg(pagesText(int(pages.size())));
        if (MsgBox(parent, lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + rest, MsgIcon::Question,
                   MsgButtons::YesNo, caption) != MsgResult::Yes)
            return false;
    } else if (MsgBox(parent, QStringLiteral("Fall jetzt drucken (%1)?").arg(pagesText(int(pages.size()))),
                      MsgIcon::Question, MsgButtons::YesNo, caption) != MsgResult::Yes) {
        return false;
    }
    // Replacing an existing PDF is asked for only when that file exists.
    if (printer.outputFormat() == QPrinter::PdfFormat && StatUserFile(printer.outputFileName()).isFile &&
        MsgBox(parent,
               QStringLiteral("Die Datei „%1“ gibt es schon.\n\nSoll sie ersetzt werden?")
                   .arg(DisplayFileName(QDir::toNativeSeparators(printer.outputFileName()))),
               MsgIcon::Question, MsgButtons::YesNo, caption) != MsgResult::Yes)
        return false;
    if (!ConfirmQueueReady(parent, printer, caption))
        return false;

    // The busy pointer lasts only while printing; restore() runs before any message box, so the
    // box shows a normal pointer.
    BusyPointer busy;
    // The window paints itself where the question was; no event loop runs, so
    // a click made meanwhile waits until the case is out.
    if (parent)
        parent->repaint();
    // The document info is built from the final page list, so the PDF metadata names only pictures
    // that are printed.
    const std::optional<PdfDocumentInfo> info =
        context.documentInfo ? std::optional<PdfDocumentInfo>(context.documentInfo(pages)) : std::nullopt;
    const CasePrintResult result =
        PrintCaseOnPrinter(printer, document, pages, frame, state, context.fill, info ? &*info : nullptr);
    busy.restore();
    // `sentPages` is written only on success.
    if (result.outcome == PrintOutcome::Printed) {
        if (sentPages)
            *sentPages = result.pages;
        return true;
    }
    // A picture failure with no reason text falls back to a general sentence.
    if (result.outcome == PrintOutcome::InvalidPicture)
        MsgBox(parent,
               (result.why.isEmpty() ? QStringLiteral("Es wurde kein Bild geladen.") : result.why) +
                   QStringLiteral(" Druckvorgang wird abgebrochen!"),
               MsgIcon::Critical, MsgButtons::Ok, caption);
    else
        MsgBox(parent, PrintFailedMessage(result.why), MsgIcon::Critical, MsgButtons::Ok, caption);
    return false;
}

void ShowCaseInPreview(frmSeitenansicht& preview, const CaseDocument& document, const CasePageFrame& frame,
                       const CasePageFiller& fill)
{
    // The pages a print would print now: those whose photos are there as they were added.
    const std::vector<int> pages = CasePagesToPrint(document, FindCasePhotoProblems(document));
    preview.setPages(int(pages.size()),
                     [document, frame, fill, pages](int index, const PrintTarget& metrics, QString* note) {
                         return ComposeCasePage(metrics, document, pages, index, frame, fill, note);
                     });
}

CasePageFiller CaseEvidenceFiller(const PageOptions& options)
{
    return [options](PageContent& content, const CaseDocument& document, int page) {
        // An out-of-range page is left unfilled rather than read.
        if (page < 0 || page >= int(document.pages.size()))
            return;
        // Both places, upper (0) then lower (1). An empty place keeps its default declaration and
        // record.
        for (int i = 0; i < 2; ++i) {
            const CasePicture& place = document.pages[size_t(page)].places[size_t(i)];
            if (!place.holdsPicture())
                continue;
            if (options.declareEdits)
                content.declarations[size_t(i)] = EditDeclaration(place.edit);
            if (options.pictureRecord)
                content.records[size_t(i)] = PictureRecordText(ReadPictureRecord(place.file));
        }
    };
}

PdfDocumentInfo CaseDocumentInfo(const CaseDocument& document, const std::vector<int>& pages,
                                 const PageOptions& options)
{
    PdfDocumentInfo info;
    // The descriptions of the first printed page feed the title, which uses the claim number only
    // when that number is printed.
    std::array<QString, 2> first;
    if (!pages.empty())
        for (int i = 0; i < 2; ++i)
            first[size_t(i)] = document.pages[size_t(pages.front())].places[size_t(i)].text;
    info.title = PdfTitle(document.claim.bolSNR ? document.claim.SNR : QString(), first);
    info.author = options.author.trimmed();
    info.creator = PdfCreator();
    info.created = QDateTime::currentDateTime();
    info.pdfA = options.pdfA;
    // Pictures are listed in print order, upper before lower, and empty places are skipped.
    for (int k : pages)
        for (const CasePicture& place : document.pages[size_t(k)].places)
            if (place.holdsPicture())
                info.pictures.push_back({ReadPictureRecord(place.file), place.edit});
    return info;
}
