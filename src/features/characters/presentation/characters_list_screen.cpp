/*
 * Shows the roster and runs the actions started from it. Every reload only invalidates the shared
 * list state; the result comes back through its change signal, which selects the loading, error or
 * card page and refills the list. Cards are built on demand from the items last shown and from the
 * set of running deletions, so a rebuilt card shows the right button state. The coroutines run
 * detached and may outlast the screen, so they check a guarded pointer after waiting before they
 * touch it again.
 */
#include "features/characters/presentation/characters_list_screen.h"

#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/logging/app_navigator_observer.h"
#include "core/storage/live_query.h"
#include "core/sync/sync_queue.h"
#include "features/characters/domain/characters_repository.h"
#include "features/characters/presentation/character_card.h"
#include "features/notifications/application/notification_inbox_controller.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_lazy_list.h"
#include "shared/ui/eh_main_navigation.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_text.h"
#include "shared/widgets/app_update_dialog.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

const QColor CharactersListScreen::tealAccent(0x93, 0xE2, 0xD5);
const QColor CharactersListScreen::amberAccent(0xD7, 0xA3, 0x5D);

namespace {
constexpr int pagePadding = 24;
constexpr int cardSpacing = 16;
} // namespace

CharactersListScreen::CharactersListScreen(CharactersListServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("charactersListScreen"));
    const AppTheme& theme = AppTheme::dark();
    // The inbox factory may be empty; the pointer then stays null and a synchronisation skips the
    // inbox.
    m_inbox = m_services.inbox ? m_services.inbox() : nullptr;

    auto* panel = new QWidget();
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    // `auth`, `syncEntries` and `syncQueue` are dereferenced here without a check, and `list` is
    // used at the end of the constructor, so the caller must set all four. The navigator observer
    // and the update service may be null.
    column->addWidget(new EHMainNavigation(EHMainSection::characters, *m_services.auth, m_inbox));
    column->addWidget(new EHSyncStatus(*m_services.syncEntries, *m_services.syncQueue), 0, Qt::AlignLeft);

    auto* areaHost = new QWidget();
    m_area = new QStackedLayout(areaHost);

    m_loadingPage = new QWidget();
    auto* loading = new QVBoxLayout(m_loadingPage);
    auto* progress = new EHProgressIndicator();
    progress->setObjectName(QStringLiteral("charactersLoading"));
    loading->addWidget(progress, 0, Qt::AlignCenter);
    m_area->addWidget(m_loadingPage);

    m_errorPage = new QWidget();
    auto* error = new QVBoxLayout(m_errorPage);
    error->addStretch(1);
    m_errorText = new EHText(QString(), theme.text.bodyLarge.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("charactersError"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    error->addWidget(m_errorText);
    error->addSpacing(12);
    auto* retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
    retry->setObjectName(QStringLiteral("charactersRetry"));
    retry->setIconName(QStringLiteral("refresh"));
    retry->setAction(this, [this] { refreshCharacters(); });
    error->addWidget(retry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    m_area->addWidget(m_errorPage);

    // A roster may hold hundreds of characters: only the cards in view are built.
    m_cards = new EHLazyList();
    m_cards->setObjectName(QStringLiteral("charactersCards"));
    m_cards->setAccessibleName(QStringLiteral("Персонажи"));
    m_cards->setSpacing(cardSpacing);
    // Heights come from the width alone, so the list can place rows whose cards do not exist yet.
    m_cards->setRowHeights([](int, int width) { return CharacterCard::heightForCardWidth(width); });
    m_cards->setRowBuilder([this](int index) { return buildCard(int(index)); });
    m_area->addWidget(m_cards);
    column->addWidget(areaHost, 1);

    auto* create = new EHButton(QStringLiteral("Создать персонажа"), EHButtonVariant::primary);
    create->setObjectName(QStringLiteral("createCharacterButton"));
    create->setIconName(QStringLiteral("add"));
    create->setAction(this, [this] {
        // Looked up at the click, since the screen may not yet be inside a navigator while it is
        // being constructed.
        if (Navigator* navigator = Navigator::of(this)) {
            runDetached(navigator->pushNamed(AppRoutes::characterWizard));
        }
    });
    column->addWidget(create, 0, Qt::AlignRight);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("charactersPanel"));
    card->setInset(20);
    card->setContent(panel);

    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(card);

    auto* shell = new EHShellScaffold(m_services.log, this);
    shell->setContent(page);
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);

    connect(m_services.list, &StateNotifier::changed, this, &CharactersListScreen::applyListState);
    // The signal reports later changes only, while the list state may already hold a result, so
    // the current state is applied once by hand.
    applyListState();
}

