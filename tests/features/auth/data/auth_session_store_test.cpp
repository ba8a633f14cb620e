/*
 * Exercises the storing of a signed-in session against real files in a temporary folder: written,
 * protected, read back, cleared, and taken over once from an older installation's file. Before a
 * test function runs, a new folder, preferences, key and store are set up, and APPDATA is pointed
 * inside that folder. Tests then place text either through the store or straight into the
 * preferences behind its back, and compare what loading returns with what the preferences hold
 * afterwards. Asynchronous calls are awaited to their end, so the steps of a test run strictly in
 * order.
 */
#include "core/errors/app_exception.h"
#include "core/storage/data_protector_secret_box.h"
#include "core/storage/preferences_store.h"
#include "features/auth/data/auth_session_store.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

const AuthSession ann{QStringLiteral("1|ann-secret-token"), QStringLiteral("42"), QStringLiteral("Ann"),
                      QStringLiteral("ann@example.com")};
const AuthSession bob{QStringLiteral("7|bob-secret-token"), QStringLiteral("7"), QStringLiteral("Bob"),
                      QStringLiteral("bob@example.com")};

// The exact JSON text of a session. It serves both as input placed in the files and as the
// expected result of unprotecting stored text, so those comparisons are character for character.
QString plainText(const AuthSession& session)
{
    return QString::fromStdString(session.toJson().dump());
}

// Wraps a store that already exists in a task, because the token loader under test takes a
// function that yields its store asynchronously. The pointer is taken by value, so the coroutine
// holds its own share of the store.
QCoro::Task<std::shared_ptr<AuthSessionStore>> ready(std::shared_ptr<AuthSessionStore> store)
{
    co_return store;
}

} // namespace

class AuthSessionStoreTest : public QObject {
    Q_OBJECT
private:
    // Removes its folder when destroyed. It is replaced in init() rather than reset in cleanup(),
    // and being declared first it outlives the members that work on files inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<DataProtectorSecretBox> m_protector;
    // Shares m_preferences and m_protector with the tests, which lets them plant raw text or
    // unprotect stored text without going through the store.
    std::shared_ptr<AuthSessionStore> m_store;

    [[nodiscard]] QString preferencesPath() const { return m_dir->filePath(QStringLiteral("prefs/emberhall.ini")); }
    [[nodiscard]] QString appData() const { return m_dir->filePath(QStringLiteral("appdata")); }
    [[nodiscard]] QString legacyPath() const { return AuthSessionStore::legacyFilePath(appData()); }

    // The raw text under "auth.session", as another reader of the preferences file sees it.
    [[nodiscard]] std::optional<QString> storedText() const
    {
        // An empty optional means that the key is absent. A key holding empty text would still
        // give a value, so !storedText() proves removal and not just blanking.
        const QSettings settings(preferencesPath(), QSettings::IniFormat);
        const QVariant value = settings.value(AuthSessionStore::storageKey);
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }

