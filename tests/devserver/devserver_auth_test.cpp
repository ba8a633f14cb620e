/*
 * Sends HTTP requests to a development server and checks status codes, JSON replies, log text and,
 * in one test, database rows. Test functions build their own DevServerFixture, so they register
 * the accounts they need instead of relying on an earlier test. A function with the suffix _data
 * fills a table, and Qt Test runs the function of the same name without the suffix once per row,
 * where QFETCH reads the columns by name and type. Tokens taken from register or login replies are
 * passed to later requests, which is how a test acts as one session or another.
 */
#include "devserver_fixture.h"

#include "store/dev_database.h"

#include <QTest>

// Accounts of the local backend over real HTTP: registration, sign-in, the current user,
// sign-out and revoked tokens, the Russian validation texts, and bodies that are not usable.
class DevServerAuthTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void registerLoginMeLogoutAndRevokedToken()
    {
        DevServerFixture fixture;
        const auto registered = fixture.post("/api/auth/register", Json{{"name", "  Арвен  "},
                                                                        {"email", " Arwen@Example.COM "},
                                                                        {"password", "evenstar1"},
                                                                        {"password_confirmation", "evenstar1"},
                                                                        {"tg_nickname", "arwen"},
                                                                        {"device_name", "emberhall-desktop-windows"}});
        QCOMPARE(registered.status, 201);
        const std::string firstToken = registered.body["token"].get<std::string>();
        // Only a lower bound is checked, so tokens may grow longer without breaking the test.
        QVERIFY(firstToken.size() >= 32);
        // This reference points into registered, which stays alive to the end of the function, so
        // the id can still be compared after later requests.
        const Json& user = registered.body["user"];
        QVERIFY(user["id"].is_number_integer());
        QCOMPARE(user["name"].get<std::string>(), std::string("Арвен"));
        QCOMPARE(user["email"].get<std::string>(), std::string("arwen@example.com"));

        const auto me = fixture.get("/api/auth/me", firstToken);
        QCOMPARE(me.status, 200);
        JSON_COMPARE(me.body["user"]["id"], user["id"]);
        QCOMPARE(me.body["user"]["email"].get<std::string>(), std::string("arwen@example.com"));
        // The current-user answer must carry the user without a token; in this test tokens come
        // from the register and login replies alone.
        QVERIFY(!me.body.contains("token"));

        // The address is matched without regard to case and surrounding blanks.
        const auto login = fixture.post("/api/auth/login", Json{{"email", "ARWEN@example.com "},
                                                                {"password", "evenstar1"},
                                                                {"device_name", "emberhall-desktop-windows"}});
        QCOMPARE(login.status, 200);
        const std::string secondToken = login.body["token"].get<std::string>();
        // Signing in has to issue a new token instead of repeating the first one. The steps below
        // need two separate sessions, one to revoke and one to keep.
        QVERIFY(secondToken != firstToken);
        JSON_COMPARE(login.body["user"]["id"], user["id"]);

        QCOMPARE(fixture.post("/api/auth/logout", Json(), firstToken).status, 200);
        const auto revoked = fixture.get("/api/auth/me", firstToken);
        QCOMPARE(revoked.status, 401);
        QVERIFY(!revoked.message().empty());
        // Signing out is not repeatable with the same token: once revoked, it no longer
        // authenticates the request, so the second call gets 401 instead of 200.
        QCOMPARE(fixture.post("/api/auth/logout", Json(), firstToken).status, 401);
        // Signing out one session leaves the others valid.
        QCOMPARE(fixture.get("/api/auth/me", secondToken).status, 200);
        QCOMPARE(fixture.get("/api/characters", secondToken).status, 200);
        QCOMPARE(fixture.get("/api/characters", firstToken).status, 401);
    }

    // The "field" column is the key expected under "errors" in the reply, and "text" is the exact
    // message expected for it.
    void registerValidation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // This fragment has no braces of its own. The first row joins an opening part that ends in
        // a comma, this pair and a closing brace into one object.
        const QByteArray device = R"("device_name":"emberhall-desktop-windows")";
        QTest::addRow("missing name") << QByteArray(R"({"email":"a@b.cd","password":"password1",)" + device + "}")
                                      << "name"
                                      << "Укажите имя.";
        QTest::addRow("blank name") << QByteArray(R"({"name":"   ","email":"a@b.cd","password":"password1"})") << "name"
                                    << "Укажите имя.";
        // A number is not converted to text: 42 must give the same message as a missing name.
        QTest::addRow("name of another type")
            << QByteArray(R"({"name":42,"email":"a@b.cd","password":"password1"})") << "name"
            << "Укажите имя.";
        QTest::addRow("missing e-mail") << QByteArray(R"({"name":"Бильбо","password":"password1"})") << "email"
                                        << "Укажите адрес электронной почты.";
        QTest::addRow("malformed e-mail")
            << QByteArray(R"({"name":"Бильбо","email":"bilbo@","password":"password1"})") << "email"
            << "Введите корректный адрес электронной почты.";
        QTest::addRow("e-mail without domain dot")
            << QByteArray(R"({"name":"Бильбо","email":"bilbo@shire","password":"password1"})") << "email"
            << "Введите корректный адрес электронной почты.";
        QTest::addRow("taken e-mail in capitals")
            << QByteArray(R"({"name":"Бильбо","email":"TAKEN@example.com","password":"password1"})") << "email"
            << "Этот адрес электронной почты уже зарегистрирован.";
        // Seven characters, one below the minimum of eight.
        QTest::addRow("short password") << QByteArray(R"({"name":"Бильбо","email":"a@b.cd","password":"1234567"})")
                                        << "password"
                                        << "Пароль должен содержать не менее 8 символов.";
        // Length counts characters, not bytes. "пароль7" has six Cyrillic letters of two bytes and
        // one digit, which makes 13 bytes in UTF-8 but only 7 characters, so a byte count would
        // wrongly let it through.
        QTest::addRow("short password in letters")
            << QByteArray(R"({"name":"Бильбо","email":"a@b.cd","password":"пароль7"})") << "password"
            << "Пароль должен содержать не менее 8 символов.";
        // The number has eight digits, yet the expected text is the one asking for a password, not
        // the one about its length: a value of another type counts as absent.
        QTest::addRow("password of another type")
            << QByteArray(R"({"name":"Бильбо","email":"a@b.cd","password":12345678})") << "password"
            << "Введите пароль.";
        // The mismatch is reported under "password", not under "password_confirmation", so a
        // client has to look for it there.
        QTest::addRow("confirmation differs")
            << QByteArray(R"({"name":"Бильбо","email":"a@b.cd","password":"password1","password_confirmation":"x"})")
            << "password"
            << "Пароли не совпадают.";
    }
    void registerValidation()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        QFETCH(QString, text);
        DevServerFixture fixture;
        // The account exists in all rows, but only the row with the taken address collides with
        // it.
        fixture.registerUser("taken@example.com");

        // The body goes out as the raw text of the row, so the server receives exactly what the
        // table spells out.
        const auto reply = fixture.request("POST", "/api/auth/register", {}, body.toStdString());
        QCOMPARE(reply.status, 422);
        QCOMPARE(QString::fromStdString(reply.fieldError(field.toStdString())), text);
        // The message repeats the first field's first text, as the client reads it.
        const auto firstField = reply.body["errors"].begin().value();
        QCOMPARE(reply.message(), firstField.front().get<std::string>());
        // Nothing was created: the address stays free for a correct registration.
        if (field != "email") {
            QCOMPARE(fixture.post("/api/auth/login", Json{{"email", "a@b.cd"}, {"password", "password1"}}).status, 422);
        }
    }

    void registerReportsEveryFieldAtOnce()
    {
        DevServerFixture fixture;
        // An empty object is a usable body, so the reply is 422 with field errors and not the 400
        // given for a body that is no object.
        const auto reply = fixture.post("/api/auth/register", Json::object());
        QCOMPARE(reply.status, 422);
        // Exactly three errors for an empty object also shows that "device_name" and
        // "password_confirmation" may be left out.
        QCOMPARE(reply.body["errors"].size(), std::size_t(3));
        // Order matters because the message is taken from the first error. Sorted keys would put
        // "email" before "name", so this check holds only while the JSON type keeps the order of
        // insertion.
        QCOMPARE(reply.body["errors"].begin().key(), std::string("name"));
        QVERIFY(!reply.fieldError("email").empty());
        QVERIFY(!reply.fieldError("password").empty());
    }

    // A wrong password and an unknown address are both expected under "email", so the field alone
    // does not tell a caller which of the two was wrong.
    void loginRefusals_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("field");
        QTest::addRow("wrong password") << "frodo@shire.me"
                                        << "wrong-password"
                                        << "email";
        QTest::addRow("unknown address") << "sam@shire.me"
                                         << "ring-bearer"
                                         << "email";
        // The runner sends both keys in all rows, so "missing" here means an empty text and not an
        // absent key.
        QTest::addRow("missing password") << "frodo@shire.me"
                                          << ""
                                          << "password";
        QTest::addRow("missing address") << ""
                                         << "ring-bearer"
                                         << "email";
    }
    void loginRefusals()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, field);
        DevServerFixture fixture;
        // The password matches the one in the "unknown address" row, so there only the address can
        // be the cause of the refusal.
        fixture.registerUser("frodo@shire.me", "ring-bearer");
        const auto reply =
            fixture.post("/api/auth/login", Json{{"email", email.toStdString()}, {"password", password.toStdString()}});
        QCOMPARE(reply.status, 422);
        QVERIFY(!reply.fieldError(field.toStdString()).empty());
        QVERIFY(!reply.body.contains("token"));
    }

    void protectedEndpointsNeedAValidToken_data()
    {
        QTest::addColumn<QString>("authorization");
        // An empty value makes the runner leave the header out altogether; it does not send an
        // empty header.
        QTest::addRow("no header") << "";
        QTest::addRow("scheme only") << "Bearer";
        QTest::addRow("unknown token") << "Bearer 0123456789abcdef";
        QTest::addRow("other scheme") << "Basic ZGVtbzpkZW1v";
    }
    void protectedEndpointsNeedAValidToken()
    {
        QFETCH(QString, authorization);
        DevServerFixture fixture;
        // The plain HTTP client is used so that the test can set the whole Authorization value
        // itself, including one without a token or with another scheme.
        auto http = fixture.client();
        httplib::Headers headers;
        if (!authorization.isEmpty()) {
            headers.emplace("Authorization", authorization.toStdString());
        }
        for (const char* path : {"/api/auth/me", "/api/characters", "/api/notifications", "/api/rulesets"}) {
            const auto result = http->Get(path, headers);
            // The result converts to false when no response arrived at all. This has to be checked
            // before the status and body are read through it.
            QVERIFY(result);
            QCOMPARE(result->status, 401);
            // With exceptions switched off, text that is not JSON gives a discarded value, which
            // is no object. The next check then fails and prints the path, where a throwing parse
            // would leave the test without naming it.
            const Json body = Json::parse(result->body, nullptr, false);
            QVERIFY2(body.is_object() && body["message"].is_string(), path);
        }
    }

    // The header value is taken whole: a zero byte does not end it, so a valid token followed by
    // a zero byte and anything else is a wrong token, for reading and for signing out alike.
    void authorizationHeaderIsReadWhole_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("status");
        QTest::addRow("the token alone") << QByteArray() << QByteArray() << 200;
        // The explicit length of 5 is needed: without it QByteArray would stop at the leading zero
        // byte and the row would hold nothing.
        QTest::addRow("zero byte and junk after the token") << QByteArray() << QByteArray("\0junk", 5) << 401;
        QTest::addRow("zero byte after the token") << QByteArray() << QByteArray("\0", 1) << 401;
        QTest::addRow("zero byte before the token") << QByteArray("\0", 1) << QByteArray() << 401;
    }
    void authorizationHeaderIsReadWhole()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, status);
        DevServerFixture fixture;
        const auto session = fixture.registerUser("bytes@example.com");
        // The parts are joined as std::string objects, which carry their length, so a zero byte in
        // the middle survives. Passing the value on as a C string would cut it off and send a
        // different header.
        const std::string value = "Bearer " + before.toStdString() + session.token + after.toStdString();
        // The request is written out by hand so that the header bytes reach the server unchanged.
        // The empty line at the end closes the header block, and the zero Content-Length lets the
        // same text serve GET and POST.
        const auto send = [&](const char* requestLine) {
            return fixture.rawRequest(std::string(requestLine) + "\r\nHost: 127.0.0.1\r\nAccept: application/json\r\n" +
                                      "Authorization: " + value + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        };
        const auto me = send("GET /api/auth/me HTTP/1.1");
        QCOMPARE(me.status, status);
        QCOMPARE(send("GET /api/characters HTTP/1.1").status, status);
        // The row with the unaltered token ends here. Going on would sign that session out, and
        // the checks below expect a refusal.
        if (status == 200) {
            QCOMPARE(me.body["user"]["id"].get<std::int64_t>(), session.userId);
            return;
        }
        QVERIFY(!me.message().empty());
        // A refused sign-out revokes nothing: the token still works.
        QCOMPARE(send("POST /api/auth/logout HTTP/1.1").status, 401);
        QCOMPARE(fixture.get("/api/auth/me", session.token).status, 200);
    }

    // The expected status separates two cases: 400 when the body cannot be read as a JSON object,
    // and 422 when it is an object whose fields have unusable values.
    void unusableBodiesAnswerWithAMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addRow("malformed JSON") << QByteArray(R"({"email": "a@b.cd", )") << 400;
        QTest::addRow("array") << QByteArray(R"([1, 2, 3])") << 400;
        // This is valid JSON, but its top level is a text and not an object, so it is refused just
        // like the array above.
        QTest::addRow("text") << QByteArray(R"("email")") << 400;
        // The bytes 0xFF and 0xFE never occur in UTF-8, so the text is broken although its braces
        // and quotes match.
        QTest::addRow("invalid UTF-8") << QByteArray("{\"email\":\"\xff\xfe\"}") << 400;
        QTest::addRow("unterminated nesting") << QByteArray(100000, '[') << 400;
        // Complete JSON nested far deeper than any request needs (it would overflow a stack).
        QTest::addRow("deep nesting") << QByteArray("{\"email\":" + QByteArray(200000, '[') + QByteArray(200000, ']') +
                                                    "}")
                                      << 400;
        QTest::addRow("wrong types") << QByteArray(R"({"email": {"a": 1}, "password": [1]})") << 422;
        // 2 * 1024 * 1024 gives 2097152 blanks. The expected status is 400, as for the other
        // unreadable bodies, and not 413.
        QTest::addRow("over the size limit") << QByteArray(2 * 1024 * 1024, ' ') << 400;
    }
    void unusableBodiesAnswerWithAMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DevServerFixture fixture;
        const auto reply = fixture.request("POST", "/api/auth/login", {}, body.toStdString());
        QCOMPARE(reply.status, status);
        QVERIFY(!reply.message().empty());
        // The server is still there.
        QCOMPARE(fixture.get("/api/auth/me").status, 401);
    }

    void unknownPathAnswersJson404()
    {
        DevServerFixture fixture;
        // No token is sent, yet the answer has to be 404 and not 401, so an unknown path is
        // reported as such to callers who are not signed in.
        const auto reply = fixture.get("/api/no-such-thing");
        QCOMPARE(reply.status, 404);
        QVERIFY(!reply.message().empty());
    }

    void demoAccountsAreSeededOnceAndDataSurvivesRestarts()
    {
        DevServerFixture fixture(
            [](DevServerOptions& options) { options.demoAccounts = DevServerOptions::defaultDemoAccounts(); });
        // The log has to show the address and password of the demo account. Passwords of
        // registered accounts follow the opposite rule, checked in
        // passwordsAndTokensAreNeitherStoredNorLoggedInClear.
        QVERIFY(fixture.log().find("demo account: demo@emberhall.local / demo12345") != std::string::npos);
        const auto login =
            fixture.post("/api/auth/login", Json{{"email", "demo@emberhall.local"}, {"password", "demo12345"}});
        QCOMPARE(login.status, 200);
        const auto token = login.body["token"].get<std::string>();
        const auto list = fixture.get("/api/characters", token);
        QCOMPARE(list.body["characters"].size(), std::size_t(5));
        const auto master =
            fixture.post("/api/auth/login", Json{{"email", "master@emberhall.local"}, {"password", "master12345"}});
        QCOMPARE(master.status, 200);
        QCOMPARE(fixture.get("/api/characters", master.body["token"].get<std::string>()).body["characters"].size(),
                 std::size_t(3));
        // Deleting one character leaves a trace to look for after the restart: 5 - 1 = 4. A second
        // seeding would change that count.
        const auto firstId = list.body["characters"][0]["id"].get<std::int64_t>();
        QCOMPARE(fixture.del("/api/characters/" + std::to_string(firstId), token).status, 200);

        // A later start with other demo options seeds nothing and keeps sessions and changes.
        fixture.restart([](DevServerOptions& options) {
            options.demoAccounts = {{"other@emberhall.local", "other12345", "Другой"}};
        });
        QCOMPARE(fixture.get("/api/characters", token).body["characters"].size(), std::size_t(4));
        QCOMPARE(fixture.post("/api/auth/login", Json{{"email", "other@emberhall.local"}, {"password", "other12345"}})
                     .status,
                 422);
        QVERIFY(fixture.log().find("not in this database") != std::string::npos);
    }

    void secondServerOnTheSamePortFailsToStart()
    {
        DevServerFixture fixture;
        // The second server gets a data folder of its own, so the shared port is the only thing
        // the two compete for.
        QTemporaryDir otherData;
        auto options = DevServerFixture::testOptions(otherData.path());
        options.port = fixture.port();
        DevServer second(options);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, second.start());
        // A 401 is enough here: it shows that the first server still answers after the failed
        // start of the second.
        QCOMPARE(fixture.get("/api/auth/me").status, 401);
    }

    void passwordsAndTokensAreNeitherStoredNorLoggedInClear()
    {
        DevServerFixture fixture;
        const auto session = fixture.registerUser("gandalf@istari.org", "you-shall-not-pass");
        QCOMPARE(fixture.get("/api/auth/me", session.token).status, 200);
        {
            auto& database = fixture.server().database();
            // The lock is declared before the statements, so they are destroyed first, while it is
            // still held. The enclosing braces end both before fixture.stop() is called.
            auto lock = database.lock();
            auto users = database.prepare("SELECT password_hash FROM users");
            QVERIFY(users.step());
            const auto hash = users.text(0);
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            QVERIFY(hash.rfind("$argon2id$", 0) == 0);
            QVERIFY(hash.find("you-shall-not-pass") == std::string::npos);
            auto tokens = database.prepare("SELECT token_hash FROM access_tokens");
            QVERIFY(tokens.step());
            QVERIFY(tokens.text(0) != session.token);
            // The check above looks at one row only; this count covers the whole table and must
            // find no row that holds the token as the client knows it.
            auto stored = database.prepare("SELECT COUNT(*) FROM access_tokens WHERE token_hash = ?");
            stored.bindText(1, session.token);
            stored.step();
            QCOMPARE(stored.integer(0), std::int64_t(0));
        }
        // The log is read after the stop, so anything written while stopping is searched as well.
        fixture.stop();
        const auto log = fixture.log();
        // These two matches show that the requests were logged. Without them, the searches for the
        // password and the token would also pass on an empty log.
        QVERIFY(log.find("POST /api/auth/register 201") != std::string::npos);
        QVERIFY(log.find("GET /api/auth/me 200") != std::string::npos);
        QVERIFY(log.find("you-shall-not-pass") == std::string::npos);
        QVERIFY(log.find(session.token) == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(DevServerAuthTest)
#include "devserver_auth_test.moc"
