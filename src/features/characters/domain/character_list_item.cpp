/*
 * Turns the decoded answer of the list request into roster entries. The list reader checks the
 * body, then hands each array element in order to the single-entry reader. No exception is caught
 * on the way, so one malformed element fails the whole list rather than being left out.
 */
#include "features/characters/domain/character_list_item.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

namespace {

JsonTypeError wrongType(const Json& value, const char* expected, const char* where)
{
    QString text = QStringLiteral("type '%1' is not a subtype of type '%2'")
                       .arg(QString::fromLatin1(value.type_name()), QString::fromLatin1(expected));
    // A null `where` means the value has no key to name (the body or a list element), so the
    // message ends after the two types.
    if (where) {
        text += QStringLiteral(" in '%1'").arg(QString::fromLatin1(where));
    }
    return JsonTypeError(text);
}

} // namespace

bool CharacterListItem::isCompleted() const
{
    return status.toLower() == QStringLiteral("completed");
}

CharacterListItem CharacterListItem::fromJson(const Json& json)
{
    if (!json.is_object()) {
        throw wrongType(json, "Map<String, dynamic>", nullptr);
    }
    using namespace jsonread;
    CharacterListItem item;
    item.id = toInt(member(json, "id"));
    // The fallback is the field's own initial value, so the defaults are stated only in the
    // struct.
    item.name = strictTextOr(member(json, "name"), item.name, "name");
    item.level = toInt(member(json, "level"));
    item.className = strictTextOr(member(json, "class_name"), item.className, "class_name");
    item.raceName = strictTextOr(member(json, "race_name"), item.raceName, "race_name");
    item.status = strictTextOr(member(json, "status"), item.status, "status");
    item.avatar = strictText(member(json, "avatar"), "avatar");
    return item;
}

QList<CharacterListItem> CharacterListItem::listFromJson(const Json& body)
{
    // A null body counts as an empty roster; other non-objects throw below.
    if (body.is_null()) {
        return {};
    }
    if (!body.is_object()) {
        throw wrongType(body, "Map<String, dynamic>", nullptr);
    }
    const Json& characters = jsonread::member(body, "characters");
    if (characters.is_null()) {
        return {};
    }
    if (!characters.is_array()) {
        throw wrongType(characters, "List<dynamic>?", "characters");
    }
    QList<CharacterListItem> items;
    items.reserve(qsizetype(characters.size()));
    for (const Json& element : characters) {
        items.append(fromJson(element));
    }
    return items;
}
