#pragma once

#include <QAccessible>
#include <QString>

#include <optional>

class QWidget;

// What a screen reader learns about the program's own painted widgets beyond their name.
//
// Qt describes a plain QWidget as a bare "client" without a value, and only its sliders and
// progress bars carry one. Our badges, bars and marks are painted by hand, so a widget states its
// role, value and checked state here, and one accessibility factory (installed at start-up) serves
// them to assistive tools through one interface class. The same interface activates the program's
// clickable widgets (`EHClickable`) when a tool asks for the press action.
namespace EHAccessible {

// Installs the factory once per application; later calls do nothing. The setters below call it
// too, so that a widget built before start-up finished (a test) is still served.
void install();

// The role announced for `widget` ("button", "check box", "progress bar", "static text"...).
void setRole(QWidget* widget, QAccessible::Role role);
[[nodiscard]] std::optional<QAccessible::Role> role(const QWidget* widget);

// The value read after the name: a badge's value, a bar's "12 / 20". An empty text clears it.
void setValue(QWidget* widget, const QString& text);
// A value with bounds, also served as a number (bars and counters).
void setValue(QWidget* widget, const QString& text, double current, double minimum, double maximum);
[[nodiscard]] QString value(const QWidget* widget);

// Makes `widget` checkable and sets whether it is checked (marks that are set or cleared).
void setChecked(QWidget* widget, bool checked);
[[nodiscard]] std::optional<bool> checked(const QWidget* widget);

// The name a screen reader announces for `widget`, as assistive tools see it (its own accessible
// name, else what Qt derives: a button's text, a field's label buddy).
[[nodiscard]] QString spokenName(QWidget* widget);

} // namespace EHAccessible
