// The maker file: defaults, tolerant reading of damaged or hostile content.
#include "views/MakerDetails.h"

#include <QTemporaryDir>
#include <QtTest>

// Qt Test case for the maker details; each private slot runs as one test, and parse runs once for
// every row that parse_data adds.
class TestMakerDetails : public QObject
{
    Q_OBJECT
private slots:
    void defaultsAreReservedExamples();
    void shippedFileHoldsTheDefaults();
    void missingFileGivesDefaults();
    void parse_data();
    void parse();
    void garbageGivesDefaults();
    void longValueIsCut();
    void readsAtMostTheLimit();
};

// The defaults are fixed sample values: a name with a set prefix, example web and mail addresses,
// phone and fax with the same number prefix, and no logo.
void TestMakerDetails::defaultsAreReservedExamples()
{
    const MakerDetails m = DefaultMakerDetails();
    QVERIFY(m.name.startsWith("Pictavon "));
    QCOMPARE(m.web, QString("https://www.example.org/"));
    QCOMPARE(m.mail, QString("support@example.org"));
    QVERIFY(m.phone.contains("030 23125-"));
    QVERIFY(m.fax.contains("030 23125-"));
    QVERIFY(m.logo.isEmpty());
}

void TestMakerDetails::shippedFileHoldsTheDefaults()
{
    // Loading the file that MakerDetailsFile names must give exactly DefaultMakerDetails, so the
    // file and the built-in defaults have to be changed together.
    QVERIFY(QFile::exists(MakerDetailsFile()));
    QCOMPARE(LoadMakerDetails(MakerDetailsFile()), DefaultMakerDetails());
}

void TestMakerDetails::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    // A name that does not exist and a path that is a directory both fall back to the defaults
    // instead of failing.
    QCOMPARE(LoadMakerDetails(dir.filePath("nicht-da.ini")), DefaultMakerDetails());
    QCOMPARE(LoadMakerDetails(dir.path()), DefaultMakerDetails()); // a folder
}

void TestMakerDetails::parse_data()
{
    // Each row gives the raw file bytes, the lowercase name of the one field to check, and the
    // text that field must hold.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    const QString web = DefaultMakerDetails().web;
    const QString mail = DefaultMakerDetails().mail;
    QTest::newRow("name") << QByteArray("[Maker]\nName=Muster 1999 - 2001\n") << "name"
                          << "Muster 1999 - 2001";
    QTest::newRow("keys without case, spaces, CRLF")
        << QByteArray("[maker]\r\n  sTrEeT =  Weg 2 \r\n") << "street"
        << "Weg 2";
    QTest::newRow("lines before any section") << QByteArray("Town=99999 Ort\n") << "town"
                                              << "99999 Ort";
    // The BOM row and the Latin-1 row both expect the same string, so the BOM is skipped and bytes
    // that are not valid UTF-8 are read as Latin-1, where the single byte 0xDF is ß.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF[Maker]\nStreet=Stra\xC3\x9F"
                                                  "e 3\n")
                                    << "street" << QString::fromUtf8("Straße 3");
    QTest::newRow("Latin-1 file") << QByteArray("[Maker]\nStreet=Stra\xDF"
                                                "e 3\n")
                                  << "street" << QString::fromUtf8("Straße 3");
    QTest::newRow("other section ignored")
        << QByteArray("[Other]\nName=Fremd\n") << "name" << DefaultMakerDetails().name;
    QTest::newRow("comments ignored")
        << QByteArray("[Maker]\n;Name=X\n#Name=Y\n") << "name" << DefaultMakerDetails().name;
    QTest::newRow("empty value empties the line") << QByteArray("[Maker]\nFax=\n") << "fax"
                                                  << "";
    // SOH, ESC and the tab are removed, but the printable "[31m" stays, so "1\t2" becomes "12".
    QTest::newRow("control characters dropped")
        << QByteArray("[Maker]\nPhone=Tel.\x01\x1b[31m 1\t2\n") << "phone"
        << "Tel.[31m 12";
    QTest::newRow("value keeps '=' signs") << QByteArray("[Maker]\nName=a=b\n") << "name"
                                           << "a=b";
    // Only the http URL is kept; javascript:, file:, a command line and an empty value all leave
    // the default web address.
    QTest::newRow("http web") << QByteArray("Web=http://example.net/x?y=1\n") << "web"
                              << "http://example.net/x?y=1";
    QTest::newRow("javascript web") << QByteArray("Web=javascript:alert(1)\n") << "web" << web;
    QTest::newRow("file web") << QByteArray("Web=file:///etc/passwd\n") << "web" << web;
    QTest::newRow("command as web") << QByteArray("Web=xterm -e rm\n") << "web" << web;
    QTest::newRow("empty web") << QByteArray("Web=\n") << "web" << web;
    // A mail value is kept only with exactly one @, no space and no ?-part; anything else leaves
    // the default.
    QTest::newRow("plain mail") << QByteArray("Mail=hilfe@example.net\n") << "mail"
                                << "hilfe@example.net";
    QTest::newRow("mail with extra header")
        << QByteArray("Mail=a@example.net?cc=b@example.net\n") << "mail" << mail;
    QTest::newRow("mail without @") << QByteArray("Mail=example.net\n") << "mail" << mail;
    QTest::newRow("mail with two @") << QByteArray("Mail=a@b@c\n") << "mail" << mail;
    QTest::newRow("mail with space") << QByteArray("Mail=a b@c\n") << "mail" << mail;
    // A bare file name is kept as the logo; a path that goes up a level or starts at the root
    // gives an empty logo.
    QTest::newRow("logo file name") << QByteArray("Logo=firma.png\n") << "logo"
                                    << "firma.png";
    QTest::newRow("logo path up") << QByteArray("Logo=../firma.png\n") << "logo"
                                  << "";
    QTest::newRow("logo absolute") << QByteArray("Logo=/etc/passwd\n") << "logo"
                                   << "";
}

