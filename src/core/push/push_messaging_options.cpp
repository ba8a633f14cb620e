/*
 * Fills the client options from build-time macros and judges whether a set of them can be used.
 * Each macro has a fallback, so the code compiles when the build does not define it. Callers
 * should ask isUnset before problems, which would report a wholly unset group as seven missing
 * values.
 */
#include "core/push/push_messaging_options.h"

#include <QRegularExpression>

#ifndef EMBERHALL_PUSH_API_KEY
#define EMBERHALL_PUSH_API_KEY ""
#endif
#ifndef EMBERHALL_PUSH_APP_ID
#define EMBERHALL_PUSH_APP_ID ""
#endif
#ifndef EMBERHALL_PUSH_MESSAGING_SENDER_ID
#define EMBERHALL_PUSH_MESSAGING_SENDER_ID ""
#endif
#ifndef EMBERHALL_PUSH_PROJECT_ID
#define EMBERHALL_PUSH_PROJECT_ID ""
#endif
#ifndef EMBERHALL_PUSH_AUTH_DOMAIN
#define EMBERHALL_PUSH_AUTH_DOMAIN ""
#endif
#ifndef EMBERHALL_PUSH_STORAGE_BUCKET
#define EMBERHALL_PUSH_STORAGE_BUCKET ""
#endif
#ifndef EMBERHALL_PUSH_MEASUREMENT_ID
#define EMBERHALL_PUSH_MEASUREMENT_ID ""
#endif

PushMessagingOptions PushMessagingOptions::builtIn()
{
    PushMessagingOptions options;
    // QStringLiteral takes only a string literal, so the build has to define each macro with its
    // quotes.
    options.apiKey = QStringLiteral(EMBERHALL_PUSH_API_KEY);
    options.appId = QStringLiteral(EMBERHALL_PUSH_APP_ID);
    options.messagingSenderId = QStringLiteral(EMBERHALL_PUSH_MESSAGING_SENDER_ID);
    options.projectId = QStringLiteral(EMBERHALL_PUSH_PROJECT_ID);
    options.authDomain = QStringLiteral(EMBERHALL_PUSH_AUTH_DOMAIN);
    options.storageBucket = QStringLiteral(EMBERHALL_PUSH_STORAGE_BUCKET);
    options.measurementId = QStringLiteral(EMBERHALL_PUSH_MEASUREMENT_ID);
    return options;
}

bool PushMessagingOptions::isUnset() const
{
    // Compares every member with a default-made set, so a single filled option is enough to
    // subject the whole set to the checks in problems.
    return *this == PushMessagingOptions{};
}

QStringList PushMessagingOptions::problems() const
{
    QStringList found;
    // Tells the caller whether a value is present, so that a missing one is reported once and not
    // also for its format.
    const auto require = [&found](const QString& value, const char* name) {
        if (value.trimmed().isEmpty()) {
            found.append(QStringLiteral("%1 is missing").arg(QLatin1String(name)));
            return false;
        }
        return true;
    };

    if (require(apiKey, "api key") && apiKey.size() != 39) {
        found.append(QStringLiteral("api key must have 39 characters"));
    }
    static const QRegularExpression twelveDigits(QStringLiteral("^\\d{12}$"));
    // Kept for the application id below, whose first part is compared only with a sender id that
    // is present.
    const bool senderValid = require(messagingSenderId, "messaging sender id");
    if (senderValid && !twelveDigits.match(messagingSenderId).hasMatch()) {
        found.append(QStringLiteral("messaging sender id must be 12 digits"));
    }
    if (require(appId, "application id")) {
        const QStringList parts = appId.split(QLatin1Char(':'));
        // An empty part counts as a fault too: "1::x" splits into three parts, but the middle one
        // is empty.
        if (parts.size() != 3 || parts.contains(QString())) {
            found.append(QStringLiteral("application id must be three parts separated by ':'"));
        } else if (senderValid && parts.first() != messagingSenderId) {
            found.append(QStringLiteral("application id must begin with the messaging sender id"));
        }
    }
    // For the remaining options only presence is checked, so the answer of `require` is not
    // needed.
    require(projectId, "project id");
    require(authDomain, "authentication domain");
    require(storageBucket, "storage bucket");
    require(measurementId, "measurement id");
    return found;
}
