/*
 * Turns the text of the backend address setting into a checked, normalised QUrl, or throws
 * ArgumentFailure. Both sources, the command line and the built-in default, go through the same
 * parse step, so a bad default is refused like a bad argument. The checks run from general to
 * specific, and the first one that fails decides the message.
 */
#include "core/api/api_base_url.h"

#include "core/errors/app_exception.h"

#include <QHostAddress>

#include <optional>

namespace {

[[noreturn]] void reject(const QString& text, const QString& reason)
{
    // The two-value arg() fills both places in one pass, so a "%20" inside the quoted URL is not
    // taken for a placeholder.
    throw ArgumentFailure(ApiBaseUrl::option, QStringLiteral("\"%1\" %2").arg(text, reason));
}

} // namespace

bool ApiBaseUrl::isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // Only literal addresses parse here. Any other name gives a null address and counts as not
    // loopback, without a DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QUrl ApiBaseUrl::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        throw ArgumentFailure(option, QStringLiteral("the backend base URL is empty"));
    }
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        reject(trimmed, QStringLiteral("is not a valid URL: %1").arg(url.errorString()));
    }
    // Messages quote the value without any password it may carry: they end up on standard error.
    const QString shown = url.toString(QUrl::RemoveUserInfo);
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        reject(shown, QStringLiteral("must start with https:// (or http:// for a loopback host)"));
    }
    if (url.host().isEmpty()) {
        reject(shown, QStringLiteral("has no host"));
    }
    if (!url.userInfo().isEmpty()) {
        reject(shown, QStringLiteral("must not carry a user name or password"));
    }
    if (url.hasQuery() || url.hasFragment()) {
        reject(shown, QStringLiteral("must not have a query or fragment"));
    }
    if (scheme == u"http" && !isLoopbackHost(url.host())) {
        reject(shown, QStringLiteral("uses plain http:// for a host that is not loopback; use https://"));
    }
    // Just one slash is dropped: "/api/" becomes "/api", while "/api//" becomes "/api/" and is
    // refused below.
    QString path = url.path();
    if (path.endsWith(u'/')) {
        path.chop(1);
    }
    if (!path.endsWith(QStringLiteral("/api"))) {
        reject(shown, QStringLiteral("must end in \"/api\""));
    }
    url.setScheme(scheme);
    url.setPath(path);
    return url;
}

QUrl ApiBaseUrl::defaultUrl()
{
    return parse(QStringLiteral(EMBERHALL_DEFAULT_API_BASE_URL));
}

QUrl ApiBaseUrl::fromArguments(const QStringList& arguments)
{
    // A repeated option overwrites the earlier value, so the last one wins and only that one is
    // validated.
    std::optional<QString> value;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == option) {
            if (i + 1 >= arguments.size()) {
                throw ArgumentFailure(option,
                                      QStringLiteral("needs a value, e.g. %1=https://example.org/api").arg(option));
            }
            // Stepping i past the value keeps it from being examined as an option itself.
            value = arguments.at(++i);
        } else if (argument.startsWith(option + u'=')) {
            // "--api-base-url=" yields an empty value, which still counts as given: parse refuses
            // it instead of falling back to the default.
            value = argument.mid(option.size() + 1);
        }
    }
    return value ? parse(*value) : defaultUrl();
}

QString ApiBaseUrl::hostText(const QUrl& url)
{
    return url.host();
}
