#pragma once

#include <QObject>

// Lets the owner of a request give up on it. Pass it in `RequestOptions::cancel`; `cancel()` aborts
// every request that carries it, and each of them fails with HttpFailureKind::Cancelled (which is not
// a network failure). A request started with a token that is already cancelled fails at once.
class CancelToken : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void cancel();
    [[nodiscard]] bool isCancelled() const noexcept { return m_cancelled; }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};
