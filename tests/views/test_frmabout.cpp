// The about box (keys, web link, one instance, placement, outliving the main
// window) and the URLs the web and mail links hand to the desktop.
#include "app/frmThumb.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"
#include "views/ModFunktionen.h"
#include "views/frmAbout.h"
#include "views/modAPI.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

// Receives the URLs handed to the desktop instead of a browser or mail program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs in the order they were handed over; cleanup empties the list after each test.
    QList<QUrl> urls;
public slots:
    // Matches the slot signature QDesktopServices calls by the name "open".
    void open(const QUrl& url) { urls << url; }
};

// m_main is a bare window standing in as the parent of the about box; since Show keeps one box
// open at a time, cleanup closes it so that each test starts with none.
class TestFrmAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void showsTheMakerDetails();
    void keysClose_data();
    void keysClose();
    void underlineFlipsOnEveryMove();
    void webLinkUrl();
    void mailUrl_data();
    void mailUrl();
    void oneInstance();
    void centerForm_data();
    void centerForm();
    void centredOverTheMainWindow();
    void outlivesTheMainWindow();
    void commandBar();

private:
    // Only name and web differ from the defaults, so a test can tell fields taken from the passed
    // details from the default ones.
    MakerDetails maker() const
    {
        MakerDetails m = DefaultMakerDetails();
        m.name = "Testname 2001 - 2002";
        m.web = "https://www.example.org/seite";
        return m;
    }
    UrlCatcher m_catcher;
    // Shown once in initTestCase; outlivesTheMainWindow closes it and cleanup shows it again.
    QWidget m_main;
};

void TestFrmAbout::initTestCase()
{
    // No browser or mail program may start during the tests.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    m_main.resize(900, 600);
    m_main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_main));
}

void TestFrmAbout::cleanup()
{
    m_catcher.urls.clear();
    // Closing is not enough: QTRY_VERIFY runs the event loop until the closed box is released and
    // instance() is null.
    if (frmAbout* box = frmAbout::instance())
        box->close();
    QTRY_VERIFY(!frmAbout::instance());
    if (!m_main.isVisible())
        m_main.show();
}

void TestFrmAbout::cleanupTestCase()
{
    // The handlers point at m_catcher, so they are removed before the test object goes away.
    for (const char* scheme : {"http", "https", "mailto"})
        QDesktopServices::unsetUrlHandler(scheme);
}

