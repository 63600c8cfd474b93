// Printing the page on a QPrinter.
#include "print/PrinterOutput.h"

#include "toolkit/MsgBox.h"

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

// The part of the CUPS library's destination record that is read here; its
// layout is part of the library's stable interface.
struct CupsOption {
    char* name;
    char* value;
};
struct CupsDest {
    char* name;
    char* instance;
    int isDefault;
    int numOptions;
    CupsOption* options;
};

// Asks the spooler for queue `name`: its "printer-state" (5: stopped) and
// "printer-is-accepting-jobs". The CUPS library is used where it is installed
// (Qt's print plugin uses it too); the program does not link it.
PrinterQueueState askCups(const QString& name)
{
    PrinterQueueState state;
    void* cups = dlopen("libcups.so.2", RTLD_LAZY);
    if (!cups)
        return state;
    using GetNamedDest = CupsDest* (*)(void*, const char*, const char*);
    using GetOption = const char* (*)(const char*, int, CupsOption*);
    using FreeDests = void (*)(int, CupsDest*);
    const auto getNamedDest = reinterpret_cast<GetNamedDest>(dlsym(cups, "cupsGetNamedDest"));
    const auto getOption = reinterpret_cast<GetOption>(dlsym(cups, "cupsGetOption"));
    const auto freeDests = reinterpret_cast<FreeDests>(dlsym(cups, "cupsFreeDests"));
    if (getNamedDest && getOption && freeDests) {
        const QByteArray queue = name.toUtf8();
        if (CupsDest* dest = getNamedDest(nullptr, queue.constData(), nullptr)) {
            const char* printerState = getOption("printer-state", dest->numOptions, dest->options);
            const char* accepting = getOption("printer-is-accepting-jobs", dest->numOptions, dest->options);
            state.known = printerState || accepting;
            state.paused = printerState && qstrcmp(printerState, "5") == 0;
            state.rejecting = accepting && qstricmp(accepting, "false") == 0;
            freeDests(1, dest);
        }
    }
    dlclose(cups);
    return state;
}

std::function<PrinterQueueState(const QString&)>& queueStateHook()
{
    static std::function<PrinterQueueState(const QString&)> hook;
    return hook;
}

} // namespace

PrinterQueueState QueueState(const QString& name)
{
    return queueStateHook() ? queueStateHook()(name) : askCups(name);
}

void SetQueueStateHook(std::function<PrinterQueueState(const QString&)> hook)
{
    queueStateHook() = std::move(hook);
}

bool ConfirmQueueReady(QWidget* parent, const QPrinter& printer, const QString& caption)
{
    if (printer.outputFormat() != QPrinter::NativeFormat || QueueState(printer.printerName()).ready())
        return true;
    return MsgBox(parent,
                  QString::fromUtf8("Der Drucker „%1“ ist angehalten. Die Seite wird gedruckt, sobald er "
                                    "wieder bereit ist. Trotzdem senden?")
                      .arg(printer.printerName()),
                  MsgIcon::Question, MsgButtons::YesNo, caption) == MsgResult::Yes;
}

QString PageSentMessage(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return QString::fromUtf8("Seite als „%1“ gespeichert")
            .arg(QFileInfo(printer.outputFileName()).fileName());
    return QString::fromUtf8("Seite an „%1“ gesendet").arg(printer.printerName());
}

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
