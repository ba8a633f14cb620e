/*
 * Keeps one character's sheet in memory and applies the player's actions to it before the server
 * has answered. An action copies the current character, shows the result of a pure static rule,
 * then hands the copy and a JSON payload to commit, which queues the command, pushes once and puts
 * the copy back on failure. When a push is accepted, whether started here or elsewhere, the new
 * version is stored first and the character is then fetched again. Because coroutines overlap,
 * load generations and fetch tickets decide which answer may be shown, and a QPointer guards the
 * controller's members after a suspension. Freeform edits bypass the queue and go straight to the
 * repository.
 */
#include "features/character_sheet/application/character_sheet_controller.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"
#include "core/logging/app_log_controller.h"
#include "core/sync/sync_queue.h"
#include "features/character_sheet/domain/character_sheet_repository.h"

#include <algorithm>

const QString CharacterSheetController::weaponWarning = QStringLiteral("оружие без владения");
const QString CharacterSheetController::armorWarning = QStringLiteral("броня без владения");

namespace {

const QString weaponType = QStringLiteral("weapon");
const QString armorType = QStringLiteral("armor");

// Temporary hit points have no rule-given ceiling; this one keeps them in a sane range.
constexpr qint64 maxTempHp = qint64(1) << 32;

// `value` limited to 0..ceiling; a ceiling below 0 gives 0 rather than an inverted range.
qint64 clampToRange(qint64 value, qint64 ceiling)
{
    // The upper limit is applied first and zero last, so zero wins: with a ceiling of 24, 30 gives
    // 24 and -5 gives 0, while 5 with a ceiling of -3 gives 0. std::clamp would be undefined for
    // that last case.
    return std::max<qint64>(0, std::min(value, ceiling));
}

bool sameEntry(const CharacterInventoryEntry& entry, const QString& source, qint64 id)
{
    // Both parts are needed: an id identifies an entry only together with its source.
    return entry.id == id && entry.source == source;
}

} // namespace

CharacterSheetController::CharacterSheetController(AppLogController* log, CharacterSheetRepository* repository,
                                                   SyncQueue* queue, qint64 characterId, QObject* parent)
    : StateNotifier(parent)
    , m_log(log)
    , m_repository(repository)
    , m_queue(queue)
    , m_characterId(characterId)
{
    // Without a queue there is no signal to follow. Gameplay actions still need one, because
    // commit calls it directly.
    if (m_queue != nullptr) {
        connect(m_queue, &SyncQueue::commandsAccepted, this, &CharacterSheetController::adoptAcceptedCommands);
    }
}

void CharacterSheetController::adoptAcceptedCommands(const QList<SyncAcceptedCommand>& accepted)
{
    // The action that pushed refreshes on its own once its push returns.
    if (m_ownFlushes > 0) {
        return;
    }
    // While loading or in error there is no character whose version could be moved on.
    const CharacterDetail* current = character();
    if (!current) {
        return;
    }
    // One push can carry several commands for this character, so the highest version counts:
    // accepted versions 7 and 8 give 8. Commands for other characters are passed over, and if none
    // match the value stays empty.
    std::optional<qint64> newest;
    for (const SyncAcceptedCommand& command : accepted) {
        if (command.targetId == m_characterId) {
            newest = std::max(newest.value_or(command.newVersion), command.newVersion);
        }
    }
    // A push started elsewhere (the queue sheet, the return to the foreground) moved the server's
    // version on: the next action must be made against it, or the server would refuse it as a
    // conflict with the player's own earlier change.
    if (!newest || *newest <= current->version) {
        return;
    }
    // The version is raised before the fetch starts, so an action begun while the fetch is running
    // is already queued against it, and it remains even if the fetch fails.
    setState(CharacterSheetValue::data(current->copyWith({.version = *newest})));
    runDetached(reloadAfterSync());
}

const CharacterDetail* CharacterSheetController::character() const noexcept
{
    // The pointer leads into m_state and is valid only until the next setState. Callers therefore
    // copy the character before they change the state or suspend.
    return m_state.hasData() ? m_state.value() : nullptr;
}

