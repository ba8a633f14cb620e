/*
 * Reads loosely typed JSON, falling back to a default where a value does not fit. A lookup yields
 * a reference, to a shared null when nothing is found, so its result can go straight into a
 * converter. The number converters take numbers directly and parse the common text form of other
 * kinds, except null, which they answer at once. Of the readers, strictText, and strictTextOr
 * through it, reject a wrong type by throwing.
 */
#include "core/json/json_read.h"

#include "core/errors/app_exception.h"

#include <cmath>
#include <limits>

namespace jsonread {

namespace {
const Json& nullJson()
{
    // Returned by reference for each failed lookup, so it has to outlive the call; a local value
    // would leave the caller with a dangling reference.
    static const Json value;
    return value;
}

QString typeName(const Json& value)
{
    return QString::fromUtf8(value.type_name());
}
} // namespace

const Json& member(const Json& object, std::string_view key)
{
    if (!object.is_object()) {
        return nullJson();
    }
    const auto it = object.find(key);
    // The result refers into `object`, so it is valid only as long as that object lives unchanged.
    return it == object.end() ? nullJson() : *it;
}

QString textForm(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // Whole reals keep a ".0" so that 1.0 and 1 stay distinguishable in text.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
            return QString::number(d, 'f', 1);
        }
        // Seventeen significant digits are enough to read the same double back: 0.1 gives
        // 0.10000000000000001.
        return QString::number(d, 'g', 17);
    }
    default:
        return QString::fromStdString(value.dump());
    }
}

std::optional<qint64> toIntOrNull(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return std::nullopt;
    case Json::value_t::number_integer:
        return value.get<qint64>();
    case Json::value_t::number_unsigned: {
        const auto u = value.get<quint64>();
        // Values above the signed range stop at its maximum instead of wrapping to a negative
        // number.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        if (!std::isfinite(d)) {
            return std::nullopt;
        }
        // Casting a double outside the range of qint64 (about 9.22e18) is undefined, so 9.2e18 and
        // above give the maximum, and the negative side mirrors this.
        if (d >= 9.2e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(std::trunc(d));
    }
    default: {
        bool ok = false;
        // A string " 42 " gives 42, while "4.5", the flag true and digits beyond 64 bits do not
        // parse and give nothing.
        const qint64 parsed = textForm(value).trimmed().toLongLong(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        return parsed;
    }
    }
}

qint64 toInt(const Json& value)
{
    return toIntOrNull(value).value_or(0);
}

double toDouble(const Json& value)
{
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_null()) {
        return 0.0;
    }
    bool ok = false;
    // Unlike toInt, this accepts a fraction in text: "2.5" gives 2.5 here and 0 there.
    const double parsed = textForm(value).trimmed().toDouble(&ok);
    return ok ? parsed : 0.0;
}

Json asMap(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

Json asList(const Json& value)
{
    return value.is_array() ? value : Json::array();
}

QList<QPair<QString, qint64>> asStringIntMap(const Json& value)
{
    // A list of pairs keeps the member order, which a QMap would replace with sorted keys.
    QList<QPair<QString, qint64>> result;
    if (!value.is_object()) {
        return result;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        result.append({QString::fromStdString(it.key()), toInt(it.value())});
    }
    return result;
}

std::optional<QString> trimToNull(const Json& value)
{
    // Tested first because the text form of null is the word "null", which would pass as real
    // text.
    if (value.is_null()) {
        return std::nullopt;
    }
    const QString text = textForm(value).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> strictText(const Json& value, std::string_view field)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get_ref<const std::string&>());
    }
    // The view need not end in a zero byte, hence the explicit size. For a field `name` holding 5
    // the message reads "expected a text in 'name', found number".
    const QString where =
        field.empty() ? QString()
                      : QStringLiteral(" in '%1'").arg(QString::fromUtf8(field.data(), qsizetype(field.size())));
    throw JsonTypeError(QStringLiteral("expected a text%1, found %2").arg(where, typeName(value)));
}

QString strictTextOr(const Json& value, const QString& fallback, std::string_view field)
{
    // The fallback replaces null only: an empty string is returned as it is, and a wrong type
    // still throws.
    return strictText(value, field).value_or(fallback);
}

bool flag(const Json& value)
{
    // The type is tested first because get<bool> throws for other types; 1 and "true" therefore
    // read as false.
    return value.is_boolean() && value.get<bool>();
}

QStringList textList(const Json& value)
{
    QStringList result;
    if (!value.is_array()) {
        return result;
    }
    for (const auto& element : value) {
        result.append(textForm(element));
    }
    return result;
}

} // namespace jsonread
