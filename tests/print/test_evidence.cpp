// Photos as evidence: the edit declared under an edited picture, the record
// of the original (file name, capture date, SHA-256) under each picture, the
// PDF's metadata and PDF/A marker, and the warning for a photo changed since
// it came into its slot. Read back from the PDF with pdftotext, pdfinfo and
// exiftool where they are installed; the hashes checked against sha256sum.
#include "app/frmThumb.h"
#include "print/EditDeclaration.h"
#include "print/EvidenceLines.h"
#include "print/PdfMetadata.h"
#include "print/PictureRecord.h"
#include "print/PrinterOutput.h"
#include "print/PrinterSetup.h"
#include "print/RecordingPrintTarget.h"
#include "print/SlotEvidence.h"
#include "session/PreviewSlots.h"
#include "toolkit/CaptureDate.h"
#include "toolkit/FileHash.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace
{

// Every test reads its photos from this directory; initTestCase checks that dated.jpg is there, so
// a missing fixture set fails once at the start instead of in each slot.
const QString Fixtures = QStringLiteral(PICTAVON_TEST_DATA "/heif");

// The standard output of `program` with `args`; a null string when it is not installed or failed.
QString run(const QString& program, const QStringList& args)
{
    // Looking the program up first turns an absent tool into the same null result as a failed run;
    // callers then skip the test or compare against that empty string.
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess p;
    p.start(program, args);
    // A run that takes longer than 60 seconds or exits non-zero also gives a null string, so
    // callers cannot tell a failing tool from a missing one.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text with its lines' runs of spaces made one.
QString pdfText(const QString& pdf)
{
    // simplified() also joins the lines, so a description or record that pdftotext breaks across
    // lines still matches with contains(); the result is empty when pdftotext is missing.
    return run("pdftotext", {pdf, "-"}).simplified();
}

// Only the kind varies between marks; ends, colour and pen width are fixed, because the
// declaration counts marks by kind and ignores the rest.
EditMark mark(MarkKind kind)
{
    EditMark m;
    m.kind = kind;
    m.from = QPointF(0.1, 0.2);
    m.to = QPointF(0.3, 0.4);
    m.color = 0x0000FF; // red
    m.penWidth = 3;
    return m;
}

} // namespace

// QtTest runs these slots in the order they are declared, with initTestCase first; the data slots
// feed the slot of the same name without the suffix.
class TestEvidence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void declaration_data();
    void declaration();
    void declarationOnThePdf_data();
    void declarationOnThePdf();
    void evidenceLinesStayInTheirArea();
    void uprightPhotoWithBothLines();
    void pictureRecord_data();
    void pictureRecord();
    void pdfMetadata_data();
    void pdfMetadata();
    void changedOriginals_data();
    void changedOriginals();
    void printCommandWarnsOfChangedPhoto();
    void pageOptionsKept();

private:
    // One directory for the whole run, so the PDFs of different slots and rows sit side by side;
    // data-driven slots put the row tag or a flag in the file name to keep them apart.
    QTemporaryDir m_dir;
};

void TestEvidence::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(Fixtures + "/dated.jpg"));
}

// Each row pairs a recipe with the exact line expected; an empty expected string means no
// declaration at all. Rectangle and arrow count together as "2 Markierungen"; in the last row line
// and number also make 2 Markierungen, while the two blackouts are counted apart as "2
// Schwärzungen", and one blackout is singular.
void TestEvidence::declaration_data()
{
    QTest::addColumn<EditRecipe>("edit");
    QTest::addColumn<QString>("expected");
    EditRecipe none;
    QTest::newRow("unedited") << none << QString();
    EditRecipe contrast;
    contrast.adjustments.contrast = 62;
    QTest::newRow("contrast only") << contrast << QString("Bearbeitet: Kontrast");
    EditRecipe colourMarks;
    colourMarks.adjustments.colour = 30;
    colourMarks.marks = {mark(MarkKind::Rectangle), mark(MarkKind::Arrow)};
    QTest::newRow("colour and marks") << colourMarks << QString("Bearbeitet: Farbe, 2 Markierungen");
    EditRecipe blackout;
    blackout.marks = {mark(MarkKind::Blackout)};
    QTest::newRow("blacking out") << blackout << QString::fromUtf8("Bearbeitet: 1 Schwärzung");
    EditRecipe all;
    // All three sliders are moved, so the declaration names all three in its fixed order.
    all.adjustments = {80, 40, 10};
    all.marks = {mark(MarkKind::Line), mark(MarkKind::Blackout), mark(MarkKind::Blackout),
                 mark(MarkKind::Number)};
    QTest::newRow("everything")
        << all << QString::fromUtf8("Bearbeitet: Farbe, Kontrast, Sättigung, 2 Markierungen, 2 Schwärzungen");
}

