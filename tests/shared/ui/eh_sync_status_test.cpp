/*
 * Checks what the sync badge and the queue sheet say about queued commands, using rows built in
 * memory. The summary, label and line tests hand their rows straight to static functions. The
 * sheet tests wrap the rows in a LiveQuery, pass it to a SyncQueueSheet together with the scope's
 * queue provider, and poll the sheet's children by object name, because the query answers through
 * a coroutine. Query and scope are declared before the sheet, so they outlive it.
 */
#include "app/app_config.h"
#include "app/app_scope.h"
#include "app/theme/app_theme.h"
#include "core/storage/live_query.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_text.h"
#include "shared/widgets/sync_queue_sheet.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// The target and type are the same for every row, which is why rowLines can expect one title for
// all of them.
PendingSyncCommand command(const QString& id, const QString& status, qint64 attempts = 0)
{
    PendingSyncCommand row;
    row.commandId = id;
    row.targetId = 42;
    row.type = QStringLiteral("update_gameplay");
    row.status = status;
    row.attemptCount = attempts;
    return row;
}

using Rows = QList<PendingSyncCommand>;

// A live query that answers the given rows, once.
std::unique_ptr<LiveQuery<PendingSyncCommand>> liveRows(Rows rows)
{
    // The rows are captured by value because the query runs after this function has returned. A
    // coroutine lambda reads its captures from the lambda object, so that object has to live until
    // the task is done.
    return std::make_unique<LiveQuery<PendingSyncCommand>>(QStringLiteral("pending_sync_commands"),
                                                           [rows]() -> QCoro::Task<Rows> { co_return rows; });
}

} // namespace

// The macro specialises a Qt template and so must stand at global scope, before the first
// addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(PendingSyncCommand)

