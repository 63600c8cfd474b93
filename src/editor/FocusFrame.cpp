// The focus frame around a widget.
#include "editor/FocusFrame.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace editor
{

void addFocusFrame(QWidget* target)
{
    auto* frame = new QWidget(target->parentWidget());
    frame->setAutoFillBackground(true);
    frame->setBackgroundRole(QPalette::Highlight);
    frame->hide();
    // Held by a guarded pointer: while a window is taken down its children go
    // one by one and the focus moves meanwhile.
    QObject::connect(qApp, &QApplication::focusChanged, frame,
                     [target = QPointer<QWidget>(target), frame](QWidget*, QWidget* now) {
                         if (!target)
                             return;
                         frame->setGeometry(target->geometry().adjusted(-3, -3, 3, 3));
                         frame->stackUnder(target);
                         frame->setVisible(now == target);
                     });
}

} // namespace editor