void CharacterSheetController::setState(CharacterSheetValue next)
{
    // The state is replaced before the signal goes out, so a listener reading it from its slot
    // sees the new value. Pointers obtained earlier from character() must not be used after this.
    m_state = std::move(next);
    Q_EMIT changed();
}

void CharacterSheetController::log(const QString& message, AppLogKind kind) const
{
    if (m_log) {
        m_log->add(message, kind);
    }
}

QCoro::Task<> CharacterSheetController::load()
{
    // The controller may be destroyed while the fetch is suspended. This pointer then reads null,
    // and it must be tested before any member is touched.
    QPointer<CharacterSheetController> self(this);
    // The two counters answer different questions: the generation tells whether a later load has
    // taken over, the ticket how this fetch ranks in age among all fetches, reloads after a push
    // included. Both are taken before suspending, so they reflect the order of starting, not of
    // answering.
    const quint64 generation = ++m_loadGeneration;
    const quint64 ticket = ++m_fetchTickets;
    setState(CharacterSheetValue::loading());
    log(QStringLiteral("sheet.load begin id=") + QString::number(m_characterId), AppLogKind::system);

    std::optional<CharacterDetail> loaded;
    std::exception_ptr failure;
    // The exception is kept rather than passed on, so a failed fetch ends up as the error state
    // and the caller's await completes normally.
    try {
        loaded = co_await m_repository->fetchCharacter(m_characterId);
    } catch (...) {
        failure = std::current_exception();
    }
    // A load started after this one decides what is shown.
    if (!self || generation != m_loadGeneration) {
        co_return;
    }
    if (loaded) {
        log(QStringLiteral("sheet.load success ") + loaded->name + QStringLiteral(" lvl=") +
                QString::number(loaded->totalLevel),
            AppLogKind::system);
        // Example: this load holds ticket 4 and a reload with ticket 5 has already answered, so 4
        // < 5 and this result is dropped. The sheet can't be left on loading, since the higher
        // ticket was shown after this load set that state.
        if (ticket < m_shownTicket) {
            co_return; // a reload started after this load already shows a newer character
        }
        m_shownTicket = ticket;
        setState(CharacterSheetValue::data(std::move(*loaded)));
    } else {
        log(QStringLiteral("sheet.load failed ") + errorDetail(failure), AppLogKind::error);
        setState(CharacterSheetValue::error(failure));
    }
}

QCoro::Task<> CharacterSheetController::refresh()
{
    return load();
}

QCoro::Task<> CharacterSheetController::updateGameplay(QString field, Json value)
{
    const CharacterDetail* current = character();
    if (!current) {
        co_return;
    }
    // A copy is needed for two reasons: setState below invalidates `current`, and commit needs the
    // earlier character for its version and for the rollback.
    CharacterDetail before = *current;
    log(QStringLiteral("sheet.updateGameplay id=") + QString::number(m_characterId) + QStringLiteral(" field=") + field,
        AppLogKind::auth);
    // The local rule reads `value` here, before it is moved into the payload. A field the rule
    // doesn't know leaves the sheet as it is, but the command is still queued.
    setState(CharacterSheetValue::data(optimisticGameplay(before, field, value)));

    Json payload = Json::object();
    payload["field"] = toStd(field);
    payload["value"] = std::move(value);
    QCoro::Task<> committing = commit(std::move(before), SyncCommandType::updateGameplay, std::move(payload),
                                      QStringLiteral("sheet.updateGameplay failed "));
    co_await std::move(committing);
}

QCoro::Task<> CharacterSheetController::rest(QString type)
{
    const CharacterDetail* current = character();
    if (!current) {
        co_return;
    }
    CharacterDetail before = *current;
    log(QStringLiteral("sheet.rest id=") + QString::number(m_characterId) + QStringLiteral(" type=") + type,
        AppLogKind::auth);
    // For any type other than "long" this shows an equal character again; the command is queued
    // all the same.
    setState(CharacterSheetValue::data(optimisticRest(before, type)));

    Json payload = Json::object();
    payload["type"] = toStd(type);
    QCoro::Task<> committing =
        commit(std::move(before), SyncCommandType::rest, std::move(payload), QStringLiteral("sheet.rest failed "));
    co_await std::move(committing);
}

