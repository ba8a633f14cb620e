/*
 * Runs PreferencesStore on a real INI file in a temporary folder. The usual path is to write
 * through one store and read through a second one built on the same path, which shows that a value
 * outlives the object that wrote it. Other tests read the file's raw text, its permission bits, or
 * the exception from a write that can't succeed. The fixture makes a new folder before a test and
 * drops it afterwards, so tests share no state and may run in any order.
 */
#include "core/errors/app_exception.h"
#include "core/storage/preferences_store.h"
#include "file_mode.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Qt Test runs the private slots as tests, with init() before and cleanup() after every test
// function and every data row.
class PreferencesStoreTest : public QObject {
    Q_OBJECT
private:
    // Owns the folder; destroying it deletes the folder with its contents. It is null outside a
    // test, so path() may be called only between init() and cleanup().
    std::unique_ptr<QTemporaryDir> m_dir;
    // The fixture does not create the "prefs" folder. Tests rely on this: the store has to make
    // it, and one test puts a plain file in its place.
    [[nodiscard]] QString path() const { return m_dir->filePath(QStringLiteral("prefs/emberhall.ini")); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // A failure here makes Qt Test skip the test function, so no test runs without a folder.
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    // The rows hold characters that mean something in an INI file and are lost or changed if the
    // store doesn't escape them.
    void textsSurviveAReopen_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addRow("json with commas and quotes")
            << "{\"token\":\"a,b\",\"userId\":\"7\",\"userName\":\"Иван \\\"Грозный\\\"\",\"email\":\"x@y.z\"}";
        // Qt's INI format writes non-text values as @Variant(...), so plain text that starts this
        // way must not be read back as an encoded value.
        QTest::addRow("leading at sign") << "@Variant(abc)";
        // The text has a backslash followed by the letter n and, right after it, a real line
        // break. Escaping that mixes the two up gives back a different text.
        QTest::addRow("backslashes and newlines") << "C:\\path\\n\nsecond line\r\n\ttab";
        QTest::addRow("semicolons and equals") << "a=b; c=d # not a comment";
        QTest::addRow("empty") << "";
        // INI readers commonly trim blanks around an unquoted value.
        QTest::addRow("spaces around") << "  padded  ";
    }
    void textsSurviveAReopen()
    {
        QFETCH(QString, value);
        {
            // The inner scope destroys the first store before the second one opens the file.
            PreferencesStore store(path());
            store.setString(QStringLiteral("auth.session"), value);
            QCOMPARE(store.getString(QStringLiteral("auth.session")), std::optional<QString>(value));
        }
        PreferencesStore reopened(path());
        QCOMPARE(reopened.getString(QStringLiteral("auth.session")), std::optional<QString>(value));
    }

