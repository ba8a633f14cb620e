/*
 * Stands in for the server and the past log when the sign-in screens are shown. The backend
 * listens on a loopback port, and its address goes into the configuration from which Sample builds
 * the scope, so requests made through that scope arrive here. Whether a request is refused or left
 * hanging depends on the message held when its bytes arrive. Filling the log is separate and needs
 * no backend.
 */
#include "auth_screens_sample.h"

#include "core/logging/app_log_controller.h"

#include <QTcpSocket>

namespace authsample {

SilentOrRefusingBackend::SilentOrRefusingBackend()
{
    // Port 0 lets the system choose a free port, so the address is known only after this call.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
}

QString SilentOrRefusingBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api").arg(serverPort());
}

void SilentOrRefusingBackend::answer(QTcpSocket* socket)
{
    socket->readAll();
    if (m_message.isEmpty()) {
        // The socket stays open without a reply, which keeps the client waiting.
        return;
    }
    // Converted to UTF-8 before it is measured, because Content-Length counts bytes and a Cyrillic
    // letter takes two.
    const QByteArray body = QStringLiteral("{\"message\":\"%1\"}").arg(m_message).toUtf8();
    QByteArray reply = "HTTP/1.1 422 Unprocessable Entity\r\nContent-Type: application/json\r\nConnection: close\r\n";
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(reply);
    // Closes only after the pending reply has been written.
    socket->disconnectFromHost();
}

Sample::Sample()
{
    const AppConfig config = AppConfig::inFolder(backend.baseUrl(), dir.path());
    scope = std::make_unique<AppScope>(config);
}

void fillLog(AppLogController& log, int count)
{
    static const AppLogKind kinds[] = {AppLogKind::request,    AppLogKind::response, AppLogKind::auth,
                                       AppLogKind::navigation, AppLogKind::system,   AppLogKind::error};
    for (int i = 0; i < count; ++i) {
        // The divisor must equal the number of kinds above.
        const AppLogKind kind = kinds[i % 6];
        QString message;
        switch (kind) {
        case AppLogKind::request:
            message = QStringLiteral("http.request POST /auth/login body={\"email\":\"user%1@example.test\","
                                     "\"password\":\"***\"}")
                          .arg(i);
            break;
        case AppLogKind::response:
            message =
                QStringLiteral("http.response 422 /auth/login (%1 ms) {\"message\":\"The given data was invalid.\","
                               "\"errors\":{\"email\":[\"Неверный email или пароль.\"]}}")
                    .arg(40 + i % 90);
            break;
        case AppLogKind::auth:
            message = QStringLiteral("auth.login submit user%1@example.test").arg(i);
            break;
        case AppLogKind::navigation:
            message = QStringLiteral("nav.replace /register <= /");
            break;
        case AppLogKind::system:
            message = QStringLiteral("sync.queue idle pending=0 pass=%1").arg(i);
            break;
        case AppLogKind::error:
            message = QStringLiteral("auth.login failed Неверный email или пароль. (attempt %1)").arg(i % 3 + 1);
            break;
        }
        log.add(message, kind);
    }
}

} // namespace authsample
