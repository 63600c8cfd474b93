// The main window's print commands.
#include "app/PrintController.h"

#include "app/frmThumb.h"
#include "case/CasePrint.h"
#include "print/PrinterOutput.h"
#include "print/PrinterSetup.h"
#include "print/SlotEvidence.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/FileNames.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/ProgramPointer.h"
#include "work/Work.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPrinter>
#include <QStatusBar>

#include <optional>

PrintController::PrintController(frmThumb& window)
    : QObject(&window), m_w(window), m_evidence(new SlotEvidence(window.Slots, this))
{
}

PrintController::~PrintController() = default;

void PrintController::PrintCaseCommand()
{
    CasePrintContext context;
    const PageOptions options = LoadPageOptions(m_w.settings());
    context.fill = CaseEvidenceFiller(options);
    // The PDF file names the case and every original printed, as a one-page PDF does.
    context.documentInfo = [this, options](const std::vector<int>& pages) {
        return CaseDocumentInfo(m_w.session().document(), pages, options);
    };
    context.parent = &m_w;
    context.caption = m_w.AppTitle;
    context.chosenPrinter = m_chosenPrinter;
    context.printerSetup = [this] { PrinterSetupCommand(); };
    const CaseDocument doc = m_w.session().document();
    PageState state{m_w.PrintCounter, {m_w.PrintWidth, m_w.PrintHeight}};
    int sent = 0;
    if (!::PrintCaseCommand(context, printer(), doc,
                            CaseFrame(doc, m_w.ImageVemmo->picture(), QDate::currentDate()), state, &sent))
        return;
    m_w.PrintCounter = state.PrintCounter;
    m_w.PrintWidth = state.size.PrintWidth;
    m_w.PrintHeight = state.size.PrintHeight;
    m_w.SBar->showMessage(CaseSentMessage(printer(), sent), 15000);
}

void PrintController::PreviewCaseCommand()
{
    if (m_w.session().pageCount() == 0) {
        MsgBox(&m_w, QString::fromUtf8("Der Fall hat noch keine Seite."), MsgIcon::Information,
               MsgButtons::Ok, m_w.AppTitle);
        return;
    }
    const CaseDocument doc = m_w.session().document();
    frmSeitenansicht preview(
        printer(), [this] { return pageContent(); },
        [this] {
            return PageState{m_w.PrintCounter, {m_w.PrintWidth, m_w.PrintHeight}};
        },
        &m_w);
    ShowCaseInPreview(preview, doc, CaseFrame(doc, m_w.ImageVemmo->picture(), QDate::currentDate()),
                      CaseEvidenceFiller(LoadPageOptions(m_w.settings())));
    preview.printHandler = [this] {
        const qint16 before = m_w.PrintCounter;
        PrintCaseCommand();
        return m_w.PrintCounter != before;
    };
    preview.exec();
}

QPrinter& PrintController::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The printer and paper chosen in an earlier run. A printer that has
        // gone since lends the system's default printer its measures; the
        // print command says that it is gone (CheckPrinter).
        const PrinterChoice stored = LoadPrinterChoice(m_w.settings());
        ApplyPrinterChoice(*m_printer, stored);
        m_chosenPrinter = stored.toPdf ? QString() : stored.printer;
    }
    return *m_printer;
}

void PrintController::PrinterSetupCommand()
{
    QPrinter& p = printer();
    bool confirmed = false;
    std::optional<PageOptions> options; // chosen in the dialog
    if (m_w.printerSetupHook) {
        confirmed = m_w.printerSetupHook(p);
    } else {
        PrinterSetupDialog dialog(p, &m_w);
        dialog.setPageOptions(LoadPageOptions(m_w.settings()));
        if (dialog.exec() == QDialog::Accepted) {
            dialog.applyTo(p);
            options = dialog.pageOptions();
            confirmed = true;
        }
    }
    // The choice holds from the next start on as well; cancelling changes nothing.
    if (!confirmed)
        return;
    const PrinterChoice chosen = CurrentPrinterChoice(p);
    m_chosenPrinter = chosen.printer;
    if (!SavePrinterChoice(m_w.settings(), chosen) || (options && !SavePageOptions(m_w.settings(), *options)))
        MsgBox(&m_w, "Es ist ein Fehler beim Speichern aufgetreten!", MsgIcon::Critical, MsgButtons::Ok,
               "Fehler");
}

