// Window placement helpers and the mail command's message.
#include "views/ModFunktionen.h"

#include "toolkit/MsgBox.h"
#include "views/modAPI.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

QPoint CenterFormPosition(const QRect& mainFrame, const QSize& size, const QRect& available)
{
    QPoint p(mainFrame.x() + (mainFrame.width() - size.width()) / 2,
             mainFrame.y() + (mainFrame.height() - size.height()) / 2);
    if (available.isValid()) {
        p.setX(std::clamp(p.x(), available.left(),
                          std::max(available.left(), available.right() + 1 - size.width())));
        p.setY(std::clamp(p.y(), available.top(),
                          std::max(available.top(), available.bottom() + 1 - size.height())));
    }
    return p;
}

void CenterForm(QWidget* w, const QWidget* mainWindow)
{
    if (!w || !mainWindow)
        return;
    const QWidget* main = mainWindow->window();
    const QScreen* screen = main->screen();
    w->move(CenterFormPosition(main->frameGeometry(), w->frameGeometry().size(),
                               screen ? screen->availableGeometry() : QRect()));
}

void MailToMaker(QWidget* parent, const MakerDetails& maker, const QString& appTitle)
{
    if (SendMail(maker, appTitle))
        return;
    MsgBox(
        parent,
        QString::fromUtf8("Es ist kein E-Mail-Programm eingerichtet. Die Adresse lautet %1").arg(maker.mail),
        MsgIcon::Information, MsgButtons::Ok, appTitle);
}
