/*
 * Drives the master's invitations dialog end to end against a fake HTTP backend: the lobby screen
 * is opened, its menu item is triggered, and the dialog is then judged by its named child widgets,
 * the recorded requests, the clipboard and the navigator's message. All tests share one fixture
 * pointer, renewed for each run, which holds the backend, the navigator and the queued dialog
 * answers. Backend answers are registered before the dialog opens, since it loads its list on
 * opening. Answers for further dialogs are queued after it has opened but before the click,
 * because the navigator hands them out in the order dialogs appear.
 */
#include "lobby_screen_fixture.h"

#include "features/campaigns/presentation/lobby_content.h"
#include "features/campaigns/presentation/lobby_dialogs.h"
#include "features/campaigns/presentation/lobby_invitations_dialog.h"
#include "features/campaigns/presentation/lobby_screen.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

using namespace lobbytest;

namespace {

// The nullable values are taken as Json so that a caller can pass nullptr for a JSON null. The
// version is the last digit of the id: invitation 32 gets version 2, which the revoke test expects
// back as expected_version.
Json invitation(int id, const char* role, Json maxUses, Json expiresAt, Json revokedAt, Json token)
{
    return Json{{"id", id},
                {"role", role},
                {"max_uses", std::move(maxUses)},
                {"used_count", 2},
                {"expires_at", std::move(expiresAt)},
                {"revoked_at", std::move(revokedAt)},
                {"version", id % 10},
                {"token", std::move(token)}};
}

// Active with a limit and a code; active without a limit or code; revoked before it expired; expired.
Json invitations()
{
    // Invitation 33 expires only in 2099, so its closed state can come from revoked_at alone; 34
    // has no revoked_at, so only its past expiry can close it. Both still carry a code, which
    // shows that a closed row offers no copy button even when there is something to copy.
    return Json{{"invitations",
                 Json::array({invitation(31, "player", 5, nullptr, nullptr, "код-31"),
                              invitation(32, "observer", nullptr, "2099-01-01T00:00:00Z", nullptr, nullptr),
                              invitation(33, "player", 3, "2099-01-01T00:00:00Z", "2026-01-01T00:00:00Z", "код-33"),
                              invitation(34, "observer", nullptr, "2020-01-01T00:00:00Z", nullptr, "код-34")})}};
}

} // namespace

// The master's invitations dialog, opened from the lobby screen's menu.
class LobbyInvitationsDialogTest : public QObject {
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup around every data row, so recorded requests, queued
    // answers and open routes do not carry over.
    std::unique_ptr<Fixture> f;

    // Returns nullptr when the lobby content or the dialog does not appear within five seconds,
    // and each caller checks that with QVERIFY. The macro is not used in here because on failure
    // it returns without a value, which a function with a result cannot do.
    LobbyInvitationsDialog* openDialog()
    {
        f->backend->on("GET", "/lobbies/3", FakeResponse::json(Json{{"lobby", lobby("master")}}));
        auto* screen = f->open<LobbyScreen>(AppRoutes::lobbyDetail, QVariant(3));
        if (!QTest::qWaitFor([screen] { return screen->content() != nullptr; }, 5000)) {
            return nullptr;
        }
        // Items are matched by the action value stored in their data, so a change of text or order
        // in the menu does not affect this helper.
        for (QAction* item : screen->content()->masterMenu()->actions()) {
            if (item->data().toInt() == int(LobbyMasterAction::invitations)) {
                item->trigger();
            }
        }
        LobbyInvitationsDialog* dialog = nullptr;
        // The lambda captures by reference: the pointer found by its last poll is the one returned
        // below.
        if (!QTest::qWaitFor(
                [&] {
                    dialog = f->navigator->findChild<LobbyInvitationsDialog*>();
                    return dialog != nullptr;
                },
                5000)) {
            return nullptr;
        }
        // The dialog's own turn at the queued answers passes, empty-handed, before a test queues any.
        testsupport::drainEvents();
        return dialog;
    }

    // "title | usage | trailing" of each row, in order.
    static QStringList rows(LobbyInvitationsDialog* dialog)
    {
        QStringList shown;
        // Rows are looked up by object name. An id without a row is skipped, so a list that has
        // not loaded gives fewer entries instead of a null access.
        for (const int id : {31, 32, 33, 34}) {
            auto* row = dialog->findChild<QWidget*>(QStringLiteral("invitation_%1").arg(id));
            if (row == nullptr) {
                continue;
            }
            // Whatever the row has is joined in a fixed order, copy, revoke, closed label: an open
            // invitation with a code gives two tooltips, a closed one only "Закрыто".
            QStringList trailing;
            for (const char* name : {"invitationCopy", "invitationRevoke"}) {
                if (auto* button = row->findChild<EHIconButton*>(QLatin1String(name))) {
                    trailing << button->toolTip();
                }
            }
            if (auto* closed = row->findChild<EHText*>(QStringLiteral("invitationClosed"))) {
                trailing << closed->text();
            }
            shown << row->findChild<EHText*>(QStringLiteral("invitationRole"))->text() + " | " +
                         row->findChild<EHText*>(QStringLiteral("invitationUsage"))->text() + " | " +
                         trailing.join(", ");
        }
        return shown;
    }