void TestEvidence::declaration()
{
    // Any slider away from its start, any mark, any blacking out is declared; nothing else is.
    QFETCH(EditRecipe, edit);
    QFETCH(QString, expected);
    // The comparison is exact, so the order of the parts, the commas and singular or plural all
    // matter.
    QCOMPARE(EditDeclaration(edit), expected);
}

void TestEvidence::declarationOnThePdf_data()
{
    // The same rows again, so the PDF is checked against the same recipes and expected lines as
    // the plain declaration.
    declaration_data();
}

void TestEvidence::declarationOnThePdf()
{
    // The line comes out on the PDF under the edited picture, from the slot's own edit.
    QFETCH(EditRecipe, edit);
    QFETCH(QString, expected);
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    const QString photo = Fixtures + "/dated.jpg";
    const LoadResult load = LoadPicture(photo);
    QCOMPARE(load.status, LoadStatus::Ok);
    QTemporaryDir slotDir;
    // The slots keep their files in a directory of their own, apart from m_dir, and it is removed
    // when the row ends.
    PreviewSlots places(slotDir.path());
    places.put(0, load.picture, photo, "Wasserfleck an der Decke");
    // The unedited row leaves the slot as put, which must give an empty declaration.
    if (!edit.isEmpty())
        places.setEdited(0, load.picture, load.picture, edit);
    SlotEvidence evidence(places);
    PageContent content;
    content.logo = load.picture;
    content.pictures[0] = places.picture(0);
    content.descriptions[0] = places.description(0);
    // Default options have declareEdits on and pictureRecord off (checked in pageOptionsKept), so
    // fill sets the declaration from the slot's recipe but no record.
    evidence.fill(content, PageOptions());
    QCOMPARE(content.declarations[0], expected);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf =
        m_dir.filePath(QString("declared-%1.pdf").arg(QTest::currentDataTag()).replace(' ', '-'));
    printer.setOutputFileName(pdf);
    PageState state;
    // The page must come out as Printed before its text is read back; otherwise pdftotext would
    // read a missing or partial file.
    QCOMPARE(PrintPageOnPrinter(printer, content, state), PrintOutcome::Printed);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains("Wasserfleck an der Decke"), qPrintable(text));
    if (expected.isEmpty())
        QVERIFY2(!text.contains("Bearbeitet"), qPrintable(text));
    else
        QVERIFY2(text.contains(expected), qPrintable(text));
    QVERIFY(!text.contains("SHA-256")); // the record is off by default
}

