/*
 * Gives each failure kind its printed form and turns arbitrary exceptions into text for screens
 * and logs. The virtual text() adds the kind's prefix to the stored message, and what() is derived
 * from it. The free functions ask an AppException for its own form and use what() for other
 * standard exceptions; their exception_ptr overloads rethrow to reach the same code.
 */
#include "core/errors/app_exception.h"

AppException::AppException(QString message)
    : m_message(std::move(message))
{
}

const char* AppException::what() const noexcept
{
    // Building the text can allocate and throw, which noexcept would turn into termination, hence
    // the literal. The result is kept in a member because the caller gets a bare pointer, valid
    // only until the next what() call or the end of the exception.
    try {
        m_what = text().toStdString();
    } catch (...) {
        return "AppException";
    }
    return m_what.c_str();
}

QString GeneralFailure::text() const
{
    return QStringLiteral("Exception: ") + message();
}

QString StateFailure::text() const
{
    return QStringLiteral("Bad state: ") + message();
}

QString FormatFailure::text() const
{
    return QStringLiteral("FormatException: ") + message();
}

ArgumentFailure::ArgumentFailure(QString argumentName, QString message)
    : AppException(std::move(message))
    , m_argumentName(std::move(argumentName))
{
}

QString ArgumentFailure::text() const
{
    return QStringLiteral("Invalid argument (%1): %2").arg(m_argumentName, message());
}

const QString JsonTypeError::userText = QStringLiteral("Не удалось прочитать полученные данные.");

QString JsonTypeError::text() const
{
    return userText;
}

// Overrides the default, which would log the same sentence that the screen shows and lose the
// technical message.
QString JsonTypeError::detail() const
{
    return QStringLiteral("unreadable data: ") + message();
}

QString MessageException::text() const
{
    return message();
}

QString errorText(const std::exception& error)
{
    // Asking text() directly skips the round trip through what() and its UTF-8 copy.
    if (const auto* app = dynamic_cast<const AppException*>(&error)) {
        return app->text();
    }
    return QString::fromUtf8(error.what());
}

QString errorText(const std::exception_ptr& error)
{
    // std::rethrow_exception requires a non-null pointer, so no failure gives an empty text.
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorDetail(const std::exception& error)
{
    if (const auto* app = dynamic_cast<const AppException*>(&error)) {
        return app->detail();
    }
    return QString::fromUtf8(error.what());
}

QString errorDetail(const std::exception_ptr& error)
{
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorDetail(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
