#pragma once

#include "core/json/json.h"
#include "core/storage/pending_sync_command.h"
#include "features/character_history/domain/character_history_entry.h"

#include <QStringList>

// The words of the history screen: what kind of change an entry is, what it changed ("Хиты: 26 →
// 20"), when and from which device.
class CharacterHistoryFormat {
public:
    // "Хиты", "Долгий отдых", "Экипировка", "Редактирование персонажа", "Повышение уровня"...; a
    // type this program does not know is named as the queue names it.
    [[nodiscard]] static QString typeLabel(const QString& type, const Json& payload);
    // The Russian name of a field of the character; an unknown field is shown by its key.
    [[nodiscard]] static QString fieldLabel(const QString& field);
    // One line per value moved. Objects of numbers (abilities, money, used slots) give a line per
    // key that moved; other lists and objects only say that they changed.
    [[nodiscard]] static QStringList changeLines(const CharacterHistoryChange& change);
    [[nodiscard]] static QStringList changeLines(const CharacterHistoryEntry& entry);
    // What a queued command will set ("Хиты: → 20"); empty when its payload says nothing plain.
    [[nodiscard]] static QStringList queuedLines(const PendingSyncCommand& command);
    // Local day.month.year hours:minutes, or "Время неизвестно".
    [[nodiscard]] static QString timeText(const std::optional<QDateTime>& time);
    // "Устройство: " and the device's name, else the start of its client id, else "неизвестно".
    [[nodiscard]] static QString deviceText(const CharacterHistoryEntry& entry);
    // A value as a short text: numbers and texts as they are (long texts cut), flags as "да"/"нет",
    // null as "—".
    [[nodiscard]] static QString valueText(const Json& value);
};