// Maps a field name to its member so a row can name the field as text; an unknown name gives an
// empty string.
static QString field(const MakerDetails& m, const QString& name)
{
    const QHash<QString, QString> all = {{"name", m.name},   {"street", m.street}, {"town", m.town},
                                         {"phone", m.phone}, {"fax", m.fax},       {"web", m.web},
                                         {"mail", m.mail},   {"logo", m.logo}};
    return all.value(name);
}

void TestMakerDetails::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const MakerDetails m = ParseMakerDetails(text);
    QCOMPARE(::field(m, field), expected);
    // Every other entry keeps its default.
    const MakerDetails d = DefaultMakerDetails();
    // Each row may change only its own field, so every other field is compared against the
    // defaults.
    for (const char* f : {"name", "street", "town", "phone", "fax", "web", "mail", "logo"}) {
        if (f != field)
            QCOMPARE(::field(m, f), ::field(d, f));
    }
}

void TestMakerDetails::garbageGivesDefaults()
{
    // A linear congruential generator with a fixed seed makes the same 5000 bytes on every run;
    // '=' and '\n' become 'x', so no key=value line can form.
    QByteArray noise;
    quint32 x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        char c = char(x >> 16);
        noise.append(c == '=' || c == '\n' ? 'x' : c);
    }
    QCOMPARE(ParseMakerDetails(noise), DefaultMakerDetails());
    QCOMPARE(ParseMakerDetails(QByteArray()), DefaultMakerDetails());
    // The explicit length of 15 keeps the three NUL bytes after the 12 characters before them: an
    // unclosed section header, a line with an empty key and value, and a line of only '='.
    QCOMPARE(ParseMakerDetails(QByteArray("[Maker\n=\n==\n\0\0\0", 15)), DefaultMakerDetails());
}

void TestMakerDetails::longValueIsCut()
{
    const MakerDetails m = ParseMakerDetails("Name=" + QByteArray(5000, 'A'));
    // 5000 'A' characters are cut to exactly MaxValueLength.
    QCOMPARE(m.name.size(), MaxValueLength);
}

void TestMakerDetails::readsAtMostTheLimit()
{
    // A key beyond the first MaxFileBytes bytes is not read.
    QTemporaryDir dir;
    QFile f(dir.filePath("maker.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Town=1 Anfang\n");
    // MaxFileBytes comment characters push the Street line past the read limit, while the 14-byte
    // Town line lies inside it.
    f.write(QByteArray(MaxFileBytes, ';'));
    f.write("\nStreet=Ende\n");
    f.close();
    const MakerDetails m = LoadMakerDetails(f.fileName());
    QCOMPARE(m.town, QString("1 Anfang"));
    QCOMPARE(m.street, DefaultMakerDetails().street);
}

QTEST_GUILESS_MAIN(TestMakerDetails)
#include "test_makerdetails.moc"
