// The claim-number dialog driven as a user would: its controls, the load
// sequence, the handlers and storing the settings.
#include "toolkit/SettingsStore.h"
#include "print/frmSchadensNr.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Every dialog gets fixedToday, so the date in the composed text never depends on when the tests
// run.
const QDate Day(2026, 3, 5); // "today" in every test
TodayFunction fixedToday()
{
    return [] { return Day; };
}

// Select all and Backspace empty the box first; then the text is typed key by key, so the dialog
// reacts as to a user; empty text just leaves the box empty.
void typeInto(QLineEdit* box, const QString& text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClicks(box, text);
}

// Clicks near the left edge at mid-height rather than in the middle of the widget.
void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}
} // namespace

// QtTest runs init before and cleanup after every slot, so each test has its own settings file and
// message handler.
class TestFrmSchadensNr : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshDialog();
    void dateOff();
    void dateWithSeparator_data();
    void dateWithSeparator();
    void storedEmptySeparator();
    void cancelAppliesNothing_data();
    void cancelAppliesNothing();
    void focusInNumberAndEnterIsOk();
    void savedThenCancelledKeepsTheSaved();
    void untickingTheDate();
    void bolDateStoredTrue();
    void printTickbox();
    void savingWithTheDateTicked();
    void savingAnsweredNo();
    void failingStore();

private:
    QTemporaryDir m_dir;
    // Made anew in init for each test; held by unique_ptr so cleanup and savingWithTheDateTicked
    // can drop them and reopen the file.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<SettingsStore> m_store;
    QList<MsgBoxCall> m_messages;
    // The reply to Yes/No boxes: init sets Yes, savingAnsweredNo sets No.
    MsgResult m_answer = MsgResult::Yes;
};

void TestFrmSchadensNr::init()
{
    // A random number in the name gives each test an empty ini file in the shared directory.
    m_settings = std::make_unique<QSettings>(
        m_dir.filePath(QString("s%1.ini").arg(QRandomGenerator::global()->generate())), QSettings::IniFormat);
    m_store = std::make_unique<SettingsStore>(*m_settings);
    m_messages.clear();
    m_answer = MsgResult::Yes;
    // Records every box; Yes/No boxes get m_answer, all others Ok.
    SetMsgBoxHandler([this](const MsgBoxCall& call) {
        m_messages.append(call);
        return call.buttons == MsgButtons::YesNo ? m_answer : MsgResult::Ok;
    });
}

void TestFrmSchadensNr::cleanup()
{
    SetMsgBoxHandler({});
    // The store goes first because it was built on *m_settings.
    m_store.reset();
    m_settings.reset();
}

void TestFrmSchadensNr::freshDialog()
{
    // Caption, captions, sizes, both boxes unticked, separator "." disabled on grey.
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    // The dialog works on claim in place while open; "Pictavon" is the caption of its question box
    // (checked in savingWithTheDateTicked).
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    QCOMPARE(dialog.windowTitle(), QString("Schadensnummer eingeben ..."));
    // The size is given in twips and turned into pixels; minimum equal to maximum makes it fixed.
    QCOMPARE(dialog.size(), QSize(twips::toPxX(4665), twips::toPxY(2895)));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.windowFlags() & Qt::Tool);
    QVERIFY(!(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog.chkSNRdrucken->text(), QString("Schadensnummer. drucken"));
    QCOMPARE(dialog.ChkDatum->text(), QString("Datum in Schadensnummer"));
    QCOMPARE(dialog.Label1->text(), QString("Trennzeichen:"));
    QCOMPARE(dialog.lblSchadensNr->text(), QString("Schadensnummer:"));
    QCOMPARE(dialog.cmdOK->text(), QString("O&K"));
    QCOMPARE(dialog.cmdSave->text(), QString("Einstellung &speichern ..."));
    QCOMPARE(dialog.txtSchadensNr->geometry(), twips::toPx(210, 1815, 4230, 345));
    QCOMPARE(dialog.cmdSave->geometry(), twips::toPx(2565, 2340, 1890, 405));
    QVERIFY(!dialog.chkSNRdrucken->isChecked());
    QVERIFY(!dialog.ChkDatum->isChecked());
    QCOMPARE(dialog.txtSchadensNr->text(), QString());
    QCOMPARE(dialog.txtTrennzeichen->text(), QString("."));
    QCOMPARE(dialog.txtTrennzeichen->maxLength(), 1);
    QVERIFY(!dialog.txtTrennzeichen->isEnabled());
    // The disabled Trennzeichen box has a grey base; ticking the date makes it white (see
    // dateWithSeparator).
    QCOMPARE(dialog.txtTrennzeichen->palette().color(QPalette::Base), QColor(212, 208, 200));
    QCOMPARE(dialog.lblSNR->palette().color(QPalette::Window), QColor(255, 255, 192));
    QCOMPARE(dialog.lblSNR->frameShape(), QFrame::Box);
    QCOMPARE(dialog.lblSNR->text(), QString());
}

