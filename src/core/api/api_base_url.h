#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The backend base URL setting: a build-time default (EMBERHALL_DEFAULT_API_BASE_URL), replaced by
// the command-line option "--api-base-url=URL" or "--api-base-url URL".
//
// A valid value is an absolute http or https URL with a host, a path ending in "/api" (one trailing
// slash is dropped), and no user name, password, query or fragment. Plain http is accepted only for
// a loopback host ("localhost", 127.0.0.0/8, ::1); everything else must use https, so that
// passwords and tokens never cross a network in the clear.
class ApiBaseUrl {
public:
    static inline const QString option = QStringLiteral("--api-base-url");

    // The validated URL, or ArgumentFailure naming the option with the reason.
    [[nodiscard]] static QUrl parse(const QString& text);

    // The build-time default, validated.
    [[nodiscard]] static QUrl defaultUrl();

    // The value of the option among program arguments (the program path first, as
    // QCoreApplication::arguments() gives them), else the default. ArgumentFailure for a bad value
    // or an option without a value.
    [[nodiscard]] static QUrl fromArguments(const QStringList& arguments);

    // The host name shown on the sign-in screen ("Подключено к " + host + ".").
    [[nodiscard]] static QString hostText(const QUrl& url);

    [[nodiscard]] static bool isLoopbackHost(const QString& host);
};
