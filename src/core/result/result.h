#pragma once

#include <QString>

#include <stdexcept>
#include <utility>
#include <variant>

// Outcome of an account operation: a value, or a user-facing message.
template <typename T> struct Success {
    T value;
};

struct Failure {
    QString message;
};

template <typename T> class Result {
public:
    Result(Success<T> success)
        : m_outcome(std::move(success))
    {
    }
    Result(Failure failure)
        : m_outcome(std::move(failure))
    {
    }

    [[nodiscard]] bool isSuccess() const noexcept { return std::holds_alternative<Success<T>>(m_outcome); }
    [[nodiscard]] bool isFailure() const noexcept { return !isSuccess(); }

    // The value of a Success; calling it on a Failure is a programming error.
    [[nodiscard]] const T& value() const
    {
        if (!isSuccess()) {
            throw std::logic_error("Result::value() called on a Failure");
        }
        return std::get<Success<T>>(m_outcome).value;
    }

    // The message of a Failure; empty for a Success.
    [[nodiscard]] QString message() const
    {
        if (const auto* failure = std::get_if<Failure>(&m_outcome)) {
            return failure->message;
        }
        return {};
    }

private:
    std::variant<Success<T>, Failure> m_outcome;
};