void TestEvidence::evidenceLinesStayInTheirArea()
{
    // Under the upper picture the lines end where the lower box starts: a long description
    // gives way to them (shortened with "…"), and none of them reaches the lower picture.
    const LoadResult load = LoadPicture(Fixtures + "/dated.jpg");
    QCOMPARE(load.status, LoadStatus::Ok);
    PageContent content;
    content.logo = load.picture;
    content.pictures = {load.picture, load.picture};
    // Twenty copies are far longer than the area under the picture, so the description must be
    // cut, and descriptionCut[0] is checked below.
    content.descriptions[0] = QString("Riss im Putz neben der Tür zum Flur. ").repeated(20);
    content.declarations = {
        QString::fromUtf8("Bearbeitet: Kontrast, Sättigung, 2 Markierungen, 1 Schwärzung"),
        QString("Bearbeitet: Kontrast")};
    // Fixed record strings: only their placement is checked here, not their hash.
    content.records = {QString::fromUtf8("dated.jpg · Aufnahme 12.05.2026 14:32:07 · SHA-256 0123456789ab"),
                       QString::fromUtf8("dated.jpg · Aufnahme 12.05.2026 14:32:07 · SHA-256 0123456789ab")};
    RecordingPrintTarget metrics;
    // ComposePage against a RecordingPrintTarget gives the drawing operations without a printer;
    // the same target then measures each line with the font it was drawn in.
    const ComposedPage page = ComposePage(metrics, content, PageState());
    QCOMPARE(page.outcome, PrintOutcome::Printed);
    QVERIFY(page.notes.descriptionCut[0]);
    const QSizeF sheet = metrics.printableSize();
    const QRectF upperArea = DescriptionArea(0, sheet);
    int declarations = 0, records = 0;
    // Only text operations that look like evidence count: a declaration starts with "Bearbeitet",
    // a record contains "SHA-256".
    for (const PrintOp& op : page.ops) {
        if (op.kind != PrintOp::Kind::Text)
            continue;
        const bool evidence = op.text.startsWith("Bearbeitet") || op.text.contains("SHA-256");
        if (!evidence)
            continue;
        QCOMPARE(op.font.size, page::EvidenceFontSize);
        // The test takes the operation's position as the line's top-left corner and builds its box
        // from the measured width and line height.
        const QRectF line(op.pos, QSizeF(metrics.textWidth(op.font, op.text), metrics.lineHeight(op.font)));
        // One unit of slack on the right allows for rounding in the measured width.
        QVERIFY2(line.left() >= 0 && line.right() <= sheet.width() + 1, qPrintable(op.text));
        // Lines above the top of the lower picture belong to the upper one; their bottom may pass
        // the bottom of DescriptionArea(0) by at most half a unit.
        if (op.pos.y() < page::PictureTop[1])
            QVERIFY2(line.bottom() <= upperArea.bottom() + 0.5, qPrintable(QString::number(line.bottom())));
        declarations += op.text.startsWith("Bearbeitet") ? 1 : 0;
        records += op.text.contains("SHA-256") ? 1 : 0;
    }
    // Two of each: both pictures keep their declaration and record, so the long description gave
    // way rather than pushing a line out.
    QCOMPARE(declarations, 2);
    QCOMPARE(records, 2);
}

