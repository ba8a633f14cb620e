#include "app/app_command_line.h"
#include "app/app_scope.h"
#include "app/theme/app_theme.h"
#include "core/errors/app_exception.h"
#include "core/push/push_messaging_client.h"
#include "host/host_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace {
void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Initialises the push-messaging client and records the outcome; `done` is set last.
QCoro::Task<> initialisePush(PushMessagingClient* client, QString* failure, bool* done, QEventLoop* loop)
{
    try {
        co_await client->initializeApp();
    } catch (...) {
        *failure = errorText(std::current_exception());
    }
    *done = true;
    loop->quit();
}
} // namespace

int main(int argc, char** argv)
{
    // The command line is read before any window system is touched, so that --help, --version and a
    // bad option answer on a machine without a display too.
    AppCommandLine commandLine;
    {
        QCoreApplication reader(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Emberhall"));
        QCoreApplication::setApplicationVersion(AppCommandLine::versionText());
        commandLine = AppCommandLine::parse(QCoreApplication::arguments(), AppConfig::defaults());
    }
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

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Emberhall"));
    QApplication::setApplicationVersion(AppCommandLine::versionText());
    AppTheme::dark().applyTo(application);

    // The push-messaging client is ready before the first screen. It delivers nothing on the
    // desktop, so a client that cannot start only costs push delivery: say so and go on.
    PushMessagingClient pushMessaging;
    {
        QString failure;
        bool done = false;
        QEventLoop loop;
        // The task finishes inside this block: the loop below runs until it has.
        [[maybe_unused]] QCoro::Task<> init = initialisePush(&pushMessaging, &failure, &done, &loop);
        if (!done) {
            loop.exec();
        }
        if (!failure.isEmpty()) {
            print(stderr, QStringLiteral("Push messaging is off: ") + failure + QLatin1Char('\n'));
        }
    }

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
