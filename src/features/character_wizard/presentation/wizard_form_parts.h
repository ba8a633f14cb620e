#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>
#include <string_view>

class EHButton;
class EHText;
class EHTextField;
class QWidget;

// Reading the screen data and the small pieces every step form is made of. The screen data comes
// from the server as it is: a list that is not a list reads empty, an id that is not a number reads
// 0, and a name of the wrong type is treated as missing rather than failing the whole form.
namespace wizardform {

[[nodiscard]] qint64 toInt(const Json& value);
// An array whose elements each read as an object (anything else reads as an empty object); anything
// but an array reads as an empty list.
[[nodiscard]] Json mapList(const Json& value);
// The text under `key`, or nothing when it is absent, null or not a text.
[[nodiscard]] std::optional<QString> optionalText(const Json& object, std::string_view key);
// The text under `key` when it is a non-empty text, else `fallback`.
[[nodiscard]] QString textOr(const Json& object, std::string_view key, const QString& fallback);

// A section title (title style) and a muted line of text under it.
[[nodiscard]] EHText* sectionTitle(const QString& text, const QString& objectName = QString());
[[nodiscard]] EHText* hintText(const QString& text, const QString& objectName = QString());
// A text field without a label inside it (its label stands above it): the text sits in the middle.
[[nodiscard]] EHTextField* plainField(const QString& hint = QString());
// Space above a section title that follows other content.
constexpr int sectionGap = 10;
// The submit button at the left of its own row (not full width).
[[nodiscard]] QWidget* submitRow(EHButton* button);

} // namespace wizardform
