/*
 * Checks the text a failure gives to a screen (errorText) and to a log line (errorDetail), the
 * Result type, and what runDetached does when a task fails. Failures are built as
 * std::exception_ptr so that table rows can hold exceptions of unrelated types, a thrown int or
 * nothing at all. A detached task may report late, so those tests run the event loop before they
 * finish.
 */
#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/result/result.h"
#include "support/await_task.h"

#include <QTest>

#include <stdexcept>

// QTest::addColumn and QFETCH go through Qt's meta-type system, which has to know
// std::exception_ptr first.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

QCoro::Task<int> failing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    // Not reached, but the co_return makes this function a coroutine: the exception ends up in the
    // task, where otherwise it would be thrown at the caller before a task existed.
    co_return 0;
}

QCoro::Task<int> succeeding()
{
    co_return 1;
}

template <typename E> std::exception_ptr captured(E error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace

// The text each kind of failure shows after a screen's prefix, and the path by which a task that
// nobody awaits still reports its failure.
class ErrorTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForms_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("text");
        QTest::addRow("general") << captured(GeneralFailure(QStringLiteral("boom"))) << "Exception: boom";
        QTest::addRow("state") << captured(StateFailure(QStringLiteral("closed"))) << "Bad state: closed";
        QTest::addRow("format") << captured(FormatFailure(QStringLiteral("not a date")))
                                << "FormatException: not a date";
        QTest::addRow("argument") << captured(ArgumentFailure(QStringLiteral("id"), QStringLiteral("must be positive")))
                                  << "Invalid argument (id): must be positive";
        QTest::addRow("json type") << captured(JsonTypeError(QStringLiteral("expected a text in 'name', found number")))
                                   << "Не удалось прочитать полученные данные.";
        QTest::addRow("own message") << captured(MessageException(QStringLiteral("Сервер недоступен.")))
                                     << "Сервер недоступен.";
        QTest::addRow("standard exception") << captured(std::runtime_error("disk full")) << "disk full";
        QTest::addRow("not an exception") << std::make_exception_ptr(42) << "Unknown error";
        QTest::addRow("nothing") << std::exception_ptr() << QString();
    }
    void textForms()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, text);
        QCOMPARE(errorText(error), text);
        // Rethrowing a null std::exception_ptr is undefined, so the "nothing" row stops here. The
        // thrown int of "not an exception" has no what() and ends in the empty catch-all.
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                // what() carries the same text for code that only knows std::exception.
                QCOMPARE(QString::fromUtf8(e.what()), text);
            } catch (...) {
            }
        }
    }

    // Log lines keep what screens leave out: the detail of unreadable data; other kinds log their text.
    void detailForms_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<QString>("detail");
        QTest::addRow("json type") << captured(JsonTypeError(QStringLiteral("expected a text in 'name', found number")))
                                   << "unreadable data: expected a text in 'name', found number";
        QTest::addRow("state") << captured(StateFailure(QStringLiteral("closed"))) << "Bad state: closed";
        QTest::addRow("standard exception") << captured(std::runtime_error("disk full")) << "disk full";
        QTest::addRow("not an exception") << std::make_exception_ptr(42) << "Unknown error";
        QTest::addRow("nothing") << std::exception_ptr() << QString();
    }
    void detailForms()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(QString, detail);
        QCOMPARE(errorDetail(error), detail);
    }

    void resultCarriesAValueOrAMessage()
    {
        // Both Success and Failure convert to Result, so a function can return either one
        // directly.
        const Result<int> success = Success<int>{7};
        QVERIFY(success.isSuccess());
        QCOMPARE(success.value(), 7);
        const Result<int> failure = Failure{QStringLiteral("Неверный пароль.")};
        QVERIFY(failure.isFailure());
        QCOMPARE(failure.message(), QStringLiteral("Неверный пароль."));
    }

    void detachedTaskReportsItsFailure()
    {
        QStringList reported;
        // The handler keeps a reference to the list, so the list must outlive the task;
        // QTRY_COMPARE runs the event loop until the report is in. The text has the errorText
        // form, and the succeeding task adds no entry.
        runDetached(failing(captured(StateFailure(QStringLiteral("gone")))),
                    [&reported](const QString& text) { reported << text; });
        runDetached(succeeding(), [&reported](const QString& text) { reported << text; });
        QTRY_COMPARE(reported, QStringList{QStringLiteral("Bad state: gone")});
    }

    void detachedTaskWithoutHandlerWarns()
    {
        // Must be set before the task runs. Qt Test fails the test if this exact warning does not
        // come, which makes this line the actual check; the drain below gives a late report time
        // to arrive.
        QTest::ignoreMessage(QtWarningMsg, "detached task failed: Exception: lost");
        runDetached(failing(captured(GeneralFailure(QStringLiteral("lost")))));
        testsupport::drainEvents();
    }
};

QTEST_GUILESS_MAIN(ErrorTextTest)
#include "error_text_test.moc"
