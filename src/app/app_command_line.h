#pragma once

#include "app/app_config.h"

#include <QString>
#include <QStringList>

// The program's command line: --help, --version and --api-base-url <url>. Parsing never prints or
// exits; the entry does what the result says. The backend base URL (given or default) is validated
// here, so the program never starts against a URL it would refuse to talk to.
struct AppCommandLine {
    enum class Action {
        run,         // start the program with `config`
        showHelp,    // print `output` to standard output, exit 0
        showVersion, // print `output` to standard output, exit 0
        fail,        // print `output` to standard error, exit with `exitCode`
    };

    Action action = Action::run;
    AppConfig config;
    QString output;
    int exitCode = 0;

    // The exit code of a command line that cannot be understood.
    static constexpr int usageErrorCode = 2;

    // `arguments` starts with the program path, as QCoreApplication::arguments() gives it.
    // `defaults` supplies every setting the command line does not give.
    [[nodiscard]] static AppCommandLine parse(const QStringList& arguments, AppConfig defaults);

    [[nodiscard]] static QString versionText();
};
