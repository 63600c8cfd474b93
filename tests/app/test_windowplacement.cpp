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
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

private:
    bool m_ok = false;
    std::string m_reason;
    std::string m_display;
    pid_t m_xvfb = 0;
    pid_t m_openbox = 0;
};

// A headless weston compositor on a socket of its own. Under Wayland the
// compositor decides where a window goes; only its size is the program's.
class WaylandSession
{
public:
    WaylandSession()
    {
        const std::string weston = WindowManagerSession::which("weston");
        if (weston.empty()) {
            m_reason = "weston is not installed (package weston): no Wayland compositor";
            return;
        }
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        m_runtime = runtime && *runtime ? runtime : "/tmp/pictavon-wayland-" + std::to_string(getpid());
        m_ownRuntime = !(runtime && *runtime);
        mkdir(m_runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
        m_socket = "pictavon-test-" + std::to_string(getpid());
        m_weston = WindowManagerSession::spawn({weston, "--backend=headless-backend.so",
                                                "--socket=" + m_socket, "--width=1600", "--height=1000"});
        const std::string path = m_runtime + "/" + m_socket;
        struct stat st;
        for (int i = 0; i < 100 && stat(path.c_str(), &st) != 0; ++i)
            usleep(50000);
        if (m_weston <= 0 || stat(path.c_str(), &st) != 0) {
            m_reason = "weston did not start";
            return;
        }
        setenv("WAYLAND_DISPLAY", m_socket.c_str(), 1);
        m_ok = true;
    }
    ~WaylandSession()
    {
        if (m_weston > 0) {
            kill(m_weston, SIGTERM);
            waitpid(m_weston, nullptr, 0);
        }
        std::error_code ignored;
        if (m_ownRuntime)
            std::filesystem::remove_all(m_runtime, ignored);
    }
    bool ok() const { return m_ok; }
    const std::string& reason() const { return m_reason; }

private:
    bool m_ok = false;
    bool m_ownRuntime = false; // the runtime folder was made here and goes with the session
    std::string m_reason;
    std::string m_runtime;
    std::string m_socket;
    pid_t m_weston = 0;
};

WindowManagerSession* s_session = nullptr;
bool s_wayland = false; // the windows go to a Wayland compositor
std::string s_reason;   // why no session could be had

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
    if (!s_reason.empty())
        QSKIP(qPrintable((s_wayland ? "no Wayland compositor: " : "no window manager: ") +
                         QString::fromStdString(s_reason)));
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
        if (!s_wayland)
            QTRY_VERIFY2_WITH_TIMEOUT(w.frameGeometry().size() != w.geometry().size(),
                                      "openbox gave the window no frame", 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.placementPending(), 5000);
        QTest::qWait(100); // any late configure from the manager arrives
        const QRect outer = w.frameGeometry();
        if (!stored && run == 1)
            QCOMPARE(outer.size(), QSize(twips::toPxX(13250), twips::toPxY(10350)));
        if (s_wayland && expected.isValid())
            expected.moveTopLeft(outer.topLeft()); // the compositor places the window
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
            if (!s_wayland || QByteArray(key).startsWith("MainW") || QByteArray(key).startsWith("MainH"))
                now << settings.value(QString("Settings/") + key).toString();
        if (!values.isEmpty())
            QCOMPARE(now, values);
        values = now;
    }
    QCOMPARE(values[values.size() - 2].toInt(), qRound(twips::fromPxX(expected.width())));
    QCOMPARE(values[values.size() - 1].toInt(), qRound(twips::fromPxY(expected.height())));
}

int main(int argc, char* argv[])
{
    // The platform is chosen before the application exists: the X server with
    // openbox (or, given --wayland, a weston compositor) where it can be
    // started, the offscreen one (and a skip) otherwise.
    std::vector<char*> args(argv, argv + argc);
    s_wayland = args.size() > 1 && std::string(args[1]) == "--wayland";
    if (s_wayland)
        args.erase(args.begin() + 1);
    int count = int(args.size());
    std::unique_ptr<WindowManagerSession> x11;
    std::unique_ptr<WaylandSession> wayland;
    if (s_wayland) {
        wayland = std::make_unique<WaylandSession>();
        if (wayland->ok())
            qputenv("QT_QPA_PLATFORM", "wayland;offscreen"); // offscreen: the skip below says why
        else
            s_reason = wayland->reason();
    } else {
        x11 = std::make_unique<WindowManagerSession>();
        s_session = x11.get();
        if (x11->ok())
            qputenv("QT_QPA_PLATFORM", "xcb");
        else
            s_reason = x11->reason();
    }
    if (!s_reason.empty())
        std::fprintf(stderr, "test_windowplacement: %s\n", s_reason.c_str());
    QApplication app(count, args.data());
    if (s_wayland && s_reason.empty() && QGuiApplication::platformName() != "wayland") {
        s_reason = "Qt's Wayland platform plugin is not installed (package qt6-wayland)";
        std::fprintf(stderr, "test_windowplacement: %s\n", s_reason.c_str());
    }
    TestWindowPlacement test;
    return QTest::qExec(&test, count, args.data());
}

#include "test_windowplacement.moc"
