// The status bar's value panels as a screen reader reads them.
#include "app/StatusPanelAccessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace
{

const char* const ValueProperty = "pictavonShowsValue";

// The panel's accessible name (what the value is) followed by its text.
class ValuePanelInterface : public QAccessibleWidget
{
public:
    explicit ValuePanelInterface(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        const QString what = QAccessibleWidget::text(t);
        if (t != QAccessible::Name)
            return what;
        const QString value = static_cast<QLabel*>(widget())->text().trimmed();
        if (value.isEmpty())
            return what;
        return what.isEmpty() ? value : what + QStringLiteral(": ") + value;
    }
};

QAccessibleInterface* panelFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QLabel") || !object || !object->property(ValueProperty).toBool())
        return nullptr;
    return new ValuePanelInterface(static_cast<QLabel*>(object));
}

} // namespace

namespace statuspanel
{

void showsValue(QLabel* panel)
{
    static const bool installed = [] {
        QAccessible::installFactory(panelFactory);
        return true;
    }();
    (void)installed;
    panel->setProperty(ValueProperty, true);
    // An interface Qt made before (a text set earlier asks for one) gives way to ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(panel);
    if (made && !dynamic_cast<ValuePanelInterface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace statuspanel