void TestFrmAbout::showsTheMakerDetails()
{
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowTitle(), QString("Pictavon"));
    QVERIFY(!box->isModal());
    // Width and height come from twips; equal minimum and maximum sizes make the box fixed.
    QCOMPARE(box->size(), QSize(twips::toPxX(6900), twips::toPxY(3225)));
    QCOMPARE(box->minimumSize(), box->maximumSize());
    QVERIFY(!(box->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Label1's index order is not the on-screen order: 0 name, 1 fax, 2 town, 3 street, 4 phone.
    QCOMPARE(box->Label1(0)->text(), QString("Testname 2001 - 2002"));
    QCOMPARE(box->Label1(3)->text(), DefaultMakerDetails().street);
    QCOMPARE(box->Label1(2)->text(), DefaultMakerDetails().town);
    QCOMPARE(box->Label1(4)->text(), DefaultMakerDetails().phone);
    QCOMPARE(box->Label1(1)->text(), DefaultMakerDetails().fax);
    QCOMPARE(box->www->text(), QString("https://www.example.org/seite"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(box->Label1(i)->font().pointSizeF(), 9.75);
    QVERIFY(box->www->font().bold());
    QCOMPARE(box->www->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QVERIFY(!box->Picture1->pixmap().isNull());
    QVERIFY(box->cmdOK->isDefault());
    QCOMPARE(box->cmdOK->text(), QString("OK"));
    // The version, on the OK button's line and clear of it.
    QCOMPARE(box->lblVersion->text(), QString("Version " PICTAVON_VERSION));
    QVERIFY(box->lblVersion->isVisible());
    QVERIFY(!box->lblVersion->geometry().intersects(box->cmdOK->geometry()));
    QVERIFY(box->rect().contains(box->lblVersion->geometry()));
    // Optional: when the variable names a folder, the box is saved there as an image.
    if (qEnvironmentVariableIsSet("PICTAVON_SCREENSHOTS"))
        box->grab().save(qEnvironmentVariable("PICTAVON_SCREENSHOTS") + "/about.png");

    // The white not-xor separator leaves the frame's pixels as they are.
    const QImage frame = box->Frame2->grab().toImage();
    // The pixel on the line's middle row must match one 6 pixels above it in the frame, so the
    // 3-pixel line left the frame's colour as it was.
    const int y = box->Line1->geometry().center().y();
    QCOMPARE(box->Line1->penWidth(), 3);
    QCOMPARE(frame.pixelColor(frame.width() / 2, y), frame.pixelColor(frame.width() / 2, y - 6));
}

void TestFrmAbout::keysClose_data()
{
    QTest::addColumn<int>("key");
    // Return and keypad Enter are different Qt keys, so both are checked.
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
}

void TestFrmAbout::keysClose()
{
    QFETCH(int, key);
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QTest::keyClick(box, Qt::Key(key));
    // The box hides at once, but is released later, hence the waiting check below.
    QVERIFY(!box->isVisible());
    QTRY_VERIFY(!frmAbout::instance()); // closed boxes are released
    // Closing keys must not open the web link.
    QVERIFY(m_catcher.urls.isEmpty());
}

void TestFrmAbout::underlineFlipsOnEveryMove()
{
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QVERIFY(!box->www->font().underline());
    // Five moves at x = 17, 24, 31, 38, 45 inside the link: underline goes on at moves 1, 3 and 5
    // and off at 2 and 4, flipping on every move.
    for (int i = 1; i <= 5; ++i) {
        // Through the window, as the pointer moves across the link.
        QTest::mouseMove(box->windowHandle(), box->www->mapTo(box, QPoint(10 + 7 * i, 8)));
        QCOMPARE(box->www->font().underline(), i % 2 == 1);
    }
}

void TestFrmAbout::webLinkUrl()
{
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // A click inside the link hands exactly the web address over once and leaves the box open.
    QTest::mouseClick(box->www, Qt::LeftButton, {}, QPoint(20, 8));
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls[0].toString(), QString("https://www.example.org/seite"));
    QVERIFY(box->isVisible());
    // Without a handler of its own (none starts here) opening only fails quietly.
    QDesktopServices::unsetUrlHandler("https");
    // Only shows that the call returns without a handler; no URL is caught here.
    OpenWebPage(maker());
    // Restores the catcher for the tests that follow.
    QDesktopServices::setUrlHandler("https", &m_catcher, "open");
}

void TestFrmAbout::mailUrl_data()
{
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // The subject is the title; in fully encoded form a space becomes %20, as in the third row.
    QTest::newRow("default") << "support@example.org"
                             << "Pictavon"
                             << "mailto:support@example.org?Subject=Pictavon";
    QTest::newRow("other address") << "hilfe@example.net"
                                   << "Pictavon"
                                   << "mailto:hilfe@example.net?Subject=Pictavon";
    QTest::newRow("title with space") << "support@example.org"
                                      << "Pictavon 1"
                                      << "mailto:support@example.org?Subject=Pictavon%201";
}

void TestFrmAbout::mailUrl()
{
    QFETCH(QString, mail);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    MakerDetails m = DefaultMakerDetails();
    m.mail = mail;
    // MailUrl builds the URL without sending anything.
    QCOMPARE(MailUrl(m, title).toString(QUrl::FullyEncoded), expected);
    // Pretends a mail program exists; the scope guard resets the check even when a failing
    // QCOMPARE returns early.
    SetMailProgramCheck([] { return true; });
    const auto restore = qScopeGuard([] { SetMailProgramCheck({}); });
    QVERIFY(SendMail(m, title));
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls[0].toString(QUrl::FullyEncoded), expected);
    // Decoded, the query gives back the title as given, space and all.
    QCOMPARE(m_catcher.urls[0].query(QUrl::FullyDecoded), "Subject=" + title);
}

void TestFrmAbout::oneInstance()
{
    // While the box is open the command shows that same box without loading it
    // again; a box is loaded anew only after it was closed.
    frmAbout* first = frmAbout::Show(&m_main, "Pictavon", maker());
    // The box is moved by (37, 23) so that any repositioning by the second Show would show up.
    QVERIFY(QTest::qWaitForWindowExposed(first));
    first->move(first->pos() + QPoint(37, 23));
    const QPoint moved = first->pos();
    MakerDetails other = maker();
    other.name = "Anderer Name";
    // The second Show returns the same box and keeps its first title, name and position: new
    // details do not reach an open box.
    frmAbout* again = frmAbout::Show(&m_main, "Anderer Titel", other);
    QCOMPARE(again, first);
    QCOMPARE(again->windowTitle(), QString("Pictavon"));
    QCOMPARE(again->Label1(0)->text(), maker().name);
    QCOMPARE(again->pos(), moved);
    // Exactly one top-level widget is an about box.
    const QWidgetList windows = QApplication::topLevelWidgets();
    QCOMPARE(
        std::count_if(windows.begin(), windows.end(), [](QWidget* w) { return qobject_cast<frmAbout*>(w); }),
        1);

    // Once OK has closed and released the box, Show builds a new one from the new title and
    // details.
    QTest::mouseClick(first->cmdOK, Qt::LeftButton);
    QTRY_VERIFY(!frmAbout::instance());
    frmAbout* fresh = frmAbout::Show(&m_main, "Anderer Titel", other);
    QCOMPARE(fresh->windowTitle(), QString("Anderer Titel"));
    QCOMPARE(fresh->Label1(0)->text(), QString("Anderer Name"));
}

void TestFrmAbout::centerForm_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QPoint>("expected");
    // A 460 x 215 box on a 1600 x 1000 screen.
    QTest::newRow("main window at the left") << QRect(0, 0, 900, 700) << QPoint(220, 242);
    QTest::newRow("main window moved") << QRect(500, 200, 900, 700) << QPoint(720, 442);
    QTest::newRow("main window smaller than the box") << QRect(300, 300, 200, 100) << QPoint(170, 243);
    QTest::newRow("main window partly off the screen") << QRect(1400, 900, 900, 700) << QPoint(1140, 785);
    QTest::newRow("main window left of the screen") << QRect(-800, 100, 900, 700) << QPoint(0, 342);
}

void TestFrmAbout::centerForm()
{
    // Centred over the main window's outer rectangle, kept on its screen.
    QFETCH(QRect, mainFrame);
    // CenterFormPosition takes only rectangles and a size, so placement is checked without any
    // window.
    QFETCH(QPoint, expected);
    QCOMPARE(CenterFormPosition(mainFrame, QSize(460, 215), QRect(0, 0, 1600, 1000)), expected);
}

void TestFrmAbout::centredOverTheMainWindow()
{
    // The box opens over the main window, wherever that window is on its screen.
    const QRect screen = m_main.screen()->availableGeometry();
    // The main window is put near the screen's right edge, away from its centre, so centring on
    // the screen instead would fail.
    m_main.resize(600, 400);
    m_main.move(screen.x() + screen.width() - 650, screen.y() + 30);
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QPoint mainCentre = m_main.frameGeometry().center();
    const QPoint boxCentre = box->frameGeometry().center();
    const QRect mf = m_main.frameGeometry(), bf = box->frameGeometry();
    // Two pixels of slack allow for halving odd frame sizes; on failure both frames are printed.
    QVERIFY2((mainCentre - boxCentre).manhattanLength() <= 2,
             qPrintable(QString("main %1,%2 %3x%4, box %5,%6 %7x%8")
                            .arg(mf.x())
                            .arg(mf.y())
                            .arg(mf.width())
                            .arg(mf.height())
                            .arg(bf.x())
                            .arg(bf.y())
                            .arg(bf.width())
                            .arg(bf.height())));
}

void TestFrmAbout::outlivesTheMainWindow()
{
    // Counts whether the application believes its last window has closed.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    frmAbout* box = frmAbout::Show(&m_main, "Pictavon", maker());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // While the main window is visible the box is a transient of it.
    QCOMPARE(box->windowHandle()->transientParent(), m_main.windowHandle());
    // Closing the main window leaves the box open and drops the transient link, which returns once
    // the main window is shown again.
    m_main.close();
    QVERIFY(box->isVisible());
    QCOMPARE(lastClosed.count(), 0); // the program keeps running while the box is open
    QCOMPARE(box->windowHandle()->transientParent(), nullptr);
    m_main.show();
    QCOMPARE(box->windowHandle()->transientParent(), m_main.windowHandle());
}

void TestFrmAbout::commandBar()
{
    // Button 7 shows the about box without blocking, button 6 starts the mail
    // or, without a mail program, names the address.
    QTemporaryDir dir;
    // A real main window on a temporary settings file and folder, so the command buttons run as in
    // the program.
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    frmThumb main(settings, dir.path());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Button 7 returns with the box already visible, so it does not block; a second press keeps
    // the same box.
    main.commandButton(7);
    frmAbout* box = frmAbout::instance();
    QVERIFY(box);
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), main.AppTitle);
    main.commandButton(7);
    QCOMPARE(frmAbout::instance(), box);

    SetMailProgramCheck([] { return true; });
    const auto restore = qScopeGuard([] { SetMailProgramCheck({}); });
    // With a mail program the button hands over one mailto URL with the default address and the
    // title as subject.
    main.commandButton(6);
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls[0].toString(), QString("mailto:support@example.org?Subject=Pictavon"));

    // Without a mail program nothing is started, and a message gives the address to copy.
    QList<MsgBoxCall> messages;
    // Records each message instead of showing it, and answers Ok so that nothing waits for a user.
    SetMsgBoxHandler([&messages](const MsgBoxCall& call) {
        messages << call;
        return MsgResult::Ok;
    });
    const auto noHandler = qScopeGuard([] { SetMsgBoxHandler({}); });
    // Without a mail program the URL count stays at 1 and one message gives the address, captioned
    // with the main window's title.
    SetMailProgramCheck([] { return false; });
    main.commandButton(6);
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].text, QString("Es ist kein E-Mail-Programm eingerichtet. Die Adresse lautet "
                                       "support@example.org"));
    QCOMPARE(messages[0].caption, main.AppTitle);
    // Box and main window are closed so that no about box is left for later tests.
    box->close();
    QTRY_VERIFY(!frmAbout::instance());
    main.close();
}

QTEST_MAIN(TestFrmAbout)
#include "test_frmabout.moc"