void TestEvidence::uprightPhotoWithBothLines()
{
    // An upright photo, edited, with the record switched on: under it the description, then
    // the declaration, then the record, on the PDF in that order.
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    // 900 wide by 1200 high, so the photo is upright; a photo made here carries no capture date,
    // which the record must show as unknown.
    QImage image(900, 1200, QImage::Format_RGB32);
    image.fill(QColor(150, 180, 210));
    QPainter painter(&image);
    painter.fillRect(100, 800, 700, 350, QColor(90, 60, 40));
    painter.end();
    // The space in the name checks that the record shows the file name as it stands.
    const QString photo = m_dir.filePath("Flur oben.jpg");
    QVERIFY(image.save(photo, "JPEG"));
    const LoadResult load = LoadPicture(photo);
    QCOMPARE(load.status, LoadStatus::Ok);
    QTemporaryDir slotDir;
    PreviewSlots places(slotDir.path());
    SlotEvidence evidence(places);
    // The spy is attached before put, so the read of the original started by put is caught;
    // QTRY_COMPARE waits until the signal has come once, and only then is the record filled.
    QSignalSpy read(&evidence, &SlotEvidence::originalRead);
    places.put(0, load.picture, photo, QString::fromUtf8("Feuchtigkeit an der Außenwand, Flur oben"));
    EditRecipe edit;
    edit.adjustments.contrast = 62;
    edit.adjustments.saturation = 70;
    edit.marks = {mark(MarkKind::Rectangle), mark(MarkKind::Arrow), mark(MarkKind::Blackout)};
    places.setEdited(0, load.picture, load.picture, edit);
    QTRY_COMPARE(read.count(), 1);

    PageOptions options;
    options.pictureRecord = true;
    PageContent content;
    // The logo comes from the resource, so this page looks like a real one when it is kept.
    content.logo = Picture::fromImage(QImage(":/pictavon/logo.png"));
    content.pictures[0] = places.picture(0);
    content.descriptions[0] = places.description(0);
    evidence.fill(content, options);
    const QString declaration =
        QString::fromUtf8("Bearbeitet: Kontrast, Sättigung, 2 Markierungen, 1 Schwärzung");
    QCOMPARE(content.declarations[0], declaration);
    // File name, "Aufnahmedatum unbekannt" because the JPEG made above has no capture date, then
    // the first 12 hex digits of DigestFile's SHA-256.
    const QString record = QString::fromUtf8("Flur oben.jpg · Aufnahmedatum unbekannt · SHA-256 ") +
                           DigestFile(photo).sha256.left(12);
    QCOMPARE(content.records[0], record);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = m_dir.filePath("upright.pdf");
    printer.setOutputFileName(pdf);
    PageState state;
    PageNotes notes;
    // The notes are returned through the pointer; this description is short enough that it must
    // not be cut.
    QCOMPARE(PrintPageOnPrinter(printer, content, state, {}, &notes), PrintOutcome::Printed);
    QVERIFY(!notes.descriptionCut[0]);
    const QString text = pdfText(pdf);
    // indexOf gives -1 for a missing string, so requiring description >= 0 and two strictly rising
    // positions fails if any of the three lines is missing or out of order.
    const qsizetype description = text.indexOf(content.descriptions[0]);
    QVERIFY2(description >= 0 && description < text.indexOf(declaration) &&
                 text.indexOf(declaration) < text.indexOf(record),
             qPrintable(text));
    // With PICTAVON_KEEP_PAGE set, the page is copied to that prefix plus "-evidence.pdf" so it
    // can be looked at by hand.
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        QFile::copy(pdf, qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-evidence.pdf");
}

void TestEvidence::pictureRecord_data()
{
    // The fixture's name and whether exiftool must find a DateTimeOriginal in it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("dated");
    QTest::newRow("JPEG with a capture date") << "dated.jpg" << true;
    QTest::newRow("JPEG without one") << "undated.jpg" << false;
    QTest::newRow("HEIC with a capture date") << "dated.heic" << true;
}

void TestEvidence::pictureRecord()
{
    // pictavon-page --evidence prints the file name, the date as the camera recorded it
    // (exiftool's reading) and the first 12 digits of sha256sum's hash.
    QFETCH(QString, file);
    QFETCH(bool, dated);
    const QString photo = Fixtures + "/" + file;
    // sha256sum prints the hash, spaces and the path; the part before the first space is the hash.
    const QString sum = run("sha256sum", {photo}).section(' ', 0, 0);
    // -s3 prints the bare value, so an undated file gives an empty string.
    const QString taken = run("exiftool", {"-s3", "-DateTimeOriginal", photo}).trimmed();
    // The skip comes after the runs because an empty sum means sha256sum is missing, while an
    // empty date is also the undated case, so exiftool is looked up separately.
    if (sum.isEmpty() || QStandardPaths::findExecutable("exiftool").isEmpty())
        QSKIP("sha256sum or exiftool is not installed");
    // Confirms the fixture itself: a capture date in exactly the rows marked as dated.
    QCOMPARE(taken.isEmpty(), !dated);
    const PictureRecord record = ReadPictureRecord(photo);
    QCOMPARE(record.sha256, sum);
    QCOMPARE(record.size, QFileInfo(photo).size());
    // exiftool writes "yyyy:MM:dd HH:mm:ss"; the record must show the same moment as "dd.MM.yyyy
    // HH:mm:ss", and nothing for an undated file.
    const QString shown =
        dated ? QDateTime::fromString(taken, "yyyy:MM:dd HH:mm:ss").toString("dd.MM.yyyy HH:mm:ss")
              : QString();
    QCOMPARE(RecordedDateText(record.captureDate), shown);
    // The whole line: file name, " · ", "Aufnahme" and the date or "Aufnahmedatum unbekannt", " ·
    // SHA-256 " and the first 12 digits of the hash.
    const QString line = file + QString::fromUtf8(" · ") +
                         (dated ? "Aufnahme " + shown : QString("Aufnahmedatum unbekannt")) +
                         QString::fromUtf8(" · SHA-256 ") + sum.left(12);
    QCOMPARE(PictureRecordText(record), line);

#ifdef PICTAVON_PAGE_TOOL
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    const QString pdf = m_dir.filePath("record-" + file + ".pdf");
    QProcess tool;
    // The page tool is given the photo as the upper picture with --evidence; its PDF must contain
    // the same line as PictureRecordText.
    tool.start(PICTAVON_PAGE_TOOL, {"--upper", photo, "--evidence", "--pdf", pdf});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(line), qPrintable(text));
    // Without --evidence no record.
    const QString plain = m_dir.filePath("plain-" + file + ".pdf");
    tool.start(PICTAVON_PAGE_TOOL, {"--upper", photo, "--pdf", plain});
    QVERIFY(tool.waitForFinished(60000));
    QCOMPARE(tool.exitCode(), 0);
    QVERIFY(!pdfText(plain).contains("SHA-256"));
#endif
}

