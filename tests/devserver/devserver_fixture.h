#pragma once

// Shared set-up of the local backend's tests: a server on a free port of 127.0.0.1 with its own
// temporary data folder, and small HTTP helpers that return the status and the decoded body.

#include "http/dev_server.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <sstream>
#include <string>

// QCOMPARE cannot take JSON values (their implicit conversions confuse QTest's overloads), so JSON is
// compared by its compact text, which also prints both sides on a mismatch.
#define JSON_COMPARE(actual, expected)                                                                                 \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))

struct DevReply {
    int status = -1; // -1: no answer at all
    Json body;

    [[nodiscard]] std::string message() const
    {
        return body.is_object() && body.contains("message") && body["message"].is_string()
                   ? body["message"].get<std::string>()
                   : std::string();
    }
    // The first text of "errors"[field], or empty.
    [[nodiscard]] std::string fieldError(const std::string& field) const
    {
        if (!body.is_object() || !body.contains("errors") || !body["errors"].contains(field)) {
            return {};
        }
        const Json& texts = body["errors"][field];
        return texts.is_array() && !texts.empty() && texts.front().is_string() ? texts.front().get<std::string>()
                                                                               : std::string();
    }
};

struct DevSession {
    std::string token;
    std::int64_t userId = 0;
};

class DevServerFixture {
public:
    // Minimal password costs keep registrations fast; demo accounts only when a test asks.
    static DevServerOptions testOptions(const QString& dataDir)
    {
        DevServerOptions options;
        options.dataDir = dataDir.toStdString();
        options.port = 0;
        options.demoAccounts.clear();
        options.passwordStrength = DevPasswordHasher::Strength::Minimal;
        return options;
    }

    explicit DevServerFixture(const std::function<void(DevServerOptions&)>& adjust = {})
    {
        QVERIFY2(m_dir.isValid(), "no temporary folder");
        start(adjust);
    }

    void start(const std::function<void(DevServerOptions&)>& adjust = {})
    {
        auto options = testOptions(m_dir.path());
        options.output = &m_log;
        if (adjust) {
            adjust(options);
        }
        m_server = std::make_unique<DevServer>(options);
        m_port = m_server->start();
    }

    // Stops the server and starts a new one on the same data folder.
    void restart(const std::function<void(DevServerOptions&)>& adjust = {})
    {
        m_server.reset();
        start(adjust);
    }

    // Stops the server; its log is complete afterwards.
    void stop() { m_server.reset(); }

    [[nodiscard]] DevServer& server() { return *m_server; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString dataDir() const { return m_dir.path(); }
    [[nodiscard]] std::string log() const { return m_log.str(); }

    [[nodiscard]] std::unique_ptr<httplib::Client> client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", m_port);
        client->set_connection_timeout(5);
        client->set_read_timeout(10);
        client->set_tcp_nodelay(true);
        return client;
    }

    DevReply request(const std::string& method, const std::string& path, const std::string& token = {},
                     const std::optional<std::string>& rawBody = std::nullopt) const
    {
        auto http = client();
        httplib::Headers headers{{"Accept", "application/json"}};
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        const std::string body = rawBody.value_or("");
        const char* type = "application/json";
        const auto send = [&]() {
            if (method == "POST") {
                return http->Post(path.c_str(), headers, body, type);
            }
            if (method == "PUT") {
                return http->Put(path.c_str(), headers, body, type);
            }
            if (method == "PATCH") {
                return http->Patch(path.c_str(), headers, body, type);
            }
            if (method == "DELETE") {
                return rawBody ? http->Delete(path.c_str(), headers, body, type) : http->Delete(path.c_str(), headers);
            }
            return http->Get(path.c_str(), headers);
        };
        const httplib::Result result = send();
        DevReply reply;
        if (!result) {
            return reply;
        }
        reply.status = result->status;
        reply.body = Json::parse(result->body, nullptr, false);
        return reply;
    }

