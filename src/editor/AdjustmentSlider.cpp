// The editor's slider bar: focus frame and return to the start position.
#include "editor/AdjustmentSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

AdjustmentSlider::AdjustmentSlider(int start, QWidget* parent)
    : QScrollBar(Qt::Horizontal, parent), m_start(start)
{
    setFocusPolicy(Qt::StrongFocus);
    // A scroll bar's keys run backwards (it scrolls content); a slider's run
    // the way its handle moves: the right arrow to the right.
    setInvertedControls(false);
}

void AdjustmentSlider::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    // A scroll bar draws no focus of its own: a frame in the highlight colour.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

void AdjustmentSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QStyle::SubControl hit =
        style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, event->position().toPoint(), this);
    if (event->button() == Qt::LeftButton && hit == QStyle::SC_ScrollBarSlider) {
        setSliderDown(false);
        setValue(m_start);
        event->accept();
        return;
    }
    QScrollBar::mouseDoubleClickEvent(event);
}
