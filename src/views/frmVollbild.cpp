// The magnified view: loading, resizing and the toggle button.
#include "views/frmVollbild.h"

#include "toolkit/ImageControl.h"
#include "toolkit/Twips.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

namespace
{
// Window inner size when it opens (twips).
constexpr double OpenWidth = 7335;
constexpr double OpenHeight = 5505;
// The picture ends this far above the window's bottom, the button's top this far.
constexpr double PictureBottomGap = 420;
// The button's top lies ButtonBottomGap twips above the bottom. Its 375-twip height ends it 5
// twips above the bottom, and the picture ends 40 twips above the button.
constexpr double ButtonBottomGap = 380;
} // namespace

// Either slot may be null. holdsPicture treats null as empty.
frmVollbild::frmVollbild(const ImageControl* upper, const ImageControl* lower, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_upper(upper), m_lower(lower)
{
    setObjectName("frmVollbild");
    setModal(true);
    setSizeGripEnabled(false);
    setWindowIcon(QIcon(":/pictavon/icons/pictavon.svg"));

    m_pic = new ImageControl(this, 1);
    m_pic->setObjectName("Pic1");
    m_pic->setBorder(true);
    m_pic->setToolTip(" Bild 2 ... ");
    m_pic->setAccessibleName(QString::fromUtf8("Vergrößertes Bild"));
    m_pic->setGeometry(twips::toPx(0, 0, 7095, 3240));

    cmdPic = new QPushButton("Bild - 1 -", this);
    cmdPic->setObjectName("cmdPic");
    cmdPic->setGeometry(twips::toPx(2790, 5085, 1830, 375));
    cmdPic->setEnabled(false);
    connect(cmdPic, &QPushButton::clicked, this, &frmVollbild::cmdPicClicked);

    resize(twips::toPxX(OpenWidth), twips::toPxY(OpenHeight));
    // Centred on the screen (the frame is not known yet; it adds little).
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    loadHandler();
}

// A slot holds a picture only when it is non-null and its picture's height is above 0.
bool frmVollbild::holdsPicture(const ImageControl* slot) const
{
    return slot && slot->picture().Height() > 0;
}

void frmVollbild::UpdateToggleButton()
{
    cmdPic->setEnabled(holdsPicture(m_upper) && holdsPicture(m_lower));
}

void frmVollbild::loadHandler()
{
    setWindowTitle("Vergrösserung...");
    // The lower slot is loaded first so that the upper one, when present, replaces it. With both
    // present the upper is shown and NextPic is 2. With neither, NextPic stays 0 and the button
    // does nothing.
    if (holdsPicture(m_lower)) {
        m_pic->setPicture(m_lower->picture());
        NextPic = 1;
    }
    if (holdsPicture(m_upper)) {
        m_pic->setPicture(m_upper->picture());
        NextPic = 2;
    }
    UpdateToggleButton();
}

void frmVollbild::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // For example, a client area of 7335 × 5505 twips gives a picture of full width and 5085 twips
    // height. The 1830-twip button goes to left 7335/2 − 915 = 2752.5 and top 5125.
    const double clientWidth = twips::fromPxX(width());
    const double clientHeight = twips::fromPxY(height());
    m_pic->hide();
    // A negative height cannot be set: the picture keeps its height, its width follows.
    const double pictureHeight = clientHeight - PictureBottomGap;
    const int heightPx = pictureHeight >= 0 ? twips::toPxY(pictureHeight) : m_pic->height();
    m_pic->setGeometry(0, 0, width(), heightPx);
    m_pic->show();
    const double buttonWidth = twips::fromPxX(cmdPic->width());
    cmdPic->move(twips::toPxX(clientWidth / 2 - buttonWidth / 2),
                 twips::toPxY(clientHeight - ButtonBottomGap));
}

void frmVollbild::cmdPicClicked()
{
    // Both slots are checked again before each switch.
    UpdateToggleButton();
    m_pic->hide();
    // The button's caption names the slot that becomes visible.
    if (NextPic == 1) {
        m_pic->setPicture(m_upper->picture());
        NextPic = 2;
        cmdPic->setText("Bild - 1 -");
    } else if (NextPic == 2) {
        m_pic->setPicture(m_lower->picture());
        NextPic = 1;
        cmdPic->setText("Bild - 2 -");
    }
    m_pic->show();
}

void frmVollbild::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the view, as its close button does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is accepted so that it does not travel on to the parent.
        event->accept();
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