QCoro::Task<> CharacterSheetController::toggleEquipment(qint64 itemId, QString source, bool confirm)
{
    const CharacterDetail* current = character();
    if (!current) {
        co_return;
    }
    CharacterDetail before = *current;
    // Concatenated rather than formatted with arg(): a source holding "%2" must stay as it is.
    log(QStringLiteral("sheet.toggleEquipment id=") + QString::number(m_characterId) + QStringLiteral(" source=") +
            source + QStringLiteral(" item=") + QString::number(itemId) + QStringLiteral(" confirm=") +
            (confirm ? QStringLiteral("true") : QStringLiteral("false")),
        AppLogKind::auth);

    // Points into `before`, not into the state, so it survives setState. It must not be used once
    // `before` has been moved into commit.
    const CharacterInventoryEntry* entry = nullptr;
    for (const CharacterInventoryGroup& group : before.inventoryGroups) {
        for (const CharacterInventoryEntry& candidate : group.entries) {
            if (sameEntry(candidate, source, itemId)) {
                entry = &candidate;
                break;
            }
        }
        if (entry) {
            break;
        }
    }
    // This check and the warning below come before setState and the queueing, so a throw leaves
    // nothing to undo.
    if (!entry) {
        throw StateFailure(QStringLiteral("Equipment item ") + source + QStringLiteral(":") + QString::number(itemId) +
                           QStringLiteral(" is not in the character inventory."));
    }
    // A caller can repeat the call with `confirm` set once the player agrees; that skips the
    // check, and the flag also travels in the payload.
    if (!confirm) {
        if (std::optional<EquipmentWarning> warning = equipmentWarning(before, *entry)) {
            throw EquipmentWarningException(std::move(*warning));
        }
    }
    setState(CharacterSheetValue::data(optimisticToggleEquipment(before, *entry)));

    Json payload = Json::object();
    payload["source"] = toStd(source);
    payload["item_id"] = itemId;
    payload["confirm"] = confirm;
    QCoro::Task<> committing = commit(std::move(before), SyncCommandType::toggleEquipment, std::move(payload),
                                      QStringLiteral("sheet.toggleEquipment failed "));
    co_await std::move(committing);
}

QCoro::Task<> CharacterSheetController::updateFreeform(Json payload)
{
    const CharacterDetail* current = character();
    if (!current) {
        co_return;
    }
    QPointer<CharacterSheetController> self(this);
    // The repository gets its own copy, because the state may be replaced while the save is
    // suspended.
    CharacterDetail edited = *current;
    // There is no optimistic step and no catch: the sheet changes only after a successful save,
    // and an exception goes directly to the caller.
    CharacterDetail saved = co_await m_repository->updateFreeform(std::move(edited), std::move(payload));
    if (!self) {
        co_return;
    }
    // The server's answer to the save: a fetch started before it arrived may answer later with the
    // character as it was.
    m_shownTicket = ++m_fetchTickets;
    setState(CharacterSheetValue::data(std::move(saved)));
}

