#include "app/app_command_line.h"
#include "app/app_scope.h"
#include "app/theme/app_theme.h"
#include "host/host_window.h"

#include <QApplication>

#include <cstdio>

namespace {
void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Emberhall"));
    QApplication::setApplicationVersion(AppCommandLine::versionText());

    const AppCommandLine commandLine = AppCommandLine::parse(QApplication::arguments(), AppConfig::defaults());
    switch (commandLine.action) {
    case AppCommandLine::Action::showHelp:
    case AppCommandLine::Action::showVersion:
        print(stdout, commandLine.output);
        return 0;
    case AppCommandLine::Action::fail:
        print(stderr, commandLine.output);
        return commandLine.exitCode;
    case AppCommandLine::Action::run:
        break;
    }

    AppTheme::dark().applyTo(application);

    int exitCode = 0;
    {
        // The window goes before the composition root it draws from; the root is disposed last.
        AppScope scope(commandLine.config);
        {
            HostWindow window(scope);
            window.show();
            exitCode = QApplication::exec();
        }
        scope.dispose();
    }
    return exitCode;
}
