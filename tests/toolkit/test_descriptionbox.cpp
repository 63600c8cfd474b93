// The description box fed as a user feeds it: typing, pasting and dropping
// beyond its 160 characters, Undo afterwards, Tab and Shift+Tab.
#include "toolkit/DescriptionBox.h"

#include <QApplication>
#include <QClipboard>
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
    QTest::addColumn<QString>("expectedEnd");
    QTest::newRow("empty box, 200 characters") << 0 << QString(200, QChar('p')) << QString(10, QChar('p'));
    QTest::newRow("150 there, 20 pasted: 10 taken")
        << 150 << QString("0123456789ABCDEFGHIJ") << "x0123456789";
    QTest::newRow("159 there: 1 taken") << 159 << QString("Hallo") << "xH";
    QTest::newRow("full box: nothing taken") << 160 << QString("Hallo") << "xx";
    QTest::newRow("line breaks count") << 157 << QString("a\nb\nc") << "xa\nb";
}

void TestDescriptionBox::pasteTakesWhatFits()
{
    QFETCH(int, already);
    QFETCH(QString, pasted);
    QFETCH(QString, expectedEnd);
    const QString before(already, QChar('x'));
    m_box->setText(before);
    m_box->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
    const QString t = m_box->text();
    QCOMPARE(t.size(), qMin(160, already + int(pasted.size())));
    QVERIFY2(t.startsWith(before), "the text already there stays");
    QVERIFY2(t.endsWith(expectedEnd), qPrintable(t.right(12)));
}

void TestDescriptionBox::dropTakesWhatFits()
{
    // A drop goes the same way as a paste.
    m_box->setText(QString(155, QChar('x')));
    QMimeData data;
    data.setText("1234567890");
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_box->viewport(), &enter);
    QCoreApplication::sendEvent(m_box->viewport(), &drop);
    QCOMPARE(m_box->text().size(), 160);
    QVERIFY(m_box->text().contains("12345"));
    QVERIFY(!m_box->text().contains("123456"));
}

void TestDescriptionBox::undoAfterRefusedInput()
{
    // Refused input leaves the undo history alone: Undo takes back the paste
    // and the typing before it, step by step.
    QTest::keyClicks(m_box, "Riss");
    QApplication::clipboard()->setText(QString(300, QChar('w')));
    QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_box->text().size(), 160);
    QTest::keyClicks(m_box, "zu viel");
    QCOMPARE(m_box->text().size(), 160);
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QString("Riss"));
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QString());
    QTest::keyClick(m_box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_box->text(), QString("Riss"));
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
