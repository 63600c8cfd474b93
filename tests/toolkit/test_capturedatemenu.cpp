// "Aufnahmedatum einfügen" in a description box's context menu: the German
// text, when the item is offered, insertion at the cursor, and the length limit.
#include "toolkit/DescriptionBox.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

namespace
{

const QDateTime Taken(QDate(2026, 5, 12), QTime(14, 32, 7), Qt::UTC);

// Right-clicks the box as a user does and returns the menu that opened.
QMenu* openContextMenu(DescriptionBox& box)
{
    const QPoint pos(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, box.viewport()->mapToGlobal(pos));
    QApplication::sendEvent(box.viewport(), &event);
    const QList<QMenu*> menus = box.findChildren<QMenu*>();
    for (QMenu* m : menus)
        if (m->isVisible())
            return m;
    return nullptr;
}

QAction* dateItem(QMenu* menu)
{
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("Aufnahmedatum einfügen"))
            return a;
    return nullptr;
}

// Chooses the item with the mouse.
void choose(QMenu* menu, QAction* item)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

} // namespace

class TestCaptureDateMenu : public QObject
{
    Q_OBJECT
private slots:
    void germanText_data();
    void germanText();
    void offeredOnlyWithADate_data();
    void offeredOnlyWithADate();
    void insertsAtTheCursor();
    void countsAgainstTheLimit();
};

void TestCaptureDateMenu::germanText_data()
{
    QTest::addColumn<QDateTime>("taken");
    QTest::addColumn<QString>("text");
    QTest::newRow("afternoon") << Taken << "Aufgenommen am 12.05.2026 um 14:32";
    QTest::newRow("leading zeros, seconds dropped")
        << QDateTime(QDate(2025, 1, 3), QTime(7, 5, 59), Qt::UTC) << "Aufgenommen am 03.01.2025 um 07:05";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 12, 31), QTime(0, 0), Qt::UTC)
                              << "Aufgenommen am 31.12.2024 um 00:00";
}

void TestCaptureDateMenu::germanText()
{
    QFETCH(QDateTime, taken);
    QFETCH(QString, text);
    QCOMPARE(CaptureDateText(taken), text);
}

void TestCaptureDateMenu::offeredOnlyWithADate_data()
{
    QTest::addColumn<int>("source"); // 0 none, 1 invalid date (no picture or no date), 2 a date
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no source") << 0 << false;
    QTest::newRow("slot without picture or date") << 1 << false;
    QTest::newRow("photo with a date") << 2 << true;
}

void TestCaptureDateMenu::offeredOnlyWithADate()
{
    QFETCH(int, source);
    QFETCH(bool, enabled);
    DescriptionBox box(160);
    box.resize(300, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    int asked = 0;
    if (source > 0)
        box.setCaptureDateSource([&asked, source] {
            ++asked;
            return source == 2 ? Taken : QDateTime();
        });
    QMenu* menu = openContextMenu(box);
    QVERIFY(menu);
    QAction* item = dateItem(menu);
    QVERIFY(item);
    QCOMPARE(item->isEnabled(), enabled);
    QCOMPARE(asked, source > 0 ? 1 : 0); // asked anew each time the menu opens
    // The usual editing commands stay in the menu.
    QVERIFY(menu->actions().size() > 3);
    menu->close();
    QTRY_VERIFY(box.findChildren<QMenu*>().isEmpty()); // the menu deletes itself
}

void TestCaptureDateMenu::insertsAtTheCursor()
{
    DescriptionBox box(160);
    box.resize(300, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText("Wasserschaden Küche. Decke");
    box.setCaptureDateSource([] { return Taken; });
    QTextCursor c = box.textCursor();
    c.setPosition(21); // after "Wasserschaden Küche. "
    box.setTextCursor(c);
    QMenu* menu = openContextMenu(box);
    QVERIFY(menu);
    choose(menu, dateItem(menu));
    QCOMPARE(box.text(), QString("Wasserschaden Küche. Aufgenommen am 12.05.2026 um 14:32Decke"));
    QCOMPARE(box.textCursor().position(), 21 + 34);
    // A selection is replaced, as by a paste; one Undo takes it back.
    c = box.textCursor();
    c.setPosition(0);
    c.setPosition(13, QTextCursor::KeepAnchor);
    box.setTextCursor(c);
    box.insertCaptureDate(Taken);
    QVERIFY(box.text().startsWith("Aufgenommen am 12.05.2026 um 14:32 Küche."));
    box.undo();
    QVERIFY(box.text().startsWith("Wasserschaden Küche. Aufgenommen"));
}

void TestCaptureDateMenu::countsAgainstTheLimit()
{
    DescriptionBox box(160);
    box.resize(300, 80);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QString typed(140, QChar('x'));
    box.setText(typed);
    box.moveCursor(QTextCursor::End);
    box.setCaptureDateSource([] { return Taken; });
    QSignalSpy cut(&box, &DescriptionBox::textCut);
    QMenu* menu = openContextMenu(box);
    QVERIFY(menu);
    choose(menu, dateItem(menu));
    // Twenty characters were left: the words that fit go in, the typed text stays whole.
    QCOMPARE(box.text(), typed + QString("Aufgenommen am"));
    QCOMPARE(cut.size(), 1);
    // Six left: no word fits, nothing goes in, and the box says so.
    box.insertCaptureDate(Taken);
    QCOMPARE(box.text(), typed + QString("Aufgenommen am"));
    QCOMPARE(cut.size(), 2);
    QCOMPARE(cut[1][0].toInt(), int(CaptureDateText(Taken).size()));
}

QTEST_MAIN(TestCaptureDateMenu)
#include "test_capturedatemenu.moc"
