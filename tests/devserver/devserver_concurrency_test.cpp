#include "devserver_fixture.h"

#include <QTest>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

// Many clients at once: no request fails, not even at the transport, and no version step is lost or
// doubled. (The ten-second run with twenty clients and timings is bench/devserver; this runs a
// couple of seconds.)
//
// Each client keeps one connection alive, and the server serves a connection on one worker thread
// for as long as it stays open, so the server is given at least a worker per client: a connection
// beyond the workers would not fail, but wait until another connection closes. The listen backlog
// is wide enough for all clients to connect at once.
class DevServerConcurrencyTest : public QObject {
    Q_OBJECT

    struct ClientTally {
        std::int64_t accepted = 0;   // new commands the server applied
        std::int64_t idempotent = 0; // repeats answered from the record
        std::int64_t conflicts = 0;
        std::vector<std::string> problems;
    };

    // One client: pushes one gameplay command per request against the version it knows, and now
    // and then sends its previous command again, as a client whose answer was lost would. Any
    // transport error is a problem.
    static void runClient(int port, std::string token, std::int64_t characterId, std::string prefix,
                          std::chrono::steady_clock::time_point until, bool followServer, ClientTally& tally)
    {
        httplib::Client http("127.0.0.1", port);
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        http.set_read_timeout(20);
        const httplib::Headers headers{{"Authorization", "Bearer " + token}};
        std::int64_t version = 1;
        Json previous;
        // At least enough rounds for one repeat, however slow the machine (a sanitizer build under
        // load can spend the whole time window on a handful of requests).
        constexpr int minimumRounds = 8;
        for (int index = 0; index < minimumRounds || std::chrono::steady_clock::now() < until; ++index) {
            if (followServer) {
                const auto read = http.Get(("/api/characters/" + std::to_string(characterId)).c_str(), headers);
                if (!read || read->status != 200) {
                    tally.problems.push_back("read failed: " +
                                             (read ? std::to_string(read->status) : httplib::to_string(read.error())));
                    return;
                }
                version = Json::parse(read->body)["character"]["version"].get<std::int64_t>();
            }
            Json commands = Json::array();
            const bool repeat = !previous.is_null() && index % 7 == 0;
            if (repeat) {
                commands.push_back(previous);
            }
            const Json command = devCommand(prefix + std::to_string(index), characterId, version, "update_gameplay",
                                            {{"field", "temp_hp"}, {"value", index}});
            commands.push_back(command);
            const auto result = http.Post("/api/sync/push", headers, devPushBody(commands).dump(), "application/json");
            if (!result || result->status != 200) {
                tally.problems.push_back(
                    "push failed: " + (result ? std::to_string(result->status) : httplib::to_string(result.error())));
                return;
            }
            const Json answer = Json::parse(result->body, nullptr, false);
            if (!answer.is_object() || !answer["rejected"].empty()) {
                tally.problems.push_back("rejected: " + answer["rejected"].dump());
                return;
            }
            tally.conflicts += static_cast<std::int64_t>(answer["conflicts"].size());
            for (const auto& accepted : answer["accepted"]) {
                if (accepted["command_id"] != command["command_id"]) {
                    // The repeated earlier command: answered from the record, never applied again.
                    if (!accepted["idempotent"].get<bool>()) {
                        tally.problems.push_back("a repeated command was applied again");
                    }
                    ++tally.idempotent;
                    continue;
                }
                ++tally.accepted;
                if (accepted["new_version"].get<std::int64_t>() != version + 1) {
                    tally.problems.push_back("version step " + std::to_string(version) + " -> " +
                                             accepted["new_version"].dump());
                }
                version = accepted["new_version"].get<std::int64_t>();
                previous = command;
            }
            if (!followServer && !answer["conflicts"].empty()) {
                tally.problems.push_back("conflict on an own character: " + answer["conflicts"].dump());
                return;
            }
        }
    }

private Q_SLOTS:
    void twentyClientsOnTheirOwnCharacters()
    {
        constexpr int clients = 20;
        DevServerFixture fixture([](DevServerOptions& options) { options.threads = clients + 4; });
        std::vector<DevSession> sessions;
        std::vector<std::int64_t> characters;
        for (int index = 0; index < clients; ++index) {
            std::int64_t id = 0;
            sessions.push_back(
                fixture.userWithCharacter("client" + std::to_string(index) + "@example.com", index % 6, id));
            characters.push_back(id);
        }
        std::vector<ClientTally> tallies(clients);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
        std::vector<std::thread> threads;
        for (int index = 0; index < clients; ++index) {
            threads.emplace_back(runClient, fixture.port(), sessions[index].token, characters[index],
                                 "c" + std::to_string(index) + "-", until, false, std::ref(tallies[index]));
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::int64_t total = 0;
        for (int index = 0; index < clients; ++index) {
            const auto& tally = tallies[index];
            QVERIFY2(tally.problems.empty(), tally.problems.empty() ? "" : tally.problems.front().c_str());
            QVERIFY(tally.accepted > 0);
            QVERIFY(tally.idempotent > 0);
            const Json c = fixture.character(characters[index], sessions[index].token);
            QCOMPARE(c["version"].get<std::int64_t>(), 1 + tally.accepted);
            total += tally.accepted;
        }
        qInfo("%lld commands accepted by %d clients", static_cast<long long>(total), clients);
    }

    void clientsRacingForOneCharacter()
    {
        constexpr int clients = 4;
        DevServerFixture fixture;
        std::int64_t id = 0;
        const auto session = fixture.userWithCharacter("shared@example.com", 0, id);
        std::vector<ClientTally> tallies(clients);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        std::vector<std::thread> threads;
        for (int index = 0; index < clients; ++index) {
            threads.emplace_back(runClient, fixture.port(), session.token, id, "s" + std::to_string(index) + "-", until,
                                 true, std::ref(tallies[index]));
        }
        for (auto& thread : threads) {
            thread.join();
        }
        std::int64_t accepted = 0;
        std::int64_t conflicts = 0;
        for (const auto& tally : tallies) {
            QVERIFY2(tally.problems.empty(), tally.problems.empty() ? "" : tally.problems.front().c_str());
            accepted += tally.accepted;
            conflicts += tally.conflicts;
        }
        // Racing clients collide; every accepted command is exactly one step.
        QCOMPARE(fixture.character(id, session.token)["version"].get<std::int64_t>(), 1 + accepted);
        qInfo("%lld accepted, %lld conflicts", static_cast<long long>(accepted), static_cast<long long>(conflicts));
    }
};

QTEST_GUILESS_MAIN(DevServerConcurrencyTest)
#include "devserver_concurrency_test.moc"