void TestFrmSchadensNr::dateOff()
{
    // Without the date SNRText is the claim number exactly.
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    typeInto(dialog.txtSchadensNr, "SN 2026/17");
    // Typing updates claim.SNR and lblSNR at once, but SNRText is only set by OK.
    QCOMPARE(claim.SNR, QString("SN 2026/17"));
    QCOMPARE(dialog.lblSNR->text(), QString("SN 2026/17"));
    QCOMPARE(claim.SNRText, QString()); // typing alone does not compose it
    click(dialog.cmdOK);
    QCOMPARE(claim.SNRText, QString("SN 2026/17"));
    QCOMPARE(claim.Trennzeichen, QString("."));
    QVERIFY(!dialog.isVisible());
}

void TestFrmSchadensNr::dateWithSeparator_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // Each row's separator replaces the dots of the day; an empty one drops them, so number, space
    // and eight digits remain.
    QTest::newRow("dash") << "-"
                          << "A-17 05-03-2026";
    QTest::newRow("empty removes the dots") << ""
                                            << "A-17 05032026";
    QTest::newRow("dot") << "."
                         << "A-17 05.03.2026";
}

void TestFrmSchadensNr::dateWithSeparator()
{
    // The date follows the number after one space, its dots replaced.
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    typeInto(dialog.txtSchadensNr, "A-17");
    // Ticking composes SNRText at once with the "." still in the box, before the separator is
    // retyped.
    click(dialog.ChkDatum);
    QVERIFY(dialog.ChkDatum->isChecked());
    QVERIFY(claim.bolDate);
    QVERIFY(dialog.txtTrennzeichen->isEnabled());
    QCOMPARE(dialog.txtTrennzeichen->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(claim.SNRText, QString("A-17 05.03.2026"));
    // Retyping the separator updates lblSNR and claim.Trennzeichen at once, before OK.
    typeInto(dialog.txtTrennzeichen, separator);
    QCOMPARE(dialog.txtTrennzeichen->text(), separator);
    QCOMPARE(dialog.lblSNR->text(), expected);
    QCOMPARE(claim.Trennzeichen, separator);
    click(dialog.cmdOK);
    QCOMPARE(claim.SNRText, expected);
    QCOMPARE(claim.Trennzeichen, separator);
}

void TestFrmSchadensNr::storedEmptySeparator()
{
    // A stored empty separator leaves the box at ".", so the date keeps its dots and OK stores ".".
    ClaimNumberSettings claim;
    claim.SNR = "B9";
    claim.bolDate = true;
    // A stored empty Trennzeichen differs from typing an empty one: the box shows "." and the dots
    // stay.
    claim.Trennzeichen = "";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    QCOMPARE(dialog.txtTrennzeichen->text(), QString("."));
    QCOMPARE(claim.SNRText, QString("B9 05.03.2026"));
    click(dialog.cmdOK);
    QCOMPARE(claim.SNRText, QString("B9 05.03.2026"));
    QCOMPARE(claim.Trennzeichen, QString("."));
}

void TestFrmSchadensNr::cancelAppliesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Esc") << true;
    QTest::newRow("close box") << false;
}

