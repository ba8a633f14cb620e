#pragma once

#include <QObject>

// Base of every observable state holder: one `changed` signal, emitted after each new state.
class StateNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A holder of one immutable state value.
template <typename T> class StateHolder : public StateNotifier {
public:
    explicit StateHolder(T initial = T{}, QObject* parent = nullptr)
        : StateNotifier(parent)
        , m_state(std::move(initial))
    {
    }

    [[nodiscard]] const T& state() const noexcept { return m_state; }

    void setState(T next)
    {
        m_state = std::move(next);
        Q_EMIT changed();
    }

private:
    T m_state;
};
