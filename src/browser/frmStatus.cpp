// Progress window: fixed tool window, centred on the screen.
#include "browser/frmStatus.h"

#include "toolkit/Twips.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QScreen>

frmStatus::frmStatus(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmStatus");
    setWindowTitle(QString::fromUtf8("Verzeichnisstruktur einlesen ..."));
    QFont font;
    font.setFamilies({"Trebuchet MS", "Fira Sans", "DejaVu Sans", "Liberation Sans"});
    font.setPointSizeF(9);
    setFont(font);
    setFixedSize(twips::toPxX(6795), twips::toPxY(1395) - 30); // inner size below a title bar of about 30 px
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(twips::toPx(90, 120, 6585, 1035).translated(0, -25));
    PBar = new QProgressBar(Frame1);
    PBar->setObjectName("PBar");
    PBar->setGeometry(twips::toPx(165, 345, 6225, 435).translated(0, -5));
    PBar->setTextVisible(false);
    if (QScreen* screen = owner ? owner->screen() : nullptr) {
        const QRect area = screen->geometry();
        move(area.center() - rect().center());
    }
}
