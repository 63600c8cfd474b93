// Quitting while the full-size reading of an editor that was just closed is
// still held: the program ends in time, with exit code 0, and the reading is
// let go by the end of the background work while the main window and the
// application object are still there, never while they go or after. The
// program runs for real in a child process.
#include "../support/ChildProgram.h"
#include "app/ProgramRun.h"
#include "app/frmThumb.h"
#include "editor/frmBearbeitung.h"
#include "toolkit/ImageControl.h"
#include "toolkit/MsgBox.h"
#include "toolkit/PictureLoader.h"
#include "work/Work.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cstdio>

namespace
{
const char* ChildQuit = "QUIT_WHILE_READING_CHILD"; // "command" or "close"
const char* ChildPhoto = "QUIT_WHILE_READING_PHOTO";

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

enum Reading { NotYet, Held, LetGo, LetGoLate };
std::atomic<int> reading{NotYet};
std::atomic<bool> windowGone{false};

// The child's run: the photo goes into the upper slot, the editor opens on it
// and its full-size reading is held at the gate; the editor is closed and the
// program told to end. Nothing lets the reading go but the end of the
// background work.
int childRun(int& argc, char** argv)
{
    const QByteArray quit = qgetenv(ChildQuit);
    const QString photo = QString::fromLocal8Bit(qgetenv(ChildPhoto));
    SetMsgBoxHandler([](const MsgBoxCall& call) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return call.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });
    Work::setGate(Work::gateAt(Checkpoint::EditorFullSize, [](const QString&) {
        reading = Held;
        QSemaphore never;
        while (!Work::isShutDown())
            never.tryAcquire(1, 10);
        // Let go while the program's objects are there, or (the fault) while
        // they go or after.
        const bool late = windowGone || !QCoreApplication::instance() || QCoreApplication::closingDown();
        reading = late ? LetGoLate : LetGo;
    }));
    const int code = RunProgram(argc, argv, [&](frmThumb& w) {
        QObject::connect(&w, &QObject::destroyed, [] { windowGone = true; });
        const LoadResult r = LoadPicture(photo);
        if (!r.ok())
            return say("photo not read");
        w.Pic(0)->setPicture(r.picture);
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        w.OpenEditor(0);
        QPointer<frmBearbeitung> editor;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<frmBearbeitung*>(top); e && !before.contains(top))
                editor = e;
        if (!editor || !QTest::qWaitFor([] { return reading == Held; }, 30000))
            return say("no reading held");
        editor->close();
        if (!QTest::qWaitFor([&editor] { return editor.isNull(); }, 10000))
            return say("editor still open");
        say("editor closed");
        QTimer::singleShot(0, &w, [&w, quit] {
            if (quit == "command")
                w.toolButton(13)->trigger(); // "Programm beenden" (Strg+Q)
            else
                w.close();
        });
    });
    if (reading == Held)
        say("reading still held after the end");
    else if (reading == LetGoLate)
        say("reading let go while the program's objects went");
    else
        say("reading let go in time");
    return reading == LetGo ? code : 3;
}
} // namespace

class TestQuitWhileReading : public QObject
{
    Q_OBJECT
private slots:
    void endsWhileTheReadingIsHeld_data();
    void endsWhileTheReadingIsHeld();
};

void TestQuitWhileReading::endsWhileTheReadingIsHeld_data()
{
    QTest::addColumn<QByteArray>("quit");
    QTest::newRow("Programm beenden") << QByteArray("command");
    QTest::newRow("main window closed") << QByteArray("close");
}

void TestQuitWhileReading::endsWhileTheReadingIsHeld()
{
    QFETCH(QByteArray, quit);
    QTemporaryDir temp, home;
    // Larger than the editor's views, so the editor reads it at full size.
    QImage image(1580, 1300, QImage::Format_RGB32);
    image.fill(QColor(120, 80, 40));
    const QString photo = home.filePath("Bild 1.png");
    QVERIFY(image.save(photo, "PNG"));

    QProcessEnvironment env = childprogram::isolated(temp.path(), home.path());
    env.insert(ChildQuit, QString::fromLatin1(quit));
    env.insert(ChildPhoto, photo);
    QProcess child;
    QVERIFY(childprogram::start(child, QCoreApplication::applicationFilePath(), env));
    QVERIFY2(child.waitForFinished(60000), "the program did not end");
    const QByteArray said = child.readAllStandardOutput();
    QVERIFY2(said.contains("editor closed"), said.constData());
    QVERIFY2(said.contains("reading let go in time"), said.constData());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(ChildQuit))
        return childRun(argc, argv);
    QApplication app(argc, argv);
    TestQuitWhileReading test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_quitwhilereading.moc"
