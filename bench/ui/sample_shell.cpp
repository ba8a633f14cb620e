/*
 * Builds the screens and log contents that the UI benchmark paints, and holds its two measuring
 * helpers. Each shell builder attaches a new shell to the caller's log, fills a page with themed
 * widgets, hands the page over and sets the size last; the shell comes back not yet shown, for the
 * caller to own. A run fills the log first, then builds and shows a shell, lets the event loop run
 * through settle between measurements, and reduces the timings with percentile. Texts and badges
 * depend only on constants and loop indexes, so every run lays out the same content.
 */
#include "sample_shell.h"

#include "app/theme/app_colors.h"
#include "app/theme/app_theme.h"
#include "core/logging/app_log_controller.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_card.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace uisample {

namespace {

// The benchmark's main applies this same dark theme to the application, so text styles taken from
// here match the rest of the window. Switching one without the other would mix two themes on one
// screen.
const AppTheme& theme()
{
    return AppTheme::dark();
}

// Left column of buildShell's page. Widgets are created without a parent; adding them to a layout
// hands them to the widget that owns the layout, so nothing here is deleted by hand.
QWidget* loginPanel()
{
    const AppTheme& t = theme();
    auto* card = new EHGlassCard();
    card->setHighlighted(true);
    card->setInset(28);
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* heading = new QWidget();
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->addWidget(new EHText(QStringLiteral("Вход"), t.text.headlineMedium));
    headingLayout->addStretch();
    headingLayout->addWidget(new EHText(QStringLiteral("Авторизация"), t.text.labelLarge.withColor(t.palette.primary)));
    layout->addWidget(heading);
    auto* email = new EHTextField(QStringLiteral("Email"));
    // The builders return just the shell, so object names are how a caller can reach this field,
    // the password field, the button and the link, with findChild.
    email->setObjectName(QStringLiteral("emailField"));
    email->setText(QStringLiteral("hero@emberhall.local"));
    layout->addWidget(email);
    auto* password = new EHTextField(QStringLiteral("Password"));
    password->setObjectName(QStringLiteral("passwordField"));
    password->setPasswordMode(true);
    password->setText(QStringLiteral("secret-password"));
    layout->addWidget(password);
    // A local copy of the style: the line height and colour set below change this one text and
    // leave the shared theme as it was.
    AppTextStyle console = t.text.bodyMedium.withFamily(AppFontFamily::mono).withSize(12);
    console.lineHeight = 1.4;
    console.color = appcolors::white(0.58);
    layout->addWidget(new EHText(QStringLiteral("[12:45:06] auth.channel awaiting operator credentials\n"
                                                "[12:45:08] sync.queue idle / no pending commands"),
                                 console));
    layout->addWidget(new EHText(QStringLiteral("Подключено к 127.0.0.1."), t.text.bodyMedium));
    auto* submit = new EHButton(QStringLiteral("Войти"));
    submit->setObjectName(QStringLiteral("loginButton"));
    submit->setIconName(QStringLiteral("login"));
    submit->setExpanded(true);
    // An empty action does nothing on a click, but the button still has one set, unlike the
    // `disabled` button in sideColumn.
    submit->setAction([] {});
    layout->addWidget(submit);
    auto* link = new EHTextLink(QStringLiteral("Создать аккаунт"));
    link->setObjectName(QStringLiteral("registerLink"));
    link->setAction([] {});
    layout->addWidget(link, 0, Qt::AlignHCenter);
    card->setContent(column);
    return card;
}

// Right column of buildShell's page: a card with a compact badge and buttons, a choice card with
// badges, and a progress indicator, stacked so that one frame has to paint several kinds of
// widget.
QWidget* sideColumn()
{
    const AppTheme& t = theme();
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);

    auto* card = new EHCard(QStringLiteral("Эльдара Светлая"), QStringLiteral("Эльф · Волшебница · уровень 5"));
    auto* badge = new EHStatusBadge(QStringLiteral("Sync"), QStringLiteral("Offline cache"));
    badge->setCompact(true);
    badge->setValueColor(t.palette.queued);
    card->setTrailing(badge);
    auto* body = new QWidget();
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(new EHText(QStringLiteral("Хиты 31 / 38 · КД 15 · Ячейки 1-го круга: 2 из 4. "
                                                    "Изменения уйдут на сервер при следующей синхронизации."),
                                     t.text.bodyMedium));
    auto* buttons = new QWidget();
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->setSpacing(12);
    auto* rest = new EHButton(QStringLiteral("Отдых"), EHButtonVariant::ghost);
    rest->setIconName(QStringLiteral("nightlight_round"));
    rest->setAction([] {});
    auto* sync = new EHButton(QStringLiteral("Синхронизировать"));
    sync->setIconName(QStringLiteral("sync"));
    sync->setExpanded(true);
    sync->setAction([] {});
    buttonsLayout->addWidget(rest);
    buttonsLayout->addWidget(sync);
    bodyLayout->addWidget(buttons);
    // The one button on this page that is given no action; adding even an empty one would make it
    // the same case as its neighbours.
    auto* disabled = new EHButton(QStringLiteral("Создание..."), EHButtonVariant::primary);
    disabled->setIconName(QStringLiteral("person_add"));
    bodyLayout->addWidget(disabled);
    card->setBody(body);
    layout->addWidget(card);

