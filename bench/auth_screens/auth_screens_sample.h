#pragma once

#include "app/app_scope.h"

#include <QByteArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

class AppLogController;

// What the sign-in screens need to be shown outside the program: a composition root whose files
// live in a temporary folder and whose backend is a local socket that either never answers (the
// busy state) or refuses every sign-in (the error state).
namespace authsample {

class SilentOrRefusingBackend : public QTcpServer {
public:
    SilentOrRefusingBackend();
    // When set, every request is answered 422 with this message; otherwise nothing is answered.
    void refuseWith(const QString& message) { m_message = message; }
    [[nodiscard]] QString baseUrl() const;

private:
    void answer(QTcpSocket* socket);
    QString m_message;
};

struct Sample {
    SilentOrRefusingBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;

    Sample();
};

// Fills the log to `count` lines of every kind, some longer than any window.
void fillLog(AppLogController& log, int count);

} // namespace authsample
