// The case file: the documented layout, write-read-write giving the same bytes,
// every field surviving, bad files refused with a German message naming the
// file and the problem while the case in hand stays as it was.
#include "../robustness/HostileFiles.h"
#include "session/CaseFile.h"
#include "toolkit/FileNames.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Builds the case most tests use: claim flags set, a UTC creation time with milliseconds, a folder
// name with umlauts, one page with both places filled, one page with only its upper place, and one
// slot place outside the pages. badFilesAreRefused compares against a second call, so this must
// return the same case every time.
CaseDocument sampleCase()
{
    CaseDocument d;
    d.claim.bolSNR = true;
    d.claim.SNR = QStringLiteral("SN-2026/0815");
    d.claim.bolDate = true;
    d.claim.Trennzeichen = QStringLiteral(".");
    // The 120 ms must survive a write and a read, since the round trip compares created exactly.
    d.created = QDateTime(QDate(2026, 12, 13), QTime(9, 30, 5, 120), QTimeZone::utc());
    d.folder = QStringLiteral("/home/gutachter/Schäden/Müller");

    CasePage first;
    first.places[0].file = QStringLiteral("/home/gutachter/Schäden/Müller/IMG_0001.JPG");
    // Newline, typographic quotes, backslash and tab all need escaping in JSON and must come back
    // unchanged.
    first.places[0].text = QStringLiteral("Riss in der Fassade,\n„links“ \\ unten\t(1 m)");
    first.places[0].size = 6'123'456;
    // The 3 ms part is expected on disk as ".003Z", as the layout test checks.
    first.places[0].modified = QDateTime(QDate(2026, 11, 2), QTime(14, 1, 2, 3), QTimeZone::utc());
    // 64 characters is the length of a hex SHA-256 digest; no file with this content exists.
    first.places[0].sha256 = QString(64, u'a');
    first.places[0].edit.adjustments.contrast = 70;
    first.places[0].edit.adjustments.colour = 20;
    first.places[0].edit.viewWidth = 812;
    // 0.1 + 0.2 and 2/3 have no exact binary form, so the byte-equal round trip shows that doubles
    // are written with enough digits to read back identical. The layout test expects this colour
    // 0x0000ff on disk as "#ff0000".
    first.places[0].edit.marks.append({MarkKind::Arrow, {0.125, 0.3}, {0.1 + 0.2, 2.0 / 3.0}, 0x0000ff, 3});
    first.places[0].edit.marks.append({MarkKind::Number, {0.5, 0.5}, {0.5, 0.5}, 0x00ff00, 1});
    // A Blackout mark covering the whole picture, from (0, 0) to (1, 1).
    first.places[0].edit.marks.append({MarkKind::Blackout, {0, 0}, {1, 1}, 0, 1});
    // This lower place has only a file name; its size stays at the default, which reads back as -1
    // (see theIssuesExampleIsRead).
    first.places[1].file = QStringLiteral("/home/gutachter/Schäden/Müller/IMG_0002.HEIC");
    d.pages.push_back(first);

    // The lower place stays empty, so the layout test expects this page to have no "lower" key.
    CasePage upperOnly;
    upperOnly.places[0].file = QStringLiteral("/tmp/Bild 3.wmf");
    upperOnly.places[0].text = QStringLiteral("Wasserschaden \u0001 Decke");
    d.pages.push_back(upperOnly);

    // Only the lower slot place is set, so "slots" is expected without an "upper" key.
    d.slotPlaces.places[1].file = QStringLiteral("/tmp/IMG_0004.jpg");
    d.slotPlaces.places[1].text = QStringLiteral("noch nicht im Fall");
    d.slotPlaces.places[1].edit.adjustments.saturation = 0;
    d.lowerNext = true;
    return d;
}
} // namespace

class TestCaseFile : public QObject
{
    Q_OBJECT

private slots:
    void layoutIsTheDocumentedOne();
    void roundTripKeepsEveryFieldAndEveryByte();
    void theIssuesExampleIsRead();
    void badFilesAreRefused_data();
    void badFilesAreRefused();
    void writingIsWholeOrNothing();
    void changedPhotosAreNoticed();
    void namesThatAreNotUtf8KeepTheirBytes_data();
    void namesThatAreNotUtf8KeepTheirBytes();
};

