// pictavon-page: prints one page (logo, claim number, rule, two pictures and
// their descriptions) to a PDF file through the program's own page code, on
// A4, A5, Letter or Legal, upright or landscape. The file is written whole or
// not at all; an earlier file of that name stays until the new one is complete.
#include "case/CasePrint.h"
#include "print/ClaimNumber.h"
#include "print/PictureRecord.h"
#include "print/PrinterOutput.h"
#include "print/frmSeitenansicht.h"
#include "toolkit/DataFolder.h"
#include "toolkit/FileNames.h"
#include "toolkit/PictureLoader.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

namespace
{

void fail(const QString& message)
{
    std::fprintf(stderr, "pictavon-page: %s\n", qPrintable(message));
}

// Reports how a slot's picture loaded; false (with the message written) when it cannot be printed.
bool loaded(const QString& path, const LoadResult& r, Picture& picture)
{
    switch (r.status) {
    case LoadStatus::Ok:
        picture = r.picture;
        return true;
    case LoadStatus::Unreadable:
        fail(DisplayFileName(path) + ": Die Datei kann nicht gelesen werden.");
        return false;
    case LoadStatus::InvalidPicture:
        fail(DisplayFileName(path) +
             QString::fromUtf8(": Die Datei ist beschädigt oder leer. Es wurde kein Bild geladen. "
                               "Druckvorgang wird abgebrochen!"));
        return false;
    case LoadStatus::TooLarge:
        fail(DisplayFileName(path) + QString::fromUtf8(": Die Datei ist zu groß. Es wurde kein Bild geladen. "
                                                       "Druckvorgang wird abgebrochen!"));
        return false;
    }
    return false;
}

// --case FILE: every page of the case file to the PDF file, as "Fall drucken …"
// prints it. A photo gone or changed since it was added is named and nothing is written.
int PrintCaseFile(const QString& path, QPrinter& printer, const PageOptions& options)
{
    CaseDocument document;
    if (const QString problem = ReadCaseFile(path, document); !problem.isEmpty()) {
        fail(problem);
        return 1;
    }
    const std::vector<CasePhotoProblem> problems = FindCasePhotoProblems(document);
    for (const CasePhotoProblem& problem : problems)
        fail(CasePhotoProblemText(problem));
    if (!problems.empty())
        return 1;
    const std::vector<int> pages = CasePagesToPrint(document);
    if (pages.empty()) {
        fail(QString::fromUtf8("Der Fall hat noch keine Seite zum Drucken!"));
        return 1;
    }
    QImage logo(":/pictavon/logo.png");
    if (logo.isNull())
        logo.load(ProgramDataFolder() + "/logo.png");
    PageState state;
    const PdfDocumentInfo info = CaseDocumentInfo(document, pages, options);
    const CasePrintResult result =
        PrintCaseOnPrinter(printer, document, pages, CaseFrame(document, Picture::fromImage(logo), QDate::currentDate()),
                           state, CaseEvidenceFiller(options), &info);
    if (result.outcome != PrintOutcome::Printed) {
        fail(printer.outputFileName() + ": " +
             QString(result.outcome == PrintOutcome::InvalidPicture ? result.why
                                                                    : PrintFailedMessage(result.why))
                 .replace("\n\n", " "));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no windows needed
    QGuiApplication app(argc, argv);
    Q_INIT_RESOURCE(pictavon);
    QGuiApplication::setApplicationName("pictavon-page");
    QGuiApplication::setApplicationVersion(PICTAVON_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Druckt eine Pictavon-Seite (Logo, Schadensnummer, Linie, zwei Bilder mit Beschreibung) "
        "als PDF-Datei.\n"
        "Die Schadensnummer wird gedruckt, wenn --claim angegeben ist; mit --claim-date folgt ihr das "
        "heutige Datum.\n"
        "Bilder ohne Beschreibung erhalten \"Bild 1\", \"Bild 2\".");
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {"upper", "Bild für die obere Position.", "FILE"},
        {"upper-text", "Beschreibung des oberen Bildes.", "TEXT"},
        {"lower", "Bild für die untere Position.", "FILE"},
        {"lower-text", "Beschreibung des unteren Bildes.", "TEXT"},
        {"claim", "Schadensnummer; wird gedruckt, wenn angegeben.", "NUMBER"},
        {"claim-date", "Das heutige Datum folgt der Schadensnummer."},
        {"separator", "Trennzeichen im Datum (Vorgabe \".\"; leer entfernt die Punkte).", "C", "."},
        {"pdf", "Die PDF-Datei, die geschrieben wird.", "OUT.pdf"},
        {"paper", "Papierformat: A4, A5, Letter oder Legal (Vorgabe A4).", "FORMAT", "A4"},
        {"landscape", "Querformat statt Hochformat."},
        {"evidence", "Bildnachweis unter jedem Bild: Dateiname, Aufnahmedatum, SHA-256 (12 Stellen)."},
        {"author", "Sachbearbeiter: Autor der PDF-Datei.", "NAME"},
        {"pdfa", QString::fromUtf8("PDF/A-1b für die Archivierung.")},
        {"case",
         QString::fromUtf8("Falldatei: alle Seiten des Falls in eine PDF-Datei, mit „Seite k von n“ "
                           "(statt --upper und --lower)."),
         "FILE"},
    });
    // The arguments by their bytes: a picture's name that is not UTF-8 opens
    // as it is written (Qt's own arguments() would replace those bytes).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << FileNameFromBytes(QByteArray(argv[i]));
    parser.process(arguments);

