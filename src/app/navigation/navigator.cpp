/*
 * Keeps a list of routes and a list of open modal overlays in step with what the window shows. A
 * route enters through adopt and leaves through retire, which completes its result, and showTop
 * then makes the screen match the list. The public operations combine these steps, tell the
 * observers once the list has changed, and then emit routesChanged. Overlays live outside the page
 * layout, so they are raised and resized by hand, and pop deals with them before it touches a
 * route. The coroutines run up to their first co_await at the call, so the stack has already
 * changed when the task is returned.
 */
#include "app/navigation/navigator.h"

#include "app/navigation/confirm_dialog.h"
#include "app/navigation/modal_overlay.h"
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/logging/navigator_observer.h"

#include <QApplication>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>

Navigator::Navigator(RouteFactory factory, QWidget* parent)
    : QWidget(parent)
    , m_factory(std::move(factory))
    , m_stack(new QStackedLayout(this))
    , m_snackBar(new SnackBar(this))
{
    setObjectName(QStringLiteral("navigator"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(&m_lifecycle, &AppLifecycle::resumed, this, &Navigator::resumed);
}

// Both lists are copied and emptied before anything is deleted, so code that runs during a
// deletion finds no pointer to a dying route or overlay in them.
Navigator::~Navigator()
{
    // Pages go before the navigator's other children, the lowest first: a screen that awaits a route
    // above it is gone by the time that route releases it, so its wait ends at once, without acting
    // on a navigator on its way out. Each route and each open dialog or sheet releases whoever
    // awaits it as it goes, here and now rather than on a later event-loop turn.
    const QList<Route*> routes = m_routes;
    m_routes.clear();
    for (Route* route : routes) {
        delete route;
    }
    const QList<ModalOverlay*> modals = m_modals;
    m_modals.clear();
    for (ModalOverlay* overlay : modals) {
        delete overlay;
    }
}

// The search starts at the widget itself and climbs the parents, so the nearest enclosing
// navigator wins; a null widget gives null.
Navigator* Navigator::of(const QWidget* widget)
{
    for (QObject* o = const_cast<QWidget*>(widget); o; o = o->parent()) {
        if (auto* navigator = qobject_cast<Navigator*>(o)) {
            return navigator;
        }
    }
    return nullptr;
}

// Null and already registered observers are ignored, so each observer hears an event once.
void Navigator::addObserver(NavigatorObserver* observer)
{
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void Navigator::removeObserver(NavigatorObserver* observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

// Observers may add or remove observers while being told. The loop runs over a copy, and the
// second lookup skips any that were removed meanwhile and may be gone; one added during the event
// first hears the next one.
void Navigator::notify(const std::function<void(NavigatorObserver*)>& event)
{
    const std::vector<NavigatorObserver*> observers = m_observers;
    for (NavigatorObserver* observer : observers) {
        if (std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end()) {
            event(observer);
        }
    }
}

void Navigator::setHomePage(QWidget* page)
{
    if (!page) {
        return;
    }
    if (m_routes.isEmpty() && !m_homeRoute) {
        auto home = std::make_unique<Route>(RouteSettings{}, page);
        m_homeRoute = home.get();
        // Dropping the task does not undo the push, which has already happened by the time push
        // returns.
        [[maybe_unused]] auto done = push(std::move(home));
        return;
    }
    if (!m_homeRoute) {
        // The home route left the stack when it was cleared; there is nowhere to show this page.
        page->deleteLater();
        return;
    }
    // The position must be read before swapPage, while the route still holds the old page. With
    // the home page at index 0, the new one goes in at 0 and the old one moves to 1 before it is
    // removed. A page not found gives -1, which insertWidget would take as "append", hence the
    // clamp to 0.
    const int index = m_stack->indexOf(m_homeRoute->page());
    QWidget* old = m_homeRoute->swapPage(page);
    m_stack->insertWidget(std::max(index, 0), page);
    if (old) {
        m_stack->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    // Removing the old page can change the layout's current widget, so the top route's page is
    // selected again.
    showTop();
    Q_EMIT routesChanged();
}

void Navigator::resetToHomePage(QWidget* page)
{
    if (!page) {
        return;
    }
    if (m_homeRoute) {
        const Route* home = m_homeRoute;
        // Routes are compared by address, since the home route has no name to look for.
        popUntil([home](const Route& route) { return &route == home; });
        setHomePage(page);
        return;
    }
    auto home = std::make_unique<Route>(RouteSettings{}, page);
    // Set before the push, so observers told of it already see the new home route. Retiring the
    // old routes leaves it alone, because retire clears it only for the route it points to.
    m_homeRoute = home.get();
    pushAndRemoveUntil(std::move(home), RoutePredicate());
}

Route* Navigator::homeRoute() const
{
    return m_homeRoute;
}

Route* Navigator::currentRoute() const
{
    return m_routes.isEmpty() ? nullptr : m_routes.last();
}

QList<Route*> Navigator::routes() const
{
    return m_routes;
}

bool Navigator::canPop() const
{
    return !m_modals.isEmpty() || m_routes.size() > 1;
}

void Navigator::popOrReplaceWith(const QString& name)
{
    if (canPop()) {
        pop();
    } else {
        runDetached(pushReplacementNamed(name));
    }
}

// Failures are thrown here and end up in the task of the calling coroutine. Callers build before
// they change anything, so a failed build leaves the stack and the open dialogs as they were.
std::unique_ptr<Route> Navigator::build(const QString& name, const QVariant& argument) const
{
    if (!m_factory) {
        throw StateFailure(QStringLiteral("The navigator has no route factory."));
    }
    auto route = m_factory(RouteSettings{name, argument});
    if (!route) {
        throw StateFailure(QStringLiteral("No route was built for ") + name + QStringLiteral("."));
    }
    return route;
}

// Ownership passes from the unique_ptr to the navigator as Qt parent. The page is only added to
// the layout; showTop must follow to bring it to the front.
Route* Navigator::adopt(std::unique_ptr<Route> route)
{
    Route* added = route.release();
    added->setParent(this);
    m_routes.append(added);
    if (added->page()) {
        m_stack->addWidget(added->page());
    }
    return added;
}

void Navigator::showTop()
{
    if (Route* top = currentRoute(); top && top->page()) {
        m_stack->setCurrentWidget(top->page());
    }
    // A page added to the stack lands above everything else; dialogs, sheets and the message stay on top.
    for (ModalOverlay* overlay : std::as_const(m_modals)) {
        overlay->raise();
    }
    m_snackBar->raise();
}

// The route leaves the list before its result is completed, so code released by the completion no
// longer finds it there. Callers must run showTop themselves if the top changed.
void Navigator::retire(Route* route, const QVariant& result)
{
    m_routes.removeOne(route);
    if (route == m_homeRoute) {
        m_homeRoute.clear();
    }
    if (QWidget* page = route->page()) {
        m_stack->removeWidget(page);
        // Taking a widget out of a layout does not hide it, so without this the page would stay
        // visible as a plain child.
        page->hide();
    }
    route->completer().complete(result);
    // Observers are told after this returns; the route and its page go once control is back in the
    // event loop, since the page's own handler may be what asked for the pop.
    route->deleteLater();
}

// Parameters are taken by value because the coroutine outlives the call; references could dangle
// once it is suspended.
QCoro::Task<QVariant> Navigator::pushNamed(QString name, QVariant argument)
{
    std::unique_ptr<Route> route = build(name, argument);
    QCoro::Task<QVariant> popped = push(std::move(route));
    QVariant result = co_await std::move(popped);
    co_return result;
}

QCoro::Task<QVariant> Navigator::push(std::unique_ptr<Route> route)
{
    if (!route) {
        throw StateFailure(QStringLiteral("Cannot push an empty route."));
    }
    // Read before adopt, which makes the new route the current one; null for the first route.
    Route* previous = currentRoute();
    Route* added = adopt(std::move(route));
    showTop();
    notify([&](NavigatorObserver* observer) { observer->didPush(added, previous); });
    Q_EMIT routesChanged();
    QCoro::Task<QVariant> popped = added->completer().result();
    QVariant result = co_await std::move(popped);
    co_return result;
}

QCoro::Task<QVariant> Navigator::pushReplacementNamed(QString name, QVariant argument, QVariant result)
{
    std::unique_ptr<Route> fresh = build(name, argument);
    if (m_routes.isEmpty()) {
        QCoro::Task<QVariant> popped = push(std::move(fresh));
        QVariant value = co_await std::move(popped);
        co_return value;
    }
    Route* old = m_routes.last();
    // The new route goes in before the old one leaves, so the stack is never empty in between: A,
    // B becomes A, B, C and then A, C.
    Route* added = adopt(std::move(fresh));
    retire(old, result);
    showTop();
    notify([&](NavigatorObserver* observer) { observer->didReplace(added, old); });
    Q_EMIT routesChanged();
    QCoro::Task<QVariant> popped = added->completer().result();
    QVariant value = co_await std::move(popped);
    co_return value;
}

Route* Navigator::pushAndRemoveUntil(std::unique_ptr<Route> route, const RoutePredicate& keep)
{
    // Dialogs and sheets belong to the pages they were opened over, which are going.
    closeAllModals();
    Route* previous = currentRoute();
    Route* added = adopt(std::move(route));
    showTop();
    notify([&](NavigatorObserver* observer) { observer->didPush(added, previous); });
    // The new route stays last, so the candidate is always the one just below it. With home, a, b
    // and a new c, keeping home: b goes, then a, and the loop stops at home, leaving home, c. An
    // empty `keep` removes all three, the last with a null `below`.
    while (m_routes.size() >= 2) {
        Route* candidate = m_routes.at(m_routes.size() - 2);
        if (keep && keep(*candidate)) {
            break;
        }
        Route* below = m_routes.size() >= 3 ? m_routes.at(m_routes.size() - 3) : nullptr;
        retire(candidate, QVariant());
        // The candidate can still be passed on here because retire only schedules its deletion.
        notify([&](NavigatorObserver* observer) { observer->didRemove(candidate, below); });
    }
    Q_EMIT routesChanged();
    return added;
}

QCoro::Task<QVariant> Navigator::pushNamedAndRemoveUntil(QString name, QVariant argument, RoutePredicate keep)
{
    std::unique_ptr<Route> fresh = build(name, argument);
    Route* added = pushAndRemoveUntil(std::move(fresh), keep);
    QCoro::Task<QVariant> popped = added->completer().result();
    QVariant value = co_await std::move(popped);
    co_return value;
}

QCoro::Task<QVariant> Navigator::clearAndPushNamed(QString name, QVariant argument)
{
    QCoro::Task<QVariant> popped = pushNamedAndRemoveUntil(std::move(name), std::move(argument), RoutePredicate());
    QVariant value = co_await std::move(popped);
    co_return value;
}

// An open overlay takes the call and the routes stay untouched, so one call closes one thing.
bool Navigator::pop(const QVariant& result)
{
    if (!m_modals.isEmpty()) {
        m_modals.last()->finish(result);
        return true;
    }
    if (m_routes.size() < 2) {
        return false;
    }
    Route* popped = m_routes.last();
    retire(popped, result);
    showTop();
    Route* previous = currentRoute();
    notify([&](NavigatorObserver* observer) { observer->didPop(popped, previous); });
    Q_EMIT routesChanged();
    return true;
}

void Navigator::popUntil(const RoutePredicate& predicate)
{
    // Overlays must go first, as pop would otherwise close them instead of routes.
    closeAllModals();
    // The size check also guarantees a current route to dereference and ends the loop where pop
    // would refuse. An empty predicate pops down to the lowest route.
    while (m_routes.size() > 1 && !(predicate && predicate(*currentRoute()))) {
        pop();
    }
}

QCoro::Task<QVariant> Navigator::showDialog(QWidget* dialog, DialogOptions options)
{
    if (!dialog) {
        throw StateFailure(QStringLiteral("Cannot show an empty dialog."));
    }
    ModalOverlay* overlay = openModal(ModalOverlay::dialog(dialog, options, this));
    QCoro::Task<QVariant> answered = overlay->completer().result();
    QVariant answer = co_await std::move(answered);
    co_return answer;
}

QCoro::Task<bool> Navigator::confirm(QString title, QString message, QString confirmLabel)
{
    QCoro::Task<QVariant> answered = showDialog(new ConfirmDialog(title, message, confirmLabel, this));
    const QVariant value = co_await std::move(answered);
    // A dismissed dialog or a bare pop() gives an invalid value, which counts as not confirmed, as
    // does any code other than Accepted.
    co_return value.isValid() && value.toInt() == QDialog::Accepted;
}

QCoro::Task<QVariant> Navigator::showModalBottomSheet(QWidget* content, BottomSheetOptions options)
{
    if (!content) {
        throw StateFailure(QStringLiteral("Cannot show an empty bottom sheet."));
    }
    ModalOverlay* overlay = openModal(ModalOverlay::bottomSheet(content, options, this));
    QCoro::Task<QVariant> answered = overlay->completer().result();
    QVariant answer = co_await std::move(answered);
    co_return answer;
}

ModalOverlay* Navigator::openModal(ModalOverlay* overlay)
{
    m_modals.append(overlay);
    connect(overlay, &ModalOverlay::finished, this, [this](ModalOverlay* finished) { m_modals.removeOne(finished); });
    m_snackBar->raise();

    QWidget* surface = overlay->surface();
    const QWidget* focused = QApplication::focusWidget();
    // Focus that the surface has already given to one of its own controls is kept.
    if (!(focused && surface->isAncestorOf(focused))) {
        surface->setFocus(Qt::PopupFocusReason);
    }
    if (m_responder) {
        // The overlay is the timer's context, so the call is dropped if it is deleted first. The
        // conditions are checked again on firing, since by then the responder may be unset or the
        // overlay finished but not yet deleted.
        QTimer::singleShot(0, overlay, [this, overlay]() {
            if (m_responder && !overlay->isFinished() && overlay->surface()) {
                m_responder(overlay->surface());
            }
        });
    }
    return overlay;
}

bool Navigator::closeModalOf(const QWidget* widget, const QVariant& result)
{
    ModalOverlay* overlay = ModalOverlay::containing(widget);
    // An overlay missing from this navigator's list, such as one that has already finished, is
    // refused.
    if (!overlay || !m_modals.contains(overlay)) {
        return false;
    }
    overlay->finish(result);
    return true;
}

QList<QWidget*> Navigator::openModals() const
{
    QList<QWidget*> surfaces;
    for (ModalOverlay* overlay : m_modals) {
        surfaces.append(overlay->surface());
    }
    return surfaces;
}

void Navigator::closeAllModals()
{
    // Finishing an overlay removes it from m_modals through its signal, so the loop needs a copy.
    // It runs from the topmost down, and each overlay ends without an answer.
    const QList<ModalOverlay*> open = m_modals;
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        (*it)->finish(QVariant());
    }
    m_modals.clear();
}

void Navigator::setModalResponder(ModalResponder responder)
{
    m_responder = std::move(responder);
}

void Navigator::showMessage(const QString& text, std::chrono::milliseconds duration)
{
    m_snackBar->showMessage(text, duration);
}

QString Navigator::currentMessage() const
{
    return m_snackBar->text();
}

void Navigator::setTransientClock(TransientClock* clock)
{
    m_snackBar->setClock(clock);
}

void Navigator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The layout resizes only the pages; overlays and the message are placed here, in the
    // navigator's own coordinates.
    for (ModalOverlay* overlay : std::as_const(m_modals)) {
        overlay->setGeometry(rect());
    }
    m_snackBar->place();
}
