/*
 * Turns an argument list into an action, a configuration and the text to show with it. The
 * defaults are moved into the result first, and then the checks run in a fixed order: parse error,
 * stray argument, help, version, base URL. The first one that applies settles the action; a
 * command line that passes them all keeps the initial `run`.
 */
#include "app/app_command_line.h"

#include "core/api/api_base_url.h"
#include "core/errors/app_exception.h"

#include <QCommandLineParser>

QString AppCommandLine::versionText()
{
    return QStringLiteral(EMBERHALL_VERSION_TEXT);
}

AppCommandLine AppCommandLine::parse(const QStringList& arguments, AppConfig defaults)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Emberhall, a companion for tabletop role-playing games."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("Displays version information."));
    const QCommandLineOption apiBaseUrlOption(
        QStringLiteral("api-base-url"),
        QStringLiteral("Base URL of the Emberhall backend, ending in /api (default: %1).").arg(defaults.apiBaseUrl),
        QStringLiteral("url"));
    parser.addOption(helpOption);
    parser.addOption(versionOption);
    parser.addOption(apiBaseUrlOption);

    AppCommandLine result;
    // The description of --api-base-url above has already read `defaults.apiBaseUrl`, so this move
    // must stay below it. From here on the settings live in `result.config`.
    result.config = std::move(defaults);
    // parse() returns false for an unknown option or a missing value, where process() would print
    // the error and end the program.
    if (!parser.parse(arguments)) {
        result.action = Action::fail;
        result.exitCode = usageErrorCode;
        result.output = parser.errorText() + QLatin1Char('\n');
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.action = Action::fail;
        result.exitCode = usageErrorCode;
        result.output = QStringLiteral("Unexpected argument: %1\n").arg(parser.positionalArguments().constFirst());
        return result;
    }
    // Help is tested before version and before the URL, so "--help --version" shows the help, and
    // so does "--help" with a URL that would be refused.
    if (parser.isSet(helpOption)) {
        result.action = Action::showHelp;
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.action = Action::showVersion;
        result.output = versionText() + QLatin1Char('\n');
        return result;
    }
    const QString baseUrl = parser.isSet(apiBaseUrlOption) ? parser.value(apiBaseUrlOption) : result.config.apiBaseUrl;
    try {
        // The parsed URL's own text replaces what was typed. When parse() throws, the assignment
        // does not happen and the config keeps the default URL.
        result.config.apiBaseUrl = ApiBaseUrl::parse(baseUrl).toString();
    } catch (const ArgumentFailure& failure) {
        result.action = Action::fail;
        result.exitCode = usageErrorCode;
        result.output = failure.text() + QLatin1Char('\n');
    }
    return result;
}
