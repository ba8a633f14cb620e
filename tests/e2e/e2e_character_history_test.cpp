/*
 * Plays one character's changes through the sheet controller and compares what the history screen
 * lists with what the server holds. Each test gets its own backend, folder, scope, router and
 * navigator, so it may stop the server without harm to others. The test works on one growing
 * history: online changes, then an undo from the screen, then a change with the server gone, and
 * each part counts on the entries of the one before. Cards and buttons are found by object name,
 * where an entry and its undo button share the same id.
 */
#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/character_history/presentation/character_history_screen.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_link.h"
#include "support/await_task.h"
#include "support/user_input.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

// The history screen against the real local backend: gameplay changes and a rest listed newest
// first, an undo that reaches the server through the queue, a change made offline shown as waiting,
// and a change overtaken by a later one not offered for undo.
class E2eCharacterHistoryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DevServerFixture> m_backend;
    std::unique_ptr<QTemporaryDir> m_files;
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<AppRouter> m_router;
    // Its route factory holds a bare pointer to the router, and the router is built on the scope.
    // The members are thus declared, and in cleanup released, so that the user goes before what it
    // uses.
    std::unique_ptr<Navigator> m_navigator;
    std::string m_token;

    // Returns 0 when the account has no character of that name; the test checks for it before
    // using the id.
    std::int64_t characterNamed(const std::string& name) const
    {
        const DevReply reply = m_backend->get("/api/characters", m_token);
        for (const auto& character : reply.body["characters"]) {
            if (character["name"] == name) {
                return character["id"].get<std::int64_t>();
            }
        }
        return 0;
    }

    // The rows of the screen that are shown, top to bottom.
    QList<EHCard*> shownRows(const QString& prefix) const
    {
        // Searches the whole navigator and keeps visible cards whose name starts with the prefix,
        // so cards of a hidden page do not count.
        QList<EHCard*> rows;
        for (EHCard* card : m_navigator->findChildren<EHCard*>()) {
            if (card->isVisible() && card->objectName().startsWith(prefix)) {
                rows.append(card);
            }
        }
        // The order of child objects need not be the order on screen, so the cards are sorted by
        // height. Global coordinates make cards with different parents comparable.
        std::sort(rows.begin(), rows.end(),
                  [](EHCard* a, EHCard* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
        return rows;
    }

    EHButton* shownButton(const QString& name) const
    {
        for (EHButton* button : m_navigator->findChildren<EHButton*>(name)) {
            if (button->isVisible()) {
                return button;
            }
        }
        return nullptr;
    }

    // Takes all that follows the first underscore, so an id with underscores of its own stays
    // whole: "historyEntry_a_b" gives "a_b". Put after "historyUndo_", it names the button of the
    // same entry.
    static QString idOf(const EHCard* row) { return row->objectName().section(QLatin1Char('_'), 1); }

private Q_SLOTS:
    void init()
    {
        // Started for each test and not once for the class, because the test leaves it stopped.
        m_backend = e2e::startBackend();
        m_files = std::make_unique<QTemporaryDir>();
        QVERIFY(m_files->isValid());
        m_scope = std::make_unique<AppScope>(e2e::appConfig(*m_backend, *m_files));
        const Result<AuthSession> signedIn =
            testsupport::await(m_scope->authControllerProvider().login(e2e::demoEmail, e2e::demoPassword));
        QVERIFY2(signedIn.isSuccess(), qPrintable(signedIn.message()));
        m_token = signedIn.value().token.toStdString();
        m_router = std::make_unique<AppRouter>(*m_scope);
        m_navigator = std::make_unique<Navigator>(
            [r = m_router.get()](const RouteSettings& settings) { return r->onGenerateRoute(settings); });
        m_navigator->resize(1280, 1400);
        // An empty widget is enough as the bottom page, since only the history route pushed over
        // it is looked at.
        m_navigator->setHomePage(new QWidget());
        m_navigator->show();
    }
    void cleanup()
    {
        m_navigator.reset();
        m_router.reset();
        m_scope.reset();
        m_backend.reset();
    }

    void changesUndoAndOfflineEntries()
    {
        const std::int64_t id = characterNamed("Элара Звёздный Свет");
        QVERIFY(id != 0);
        const std::shared_ptr<CharacterSheetController> sheet = m_scope->characterSheetProvider(id);
        // The character is null until the sheet has loaded, and the changes below read from it.
        QTRY_VERIFY_WITH_TIMEOUT(sheet->character() != nullptr, 10000);

        // A rest, then three gameplay changes, each accepted by the server.
        testsupport::await(sheet->rest(QStringLiteral("long")));
        // After the long rest the current hit points equal the maximum, which the next line
        // confirms on the server. All later numbers are counted from it: with 20 the changes go 20
        // to 15 and then 15 to 12.
        const qint64 full = sheet->character()->hitPoints;
        QCOMPARE(m_backend->character(id, m_token)["current_hp"].get<qint64>(), full);
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(full - 5)));
        // The slot change lies between the two hit-point changes. It shows that only a later
        // change of the same field takes the undo away, as the entry of the slots keeps its
        // button.
        testsupport::await(sheet->updateGameplay(QStringLiteral("used_spell_slots"), Json{{"1", 1}}));
        testsupport::await(sheet->updateGameplay(QStringLiteral("current_hp"), Json(full - 8)));
        QCOMPARE(m_backend->character(id, m_token)["current_hp"].get<qint64>(), full - 8);

        runDetached(m_navigator->pushNamed(AppRoutes::characterHistory, QVariant::fromValue(int(id))));
        // One rest and three changes make four entries.
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(QStringLiteral("historyEntry_")).size(), 4, 10000);
        QList<EHCard*> rows = shownRows(QStringLiteral("historyEntry_"));
        QCOMPARE(rows[0]->title(), QStringLiteral("Хиты"));
        QCOMPARE(rows[1]->title(), QStringLiteral("Ячейки заклинаний"));
        QCOMPARE(rows[2]->title(), QStringLiteral("Хиты"));
        QCOMPARE(rows[3]->title(), QStringLiteral("Долгий отдых"));
        const auto bodyOf = [](EHCard* row) { return qobject_cast<EHText*>(row->body())->text(); };
        // With a maximum of 20 the top row reads 15 → 12 and the third 20 → 15, so each entry
        // starts from the value the one before it left.
        QVERIFY(bodyOf(rows[0]).startsWith(QStringLiteral("Хиты: %1 → %2").arg(full - 5).arg(full - 8)));
        QVERIFY(bodyOf(rows[2]).startsWith(QStringLiteral("Хиты: %1 → %2").arg(full).arg(full - 5)));
        QVERIFY(bodyOf(rows[1]).contains(QStringLiteral("Потрачено ячеек ур. 1: 0 → 1")));
        QVERIFY(rows[0]->subtitle().contains(QStringLiteral("Устройство: ")));

        // The last hit-point change and the slot change can be undone; the earlier hit-point change
        // was overtaken, and a rest never can.
        const QString newestHp = idOf(rows[0]);
        QVERIFY(shownButton(QStringLiteral("historyUndo_") + newestHp) != nullptr);
        QVERIFY(shownButton(QStringLiteral("historyUndo_") + idOf(rows[1])) != nullptr);
        QVERIFY(shownButton(QStringLiteral("historyUndo_") + idOf(rows[2])) == nullptr);
        QVERIFY(shownButton(QStringLiteral("historyUndo_") + idOf(rows[3])) == nullptr);

        // Undo the last hit-point change: the server holds the value from before it.
        m_navigator->setModalResponder([](QWidget* surface) {
            // Called with the dialog that the click below opens, so it has to be set before that
            // click. It answers as a user would, by pressing the confirm button.
            auto* dialog = qobject_cast<ConfirmDialog*>(surface);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(shownButton(QStringLiteral("historyUndo_") + newestHp)));
        // The undo travels through the queue, so the server's value is polled and not read once.
        // In the example it goes back from 12 to 15, the value before the last change and not the
        // maximum.
        QTRY_COMPARE_WITH_TIMEOUT(m_backend->character(id, m_token)["current_hp"].get<qint64>(), full - 5, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->character()->currentHp, full - 5, 10000);
        // The undo is a change of its own and adds a fifth entry on top, reading 12 → 15, while
        // the undone entry stays in the list without its button.
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(QStringLiteral("historyEntry_")).size(), 5, 10000);
        rows = shownRows(QStringLiteral("historyEntry_"));
        QVERIFY(bodyOf(rows[0]).startsWith(QStringLiteral("Хиты: %1 → %2").arg(full - 8).arg(full - 5)));
        QVERIFY(shownButton(QStringLiteral("historyUndo_") + newestHp) == nullptr);

        // Offline: a new change waits in the queue and shows as waiting; the server part fails.
        m_backend->stop();
        // The server is already stopped, so the change can only be queued on this side.
        testsupport::await(sheet->updateGameplay(QStringLiteral("temp_hp"), Json(4)));
        QTRY_COMPARE_WITH_TIMEOUT(shownRows(QStringLiteral("historyQueuedRow")).size(), 1, 10000);
        EHCard* waiting = shownRows(QStringLiteral("historyQueuedRow"))[0];
        QCOMPARE(waiting->title(), QStringLiteral("Временные хиты"));
        // Only the beginning is compared, because the number of attempts that follows depends on
        // how often sending was tried.
        QVERIFY(waiting->subtitle().startsWith(QStringLiteral("Ожидает отправки · попыток: ")));
        QVERIFY(testsupport::clickAsUser(shownButton(QStringLiteral("historyReload"))));
        // The reload has to fail against the stopped server before the error text appears, hence
        // the longer limit.
        QTRY_VERIFY_WITH_TIMEOUT(m_navigator->findChild<EHText*>(QStringLiteral("historyError")) != nullptr, 20000);
        // The queued part is rebuilt after the failed read has been shown: the waiting change is still there.
        QTRY_COMPARE(shownRows(QStringLiteral("historyQueuedRow")).size(), 1);
    }
};

QTEST_MAIN(E2eCharacterHistoryTest)
#include "e2e_character_history_test.moc"
