// AdjustmentSlider: one of the editor's three slider bars. It takes the
// keyboard focus and shows it, and a double-click on its handle returns it to
// its start position.
#pragma once

#include <QScrollBar>

class AdjustmentSlider : public QScrollBar
{
    Q_OBJECT
public:
    // `start` is the position a double-click on the handle returns to.
    AdjustmentSlider(int start, QWidget* parent = nullptr);

    int startValue() const { return m_start; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_start;
};
