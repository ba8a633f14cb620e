#pragma once

#include "core/json/json.h"

#include <QMap>
#include <QStringList>

#include <optional>

// The lenient reading rules shared by every model. Each takes the value of a member (or a null
// value when the member is absent) and never throws, except the strict text rules, which throw
// `JsonTypeError` for a value that is neither text nor null.
namespace jsonread {

// The member `key` of `object`, or null when `object` is not an object or lacks it.
[[nodiscard]] const Json& member(const Json& object, std::string_view key);

// Text form of any value: a string as is, null as "null", numbers and flags in their usual
// decimal form, objects and arrays as compact JSON.
[[nodiscard]] QString textForm(const Json& value);

// Integer: an integer unchanged; any other number truncated toward zero; anything else has its
// text form parsed as a decimal integer; null or unparsable gives 0.
[[nodiscard]] qint64 toInt(const Json& value);
// Like toInt, but absent, null or unparsable gives nothing.
[[nodiscard]] std::optional<qint64> toIntOrNull(const Json& value);

// Real: any number as a real; anything else has its text form parsed; null or unparsable gives 0.
[[nodiscard]] double toDouble(const Json& value);

// The object itself, or an empty object for anything else.
[[nodiscard]] Json asMap(const Json& value);
// The array itself, or an empty array for anything else.
[[nodiscard]] Json asList(const Json& value);
// asMap, then every value read with toInt. Keys keep their order.
[[nodiscard]] QList<QPair<QString, qint64>> asStringIntMap(const Json& value);

// Null gives nothing; anything else its text form trimmed, an empty result giving nothing.
[[nodiscard]] std::optional<QString> trimToNull(const Json& value);

// Text or null; anything else throws JsonTypeError naming `field`.
[[nodiscard]] std::optional<QString> strictText(const Json& value, std::string_view field = {});
// strictText with a default for null or absent.
[[nodiscard]] QString strictTextOr(const Json& value, const QString& fallback, std::string_view field = {});

// True only for the JSON boolean true.
[[nodiscard]] bool flag(const Json& value);

// Every element's text form.
[[nodiscard]] QStringList textList(const Json& value);

} // namespace jsonread
