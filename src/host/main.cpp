#include "app/app_command_line.h"
#include "app/app_scope.h"
#include "app/theme/app_theme.h"
#include "core/errors/app_exception.h"
#include "core/push/push_messaging_client.h"
#include "host/app_icon.h"
#include "host/host_window.h"

#ifdef Q_OS_WIN
#include "host/win32/win32_arguments.h"
#include "host/win32/win32_com.h"
#include "host/win32/win32_console.h"
#include "host/win32/win32_dpi.h"
#endif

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

// The program path followed by the arguments of the command line. On Windows they are taken from
// the system's UTF-16 command line, whatever the code page of the console that started the program.
QStringList programArguments()
{
#ifdef Q_OS_WIN
    QStringList arguments{QCoreApplication::applicationFilePath()};
    for (const std::string& argument : win32::commandLineArguments()) {
        arguments.append(QString::fromUtf8(argument.data(), qsizetype(argument.size())));
    }
    return arguments;
#else
    return QCoreApplication::arguments();
#endif
}
} // namespace

int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    // Before anything can print: the answers to --help and --version go to the console the program
    // was started from. COM stays initialised until main() returns, after every window is gone.
    win32::connectConsole();
    win32::ensurePerMonitorDpiAwareness();
    const win32::ComApartment com;
#endif

    // The command line is read before any window system is touched, so that --help, --version and a
    // bad option answer on a machine without a display too.
    AppCommandLine commandLine;
    {
        QCoreApplication reader(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Emberhall"));
        QCoreApplication::setApplicationVersion(AppCommandLine::versionText());
        commandLine = AppCommandLine::parse(programArguments(), AppConfig::defaults());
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
    // The desktop entry this window belongs to (Wayland's application id), and the icon of every
    // window and dialog.
    QGuiApplication::setDesktopFileName(QStringLiteral(EMBERHALL_APP_ID));
    QApplication::setWindowIcon(AppIcon::icon());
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
