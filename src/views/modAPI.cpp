// The web and mail links through QDesktopServices.
#include "views/modAPI.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

QUrl WebPageUrl(const MakerDetails& maker)
{
    return QUrl(maker.web, QUrl::TolerantMode);
}

QUrl MailUrl(const MakerDetails& maker, const QString& appTitle)
{
    // The subject is appended as it stands; QUrl encodes only what a URL cannot hold.
    return QUrl("mailto:" + maker.mail + "?Subject=" + appTitle, QUrl::TolerantMode);
}

void OpenWebPage(const MakerDetails& maker)
{
    // A handler that cannot be started only makes openUrl return false.
    QDesktopServices::openUrl(WebPageUrl(maker));
}

namespace
{
std::function<bool()>& mailProgramCheck()
{
    static std::function<bool()> check;
    return check;
}
} // namespace

void SetMailProgramCheck(std::function<bool()> check)
{
    mailProgramCheck() = std::move(check);
}

bool HasMailProgram()
{
    if (mailProgramCheck())
        return mailProgramCheck()();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                              QStringLiteral("x-scheme-handler/mailto")});
        if (query.waitForFinished(3000) && query.exitStatus() == QProcess::NormalExit)
            return !query.readAllStandardOutput().trimmed().isEmpty();
    }
    return !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

bool SendMail(const MakerDetails& maker, const QString& appTitle)
{
    return HasMailProgram() && QDesktopServices::openUrl(MailUrl(maker, appTitle));
}
