// Window placement under a real window manager: the main window is closed and
// opened again five times on an X server with openbox, which gives it a frame.
// The stored size is the outer size; it must not grow by the frame on each
// restart, and the window must come back where it was. The test starts its
// own Xvfb and openbox; where either is missing it skips and says why.
#include "app/frmThumb.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "toolkit/DescriptionBox.h"

#include <QStatusBar>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{

// Xvfb and openbox on a display of their own, for the life of the test.
class WindowManagerSession
{
public:
    WindowManagerSession()
    {
        const std::string xvfb = which("Xvfb");
        const std::string openbox = which("openbox");
        if (xvfb.empty() || openbox.empty()) {
            m_reason = "Xvfb or openbox is not installed (packages xvfb, openbox): no window manager to "
                       "give the window a frame";
            return;
        }
        int display = 0;
        for (int n = 170; n < 230 && !display; ++n) {
            struct stat st;
            if (stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) != 0 &&
                stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) != 0)
                display = n;
        }
        if (!display) {
            m_reason = "no free X display number";
            return;
        }
        m_display = ":" + std::to_string(display);
        m_xvfb = spawn({xvfb, m_display, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        for (int i = 0; i < 100; ++i) {
            struct stat st;
            if (stat(socket.c_str(), &st) == 0)
                break;
            usleep(50000);
        }
        struct stat st;
        if (m_xvfb <= 0 || stat(socket.c_str(), &st) != 0) {
            m_reason = "Xvfb did not start";
            return;
        }
        setenv("DISPLAY", m_display.c_str(), 1);
        m_openbox = spawn({openbox, "--sm-disable"});
        if (m_openbox <= 0) {
            m_reason = "openbox did not start";
            return;
        }
        usleep(800000); // openbox takes the screen before the first window maps
        m_ok = true;
    }
    ~WindowManagerSession()
    {
        for (pid_t pid : {m_openbox, m_xvfb}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    bool ok() const { return m_ok; }
    const std::string& reason() const { return m_reason; }

private:
    static std::string which(const char* name)
    {
        for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
            const std::string path = std::string(dir) + name;
            if (access(path.c_str(), X_OK) == 0)
                return path;
        }
        return {};
    }
    static pid_t spawn(const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return rc == 0 ? pid : 0;
    }

    bool m_ok = false;
    std::string m_reason;
    std::string m_display;
    pid_t m_xvfb = 0;
    pid_t m_openbox = 0;
};

WindowManagerSession* s_session = nullptr;

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { SetMsgBoxHandler({}); }
    void fiveRestartsWithAFrame_data();
    void fiveRestartsWithAFrame();

private:
    QTemporaryDir m_dir;
};

void TestWindowPlacement::init()
{
    if (!s_session || !s_session->ok())
        QSKIP(
            qPrintable("no window manager: " + QString::fromStdString(s_session ? s_session->reason() : "")));
    SetMsgBoxHandler([](const MsgBoxCall&) { return MsgResult::Ok; });
}

void TestWindowPlacement::fiveRestartsWithAFrame_data()
{
    QTest::addColumn<bool>("stored");
    QTest::newRow("first start, default size") << false;
    QTest::newRow("stored placement") << true;
}

void TestWindowPlacement::fiveRestartsWithAFrame()
{
    // Every start shows the window with the outer placement the last closing
    // stored, and every closing stores the same values again.
    QFETCH(bool, stored);
    const QString ini = m_dir.filePath(stored ? "stored.ini" : "default.ini");
    QDir().mkpath(m_dir.filePath("slots"));
    QRect expected;
    if (stored) {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("Settings/MainLeft", "1500");
        s.setValue("Settings/MainTop", "1200");
        s.setValue("Settings/MainWidth", "15000");
        s.setValue("Settings/MainHeight", "11250");
        expected = QRect(100, 80, twips::toPxX(15000), twips::toPxY(11250));
    }
    QStringList values;
    for (int run = 1; run <= 5; ++run) {
        QSettings settings(ini, QSettings::IniFormat);
        frmThumb w(settings, m_dir.filePath("slots"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w, 15000));
        QTRY_VERIFY2_WITH_TIMEOUT(w.frameGeometry().size() != w.geometry().size(),
                                  "openbox gave the window no frame", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.placementPending(), 5000);
        QTest::qWait(100); // any late configure from the manager arrives
        const QRect outer = w.frameGeometry();
        if (!stored && run == 1)
            QCOMPARE(outer.size(), QSize(twips::toPxX(13250), twips::toPxY(10350)));
        if (expected.isValid())
            QVERIFY2(outer == expected, qPrintable(QString("run %1: %2,%3 %4x%5, expected %6,%7 %8x%9")
                                                       .arg(run)
                                                       .arg(outer.x())
                                                       .arg(outer.y())
                                                       .arg(outer.width())
                                                       .arg(outer.height())
                                                       .arg(expected.x())
                                                       .arg(expected.y())
                                                       .arg(expected.width())
                                                       .arg(expected.height())));
        expected = outer;
        // The first layout already has the window's real size.
        QCOMPARE(w.txtPic(1)->geometry().bottom() < w.SBar->y(), true);
        w.close();
        settings.sync();
        QStringList now;
        for (const char* key : {"Mainleft", "MainTop", "MainWidth", "MainHeight"})
            now << settings.value(QString("Settings/") + key).toString();
        if (!values.isEmpty())
            QCOMPARE(now, values);
        values = now;
    }
    QCOMPARE(values[2].toInt(), qRound(twips::fromPxX(expected.width())));
    QCOMPARE(values[3].toInt(), qRound(twips::fromPxY(expected.height())));
}

int main(int argc, char* argv[])
{
    // The platform is chosen before the application exists: the X server with
    // openbox where it can be started, the offscreen one (and a skip) otherwise.
    WindowManagerSession session;
    s_session = &session;
    if (session.ok())
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        std::fprintf(stderr, "test_windowplacement: %s\n", session.reason().c_str());
    QApplication app(argc, argv);
    TestWindowPlacement test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windowplacement.moc"
