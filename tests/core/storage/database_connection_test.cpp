/*
 * Runs small SELECT statements, which need no tables, on a new SQLite file for each run, so one
 * statement can show both how a value is bound and how it is read. rows() collects a result set,
 * and failureOf() turns an expected exception into its text. The failure tests provoke an error
 * and then run the same SQL string again, which works only if the failed run left nothing behind
 * in the statement. The connection is opened before use and closed before its folder goes.
 */
#include "core/errors/app_exception.h"
#include "core/storage/database_connection.h"
#include "core/storage/database_exception.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

// The connection on its own, driven from the test thread: how values are bound and how a row's
// columns read back, and that a cached statement stays usable after a run that failed.
class DatabaseConnectionTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DatabaseConnection> m_connection;

    // The rows of `sql`, each as the values of its columns.
    QList<QVariantList> rows(const QString& sql, const QVariantList& args = {})
    {
        QList<QVariantList> result;
        // The callback runs once for each row and copies the columns into variants, so no SqlRow
        // is kept after select() moves on.
        m_connection->select(sql, args, [&result](const SqlRow& row) {
            QVariantList values;
            for (int i = 0; i < row.columnCount(); ++i) {
                values.append(row.value(i));
            }
            result.append(values);
        });
        return result;
    }

    // The caller names the exception type, and the work is deduced. An empty result means that
    // nothing was thrown; an exception of another type is not caught and reaches the test.
    template <typename Exception, typename Work> static std::optional<QString> failureOf(Work work)
    {
        try {
            work();
        } catch (const Exception& error) {
            return error.text();
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_connection = std::make_unique<DatabaseConnection>(m_dir->filePath(QStringLiteral("emberhall.sqlite")));
        m_connection->open();
    }
    void cleanup()
    {
        // Closed before the folder is removed, because an open database file can keep it from
        // being deleted.
        m_connection->close();
        m_connection.reset();
        m_dir.reset();
    }

    void rowReadsEachKindOfColumn()
    {
        // The checks sit in a callback, where a failed one leaves only the lambda, and with no row
        // they would not run at all. The count proves that they ran once.
        int seen = 0;
        m_connection->select(QStringLiteral("SELECT NULL, 42, 'Иван \"Грозный\"', 1.5, x'00ff', ''"), {},
                             [&seen](const SqlRow& row) {
                                 ++seen;
                                 QCOMPARE(row.columnCount(), 6);
                                 QVERIFY(row.isNull(0));
                                 QVERIFY(row.text(0).isNull());
                                 // A NULL reads as 0 here, so isNull() or the invalid variant is
                                 // needed to tell it from a stored 0.
                                 QCOMPARE(row.integer(0), qint64(0));
                                 QVERIFY(!row.value(0).isValid());

                                 QVERIFY(!row.isNull(1));
                                 QCOMPARE(row.integer(1), qint64(42));
                                 QCOMPARE(row.value(1), QVariant(qlonglong(42)));
                                 // Integers come back as 64-bit variants even when the number
                                 // would fit an int.
                                 QCOMPARE(row.value(1).typeId(), QMetaType::LongLong);

                                 QCOMPARE(row.text(2), QStringLiteral("Иван \"Грозный\""));
                                 QCOMPARE(row.value(2).typeId(), QMetaType::QString);

                                 QCOMPARE(row.real(3), 1.5);
                                 QCOMPARE(row.value(3), QVariant(1.5));

                                 // The length is given because the bytes start with a zero, at
                                 // which a plain C string would end.
                                 QCOMPARE(row.blob(4), QByteArray("\x00\xff", 2));
                                 QCOMPARE(row.value(4).typeId(), QMetaType::QByteArray);

                                 // An empty text is text, not NULL.
                                 QVERIFY(!row.isNull(5));
                                 QVERIFY(!row.text(5).isNull());
                                 QVERIFY(row.text(5).isEmpty());
                             });
        QCOMPARE(seen, 1);
    }

    void valuesBindByTheirType_data()
    {
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QString>("storedAs");
        QTest::addColumn<QVariant>("readBack");
        QTest::addRow("no value") << QVariant() << "null" << QVariant();
        // A null QString is bound as NULL, while the empty but non-null one in the next row stays
        // text: being null decides, not the length.
        QTest::addRow("null text") << QVariant(QString()) << "null" << QVariant();
        QTest::addRow("empty text") << QVariant(QStringLiteral("")) << "text" << QVariant(QStringLiteral(""));
        QTest::addRow("text") << QVariant(QStringLiteral("a' OR '1'='1 — ё")) << "text"
                              << QVariant(QStringLiteral("a' OR '1'='1 — ё"));
        // The lowest 64-bit number, -9223372036854775808, would not survive a detour through a
        // 32-bit int.
        QTest::addRow("64-bit integer") << QVariant(std::numeric_limits<qlonglong>::min()) << "integer"
                                        << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::addRow("int") << QVariant(-7) << "integer" << QVariant(qlonglong(-7));
        // SQLite has no boolean storage class, so true is stored as 1 and reads back as a number.
        QTest::addRow("bool") << QVariant(true) << "integer" << QVariant(qlonglong(1));
        QTest::addRow("real") << QVariant(0.25) << "real" << QVariant(0.25);
        QTest::addRow("bytes") << QVariant(QByteArray("\x01\x00\x02", 3)) << "blob"
                               << QVariant(QByteArray("\x01\x00\x02", 3));
    }
    void valuesBindByTheirType()
    {
        QFETCH(QVariant, bound);
        QFETCH(QString, storedAs);
        QFETCH(QVariant, readBack);
        // ?1 appears twice, so one argument fills both columns. No table column is involved whose
        // affinity could convert the value, so typeof() names the class it was bound with.
        const auto result = rows(QStringLiteral("SELECT typeof(?1), ?1"), {bound});
        QCOMPARE(result.size(), 1);
        QCOMPARE(result[0][0].toString(), storedAs);
        QCOMPARE(result[0][1], readBack);
    }

    void badArgumentsFailWithoutSpoilingTheStatement()
    {
        const QString sql = QStringLiteral("SELECT ? + 1");
        const auto unsupported = failureOf<DatabaseException>([&] { rows(sql, {QDate(2024, 1, 2)}); });
        QVERIFY(unsupported);
        QVERIFY2(unsupported->contains(QStringLiteral("cannot bind a value of type QDate")), qPrintable(*unsupported));
        const auto tooMany = failureOf<DatabaseException>([&] { rows(sql, {1, 2}); });
        QVERIFY(tooMany);
        QVERIFY2(tooMany->contains(QStringLiteral("2 values for 1 parameters in: SELECT ? + 1")), qPrintable(*tooMany));
        // 41 + 1 gives 42 after two refused runs of the same SQL, so neither the bad value nor the
        // surplus one is still bound.
        QCOMPARE(rows(sql, {41}), QList<QVariantList>{{qlonglong(42)}});
    }

    void statementRunsAgainAfterAFailedRun()
    {
        // Fails while stepping, after binding went well.
        const QString sql = QStringLiteral("SELECT abs(?)");
        // The absolute value of the lowest 64-bit number is 9223372036854775808, one more than the
        // type can hold, so SQLite reports an overflow.
        const auto overflow = failureOf<DatabaseException>([&] { rows(sql, {std::numeric_limits<qlonglong>::min()}); });
        QVERIFY(overflow);
        // Only the beginning and the end of the text are compared, which leaves the number of the
        // code open.
        QVERIFY2(overflow->startsWith(QStringLiteral("DatabaseException: integer overflow (code ")),
                 qPrintable(*overflow));
        QVERIFY2(overflow->endsWith(QStringLiteral(" in: SELECT abs(?)")), qPrintable(*overflow));
        QCOMPARE(rows(sql, {-5}), QList<QVariantList>{{qlonglong(5)}});

        // A reader that gives up half-way leaves the statement ready for a whole new run.
        const QString counting = QStringLiteral(
            "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < ?) SELECT x FROM n");
        const auto stopped = failureOf<GeneralFailure>([&] {
            m_connection->select(counting, {3}, [](const SqlRow& row) {
                // Throws at the second of three rows, while the statement still has one to give;
                // the exception has to pass through select() unchanged.
                if (row.integer(0) == 2) {
                    throw GeneralFailure(QStringLiteral("enough"));
                }
            });
        });
        QCOMPARE(stopped, std::optional<QString>(QStringLiteral("Exception: enough")));
        // Starting again at 1 shows that the statement was reset; one left where it stopped would
        // go on with 3. The extra parentheses keep the macro from splitting the list at its
        // commas.
        QCOMPARE(rows(counting, {3}), (QList<QVariantList>{{qlonglong(1)}, {qlonglong(2)}, {qlonglong(3)}}));
    }
};

QTEST_GUILESS_MAIN(DatabaseConnectionTest)
#include "database_connection_test.moc"
