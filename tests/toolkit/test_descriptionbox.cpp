// The description box fed as a user feeds it: typing, pasting and dropping
// beyond its 160 characters (cut at a word boundary, the cut reported), the
// counter, Undo afterwards, Tab and Shift+Tab.
#include "toolkit/DescriptionBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QtTest>

class TestDescriptionBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void typingIntoAFullBoxIsRefused();
    void pasteTakesWhatFits_data();
    void pasteTakesWhatFits();
    void dropTakesWhatFits();
    void counterFollowsTheText();
    void captureDateIntoAFullBoxIsReported();
    void undoAfterRefusedInput();
    void textFromCodeIsCut();
    void tabMovesTheFocus();

private:
    std::unique_ptr<QWidget> m_window;
    DescriptionBox* m_box = nullptr;
    QLineEdit* m_before = nullptr;
    QLineEdit* m_after = nullptr;
};

void TestDescriptionBox::init()
{
    m_window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(m_window.get());
    m_before = new QLineEdit;
    m_box = new DescriptionBox(160);
    m_after = new QLineEdit;
    layout->addWidget(m_before);
    layout->addWidget(m_box);
    layout->addWidget(m_after);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_box->setFocus();
}

void TestDescriptionBox::typingIntoAFullBoxIsRefused()
{
    // A full box refuses further characters and line breaks; the text stays whole.
    const QString full = QString(159, QChar('a')) + "Z";
    QTest::keyClicks(m_box, full);
    QCOMPARE(m_box->text(), full);
    QTest::keyClicks(m_box, "xyz");
    QTest::keyClick(m_box, Qt::Key_Return);
    QCOMPARE(m_box->text(), full);
    // Typing in the middle does not push the end out either.
    QTest::keyClick(m_box, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(m_box, "q");
    QCOMPARE(m_box->text(), full);
    // With a selection the typed character replaces it.
    QTest::keyClick(m_box, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClicks(m_box, "b");
    QCOMPARE(m_box->text(), "b" + full.mid(1));
    // Deleting makes room again.
    QTest::keyClick(m_box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(m_box, Qt::Key_Backspace);
    QTest::keyClicks(m_box, "!");
    QCOMPARE(m_box->text().size(), 160);
    QVERIFY(m_box->text().endsWith("a!"));
}

void TestDescriptionBox::pasteTakesWhatFits_data()
{
    QTest::addColumn<int>("already");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("taken");
    QTest::addColumn<int>("dropped"); // -1: no cut reported
    QTest::newRow("fits whole") << 100 << QString("Riss in der Wand") << "Riss in der Wand" << -1;
    QTest::newRow("fits exactly") << 149 << QString("Wasserfleck") << "Wasserfleck" << -1;
    QTest::newRow("cut before the word that does not fit")
        << 140 << QString("Schaden an der Heizkörperverkleidung") << "Schaden an der" << 22;
    QTest::newRow("the space after the last word that fits") << 154 << QString("Delle oben") << "Delle" << 5;
    QTest::newRow("one word longer than the room: nothing")
        << 150 << QString("Heizkörperverkleidung") << "" << 21;
    QTest::newRow("200 characters without a space: nothing") << 0 << QString(200, QChar('p')) << "" << 200;
    QTest::newRow("full box: nothing") << 160 << QString("Hallo") << "" << 5;
    QTest::newRow("line breaks are boundaries")
        << 145 << QString("Tür\nFenster\nBoden") << "Tür\nFenster" << 6;
}

void TestDescriptionBox::pasteTakesWhatFits()
{
    // Of a paste that does not fit only whole words are taken, and the box says how much was left out.
    QFETCH(int, already);
    QFETCH(QString, pasted);
    QFETCH(QString, taken);
    QFETCH(int, dropped);
    const QString before(already, QChar('x'));
    m_box->setText(before);
    m_box->moveCursor(QTextCursor::End);
    QSignalSpy cut(m_box, &DescriptionBox::textCut);
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_box->text(), before + taken);
    QVERIFY(m_box->text().size() <= 160);
    if (dropped < 0) {
        QCOMPARE(cut.size(), 0);
    } else {
        QCOMPARE(cut.size(), 1);
        QCOMPARE(cut[0][0].toInt(), dropped);
    }
    QCOMPARE(m_box->counter()->text(), QString("%1/160").arg(m_box->text().size()));
}

void TestDescriptionBox::dropTakesWhatFits()
{
    // A drop goes the same way as a paste.
    m_box->setText(QString(150, QChar('x')));
    QSignalSpy cut(m_box, &DescriptionBox::textCut);
    QMimeData data;
    data.setText("Kratzer am Lack");
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_box->viewport(), &enter);
    QCoreApplication::sendEvent(m_box->viewport(), &drop);
    QCOMPARE(m_box->text().size(), 160);
    QVERIFY(m_box->text().contains("Kratzer am"));
    QVERIFY(!m_box->text().contains("Lack"));
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut[0][0].toInt(), 5);
}