CharactersListScreen::~CharactersListScreen()
{
    // The card list outlives this screen's own part while QWidget deletes the children, and may
    // still lay out (and so build rows) then: it must not call back into the screen.
    m_cards->setRowBuilder({});
    // The observer outlives the screen, so the subscription has to be withdrawn here.
    if (m_services.navigatorObserver != nullptr) {
        m_services.navigatorObserver->unsubscribe(this);
    }
}

// The colour follows the position, not the character: 0 and 2 are teal, 1 and 3 amber. After a
// deletion the cards below it swap colours.
QColor CharactersListScreen::accentFor(qsizetype position)
{
    return position % 2 == 0 ? tealAccent : amberAccent;
}

std::optional<int> CharactersListScreen::avatarNumber(const std::optional<QString>& avatar)
{
    if (!avatar || avatar->isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // The whole trimmed text must be a number: " 7 " gives 7, while "7.png" gives no number.
    const int number = avatar->trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

QString CharactersListScreen::levelLine(const CharacterListItem& item)
{
    return QStringLiteral("Уровень ") + QString::number(item.level) + QLatin1Char(' ') + item.className +
           QStringLiteral(" / ") + item.raceName;
}

// Runs each time the screen is shown, so every step guards itself against repetition. The route
// and the navigator are looked up here because the screen has its place in the widget tree by now.
void CharactersListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    subscribeToRoute();
    // The flag is set only once a navigator is found, so a show without one leaves the connection
    // to a later show.
    if (!m_listensToLifecycle) {
        if (Navigator* navigator = Navigator::of(this)) {
            m_listensToLifecycle = true;
            connect(navigator, &Navigator::resumed, this, &CharactersListScreen::onResumed);
        }
    }
    // Set before the timer fires, so hiding and showing the screen in between does not schedule a
    // second run. The timer is bound to the screen and is dropped if the screen is destroyed
    // first.
    if (!m_initialSyncScheduled) {
        m_initialSyncScheduled = true;
        // After the first frame, so the roster (cached or loading) is on screen while the queue goes out;
        // the update check first, once per screen, and only while the screen is still shown.
        QTimer::singleShot(0, this, [this] {
            if (m_services.updates != nullptr && isVisible()) {
                runDetached(checkForAppUpdate(QPointer<QWidget>(this), m_services.updates));
            }
            // Unlike the update check, this also runs when the screen has been hidden again in the
            // meantime.
            runDetached(syncAndRefresh());
        });
    }
}

void CharactersListScreen::subscribeToRoute()
{
    // Being shown again on the same route changes nothing; on a different route the old
    // subscription is withdrawn before the new one is made.
    Route* route = Route::of(this);
    if (route == nullptr || route == m_subscribedRoute || m_services.navigatorObserver == nullptr) {
        return;
    }
    if (m_subscribedRoute) {
        m_services.navigatorObserver->unsubscribe(this);
    }
    m_subscribedRoute = route;
    m_services.navigatorObserver->subscribe(this, route);
}

void CharactersListScreen::onResumed()
{
    runDetached(syncAndRefresh());
}

void CharactersListScreen::didPopNext()
{
    refreshCharacters();
}

QCoro::Task<> CharactersListScreen::syncAndRefresh()
{
    QPointer<CharactersListScreen> self(this);
    SyncQueue& queue = *m_services.syncQueue;
    // The push is awaited before the reload, so the list is requested after the queue has had its
    // turn and can already reflect the changes sent.
    co_await queue.flushPending();
    // The screen may be destroyed during the wait; from here on its members may be used only if it
    // still exists.
    if (!self) {
        co_return;
    }
    refreshCharacters();
    if (m_inbox) {
        runDetached(m_inbox->load());
    }
}

void CharactersListScreen::refreshCharacters()
{
    m_services.list->invalidate();
}

void CharactersListScreen::openCharacter(const CharacterListItem& item)
{
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        return;
    }
    if (item.isCompleted()) {
        runDetached(navigator->pushNamed(AppRoutes::characterSheet, QVariant::fromValue(int(item.id))));
    } else {
        // The wizard picks up the user's unfinished draft by itself.
        runDetached(navigator->pushNamed(AppRoutes::characterWizard));
    }
}