void TestCaseFile::layoutIsTheDocumentedOne()
{
    // Other programs read the file: format and version first, plain JSON, UTF-8.
    const QByteArray bytes = CaseToJson(sampleCase());
    // The byte-exact prefix fixes both the key order and the two-space indentation; reordering
    // keys in the writer fails here.
    QVERIFY(bytes.startsWith("{\n  \"format\": \"pictavon-case\",\n  \"version\": 1,\n  \"claim\": {"));
    QVERIFY(bytes.endsWith("}\n"));
    // The source literal holds raw UTF-8 bytes, so this finds the path only if it is written
    // unescaped.
    QVERIFY(bytes.contains("Schäden/Müller/IMG_0001.JPG")); // UTF-8, not \u escapes
    QJsonParseError e{};
    const QJsonObject o = QJsonDocument::fromJson(bytes, &e).object();
    QCOMPARE(e.error, QJsonParseError::NoError);
    QCOMPARE(o.value("claim").toObject().value("number").toString(), QStringLiteral("SN-2026/0815"));
    const QJsonObject upper = o.value("pages").toArray().at(0).toObject().value("upper").toObject();
    // toInteger reads the size as a 64-bit value rather than through an int.
    QCOMPARE(upper.value("size").toInteger(), 6'123'456);
    // Modification times are written as ISO 8601 in UTC, with milliseconds and a "Z" suffix.
    QCOMPARE(upper.value("modified").toString(), QStringLiteral("2026-11-02T14:01:02.003Z"));
    QCOMPARE(upper.value("edit").toObject().value("contrast").toInt(), 70);
    QCOMPARE(upper.value("edit").toObject().value("viewWidth").toInt(), 812);
    QCOMPARE(
        upper.value("edit").toObject().value("marks").toArray().at(0).toObject().value("color").toString(),
        QStringLiteral("#ff0000"));
    // An empty place is left out; an upper-only page has no "lower".
    QVERIFY(!o.value("pages").toArray().at(1).toObject().contains("lower"));
    // The slot place whose upper is empty leaves "upper" out entirely rather than writing an empty
    // object.
    QVERIFY(!o.value("slots").toObject().contains("upper"));
}

void TestCaseFile::roundTripKeepsEveryFieldAndEveryByte()
{
    // Write, read, write: the same case and the same bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Fall Müller.pictavon-case"));
    const CaseDocument original = sampleCase();
    // An empty string means success; any failure comes back as a message for the user.
    QCOMPARE(WriteCaseFile(path, original), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();

    CaseDocument read;
    QCOMPARE(ReadCaseFile(path, read), QString());
    QCOMPARE(read.pages.size(), original.pages.size());
    // These field-by-field checks come before the whole-case comparison, so a failure shows which
    // part differs.
    QCOMPARE(read.pages[0].places[0].edit, original.pages[0].places[0].edit);
    QCOMPARE(read.pages[0].places[0].text, original.pages[0].places[0].text);
    QCOMPARE(read.created, original.created);
    QVERIFY(read == original);
    // Writing the case that was read must reproduce the first file byte for byte.
    QCOMPARE(WriteCaseFile(path, read), QString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), first);

    // An empty case too.
    CaseDocument empty;
    // back starts out as the full sample, so the next comparison shows that reading replaces every
    // field instead of merging into what was there.
    CaseDocument back = original;
    // CaseFromJson parses bytes directly; the path is used only to name the file in messages.
    QCOMPARE(CaseFromJson(CaseToJson(empty), path, back), QString());
    QVERIFY(back == empty);
    QCOMPARE(CaseToJson(back), CaseToJson(empty));
}

