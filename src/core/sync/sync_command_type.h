#pragma once

#include <QList>
#include <QString>

#include <optional>

// What a queued gameplay command does. The server knows each by its wire name; the declaration
// order is part of the protocol's documentation and is kept. The program itself makes only the
// first three; the others are still recognised when a stored command is read back.
enum class SyncCommandType {
    updateGameplay,  // "update_gameplay": {"field": ..., "value": ...}
    rest,            // "rest": {"type": ...}
    toggleEquipment, // "toggle_equipment": {"source": ..., "item_id": ..., "confirm": ...}
    applyDamage,     // "apply_damage"
    heal,            // "heal"
    gainExperience,  // "gain_experience"
    addItem,         // "add_item"
    removeItem,      // "remove_item"
};

// Every value, in declaration order.
[[nodiscard]] const QList<SyncCommandType>& allSyncCommandTypes();

[[nodiscard]] QString syncCommandTypeWireName(SyncCommandType type);

// The value whose wire name is exactly `wireName`, or nothing.
[[nodiscard]] std::optional<SyncCommandType> syncCommandTypeFromWireName(const QString& wireName);
