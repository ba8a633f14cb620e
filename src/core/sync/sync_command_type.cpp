/*
 * Maps each command type to its wire name and back. The switch is the single source of the names,
 * and the reverse lookup runs every listed type through it, so the two directions cannot disagree.
 */
#include "core/sync/sync_command_type.h"

const QList<SyncCommandType>& allSyncCommandTypes()
{
    // Reading back depends on this list: a type left out would still get a wire name but would not
    // be recognised again.
    static const QList<SyncCommandType> types{
        SyncCommandType::updateGameplay, SyncCommandType::rest,       SyncCommandType::toggleEquipment,
        SyncCommandType::applyDamage,    SyncCommandType::heal,       SyncCommandType::gainExperience,
        SyncCommandType::addItem,        SyncCommandType::removeItem,
    };
    return types;
}

QString syncCommandTypeWireName(SyncCommandType type)
{
    switch (type) {
    case SyncCommandType::updateGameplay:
        return QStringLiteral("update_gameplay");
    case SyncCommandType::rest:
        return QStringLiteral("rest");
    case SyncCommandType::toggleEquipment:
        return QStringLiteral("toggle_equipment");
    case SyncCommandType::applyDamage:
        return QStringLiteral("apply_damage");
    case SyncCommandType::heal:
        return QStringLiteral("heal");
    case SyncCommandType::gainExperience:
        return QStringLiteral("gain_experience");
    case SyncCommandType::addItem:
        return QStringLiteral("add_item");
    case SyncCommandType::removeItem:
        return QStringLiteral("remove_item");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::optional<SyncCommandType> syncCommandTypeFromWireName(const QString& wireName)
{
    // Case counts: "heal" matches at the fifth entry, "Heal" at none.
    for (const SyncCommandType type : allSyncCommandTypes()) {
        if (syncCommandTypeWireName(type) == wireName) {
            return type;
        }
    }
    return std::nullopt;
}