void TestCaseFile::theIssuesExampleIsRead()
{
    // A hand-written file in the format's shortest form: no edit, size or time fields, one "lower"
    // that is null, and one that is an empty object.
    const QByteArray example = R"({"format": "pictavon-case", "version": 1,
 "claim": {"number": "SN-2026/0815", "withDate": true, "separator": "."},
 "pages": [{"upper": {"file": "/abs/path/IMG_0001.JPG", "text": "Riss in der Fassade"},
            "lower": {"file": "/abs/path/IMG_0002.HEIC", "text": ""}},
           {"upper": {"file": "/abs/path/IMG_0003.JPG", "text": "x"}, "lower": null},
           {"upper": {"file": "/abs/path/IMG_0004.JPG", "text": "y"}, "lower": {}}]})";
    CaseDocument d;
    QCOMPARE(CaseFromJson(example, QStringLiteral("a.json"), d), QString());
    QVERIFY(d.claim.bolSNR);
    QCOMPARE(d.claim.SNR, QStringLiteral("SN-2026/0815"));
    QVERIFY(d.claim.bolDate);
    QCOMPARE(d.claim.Trennzeichen, QStringLiteral("."));
    QCOMPARE(d.pages.size(), size_t(3));
    QCOMPARE(d.pages[0].places[1].file, QStringLiteral("/abs/path/IMG_0002.HEIC"));
    // A missing "edit" gives an empty edit recipe.
    QVERIFY(d.pages[0].places[0].edit.isEmpty());
    // A missing "size" reads as -1, meaning no size was recorded.
    QCOMPARE(d.pages[0].places[0].size, qint64(-1));
    // A null "lower" and an empty "lower" object both give a place without a picture.
    QVERIFY(!d.pages[1].places[1].holdsPicture());
    QVERIFY(!d.pages[2].places[1].holdsPicture());
    // Pictures are numbered across pages: page 0 holds two and page 1 holds one, so the upper
    // picture of page 2 is number 2 + 1 + 1 = 4.
    QCOMPARE(CasePictureNumber(d, 2, 0), 4);
}

void TestCaseFile::badFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem"); // part of the message after the file's name

    // A valid file from which the truncated inputs are cut.
    const QByteArray good = CaseToJson(sampleCase());
    QTest::newRow("empty") << QByteArray() << "Sie ist leer.";
    QTest::newRow("not JSON") << QByteArray("Schadensfall Müller\nBild 1: Riss\n")
                              << "keine gültige JSON-Datei";
    // Cutting at half ends the input in the middle of the JSON, so the parser runs out of data.
    QTest::newRow("truncated") << good.left(good.size() / 2) << "unvollständig";
    // Cutting just before "IMG_0001" ends the input inside an open string.
    QTest::newRow("truncated in a string") << good.left(good.indexOf("IMG_0001")) << "unvollständig";
    // A lone high byte inside a string makes the input invalid UTF-8, although the JSON syntax is
    // otherwise complete.
    QTest::newRow("not UTF-8") << QByteArray(R"({"format": "pictavon-case", "version": 1, "folder": "Sch)") +
                                      char(0xe4) + "den\"}"
                               << "UTF-8";
    // This is valid JSON, but the top level is an array rather than an object.
    QTest::newRow("array") << QByteArray("[1, 2]") << "keine Pictavon-Falldatei";
    QTest::newRow("other format") << QByteArray(R"({"format": "photo-album", "version": 1})")
                                  << "keine Pictavon-Falldatei (Format „photo-album“)";
    QTest::newRow("no format") << QByteArray(R"({"version": 1, "pages": []})") << "das Format fehlt";
    QTest::newRow("newer version") << QByteArray(R"({"format": "pictavon-case", "version": 2})")
                                   << "neueren Pictavon-Version (Falldatei-Version 2";
    // A version given as text is refused even though it reads "1".
    QTest::newRow("version as text") << QByteArray(R"({"format": "pictavon-case", "version": "1"})")
                                     << "Versionsnummer";
    QTest::newRow("pages not a list")
        << QByteArray(R"({"format": "pictavon-case", "version": 1, "pages": {}})")
        << "„pages“ ist keine Liste";
    // The message names the failing value by its path, including the list index; here it is the
    // second page.
    QTest::newRow("text a number") << QByteArray(
                                          R"({"format": "pictavon-case", "version": 1,
        "pages": [{"upper": {"file": "/a.jpg", "text": "x"}}, {"upper": {"file": "/b.jpg", "text": 5}}]})")
                                   << "„pages[1].upper.text“ ist kein Text";
    QTest::newRow("page a string") << QByteArray(
                                          R"({"format": "pictavon-case", "version": 1, "pages": ["/a.jpg"]})")
                                   << "„pages[0]“ ist kein Objekt";
    QTest::newRow("withDate a string")
        << QByteArray(R"({"format": "pictavon-case", "version": 1, "claim": {"withDate": "ja"}})")
        << "„claim.withDate“ ist kein Wahrheitswert";
    // Adjustments are accepted only as whole numbers from 0 to 100, so 150 is refused.
    QTest::newRow("contrast out of range")
        << QByteArray(R"({"format": "pictavon-case", "version": 1,
        "pages": [{"upper": {"file": "/a.jpg", "edit": {"contrast": 150}}}]})")
        << "„pages[0].upper.edit.contrast“ ist keine ganze Zahl von 0 bis 100";
    QTest::newRow("unknown mark") << QByteArray(R"({"format": "pictavon-case", "version": 1,
        "pages": [{"upper": {"file": "/a.jpg", "edit": {"marks": [{"kind": "star"}]}}}]})")
                                  << "„pages[0].upper.edit.marks[0].kind“ nennt keine bekannte Markierung";
    QTest::newRow("bad time") << QByteArray(
                                     R"({"format": "pictavon-case", "version": 1, "created": "gestern"})")
                              << "„created“ ist keine Zeitangabe";
}