// The sync badge's summary of the queue, the command labels, and the queue sheet's rows.
class EHSyncStatusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summaryFollowsTheQueue_data()
    {
        // The amber is written out while the error colour comes from the theme: a new theme error
        // colour is followed by itself, a new amber has to be entered here.
        const QColor amber(0xD7, 0xA3, 0x5D);
        const QColor error = AppTheme::dark().palette.error;
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QColor>("color"); // invalid: the badge's own colour
        QTest::addRow("empty") << Rows{} << QStringLiteral("Синхронизировано") << QColor();
        // Refused commands take precedence: the text counts the 1 rejected row and leaves out the
        // 2 pending ones.
        QTest::addRow("one rejected, two pending")
            << Rows{command("a", "rejected"), command("b", "pending"), command("c", "pending")}
            << QStringLiteral("Требует внимания: 1") << error;
        QTest::addRow("conflict counts too") << Rows{command("a", "conflict"), command("b", "rejected")}
                                             << QStringLiteral("Требует внимания: 2") << error;
        // One tried row is enough for the offline wording, but the number covers the whole queue:
        // 2, not 1.
        QTest::addRow("two pending, one tried") << Rows{command("a", "pending", 1), command("b", "pending")}
                                                << QStringLiteral("Оффлайн · в очереди: 2") << amber;
        QTest::addRow("none tried yet") << Rows{command("a", "pending")} << QStringLiteral("В очереди: 1") << amber;
    }

    void summaryFollowsTheQueue()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, value);
        QFETCH(QColor, color);
        const EHSyncStatus::Summary summary = EHSyncStatus::summarize(AsyncValue<Rows>::data(rows));
        QCOMPARE(summary.value, value);
        // A summary without a colour of its own becomes an invalid QColor, which is what the
        // "empty" row expects.
        QCOMPARE(summary.color.value_or(QColor()), color);
        // Holds for every row of the table, the empty queue included.
        QVERIFY(summary.tappable);
    }

    void loadingAndStorageErrorsAreNotTappable()
    {
        const EHSyncStatus::Summary loading = EHSyncStatus::summarize(AsyncValue<Rows>::loading());
        QCOMPARE(loading.value, QStringLiteral("Загрузка"));
        QVERIFY(!loading.tappable);
        // Wraps the failure without throwing it. The badge shows its fixed text, and "disk" does
        // not appear in it.
        const auto failure = std::make_exception_ptr(StateFailure(QStringLiteral("disk")));
        const EHSyncStatus::Summary error = EHSyncStatus::summarize(AsyncValue<Rows>::error(failure));
        QCOMPARE(error.value, QStringLiteral("Ошибка хранилища"));
        QCOMPARE(error.color.value_or(QColor()), AppTheme::dark().palette.error);
        QVERIFY(!error.tappable);
    }

    void commandLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addRow("gameplay") << "update_gameplay"
                                  << "Изменение состояния";
        QTest::addRow("rest") << "rest"
                              << "Отдых";
        QTest::addRow("equipment") << "toggle_equipment"
                                   << "Экипировка";
        QTest::addRow("damage") << "apply_damage"
                                << "Урон";
        QTest::addRow("heal") << "heal"
                              << "Лечение";
        QTest::addRow("experience") << "gain_experience"
                                    << "Опыт";
        QTest::addRow("add item") << "add_item"
                                  << "Добавление предмета";
        QTest::addRow("remove item") << "remove_item"
                                     << "Удаление предмета";
        // A type without a label falls back to its raw name, so a new command type still shows
        // something.
        QTest::addRow("unknown type shows itself") << "cast_ritual"
                                                   << "cast_ritual";
    }

    void commandLabels()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QCOMPARE(EHSyncStatus::commandLabel(type), label);
    }

    void rowLines_data()
    {
        QTest::addColumn<PendingSyncCommand>("row");
        QTest::addColumn<QString>("detail");
        PendingSyncCommand pending = command("a", "pending", 2);
        QTest::addRow("pending tried twice") << pending << QStringLiteral("Ожидает отправки · попыток: 2");
        // With no error code the status takes its place at the start of the line.
        QTest::addRow("bare rejected") << command("b", "rejected") << QStringLiteral("rejected");
        PendingSyncCommand conflict = command("c", "conflict");
        conflict.errorCode = QStringLiteral("version_conflict");
        conflict.serverVersion = 9;
        conflict.errorMessage = QStringLiteral("Версия устарела");
        // The line is the code, then " · сервер v9" from the server version, then ": " and the
        // message. Parts that are not set are left out together with their separators, as the next
        // row shows.
        QTest::addRow("conflict with everything")
            << conflict << QStringLiteral("version_conflict · сервер v9: Версия устарела");
        PendingSyncCommand message = command("d", "rejected");
        message.errorMessage = QStringLiteral("Нет ячеек");
        QTest::addRow("message without code") << message << QStringLiteral("rejected: Нет ячеек");
    }

    void rowLines()
    {
        QFETCH(PendingSyncCommand, row);
        QFETCH(QString, detail);
        QCOMPARE(SyncQueueSheet::detailLine(row), detail);
        QCOMPARE(SyncQueueSheet::titleLine(row), QStringLiteral("Изменение состояния · персонаж #42"));
    }

    void sheetOffersTheWayOutOfRefusedCommands()
    {
        // Declared first and so destroyed last: the folder is still there while the scope that
        // uses it is torn down.
        QTemporaryDir dir;
        AppScope scope(AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), dir.path()));
        const auto rows = liveRows(Rows{command("conflicting", "conflict"), command("refused", "rejected")});
        SyncQueueSheet sheet(*rows, scope.syncQueueProvider());
        // Once the second row is there, the first one is looked up without further waiting.
        QTRY_VERIFY(sheet.findChild<QWidget*>(QStringLiteral("queueRow_refused")));
        QWidget* conflicting = sheet.findChild<QWidget*>(QStringLiteral("queueRow_conflicting"));
        QWidget* refused = sheet.findChild<QWidget*>(QStringLiteral("queueRow_refused"));
        // A conflict can be rebased or discarded, while a rejected command can only be discarded.
        QVERIFY(conflicting->findChild<QWidget*>(QStringLiteral("queueRowRebase")));
        QVERIFY(conflicting->findChild<QWidget*>(QStringLiteral("queueRowDiscard")));
        QVERIFY(!refused->findChild<QWidget*>(QStringLiteral("queueRowRebase")));
        QVERIFY(refused->findChild<QWidget*>(QStringLiteral("queueRowDiscard")));
        // Only refused commands: pushing again would send nothing.
        QVERIFY(!sheet.findChild<EHButton*>(QStringLiteral("syncQueueRetry"))->isEnabled());
    }

    void sheetOfAWaitingQueueCanRetryAndOfAnEmptyOneSaysSo()
    {
        QTemporaryDir dir;
        AppScope scope(AppConfig::inFolder(QStringLiteral("http://127.0.0.1:9/api"), dir.path()));
        const auto waiting = liveRows(Rows{command("a", "pending", 1)});
        SyncQueueSheet withRows(*waiting, scope.syncQueueProvider());
        // The button is dereferenced on the first poll, so the sheet must create it in its
        // constructor; only its enabled state may wait for the rows.
        QTRY_VERIFY(withRows.findChild<EHButton*>(QStringLiteral("syncQueueRetry"))->isEnabled());
        // A command still waiting to be sent offers no discard button.
        QVERIFY(!withRows.findChild<QWidget*>(QStringLiteral("queueRow_a"))
                     ->findChild<QWidget*>(QStringLiteral("queueRowDiscard")));

        const auto empty = liveRows(Rows{});
        SyncQueueSheet emptySheet(*empty, scope.syncQueueProvider());
        // Polled because the text is settled only when the query has answered with no rows.
        QTRY_COMPARE(emptySheet.findChild<EHText*>(QStringLiteral("syncQueueMessage"))->text(),
                     QStringLiteral("Очередь пуста."));
        // An empty queue has nothing to send, so retry is disabled as it is for refused commands
        // alone.
        QVERIFY(!emptySheet.findChild<EHButton*>(QStringLiteral("syncQueueRetry"))->isEnabled());
    }
};

// QTEST_MAIN sets up the application object that the sheets, being widgets, need before they can
// be created.
QTEST_MAIN(EHSyncStatusTest)
#include "eh_sync_status_test.moc"
