/*
 * Checks what DataProtectorFactory::create makes of its key path: an empty path throws, and a real
 * one gives a protector that keeps its key in exactly that file. Both tests also look at the
 * default key path, which must stay without a file.
 */
#include "core/errors/app_exception.h"
#include "core/storage/data_protector_factory.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The factory the composition root asks for the session's protector.
class DataProtectorFactoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Whatever goes wrong here, the user's own folders (and key) are never touched.
        QStandardPaths::setTestModeEnabled(true);
    }

    void missingKeyPathIsAnError()
    {
        try {
            (void)DataProtectorFactory::create(QString());
            QFAIL("a protector was made without a key file path");
        } catch (const StateFailure& failure) {
            QCOMPARE(failure.text(), QStringLiteral("Bad state: The data protection has no key file path."));
        }
        // An empty path must not fall back silently to the default one.
        QVERIFY(!QFileInfo::exists(DataProtectorFactory::defaultKeyFilePath()));
    }

    void protectorKeepsItsKeyWhereItIsTold()
    {
#ifdef Q_OS_WIN
        QSKIP("The system's protection keeps no key file.");
#else
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The "keys" folder does not exist yet, so the protector has to make it along with the
        // key.
        const QString keyPath = dir.filePath(QStringLiteral("keys/protection.key"));
        const auto protector = DataProtectorFactory::create(keyPath);
        QVERIFY(protector);
        const QString sealed = protector->protect(QStringLiteral("secret"));
        QVERIFY(DataProtector::isProtected(sealed));
        QVERIFY(QFileInfo::exists(keyPath));
        QVERIFY(!QFileInfo::exists(DataProtectorFactory::defaultKeyFilePath()));
        // Another protector on the same key reads it; one on another key cannot.
        QCOMPARE(DataProtectorFactory::create(keyPath)->unprotect(sealed), QStringLiteral("secret"));
        // It has to protect something first, because that is what makes its key file. Without a
        // key, unprotect() would throw for that reason alone and show nothing about a wrong key.
        const auto other = DataProtectorFactory::create(dir.filePath(QStringLiteral("other.key")));
        (void)other->protect(QStringLiteral("makes the other key"));
        QVERIFY_THROWS_EXCEPTION(StateFailure, (void)other->unprotect(sealed));
#endif
    }
};

QTEST_GUILESS_MAIN(DataProtectorFactoryTest)
#include "data_protector_factory_test.moc"
