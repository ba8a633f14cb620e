/*
 * Checks how HTTP traffic becomes log lines: first the two static text functions of
 * HttpLogInterceptor on hand-written JSON, then whole requests that an ApiClient sends to a
 * FakeBackend. Qt Test runs init and cleanup around each test and each table row, so no row sees
 * the lines of another. The end-to-end tests register an answer, await the call and read the lines
 * back, draining the event loop first because appends arrive late.
 */
#include "core/api/api_client.h"
#include "core/api/http_log_interceptor.h"
#include "core/logging/app_log_controller.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/log_capture.h"

#include <QTest>

#include <memory>

namespace {

// Stands for std::nullopt in QString columns, for inputs and results alike. It is not valid JSON,
// so it cannot collide with a row that is to be parsed.
const QString Absent = QStringLiteral("<absent>");

std::optional<Json> jsonOrAbsent(const QString& text)
{
    if (text == Absent) {
        return std::nullopt;
    }
    return Json::parse(text.toStdString());
}

} // namespace

class HttpLogInterceptorTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<AppLogController> m_log;
    std::unique_ptr<ApiClient> m_client;

    // Picks out the lines that begin with "http.", which leaves out the seed lines a new
    // AppLogController starts with. The entries come back as copies in log order.
    QList<AppLogEntry> httpEntries()
    {
        testsupport::drainEvents();
        QList<AppLogEntry> entries;
        for (const auto& entry : m_log->state()) {
            if (entry.message.startsWith(QStringLiteral("http."))) {
                entries.append(entry);
            }
        }
        return entries;
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_log = std::make_unique<AppLogController>();
        m_client = std::make_unique<ApiClient>(QUrl(m_backend->baseUrl()), m_log.get());
    }
    // The client goes first because it was given a raw pointer to the log; resetting the log
    // earlier would leave that pointer dangling.
    void cleanup()
    {
        m_client.reset();
        m_backend.reset();
        m_log.reset();
    }

    void compactPayload_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        // The limit counts 88 characters of text. The leading ":: " and the closing "..." come on
        // top, so a cut payload is 3 + 88 + 3 = 94 characters long.
        const QString x88(88, u'x');
        QTest::addRow("nothing") << Absent << Absent;
        QTest::addRow("null") << "null" << Absent;
        QTest::addRow("empty text") << "\"\"" << Absent;
        // The doubled backslashes leave JSON escapes in the row, since raw control characters
        // inside a JSON string would be a parse error.
        QTest::addRow("white space only") << "\" \\n\\t  \\r \"" << Absent;
        QTest::addRow("runs folded and trimmed") << "\"  a \\n\\n\\t b  \""
                                                 << ":: a b";
        QTest::addRow("number") << "5"
                                << ":: 5";
        QTest::addRow("flag") << "false"
                              << ":: false";
        QTest::addRow("object in compact member order") << R"({"zeta":1,"alpha":[1,2]})"
                                                        << R"(:: {"zeta":1,"alpha":[1,2]})";
        // Folding also reaches into string values, so a logged payload is not an exact copy of the
        // data.
        QTest::addRow("white space inside values folds") << R"({"a":"x   y"})"
                                                         << R"(:: {"a":"x y"})";
        QTest::addRow("exactly 88 stays") << "\"" + x88 + "\""
                                          << ":: " + x88;
        QTest::addRow("89 is cut") << "\"" + x88 + "y\""
                                   << ":: " + x88 + "...";
        QTest::addRow("200 is cut") << "\"" + QString(200, u'x') + "\""
                                    << ":: " + x88 + "...";
        // 288 characters come in, but trimming leaves 88, so no dots appear: the length is
        // measured after folding.
        QTest::addRow("cut after folding") << "\"" + QString(100, u' ') + x88 + QString(100, u' ') + "\""
                                           << ":: " + x88;
        QTest::addRow("secret masked") << R"({"email":"a@b.c","password":"hunter2"})"
                                       << R"(:: {"email":"a@b.c","password":"***"})";
    }
    void compactPayload()
    {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(HttpLogInterceptor::compactPayload(jsonOrAbsent(json)).value_or(Absent), expected);
    }

    // Masking goes by key name at any depth, through objects and arrays inside arrays. Case does
    // not matter ("Token") and a prefix may stand in front ("access_token"), but "tokens" and
    // "token_type" keep their values. Below a matching key the whole value becomes "***", be it
    // text, an object or null.
    void maskSecretsAtAnyDepth()
    {
        const Json body = Json::parse(R"({
            "user": {"profile": {"token": "t-1"}, "name": "Mira"},
            "list": [{"password_confirmation": "p-2"}, [{"password": {"nested": "p-3"}}]],
            "Token": "t-4",
            "access_token": "t-5",
            "current_password": "p-6",
            "tokens": 2,
            "token_type": "Bearer",
            "password": null
        })");
        const Json expected = Json::parse(R"({
            "user": {"profile": {"token": "***"}, "name": "Mira"},
            "list": [{"password_confirmation": "***"}, [{"password": "***"}]],
            "Token": "***",
            "access_token": "***",
            "current_password": "***",
            "tokens": 2,
            "token_type": "Bearer",
            "password": "***"
        })");
        QCOMPARE(HttpLogInterceptor::maskedText(body, 1000), QString::fromStdString(expected.dump()));
        // The original is left as it was: the request still sends the real values.
        QCOMPARE(body["user"]["profile"]["token"].get<std::string>(), std::string("t-1"));
    }

    // The walk writes what compact JSON prints: escapes, numbers and empty containers alike.
    void maskedTextMatchesCompactJson_data()
    {
        QTest::addColumn<QString>("json");
        // Built as a value and then dumped, because quotes, backslashes and control characters
        // have to be escaped in JSON text. 0x1f is the last control code that needs this; 0x7f may
        // stand as it is.
        const Json escapes{{"q", "say \"hi\" \\ \x01 \x1f \u00e9 \x7f"}};
        QTest::addRow("escapes") << QString::fromStdString(escapes.dump());
        QTest::addRow("numbers") << R"([0,-5,1.5,1.0,1e+100,-0.25,18446744073709551615,true,false,null])";
        QTest::addRow("empty containers") << R"({"a":{},"b":[],"c":[{}],"d":[[]]})";
        const Json keys{{"a\"b", 1}, {"\\", 2}};
        QTest::addRow("keys with escapes") << QString::fromStdString(keys.dump());
        QTest::addRow("order kept") << R"({"zeta":1,"alpha":{"y":2,"b":[3,"x"]}})";
    }
    // The expected text is the library's own dump() of the parsed value, so a row need not be in
    // compact form. Its keys must not be ones that get masked, or the two texts would differ.
    void maskedTextMatchesCompactJson()
    {
        QFETCH(QString, json);
        const Json value = Json::parse(json.toStdString());
        QCOMPARE(HttpLogInterceptor::maskedText(value, 1000), QString::fromStdString(value.dump()));
    }

    // However deep a value nests, logging it walks no deeper than the cut it keeps.
    void deepValuesAreLoggedWithoutRecursion_data()
    {
        QTest::addColumn<bool>("objects");
        QTest::addRow("arrays") << false;
        QTest::addRow("objects") << true;
    }
    void deepValuesAreLoggedWithoutRecursion()
    {
        QFETCH(bool, objects);
        Json deep = 1;
        // Each turn wraps the value in one more container, up to 200000 levels. Moving keeps a
        // turn cheap; a copy would walk the entire nest again and recurse once per level.
        for (int i = 0; i < 200000; ++i) {
            Json outer = objects ? Json::object() : Json::array();
            if (objects) {
                outer["a"] = std::move(deep);
            } else {
                outer.push_back(std::move(deep));
            }
            deep = std::move(outer);
        }
        const QString opening = objects ? QStringLiteral(R"({"a":)") : QStringLiteral("[");
        QString expected;
        // An object level opens with 5 characters, so 18 of them give 90 and left(88) below cuts
        // inside the last one. Arrays add one character per level and stop at exactly 88.
        while (expected.size() < 88) {
            expected += opening;
        }
        QCOMPARE(HttpLogInterceptor::compactPayload(&deep).value_or(Absent), ":: " + expected.left(88) + "...");
    }

    // A value that JSON cannot print as it stands (text that is not UTF-8) is still logged.
    void unprintableRequestBodyIsStillLogged()
    {
        m_backend->on("POST", "/notes", FakeResponse::json(Json::object()));
        // The byte 0xff does not occur in UTF-8, and a strict dump() throws on it; the log shows
        // U+FFFD in its place. The blank before b also ends the hex escape, which would otherwise
        // take in the b.
        testsupport::await(m_client->post("/notes", Json{{"text", "a\xff b"}}));
        const auto entries = httpEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].message, QStringLiteral(R"(http.request POST /notes :: {"text":"a)") + QChar(0xFFFD) +
                                         QStringLiteral(R"( b"})"));
    }

    void getWithoutBodyLogsNoPayloadAndNoTrailingBlank()
    {
        m_backend->on("GET", "/characters", FakeResponse::json(Json::array({Json{{"id", 1}}})));
        testsupport::await(m_client->get("/characters"));
        const auto entries = httpEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].message, QStringLiteral("http.request GET /characters"));
        QCOMPARE(entries[0].kind, AppLogKind::request);
        QCOMPARE(entries[1].message, QStringLiteral(R"(http.response 200 GET /characters :: [{"id":1}])"));
        QCOMPARE(entries[1].kind, AppLogKind::response);
    }

    void answerBodiesAreCompacted_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("expected");
        QTest::addRow("200 characters") << QByteArray(200, 'a') << "text/plain"
                                        << "http.response 200 GET /body :: " + QString(88, u'a') + "...";
        QTest::addRow("white space only") << QByteArray("  \n\t ") << "text/plain"
                                          << "http.response 200 GET /body";
        QTest::addRow("empty") << QByteArray() << "application/json"
                               << "http.response 200 GET /body";
        // The indentation goes because the JSON is printed compactly; the double blank inside the
        // value goes because the text is folded.
        QTest::addRow("pretty json") << QByteArray("{\n  \"a\": 1,\n  \"b\": \"two  words\"\n}") << "application/json"
                                     << R"(http.response 200 GET /body :: {"a":1,"b":"two words"})";
    }
    void answerBodiesAreCompacted()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, contentType);
        QFETCH(QString, expected);
        m_backend->on("GET", "/body", FakeResponse::text(raw, 200, contentType));
        testsupport::await(m_client->get("/body"));
        QCOMPARE(httpEntries().last().message, expected);
    }

    void failureLinesCarryStatusOrNetwork()
    {
        m_backend->on("PATCH", "/characters/5/freeform",
                      FakeResponse::json(Json{{"message", "Conflict."}, {"current_version", 8}}, 409));
        // The log lines are what counts here, so the expected HttpFailure is swallowed. QFAIL ends
        // the test if nothing is thrown.
        try {
            testsupport::await(m_client->patch("/characters/5/freeform", Json{{"name", "Ari"}}));
            QFAIL("a 409 must fail");
        } catch (const HttpFailure&) {
        }
        const auto entries = httpEntries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].message, QStringLiteral(R"(http.request PATCH /characters/5/freeform :: {"name":"Ari"})"));
        QCOMPARE(entries[1].message,
                 QStringLiteral(
                     R"(http.error 409 PATCH /characters/5/freeform :: {"message":"Conflict.","current_version":8})"));
        QCOMPARE(entries[1].kind, AppLogKind::error);
    }

    void secretsNeverReachTheLogFeed()
    {
        m_backend->on("POST", "/auth/register", FakeResponse::json(Json::parse(R"({
            "token": "sekret-token-value",
            "user": {"id": 3, "session": {"refresh_token": "sekret-refresh"}}
        })")));
        m_backend->on("POST", "/auth/login",
                      FakeResponse::json(Json{{"errors", {{"password", {"sekret-password-in-error? no"}}}},
                                              {"token", "sekret-on-failure"}},
                                         422));
        // Each secret in this test contains "sekret", in requests, answers and nested values
        // alike, so one substring search over the lines finds whichever gets through.
        const Json registration = Json::parse(R"({
            "nested": [{"deeper": {"token": "sekret-nested"}}],
            "password": "sekret-pass", "password_confirmation": "sekret-pass"
        })");
        testsupport::await(m_client->post("/auth/register", registration));
        try {
            testsupport::await(m_client->post("/auth/login", Json{{"email", "m@e.org"}, {"password", "sekret-pass"}}));
            QFAIL("a 422 must fail");
        } catch (const HttpFailure&) {
        }

        // The server got the real values; the log feed got none of them.
        QCOMPARE(m_backend->requestsTo("POST", "/auth/register").value(0).json->at("password").get<std::string>(),
                 std::string("sekret-pass"));
        const auto entries = httpEntries();
        // Two calls with two lines each: 0 and 2 are the requests, 1 is the answer to the
        // registration and 3 the error of the login.
        QCOMPARE(entries.size(), 4);
        for (const auto& entry : entries) {
            QVERIFY2(!entry.message.contains(QStringLiteral("sekret")), qPrintable(entry.message));
        }
        // The masked payload is 86 characters long, two below the limit, so it appears whole. With
        // the real values it would be longer than 88, so the length is measured after masking.
        QCOMPARE(entries[0].message,
                 QStringLiteral("http.request POST /auth/register :: ") +
                     QStringLiteral(
                         R"({"nested":[{"deeper":{"token":"***"}}],"password":"***","password_confirmation":"***"})"));
        QVERIFY(entries[1].message.startsWith(QStringLiteral("http.response 200 POST /auth/register :: ")));
        QVERIFY(entries[1].message.contains(QStringLiteral(R"("token":"***")")));
        // The "password" key of "errors" holds the field's messages, which are masked too.
        QCOMPARE(entries[3].message,
                 QStringLiteral(R"(http.error 422 POST /auth/login :: {"errors":{"password":"***"},"token":"***"})"));
    }
};

// A QCoreApplication is enough for the event loop these tests run on; no display is needed.
QTEST_GUILESS_MAIN(HttpLogInterceptorTest)
#include "http_log_interceptor_test.moc"