void TestFrmSchadensNr::cancelAppliesNothing()
{
    // Whatever was typed, ticked or unticked: Esc and the close box leave every
    // field as it was before the dialog opened, and nothing is stored.
    QFETCH(bool, escape);
    // Every field is set away from its default, so each restored value can be seen.
    ClaimNumberSettings claim;
    claim.bolSNR = true;
    claim.SNR = "ALT";
    claim.bolDate = true;
    claim.Trennzeichen = "-";
    claim.SNRText = "ALT 05-03-2026";
    // A copy of the values from before the dialog opened, for comparing after it is cancelled.
    const ClaimNumberSettings before = claim;
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    // Waits until the window is active, so the key clicks reach it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.txtSchadensNr, "NEU");
    typeInto(dialog.txtTrennzeichen, "/");
    click(dialog.chkSNRdrucken);
    click(dialog.ChkDatum);
    QCOMPARE(claim.SNR, QString("NEU")); // the dialog works on the fields while open
    // Esc in the number box or close(), which is what the close box does; both must end as
    // Rejected.
    if (escape)
        QTest::keyClick(dialog.txtSchadensNr, Qt::Key_Escape);
    else
        dialog.close();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(claim.SNR, before.SNR);
    QCOMPARE(claim.SNRText, before.SNRText);
    QCOMPARE(claim.bolSNR, before.bolSNR);
    QCOMPARE(claim.bolDate, before.bolDate);
    QCOMPARE(claim.Trennzeichen, before.Trennzeichen);
    // The "(none)" default shows that the SNR key was never written.
    QCOMPARE(m_store->get("SNR", "(none)"), QString("(none)"));
    // No question or error box was shown either.
    QVERIFY(m_messages.isEmpty());
}

void TestFrmSchadensNr::focusInNumberAndEnterIsOk()
{
    // The dialog opens with the focus in the number: typing and Enter apply it.
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The focus starts in the number box, so typed keys go there.
    QCOMPARE(QApplication::focusWidget(), dialog.txtSchadensNr);
    QTest::keyClicks(QApplication::focusWidget(), "S-2025-0815");
    // Return in the number box triggers OK and ends the dialog as Accepted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(claim.SNR, QString("S-2025-0815"));
    QCOMPARE(claim.SNRText, QString("S-2025-0815"));
}

void TestFrmSchadensNr::savedThenCancelledKeepsTheSaved()
{
    // "Einstellung speichern" puts the settings in use: a later Esc keeps them,
    // and the printed text is composed from them.
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.txtSchadensNr, "H8");
    click(dialog.ChkDatum);
    // Saving asks first; the handler answers Yes, and the saved values are the ones left in use
    // after Esc.
    click(dialog.cmdSave);
    typeInto(dialog.txtSchadensNr, "nicht gespeichert");
    QTest::keyClick(dialog.txtSchadensNr, Qt::Key_Escape);
    QCOMPARE(claim.SNR, QString("H8"));
    QVERIFY(claim.bolDate);
    QCOMPARE(claim.SNRText, QString("H8 05.03.2026"));
    // The store holds the saved number, not what was typed after saving.
    QCOMPARE(m_store->get("SNR", ""), QString("H8"));
}

void TestFrmSchadensNr::untickingTheDate()
{
    // Unticking makes SNRText the bare number at once; OK keeps it.
    ClaimNumberSettings claim;
    claim.SNR = "C3";
    claim.bolDate = true;
    claim.Trennzeichen = "-";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    QCOMPARE(claim.SNRText, QString("C3 05-03-2026"));
    // Unticking recomposes at once, without OK.
    click(dialog.ChkDatum);
    QVERIFY(!dialog.ChkDatum->isChecked());
    QCOMPARE(claim.SNRText, QString("C3"));
    QVERIFY(!claim.bolDate);
    QVERIFY(!dialog.txtTrennzeichen->isEnabled());
    QCOMPARE(dialog.txtTrennzeichen->palette().color(QPalette::Base), QColor(212, 208, 200));
    QCOMPARE(dialog.lblSNR->text(), QString("C3"));
    click(dialog.cmdOK);
    QCOMPARE(claim.SNRText, QString("C3"));
    QVERIFY(!claim.bolDate);
}