QCoro::Task<> CharacterSheetController::commit(CharacterDetail before, SyncCommandType type, Json payload,
                                               QString failureLog)
{
    QPointer<CharacterSheetController> self(this);
    // Read from the character as it was before the action, since that is the version the command
    // is made against.
    const qint64 version = before.version;
    std::exception_ptr failure;
    try {
        co_await m_queue->enqueue(std::move(payload), version, m_characterId, type);
        // If the controller went away during queueing, the command is already handed over and only
        // the push from here is skipped.
        if (self) {
            co_await flushAndRefreshIfApplied();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // The log and the rollback need a living controller, but the rethrow below happens either way,
    // so the caller learns of the failure even after the sheet has closed.
    if (self) {
        log(failureLog + errorDetail(failure), AppLogKind::error);
        setState(CharacterSheetValue::data(std::move(before)));
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> CharacterSheetController::flushAndRefreshIfApplied()
{
    QPointer<CharacterSheetController> self(this);
    std::optional<SyncFlushResult> flushed;
    // Raised before the push so that adoptAcceptedCommands ignores the signal for it; otherwise
    // the character would be fetched twice. It is a count because actions overlap: with two pushes
    // waiting, the end of one leaves 1 and the signal stays ignored.
    ++m_ownFlushes;
    try {
        flushed = co_await m_queue->flushOnce();
    } catch (...) {
        // The count must drop on this path too. Left raised, it would make the controller ignore
        // pushes started elsewhere from then on.
        if (self) {
            --m_ownFlushes;
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    --m_ownFlushes;
    const SyncFlushResult& result = *flushed;
    // With no completed push there is no new version to adopt, so the optimistic character stays
    // on screen.
    if (result.status != SyncFlushStatus::completed || !result.pushResult) {
        co_return;
    }
    std::optional<qint64> newVersion;
    for (const SyncAcceptedCommand& accepted : result.pushResult->accepted) {
        if (accepted.targetId == m_characterId) {
            newVersion = accepted.newVersion;
            break;
        }
    }
    if (!newVersion) {
        // Nothing of this character was accepted: the local guess stays.
        co_return;
    }
    // The state is read again because it may have changed during the push, for instance through
    // another action or a load. If it holds no character, only the version step is skipped and the
    // reload still runs.
    if (const CharacterDetail* current = character()) {
        setState(CharacterSheetValue::data(current->copyWith({.version = *newVersion})));
    }
    co_await reloadAfterSync();
}

QCoro::Task<> CharacterSheetController::reloadAfterSync()
{
    QPointer<CharacterSheetController> self(this);
    // Taken before the fetch suspends, so a later start means a higher ticket. The load generation
    // is left alone: a reload doesn't cancel a running load, and the tickets settle which of the
    // two is shown.
    const quint64 ticket = ++m_fetchTickets;
    std::optional<CharacterDetail> reloaded;
    std::exception_ptr failure;
    try {
        reloaded = co_await m_repository->fetchCharacter(m_characterId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (reloaded) {
        if (ticket < m_shownTicket) {
            co_return; // fetched before the character shown: older than it
        }
        m_shownTicket = ticket;
        setState(CharacterSheetValue::data(std::move(*reloaded)));
    } else {
        log(QStringLiteral("sheet.refresh after sync failed ") + errorDetail(failure), AppLogKind::error);
    }
}

std::optional<EquipmentWarning> CharacterSheetController::equipmentWarning(const CharacterDetail& character,
                                                                           const CharacterInventoryEntry& entry)
{
    // Taking an item off needs no confirmation, and without a subtype there is nothing to compare
    // with the proficiencies. Entries that are neither weapon nor armour fall through to the end
    // and give no warning either.
    if (entry.equipped || !entry.item.subtype) {
        return std::nullopt;
    }
    const qint64 subtype = *entry.item.subtype;
    if (entry.type == weaponType) {
        if (!character.mastery.weapons.contains(subtype)) {
            return EquipmentWarning{entry.item.name, weaponWarning};
        }
    } else if (entry.type == armorType) {
        if (!character.mastery.armor.contains(subtype)) {
            return EquipmentWarning{entry.item.name, armorWarning};
        }
    }
    return std::nullopt;
}

std::optional<qint64> CharacterSheetController::parseArmorClass(const std::optional<QString>& armorClass)
{
    if (!armorClass) {
        return std::nullopt;
    }
    const QString& text = *armorClass;
    qsizetype start = 0;
    // Only the characters 0 to 9 count, and whatever precedes them is skipped, a minus sign
    // included. In "AC 15 + 2" the run starts at 3 and ends at 5, which gives 15; the later 2 is
    // never reached.
    while (start < text.size() && !(text[start] >= u'0' && text[start] <= u'9')) {
        ++start;
    }
    qsizetype end = start;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
        ++end;
    }
    // Reached with an empty run when the text is empty or holds no digit, as both indexes then
    // stand at its end.
    if (end == start) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.mid(start, end - start).toLongLong(&ok);
    // A run too long for an integer is no armour class either.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

CharacterDetail CharacterSheetController::optimisticGameplay(const CharacterDetail& character, const QString& field,
                                                             const Json& value)
{
    if (field == QLatin1String("current_hp")) {
        return character.copyWith({.currentHp = clampToRange(jsonread::toInt(value), character.hitPoints)});
    }
    if (field == QLatin1String("temp_hp")) {
        return character.copyWith({.tempHp = clampToRange(jsonread::toInt(value), maxTempHp)});
    }
    // A value that is not an object matches no branch and leaves the character unchanged.
    if (field == QLatin1String("used_spell_slots") && value.is_object()) {
        TextIntMap used;
        for (auto it = value.begin(); it != value.end(); ++it) {
            used.insert(QString::fromStdString(it.key()), jsonread::toInt(it.value()));
        }
        // The rows are rebuilt from the character's own levels, so a level found only in the
        // object gets no row. With {"1": 3} and totals of 2 for level 1 and 3 for level 2, the
        // rows read 2 and 0 used, while the map keeps the 3 as given.
        QMap<QString, CharacterSpellSlotRow> rows;
        for (auto it = character.spellSlotRows.cbegin(); it != character.spellSlotRows.cend(); ++it) {
            rows.insert(it.key(), it.value().copyWith(clampToRange(used.value(it.key(), 0), it.value().total)));
        }
        return character.copyWith({.usedSpellSlots = std::move(used), .spellSlotRows = std::move(rows)});
    }
    if (field == QLatin1String("death_saves") && value.is_object()) {
        return character.copyWith({.deathSaves = DeathSaves{jsonread::toInt(jsonread::member(value, "successes")),
                                                            jsonread::toInt(jsonread::member(value, "failures"))}});
    }
    return character;
}

CharacterDetail CharacterSheetController::optimisticRest(const CharacterDetail& character, const QString& type)
{
    if (type != QLatin1String("long")) {
        // A short rest's effects are the server's to decide.
        return character;
    }
    // Used slots are held twice, in the rows and in the usedSpellSlots map, so a long rest has to
    // clear both to keep them in step.
    QMap<QString, CharacterSpellSlotRow> rows;
    for (auto it = character.spellSlotRows.cbegin(); it != character.spellSlotRows.cend(); ++it) {
        rows.insert(it.key(), it.value().copyWith(0));
    }
    return character.copyWith({.currentHp = character.hitPoints,
                               .tempHp = 0,
                               .deathSaves = DeathSaves{0, 0},
                               .usedSpellSlots = TextIntMap{},
                               .spellSlotRows = std::move(rows)});
}

CharacterDetail CharacterSheetController::optimisticToggleEquipment(const CharacterDetail& character,
                                                                    const CharacterInventoryEntry& toggled)
{
    const bool togglingArmor = toggled.type == armorType;
    // Filled only when an armour entry is being put on and its text yields a number; otherwise it
    // stays empty.
    std::optional<qint64> armor;
    QList<CharacterInventoryGroup> groups;
    groups.reserve(character.inventoryGroups.size());
    for (const CharacterInventoryGroup& group : character.inventoryGroups) {
        QList<CharacterInventoryEntry> entries;
        entries.reserve(group.entries.size());
        for (const CharacterInventoryEntry& entry : group.entries) {
            // Tested first, so an entry that can't be equipped is copied unchanged even if it is
            // the one being toggled.
            if (!entry.canEquip()) {
                entries.append(entry);
            } else if (sameEntry(entry, toggled.source, toggled.id)) {
                // The new value is taken from the entry in the inventory, not from `toggled`.
                // Example: with armour A worn, toggling armour B whose text is "14" turns A off
                // and B on and sets `armor` to 14.
                const bool equipped = !entry.equipped;
                entries.append(entry.copyWith(equipped));
                if (equipped && entry.type == armorType) {
                    if (const std::optional<qint64> armorClass = parseArmorClass(entry.item.armorClass)) {
                        armor = armorClass;
                    }
                }
            } else if (togglingArmor && entry.type == armorType && entry.equipped) {
                // One armour at a time.
                entries.append(entry.copyWith(false));
            } else {
                entries.append(entry);
            }
        }
        groups.append(group.copyWith(std::move(entries)));
    }
    return character.copyWith({.armor = armor, .inventoryGroups = std::move(groups)});
}
