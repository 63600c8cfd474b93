// Test helper: the program run for real in a child process, with its own
// temporary, home, settings and data folders, on the offscreen platform.
#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace childprogram
{

// The test's environment with the run's private folder made in `temp`
// (TMPDIR), HOME at `home` with the settings and data below it
// (home/config, home/data), and no display.
inline QProcessEnvironment isolated(const QString& temp, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp);
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    env.insert("XDG_DATA_HOME", QDir(home).filePath("data"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Starts `program` with `arguments` in `process` under `env`, its error output
// passed through to the test's; false when it has not started within 10 s.
inline bool start(QProcess& process, const QString& program, const QProcessEnvironment& env,
                  const QStringList& arguments = {})
{
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForStarted(10000);
}

// The runs' private folders in `base` ("pictavon-*").
inline QStringList runFolders(const QString& base)
{
    return QDir(base).entryList({QStringLiteral("pictavon-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace childprogram
