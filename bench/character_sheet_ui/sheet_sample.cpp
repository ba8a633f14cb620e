/*
 * Gives the sheet's benchmark and screenshot programs a signed-in AppScope that talks to a small
 * HTTP server in the same process, plus character JSON and log lines to fill it. Sample points the
 * scope at its backend's address and saves a session before the caller gets hold of it. Callers
 * then store characters by id, and the sheet's requests are answered from that map; an id that was
 * not stored gets a 404. The server works on the event loop of the thread that created it, so a
 * caller has to keep that loop running while it waits for a load. The character builders share one
 * base object and overwrite or add fields, and the large character is in turn built on the caster.
 */
#include "sheet_sample.h"

#include "support/await_task.h"

#include "core/logging/app_log_controller.h"
#include "features/auth/data/auth_session_store.h"

#include <QRegularExpression>
#include <QTcpSocket>

namespace sheetsample {

namespace {

// The length is taken from the UTF-8 bytes, not from the letters: a Cyrillic letter takes two
// bytes, so "Эльф" counts as 8. A length that is too small would make the client cut the JSON
// short. The close header matches answer(), which ends the connection after one reply.
QByteArray httpAnswer(int status, const QByteArray& reason, const Json& body)
{
    const QByteArray text = QByteArray::fromStdString(body.dump());
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                       "\r\nContent-Type: application/json\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(text.size()) + "\r\n\r\n" + text;
    return reply;
}

// Only the id, name, level and description vary; the other fields are the same for each spell. A
// caller that needs something else patches the returned object, as caster() does with the required
// components.
Json spell(qint64 id, const std::string& name, int level, const std::string& description)
{
    return {{"id", id},
            {"name", name},
            {"level", level},
            {"description", description},
            {"components", Json::array({"V", "S"})},
            {"required_components", nullptr},
            {"distance", 60},
            {"duration", "Мгновенно"},
            {"concentration", false},
            {"casting_time", "1 действие"}};
}

// An entry is identified by source and id together, since the samples use the same id once as
// "base" and once as "custom". The type is given separately from the group the entry is placed in,
// and the two may differ.
Json entry(const std::string& source, qint64 id, int count, bool equipped, const std::string& type, Json item)
{
    return {{"source", source}, {"id", id}, {"count", count}, {"equipped", equipped}, {"type", type}, {"item", item}};
}

// Holds the fields the samples have in common, for a character with a single class. The level goes
// into the class, the total and the progress block alike, so a caller that changes the classes
// must set the total itself. Assigning a key again replaces its whole value and does not merge
// objects.
Json base(qint64 id, const std::string& name, const std::string& className, int level)
{
    Json c;
    c["id"] = id;
    c["name"] = name;
    c["avatar"] = "2";
    c["status"] = "completed";
    c["is_completed"] = true;
    c["version"] = 12;
    c["race"] = {{"id", 2}, {"name", "Эльф"}, {"speed", 30}, {"dark_vision", true}};
    c["classes"] = Json::array({{{"id", 1}, {"name", className}, {"level", level}, {"hit_dice", "d6"}}});
    c["total_level"] = level;
    c["experience"] = 2400;
    c["alignment"] = {{"id", 3}, {"name", "Нейтрально-добрый"}, {"short_name", "НД"}};
    c["death_saves"] = {{"successes", 1}, {"failures", 2}};
    // These figures are fixed and belong together: 3800 - 2400 leaves 1400, and 2400 / 3800 is
    // about 63 percent. Only the two levels follow the argument, so level 5 gives 5 and 6.
    c["experience_progress"] = {{"currentLevel", level}, {"nextLevel", level + 1}, {"currentXp", 2400},
                                {"nextLevelXp", 3800},   {"remainingXp", 1400},    {"progressPercent", 63.0},
                                {"isMaxLevel", false}};
    return c;
}

} // namespace

SampleBackend::SampleBackend()
{
    // Port 0 lets the system pick a free port, so several programs can run side by side. baseUrl()
    // reads the chosen port back and is therefore valid only after this call.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        // The sockets are children of the server and are destroyed with it at the latest.
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

QString SampleBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(serverPort());
}

// Runs each time bytes arrive, which may be several times for one request. What has come so far is
// kept in a property of the socket, so parallel connections do not mix. Each connection serves one
// request and is then closed.
void SampleBackend::answer(QTcpSocket* socket)
{
    // Requests are small: the head and body arrive together; wait for the whole body anyway.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QByteArray head = buffer.left(headEnd);
    const QRegularExpression lengthPattern(QStringLiteral("content-length:\\s*(\\d+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch length = lengthPattern.match(QString::fromLatin1(head));
    // The 4 is the blank line that ends the head. With a head of 100 bytes and a declared length
    // of 20, a buffer of 110 holds only 6 body bytes and waits for more; 124 is enough. A request
    // without a length header counts as complete once its head is there.
    if (length.hasMatch() && buffer.size() - headEnd - 4 < length.captured(1).toLongLong()) {
        socket->setProperty("buffer", buffer);
        return;
    }
    // "GET /api/characters/7 HTTP/1.1" splits into method, path and version. value() yields an
    // empty array for a missing part, so a malformed line ends in the 404 branch instead of
    // reading out of range.
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray method = requestLine.value(0);
    const QByteArray path = requestLine.value(1);
    QByteArray reply;
    // The pattern is anchored at the end, so a longer path such as /api/characters/7/items does
    // not match, and neither does one with a query string.
    const QRegularExpression characterPath(QStringLiteral("/api/characters/(\\d+)$"));
    const QRegularExpressionMatch match = characterPath.match(QString::fromLatin1(path));
    if (method == "GET" && match.hasMatch() && m_characters.contains(match.captured(1).toLongLong())) {
        reply = httpAnswer(200, "OK", Json{{"character", m_characters.value(match.captured(1).toLongLong())}});
    } else if (method == "POST" && path.endsWith("/sync/push")) {
        // The three lists are empty whatever was pushed, and the stored character is not changed.
        // A later GET therefore returns the character as it was set, without the slots marked or
        // items equipped in between.
        reply = httpAnswer(
            200, "OK", Json{{"accepted", Json::array()}, {"rejected", Json::array()}, {"conflicts", Json::array()}});
    } else {
        reply = httpAnswer(404, "Not Found", Json{{"message", "not found"}});
    }
    socket->write(reply);
    // Qt closes the connection only after the written bytes have been sent, so the reply is not
    // cut off.
    socket->disconnectFromHost();
}

Sample::Sample()
{
    // The backend is already listening at this point, so its address holds the real port. The
    // scope must be created after that, since it receives the address through its configuration.
    const AppConfig config = AppConfig::inFolder(backend.baseUrl(), dir.path());
    scope = std::make_unique<AppScope>(config);
    const std::shared_ptr<AuthSessionStore> store = testsupport::await(scope->authSessionStoreProvider());
    // The session has to be stored before a sheet is opened, so that the app starts out signed in.
    // The save is awaited for that reason. The token can be any text, because the backend does not
    // look at it.
    testsupport::await(store->save(AuthSession{QStringLiteral("sample-token"), QStringLiteral("1"),
                                               QStringLiteral("Ада"), QStringLiteral("ada@example.test")}));
}

Sample::~Sample() = default;

// The sample with the most varied content: reduced and temporary hit points, a pending level-up,
// used spell slots, and texts both long and missing.
Json caster(qint64 id)
{
    Json c = base(id, "Элиара Звездочёт", "Волшебник", 5);
    c["abilities"] = {{"STR", 8}, {"DEX", 14}, {"CON", 13}, {"INT", 18}, {"WIS", 12}, {"CHA", 10}};
    c["armor"] = 12;
    c["hit_points"] = 27;
    c["current_hp"] = 19;
    c["temp_hp"] = 4;
    c["initiative"] = 2;
    c["speed"] = 30;
    c["passive_perception"] = 13;
    c["save_throw_difficulty"] = 15;
    c["mastery_bonus"] = 3;
    c["pending_level_ups"] = 1;
    // Values are finished strings with their sign, so they must be changed by hand together with
    // the abilities. Intelligence 18 gives +4, and the mastery bonus of 3 makes +7 for the
    // proficient rows; Analysis, without proficiency, stays at +4.
    c["saving_throw_rows"] = Json::array({{{"name", "СИЛ"}, {"value", "-1"}, {"proficient", false}},
                                          {{"name", "ИНТ"}, {"value", "+7"}, {"proficient", true}},
                                          {{"name", "МУД"}, {"value", "+4"}, {"proficient", true}}});
    c["skill_rows"] =
        Json::array({{{"name", "Магия"}, {"group", "INT"}, {"value", "+7"}, {"proficient", true}},
                     {{"name", "История"}, {"group", "INT"}, {"value", "+7"}, {"proficient", true}},
                     {{"name", "Анализ"}, {"group", "INT"}, {"value", "+4"}, {"proficient", false}},
                     {{"name", "Акробатика"}, {"group", "DEX"}, {"value", "+2"}, {"proficient", false}},
                     {{"name", "Скрытность"}, {"group", "DEX"}, {"value", "+2"}, {"proficient", false}},
                     {{"name", "Проницательность"}, {"group", "WIS"}, {"value", "+4"}, {"proficient", true}},
                     {{"name", "Атлетика"}, {"group", "STR"}, {"value", "-1"}, {"proficient", false}},
                     {{"name", "Убеждение"}, {"group", "CHA"}, {"value", "+0"}, {"proficient", false}}});
    // The third feature has a null description, so the sheet is also shown with a feature that has
    // only a name.
    c["features"] = Json::array(
        {{{"id", 1},
          {"name", "Магическое восстановление"},
          {"description", "Раз в день во время короткого отдыха вы можете восстановить часть ячеек заклинаний."}},
         {{"id", 2}, {"name", "Тёмное зрение"}, {"description", "Вы видите в темноте на расстоянии 60 футов."}},
         {{"id", 3}, {"name", "Традиция воплощения"}, {"description", nullptr}}});
    c["attack_rows"] = Json::array(
        {{{"name", "Боевой посох"}, {"attack", "+2"}, {"damage", "1d6-1"}},
         {{"name", "Кинжал"}, {"attack", "+5"}, {"damage", "1d4+2"}},
         {{"name", "Огненный снаряд"}, {"attack", "+7"}, {"damage", "2d10"}, {"kind", "manual"}, {"manual_index", 0}}});
    c["spells"] = Json::array({spell(1, "Огненный снаряд", 0, "Вы бросаете сгусток огня в существо или предмет."),
                               spell(2, "Свет", 0, "Предмет начинает излучать яркий свет."),
                               spell(3, "Волшебная рука", 0, "Появляется призрачная парящая рука."),
                               spell(4, "Волшебная стрела", 1, "Вы создаёте три светящихся дротика."),
                               spell(5, "Щит", 1, "Невидимый барьер из магической силы."),
                               spell(6, "Туманный шаг", 2, "Вы телепортируетесь на 30 футов."),
                               spell(7, "Огненный шар", 3, "Яркая вспышка и рёв пламени.")});
    // The indices are positions in the array above, not ids: 6 is the spell with id 7, and 5 the
    // one with id 6. Reordering the list would move these changes to other spells.
    c["spells"][6]["concentration"] = false;
    c["spells"][5]["required_components"] = "щепотка серы";
    c["component_labels"] = {{"V", "Вербальный"}, {"S", "Соматический"}, {"M", "Материальный"}};
    // The slots are given three times: totals, used counts, and rows that combine them. They have
    // to agree, so change them together; level 2 has 3 slots with 2 used, which leaves 1
    // available. The levels are string keys, as JSON objects require.
    c["spell_slots"] = {{"1", 4}, {"2", 3}, {"3", 2}};
    c["used_spell_slots"] = {{"1", 1}, {"2", 2}, {"3", 0}};
    c["spell_slot_rows"] = {{"1", {{"total", 4}, {"used", 1}, {"available", 3}}},
                            {"2", {{"total", 3}, {"used", 2}, {"available", 1}}},
                            {"3", {{"total", 2}, {"used", 0}, {"available", 2}}}};
    // The spell book's long description gives the tile text to wrap or shorten, while the candle
    // has none at all. Both entries have id 10 and differ only in their source.
    c["inventory_groups"] = Json::array(
        {{{"key", "weapon"},
          {"label", "Оружие"},
          {"entries",
           Json::array(
               {entry("base", 1, 1, true, "weapon", {{"name", "Боевой посох"}, {"damage", "1d6"}, {"subtype", 3}}),
                entry("base", 2, 2, false, "weapon", {{"name", "Кинжал"}, {"damage", "1d4"}, {"subtype", 1}})})}},
         {{"key", "item"},
          {"label", "Предметы"},
          {"entries", Json::array({entry("base", 10, 1, false, "item",
                                         {{"name", "Книга заклинаний"},
                                          {"description", "Толстый том в кожаном переплёте с заметками на полях, "
                                                          "схемами кругов призыва и списком известных заклинаний. "
                                                          "Страницы пахнут серой и ладаном, а на последней кто-то "
                                                          "нарисовал сову."}}),
                                   entry("custom", 10, 5, false, "item", {{"name", "Свеча"}})})}}});
    c["languages"] = Json::array(
        {{{"id", 1}, {"name", "Общий"}}, {{"id", 2}, {"name", "Эльфийский"}}, {{"id", 3}, {"name", "Драконий"}}});
    c["money"] = {{"gp", 15}, {"sp", 0}, {"cp", 3}, {"ep", 0}, {"pp", 0}};
    c["background"] = "Мудрец";
    c["personality_traits"] = "Любопытна до безрассудства.";
    c["ideals"] = "Знание — путь к силе.";
    c["bonds"] = "Библиотека в Кандлкипе.";
    c["flaws"] = "Не умеет хранить секреты.";
    return c;
}

// The sparse counterpart of the caster: no spells, slots, features, languages or background texts
// are set, so the sheet has to cope with absent keys. The alignment is present but null.
Json fighter(qint64 id)
{
    Json c = base(id, "Борин Железный Щит", "Воин", 4);
    // This replaces the whole race object from base(), so its speed and dark vision are gone; the
    // speed is set on the character itself below.
    c["race"] = {{"id", 3}, {"name", "Дварф"}};
    c["avatar"] = "4";
    c["alignment"] = nullptr;
    c["abilities"] = {{"STR", 17}, {"DEX", 12}, {"CON", 16}, {"INT", 9}, {"WIS", 11}, {"CHA", 8}};
    c["armor"] = 16;
    c["hit_points"] = 40;
    c["current_hp"] = 40;
    c["initiative"] = 1;
    c["speed"] = 25;
    c["passive_perception"] = 10;
    c["save_throw_difficulty"] = 0;
    c["mastery_bonus"] = 2;
    c["death_saves"] = {{"successes", 0}, {"failures", 0}};
    // Strength 17 and constitution 16 both give +3, and the mastery bonus of 2 makes +5.
    c["saving_throw_rows"] = Json::array({{{"name", "СИЛ"}, {"value", "+5"}, {"proficient", true}},
                                          {{"name", "ТЕЛ"}, {"value", "+5"}, {"proficient", true}}});
    c["skill_rows"] = Json::array({{{"name", "Атлетика"}, {"group", "STR"}, {"value", "+5"}, {"proficient", true}},
                                   {{"name", "Запугивание"}, {"group", "CHA"}, {"value", "+1"}, {"proficient", true}}});
    // These numbers are compared with the subtype of an inventory item. The battle axe has subtype
    // 2 and is covered; the heavy crossbow has 7 and is not, which the screenshot of the equipment
    // dialog relies on.
    c["mastery"] = {{"armor", Json::array({1, 2, 3})}, {"weapons", Json::array({1, 2})}};
    c["attack_rows"] = Json::array({{{"name", "Боевой топор"}, {"attack", "+5"}, {"damage", "1d8+3"}}});
    c["inventory_groups"] = Json::array(
        {{{"key", "armor"},
          {"label", "Доспехи"},
          {"entries", Json::array({entry("base", 20, 1, true, "armor",
                                         {{"name", "Кольчуга"},
                                          {"armor_class", "16"},
                                          {"subtype", 3},
                                          {"description", "Сплетённые металлические кольца."}}),
                                   entry("base", 21, 1, false, "armor",
                                         {{"name", "Щит"}, {"armor_class", "+2"}, {"subtype", 4}})})}},
         {{"key", "weapon"},
          {"label", "Оружие"},
          {"entries", Json::array({entry("base", 30, 1, true, "weapon",
                                         {{"name", "Боевой топор"}, {"damage", "1d8 рубящий"}, {"subtype", 2}}),
                                   entry("base", 31, 1, false, "weapon",
                                         {{"name", "Тяжёлый арбалет"}, {"damage", "1d10 колющий"}, {"subtype", 7}}),
                                   entry("custom", 30, 6, false, "item", {{"name", "Метательный камень"}})})}}});
    c["money"] = {{"gp", 42}, {"sp", 7}};
    return c;
}

// Starts from the caster and replaces the parts that make the sheet heavy: classes, spells, slot
// rows and inventory. Everything else, such as skills and attacks, stays as small as in the
// caster.
Json large(qint64 id)
{
    Json c = caster(id);
    Json classes = Json::array();
    // Four classes of 5 levels each add up to the total of 20 set below. Three of them share a
    // name, but their ids differ.
    for (int i = 0; i < 4; ++i) {
        classes.push_back({{"id", i + 1}, {"name", i == 0 ? "Волшебник" : "Жрец"}, {"level", 5}});
    }
    c["classes"] = classes;
    c["total_level"] = 20;
    Json spells = Json::array();
    // Levels run through 0 to 9, which puts 40 spells on each. The ids are 100 to 499 and do not
    // repeat.
    for (int i = 0; i < 400; ++i) {
        spells.push_back(spell(100 + i, "Заклинание номер " + std::to_string(i + 1), i % 10,
                               "Длинное описание заклинания, которое занимает несколько строк текста."));
    }
    c["spells"] = spells;
    Json slotRows = Json::object();
    Json used = Json::object();
    for (int level = 1; level <= 9; ++level) {
        const std::string key = std::to_string(level);
        // Levels 1 to 5 get 4 slots and levels 6 to 9 get 2. One slot is used on each odd level,
        // and the map of used counts repeats the same number.
        slotRows[key] = {{"total", level <= 5 ? 4 : 2}, {"used", level % 2}, {"available", 0}};
        used[key] = level % 2;
    }
    c["spell_slot_rows"] = slotRows;
    c["used_spell_slots"] = used;
    Json entries = Json::array();
    for (int i = 0; i < 300; ++i) {
        // Every third entry is a weapon, 100 of the 300, yet all of them go into a single group,
        // so one list has to carry the full load. Counts run through 1, 2 and 3.
        entries.push_back(entry("base", 1000 + i, 1 + i % 3, false, i % 3 == 0 ? "weapon" : "item",
                                {{"name", "Предмет " + std::to_string(i + 1)},
                                 {"description", "Описание предмета из большого мешка."},
                                 {"subtype", 1}}));
    }
    c["inventory_groups"] = Json::array({{{"key", "item"}, {"label", "Предметы"}, {"entries", entries}}});
    return c;
}

// The lines depend only on the index, so each run shows the same log. The four kinds take turns,
// which mixes them evenly over the overlay. The caller still has to let posted events run before
// listeners show the lines.
void fillLog(AppLogController& log, int count)
{
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            log.add(QStringLiteral("http.request GET /characters/%1").arg(7 + i % 3), AppLogKind::request);
            break;
        case 1:
            // Index 5 gives character 9 and 35 ms, since 5 % 3 is 2 and 5 % 50 is 5. The times
            // stay between 30 and 79 ms.
            log.add(QStringLiteral("http.response 200 /characters/%1 (%2 ms)").arg(7 + i % 3).arg(30 + i % 50),
                    AppLogKind::response);
            break;
        case 2:
            log.add(QStringLiteral("sheet.updateGameplay id=7 field=used_spell_slots"), AppLogKind::auth);
            break;
        default:
            log.add(QStringLiteral("sync.push batch=1 accepted=1"), AppLogKind::system);
            break;
        }
    }
}

} // namespace sheetsample