void TestFrmSchadensNr::bolDateStoredTrue()
{
    // Opening with bolDate true composes SNRText with today's date straight away.
    ClaimNumberSettings claim;
    claim.bolSNR = true;
    claim.SNR = "D4";
    claim.bolDate = true;
    claim.Trennzeichen = "/";
    // SNRText is stale here; the constructor alone, without show(), must compose it again with the
    // date and "/".
    claim.SNRText = "D4";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    QVERIFY(dialog.ChkDatum->isChecked());
    QVERIFY(dialog.chkSNRdrucken->isChecked());
    QVERIFY(dialog.txtTrennzeichen->isEnabled());
    QCOMPARE(dialog.txtTrennzeichen->text(), QString("/"));
    QCOMPARE(claim.SNRText, QString("D4 05/03/2026"));
    QCOMPARE(dialog.lblSNR->text(), QString("D4 05/03/2026"));
}

void TestFrmSchadensNr::printTickbox()
{
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    // Each click toggles claim.bolSNR at once.
    click(dialog.chkSNRdrucken);
    QVERIFY(claim.bolSNR);
    click(dialog.chkSNRdrucken);
    QVERIFY(!claim.bolSNR);
}

void TestFrmSchadensNr::savingWithTheDateTicked()
{
    // Asked first; stores SNR, bolDate, bolSNR, Trennzeichen; a fresh start reads them back.
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    {
        frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
        dialog.show();
        typeInto(dialog.txtSchadensNr, "E5");
        click(dialog.chkSNRdrucken);
        click(dialog.ChkDatum);
        typeInto(dialog.txtTrennzeichen, "-");
        click(dialog.cmdSave);
        QVERIFY(dialog.isVisible()); // stays open
    }
    // One box only: the question, with no message after a good save.
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages[0].text,
             QString("Wollen Sie die Einstellungen der Schadensnummer dauerhaft speichern?"));
    QCOMPARE(m_messages[0].icon, MsgIcon::Question);
    QCOMPARE(m_messages[0].buttons, MsgButtons::YesNo);
    QCOMPARE(m_messages[0].caption, QString("Pictavon"));

    const QString file = m_settings->fileName();
    // Dropping the store and QSettings writes the ini to disk before it is read again.
    m_store.reset();
    m_settings.reset();
    QSettings again(file, QSettings::IniFormat);
    // Everything is stored under the single group "Settings".
    QCOMPARE(again.childGroups(), QStringList{"Settings"});
    // Booleans are written as the text "True".
    QCOMPARE(again.value("Settings/bolDate").toString(), QString("True"));
    QCOMPARE(again.value("Settings/bolSNR").toString(), QString("True"));
    QCOMPARE(again.value("Settings/SNR").toString(), QString("E5"));
    QCOMPARE(again.value("Settings/Trennzeichen").toString(), QString("-"));
    // getBool reads "True" back as true.
    SettingsStore store(again);
    QVERIFY(store.getBool("bolDate", false));
}

void TestFrmSchadensNr::savingAnsweredNo()
{
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    // With No, nothing is written.
    m_answer = MsgResult::No;
    frmSchadensNr dialog(claim, *m_store, "Pictavon", fixedToday());
    dialog.show();
    typeInto(dialog.txtSchadensNr, "F6");
    click(dialog.cmdSave);
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_store->get("SNR", "(none)"), QString("(none)"));
}

void TestFrmSchadensNr::failingStore()
{
    // A store that cannot be written: "Fehler" with the stop icon, the dialog stays open.
    QFile blocker(m_dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings broken(m_dir.filePath("blocker/settings.ini"), QSettings::IniFormat);
    SettingsStore store(broken);
    ClaimNumberSettings claim;
    claim.Trennzeichen = ".";
    frmSchadensNr dialog(claim, store, "Pictavon", fixedToday());
    dialog.show();
    typeInto(dialog.txtSchadensNr, "G7");
    click(dialog.cmdSave);
    // The question (answered Yes), then the error box.
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages[1].text, QString("Es ist ein Fehler beim Speichern aufgetreten!"));
    QCOMPARE(m_messages[1].icon, MsgIcon::Critical);
    QCOMPARE(m_messages[1].buttons, MsgButtons::Ok);
    QCOMPARE(m_messages[1].caption, QString("Fehler"));
    QVERIFY(dialog.isVisible());
    // The typed number stays in claim although saving failed.
    QCOMPARE(claim.SNR, QString("G7"));
}

QTEST_MAIN(TestFrmSchadensNr)
#include "test_frmschadensnr.moc"