    auto* choice = new EHChoiceCard();
    choice->setAccentColor(t.palette.primary);
    auto* choiceBody = new QWidget();
    auto* choiceLayout = new QVBoxLayout(choiceBody);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(6);
    choiceLayout->addWidget(new EHText(QStringLiteral("Лобби «Пепельный перевал»"), t.text.titleLarge));
    choiceLayout->addWidget(
        new EHText(QStringLiteral("Мастер · 4 игрока · следующая игра 12.07.2025 19:30"), t.text.bodyMedium));
    auto* badges = new QWidget();
    auto* badgesLayout = new QHBoxLayout(badges);
    // The top margin of 6 adds to choiceLayout's spacing of 6, so the badges sit 12 below the text
    // while the two texts above are 6 apart.
    badgesLayout->setContentsMargins(0, 6, 0, 0);
    badgesLayout->setSpacing(8);
    badgesLayout->addWidget(new EHStatusBadge(QStringLiteral("Sync"), QStringLiteral("Синхронизировано")));
    auto* attention = new EHStatusBadge(QStringLiteral("Queue"), QStringLiteral("Требует внимания: 1"));
    attention->setValueColor(t.palette.error);
    badgesLayout->addWidget(attention);
    // Takes the spare width, so the badges stay packed at the left instead of spreading over the
    // row.
    badgesLayout->addStretch();
    choiceLayout->addWidget(badges);
    choice->setContent(choiceBody);
    layout->addWidget(choice);

    auto* progressRow = new QWidget();
    // Pins the row's height, so the column's layout does not depend on the size the indicator asks
    // for.
    progressRow->setFixedHeight(56);
    auto* progressLayout = new QHBoxLayout(progressRow);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->addWidget(new EHProgressIndicator());
    layout->addWidget(progressRow);
    // Takes the height left over in the column; without it the cards could be stretched or spread
    // apart.
    layout->addStretch();
    return column;
}

} // namespace

// Adds count lines, cycling through six kinds; zero or a negative count adds none. The benchmark
// passes the log's capacity to start from a full log, then sends the log's posted events before it
// reads the state, because the added lines take effect there.
void fillLog(AppLogController& log, int count)
{
    static const AppLogKind kinds[] = {AppLogKind::request,    AppLogKind::response, AppLogKind::auth,
                                       AppLogKind::navigation, AppLogKind::system,   AppLogKind::error};
    for (int i = 0; i < count; ++i) {
        // The 6 must equal the number of entries in kinds. For example, i = 9 gives index 3, a
        // navigation line.
        const AppLogKind kind = kinds[i % 6];
        QString message;
        // A kind added to the table needs a case here too, or its lines would be logged with an
        // empty message.
        switch (kind) {
        case AppLogKind::request:
            message = QStringLiteral("http.request GET /characters?page=%1 auth=bearer ***").arg(i);
            break;
        case AppLogKind::response:
            // Each arg call fills the lowest-numbered marker left, so the order matters: i = 7
            // gives 47 ms and then id 7.
            message = QStringLiteral("http.response 200 /characters (%1 ms) {\"data\":[{\"id\":%2,\"name\":\"Эльдара\","
                                     "\"class\":\"wizard\",\"level\":5,\"version\":17}],\"meta\":{\"total\":3}}")
                          .arg(40 + i % 90)
                          .arg(i);
            break;
        case AppLogKind::auth:
            message = QStringLiteral("auth.session restored user=%1").arg(i);
            break;
        case AppLogKind::navigation:
            message = QStringLiteral("nav.push /characters/%1 <= /characters").arg(i);
            break;
        case AppLogKind::system:
            message = QStringLiteral("sync.queue enqueue update_gameplay character=%1 base=%2").arg(i % 4).arg(i);
            break;
        case AppLogKind::error:
            message = QStringLiteral("http.error POST /sync/push connection refused (attempt %1)").arg(i % 3 + 1);
            break;
        }
        log.add(message, kind);
    }
}

