// The mail command's message.
#include "views/ModFunktionen.h"

#include "toolkit/MsgBox.h"
#include "views/modAPI.h"

#include <QWidget>

void MailToMaker(QWidget* parent, const MakerDetails& maker, const QString& appTitle)
{
    // SendMail is false both when no mail program is found and when the desktop cannot open the
    // link. In either case the address is shown instead.
    if (SendMail(maker, appTitle))
        return;
    MsgBox(
        parent,
        QString::fromUtf8("Es ist kein E-Mail-Programm eingerichtet. Die Adresse lautet %1").arg(maker.mail),
        MsgIcon::Information, MsgButtons::Ok, appTitle);
}
