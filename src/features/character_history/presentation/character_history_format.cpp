/*
 * Builds the Russian texts the history screen shows for accepted entries and queued commands.
 * typeLabel gives the title of a row, and changeLines gives its body by choosing a form for each
 * change, first by field name and then by the shape of its JSON values. queuedLines is the shorter
 * counterpart for commands that have only a new value and no old one. Everything is a pure
 * function of its arguments; the label tables are built on first use and never change.
 */
#include "features/character_history/presentation/character_history_format.h"

#include "core/json/json_read.h"
#include "shared/ui/eh_sync_status.h"

#include <QHash>

#include <algorithm>

namespace {

const QString arrow = QStringLiteral(" → ");
// The limit in characters, with the closing ellipsis counted in.
constexpr int longestValue = 60;

// Anything but text reads as empty, so callers need only one test for both a missing and a
// mistyped member.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An empty object counts as flat, because all_of holds for an empty range. That lets a change from
// {} to {"1": 2} be listed key by key.
bool isFlatNumberObject(const Json& value)
{
    if (!value.is_object()) {
        return false;
    }
    return std::all_of(value.begin(), value.end(), [](const Json& member) { return member.is_number(); });
}

// Keys of both objects, numeric keys in numeric order (spell levels), the rest as first seen.
QStringList unionKeys(const Json& from, const Json& to)
{
    QStringList keys;
    // Both sides are walked so that a key which appeared or vanished gets its line too. A side
    // that is null has no keys to give.
    for (const Json* object : {&from, &to}) {
        if (!object->is_object()) {
            continue;
        }
        for (const auto& [key, member] : object->items()) {
            const QString name = QString::fromStdString(key);
            if (!keys.contains(name)) {
                keys.append(name);
            }
        }
    }
    // Compared as text, "10" would come before "2"; as numbers, the keys "10", "2", "1" become 1,
    // 2, 10. Keys that are all words compare as equal, and the stable sort then leaves them in the
    // order they were found.
    std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
        bool aNumber = false;
        bool bNumber = false;
        const int aValue = a.toInt(&aNumber);
        const int bValue = b.toInt(&bNumber);
        return aNumber && bNumber && aValue < bValue;
    });
    return keys;
}

// Names one key inside an object of numbers. "used_spell_slots" with "3" gives "Потрачено ячеек
// ур. 3", "abilities" with "str" gives "Сила", and "money" with "gp" gives "Деньги, зм". Other
// fields put the raw key after the field's own label.
QString keyLabel(const QString& field, const QString& key)
{
    if (field == QLatin1String("used_spell_slots")) {
        return QStringLiteral("Потрачено ячеек ур. ") + key;
    }
    static const QHash<QString, QString> abilities{
        {QStringLiteral("STR"), QStringLiteral("Сила")},         {QStringLiteral("DEX"), QStringLiteral("Ловкость")},
        {QStringLiteral("CON"), QStringLiteral("Телосложение")}, {QStringLiteral("INT"), QStringLiteral("Интеллект")},
        {QStringLiteral("WIS"), QStringLiteral("Мудрость")},     {QStringLiteral("CHA"), QStringLiteral("Харизма")},
    };
    static const QHash<QString, QString> coins{
        {QStringLiteral("gp"), QStringLiteral("зм")}, {QStringLiteral("sp"), QStringLiteral("см")},
        {QStringLiteral("cp"), QStringLiteral("мм")}, {QStringLiteral("ep"), QStringLiteral("эм")},
        {QStringLiteral("pp"), QStringLiteral("пм")},
    };
    // The lookup ignores case, but an ability that is not in the table is shown with the key
    // exactly as it came.
    if (field == QLatin1String("abilities")) {
        return abilities.value(key.toUpper(), key);
    }
    if (field == QLatin1String("money")) {
        return CharacterHistoryFormat::fieldLabel(field) + QStringLiteral(", ") + coins.value(key, key);
    }
    return CharacterHistoryFormat::fieldLabel(field) + QStringLiteral(" ") + key;
}

// The recorded name wins. Without it the item is identified by source and id, with "?" for
// whichever is absent: an id of 7 without a source gives "Предмет ?:7".
QString itemName(const CharacterHistoryChange& change)
{
    if (change.itemName) {
        return *change.itemName;
    }
    return QStringLiteral("Предмет ") + change.source.value_or(QStringLiteral("?")) + QLatin1Char(':') +
           (change.itemId ? QString::number(*change.itemId) : QStringLiteral("?"));
}

} // namespace