void TestEvidence::pdfMetadata_data()
{
    // The tool's extra arguments, the expected title, the expected author (empty meaning no Author
    // line) and whether the PDF/A marker is expected.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::addColumn<bool>("pdfA");
    QTest::newRow("claim number, author, PDF/A")
        << QStringList{"--claim", "SN-2026/0815", "--author", QString::fromUtf8("Jörg Schäfer"), "--pdfa"}
        << "Schadensnummer SN-2026/0815" << QString::fromUtf8("Jörg Schäfer") << true;
    // Without a claim number the title is the first line of the upper description; what follows
    // the line break is left out.
    QTest::newRow("no claim number: the first description")
        << QStringList{"--upper-text", QString::fromUtf8("Küche, Wand links\nzweite Zeile")}
        << QString::fromUtf8("Küche, Wand links") << QString() << false;
}

void TestEvidence::pdfMetadata()
{
    // Title, author, creator and date in the document info (pdfinfo), the pictures in
    // the XMP (exiftool), and the PDF/A identification only where it was asked for.
#ifndef PICTAVON_PAGE_TOOL
    QSKIP("pictavon-page is not built");
#else
    QFETCH(QStringList, args);
    QFETCH(QString, title);
    QFETCH(QString, author);
    QFETCH(bool, pdfA);
    if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
        QStandardPaths::findExecutable("exiftool").isEmpty())
        QSKIP("pdfinfo or exiftool is not installed");
    const QString upper = Fixtures + "/dated.jpg", lower = Fixtures + "/undated.jpg";
    // One output file per row, told apart by the pdfA flag.
    const QString pdf = m_dir.filePath(QString("meta-%1.pdf").arg(pdfA));
    QProcess tool;
    // Both fixtures are placed, upper dated and lower undated; the row's arguments are appended.
    tool.start(PICTAVON_PAGE_TOOL, QStringList{"--upper", upper, "--lower", lower, "--pdf", pdf} + args);
    QVERIFY(tool.waitForFinished(60000));
    // On failure the tool's standard error becomes the message.
    QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

    const QString info = run("pdfinfo", {pdf});
    // The title is escaped so its characters match literally, and it must run up to the line's
    // end.
    QVERIFY2(info.contains(QRegularExpression("Title: +" + QRegularExpression::escape(title) + "\n")),
             qPrintable(info));
    // PICTAVON_VERSION is a string literal joined to the pattern at compile time.
    QVERIFY2(info.contains(QRegularExpression("Creator: +Pictavon " PICTAVON_VERSION "\n")),
             qPrintable(info));
    // The creation date is only checked to be there.
    QVERIFY2(info.contains(QRegularExpression("CreationDate: +\\S")), qPrintable(info));
    // With no author given, pdfinfo must show no Author line at all.
    if (author.isEmpty())
        QVERIFY2(!info.contains("Author:"), qPrintable(info));
    else
        QVERIFY2(info.contains(QRegularExpression("Author: +" + author + "\n")), qPrintable(info));

    // Every value of a field, the pictures' in print order, joined by "|".
    const QString xmp = run("exiftool", {"-a", "-s", "-XMP:all", pdf});
    // Collects the value of every line starting with the name, in exiftool's order; a field that
    // is absent gives an empty string, which the PDF/A checks rely on.
    const auto field = [&xmp](const QString& name) {
        QStringList values;
        auto all = QRegularExpression("^" + name + " *: ?(.*)$", QRegularExpression::MultilineOption)
                       .globalMatch(xmp);
        while (all.hasNext())
            values << all.next().captured(1);
        return values.join('|');
    };
    QCOMPARE(field("Title"), title);
    QCOMPARE(field("Creator"), author);
    QCOMPARE(field("CreatorTool"), QString("Pictavon " PICTAVON_VERSION));
    // Upper first, then lower: the print order.
    QCOMPARE(field("PicturesFileName"), QString("dated.jpg|undated.jpg"));
    const QString sums =
        run("sha256sum", {upper}).section(' ', 0, 0) + "|" + run("sha256sum", {lower}).section(' ', 0, 0);
    QCOMPARE(field("PicturesSha256"), sums);
    // The lower fixture has no capture date, so its value is empty and the joined string ends with
    // "|".
    QCOMPARE(field("PicturesCaptureDate"), QString("2026:05:12 14:32:07|"));
    // Neither picture was edited; the recipe still lists all three sliders at 50.
    QCOMPARE(field("PicturesEdits"), QString("Unbearbeitet|Unbearbeitet"));
    QCOMPARE(field("PicturesRecipe"),
             QString::fromUtf8("Farbe 50, Kontrast 50, Sättigung 50|Farbe 50, Kontrast 50, Sättigung 50"));
    // Part and Conformance appear only when --pdfa was given; otherwise the field is empty.
    QCOMPARE(field("Part"), pdfA ? QString("1") : QString());
    QCOMPARE(field("Conformance"), pdfA ? QString("B") : QString());