void TestCaseFile::badFilesAreRefused()
{
    // The message names the file and the problem; the case in hand and the file stay as they were.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Fall Müller.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    // inHand starts filled, so comparing it with a fresh sample after the failed read shows that a
    // refused file changes nothing.
    CaseDocument inHand = sampleCase();
    const QString message = ReadCaseFile(path, inHand);
    // The message names the file by its name alone, not by its full path.
    QVERIFY2(
        message.startsWith(QStringLiteral("Die Falldatei „Fall Müller.json“ kann nicht gelesen werden.")),
        qPrintable(message));
    QVERIFY2(message.contains(problem), qPrintable(message));
    QVERIFY(inHand == sampleCase());
    // Reading the file again shows that the refused read neither rewrote nor truncated it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestCaseFile::writingIsWholeOrNothing()
{
    // A file that cannot be written leaves the earlier one as it was; a missing one is named.
    QTemporaryDir dir;
    CaseDocument d = sampleCase();
    const QString missing = dir.filePath(QStringLiteral("gibt es nicht.json"));
    // A missing file has its own complete message, without the "cannot be read" prefix.
    QCOMPARE(ReadCaseFile(missing, d),
             QStringLiteral("Die Falldatei „gibt es nicht.json“ gibt es nicht (mehr)."));
    QVERIFY(d == sampleCase());

    const QString path = dir.filePath(QStringLiteral("Fall.json"));
    QCOMPARE(WriteCaseFile(path, d), QString());
    // Writing into a folder that does not exist fails, and the message still names only the file's
    // name.
    const QString message =
        WriteCaseFile(dir.filePath(QStringLiteral("kein Ordner/Fall.json")), CaseDocument{});
    QVERIFY2(message.startsWith(QStringLiteral("Die Falldatei „Fall.json“ kann nicht geschrieben werden")),
             qPrintable(message));
    // With the folder's write permission removed, no file can be created or replaced in it, so the
    // next write must fail and leave Fall.json holding d.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QString refused = WriteCaseFile(path, CaseDocument{});
    // Permissions are restored before any check, so QTemporaryDir can still remove the folder if a
    // check fails.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Root ignores permission bits, so for root the write succeeds and the refusal cannot be
    // checked.
    if (::geteuid() != 0) // root writes anyway
        QVERIFY(!refused.isEmpty());
    CaseDocument back;
    QCOMPARE(ReadCaseFile(path, back), QString());
    if (::geteuid() != 0)
        QVERIFY(back == d);
    // Hidden is included so that a leftover dot-named temporary file would also be counted.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary file left
}

void TestCaseFile::changedPhotosAreNoticed()
{
    // Size, modification time and (asked for) content tell a photo changed since it was added.
    QTemporaryDir dir;
    CasePicture p;
    p.file = dir.filePath(QStringLiteral("Bild 1.jpg"));
    QFile file(p.file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("0123456789");
    file.close();
    // RecordFileState stores the file's current size, modification time and SHA-256 in p.
    RecordFileState(p);
    QCOMPARE(p.size, qint64(10));
    QVERIFY(p.modified.isValid());
    // The expected value is the SHA-256 of the ten bytes written above.
    QCOMPARE(p.sha256, QStringLiteral("84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882"));
    // Passing true asks for the content to be hashed and compared too.
    QCOMPARE(CheckFileState(p, true), PictureFileState::Same);

    CasePicture sameSize = p;
    // The size and time still match but the digest does not: without the content check the photo
    // counts as Same, and with it as Changed.
    sameSize.sha256 = QString(64, u'0');
    QCOMPARE(CheckFileState(sameSize, false), PictureFileState::Same);
    QCOMPARE(CheckFileState(sameSize, true), PictureFileState::Changed);

    // Appending one byte makes the file 11 bytes long against the recorded 10.
    QVERIFY(file.open(QIODevice::Append));
    file.write("x");
    file.close();
    QCOMPARE(CheckFileState(p), PictureFileState::Changed);
    // timeOnly matches the new size of 11, and its time is off by an hour, so the time alone has
    // to reveal the change.
    CasePicture timeOnly = p;
    timeOnly.size = 11;
    timeOnly.modified = timeOnly.modified.addSecs(-3600);
    QCOMPARE(CheckFileState(timeOnly), PictureFileState::Changed);

    QVERIFY(QFile::remove(p.file));
    QCOMPARE(CheckFileState(p), PictureFileState::Missing);
    CasePicture unknown;
    unknown.file = dir.filePath(QStringLiteral("Bild 2.jpg"));
    // A file that never existed counts as Missing, even though no state was ever recorded for it.
    QCOMPARE(CheckFileState(unknown), PictureFileState::Missing);
}

void TestCaseFile::namesThatAreNotUtf8KeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("folder"); // the photo folder's name, as bytes
    QTest::addColumn<QByteArray>("photo");  // the photo's name in it
    // The literal is split after \xe4 because a hex escape would otherwise also consume the hex
    // digits "de" that follow it.
    QTest::newRow("Latin-1 folder and photo") << QByteArray("Sch\xe4" "den") << QByteArray("M\xfcller 1.jpg");
    QTest::newRow("newline in the photo's name") << QByteArray("Fotos") << QByteArray("Riss\n\xe4.jpg");
    QTest::newRow("tab in the folder's name") << QByteArray("Sch\xe4" "den\t2") << QByteArray("Bild\t1.jpg");
}

void TestCaseFile::namesThatAreNotUtf8KeepTheirBytes()
{
    // A photo and folder named in bytes that are not UTF-8 are recorded,
    // checked and kept in the case file by their real bytes.
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, photo);
    QTemporaryDir dir;
    // The tree is removed through its raw bytes, on every exit from the test including a failed
    // check.
    const auto removal = qScopeGuard([&dir] { hostile::removeTree(QFile::encodeName(dir.path())); });
    // The paths are built as bytes and created with POSIX calls, so their names are not decoded
    // anywhere.
    const QByteArray folderBytes = QFile::encodeName(dir.path()) + '/' + folder;
    const QByteArray photoBytes = folderBytes + '/' + photo;
    QCOMPARE(::mkdir(folderBytes.constData(), 0700), 0);
    // O_EXCL makes the create fail if the name already exists.
    const int fd = ::open(photoBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "0123456789", 10), 10);
    ::close(fd);

    CaseDocument d;
    // FileNameFromBytes turns raw name bytes into the QString the case stores; FileNameBytes below
    // must return exactly the same bytes.
    d.folder = FileNameFromBytes(folderBytes);
    d.pages.push_back({});
    CasePicture& p = d.pages[0].places[0];
    p.file = FileNameFromBytes(photoBytes);
    p.text = QStringLiteral("Riss");
    RecordFileState(p);
    QCOMPARE(p.size, qint64(10));
    QVERIFY(p.modified.isValid());
    QCOMPARE(p.sha256, QStringLiteral("84d89877f0d4041efb6bf91a16f0248f2fd573e6af05c19f96bedb9f882f7882"));
    QCOMPARE(CheckFileState(p, true), PictureFileState::Same);

    // Written and read back: the same bytes, in a file that is valid UTF-8.
    const QByteArray json = CaseToJson(d);
    // Decoding and re-encoding leaves the bytes unchanged, which shows the file is valid UTF-8
    // even though the names are not.
    QVERIFY(QString::fromUtf8(json).toUtf8() == json);
    CaseDocument back;
    QCOMPARE(CaseFromJson(json, QStringLiteral("Fall.json"), back), QString());
    QCOMPARE(FileNameBytes(back.folder), folderBytes);
    QCOMPARE(FileNameBytes(back.pages[0].places[0].file), photoBytes);
    // Writing the case that was read back reproduces the JSON byte for byte.
    QCOMPARE(CaseToJson(back), json);
    QCOMPARE(CheckFileState(back.pages[0].places[0], true), PictureFileState::Same);

    // Shrinking the file to 4 bytes changes its recorded size of 10, so p now counts as Changed.
    QCOMPARE(::truncate(photoBytes.constData(), 4), 0);
    QCOMPARE(CheckFileState(p), PictureFileState::Changed);
    QCOMPARE(::unlink(photoBytes.constData()), 0);
    QCOMPARE(CheckFileState(p), PictureFileState::Missing);
}

// The tests run without a GUI application.
QTEST_GUILESS_MAIN(TestCaseFile)
#include "test_casefile.moc"