// A new field works without an entry here, but its raw key is then what the user reads, both in
// titles and in change lines.
QString CharacterHistoryFormat::fieldLabel(const QString& field)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("current_hp"), QStringLiteral("Хиты")},
        {QStringLiteral("temp_hp"), QStringLiteral("Временные хиты")},
        {QStringLiteral("used_spell_slots"), QStringLiteral("Ячейки заклинаний")},
        {QStringLiteral("death_saves"), QStringLiteral("Спасброски от смерти")},
        {QStringLiteral("hit_points"), QStringLiteral("Максимум хитов")},
        {QStringLiteral("experience"), QStringLiteral("Опыт")},
        {QStringLiteral("name"), QStringLiteral("Имя")},
        {QStringLiteral("avatar"), QStringLiteral("Портрет")},
        {QStringLiteral("status"), QStringLiteral("Статус")},
        {QStringLiteral("race_id"), QStringLiteral("Раса")},
        {QStringLiteral("alignment_id"), QStringLiteral("Мировоззрение")},
        {QStringLiteral("classes"), QStringLiteral("Классы")},
        {QStringLiteral("abilities"), QStringLiteral("Характеристики")},
        {QStringLiteral("saving_throws"), QStringLiteral("Спасброски")},
        {QStringLiteral("initiative"), QStringLiteral("Инициатива")},
        {QStringLiteral("speed"), QStringLiteral("Скорость")},
        {QStringLiteral("passive_perception"), QStringLiteral("Пассивная внимательность")},
        {QStringLiteral("save_throw_difficulty"), QStringLiteral("СЛ спасбросков")},
        {QStringLiteral("mastery_bonus"), QStringLiteral("Бонус мастерства")},
        {QStringLiteral("skill_ids"), QStringLiteral("Навыки")},
        {QStringLiteral("feature_ids"), QStringLiteral("Умения")},
        {QStringLiteral("spell_ids"), QStringLiteral("Заклинания")},
        {QStringLiteral("language_ids"), QStringLiteral("Языки")},
        {QStringLiteral("custom_items"), QStringLiteral("Свои предметы")},
        {QStringLiteral("manual_attacks"), QStringLiteral("Атаки")},
        {QStringLiteral("money"), QStringLiteral("Деньги")},
        {QStringLiteral("background"), QStringLiteral("Предыстория")},
        {QStringLiteral("personality_traits"), QStringLiteral("Черты характера")},
        {QStringLiteral("ideals"), QStringLiteral("Идеалы")},
        {QStringLiteral("bonds"), QStringLiteral("Привязанности")},
        {QStringLiteral("flaws"), QStringLiteral("Изъяны")},
    };
    return labels.value(field, field);
}

// The payload refines the title where the type alone says too little: the field of a gameplay
// write, the kind of a rest, the level reached. When that detail is missing or unreadable, a more
// general title is used instead.
QString CharacterHistoryFormat::typeLabel(const QString& type, const Json& payload)
{
    // The title is the field's label, so a write of "temp_hp" is headed "Временные хиты".
    if (type == QLatin1String("update_gameplay")) {
        const QString field = text(jsonread::member(payload, "field"));
        return field.isEmpty() ? EHSyncStatus::commandLabel(type) : fieldLabel(field);
    }
    if (type == QLatin1String("rest")) {
        const QString kind = text(jsonread::member(payload, "type"));
        if (kind == QLatin1String("long")) {
            return QStringLiteral("Долгий отдых");
        }
        if (kind == QLatin1String("short")) {
            return QStringLiteral("Короткий отдых");
        }
        return QStringLiteral("Отдых");
    }
    if (type == CharacterHistoryEntry::freeformType) {
        return QStringLiteral("Редактирование персонажа");
    }
    if (type == CharacterHistoryEntry::levelUpType) {
        // A missing level is kept apart from a number, so the title drops the "до" part and does
        // not claim a level.
        const std::optional<qint64> level = jsonread::toIntOrNull(jsonread::member(payload, "level"));
        return level ? QStringLiteral("Повышение уровня до ") + QString::number(*level)
                     : QStringLiteral("Повышение уровня");
    }
    return EHSyncStatus::commandLabel(type);
}

QString CharacterHistoryFormat::valueText(const Json& value)
{
    if (value.is_null()) {
        return QStringLiteral("—");
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("да") : QStringLiteral("нет");
    }
    // Line breaks and runs of spaces are collapsed before the length is measured, which keeps
    // every value on one line and spends the limit on visible text.
    QString shown = jsonread::textForm(value).simplified();
    // A text of 80 characters keeps its first 59 and gets the ellipsis, 60 in all; one of exactly
    // 60 is left whole.
    if (shown.size() > longestValue) {
        shown = shown.left(longestValue - 1) + QChar(0x2026);
    }
    return shown;
}