#endif
}

void TestEvidence::changedOriginals_data()
{
    // What happens to the photo after it came into its slot, and whether changedOriginals must
    // name it.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("warned");
    QTest::newRow("untouched") << "none" << false;
    QTest::newRow("touched, same content") << "touch" << false;
    QTest::newRow("rewritten") << "rewrite" << true;
    QTest::newRow("removed") << "remove" << true;
}

void TestEvidence::changedOriginals()
{
    // A photo whose content differs from when it came into its slot is named; a new
    // modification time alone is no change.
    QFETCH(QString, what);
    QFETCH(bool, warned);
    QTemporaryDir dir;
    const QString photo = dir.filePath("Schaden 1.jpg");
    // A copy in a temporary directory, so it can be touched, rewritten or removed without harming
    // the fixture.
    QVERIFY(QFile::copy(Fixtures + "/dated.jpg", photo));
    const LoadResult load = LoadPicture(photo);
    QTemporaryDir slotDir;
    PreviewSlots places(slotDir.path());
    SlotEvidence evidence(places);
    QSignalSpy read(&evidence, &SlotEvidence::originalRead);
    // Slot 1 is used; the first argument of the signal is the slot's index and is checked to be 1.
    places.put(1, load.picture, photo, QString());
    QTRY_COMPARE(read.count(), 1);
    QCOMPARE(read.first().first().toInt(), 1);
    // The stored record is the hash of the content as it came in, equal to the fixture's.
    QCOMPARE(evidence.original(1).record.sha256, DigestFile(Fixtures + "/dated.jpg").sha256);

    QFile file(photo);
    if (what == "touch") {
        QVERIFY(file.open(QIODevice::ReadWrite));
        // "touch": only the modification time moves a day ahead and the bytes stay the same, so no
        // warning is expected.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
        file.close();
    } else if (what == "rewrite") {
        QFile other(Fixtures + "/undated.jpg");
        // WriteOnly truncates the photo, which then holds undated.jpg's bytes: same name, other
        // content.
        QVERIFY(other.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly));
        file.write(other.readAll());
        file.close();
    } else if (what == "remove") {
        // "remove": a photo that is gone counts as changed.
        QVERIFY(file.remove());
    }
    // File names are returned, not paths.
    const QStringList changed = evidence.changedOriginals();
    QCOMPARE(changed, warned ? QStringList{"Schaden 1.jpg"} : QStringList());
}