    // Replaces any earlier contents. A failed QVERIFY here marks the test as failed but returns
    // only from this helper, so the caller carries on. The file is closed on return, which flushes
    // it before a load reads it.
    void writeLegacyFile(const QByteArray& contents) const
    {
        QDir().mkpath(QFileInfo(legacyPath()).absolutePath());
        QFile file(legacyPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // The session is normally JSON text inside a JSON string, so it is encoded twice:
    // {"token":"t"} becomes the member value "{\"token\":\"t\"}". Taking any Json value lets tests
    // also put null, an object or broken text there.
    static QByteArray legacyPreferencesHolding(const Json& sessionValue)
    {
        Json preferences = Json::object();
        preferences["flutter.theme"] = "dark";
        preferences["flutter.auth.session"] = sessionValue;
        return QByteArray::fromStdString(preferences.dump());
    }

    // Waits for the load to finish; an exception thrown by it comes out here, which the failure
    // tests rely on.
    std::optional<AuthSession> load() { return testsupport::await(m_store->load()); }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no row sees the
    // preferences or key of another.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // A folder without the older installation's file, unless a test writes one.
        qputenv("APPDATA", appData().toUtf8());
        m_preferences = testsupport::await(PreferencesStore::open(preferencesPath()));
        m_protector = std::make_shared<DataProtectorSecretBox>(m_dir->filePath(QStringLiteral("key/protection.key")));
        m_store = std::make_shared<AuthSessionStore>(m_preferences, m_protector);
    }
    void cleanup()
    {
        // The store goes before the preferences it was built on. Qt Test also runs this after a
        // failed test, so APPDATA does not stay set for the next one.
        m_store.reset();
        m_preferences.reset();
        qunsetenv("APPDATA");
    }

    void savedSessionLoadsBackAndIsNeverReadable()
    {
        testsupport::await(m_store->save(ann));

        const std::optional<QString> stored = storedText();
        QVERIFY(stored);
        QVERIFY(stored->startsWith(DataProtectorSecretBox::prefix()));
        QVERIFY(!stored->contains(ann.token));
        QVERIFY(!stored->contains(QStringLiteral("ann-secret")));
        QVERIFY(!stored->contains(ann.email));
        // Not readable in the file either, whatever its encoding of the value.
        QFile file(preferencesPath());
        // The searched part leaves out the "1|" in front of the token, so it would be found even
        // if the file format escaped the bar.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("ann-secret-token"));

        QCOMPARE(load(), std::optional<AuthSession>(ann));
        // A store opened later on the same files reads it as well.
        auto reopened = testsupport::await(PreferencesStore::open(preferencesPath()));
        // A second secret box built from the key file alone: this load succeeds only if the key
        // was kept on disk and not just in the first object.
        AuthSessionStore later(reopened, std::make_shared<DataProtectorSecretBox>(m_protector->keyFilePath()));
        QCOMPARE(testsupport::await(later.load()), std::optional<AuthSession>(ann));
    }

    void saveReplacesAndClearRemoves()
    {
        testsupport::await(m_store->save(ann));
        testsupport::await(m_store->save(bob));
        QCOMPARE(load(), std::optional<AuthSession>(bob));

        testsupport::await(m_store->clear());
        QVERIFY(!storedText());
        QCOMPARE(load(), std::nullopt);
    }

    void plainJsonIsReadAndStoredProtectedAtOnce()
    {
        // Bypasses save() to plant unprotected text, which only load() can then turn into the
        // protected form.
        m_preferences->setString(AuthSessionStore::storageKey, plainText(ann));

        QCOMPARE(load(), std::optional<AuthSession>(ann));

        const std::optional<QString> stored = storedText();
        QVERIFY(stored);
        QVERIFY(DataProtector::isProtected(*stored));
        QVERIFY(!stored->contains(ann.token));
        // Protecting the text in place must not change the session: unprotecting gives the same
        // JSON. The load after it takes the protected path.
        QCOMPARE(m_protector->unprotect(*stored), plainText(ann));
        QCOMPARE(load(), std::optional<AuthSession>(ann));
    }

    void missingOrNullKeysReadAsEmpty_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<AuthSession>("expected");
        QTest::addRow("no userName") << QStringLiteral(R"({"token":"t","userId":"1","email":"a@b.c"})")
                                     << AuthSession{"t", "1", "", "a@b.c"};
        QTest::addRow("null email") << QStringLiteral(R"({"token":"t","userId":"1","userName":"A","email":null})")
                                    << AuthSession{"t", "1", "A", ""};
        // An object without any keys is still a session, with all fields empty, and not the same
        // as no session at all.
        QTest::addRow("empty object") << QStringLiteral("{}") << AuthSession{};
        QTest::addRow("other keys ignored")
            << QStringLiteral(R"({"token":"t","extra":5})") << AuthSession{"t", "", "", ""};
    }
    void missingOrNullKeysReadAsEmpty()
    {
        QFETCH(QString, text);
        QFETCH(AuthSession, expected);
        // The first load reads the row's text as plain JSON. The text is then planted again in
        // protected form, so both ways of reading meet the same missing or null keys.
        m_preferences->setString(AuthSessionStore::storageKey, text);
        QCOMPARE(load(), std::optional<AuthSession>(expected));
        // The protected form holds the same session.
        m_preferences->setString(AuthSessionStore::storageKey, m_protector->protect(text));
        QCOMPARE(load(), std::optional<AuthSession>(expected));
    }

