/*
 * Gives the step forms tolerant readers for screen data and factories for their common widgets.
 * The readers replace a value of the wrong type with a harmless one, so callers can loop and read
 * without checking types. The widgets are created without a parent, and the caller must place them
 * in a layout or otherwise take them over.
 */
#include "features/character_wizard/presentation/wizard_form_parts.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QHBoxLayout>

namespace wizardform {

qint64 toInt(const Json& value)
{
    return jsonread::toInt(value);
}

// Elements keep their number and order, since a bad one is replaced rather than dropped.
Json mapList(const Json& value)
{
    Json list = Json::array();
    for (const Json& element : jsonread::asList(value)) {
        list.push_back(jsonread::asMap(element));
    }
    return list;
}

std::optional<QString> optionalText(const Json& object, std::string_view key)
{
    const Json& value = jsonread::member(object, key);
    if (!value.is_string()) {
        return std::nullopt;
    }
    return fromStd(value.get<std::string>());
}

// An empty text counts as missing here, while optionalText() returns it as it is.
QString textOr(const Json& object, std::string_view key, const QString& fallback)
{
    const std::optional<QString> text = optionalText(object, key);
    return text && !text->isEmpty() ? *text : fallback;
}

EHText* sectionTitle(const QString& text, const QString& objectName)
{
    auto* title = new EHText(text, AppTheme::dark().text.titleLarge);
    title->setObjectName(objectName);
    return title;
}

EHText* hintText(const QString& text, const QString& objectName)
{
    const AppTheme& theme = AppTheme::dark();
    auto* hint = new EHText(text, theme.text.bodyMedium.withColor(theme.palette.mutedText));
    hint->setObjectName(objectName);
    hint->setWordWrap(true);
    return hint;
}

EHTextField* plainField(const QString& hint)
{
    auto* field = new EHTextField();
    // The floor of 0 keeps a small theme inset from giving a negative margin; an inset of 16 gives
    // 14.
    const int side = std::max(0, AppTheme::dark().textField.inset - 2);
    field->setTextMargins(side, 0, side, 0);
    field->setPlaceholderText(hint);
    return field;
}

QWidget* submitRow(EHButton* button)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(button);
    // The stretch takes up the rest of the row, which keeps the button at its own width on the
    // left.
    layout->addStretch(1);
    return row;
}

} // namespace wizardform