void PrintController::PrintCommand()
{
    if (!m_w.slotHoldsPicture(0) && !m_w.slotHoldsPicture(1)) {
        MsgBox(&m_w, "Kein Bild zum Drucken!", MsgIcon::Warning, MsgButtons::Ok, "Pictavon");
        return;
    }
    waitForSlotPictures(); // the page is laid out from their pixels
    if (!m_w.slotPicturesWhole())
        return;
    QPrinter& p = printer();
    const PrinterCheck check = CheckPrinter(p, m_chosenPrinter);
    if (check.problem == PrinterProblem::SpoolerDown) {
        // The printer is set up; the set-up is no cure for a stopped print service.
        MsgBox(&m_w, PrinterProblemMessage(check), MsgIcon::Critical, MsgButtons::Ok, m_w.AppTitle);
        return;
    }
    if (check.problem != PrinterProblem::None) {
        // Nothing to print on, or the chosen printer gone: say so, and offer the
        // set-up (where another printer or a PDF file can be chosen).
        if (MsgBox(&m_w, PrinterProblemMessage(check), MsgIcon::Warning, MsgButtons::YesNo, m_w.AppTitle) ==
            MsgResult::Yes)
            PrinterSetupCommand();
        return;
    }
    // A photo changed on disk since it came into its slot: said before the page goes out.
    if (const QStringList changed = m_evidence->changedOriginals();
        !changed.isEmpty() && MsgBox(&m_w, ChangedOriginalsMessage(changed), MsgIcon::Warning,
                                     MsgButtons::YesNo, m_w.AppTitle) != MsgResult::Yes)
        return;
    // A shortened description or a blurred photo: said before the question.
    TellPageNotes(&m_w, p, pageContent(), PageState{m_w.PrintCounter, {m_w.PrintWidth, m_w.PrintHeight}});
    if (MsgBox(&m_w, "Bild jetzt drucken?", MsgIcon::Question, MsgButtons::YesNo, m_w.AppTitle) !=
        MsgResult::Yes)
        return;
    // A PDF file that is there already is replaced only when the user says so.
    // (By the name's bytes: a folder whose name is not UTF-8 included.)
    if (p.outputFormat() == QPrinter::PdfFormat && StatUserFile(p.outputFileName()).isFile &&
        MsgBox(&m_w,
               QString::fromUtf8("Die Datei „%1“ gibt es schon.\n\nSoll sie ersetzt werden?")
                   .arg(DisplayFileName(QDir::toNativeSeparators(p.outputFileName()))),
               MsgIcon::Question, MsgButtons::YesNo, m_w.AppTitle) != MsgResult::Yes)
        return;
    // A paused queue or one that takes no jobs is named before the page goes to it.
    if (!ConfirmQueueReady(&m_w, p, m_w.AppTitle))
        return;
    PrintPage();
}

PageContent PrintController::pageContent() const
{
    PageContent content;
    content.logo = m_w.ImageVemmo->picture();
    content.bolSNR = m_w.Claim.bolSNR;
    content.SNRText = m_w.Claim.SNRText;
    for (int i = 0; i < 2; ++i) {
        content.pictures[size_t(i)] = m_w.Slots.picture(i);
        content.descriptions[size_t(i)] = m_w.Slots.description(i);
    }
    m_evidence->fill(content, LoadPageOptions(m_w.settings())); // edits declared, originals identified
    return content;
}

void PrintController::waitForSlotPictures()
{
    const auto pending = [this] { return !m_w.Slots.picture(0).ready() || !m_w.Slots.picture(1).ready(); };
    if (!pending())
        return;
    const BusyPointer busy;
    // Looked at after every event (an arrival comes as one) and now and then:
    // a slot may take another picture meanwhile.
    Work::waitPainting([&pending](int) { return !pending(); });
}

void PrintController::PreviewCommand()
{
    waitForSlotPictures();
    if (!m_w.slotPicturesWhole())
        return;
    // Shows what the next print gives; prints and counts nothing itself.
    frmSeitenansicht preview(
        printer(), [this] { return pageContent(); },
        [this] {
            return PageState{m_w.PrintCounter, {m_w.PrintWidth, m_w.PrintHeight}};
        },
        &m_w);
    preview.printHandler = [this] {
        const qint16 before = m_w.PrintCounter;
        PrintCommand();
        return m_w.PrintCounter != before; // a page went out: the preview has done its work
    };
    preview.exec();
}

void PrintController::PrintPage()
{
    // The page takes a moment to be drawn and handed over: the busy pointer
    // says so (a message about a failure gets the pointer back).
    BusyPointer busy;
    // The window paints itself where the question was before the job opens.
    // No event loop runs here: a click made meanwhile waits until the page
    // has gone out, so the page holds exactly the pictures confirmed.
    m_w.repaint();
    const PageContent content = pageContent();
    const PdfDocumentInfo info =
        m_evidence->documentInfo(content, m_w.Claim.bolSNR ? m_w.Claim.SNR : QString(),
                                 LoadPageOptions(m_w.settings()), QDateTime::currentDateTime());
    PageState state{m_w.PrintCounter, {m_w.PrintWidth, m_w.PrintHeight}};
    QString why; // the file or the spooler's reason, when known
    const PrintOutcome result = PrintPageOnPrinter(
        printer(), content, state,
        [this, &busy, &why](PrintOutcome outcome) {
            busy.restore();
            if (outcome == PrintOutcome::InvalidPicture)
                MsgBox(&m_w, "Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!", MsgIcon::Critical,
                       MsgButtons::Ok, m_w.AppTitle);
            else
                MsgBox(&m_w, PrintFailedMessage(why), MsgIcon::Critical, MsgButtons::Ok, m_w.AppTitle);
        },
        nullptr, &why, &info);
    busy.restore();
    m_w.PrintCounter = state.PrintCounter;
    m_w.PrintWidth = state.size.PrintWidth;
    m_w.PrintHeight = state.size.PrintHeight;
    if (result == PrintOutcome::Printed)
        m_w.SBar->showMessage(PageSentMessage(printer()), 15000); // where the page went
}
