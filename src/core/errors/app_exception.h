#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every failure the program raises itself. `text()` is what a screen prints after its
// prefix ("Не удалось ...: "), so each kind decides its own text form once, here.
class AppException : public std::exception {
public:
    explicit AppException(QString message);

    [[nodiscard]] const QString& message() const noexcept { return m_message; }
    [[nodiscard]] virtual QString text() const = 0;
    // What the log records: the text, unless a kind keeps a technical detail out of the screens.
    [[nodiscard]] virtual QString detail() const { return text(); }
    [[nodiscard]] const char* what() const noexcept override;

private:
    QString m_message;
    mutable std::string m_what;
};

// A general failure: prints as "Exception: " + message.
class GeneralFailure : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override;
};

// A call made in a state that does not allow it: prints as "Bad state: " + message.
class StateFailure : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override;
};

// Text that could not be read in the expected format: prints as "FormatException: " + message.
class FormatFailure : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override;
};

// A bad argument; names the argument: "Invalid argument (name): message".
class ArgumentFailure : public AppException {
public:
    ArgumentFailure(QString argumentName, QString message);
    [[nodiscard]] const QString& argumentName() const noexcept { return m_argumentName; }
    [[nodiscard]] QString text() const override;

private:
    QString m_argumentName;
};

// A JSON value of the wrong type where a strict read was required (a text field holding a number).
// The message is the technical detail ("expected a text in 'name', found number") and goes to the
// log only; a screen shows a plain Russian sentence instead.
class JsonTypeError : public AppException {
public:
    using AppException::AppException;
    // The text every screen shows for data it could not read.
    static const QString userText; // "Не удалось прочитать полученные данные."
    [[nodiscard]] QString text() const override;
    [[nodiscard]] QString detail() const override;
};

// Exceptions of the features whose text form is their own (Russian) message and nothing else.
class MessageException : public AppException {
public:
    using AppException::AppException;
    [[nodiscard]] QString text() const override;
};

// The text a screen shows for any failure that reached it.
[[nodiscard]] QString errorText(const std::exception_ptr& error);
[[nodiscard]] QString errorText(const std::exception& error);
// The text a log line records for a failure: errorText, with the technical detail where a kind keeps
// one out of the screens.
[[nodiscard]] QString errorDetail(const std::exception_ptr& error);
[[nodiscard]] QString errorDetail(const std::exception& error);
