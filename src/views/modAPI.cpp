// The web and mail links through QDesktopServices.
#include "views/modAPI.h"

#include <QDesktopServices>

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

void SendMail(const MakerDetails& maker, const QString& appTitle)
{
    QDesktopServices::openUrl(MailUrl(maker, appTitle));
}
