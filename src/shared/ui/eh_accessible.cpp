#include "shared/ui/eh_accessible.h"

#include "shared/ui/eh_clickable.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QWidget>

namespace {

// The widget's own statements, kept as dynamic properties so that any widget class can carry them
// without a base class of ours.
constexpr const char* RoleProperty = "ehAccessibleRole";
constexpr const char* ValueTextProperty = "ehAccessibleValue";
constexpr const char* NumberProperty = "ehAccessibleNumber";
constexpr const char* MinimumProperty = "ehAccessibleMinimum";
constexpr const char* MaximumProperty = "ehAccessibleMaximum";
constexpr const char* CheckedProperty = "ehAccessibleChecked";

// The clickable behaviour a widget carries, if any (it is the widget's child).
EHClickable* clickableOf(QWidget* widget)
{
    return widget->findChild<EHClickable*>(QString(), Qt::FindDirectChildrenOnly);
}

bool carriesStatements(const QObject* object)
{
    return object->property(RoleProperty).isValid() || object->property(ValueTextProperty).isValid() ||
           object->property(CheckedProperty).isValid();
}

// One interface for every widget of ours that states a role, value or checked state, and for our
// clickable widgets that are not Qt buttons (Qt's own button interface serves those).
class EHAccessibleWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit EHAccessibleWidget(QWidget* widget)
        : QAccessibleWidget(widget)
    {
    }

    QAccessible::Role role() const override
    {
        if (const auto stated = EHAccessible::role(widget())) {
            return *stated;
        }
        if (qobject_cast<QAbstractButton*>(widget()) || clickableOf(widget())) {
            return EHAccessible::checked(widget()) ? QAccessible::CheckBox : QAccessible::Button;
        }
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            return EHAccessible::value(widget());
        }
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto* button = qobject_cast<QAbstractButton*>(widget())) {
                text = button->text();
            }
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        std::optional<bool> checked = EHAccessible::checked(widget());
        if (const auto* button = qobject_cast<QAbstractButton*>(widget());
            !checked && button && button->isCheckable()) {
            checked = button->isChecked();
        }
        if (checked) {
            state.checkable = true;
            state.checked = *checked;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && widget()->property(NumberProperty).isValid()) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (activatable()) {
            names.prepend(EHAccessible::checked(widget()) ? toggleAction() : pressAction());
        }
        return names;
    }

    void doAction(const QString& name) override
    {
        if (activatable() && (name == pressAction() || name == toggleAction())) {
            if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
                button->click();
            } else if (EHClickable* click = clickableOf(widget())) {
                click->trigger();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    // QAccessibleValueInterface: the value is read only.
    QVariant currentValue() const override { return widget()->property(NumberProperty); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return widget()->property(MaximumProperty); }
    QVariant minimumValue() const override { return widget()->property(MinimumProperty); }
    QVariant minimumStepSize() const override { return 0; }

private:
    bool activatable() const
    {
        return widget()->isEnabled() && (qobject_cast<QAbstractButton*>(widget()) || clickableOf(widget()));
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    // Plain Qt buttons keep Qt's own interface unless they state something of their own.
    const bool clickableNonButton = !qobject_cast<QAbstractButton*>(widget) && clickableOf(widget);
    if (!carriesStatements(widget) && !clickableNonButton) {
        return nullptr;
    }
    return new EHAccessibleWidget(widget);
}

// Qt keeps the first interface made for a widget. One made before the widget stated anything (a
// name set in a base class's constructor creates one) would never serve the statements: it is
// dropped, and the next question gets ours.
void takeOver(QWidget* widget)
{
    // Qt makes one when the name or description is set, or when a tool asks; otherwise there is
    // none yet, and making one now would only cost time.
    if (widget->accessibleName().isEmpty() && widget->accessibleDescription().isEmpty() && !QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* current = QAccessible::queryAccessibleInterface(widget);
    if (current != nullptr && dynamic_cast<EHAccessibleWidget*>(current) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(current));
    }
}

void announce(QWidget* widget, QAccessibleEvent& event)
{
    if (QAccessible::isActive() && widget->isVisible()) {
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

namespace EHAccessible {

void install()
{
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(factory);
    }
}

void setRole(QWidget* widget, QAccessible::Role role)
{
    install();
    widget->setProperty(RoleProperty, int(role));
    takeOver(widget);
}

std::optional<QAccessible::Role> role(const QWidget* widget)
{
    const QVariant stated = widget->property(RoleProperty);
    if (!stated.isValid()) {
        return std::nullopt;
    }
    return QAccessible::Role(stated.toInt());
}

void setValue(QWidget* widget, const QString& text)
{
    install();
    if (widget->property(ValueTextProperty).toString() == text) {
        return;
    }
    widget->setProperty(ValueTextProperty, text);
    takeOver(widget);
    QAccessibleValueChangeEvent event(widget, text);
    announce(widget, event);
}

void setValue(QWidget* widget, const QString& text, double current, double minimum, double maximum)
{
    install();
    widget->setProperty(NumberProperty, current);
    widget->setProperty(MinimumProperty, minimum);
    widget->setProperty(MaximumProperty, maximum);
    setValue(widget, text);
}

QString value(const QWidget* widget)
{
    return widget->property(ValueTextProperty).toString();
}

void setChecked(QWidget* widget, bool checked)
{
    install();
    const QVariant before = widget->property(CheckedProperty);
    if (before.isValid() && before.toBool() == checked) {
        return;
    }
    widget->setProperty(CheckedProperty, checked);
    takeOver(widget);
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    announce(widget, event);
}

std::optional<bool> checked(const QWidget* widget)
{
    const QVariant stated = widget->property(CheckedProperty);
    if (!stated.isValid()) {
        return std::nullopt;
    }
    return stated.toBool();
}

QString spokenName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name).trimmed() : QString();
}

} // namespace EHAccessible
