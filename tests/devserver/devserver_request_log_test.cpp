#include "devserver_fixture.h"

#include "http/dev_request_log.h"

#include <QTest>

// The request log writes outside input (paths, methods, failure texts) to a terminal: nothing of it
// may reach the terminal as a control character, raw or UTF-8 encoded, nor forge a line.
class DevServerRequestLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void printable_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("plain path") << QByteArray("/api/characters/12") << QByteArray("/api/characters/12");
        QTest::addRow("Cyrillic kept") << QByteArray("/api/лобби") << QByteArray("/api/лобби");
        QTest::addRow("line break") << QByteArray("/a\r\nGET /forged 200") << QByteArray("/a\\x0D\\x0AGET /forged 200");
        QTest::addRow("escape sequence") << QByteArray("/\x1B[2J") << QByteArray("/\\x1B[2J");
        QTest::addRow("delete") << QByteArray("/\x7F") << QByteArray("/\\x7F");
        QTest::addRow("raw 8-bit CSI") << QByteArray("/\x9B") + "31m" << QByteArray("/\\x9B31m");
        QTest::addRow("every raw C1 byte") << QByteArray("\x80\x85\x9F") << QByteArray("\\x80\\x85\\x9F");
        QTest::addRow("UTF-8 encoded C1 control") << QByteArray("/\xC2\x9B") + "0m" << QByteArray("/\\xC2\\x9B0m");
        QTest::addRow("U+00A0 is no control") << QByteArray("/\xC2\xA0") << QByteArray("/\xC2\xA0");
        QTest::addRow("cut sequence at the end") << QByteArray("/\xD0") << QByteArray("/\\xD0");
        QTest::addRow("overlong slash") << QByteArray("/\xC0\xAF") << QByteArray("/\\xC0\\xAF");
        QTest::addRow("surrogate") << QByteArray("/\xED\xA0\x80") << QByteArray("/\\xED\\xA0\\x80");
        QTest::addRow("backslash cannot forge an escape") << QByteArray("/\\x41") << QByteArray("/\\\\x41");
        QTest::addRow("zero byte") << QByteArray("/a\0b", 4) << QByteArray("/a\\x00b");
    }
    void printable()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const std::string result = DevRequestLog::printable(input.toStdString());
        QCOMPARE(QByteArray::fromStdString(result), expected);
    }

    void longTextIsCutOnACharacterBoundary()
    {
        std::string text;
        for (int index = 0; index < 400; ++index) {
            text += "ж";
        }
        const std::string result = DevRequestLog::printable(text);
        QVERIFY(result.size() < 310);
        QVERIFY(result.size() >= 300);
        QCOMPARE(result.substr(result.size() - 3), std::string("..."));
        // Every "ж" is whole: an even number of bytes before the dots.
        QCOMPARE((result.size() - 3) % 2, std::size_t(0));
        QVERIFY(result.find("\\x") == std::string::npos);
    }

    void requestLineEscapesWhatThePathCarries()
    {
        DevServerFixture fixture;
        // The path arrives percent-encoded and the server decodes it: a raw CSI byte, the UTF-8
        // form of one, a line break and a stray continuation byte.
        const auto reply = fixture.rawRequest("GET /api/x%9B31m%C2%9B0m%0D%0Afake%80 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                              "Connection: close\r\n\r\n");
        QCOMPARE(reply.status, 404);
        fixture.stop();
        const std::string log = fixture.log();
        const auto start = log.find(" GET /api/x");
        QVERIFY2(start != std::string::npos, log.c_str());
        const std::string line = log.substr(start, log.find('\n', start) - start);
        QCOMPARE(QByteArray::fromStdString(line.substr(0, line.find(" 404 "))),
                 QByteArray(" GET /api/x\\x9B31m\\xC2\\x9B0m\\x0D\\x0Afake\\x80"));
    }
};

QTEST_GUILESS_MAIN(DevServerRequestLogTest)
#include "devserver_request_log_test.moc"
