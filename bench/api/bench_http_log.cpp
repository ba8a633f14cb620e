// Times what the HTTP log costs for a large answer: the line keeps 88 characters of the body, and its
// cost should be of that size too, not of the body's.
//
// The answer is the shared rules catalogue three times over (about 2.7 MB of compact JSON). Printed:
// the median of the log line as the client writes it now, and for comparison the way it was first
// written (copy the whole value with secrets masked, print it whole, fold its white space, keep 88
// characters), plus the parse of the answer itself as a yardstick.
//
//   bench_http_log [path of srd-5.1-definitions.json]

#include "core/api/http_log_interceptor.h"
#include "core/json/json_parse.h"
#include "core/json/json_read.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int runs = 21;

Json maskSecretsByCopy(const Json& value)
{
    if (value.is_object()) {
        Json masked = Json::object();
        for (const auto& [key, member] : value.items()) {
            masked[key] = HttpLogInterceptor::isSecretKey(key) ? Json("***") : maskSecretsByCopy(member);
        }
        return masked;
    }
    if (value.is_array()) {
        Json masked = Json::array();
        for (const auto& element : value) {
            masked.push_back(maskSecretsByCopy(element));
        }
        return masked;
    }
    return value;
}

// The first form of the log's payload, kept here only to measure against.
QString wholeValuePayload(const Json& value)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = jsonread::textForm(maskSecretsByCopy(value));
    text.replace(whiteSpace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.size() > 88) {
        text = text.left(88) + QStringLiteral("...");
    }
    return QStringLiteral(":: ") + text;
}

double medianMs(const std::function<void()>& step)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QStringLiteral(EMBERHALL_SHARED_DATA_DIR "/srd-5.1-definitions.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out << "cannot read " << path << "\n";
        return 1;
    }
    const Json catalogue = Json::parse(file.readAll().toStdString());
    Json answer = Json::object();
    answer["token"] = "secret";
    answer["copies"] = Json::array({catalogue, catalogue, catalogue});
    const std::string wire = answer.dump();

    QString now;
    QString before;
    const double parseMs = medianMs([&] {
        const jsonparse::Outcome parsed = jsonparse::parse(wire);
        if (!parsed.value) {
            qFatal("the answer did not parse");
        }
    });
    const double nowMs = medianMs([&] { now = HttpLogInterceptor::compactPayload(&answer).value_or(QString()); });
    const double beforeMs = medianMs([&] { before = wholeValuePayload(answer); });

    out << "answer: " << wire.size() << " bytes of compact JSON\n";
    out << "parse (depth-checked):        " << QString::number(parseMs, 'f', 3) << " ms\n";
    out << "log line, walking to the cut: " << QString::number(nowMs, 'f', 3) << " ms\n";
    out << "log line, whole value:        " << QString::number(beforeMs, 'f', 3) << " ms\n";
    out << "same line: " << (now == before ? "yes" : "NO") << "\n";
    out << now << "\n";
    return now == before ? 0 : 2;
}