// Takes the item by value because the coroutine goes on after the caller has returned, and the
// card that started it may be rebuilt during the waits. A second call for a character already
// being deleted returns at once.
QCoro::Task<> CharactersListScreen::deleteCharacter(CharacterListItem item)
{
    if (m_deleting.contains(item.id)) {
        co_return;
    }
    QPointer<CharactersListScreen> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    const QString title = QStringLiteral("Удалить персонажа?");
    const QString text =
        QStringLiteral("Персонаж \"") + item.name + QStringLiteral("\" будет удалён. Это действие нельзя отменить.");
    const QString action = QStringLiteral("Удалить");
    const bool confirmed = co_await navigator->confirm(title, text, action);
    // Declining leaves everything as it was: the character is marked as being deleted only after
    // the confirmation.
    if (!confirmed || !self) {
        co_return;
    }
    // The mark must be set before showDeleting(), which reads it to decide the button's state.
    m_deleting.insert(item.id);
    showDeleting(item.id);

    CharactersRepository& repository = *m_services.repository;
    std::exception_ptr failure;
    try {
        co_await repository.deleteCharacter(item.id);
    } catch (...) {
        // The exception is kept rather than handled here, so that one check of the screen's
        // existence covers both outcomes.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (Navigator* current = Navigator::of(this)) {
            current->showMessage(QStringLiteral("Не удалось удалить персонажа: ") + errorText(failure));
        }
    } else {
        refreshCharacters();
    }
    // Cleared after success and failure alike; after a failure this is what makes the button
    // usable again.
    m_deleting.remove(item.id);
    showDeleting(item.id);
}

void CharactersListScreen::applyListState()
{
    const AsyncValue<QList<CharacterListItem>>& state = m_services.list->state();
    // A reload keeps whatever was shown (the list or the error) until its own result arrives.
    if (state.isLoading() && !state.isRefreshing()) {
        // Only a load with nothing to show yet gets here; for example, the first load shows the
        // spinner, while a later invalidation leaves the cards in place.
        m_area->setCurrentWidget(m_loadingPage);
        return;
    }
    if (state.isRefreshing()) {
        return;
    }
    if (state.hasError()) {
        m_errorText->setText(state.errorText());
        m_area->setCurrentWidget(m_errorPage);
        return;
    }
    m_area->setCurrentWidget(m_cards);
    // Neither loading nor failed, so a value is present to dereference. An empty roster shows the
    // card page without rows.
    showItems(*state.value());
}

void CharactersListScreen::showItems(const QList<CharacterListItem>& items)
{
    // Stored before the count is set, because building a row reads this list by index.
    m_shownItems = items;
    // Every shown card is built again from the new items; the scroll position stays.
    m_cards->setCount(int(items.size()));
}

QWidget* CharactersListScreen::buildCard(int index)
{
    const CharacterListItem& item = m_shownItems.at(index);
    auto* card = new CharacterCard(item, accentFor(index), m_deleting.contains(item.id));
    // Both actions capture a copy of the item: the reference points into `m_shownItems`, which the
    // next reload replaces.
    card->setAction(this, [this, item] { openCharacter(item); });
    card->setOnDelete([this, item] { runDetached(deleteCharacter(item)); });
    return card;
}

void CharactersListScreen::showDeleting(qint64 characterId)
{
    // The card changes in place: it may be the one whose button started this.
    if (CharacterCard* card = cardFor(characterId)) {
        // Without a built card there is nothing to update; buildCard() reads the same set when the
        // row comes into view.
        card->setDeleting(m_deleting.contains(characterId));
    }
}

CharacterCard* CharactersListScreen::cardFor(qint64 characterId) const
{
    // Searches only the built rows, so the cost depends on the view and not on the size of the
    // roster. Row numbers are valid indexes into `m_shownItems` because showItems() sets the items
    // and the count together.
    for (const int index : m_cards->builtRows()) {
        if (m_shownItems.at(index).id == characterId) {
            // The cast holds because the rows of this list are made by buildCard(), which returns
            // a CharacterCard.
            return static_cast<CharacterCard*>(m_cards->rowWidget(index));
        }
    }
    return nullptr;
}
