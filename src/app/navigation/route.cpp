/*
 * Links a page widget and its route through a dynamic property on the widget. The constructor and
 * `swapPage` set the mark, and `of` reads it while climbing the parents.
 */
#include "app/navigation/route.h"

namespace {
const char* const RouteProperty = "emberhallRoute";
}

Route::Route(RouteSettings settings, QWidget* page)
    : m_settings(std::move(settings))
    , m_page(page)
{
    if (m_page) {
        m_page->setProperty(RouteProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }
}

Route::~Route()
{
    // A route that dies without leaving the stack properly still releases whoever awaits it.
    m_completer.complete(QVariant());
    // The QPointer is null when the page was already destroyed elsewhere, and deleting null does
    // nothing.
    delete m_page.data();
}

QWidget* Route::swapPage(QWidget* page)
{
    QWidget* old = m_page;
    if (old) {
        old->setProperty(RouteProperty, QVariant());
    }
    m_page = page;
    if (m_page) {
        m_page->setProperty(RouteProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    }
    return old;
}

Route* Route::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(RouteProperty);
        if (value.isValid()) {
            return qobject_cast<Route*>(value.value<QObject*>());
        }
        // The window itself is tested above before stopping; a dialog therefore doesn't find the
        // route of its parent window.
        if (w->isWindow()) {
            break;
        }
    }
    return nullptr;
}