    // The rows fail at different stages: text that is no JSON, JSON that is no object, protected
    // text that cannot be opened, and an object whose token has the wrong type. The number 12 is
    // not converted to "12".
    void unreadableStoredTextFailsTheLoad_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("neither protected nor json") << QStringLiteral("not a session");
        QTest::addRow("json array") << QStringLiteral(R"(["token"])");
        QTest::addRow("json text") << QStringLiteral(R"("token")");
        QTest::addRow("damaged protection")
            << QStringLiteral("enc:sb1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        QTest::addRow("unknown protection") << QStringLiteral("enc:dp1:AAAA");
        QTest::addRow("token not a text") << QStringLiteral(R"({"token":12})");
    }
    void unreadableStoredTextFailsTheLoad()
    {
        QFETCH(QString, text);
        m_preferences->setString(AuthSessionStore::storageKey, text);
        // Even with a session of an older installation at hand: the stored text decides.
        writeLegacyFile(legacyPreferencesHolding(plainText(bob).toStdString()));

        // Both ways of reading must throw instead of reporting no session, which would look like
        // being signed out.
        QVERIFY_THROWS_EXCEPTION(AppException, load());
        QVERIFY_THROWS_EXCEPTION(AppException, testsupport::await(m_store->loadAccessToken()));
        // Left as it was.
        QCOMPARE(storedText(), std::optional<QString>(text));
    }

    void protectedWithAnotherKeyFailsTheLoad()
    {
        DataProtectorSecretBox other(m_dir->filePath(QStringLiteral("other.key")));
        m_preferences->setString(AuthSessionStore::storageKey, other.protect(plainText(ann)));
        // The text is well formed here and only the key differs. That must surface as a failure,
        // not as an empty result.
        QVERIFY_THROWS_EXCEPTION(StateFailure, load());
    }