    // Counts the list requests the backend recorded: 1 is the load on opening, 2 means that a
    // change made the dialog load again.
    int listLoads() const { return int(f->sent("GET", "/lobbies/3/invitations").size()); }

private Q_SLOTS:
    void init() { f = std::make_unique<Fixture>(); }
    void cleanup() { f.reset(); }

    // Each row follows from its data: a limit of 5 with 2 uses reads 2/5 and a null limit reads
    // 2/∞. Invitation 31 has a code and can be copied and revoked, 32 has no code and can only be
    // revoked, 33 and 34 show the closed label in place of the buttons.
    void showsEveryInvitationWithWhatItAllows()
    {
        f->backend->on("GET", "/lobbies/3/invitations", FakeResponse::json(invitations()));
        LobbyInvitationsDialog* dialog = openDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Приглашения"));
        QCOMPARE(dialog->width(), 520);
        QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("invitation_31")));
        QCOMPARE(rows(dialog),
                 (QStringList{"Игрок | Использовано: 2/5 | Скопировать код, Отозвать",
                              "Наблюдатель | Использовано: 2/∞ | Отозвать", "Игрок | Использовано: 2/3 | Закрыто",
                              "Наблюдатель | Использовано: 2/∞ | Закрыто"}));
        // The clipboard belongs to the application and outlives the fixture, so it is emptied
        // first; text left by another test could otherwise pass for this copy.
        QGuiApplication::clipboard()->clear();
        QVERIFY(testsupport::clickAsUser(dialog->findChild<QWidget*>(QStringLiteral("invitation_31"))
                                             ->findChild<QWidget*>(QStringLiteral("invitationCopy"))));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("код-31"));
        QCOMPARE(f->navigator->currentMessage(), QStringLiteral("Код скопирован"));
    }

    void emptyAndFailedLists_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addRow("empty") << 200 << "invitationsEmpty"
                               << "Активных и прошлых приглашений пока нет.";
        QTest::addRow("refused") << 403 << "invitationsError"
                                 << "HttpFailure [bad response]: The server answered with status 403.";
    }

    void emptyAndFailedLists()
    {
        QFETCH(int, status);
        QFETCH(QString, name);
        QFETCH(QString, text);
        // One body serves both rows, and only the status decides which label appears. The expected
        // error text names the status alone, so the server's "Forbidden" is not part of it.
        f->backend->on("GET", "/lobbies/3/invitations",
                       FakeResponse::json(Json{{"invitations", Json::array()}, {"message", "Forbidden"}}, status));
        LobbyInvitationsDialog* dialog = openDialog();
        QVERIFY(dialog);
        // The label is looked up once, without waiting, so it has to exist as soon as the dialog
        // does and merely become visible when the answer arrives.
        auto* shown = dialog->findChild<EHText*>(name);
        QTRY_VERIFY(shown->isVisible());
        QCOMPARE(shown->text(), text);
    }

    void createAsksForTheRoleAndShowsTheCode_data()
    {
        QTest::addColumn<int>("option"); // -1: the choice is closed
        QTest::addColumn<QString>("role");
        QTest::addRow("player") << 0 << "player";
        QTest::addRow("observer") << 1 << "observer";
        QTest::addRow("cancelled") << -1 << "";
    }

    // One click leads through two dialogs, first the choice of a role and then the new code. Both
    // answers are queued before that click, and each dialog takes one.
    void createAsksForTheRoleAndShowsTheCode()
    {
        QFETCH(int, option);
        QFETCH(QString, role);
        f->backend->on("GET", "/lobbies/3/invitations", FakeResponse::json(Json{{"invitations", Json::array()}}));
        // The answer says "observer" whichever role was chosen, so the role compared at the end
        // can come only from the request.
        f->backend->on(
            "POST", "/lobbies/3/invitations",
            FakeResponse::json(Json{{"invitation", invitation(35, "observer", nullptr, nullptr, nullptr, "новый-код")}},
                               201));
        LobbyInvitationsDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Waiting for the opening load here means that the count of 2 at the end stands for a
        // reload after the creation.
        QTRY_COMPARE(listLoads(), 1);
        f->answer([option](QWidget* surface) {
            auto* choice = qobject_cast<LobbyChoiceDialog*>(surface);
            QVERIFY(choice);
            QCOMPARE(choice->titleLabel()->text(), QStringLiteral("Роль приглашённого"));
            QCOMPARE(choice->findChild<EHButton*>(QStringLiteral("lobbyChoiceOption_0"))->label(),
                     QStringLiteral("Игрок"));
            QCOMPARE(choice->findChild<EHButton*>(QStringLiteral("lobbyChoiceOption_1"))->label(),
                     QStringLiteral("Наблюдатель"));
            // Escape closes the choice without a value. No code dialog follows, so the second
            // answer queued below stays unused in this row.
            if (option < 0) {
                QTest::keyClick(choice, Qt::Key_Escape);
                return;
            }
            QTest::mouseClick(choice->findChild<QWidget*>(QStringLiteral("lobbyChoiceOption_%1").arg(option)),
                              Qt::LeftButton);
        });
        QGuiApplication::clipboard()->clear();
        f->answer([](QWidget* surface) {
            auto* code = qobject_cast<InvitationCodeDialog*>(surface);
            QVERIFY(code);
            QCOMPARE(code->findChild<QLabel*>(QStringLiteral("invitationCodeText"))->text(),
                     QStringLiteral("новый-код"));
            QTest::mouseClick(code->findChild<QWidget*>(QStringLiteral("invitationCodeCopy")), Qt::LeftButton);
        });
        QVERIFY(testsupport::clickAsUser(dialog->findChild<QWidget*>(QStringLiteral("invitationsCreate"))));
        if (option < 0) {
            // The one modal left is the invitations dialog itself. Events are drained before
            // looking for a POST so that one sent late would still be caught.
            QTRY_COMPARE(f->navigator->openModals().size(), 1);
            testsupport::drainEvents();
            QVERIFY(f->sent("POST", "/lobbies/3/invitations").isEmpty());
            return;
        }
        // An empty queue shows that both dialogs have opened, and a single modal that both have
        // closed again; copying the code therefore also closes its dialog.
        QTRY_VERIFY(f->answers.empty());
        QTRY_COMPARE(f->navigator->openModals().size(), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("новый-код"));
        const QList<RecordedRequest> sent = f->sent("POST", "/lobbies/3/invitations");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(bodyWithoutCommandId(sent.first()),
                 QStringLiteral(R"({"role":")") + role + QStringLiteral(R"(","max_uses":null,"expires_at":null})"));
        // Compared without waiting: the reload must have reached the backend by the time the code
        // dialog is gone.
        QCOMPARE(listLoads(), 2);
    }

    void revokeSendsTheVersionAndReloads_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The empty message also serves as the switch in the test: it selects the branch that
        // expects a reload.
        QTest::addRow("revoked") << 204 << "";
        QTest::addRow("refused") << 409 << "Не удалось отозвать приглашение: ";
    }

    void revokeSendsTheVersionAndReloads()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        f->backend->on("GET", "/lobbies/3/invitations", FakeResponse::json(invitations()));
        f->backend->on("DELETE", "/lobbies/3/invitations/32",
                       status == 204 ? FakeResponse::empty(204)
                                     : FakeResponse::json(Json{{"message", "Stale"}}, status));
        LobbyInvitationsDialog* dialog = openDialog();
        QVERIFY(dialog);
        QWidget* row = nullptr;
        // The assignment sits inside the polled condition, so row holds the widget found by the
        // last try.
        QTRY_VERIFY((row = dialog->findChild<QWidget*>(QStringLiteral("invitation_32"))) != nullptr);
        QVERIFY(testsupport::clickAsUser(row->findChild<QWidget*>(QStringLiteral("invitationRevoke"))));
        QTRY_COMPARE(f->sent("DELETE", "/lobbies/3/invitations/32").size(), 1);
        QCOMPARE(bodyWithoutCommandId(f->sent("DELETE", "/lobbies/3/invitations/32").first()),
                 QStringLiteral(R"({"expected_version":2})"));
        if (message.isEmpty()) {
            QTRY_COMPARE(listLoads(), 2);
        } else {
            // Only the prefix is compared, because the reason for the failure follows it. A
            // refusal must neither load the list again nor drop any of its four rows.
            QTRY_VERIFY(f->navigator->currentMessage().startsWith(message));
            QCOMPARE(listLoads(), 1);
            QCOMPARE(rows(dialog).size(), 4);
        }
    }

    void createFailureIsReported()
    {
        f->backend->on("GET", "/lobbies/3/invitations", FakeResponse::json(Json{{"invitations", Json::array()}}));
        f->backend->on("POST", "/lobbies/3/invitations", FakeResponse::json(Json{{"message", "Forbidden"}}, 403));
        LobbyInvitationsDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Only the role choice gets an answer. If a refused creation opened the code dialog, it
        // would stay open and raise the modal count below to 2.
        f->clickInNext(QStringLiteral("lobbyChoiceOption_0"));
        QVERIFY(testsupport::clickAsUser(dialog->findChild<QWidget*>(QStringLiteral("invitationsCreate"))));
        QTRY_VERIFY(f->navigator->currentMessage().startsWith(QStringLiteral("Не удалось создать приглашение: ")));
        QCOMPARE(f->navigator->openModals().size(), 1);
        QCOMPARE(listLoads(), 1);
    }
};

// Supplies main with the application object that widgets and the clipboard need. The .moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(LobbyInvitationsDialogTest)
#include "lobby_invitations_dialog_test.moc"
