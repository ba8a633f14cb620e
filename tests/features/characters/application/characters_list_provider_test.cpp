#include "app/app_config.h"
#include "app/app_scope.h"
#include "core/errors/http_failure.h"
#include "core/state/async_read.h"
#include "features/auth/data/auth_session_store.h"
#include "features/characters/domain/character_list_item.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

Json listOf(std::initializer_list<int> ids)
{
    Json characters = Json::array();
    for (const int id : ids) {
        characters.push_back(Json{{"id", id}, {"name", "Персонаж " + std::to_string(id)}});
    }
    return Json{{"characters", characters}};
}

QList<qint64> idsOf(const QList<CharacterListItem>& items)
{
    QList<qint64> ids;
    for (const auto& item : items) {
        ids.append(item.id);
    }
    return ids;
}

// What an observer sees at one change: "loading", "data 1,2", "error"; "+previous" when a reload
// still shows the earlier result.
QString describe(const AsyncValue<QList<CharacterListItem>>& state)
{
    QString ids;
    if (state.value()) {
        QStringList parts;
        for (const qint64 id : idsOf(*state.value())) {
            parts << QString::number(id);
        }
        ids = parts.join(QLatin1Char(','));
    }
    switch (state.status()) {
    case AsyncValue<QList<CharacterListItem>>::Status::Loading:
        return state.isRefreshing() ? QStringLiteral("refreshing ") + ids : QStringLiteral("loading");
    case AsyncValue<QList<CharacterListItem>>::Status::Data:
        return QStringLiteral("data ") + ids;
    case AsyncValue<QList<CharacterListItem>>::Status::Error:
        return QStringLiteral("error ") + ids;
    }
    return {};
}

} // namespace

// The shared roster of the composition root (charactersListProvider) over real HTTP: loaded at its
// first use and kept, reloads that keep the last result on screen, and the latest load deciding.
class CharactersListProviderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppScope> m_scope;

    AsyncRead<QList<CharacterListItem>>& list() { return m_scope->charactersListProvider(); }

    void waitUntilSettled() { QTRY_VERIFY_WITH_TIMEOUT(!list().state().isLoading(), 10000); }

    // Changes of the state as an observer sees them, from now on.
    QStringList* watch()
    {
        auto* seen = new QStringList;
        connect(&list(), &StateNotifier::changed, this, [this, seen] { seen->append(describe(list().state())); });
        m_seen.reset(seen);
        return seen;
    }
    std::unique_ptr<QStringList> m_seen;

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_scope = std::make_unique<AppScope>(AppConfig::inFolder(m_backend->baseUrl(), m_dir->path()));
        const auto store = testsupport::await(m_scope->authSessionStoreProvider());
        testsupport::await(store->save(AuthSession{QStringLiteral("token"), QStringLiteral("1"), {}, {}}));
    }
    void cleanup()
    {
        m_seen.reset();
        m_scope.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Loaded once, at the first use, and kept: asking again gives the same read and loads nothing.
    void loadsAtFirstUseAndIsKept()
    {
        m_backend->on("GET", "/characters", FakeResponse::json(listOf({1, 2})));
        QVERIFY(m_backend->requests().isEmpty());
        AsyncRead<QList<CharacterListItem>>* first = &list();
        QVERIFY(first->state().isLoading());
        QVERIFY(!first->state().isRefreshing());
        waitUntilSettled();
        QVERIFY(first->state().hasData());
        QCOMPARE(idsOf(*first->state().value()), (QList<qint64>{1, 2}));
        QCOMPARE(&list(), first);
        testsupport::drainEvents();
        QCOMPARE(m_backend->requestsTo("GET", "/characters").size(), 1);
    }

    // A reload keeps the previous result (a list or an error) visible, marked refreshing, until the
    // new result replaces it.
    void reloadKeepsThePreviousResultVisible_data()
    {
        QTest::addColumn<int>("firstStatus");
        QTest::addColumn<int>("secondStatus");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("list, then list") << 200 << 200 << QStringList{"refreshing 1,2", "data 3"};
        QTest::addRow("list, then failure") << 200 << 500 << QStringList{"refreshing 1,2", "error 1,2"};
        QTest::addRow("failure, then list") << 500 << 200 << QStringList{"refreshing ", "data 3"};
        QTest::addRow("failure, then failure") << 500 << 500 << QStringList{"refreshing ", "error "};
    }
    void reloadKeepsThePreviousResultVisible()
    {
        QFETCH(int, firstStatus);
        QFETCH(int, secondStatus);
        QFETCH(QStringList, expected);
        const auto answer = [](int status, std::initializer_list<int> ids) {
            return status == 200 ? FakeResponse::json(listOf(ids))
                                 : FakeResponse::json(Json{{"message", "down"}}, status);
        };
        m_backend->on("GET", "/characters",
                      QList<FakeResponse>{answer(firstStatus, {1, 2}), answer(secondStatus, {3}).after(300ms)});
        waitUntilSettled();
        const QString firstError = list().state().errorText();

        QStringList* seen = watch();
        list().invalidate();
        QCOMPARE(seen->size(), 1);
        QVERIFY(list().state().isLoading());
        QVERIFY(list().state().isRefreshing());
        // The last error stays readable while the reload runs.
        QCOMPARE(list().state().errorText(), firstError);
        waitUntilSettled();
        QCOMPARE(*seen, expected);
        if (secondStatus != 200) {
            try {
                std::rethrow_exception(list().state().error());
            } catch (const HttpFailure& failure) {
                QCOMPARE(failure.status(), std::optional<int>(secondStatus));
            }
        }
    }

    // Reloads started while another runs: observers see only the outcome of the last one, whichever
    // answer arrives first.
    void theLatestLoadWins_data()
    {
        QTest::addColumn<bool>("earlierAnswersFirst");
        QTest::addRow("earlier answer arrives last") << false;
        QTest::addRow("earlier answer arrives first") << true;
    }
    void theLatestLoadWins()
    {
        QFETCH(bool, earlierAnswersFirst);
        m_backend->on("GET", "/characters",
                      QList<FakeResponse>{FakeResponse::json(listOf({1})),
                                          FakeResponse::json(listOf({2})).after(earlierAnswersFirst ? 100ms : 900ms),
                                          FakeResponse::json(listOf({3})).after(earlierAnswersFirst ? 600ms : 0ms)});
        waitUntilSettled();

        QStringList* seen = watch();
        list().invalidate();
        // The second load is started only once the first reached the server, so each gets its answer.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requestsTo("GET", "/characters").size(), 2, 10000);
        list().invalidate();
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->requestsTo("GET", "/characters").size(), 3, 10000);
        waitUntilSettled();
        // Let the slower answer arrive too.
        QTest::qWait(earlierAnswersFirst ? 200 : 1100);

        QCOMPARE(*seen, (QStringList{"refreshing 1", "refreshing 1", "data 3"}));
        QCOMPARE(idsOf(*list().state().value()), QList<qint64>{3});
    }
};

QTEST_GUILESS_MAIN(CharactersListProviderTest)
#include "characters_list_provider_test.moc"