    // Sends `bytes` as they are on a new connection (an HTTP client would refuse or re-encode what
    // some tests need to send: zero bytes in a header, raw bytes in a path) and reads the answer
    // until the server closes the connection. The request should ask for "Connection: close".
    DevReply rawRequest(const std::string& bytes) const
    {
        DevReply reply;
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket < 0) {
            return reply;
        }
        timeval timeout{10, 0};
        setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string answer;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::recv(socket, buffer, sizeof buffer, 0)) > 0) {
                answer.append(buffer, static_cast<std::size_t>(got));
            }
        }
        ::close(socket);
        // "HTTP/1.1 401 Unauthorized\r\n...\r\n\r\nbody"
        const auto space = answer.find(' ');
        const auto bodyStart = answer.find("\r\n\r\n");
        if (answer.rfind("HTTP/1.", 0) != 0 || space == std::string::npos || bodyStart == std::string::npos) {
            return reply;
        }
        reply.status = std::atoi(answer.c_str() + space + 1);
        reply.body = Json::parse(answer.substr(bodyStart + 4), nullptr, false);
        return reply;
    }

    DevReply get(const std::string& path, const std::string& token = {}) const { return request("GET", path, token); }
    DevReply post(const std::string& path, const Json& body, const std::string& token = {}) const
    {
        return request("POST", path, token, body.dump());
    }
    DevReply put(const std::string& path, const Json& body, const std::string& token = {}) const
    {
        return request("PUT", path, token, body.dump());
    }
    DevReply patch(const std::string& path, const std::string& token = {}) const
    {
        return request("PATCH", path, token, std::string());
    }
    DevReply del(const std::string& path, const std::string& token = {}) const
    {
        return request("DELETE", path, token);
    }
    DevReply patch(const std::string& path, const Json& body, const std::string& token) const
    {
        return request("PATCH", path, token, body.dump());
    }
    DevReply del(const std::string& path, const Json& body, const std::string& token) const
    {
        return request("DELETE", path, token, body.dump());
    }

    // Registers an account and returns its session; fails the test on any other answer.
    DevSession registerUser(const std::string& email, const std::string& password = "secret-pass",
                            const std::string& name = "Тестовый игрок")
    {
        const auto reply = post("/api/auth/register", Json{{"name", name},
                                                           {"email", email},
                                                           {"password", password},
                                                           {"password_confirmation", password},
                                                           {"tg_nickname", ""},
                                                           {"device_name", "emberhall-desktop-windows"}});
        if (reply.status != 201 || !reply.body.contains("token")) {
            QTest::qFail(("registration failed: " + reply.body.dump()).c_str(), __FILE__, __LINE__);
            return {};
        }
        return {reply.body["token"].get<std::string>(), reply.body["user"]["id"].get<std::int64_t>()};
    }

    // A user with one sample character; returns the session and sets `characterId`.
    DevSession userWithCharacter(const std::string& email, int sample, std::int64_t& characterId)
    {
        const auto session = registerUser(email);
        characterId = m_server->addSampleCharacter(session.userId, sample);
        return session;
    }

    [[nodiscard]] Json character(std::int64_t id, const std::string& token) const
    {
        const auto reply = get("/api/characters/" + std::to_string(id), token);
        return reply.status == 200 ? reply.body["character"] : Json();
    }

private:
    QTemporaryDir m_dir;
    std::ostringstream m_log;
    std::unique_ptr<DevServer> m_server;
    int m_port = 0;
};

// One sync command in the client's JSON form.
inline Json devCommand(const std::string& id, std::int64_t target, std::int64_t baseVersion, const std::string& type,
                       const Json& payload)
{
    return Json{{"command_id", id},
                {"created_at", "2024-05-01T10:00:00.000Z"},
                {"target_type", "character"},
                {"target_id", target},
                {"base_version", baseVersion},
                {"type", type},
                {"payload", payload}};
}

inline Json devPushBody(const Json& commands)
{
    return Json{{"client_id", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                {"device_name", "emberhall-desktop-windows"},
                {"commands", commands}};
}
