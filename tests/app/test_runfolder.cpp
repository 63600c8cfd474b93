// The run's private folder: where it is made when TMPDIR points nowhere, its
// removal at the end of a run that is told to end (SIGTERM, SIGHUP, Strg+C),
// and the removal at start of folders that killed runs left behind, never of
// a live run's, another name's or a link.
#include "../support/ChildProgram.h"
#include "app/RunFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The id of a process that has ended.
qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

using childprogram::runFolders;

} // namespace

class TestRunFolder : public QObject
{
    Q_OBJECT
private slots:
    void staleFoldersOfDeadRunsGo();
    void tmpdirPointingNowhereFallsBack();
    void endedBySignalLeavesNothing_data();
    void endedBySignalLeavesNothing();
};

void TestRunFolder::staleFoldersOfDeadRunsGo()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const qint64 dead = deadPid();
    const QString gone = QStringLiteral("pictavon-%1-abcDEF").arg(dead);
    const QString mine = QStringLiteral("pictavon-%1-abcdef").arg(::getpid());
    const QString init = QStringLiteral("pictavon-1-abcdef");
    const QString otherName = QStringLiteral("pictavon-%1-toolong1").arg(dead);
    QDir d(base.path());
    for (const QString& n : {gone, mine, init, otherName})
        QVERIFY(d.mkdir(n));
    QFile bitmap(d.filePath(gone + "/bild0.bmp"));
    QVERIFY(bitmap.open(QIODevice::WriteOnly));
    bitmap.write("BM");
    bitmap.close();
    // A link with a dead run's name to a folder that must stay, and a plain file with one.
    QTemporaryDir target;
    QVERIFY(QFile::link(target.path(), d.filePath(QStringLiteral("pictavon-%1-linkkk").arg(dead))));
    QFile file(d.filePath(QStringLiteral("pictavon-%1-fileee").arg(dead)));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const QStringList removed = runfolder::removeStale(base.path());
    QCOMPARE(removed, QStringList{d.filePath(gone)});
    QVERIFY(!d.exists(gone));
    for (const QString& n : {mine, init, otherName})
        QVERIFY2(d.exists(n), qPrintable(n));
    QVERIFY(QFileInfo(d.filePath(QStringLiteral("pictavon-%1-linkkk").arg(dead))).isSymLink());
    QVERIFY(QDir(target.path()).exists());
    QVERIFY(file.exists());
}

void TestRunFolder::tmpdirPointingNowhereFallsBack()
{
    const QByteArray kept = qgetenv("TMPDIR");
    auto restore = qScopeGuard([&kept] { qputenv("TMPDIR", kept); });
    QTemporaryDir own;
    qputenv("TMPDIR", own.path().toUtf8());
    QCOMPARE(runfolder::baseFolder(), own.path());
    qputenv("TMPDIR", "/nirgendwo/gibt/es/das");
    const QString fallback = runfolder::baseFolder();
    QVERIFY(!fallback.isEmpty());
    QVERIFY(!fallback.startsWith("/nirgendwo"));
    QVERIFY(QFileInfo(fallback).isDir());
    QVERIFY(fallback != "/");
}

void TestRunFolder::endedBySignalLeavesNothing_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (shutdown)") << int(SIGTERM);
    QTest::newRow("SIGHUP (logout)") << int(SIGHUP);
    QTest::newRow("SIGINT (Strg+C)") << int(SIGINT);
}

void TestRunFolder::endedBySignalLeavesNothing()
{
    // The program started for real: told to end, it ends normally and its
    // folder is gone. Killed, its folder stays, and the next start removes it.
    QFETCH(int, signal);
    const QString program = QStringLiteral(PICTAVON_BINARY_DIR "/pictavon");
    if (!QFileInfo(program).isExecutable())
        QSKIP("the program is not built");
    QTemporaryDir base, home;
    const QProcessEnvironment env = childprogram::isolated(base.path(), home.path());
    auto start = [&](QProcess& p) {
        if (!childprogram::start(p, program, env))
            return false;
        // Its own folder, and only that one.
        const QString own = QStringLiteral("pictavon-%1-").arg(p.processId());
        return QTest::qWaitFor(
            [&] {
                const QStringList folders = runFolders(base.path());
                return folders.size() == 1 && folders.first().startsWith(own);
            },
            20000);
    };

    QProcess killed;
    QVERIFY(start(killed));
    ::kill(pid_t(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    QCOMPARE(runFolders(base.path()).size(), 1); // left behind

    QProcess told;
    QVERIFY(start(told)); // the killed run's folder went at the start
    ::kill(pid_t(told.processId()), signal);
    QVERIFY(told.waitForFinished(20000));
    QCOMPARE(told.exitStatus(), QProcess::NormalExit);
    QCOMPARE(told.exitCode(), 0);
    QVERIFY(runFolders(base.path()).isEmpty());
}

QTEST_GUILESS_MAIN(TestRunFolder)
#include "test_runfolder.moc"