// The order of the tests matters. Fields with their own wording come first, since death_saves is
// an object of numbers and would otherwise be caught by the general branch. Then come flat
// objects, other lists and objects, and last the plain values.
QStringList CharacterHistoryFormat::changeLines(const CharacterHistoryChange& change)
{
    if (change.field == QLatin1String("equipped")) {
        // Only a true new value reads as put on; false, null and anything else read as taken off.
        const bool on = change.to.is_boolean() && change.to.get<bool>();
        return {itemName(change) + (on ? QStringLiteral(": экипировано") : QStringLiteral(": снято"))};
    }
    // A count going from 2 to 1 reads as the item's name followed by ": 2 → 1 шт.".
    if (change.field == QLatin1String("item_count")) {
        return {itemName(change) + QStringLiteral(": ") + valueText(change.from) + arrow + valueText(change.to) +
                QStringLiteral(" шт.")};
    }
    if (change.field == QLatin1String("death_saves")) {
        QStringList lines;
        // Adds a line only for a counter that moved, so a failed save does not also list unchanged
        // successes. A counter that was absent on just one side is listed even if both sides read
        // as the same number.
        const auto counter = [&lines, &change](const char* key, const QString& label) {
            const Json& from = jsonread::member(change.from, key);
            const Json& to = jsonread::member(change.to, key);
            if (jsonread::toInt(from) != jsonread::toInt(to) || from.is_null() != to.is_null()) {
                lines.append(label + QStringLiteral(": ") + QString::number(jsonread::toInt(from)) + arrow +
                             QString::number(jsonread::toInt(to)));
            }
        };
        counter("successes", QStringLiteral("Успехи спасбросков от смерти"));
        counter("failures", QStringLiteral("Провалы спасбросков от смерти"));
        // If neither counter differs, a general line still shows that the entry recorded a change
        // of this field.
        return lines.isEmpty() ? QStringList{fieldLabel(change.field) + QStringLiteral(": изменены")} : lines;
    }
    // Null counts as flat, so a first write can be compared with nothing: null to {"1": 2} in
    // used_spell_slots gives "Потрачено ячеек ур. 1: 0 → 2".
    const bool fromFlat = change.from.is_null() || isFlatNumberObject(change.from);
    const bool toFlat = change.to.is_null() || isFlatNumberObject(change.to);
    // At least one side must be an object. Two nulls have no keys to list and go on to the plain
    // form at the end.
    if (fromFlat && toFlat && (change.from.is_object() || change.to.is_object())) {
        QStringList lines;
        for (const QString& key : unionKeys(change.from, change.to)) {
            const std::string name = key.toStdString();
            const Json& from = jsonread::member(change.from, name);
            const Json& to = jsonread::member(change.to, name);
            // A level that was not there reads as none spent.
            const qint64 before = jsonread::toInt(from);
            const qint64 after = jsonread::toInt(to);
            // Going from {"gp": 10, "sp": 5} to {"gp": 7, "sp": 5} gives the single line "Деньги,
            // зм: 10 → 7".
            if (before != after) {
                lines.append(keyLabel(change.field, key) + QStringLiteral(": ") + QString::number(before) + arrow +
                             QString::number(after));
            }
        }
        return lines.isEmpty() ? QStringList{fieldLabel(change.field) + QStringLiteral(": изменено")} : lines;
    }
    // One structured side is enough to give up on showing values: skill_ids going from [1, 2] to
    // [1, 2, 3] only says "Навыки: изменено".
    if (change.from.is_structured() || change.to.is_structured()) {
        return {fieldLabel(change.field) + QStringLiteral(": изменено")};
    }
    return {fieldLabel(change.field) + QStringLiteral(": ") + valueText(change.from) + arrow + valueText(change.to)};
}

// Lines keep the order of the changes. An entry without readable changes gives an empty list, and
// the caller has to supply its own wording for that.
QStringList CharacterHistoryFormat::changeLines(const CharacterHistoryEntry& entry)
{
    QStringList lines;
    for (const CharacterHistoryChange& change : entry.changes) {
        lines.append(changeLines(change));
    }
    return lines;
}

QStringList CharacterHistoryFormat::queuedLines(const PendingSyncCommand& command)
{
    // Other commands are described by their title alone.
    if (command.type != QLatin1String("update_gameplay")) {
        return {};
    }
    const Json payload = Json::parse(command.payloadJson.toStdString(), nullptr, false);
    const QString field = text(jsonread::member(payload, "field"));
    const Json& value = jsonread::member(payload, "value");
    // A list or object cannot be reduced to the keys that moved, because a queued command does not
    // carry the old value to compare with.
    if (field.isEmpty() || value.is_structured()) {
        return {};
    }
    // The label already ends in a space, so the arrow is trimmed and given a single space after
    // it; untrimmed it would leave two before it.
    return {fieldLabel(field) + QStringLiteral(": ") + arrow.trimmed() + QLatin1Char(' ') + valueText(value)};
}

QString CharacterHistoryFormat::timeText(const std::optional<QDateTime>& time)
{
    if (!time || !time->isValid()) {
        return QStringLiteral("Время неизвестно");
    }
    // Entry times are held in UTC, so the day can differ from the server's: 2024-05-01 22:30 UTC
    // is shown as "02.05.2024 01:30" three hours east of it.
    return time->toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString CharacterHistoryFormat::deviceText(const CharacterHistoryEntry& entry)
{
    if (!entry.deviceName.isEmpty()) {
        return QStringLiteral("Устройство: ") + entry.deviceName;
    }
    if (!entry.clientId.isEmpty()) {
        // Eight characters keep the line short; an id shorter than that is shown whole.
        return QStringLiteral("Устройство: ") + entry.clientId.left(8);
    }
    return QStringLiteral("Устройство: неизвестно");
}