// The full sample screen: titles above two columns, inside a scroll area. The benchmark keeps
// adding lines to log after the shell is built, so log has to outlive the shell.
EHShellScaffold* buildShell(AppLogController& log, int width, int height)
{
    const AppTheme& t = theme();
    auto* shell = new EHShellScaffold(&log);
    auto* scroll = new EHScrollArea();
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(32, 28, 32, 28);
    pageLayout->setSpacing(20);

    auto* title = new EHText(QStringLiteral("Emberhall"), t.text.displayLarge.withSize(34));
    auto* subtitle = new EHText(QStringLiteral("Вход в систему"), t.text.bodyLarge.withColor(t.palette.primary));
    auto* titles = new QWidget();
    auto* titlesLayout = new QVBoxLayout(titles);
    titlesLayout->setContentsMargins(0, 0, 0, 0);
    titlesLayout->setSpacing(4);
    titlesLayout->addWidget(title);
    titlesLayout->addWidget(subtitle);
    pageLayout->addWidget(titles);

    auto* columns = new QWidget();
    auto* columnsLayout = new QHBoxLayout(columns);
    columnsLayout->setContentsMargins(0, 0, 0, 0);
    columnsLayout->setSpacing(28);
    auto* login = loginPanel();
    // Caps the login panel at 460; with stretch 0 against the side column's 1, extra width in a
    // larger window goes to the side column.
    login->setMaximumWidth(460);
    columnsLayout->addWidget(login, 0, Qt::AlignTop);
    columnsLayout->addWidget(sideColumn(), 1);
    pageLayout->addWidget(columns);
    pageLayout->addStretch();

    scroll->setContent(page);
    shell->setContent(scroll);
    shell->resize(width, height);
    return shell;
}

// A small screen with one card whose body is a single button. The page goes straight into the
// shell, without the scroll area that buildShell uses.
EHShellScaffold* buildCardShell(AppLogController& log, int width, int height)
{
    const AppTheme& t = theme();
    auto* shell = new EHShellScaffold(&log);
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* card = new EHCard(QStringLiteral("Очередь синхронизации"), QStringLiteral("2 команды ждут отправки"));
    auto* badge = new EHStatusBadge(QStringLiteral("Sync"), QStringLiteral("Оффлайн · в очереди: 2"));
    badge->setCompact(true);
    badge->setValueColor(t.palette.queued);
    card->setTrailing(badge);
    auto* retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::ghost);
    retry->setIconName(QStringLiteral("refresh"));
    retry->setAction([] {});
    card->setBody(retry);
    layout->addWidget(card);
    layout->addStretch();
    shell->setContent(page);
    shell->resize(width, height);
    return shell;
}

// Lays out any number of cards, four to a row. The page is not in a scroll area, and the resize
// benchmark relies on the cards' widths following the window.
EHShellScaffold* buildCardGridShell(AppLogController& log, int width, int height, int cards)
{
    const AppTheme& t = theme();
    auto* shell = new EHShellScaffold(&log);
    auto* page = new QWidget();
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(32, 28, 32, 28);
    grid->setSpacing(20);
    for (int i = 0; i < cards; ++i) {
        auto* card =
            new EHCard(QStringLiteral("Персонаж %1").arg(i + 1), QStringLiteral("Эльф · Волшебница · уровень 5"));
        auto* badge = new EHStatusBadge(QStringLiteral("HP"), QStringLiteral("%1 / 38").arg(20 + i));
        badge->setCompact(true);
        card->setTrailing(badge);
        card->setBody(new EHText(QStringLiteral("КД 15 · Ячейки 1-го круга: 2 из 4."), t.text.bodyMedium));
        // Card 5 lands in row 1, column 1. Top alignment keeps a card at its own height but lets
        // it fill the column's width; 3 cards make three columns, 12 make four.
        grid->addWidget(card, i / 4, i % 4, Qt::AlignTop);
    }
    // Gives spare height to the first row below the cards: (12 + 3) / 4 = 3, just past rows 0 to
    // 2, and 3 cards give row 1. Without it the card rows would share that height and drift apart.
    grid->setRowStretch((cards + 3) / 4, 1);
    shell->setContent(page);
    shell->resize(width, height);
    return shell;
}

// One row of the 1,000-card list, returned without a parent for the caller to own. The lazy list
// measures card 0 and uses that height for every row, so the height must not come to depend on
// index.
QWidget* rosterCard(int index)
{
    // Names count from 1, while the level wraps after 20: index 19 shows 20 and index 20 shows 1.
    auto* card = new EHCard(QStringLiteral("Персонаж %1").arg(index + 1),
                            QStringLiteral("Эльф · Волшебница · уровень %1").arg(index % 20 + 1));
    auto* badge =
        new EHStatusBadge(QStringLiteral("Sync"), index % 7 ? QStringLiteral("OK") : QStringLiteral("Queued"));
    badge->setCompact(true);
    card->setTrailing(badge);
    return card;
}

// Keeps handling events for at least ms milliseconds, so timers and animations advance as they
// would in the running program. It loops even when no event is pending, and one slow event can
// carry it past the limit; zero returns without handling any.
void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Returns a measured value at the nearest rank, without interpolating. Takes the vector by value,
// so sorting leaves the caller's samples in order. Needs at least one value and p from 0 to 1.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Adding 0.5 before the cast rounds to the nearest index. With 10 values, p = 0.5 gives 5.0,
    // index 5; p = 0.9 gives 8.6, index 8; p = 1.0 gives 9.5, index 9, the maximum.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace uisample
