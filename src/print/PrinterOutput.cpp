// Printing the page on a QPrinter.
#include "print/PrinterOutput.h"

#include "print/SafeFileWriter.h"
#include "toolkit/FileNames.h"
#include "toolkit/MsgBox.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <dlfcn.h>

namespace
{

// Qt hands a finished page to CUPS and drops the spooler's answer. The answer
// to the last request of this thread stays readable from the CUPS library that
// Qt's print plugin has loaded: empty when the spooler took the job, else what
// it said (in the user's language where CUPS has it).
QString spoolerRefusal()
{
    void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return {}; // printing does not go through CUPS here
    using LastError = int (*)();
    using LastErrorString = const char* (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<LastErrorString>(dlsym(cups, "cupsLastErrorString"));
    const int status = lastError ? lastError() : 0;
    // IPP status codes from 0x0400 on are client and server errors.
    QString said;
    if (status < 0 || status >= 0x0400) {
        const char* text = lastErrorString ? lastErrorString() : nullptr;
        said = text && *text ? QString::fromUtf8(text).trimmed()
                             : QStringLiteral("IPP-Status 0x%1").arg(status, 4, 16, QLatin1Char('0'));
    }
    dlclose(cups);
    return said;
}

// Whether the CUPS scheduler takes a connection (a few seconds at most).
bool askSchedulerReachable()
{
    void* cups = dlopen("libcups.so.2", RTLD_LAZY);
    if (!cups)
        return false; // no CUPS: no print service
    using Server = const char* (*)();
    using Port = int (*)();
    using Encryption = int (*)();
    using Connect = void* (*)(const char*, int, void*, int, int, int, int, int*);
    using Close = void (*)(void*);
    const auto server = reinterpret_cast<Server>(dlsym(cups, "cupsServer"));
    const auto port = reinterpret_cast<Port>(dlsym(cups, "ippPort"));
    const auto encryption = reinterpret_cast<Encryption>(dlsym(cups, "cupsEncryption"));
    const auto connect = reinterpret_cast<Connect>(dlsym(cups, "httpConnect2"));
    const auto close = reinterpret_cast<Close>(dlsym(cups, "httpClose"));
    bool reachable = false;
    if (server && port && encryption && connect && close) {
        const int unspecifiedFamily = 0; // AF_UNSPEC
        if (void* http =
                connect(server(), port(), nullptr, unspecifiedFamily, encryption(), 1, 3000, nullptr)) {
            reachable = true;
            close(http);
        }
    }
    dlclose(cups);
    return reachable;
}

std::function<bool()>& reachableHook()
{
    static std::function<bool()> hook;
    return hook;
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

bool SpoolerReachable()
{
    return reachableHook() ? reachableHook()() : askSchedulerReachable();
}

void SetSpoolerReachableHook(std::function<bool()> hook)
{
    reachableHook() = std::move(hook);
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
            .arg(DisplayFileName(QFileInfo(printer.outputFileName()).fileName()));
    return QString::fromUtf8("Seite an „%1“ gesendet").arg(printer.printerName());
}

PrinterPrintTarget::PrinterPrintTarget(QPrinter& printer) : PainterPrintTarget(printer), m_printer(printer)
{
    setMaxRasterDpi(page::MaxRasterPpi);
}

PrinterPrintTarget::~PrinterPrintTarget() = default;

QString PrinterPrintTarget::fileFailure() const
{
    QString text = QString::fromUtf8("Die Datei „%1“ konnte nicht geschrieben werden. %2")
                       .arg(DisplayFileName(QDir::toNativeSeparators(m_file->target())), m_file->reason());
    if (m_file->replacing())
        text += QString::fromUtf8(" Die bisherige Datei ist unverändert.");
    return text;
}

bool PrinterPrintTarget::beginJob(QPainter& painter)
{
    m_failure.clear();
    m_pdf.reset();
    m_drawn.reset();
    m_file.reset();
    if (m_printer.outputFormat() == QPrinter::NativeFormat && !m_printer.isValid())
        return false; // no printer
    if (m_printer.outputFormat() != QPrinter::PdfFormat)
        return painter.begin(&m_printer);
    if (m_printer.outputFileName().isEmpty())
        return false; // PDF output without a file
    // The printer's own PDF output writes straight into the file and drops
    // every write error: the page goes through a writer of our own instead,
    // with the printer's paper, margins and resolution.
    m_file = std::make_unique<SafeFileWriter>(m_printer.outputFileName());
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_failure = fileFailure();
        return false;
    }
    if (m_info) {
        // Drawn in memory first: the document info is added to the finished file.
        m_drawn = std::make_unique<QBuffer>();
        m_drawn->open(QIODevice::WriteOnly);
        m_pdf = std::make_unique<QPdfWriter>(m_drawn.get());
    } else {
        m_pdf = std::make_unique<QPdfWriter>(m_file.get());
    }
    m_pdf->setPageLayout(m_printer.pageLayout());
    m_pdf->setResolution(m_printer.resolution());
    m_pdf->setTitle(m_info ? m_info->title : m_printer.docName());
    m_pdf->setCreator(m_info ? m_info->creator : m_printer.creator());
    m_pdf->setPdfVersion(m_info && m_info->pdfA ? QPagedPaintDevice::PdfVersion_A1b : m_printer.pdfVersion());
    if (m_info)
        m_pdf->setDocumentXmpMetadata(PdfXmp(*m_info));
    if (!painter.begin(m_pdf.get())) {
        m_pdf.reset();
        m_file->discard();
        return false;
    }
    return true;
}

bool PrinterPrintTarget::endJob(QPainter& painter)
{
    if (m_pdf) {
        const bool drawn = painter.end();
        m_pdf.reset();
        if (!drawn) {
            m_drawn.reset();
            m_file->discard();
            return false;
        }
        if (m_drawn) {
            QByteArray pdf = m_drawn->buffer();
            m_drawn.reset();
            AddPdfDocumentInfo(pdf, *m_info);
            m_file->write(pdf); // a failed write is told by the commit
        }
        if (!m_file->commit()) {
            m_failure = fileFailure();
            return false;
        }
        return true;
    }
    if (!painter.end() || m_printer.printerState() == QPrinter::Error ||
        m_printer.printerState() == QPrinter::Aborted)
        return false;
    const QString refused = spoolerRefusal();
    if (refused.isEmpty())
        return true;
    // A queue deleted or a scheduler stopped since the page was asked for gives
    // the spooler's answer to whatever it tried last: what happened is asked anew.
    const QString name = m_printer.printerName();
    if (!SpoolerReachable())
        m_failure = QString::fromUtf8(
                        "Der Druckdienst ist nicht erreichbar; die Seite ging nicht an den Drucker „%1“.")
                        .arg(name);
    else if (!QueueState(name).known)
        m_failure = QString::fromUtf8("Der Drucker „%1“ ist nicht mehr eingerichtet.").arg(name);
    else
        m_failure =
            QString::fromUtf8("Der Drucker „%1“ hat die Seite nicht angenommen. Der Druckdienst meldet: %2")
                .arg(name, refused);
    return false;
}

void PrinterPrintTarget::abortJob(QPainter& painter)
{
    if (m_pdf) {
        painter.end();
        m_pdf.reset();
        m_file->discard();
        return;
    }
    if (painter.isActive()) {
        m_printer.abort();
        painter.end();
    }
}

PrintOutcome PrintPageOnPrinter(QPrinter& printer, const PageContent& content, PageState& state,
                                const std::function<void(PrintOutcome)>& report, PageNotes* notes,
                                QString* why, const PdfDocumentInfo* info)
{
    PrinterPrintTarget target(printer);
    if (info)
        target.setDocumentInfo(*info);
    PrintSurface surface(target);
    return PrintPage(
        surface, content, state,
        [&](PrintOutcome outcome) {
            if (why)
                *why = target.failure();
            if (report)
                report(outcome);
        },
        notes);
}

QString PrintFailedMessage(const QString& why)
{
    const QString failed = QStringLiteral("Die Seite konnte nicht gedruckt werden.");
    return why.isEmpty() ? failed : failed + "\n\n" + why;
}
