#include "features/auth/presentation/auth_form_screen.h"

#include "app/navigation/navigator.h"
#include "app/navigation/route.h"
#include "core/async/detached.h"
#include "features/auth/application/auth_controller.h"

AuthFormScreen::AuthFormScreen(AuthController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(&controller)
{
    // Only the busy flag is taken from the session state; the error line is the screen's own.
    connect(&controller, &StateNotifier::changed, this, [this] { applyState(); });
}

bool AuthFormScreen::isBusy() const
{
    return m_controller && m_controller->state().isLoading();
}

void AuthFormScreen::startSubmit()
{
    // A press while a request runs cannot reach here (the button is disabled); this guards a click
    // that was queued before the state turned busy.
    if (isBusy()) {
        return;
    }
    QPointer<AuthFormScreen> self(this);
    runDetached(submit(), [self](const QString& text) {
        // A malformed answer fails the operation instead of giving a Failure; show its text.
        if (self) {
            self->m_errorMessage = text;
            self->applyState();
        }
    });
}

QCoro::Task<> AuthFormScreen::submit()
{
    QPointer<AuthFormScreen> self(this);
    m_errorMessage.reset();
    applyState();
    if (!m_controller) {
        co_return;
    }
    const Result<AuthSession> result = co_await request(*m_controller);
    if (!self) {
        co_return;
    }
    if (result.isFailure()) {
        m_errorMessage = result.message();
        applyState();
    }
    // A success needs nothing here: the session state now holds the new session, and the root
    // screen, which follows it, has already led the window to the characters list. A screen that
    // navigated as well would build that list a second time and could replace the home route.
}

void AuthFormScreen::switchTo(const QString& routeName)
{
    if (isBusy()) {
        return;
    }
    Navigator* navigator = Navigator::of(this);
    if (!navigator) {
        return;
    }
    // The home route belongs to the root screen, which gives it the page the session calls for; a
    // screen shown there opens the other one above it instead of replacing it.
    const Route* own = Route::of(this);
    if (own && own == navigator->homeRoute()) {
        runDetached(navigator->pushNamed(routeName));
    } else {
        runDetached(navigator->pushReplacementNamed(routeName));
    }
}