    if (!parser.isSet("pdf")) {
        fail("--pdf OUT.pdf fehlt (--help zeigt die Aufrufform).");
        return 2;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fail("Unbekanntes Argument: " + parser.positionalArguments().first());
        return 2;
    }

    const std::pair<const char*, QPageSize::PageSizeId> papers[] = {{"A4", QPageSize::A4},
                                                                    {"A5", QPageSize::A5},
                                                                    {"Letter", QPageSize::Letter},
                                                                    {"Legal", QPageSize::Legal}};
    const QString paperName = parser.value("paper");
    const auto paper = std::find_if(std::begin(papers), std::end(papers), [&](const auto& p) {
        return paperName.compare(QLatin1String(p.first), Qt::CaseInsensitive) == 0;
    });
    if (paper == std::end(papers)) {
        fail("Unbekanntes Papierformat: " + paperName + " (A4, A5, Letter oder Legal)");
        return 2;
    }

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(parser.value("pdf"));
    printer.setPageSize(QPageSize(paper->second));
    printer.setPageOrientation(parser.isSet("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setDocName("Pictavon");
    printer.setCreator("Pictavon");
    if (parser.isSet("case")) {
        // Edits are declared on the page, as the program does by default.
        PageOptions options;
        options.pictureRecord = parser.isSet("evidence");
        options.author = parser.value("author");
        options.pdfA = parser.isSet("pdfa");
        return PrintCaseFile(parser.value("case"), printer, options);
    }

    // The page's layout needs only the pictures' sizes: each photo is decoded
    // with no more pixels than it is printed with, both at the same time.
    const QSizeF printable = PrinterPrintTarget(printer).printableSize();
    PageContent content;
    const char* slotOptions[2] = {"upper", "lower"};
    const char* textOptions[2] = {"upper-text", "lower-text"};
    const std::array<LoadResult, 2> loads =
        LoadPicturesForPage({parser.value(slotOptions[0]), parser.value(slotOptions[1])}, printable);
    for (int i = 0; i < 2; ++i) {
        if (parser.isSet(slotOptions[i]) &&
            !loaded(parser.value(slotOptions[i]), loads[size_t(i)], content.pictures[size_t(i)]))
            return 1;
        content.descriptions[size_t(i)] = DisplayFileName(parser.value(textOptions[i]));
    }
    if (content.pictures[0].Width() <= 0 && content.pictures[1].Width() <= 0) {
        fail("Kein Bild zum Drucken! (--upper oder --lower angeben)");
        return 1;
    }

    QImage logo(":/pictavon/logo.png");
    if (logo.isNull())
        logo.load(ProgramDataFolder() + "/logo.png");
    content.logo = Picture::fromImage(logo);

    ClaimNumberSettings claim;
    claim.bolSNR = parser.isSet("claim");
    claim.SNR = DisplayFileName(parser.value("claim"));
    claim.bolDate = parser.isSet("claim-date");
    claim.Trennzeichen = parser.value("separator").left(1);
    content.bolSNR = claim.bolSNR;
    content.SNRText = startupSNRText(claim, QDate::currentDate());

    // The originals identified: on the page with --evidence, in the PDF's metadata always.
    PdfDocumentInfo info;
    for (int i = 0; i < 2; ++i) {
        if (!parser.isSet(slotOptions[i]))
            continue;
        PdfPicture picture;
        picture.record = ReadPictureRecord(parser.value(slotOptions[i]));
        if (parser.isSet("evidence"))
            content.records[size_t(i)] = PictureRecordText(picture.record);
        info.pictures.push_back(picture);
    }
    info.title = PdfTitle(claim.bolSNR ? claim.SNR : QString(), content.descriptions);
    info.author = parser.value("author").trimmed();
    info.creator = PdfCreator();
    info.created = QDateTime::currentDateTime();
    info.pdfA = parser.isSet("pdfa");

    PageState state;
    PageNotes notes;
    QString message;
    QString why; // the reason a file could not be written
    const PrintOutcome outcome = PrintPageOnPrinter(
        printer, content, state,
        [&](PrintOutcome o) {
            message = o == PrintOutcome::InvalidPicture
                          ? "Es wurde kein Bild geladen. Druckvorgang wird abgebrochen!"
                          : PrintFailedMessage(why).replace("\n\n", " ");
        },
        &notes, &why, &info);
    if (outcome != PrintOutcome::Printed) {
        fail(parser.value("pdf") + ": " + message);
        return 1;
    }
    // Nothing is shortened unseen: a description that did not fit is named.
    const char* slotNames[2] = {"oberen", "unteren"};
    for (int i = 0; i < 2; ++i)
        if (notes.descriptionCut[size_t(i)])
            fail(QString::fromUtf8("Hinweis: Die Beschreibung des %1 Bildes passt nicht ganz auf die Seite; "
                                   "sie endet gekürzt mit „…“.")
                     .arg(QString::fromLatin1(slotNames[i])));
    const QString blurred = BlurredPicturesNote(notes);
    if (!blurred.isEmpty())
        fail("Hinweis: " + blurred);
    return 0;
}
