// The claim number's date text and composition.
#include "print/ClaimNumber.h"

#include <QLocale>
#include <QtTest>

// The slots are declared here and defined below; each _data slot feeds the slot of the same name.
class TestClaimNumber : public QObject
{
    Q_OBJECT
private slots:
    void dateText_data();
    void dateText();
    void dateTextIgnoresLocale();
    void startupText_data();
    void startupText();
};

void TestClaimNumber::dateText_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // Day and month are two digits with a leading zero, and the year has four. With an empty
    // separator this gives eight digits, e.g. 31122026.
    QTest::newRow("dots") << "." << QDate(2026, 3, 5) << "05.03.2026";
    QTest::newRow("dash") << "-" << QDate(2026, 3, 5) << "05-03-2026";
    QTest::newRow("empty removes the dots") << "" << QDate(2026, 12, 31) << "31122026";
    QTest::newRow("slash") << "/" << QDate(2027, 1, 9) << "09/01/2027";
}

void TestClaimNumber::dateText()
{
    QFETCH(QString, separator);
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(GetDateText(separator, date), text);
}

void TestClaimNumber::dateTextIgnoresLocale()
{
    // The German short form on every system locale.
    const QLocale before;
    // The four locales use different date orders and scripts, yet the text must not change. The
    // default locale is restored afterwards so that later tests run under the original locale.
    for (const char* name : {"en_US", "ja_JP", "ar_EG", "de_DE"}) {
        QLocale::setDefault(QLocale(name));
        QCOMPARE(GetDateText(".", QDate(2026, 3, 5)), QString("05.03.2026"));
    }
    QLocale::setDefault(before);
}

void TestClaimNumber::startupText_data()
{
    QTest::addColumn<bool>("bolDate");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("number only") << false << "SN-4711"
                                 << "."
                                 << "SN-4711";
    QTest::newRow("with date: one space between") << true << "SN-4711"
                                                  << "."
                                                  << "SN-4711 05.03.2026";
    QTest::newRow("with date, dash") << true << "SN-4711"
                                     << "-"
                                     << "SN-4711 05-03-2026";
    QTest::newRow("stored empty separator") << true << "SN-4711"
                                            << ""
                                            << "SN-4711 05032026";
    // The number already ends in a space, so no second space is added before the date.
    QTest::newRow("number ends in a space") << true << "SN-4711 "
                                            << "."
                                            << "SN-4711 05.03.2026";
    // A number that ends in the separator gets the date joined directly; at 741 a different last
    // sign still gets the space.
    QTest::newRow("number ends in the separator") << true << "S-2025-0815-"
                                                  << "-"
                                                  << "S-2025-0815-05-03-2026";
    QTest::newRow("number ends in another sign") << true << "S-2025-0815-"
                                                 << "."
                                                 << "S-2025-0815- 05.03.2026";
    // With an empty number the result is the date without a leading space.
    QTest::newRow("no number: the date alone") << true << ""
                                               << "."
                                               << "05.03.2026";
}

void TestClaimNumber::startupText()
{
    // Composed from the stored fields at start-up: the number, then the date when bolDate.
    QFETCH(bool, bolDate);
    QFETCH(QString, number);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    // bolSNR is always set here. The date is passed in, so the result does not depend on today's
    // date.
    ClaimNumberSettings claim;
    claim.bolSNR = true;
    claim.SNR = number;
    claim.bolDate = bolDate;
    claim.Trennzeichen = separator;
    QCOMPARE(startupSNRText(claim, QDate(2026, 3, 5)), text);
}

QTEST_GUILESS_MAIN(TestClaimNumber)
#include "test_claimnumber.moc"
