// Progress window: fixed tool window, centred over the main window.
#include "browser/frmStatus.h"

#include "toolkit/Twips.h"
#include "toolkit/CenterForm.h"

#include <QGroupBox>
#include <QProgressBar>

frmStatus::frmStatus(QWidget* owner)
    : QWidget(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName("frmStatus");
    setWindowTitle(QString::fromUtf8("Verzeichnisstruktur einlesen ..."));
    QFont font;
    font.setFamilies({"Trebuchet MS", "Fira Sans", "DejaVu Sans", "Liberation Sans"});
    font.setPointSizeF(9);
    setFont(font);
    // The designed 6795 x 1395 is the outer size; the tool window's title bar takes about 300 twips of it.
    setFixedSize(twips::toPxX(6795), twips::toPxY(1395 - 300));
    Frame1 = new QGroupBox(this);
    Frame1->setObjectName("Frame1");
    Frame1->setGeometry(twips::toPx(90, 120, 6585, 1035));
    PBar = new QProgressBar(Frame1);
    PBar->setObjectName("PBar");
    PBar->setGeometry(twips::toPx(165, 345, 6225, 435));
    PBar->setTextVisible(false);
    PBar->setAccessibleName(QStringLiteral("Fortschritt beim Einlesen"));
    // Centred over the main window, kept on its screen.
    if (owner)
        CenterForm(this, owner->window());
}
