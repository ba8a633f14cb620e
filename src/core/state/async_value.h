#pragma once

#include "core/errors/app_exception.h"

#include <exception>
#include <optional>

// The state of an asynchronous read: loading, data or error. Loading and error may carry the
// previous value, and loading also the previous error, so a screen keeps showing the last result
// (a list, or a failure's text) while a reload runs ("refreshing").
template <typename T> class AsyncValue {
public:
    enum class Status { Loading, Data, Error };

    AsyncValue() = default;

    static AsyncValue loading(std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_status = Status::Loading;
        v.m_value = std::move(previous);
        return v;
    }

    static AsyncValue data(T value)
    {
        AsyncValue v;
        v.m_status = Status::Data;
        v.m_value = std::move(value);
        return v;
    }

    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt)
    {
        AsyncValue v;
        v.m_status = Status::Error;
        v.m_error = std::move(error);
        v.m_value = std::move(previous);
        return v;
    }

    [[nodiscard]] Status status() const noexcept { return m_status; }
    [[nodiscard]] bool isLoading() const noexcept { return m_status == Status::Loading; }
    [[nodiscard]] bool hasData() const noexcept { return m_status == Status::Data; }
    [[nodiscard]] bool hasError() const noexcept { return m_status == Status::Error; }
    // Loading while a previous result (a value or an error) is still shown.
    [[nodiscard]] bool isRefreshing() const noexcept { return isLoading() && (m_value.has_value() || m_error); }
    [[nodiscard]] bool hasValue() const noexcept { return m_value.has_value(); }

    // The current or previous value; null when there is none.
    [[nodiscard]] const T* value() const noexcept { return m_value ? &*m_value : nullptr; }
    [[nodiscard]] const std::optional<T>& valueOrNull() const noexcept { return m_value; }
    // The error; while loading, the error of the previous result (null when it had none).
    [[nodiscard]] std::exception_ptr error() const noexcept { return m_error; }
    [[nodiscard]] QString errorText() const { return ::errorText(m_error); }

    // A loading state that keeps whatever this state shows: its value and its error.
    [[nodiscard]] AsyncValue toLoading() const
    {
        AsyncValue v = loading(m_value);
        v.m_error = m_error;
        return v;
    }

private:
    Status m_status = Status::Loading;
    std::optional<T> m_value;
    std::exception_ptr m_error;
};