void TestDescriptionBox::counterFollowsTheText()
{
    // The counter at the box's foot shows characters and the maximum, inside
    // the box, below the text; a full box's counter stands out.
    QCOMPARE(m_box->counter()->text(), QString("0/160"));
    QTest::keyClicks(m_box, "Riss");
    QCOMPARE(m_box->counter()->text(), QString("4/160"));
    m_box->setText(QString(170, QChar('c')));
    QCOMPARE(m_box->counter()->text(), QString("160/160"));
    const QColor full = m_box->counter()->palette().color(QPalette::WindowText);
    m_box->moveCursor(QTextCursor::End);
    QTest::keyClick(m_box, Qt::Key_Backspace);
    QCOMPARE(m_box->counter()->text(), QString("159/160"));
    QVERIFY(m_box->counter()->palette().color(QPalette::WindowText) != full); // red only when full
    QVERIFY(m_box->counter()->isVisible());
    QVERIFY(m_box->rect().contains(m_box->counter()->geometry()));
    QVERIFY(m_box->counter()->geometry().top() >= m_box->viewport()->geometry().bottom());
}

void TestDescriptionBox::captureDateIntoAFullBoxIsReported()
{
    // "Aufnahmedatum einfügen" into a box without room inserts nothing and says so.
    const QDateTime taken(QDate(2026, 5, 12), QTime(14, 32));
    m_box->setText(QString(150, QChar('x')));
    m_box->moveCursor(QTextCursor::End);
    QSignalSpy cut(m_box, &DescriptionBox::textCut);
    m_box->insertCaptureDate(taken);
    QCOMPARE(m_box->text(), QString(150, QChar('x')));
    QCOMPARE(cut.size(), 1);
    QCOMPARE(cut[0][0].toInt(), int(CaptureDateText(taken).size()));
    // With room for its first words they go in.
    m_box->setText(QString(130, QChar('x')));
    m_box->moveCursor(QTextCursor::End);
    m_box->insertCaptureDate(taken);
    QCOMPARE(m_box->text(), QString(130, QChar('x')) + "Aufgenommen am 12.05.2026 um");
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[1][0].toInt(), 6);
}

void TestDescriptionBox::undoAfterRefusedInput()
{
    // Refused input leaves the undo history alone: Undo takes back the paste
    // and the typing before it, step by step.
    QTest::keyClicks(m_box, "Risse!");
    QString words;
    while (words.size() < 300)
        words += "Wand ";
    QApplication::clipboard()->setText(words);
    QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_box->text().size(), 160); // "Risse!" and 31 words, the last one's space left out
    QTest::keyClicks(m_box, "zu viel");
    QCOMPARE(m_box->text().size(), 160);
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QString("Risse!"));
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QString());
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_box->text(), QString("Risse!"));
}

void TestDescriptionBox::textFromCodeIsCut()
{
    m_box->setText(QString(170, QChar('c')));
    QCOMPARE(m_box->text().size(), 160);
    m_box->setPlainText(QString(161, QChar('d')));
    QCOMPARE(m_box->text().size(), 160);
}

void TestDescriptionBox::tabMovesTheFocus()
{
    // Tab moves on and Shift+Tab back; no tab character goes into the text.
    QTest::keyClicks(m_box, "Delle");
    QTest::keyClick(m_box, Qt::Key_Tab);
    QTRY_VERIFY(m_after->hasFocus());
    QCOMPARE(m_box->text(), QString("Delle"));
    m_box->setFocus();
    QTest::keyClick(m_box, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(m_before->hasFocus());
    QVERIFY(!m_box->text().contains('\t'));
}

QTEST_MAIN(TestDescriptionBox)
#include "test_descriptionbox.moc"