void TestEvidence::printCommandWarnsOfChangedPhoto()
{
    // The main window's print command says that a photo changed before it asks to print;
    // answered No, no page goes out.
    QList<MsgBoxCall> calls;
    // Boxes with only OK get Ok; the print question and any text containing "verändert" get No;
    // every other question gets Yes.
    SetMsgBoxHandler([&](const MsgBoxCall& c) {
        calls.append(c);
        if (c.buttons == MsgButtons::Ok)
            return MsgResult::Ok;
        const bool stop = c.text == "Bild jetzt drucken?" || c.text.contains(QString::fromUtf8("verändert"));
        return stop ? MsgResult::No : MsgResult::Yes; // notes on the page are let pass
    });
    QTemporaryDir slotDir, dir;
    const QString photo = dir.filePath("Keller.jpg");
    QVERIFY(QFile::copy(Fixtures + "/dated.jpg", photo));
    QSettings settings(dir.filePath("cmd.ini"), QSettings::IniFormat);
    // The window gets a settings file and a slot directory of its own.
    frmThumb window(settings, slotDir.path());
    const QString pdf = dir.filePath("page.pdf");
    // Printing to a PDF file makes a printed page visible as a file, so its absence shows nothing
    // was printed.
    window.printer().setOutputFormat(QPrinter::PdfFormat);
    window.printer().setOutputFileName(pdf);
    window.Slots.put(0, LoadPicture(photo).picture, photo, "Keller");
    QVERIFY(Work::waitForIdle(Lane::Io, 30000)); // the photo as it came in is hashed
    QFile file(photo);
    QVERIFY(file.open(QIODevice::Append));
    // Appending bytes after the hash was taken changes the content, so the photo must be named.
    file.write("changed");
    file.close();

    // commandButton(2) is the print command under test here.
    window.commandButton(2);
    const auto warning = std::find_if(calls.begin(), calls.end(), [](const MsgBoxCall& c) {
        // Found by the exact message that ChangedOriginalsMessage builds for that one name.
        return c.text == ChangedOriginalsMessage({"Keller.jpg"});
    });
    QVERIFY(warning != calls.end());
    QVERIFY(
        warning->text.startsWith(QString::fromUtf8("Das Foto „Keller.jpg“ wurde verändert oder gelöscht")));
    QCOMPARE(warning->buttons, MsgButtons::YesNo);
    QCOMPARE(warning->icon, MsgIcon::Warning);
    // The warning must be the last box shown: after No, the print question never came.
    QCOMPARE(&calls.last(), &*warning); // answered No: not asked to print, nothing printed
    QVERIFY(!QFile::exists(pdf));

    // An unchanged photo is not named.
    calls.clear();
    // Slot 0 now holds the unchanged fixture instead of the changed copy; the print question is
    // then answered No by the handler, so again nothing is printed.
    window.Slots.put(0, LoadPicture(Fixtures + "/dated.jpg").picture, Fixtures + "/dated.jpg", "Keller");
    window.commandButton(2);
    QVERIFY(!calls.isEmpty());
    QVERIFY(std::none_of(calls.begin(), calls.end(), [](const MsgBoxCall& c) {
        return c.text.contains(QString::fromUtf8("verändert"));
    }));
    QCOMPARE(calls.last().text, QString("Bild jetzt drucken?"));
    // The handler is removed so it does not answer boxes outside this test.
    SetMsgBoxHandler({});
}

void TestEvidence::pageOptionsKept()
{
    // The choices of the set-up dialog are kept like the printer: the defaults, then what was chosen.
    QSettings settings(m_dir.filePath("options.ini"), QSettings::IniFormat);
    // A new ini file, so loading gives the defaults.
    SettingsStore store(settings);
    QCOMPARE(LoadPageOptions(store), PageOptions());
    // The defaults: declarations on, record and PDF/A off.
    QVERIFY(PageOptions().declareEdits && !PageOptions().pictureRecord && !PageOptions().pdfA);
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(m_dir.filePath("x.pdf"));
    PrinterSetupDialog dialog(printer);
    dialog.setPageOptions(LoadPageOptions(store));
    // With a PDF printer the PDF/A box is enabled.
    QVERIFY(dialog.chkPdfA->isEnabled());
    if (qEnvironmentVariableIsSet("PICTAVON_KEEP_PAGE"))
        dialog.grab().save(qEnvironmentVariable("PICTAVON_KEEP_PAGE") + "-evidence-setup.png");
    // Each click turns one default around, so the kept values differ from the defaults in all
    // three boxes.
    dialog.chkDeclareEdits->click();
    dialog.chkPictureRecord->click();
    dialog.chkPdfA->click();
    QTest::keyClicks(dialog.txtAuthor, "Erika Meier");
    // SavePageOptions reports whether the store could be written.
    QVERIFY(SavePageOptions(store, dialog.pageOptions()));
    const PageOptions kept = LoadPageOptions(store);
    QVERIFY(!kept.declareEdits && kept.pictureRecord && kept.pdfA);
    QCOMPARE(kept.author, QString("Erika Meier"));
}

QTEST_MAIN(TestEvidence)
#include "test_evidence.moc"
