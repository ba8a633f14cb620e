#pragma once

#include "app/navigation/app_lifecycle.h"
#include "app/navigation/modal_options.h"
#include "app/navigation/route.h"
#include "app/navigation/route_settings.h"
#include "app/navigation/snack_bar.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class ModalOverlay;
class NavigatorObserver;
class TransientClock;
class QStackedLayout;

// The one navigator of the window: a stack of full-window routes, opened by name through a route
// factory, with modal dialogs and bottom sheets over them and a transient message at the bottom.
//
// Every push returns a task that completes when that route leaves the stack, with the value given
// to `pop` (nothing when it was removed or replaced, or when the navigator is destroyed); a caller
// that does not care simply drops the task. The navigation itself happens at the call; a failure
// (no route built, nothing to show) fails the returned task rather than throwing from the call, so
// that whoever awaits it, or runs it detached, sees it. Observers hear every push, pop, replace and
// removal after the stack has changed.
class Navigator : public QWidget {
    Q_OBJECT
public:
    using RouteFactory = std::function<std::unique_ptr<Route>(const RouteSettings&)>;
    using RoutePredicate = std::function<bool(const Route&)>;
    // Given every dialog and bottom sheet right after it is shown (from the event loop), so that a
    // test can answer it like a user would.
    using ModalResponder = std::function<void(QWidget* surface)>;

    explicit Navigator(RouteFactory factory, QWidget* parent = nullptr);
    ~Navigator() override;

    // The navigator that shows `widget` (a screen, or a dialog over it).
    [[nodiscard]] static Navigator* of(const QWidget* widget);

    // Observers are not owned and must be removed before they die.
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    // The first route, without a name. The first call pushes it; later calls give it a new page
    // (the old page is deleted) without any navigation event. When the home route has already left
    // the stack (the stack was cleared), the page is not shown and is deleted.
    void setHomePage(QWidget* page);
    // Makes `page` the home page with nothing above it: the routes above the home route are popped;
    // when the home route has left the stack, a new home route with `page` replaces the whole stack
    // (and every open dialog or sheet).
    void resetToHomePage(QWidget* page);
    [[nodiscard]] Route* homeRoute() const;

    [[nodiscard]] Route* currentRoute() const;
    // Bottom first.
    [[nodiscard]] QList<Route*> routes() const;
    [[nodiscard]] bool canPop() const;

    QCoro::Task<QVariant> pushNamed(QString name, QVariant argument = {});
    QCoro::Task<QVariant> push(std::unique_ptr<Route> route);
    // Replaces the top route; the replaced route's task completes with `result`.
    QCoro::Task<QVariant> pushReplacementNamed(QString name, QVariant argument = {}, QVariant result = {});
    // Pushes, then removes the routes below the new one, from the top down, until one satisfies `keep`.
    QCoro::Task<QVariant> pushNamedAndRemoveUntil(QString name, QVariant argument, RoutePredicate keep);
    // Clears the whole stack (and every open dialog or sheet) and pushes.
    QCoro::Task<QVariant> clearAndPushNamed(QString name, QVariant argument = {});

    // Closes the topmost dialog or sheet with `result`; without one, pops the top route. The last
    // route is never popped. Answers whether something was closed.
    bool pop(const QVariant& result = {});
    // Pops routes until the top one satisfies `predicate` (or only one is left).
    void popUntil(const RoutePredicate& predicate);
    // Back to what lies below (as `pop`); with nothing below, the route `name` takes the current
    // one's place. A screen opened over a list leaves for that list this way rather than putting a
    // new list over the old one at every visit.
    void popOrReplaceWith(const QString& name);

    // Shows `dialog` centred over the pages and completes with its answer: the value given to
    // `pop` or `closeModalOf`; for a QDialog closed by itself, its result code unless it was
    // rejected, which (like a click outside or the escape key) answers nothing. The navigator owns
    // the dialog and deletes it once closed.
    QCoro::Task<QVariant> showDialog(QWidget* dialog, DialogOptions options = {});
    // A ConfirmDialog; true only when the user confirmed.
    QCoro::Task<bool> confirm(QString title, QString message, QString confirmLabel = QStringLiteral("Подтвердить"));
    // Shows `content` in a sheet at the bottom of the window; completes with the value given to
    // `pop`/`closeModalOf`, or nothing when dismissed. The navigator owns the content.
    QCoro::Task<QVariant> showModalBottomSheet(QWidget* content, BottomSheetOptions options = {});
    // Closes the dialog or sheet that holds `widget` with `result`.
    bool closeModalOf(const QWidget* widget, const QVariant& result = {});
    // The open dialogs and sheet contents, bottom first.
    [[nodiscard]] QList<QWidget*> openModals() const;

    void setModalResponder(ModalResponder responder);

    // Shows a transient message at the bottom of the window, replacing the one shown.
    void showMessage(const QString& text, std::chrono::milliseconds duration = SnackBar::defaultDuration);
    // The message on screen, or an empty text.
    [[nodiscard]] QString currentMessage() const;
    // The clock that counts how long a message stays: Qt's timers unless a test sets its own
    // (which must outlive the navigator, or be reset to null first).
    void setTransientClock(TransientClock* clock);

    [[nodiscard]] AppLifecycle& lifecycle() noexcept { return m_lifecycle; }

Q_SIGNALS:
    // The application came back to the foreground.
    void resumed();
    // The route stack changed (push, pop, replace, removal or a new home page).
    void routesChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::unique_ptr<Route> build(const QString& name, const QVariant& argument) const;
    Route* adopt(std::unique_ptr<Route> route);
    // Pushes `route`, then removes the routes below it until one satisfies `keep` (all without one).
    Route* pushAndRemoveUntil(std::unique_ptr<Route> route, const RoutePredicate& keep);
    void showTop();
    // Takes `route` out of the stack, completes its task with `result` and deletes it later.
    void retire(Route* route, const QVariant& result);
    ModalOverlay* openModal(ModalOverlay* overlay);
    void closeAllModals();
    void notify(const std::function<void(NavigatorObserver*)>& event);

    RouteFactory m_factory;
    QStackedLayout* m_stack;
    QList<Route*> m_routes;
    QPointer<Route> m_homeRoute;
    QList<ModalOverlay*> m_modals;
    std::vector<NavigatorObserver*> m_observers;
    ModalResponder m_responder;
    SnackBar* m_snackBar;
    AppLifecycle m_lifecycle;
};
