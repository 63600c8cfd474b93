// Message boxes over QMessageBox, with a test seam.
#include "toolkit/MsgBox.h"

#include <QMessageBox>
#include <QPushButton>

// Routes every message box through one shared handler slot: SetMsgBoxHandler stores a handler
// there, and MsgBox passes its call to that handler when one is set, otherwise it shows a modal
// QMessageBox with German button labels. The slot is a function-local static, so it exists on
// first use whatever the order of static initialisation.
static MsgBoxHandler& handlerSlot()
{
    static MsgBoxHandler handler;
    return handler;
}

void SetMsgBoxHandler(MsgBoxHandler handler)
{
    handlerSlot() = std::move(handler);
}

MsgResult MsgBox(QWidget* parent, const QString& text, MsgIcon icon, MsgButtons buttons,
                 const QString& caption)
{
    const MsgBoxCall call{text, icon, buttons, caption};
    // An empty std::function tests false, so setting an empty handler brings back the real window.
    if (handlerSlot())
        return handlerSlot()(call);

    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse); // an address or a path can be copied
    switch (icon) {
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Critical:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    if (buttons == MsgButtons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Anything but the Yes button, including Escape, counts as No.
        return box.clickedButton() == yes ? MsgResult::Yes : MsgResult::No;
    }
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
    return MsgResult::Ok;
}
