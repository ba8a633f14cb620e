/*
 * Accepts the push options once and sets the status from them: an unset group leaves the client
 * unconfigured, faulty ones are refused, and usable ones make it ready.
 */
#include "core/push/push_messaging_client.h"

#include "core/errors/app_exception.h"

QCoro::Task<> PushMessagingClient::initializeApp(PushMessagingOptions options)
{
    if (m_options) {
        if (*m_options != options) {
            throw StateFailure(QStringLiteral("The push-messaging client was already initialised with other options."));
        }
        co_return;
    }
    if (options.isUnset()) {
        m_options = std::move(options);
        m_status = Status::Unconfigured;
        co_return;
    }
    const QStringList problems = options.problems();
    if (!problems.isEmpty()) {
        throw StateFailure(QStringLiteral("The push-messaging client options are not usable: ") +
                           problems.join(QStringLiteral("; ")) + QLatin1Char('.'));
    }
    // Stored only after the checks, so a refused attempt can be repeated with corrected options.
    m_options = std::move(options);
    m_status = Status::Ready;
}
