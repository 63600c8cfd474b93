// Logout and shutdown (SIGHUP, SIGTERM) end the program as Strg+Q does: the
// descriptions typed just before are in the kept case, the run's private
// folder is gone, and the next start has the photos and descriptions back,
// from a photo folder whose name is not UTF-8. The program runs for real in a
// child process (the same run as main's), with its own data, settings and
// temporary folders.
#include "../robustness/HostileFiles.h"
#include "../support/ChildProgram.h"
#include "app/ProgramRun.h"
#include "app/frmThumb.h"
#include "browser/ThumbnailGrid.h"
#include "toolkit/DescriptionBox.h"
#include "toolkit/FileNames.h"
#include "toolkit/MsgBox.h"
#include "toolkit/Twips.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

namespace
{
const char* ChildMode = "ENDED_BY_SIGNAL_CHILD";    // "type" or "report"
const char* ChildPhotos = "ENDED_BY_SIGNAL_PHOTOS"; // the photo folder's bytes, hex
const QString Upper = QStringLiteral("Riss über der Tür");
const QString Lower = QStringLiteral("Wasserfleck, Decke (1 m²)");

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Types `text` key by key, letters beyond ASCII too (QTest::keyClicks takes ASCII only).
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void clickThumbnail(frmThumb& w, int i)
{
    const QRect t = w.grid->thumbnailRect(i);
    QTest::mouseClick(w.grid, Qt::LeftButton, Qt::NoModifier,
                      twips::toPx(t.x(), t.y(), t.width(), t.height()).center());
}

// The child's run: in "type" it opens the photos, puts two of them into the
// slots, types both descriptions and says "ready", then waits for its end;
// in "report" it says what came back and quits.
int childRun(int& argc, char** argv)
{
    const QByteArray mode = qgetenv(ChildMode);
    const QString photos = FileNameFromBytes(QByteArray::fromHex(qgetenv(ChildPhotos)));
    int messages = 0;
    SetMsgBoxHandler([&messages](const MsgBoxCall& call) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return call.buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Ok;
    });
    return RunProgram(argc, argv, [&](frmThumb& w) {
        if (mode == "type") {
            w.folderHook = [photos](const QString&) { return photos; };
            w.OpenFolderCommand();
            if (!QTest::qWaitFor([&w] { return w.grid->thumbnailCount() == 2; }, 30000))
                return say("no thumbnails");
            clickThumbnail(w, 0);
            clickThumbnail(w, 1);
            for (int i = 0; i < 2; ++i) {
                w.txtPic(i)->setFocus();
                QTest::keyClick(w.txtPic(i), Qt::Key_A, Qt::ControlModifier); // over the photo's name
                typeText(w.txtPic(i), i == 0 ? Upper : Lower);
            }
            say("ready");
            return;
        }
        say("upper=" + w.txtPic(0)->text().toUtf8());
        say("lower=" + w.txtPic(1)->text().toUtf8());
        say("upperFile=" + FileNameBytes(w.Slots.sourcePath(0)).toHex());
        say("lowerFile=" + FileNameBytes(w.Slots.sourcePath(1)).toHex());
        say("thumbnails=" + QByteArray::number(w.grid->thumbnailCount()));
        say("lastPath=" + FileNameBytes(FileNameFromText(w.settings().get("LastPath", ""))).toHex());
        say("messages=" + QByteArray::number(messages));
        QTimer::singleShot(0, qApp, [] {
            QApplication::closeAllWindows();
            QCoreApplication::quit();
        });
    });
}

using childprogram::runFolders;

QByteArray jpeg(const QColor& colour)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(colour);
    return hostile::encoded(image, "JPG");
}
} // namespace

class TestEndedBySignal : public QObject
{
    Q_OBJECT
private slots:
    void descriptionsSurviveTheEnd_data();
    void descriptionsSurviveTheEnd();
};

void TestEndedBySignal::descriptionsSurviveTheEnd_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (shutdown)") << int(SIGTERM);
    QTest::newRow("SIGHUP (logout)") << int(SIGHUP);
}

void TestEndedBySignal::descriptionsSurviveTheEnd()
{
    QFETCH(int, signal);
    QTemporaryDir temp, home;
    const auto removal = qScopeGuard([&home] { hostile::removeTree(QFile::encodeName(home.path())); });
    const QByteArray folder = QFile::encodeName(home.path()) + "/Sch\xe4"
                                                               "den 2019";
    const QByteArray upperPhoto = folder + "/Bild 1.jpg", lowerPhoto = folder + "/M\xfc"
                                                                                "ller.jpg";
    QCOMPARE(::mkdir(folder.constData(), 0700), 0);
    QVERIFY(hostile::writeRaw(upperPhoto, jpeg(Qt::red)));
    QVERIFY(hostile::writeRaw(lowerPhoto, jpeg(Qt::blue)));

    QProcessEnvironment env = childprogram::isolated(temp.path(), home.path());
    env.insert(ChildPhotos, QString::fromLatin1(folder.toHex()));
    auto start = [&](QProcess& p, const char* mode) {
        QProcessEnvironment e = env;
        e.insert(ChildMode, mode);
        return childprogram::start(p, QCoreApplication::applicationFilePath(), e);
    };

    QProcess typing;
    QVERIFY(start(typing, "type"));
    QByteArray said;
    while (!said.contains('\n') && typing.waitForReadyRead(60000))
        said += typing.readAll();
    QCOMPARE(said.trimmed(), QByteArray("ready"));
    // The run's private folder exists until the end.
    QCOMPARE(runFolders(temp.path()).size(), 1);
    QCOMPARE(::kill(pid_t(typing.processId()), signal), 0);
    QVERIFY(typing.waitForFinished(60000));
    QCOMPARE(typing.exitStatus(), QProcess::NormalExit);
    QCOMPARE(typing.exitCode(), 0);
    QCOMPARE(runFolders(temp.path()), QStringList());

    QProcess next;
    QVERIFY(start(next, "report"));
    QVERIFY(next.waitForFinished(60000));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    QCOMPARE(next.exitCode(), 0);
    QMap<QByteArray, QByteArray> report;
    for (const QByteArray& line : next.readAllStandardOutput().split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            report.insert(line.left(eq), line.mid(eq + 1));
    QCOMPARE(QString::fromUtf8(report.value("upper")), Upper);
    QCOMPARE(QString::fromUtf8(report.value("lower")), Lower);
    QCOMPARE(QByteArray::fromHex(report.value("upperFile")), upperPhoto);
    QCOMPARE(QByteArray::fromHex(report.value("lowerFile")), lowerPhoto);
    QCOMPARE(report.value("thumbnails"), QByteArray("2")); // the photo folder is open again
    QCOMPARE(QByteArray::fromHex(report.value("lastPath")), folder);
    QCOMPARE(report.value("messages"), QByteArray("0"));
    QCOMPARE(runFolders(temp.path()), QStringList());
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(ChildMode))
        return childRun(argc, argv);
    QApplication app(argc, argv);
    TestEndedBySignal test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_endedbysignal.moc"