    void legacySessionIsTakenOverOnce()
    {
        writeLegacyFile(legacyPreferencesHolding(plainText(ann).toStdString()));
        // Keeps the raw bytes, so that the comparison after signing out shows the file untouched,
        // not merely equivalent.
        const QByteArray legacyBefore = [&] {
            QFile f(legacyPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        QCOMPARE(load(), std::optional<AuthSession>(ann));
        const std::optional<QString> stored = storedText();
        QVERIFY(stored && DataProtector::isProtected(*stored));
        QCOMPARE(m_protector->unprotect(*stored), plainText(ann));

        // The file now holds somebody else: a later load no longer looks at it.
        writeLegacyFile(legacyPreferencesHolding(plainText(bob).toStdString()));
        QCOMPARE(load(), std::optional<AuthSession>(ann));
        // Puts a usable session back before signing out. Otherwise the empty results below would
        // prove little, as there would be nothing left to take over.
        writeLegacyFile(legacyBefore);

        // Signing out sticks: the older file is left alone, yet its session never comes back, in this
        // store or in one opened later on the same preferences.
        testsupport::await(m_store->clear());
        QFile file(legacyPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), legacyBefore);
        QCOMPARE(load(), std::nullopt);
        QVERIFY(!storedText());
        auto reopened = testsupport::await(PreferencesStore::open(preferencesPath()));
        // A new store on reopened preferences has no memory of the first one, so the fact that the
        // takeover is over must be kept in the preferences themselves.
        AuthSessionStore later(reopened, m_protector);
        QCOMPARE(testsupport::await(later.load()), std::nullopt);
    }

    // The older installation's session is only ever a first session: once a session of this program
    // has been signed out, the older file is not read again.
    void clearedSessionIsNotReplacedByTheOlderOne()
    {
        testsupport::await(m_store->save(bob));
        writeLegacyFile(legacyPreferencesHolding(plainText(ann).toStdString()));
        // Unlike the takeover test, the older file was never imported here: a stored session wins
        // over it, and clearing that session must still close the way to it.
        QCOMPARE(load(), std::optional<AuthSession>(bob));

        testsupport::await(m_store->clear());

        QCOMPARE(load(), std::nullopt);
        QVERIFY(!storedText());
        // A new sign-in is stored and read as usual.
        testsupport::await(m_store->save(bob));
        QCOMPARE(load(), std::optional<AuthSession>(bob));
    }

    // Nothing usable in the older file counts as no session and does not throw, in contrast to
    // unreadable text in the program's own preferences.
    void legacyFileWithoutASessionGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addRow("not json") << QByteArray("this is not json");
        QTest::addRow("empty file") << QByteArray();
        QTest::addRow("json array") << QByteArray("[1,2]");
        QTest::addRow("no session member") << QByteArray(R"({"flutter.theme":"dark"})");
        // The session text itself would be usable; only the missing "flutter." in the key keeps it
        // from being found.
        QTest::addRow("key without prefix")
            << QByteArray::fromStdString(Json{{"auth.session", R"({"token":"t"})"}}.dump());
        QTest::addRow("null member") << legacyPreferencesHolding(nullptr);
        QTest::addRow("empty member") << legacyPreferencesHolding("");
        // Here the session is a nested object and not JSON text in a string, so it is not
        // accepted.
        QTest::addRow("member not a text") << legacyPreferencesHolding(Json{{"token", "t"}});
        QTest::addRow("member not json") << legacyPreferencesHolding("{token");
        QTest::addRow("member json array") << legacyPreferencesHolding("[\"t\"]");
        QTest::addRow("token not a text") << legacyPreferencesHolding(R"({"token":5,"email":"a@b.c"})");
    }
    void legacyFileWithoutASessionGivesNothing()
    {
        QFETCH(QByteArray, contents);
        writeLegacyFile(contents);
        QCOMPARE(load(), std::nullopt);
        // A fruitless look at the older file must leave no entry behind in the preferences.
        QVERIFY(!storedText());
    }

    void legacyFolderUnsetGivesNothing_data()
    {
        QTest::addColumn<bool>("unset");
        QTest::addRow("unset") << true;
        QTest::addRow("empty") << false;
    }
    void legacyFolderUnsetGivesNothing()
    {
        QFETCH(bool, unset);
        // A session in the folder the variable named a moment ago must not be found.
        writeLegacyFile(legacyPreferencesHolding(plainText(ann).toStdString()));
        // A variable that is absent and one that is set but empty are different states of the
        // environment, and both must mean that there is no older folder.
        if (unset) {
            qunsetenv("APPDATA");
        } else {
            qputenv("APPDATA", QByteArray());
        }
        QCOMPARE(load(), std::nullopt);
    }

    void accessTokenLoaderReadsTheStoreEachTime()
    {
        int loads = 0;
        std::shared_ptr<AuthSessionStore> store = m_store;
        // The counter is captured by reference and outlives the loader, which is declared after
        // it. The store is captured by value, as a shared pointer.
        const AccessTokenLoader loader = accessTokenLoader([&loads, store] {
            ++loads;
            return ready(store);
        });

        QCOMPARE(testsupport::await(loader()), std::nullopt);
        testsupport::await(m_store->save(ann));
        QCOMPARE(testsupport::await(loader()), std::optional<QString>(ann.token));
        // A session with an empty token is stored, yet the loader reports no token instead of an
        // empty one.
        testsupport::await(m_store->save(AuthSession{QString(), "1", "Empty", "e@x.y"}));
        QCOMPARE(testsupport::await(loader()), std::nullopt);
        // Three calls of the loader asked for the store three times, so neither the store nor a
        // token is cached between calls.
        QCOMPARE(loads, 3);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AuthSessionStoreTest)
#include "auth_session_store_test.moc"
