// Times the printed sheet, from the character to the finished PDF in memory (both layout runs, the
// painting and the font subsets): the level-5 wizard of the tests' fixture, the sample caster, and a
// large character (20 class levels, 400 spells, 300 inventory entries). Prints the median and
// percentiles in milliseconds and the page count of each.
// Usage: bench_character_sheet_pdf [rounds] [folder to also write the PDFs to]

#include "sheet_sample.h"

#include "features/character_sheet/character_fixture.h"
#include "features/character_sheet/presentation/character_sheet_pdf.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QPdfWriter>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::clamp(p * double(values.size() - 1), 0.0, double(values.size() - 1)));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QTextStream out(stdout);

    const std::vector<std::pair<QString, CharacterDetail>> characters = {
        {QStringLiteral("level-5 wizard"), CharacterDetail::fromJson(fixture::character())},
        {QStringLiteral("sample caster"), CharacterDetail::fromJson(sheetsample::caster(7))},
        {QStringLiteral("large character"), CharacterDetail::fromJson(sheetsample::large(20))},
    };
    for (const auto& [label, character] : characters) {
        std::vector<double> times;
        int pages = 0;
        qint64 bytes = 0;
        for (int round = 0; round < rounds; ++round) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            QElapsedTimer timer;
            timer.start();
            {
                QPdfWriter writer(&buffer);
                CharacterSheetPdf pdf(character);
                pages = pdf.render(writer);
            }
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            bytes = buffer.size();
        }
        out << label << ": " << pages << " pages, " << bytes / 1024 << " KiB; median "
            << QString::number(percentile(times, 0.5), 'f', 1) << " ms, p90 "
            << QString::number(percentile(times, 0.9), 'f', 1) << " ms, max "
            << QString::number(percentile(times, 1.0), 'f', 1) << " ms over " << rounds << " rounds" << Qt::endl;
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            CharacterSheetPdf pdf(character);
            const QString path = QDir(folder).filePath(QString(label).replace(QLatin1Char(' '), QLatin1Char('_')) +
                                                       QStringLiteral(".pdf"));
            out << (pdf.write(path) ? "wrote " : "FAILED ") << path << Qt::endl;
        }
    }
    return 0;
}
