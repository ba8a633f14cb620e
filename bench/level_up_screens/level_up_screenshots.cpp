// Renders the level-up screen at every kind of step to PNG files for review (it asserts nothing). The
// local backend runs in-process with the demo accounts; the master's paladin takes both her pending
// level-ups: class, features, spells and languages, then class, ability increase and spells, and the
// finished view.
// Usage: level_up_screenshots [output folder]; by default the build folder's "screenshots".

#include "sample_shell.h"

#include "app/app_router.h"
#include "app/app_scope.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "e2e/e2e_backend.h"
#include "features/auth/application/auth_controller.h"
#include "features/level_up/application/level_up_controller.h"
#include "support/await_task.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace {

// The step the controller shows once it is neither loading nor submitting.
QString settledStep(const LevelUpController& controller)
{
    for (int waited = 0; waited < 20000; waited += 20) {
        if (!controller.state().isLoading() && !controller.isSubmitting()) {
            break;
        }
        uisample::settle(20);
    }
    uisample::settle(300);
    const LevelUpState* state = controller.state().value();
    if (!state) {
        return QStringLiteral("error");
    }
    return state->active ? state->currentStep.value_or(QStringLiteral("none")) : QStringLiteral("done");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    AppTheme::dark().applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QTextStream out(stdout);

    const auto backend = e2e::startBackend();
    QTemporaryDir files;
    AppScope scope(e2e::appConfig(*backend, files));
    const Result<AuthSession> signedIn = testsupport::await(
        scope.authControllerProvider().login(QStringLiteral("master@emberhall.local"), QStringLiteral("master12345")));
    if (!signedIn.isSuccess()) {
        out << "FAILED to sign in: " << signedIn.message() << Qt::endl;
        return 1;
    }
    std::int64_t paladin = 0;
    const DevReply list = backend->get("/api/characters", signedIn.value().token.toStdString());
    for (const auto& character : list.body["characters"]) {
        if (character["name"] == "Вейра Драконья Кровь") {
            paladin = character["id"].get<std::int64_t>();
        }
    }
    if (paladin == 0) {
        out << "FAILED: the paladin of the demo master is missing" << Qt::endl;
        return 1;
    }

    AppRouter router(scope);
    Navigator navigator([&router](const RouteSettings& settings) { return router.onGenerateRoute(settings); });
    navigator.resize(1280, 720);
    navigator.setHomePage(new QWidget());
    navigator.show();
    const std::shared_ptr<LevelUpController> controller = scope.levelUpControllerProvider(paladin);
    runDetached(navigator.pushNamed(AppRoutes::levelUp, QVariant(qint64(paladin))));

    // The answers a player would give, step by step: keep to the paladin, take the second feature,
    // the first offered spell, one language, then charisma and constitution.
    const std::vector<std::pair<QString, Json>> answers = {
        {QStringLiteral("choose_class"), Json{{"class_id", 7}}},
        {QStringLiteral("features"), Json{{"selected_feature_ids", {2}}}},
        {QStringLiteral("spells"), Json{{"selected_spells", {{"1", {16}}}}}},
        {QStringLiteral("languages"), Json{{"selected_language_ids", {8}}}},
        {QStringLiteral("choose_class"), Json{{"class_id", 7}}},
        {QStringLiteral("asi"), Json{{"mode", "two"}, {"stat_one", "CHA"}, {"stat_two", "CON"}}},
        {QStringLiteral("spells"), Json()},
    };
    bool ok = true;
    int index = 1;
    const auto shoot = [&](const QString& step) {
        const QString path =
            QDir(folder).filePath(QStringLiteral("level_up_%1_%2_1280x720.png").arg(index++).arg(step));
        const bool saved = navigator.grab().save(path);
        ok = ok && saved;
        out << (saved ? "wrote " : "FAILED ") << path << Qt::endl;
    };
    for (const auto& [expected, payload] : answers) {
        const QString step = settledStep(*controller);
        if (step != expected) {
            out << "FAILED: expected the step " << expected << ", the screen shows " << step << Qt::endl;
            return 1;
        }
        shoot(step);
        Json answer = payload;
        if (answer.is_null()) {
            // The second spell step offers what the first left: take its first spell of the first level.
            const Json& levels = controller->state().value()->screen.value().at("levels");
            answer = Json{
                {"selected_spells",
                 {{std::to_string(levels.at(0).at("level").get<int>()), {levels.at(0).at("spells").at(0).at("id")}}}}};
        }
        runDetached(controller->submit(std::move(answer)));
        uisample::settle(50);
    }
    const QString last = settledStep(*controller);
    shoot(last);
    return ok && last == QStringLiteral("done") ? 0 : 1;
}