    void keysAreKeptApart()
    {
        PreferencesStore store(path());
        store.setString(QStringLiteral("auth.session"), QStringLiteral("s"));
        store.setString(QStringLiteral("sync.client_id"), QStringLiteral("c"));
        // The first store is still alive here, so its writes must be visible to another store
        // without waiting for its destructor.
        PreferencesStore reopened(path());
        QCOMPARE(reopened.getString(QStringLiteral("auth.session")), std::optional<QString>("s"));
        QCOMPARE(reopened.getString(QStringLiteral("sync.client_id")), std::optional<QString>("c"));
        // "auth" and "sync.client" are mere beginnings of stored keys. A lookup must match the
        // whole key and not treat the dot as a group separator.
        QVERIFY(!reopened.getString(QStringLiteral("auth")));
        QVERIFY(!reopened.getString(QStringLiteral("sync.client")));
        // Keys are written as given, so the file reads plainly.
        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.contains("auth.session=") && text.contains("sync.client_id="), text.constData());
    }

    void absentAndRemovedKeysGiveNothing()
    {
        PreferencesStore store(path());
        QVERIFY(!store.getString(QStringLiteral("auth.session")));
        // Removing a key that was not set must pass without an exception.
        store.remove(QStringLiteral("auth.session"));
        store.setString(QStringLiteral("auth.session"), QStringLiteral("s"));
        store.setString(QStringLiteral("sync.client_id"), QStringLiteral("c"));
        store.remove(QStringLiteral("auth.session"));
        QVERIFY(!store.getString(QStringLiteral("auth.session")));
        PreferencesStore reopened(path());
        QVERIFY(!reopened.getString(QStringLiteral("auth.session")));
        QCOMPARE(reopened.getString(QStringLiteral("sync.client_id")), std::optional<QString>("c"));
    }

    void openGivesAStoreOnThatFile()
    {
        {
            PreferencesStore store(path());
            store.setString(QStringLiteral("sync.client_id"), QStringLiteral("id-1"));
        }
        const auto store = testsupport::await(PreferencesStore::open(path()));
        QVERIFY(store);
        // The path comes back exactly as it was given to open().
        QCOMPARE(store->filePath(), path());
        QCOMPARE(store->getString(QStringLiteral("sync.client_id")), std::optional<QString>("id-1"));
    }

    void fileAndFolderAreForTheUserOnly_data()
    {
        QTest::addColumn<bool>("leftReadable");
        QTest::addRow("new file in a new folder") << false;
        QTest::addRow("file an earlier version left readable") << true;
    }
    void fileAndFolderAreForTheUserOnly()
    {
        QFETCH(bool, leftReadable);
        const QString folder = m_dir->filePath(QStringLiteral("prefs"));
        if (leftReadable) {
            {
                PreferencesStore store(path());
                store.setString(QStringLiteral("sync.client_id"), QStringLiteral("c"));
            }
            // Opens the folder and the file to other users, undoing what the store set when it
            // created them.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            QCOMPARE(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
        }
        PreferencesStore store(path());
        // Constructing the store is enough in both rows. A new file must exist by now, as
        // fileMode() would give -1 otherwise, and a file left at 0644 is narrowed to 0600 before
        // any write.
        QCOMPARE(fileMode(path()), 0600);
        // Each write replaces the file with a new one; the new one is as private.
        store.setString(QStringLiteral("auth.session"), QStringLiteral("s"));
        QCOMPARE(fileMode(path()), 0600);
        store.setString(QStringLiteral("auth.session"), QStringLiteral("t"));
        QCOMPARE(fileMode(path()), 0600);
        // A folder the store creates gets 0700, but one that was already there keeps its 0755.
        QCOMPARE(fileMode(folder), leftReadable ? 0755 : 0700);
        PreferencesStore reopened(path());
        QCOMPARE(reopened.getString(QStringLiteral("auth.session")), std::optional<QString>("t"));
        // Only the second row stored this key beforehand; narrowing the permissions must not lose
        // the contents.
        QCOMPARE(reopened.getString(QStringLiteral("sync.client_id")),
                 leftReadable ? std::optional<QString>("c") : std::nullopt);
    }

    void unwritableFileFailsTheWrite()
    {
        // A plain file where the folder of the INI file should be.
        QFile blocker(m_dir->filePath(QStringLiteral("prefs")));
        // Opening for writing creates the empty file that blocks the folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The constructor must not throw although the folder can't be made; the failure shows up
        // at the first write.
        PreferencesStore store(path());
        QVERIFY_THROWS_EXCEPTION(StateFailure, store.setString(QStringLiteral("auth.session"), QStringLiteral("s")));
    }

    // Looks at the path alone and builds no store on it, so the test leaves the real preferences
    // of the user running it untouched.
    void defaultLocationIsAPerUserIniFile()
    {
        const QString file = PreferencesStore::defaultFilePath();
        QVERIFY2(QDir::isAbsolutePath(file), qPrintable(file));
        QVERIFY2(file.endsWith(QStringLiteral(".ini")), qPrintable(file));
    }
};

QTEST_GUILESS_MAIN(PreferencesStoreTest)
#include "preferences_store_test.moc"
