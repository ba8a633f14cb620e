#pragma once

#include "core/json/json.h"
#include "core/logging/app_log_entry.h"
#include "core/state/async_value.h"
#include "core/state/state_notifier.h"
#include "core/sync/sync_accepted_command.h"
#include "core/sync/sync_command_type.h"
#include "features/character_sheet/application/equipment_warning_exception.h"
#include "features/character_sheet/domain/character_detail.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <optional>

class AppLogController;
class CharacterSheetRepository;
class SyncQueue;

using CharacterSheetValue = AsyncValue<CharacterDetail>;

// The state of one open character sheet (characterSheetProvider, one per character id) and every
// gameplay action of the sheet.
//
// Optimistic and offline-first: an action changes the character in memory at once by a local rule,
// queues a command through the sync queue with the version the change was made against, pushes the
// queue once, and reloads the character from the server only when the server accepted a command for
// it; the server's character then replaces the local guess. When the push cannot happen (offline,
// the server unreachable, another push running) the guess stays and the command waits in the queue.
//
// Gameplay actions do nothing while the state holds no character (loading or error). A command
// that cannot be queued (the character has a refused command the player has not resolved, or the
// local database failed) puts back the character from before the action and fails the call.
//
// All calls are made on the UI thread; several actions may run at once, each building on the state
// current when it starts.
class CharacterSheetController : public StateNotifier {
    Q_OBJECT
public:
    static const QString weaponWarning; // "оружие без владения"
    static const QString armorWarning;  // "броня без владения"

    // `repository`, `queue` and `log` must outlive the controller (the composition root owns them).
    // The state starts loading; `load` is not started here (the provider starts it).
    CharacterSheetController(AppLogController* log, CharacterSheetRepository* repository, SyncQueue* queue,
                             qint64 characterId, QObject* parent = nullptr);

    [[nodiscard]] qint64 characterId() const noexcept { return m_characterId; }
    [[nodiscard]] const CharacterSheetValue& state() const noexcept { return m_state; }
    // The character shown, when the state holds one (data only: loading and error hold none).
    [[nodiscard]] const CharacterDetail* character() const noexcept;

    // Loads the character (loading drops the previous one). Never fails: a failure becomes the error
    // state. Log: "sheet.load begin id=ID", then "sheet.load success NAME lvl=LEVEL" or
    // "sheet.load failed TEXT".
    QCoro::Task<> load();
    // The same as load (the error view's retry).
    QCoro::Task<> refresh();

    // Queues an "update_gameplay" command {"field", "value"}. Known fields change the sheet at once:
    // "current_hp" (clamped to 0..hitPoints), "temp_hp" (clamped to 0..2^32), "used_spell_slots"
    // (an object of level to count; each slot row's used count clamped to 0..total, a level
    // missing from the object reading 0) and "death_saves" ({"successes", "failures"}).
    QCoro::Task<> updateGameplay(QString field, Json value);
    // Queues a "rest" command {"type"}. A "long" rest restores hit points, clears temporary hit
    // points, used slots and death saves at once; any other rest waits for the server.
    QCoro::Task<> rest(QString type);
    // Queues a "toggle_equipment" command {"source", "item_id", "confirm"} for the inventory entry
    // (source, itemId). Fails with a StateFailure when no entry matches, and with
    // EquipmentWarningException when equipping it needs a confirmation and `confirm` is false;
    // either way nothing is queued and the state is unchanged.
    QCoro::Task<> toggleEquipment(qint64 itemId, QString source, bool confirm = false);
    // Saves a freeform edit and shows the saved character. Nothing is queued or logged; a failure
    // reaches the caller and leaves the state as it was.
    QCoro::Task<> updateFreeform(Json payload);

    // The confirmation that equipping `entry` needs, if any: only when equipping (not unequipping)
    // a weapon or armour with a subtype outside the character's proficiencies for its type.
    [[nodiscard]] static std::optional<EquipmentWarning> equipmentWarning(const CharacterDetail& character,
                                                                          const CharacterInventoryEntry& entry);
    // The first run of decimal digits of an armour class text ("13 (средняя броня)" gives 13).
    [[nodiscard]] static std::optional<qint64> parseArmorClass(const std::optional<QString>& armorClass);

    // The local rules, on their own for the screen's previews and the tests.
    [[nodiscard]] static CharacterDetail optimisticGameplay(const CharacterDetail& character, const QString& field,
                                                            const Json& value);
    [[nodiscard]] static CharacterDetail optimisticRest(const CharacterDetail& character, const QString& type);
    [[nodiscard]] static CharacterDetail optimisticToggleEquipment(const CharacterDetail& character,
                                                                   const CharacterInventoryEntry& toggled);

private:
    void setState(CharacterSheetValue next);
    void log(const QString& message, AppLogKind kind) const;
    // The end of every gameplay action, once its optimistic state is shown: queue the command made
    // against `before`, push once, and on a failure put `before` back, log and rethrow.
    QCoro::Task<> commit(CharacterDetail before, SyncCommandType type, Json payload, QString failureLog);
    QCoro::Task<> flushAndRefreshIfApplied();
    // Replaces the shown character by the server's after a push accepted a command for it; a failure
    // is logged ("sheet.refresh after sync failed TEXT") and the shown character stays.
    QCoro::Task<> reloadAfterSync();
    void adoptAcceptedCommands(const QList<SyncAcceptedCommand>& accepted);

    QPointer<AppLogController> m_log;
    CharacterSheetRepository* m_repository;
    SyncQueue* m_queue;
    qint64 m_characterId;
    CharacterSheetValue m_state = CharacterSheetValue::loading();
    // Loads overlap when a refresh starts before the last one ended: the latest one decides.
    quint64 m_loadGeneration = 0;
    // Every fetch of the character (a load, a reload after a push) takes the next ticket. Answers
    // can arrive out of order, and one fetched before the character shown is older than it.
    quint64 m_fetchTickets = 0;
    quint64 m_shownTicket = 0;
    // Pushes this controller's own actions are waiting for; their answers are handled there.
    int m_ownFlushes = 0;
};
