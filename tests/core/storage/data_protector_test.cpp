/*
 * Exercises DataProtectorSecretBox on key files in a temporary folder that init() renews for each
 * run. A sealed text is "enc:sb1:" followed by the encrypted bytes in base64. protect() makes the
 * key file if there is none, while unprotect() only reads it, so a test that needs a second key
 * calls protect() on that instance first. Text of the wrong form is answered with FormatFailure; a
 * box that does not open, or a missing or damaged key, with StateFailure.
 */
#include "core/errors/app_exception.h"
#include "core/storage/data_protector.h"
#include "core/storage/data_protector_secret_box.h"
#include "file_mode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

class DataProtectorTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

    // The default name lies two folders deep, and neither folder exists at the start, so making
    // the key there also means making its folders.
    [[nodiscard]] QString keyPath(const QString& name = QStringLiteral("data/emberhall/protection.key")) const
    {
        return m_dir->filePath(name);
    }

    // A file that cannot be opened reads as empty bytes, the same as an empty file.
    static QByteArray readAll(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return file.readAll();
    }

    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // runs on. The file is closed on return, so the bytes are on disk for the protector to read.
    static void writeAll(const QString& path, const QByteArray& bytes)
    {
        // QFile does not create missing folders, so they are made before it opens the file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addRow("session json") << QStringLiteral(
            R"({"token":"1|abcDEF","userId":"42","userName":"Ann","email":"ann@example.com"})");
        QTest::addRow("cyrillic") << QStringLiteral("Маг Огня — уровень 5");
        // A null QString equals an empty one in comparison, so the round trip may give back
        // either.
        QTest::addRow("empty") << QString();
        QTest::addRow("long") << QString(5000, QLatin1Char('x'));
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        DataProtectorSecretBox protector(keyPath());
        const QString sealed = protector.protect(plain);

        QVERIFY(sealed.startsWith(QStringLiteral("enc:sb1:")));
        QVERIFY(DataProtector::isProtected(sealed));
        // The empty text is contained in any string, so the check would fail for that row.
        if (!plain.isEmpty()) {
            QVERIFY(!sealed.contains(plain));
        }
        QCOMPARE(protector.unprotect(sealed), plain);
        // A new instance reads the key back from its file.
        DataProtectorSecretBox later(keyPath());
        QCOMPARE(later.unprotect(sealed), plain);
    }

    void eachProtectionUsesAFreshNonce()
    {
        DataProtectorSecretBox protector(keyPath());
        const QString first = protector.protect(QStringLiteral("token-123"));
        const QString second = protector.protect(QStringLiteral("token-123"));
        // Key and text are the same for both calls, so only a new nonce can make the results
        // differ.
        QVERIFY(first != second);
        QCOMPARE(protector.unprotect(first), protector.unprotect(second));
    }

    void keyFileIsMadeOnFirstProtectionForTheOwnerOnly()
    {
        const QString path = keyPath();
        DataProtectorSecretBox protector(path);
        // Constructing a protector leaves the disk alone; the key comes with the first protect().
        QVERIFY(!QFileInfo::exists(path));

        (void)protector.protect(QStringLiteral("x"));

        const QFileInfo info(path);
        QVERIFY(info.exists());
        QCOMPARE(info.size(), qint64(DataProtectorSecretBox::keyBytes));
        // Qt reports the current user's rights as separate User bits, which repeat the owner's
        // here and are masked out. What remains must be 0600; a bit for the group or others would
        // survive the mask and fail the comparison.
        QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The temporary file it was written through is gone.
        QCOMPARE(QDir(info.absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("protection.key")});
        // So are the folders made for it.
        QCOMPARE(fileMode(info.absolutePath()), 0700);
        // The upper folder is checked as well, since rights set on the innermost one alone would
        // leave this one more open.
        QCOMPARE(fileMode(m_dir->filePath(QStringLiteral("data"))), 0700);
    }

    void existingKeyIsKeptAndUsed()
    {
        const QString path = keyPath();
        // A fixed pattern of the exact key length, so that a replaced or rewritten key would show
        // when the file is read again.
        const QByteArray key(DataProtectorSecretBox::keyBytes, '\x5a');
        writeAll(path, key);

        DataProtectorSecretBox protector(path);
        const QString sealed = protector.protect(QStringLiteral("secret"));
        QCOMPARE(readAll(path), key);
        QCOMPARE(DataProtectorSecretBox(path).unprotect(sealed), QStringLiteral("secret"));
    }

    void anotherKeyCannotOpen()
    {
        DataProtectorSecretBox mine(keyPath(QStringLiteral("mine.key")));
        // This instance needs a key of its own before it tries to open the text; otherwise it
        // would fail for a missing file and not for the wrong key.
        DataProtectorSecretBox theirs(keyPath(QStringLiteral("theirs.key")));
        (void)theirs.protect(QStringLiteral("makes their key"));
        const QString sealed = mine.protect(QStringLiteral("secret"));
        QVERIFY_THROWS_EXCEPTION(StateFailure, (void)theirs.unprotect(sealed));
    }

    void unprotectNeverMakesAKey()
    {
        DataProtectorSecretBox writer(keyPath(QStringLiteral("writer.key")));
        const QString sealed = writer.protect(QStringLiteral("secret"));

        // The folder is missing too. A key made while reading could not open a text sealed with
        // another one, so the read has to fail and leave nothing behind.
        const QString missing = keyPath(QStringLiteral("missing/protection.key"));
        DataProtectorSecretBox reader(missing);
        QVERIFY_THROWS_EXCEPTION(StateFailure, (void)reader.unprotect(sealed));
        QVERIFY(!QFileInfo::exists(missing));
    }

    void damagedKeyFileIsRefusedAndLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addRow("empty") << QByteArray();
        // A key has 32 bytes, so 31 and 33 test the length check one byte off on either side.
        QTest::addRow("short") << QByteArray(31, 'k');
        QTest::addRow("long") << QByteArray(33, 'k');
    }
    void damagedKeyFileIsRefusedAndLeftAlone()
    {
        QFETCH(QByteArray, contents);
        const QString path = keyPath();
        writeAll(path, contents);
        DataProtectorSecretBox protector(path);
        // Putting a new key in place of the damaged file would make texts sealed earlier
        // impossible to open, so protect() has to refuse.
        QVERIFY_THROWS_EXCEPTION(StateFailure, (void)protector.protect(QStringLiteral("x")));
        QCOMPARE(readAll(path), contents);
    }

    void malformedTextsAreRefused_data()
    {
        // The sealed text changes with the key and nonce of each run, so a row holds a function
        // that spoils it and not a fixed text.
        QTest::addColumn<std::function<QString(const QString&)>>("spoil");
        // True where the form of the text gives the fault away, which means FormatFailure; false
        // where only opening the box does, which means StateFailure.
        QTest::addColumn<bool>("formatFault");
        using Spoil = std::function<QString(const QString&)>;
        QTest::addRow("plain json") << Spoil([](const QString&) { return QStringLiteral(R"({"token":"t"})"); }) << true;
        QTest::addRow("other mechanism") << Spoil([](const QString& sealed) {
            // mid(8) drops the eight characters of "enc:sb1:", so a genuine payload follows the
            // mark of another mechanism.
            return QStringLiteral("enc:dp1:") + sealed.mid(8);
        }) << true;
        QTest::addRow("not base64") << Spoil([](const QString&) { return QStringLiteral("enc:sb1:***not base64***"); })
                                    << true;
        // AAAA decodes to three bytes, too few to hold even the nonce.
        QTest::addRow("too short") << Spoil([](const QString&) { return QStringLiteral("enc:sb1:AAAA"); }) << true;
        // Four characters are one whole base64 group, so the rest still decodes and is long
        // enough; the loss shows only when the box is opened.
        QTest::addRow("truncated") << Spoil([](const QString& sealed) { return sealed.left(sealed.size() - 4); })
                                   << false;
        QTest::addRow("altered byte") << Spoil([](const QString& sealed) {
            QByteArray bytes = QByteArray::fromBase64(sealed.mid(8).toLatin1());
            // Flipping one bit keeps the length and the encoding valid, so only the authentication
            // of the box can notice it.
            bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
            return QStringLiteral("enc:sb1:") + QString::fromLatin1(bytes.toBase64());
        }) << false;
    }
    void malformedTextsAreRefused()
    {
        QFETCH(std::function<QString(const QString&)>, spoil);
        QFETCH(bool, formatFault);
        DataProtectorSecretBox protector(keyPath());
        const QString sealed = protector.protect(QStringLiteral(R"({"token":"abcdefghijklmnop"})"));
        const QString spoilt = spoil(sealed);
        if (formatFault) {
            QVERIFY_THROWS_EXCEPTION(FormatFailure, (void)protector.unprotect(spoilt));
        } else {
            QVERIFY_THROWS_EXCEPTION(StateFailure, (void)protector.unprotect(spoilt));
        }
    }

    void protectedFormIsToldApartFromJson_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isProtected");
        QTest::addRow("object") << QStringLiteral(R"({"token":"t"})") << false;
        QTest::addRow("object with blanks") << QStringLiteral("  {\"a\":1}") << false;
        // A JSON string starts with its quotation mark, so the prefix inside it is not at the
        // start of the text.
        QTest::addRow("text") << QStringLiteral("\"enc:sb1:\"") << false;
        QTest::addRow("secretbox") << QStringLiteral("enc:sb1:AAAA") << true;
        // Recognition does not depend on being able to open the text: this prefix counts as
        // protected here, although DataProtectorSecretBox refuses it with a FormatFailure.
        QTest::addRow("unknown mechanism") << QStringLiteral("enc:dp1:AAAA") << true;
    }
    void protectedFormIsToldApartFromJson()
    {
        QFETCH(QString, text);
        QFETCH(bool, isProtected);
        QCOMPARE(DataProtector::isProtected(text), isProtected);
    }
};

QTEST_GUILESS_MAIN(DataProtectorTest)
#include "data_protector_test.moc"
