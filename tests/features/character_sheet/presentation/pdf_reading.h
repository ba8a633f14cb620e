#pragma once

// Reading a printed sheet back with poppler's tools (pdftotext, pdfinfo), and what of a character
// its text lacks.

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/character_sheet_format.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QtDebug>

#include <cmath>

namespace pdfreading {

// What `tool` printed; empty (with a warning) when it did not run or failed.
inline QString runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << tool << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text with its layout kept: what stands side by side on the page stays on one line.
inline QString layoutText(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

// The page count pdfinfo reads from the file; -1 when it cannot.
inline int pagesOf(const QString& pdf)
{
    const QString info = runTool(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Everything of `c` the printed text lacks, each named: the name, the six scores (in table order, each
// beside its modifier), every spell, slot count, feature, attack, item (with its state on its line
// when it can be equipped), the money and the background texts.
inline QStringList missingFromSheet(const CharacterDetail& c, const QString& text)
{
    QStringList missing;
    const QString flat = text.simplified();
    const auto need = [&](const QString& what) {
        if (!flat.contains(what.simplified())) {
            missing << what;
        }
    };
    need(c.name);
    QStringList scores;
    QStringList readable;
    for (const QString& key : CharacterSheetFormat::abilityKeys()) {
        const qint64 score = c.abilities.value(key, 10);
        const qint64 modifier = qint64(std::floor((double(score) - 10) / 2.0));
        scores << QString::number(score) << QRegularExpression::escape(CharacterSheetFormat::signedNumber(modifier));
        readable << QStringLiteral("%1 %2").arg(score).arg(CharacterSheetFormat::signedNumber(modifier));
    }
    if (!QRegularExpression(scores.join(QStringLiteral("\\s+"))).match(text).hasMatch()) {
        missing << QStringLiteral("scores ") + readable.join(QStringLiteral(", "));
    }
    for (const CharacterSpell& spell : c.spells) {
        need(spell.name);
    }
    for (auto it = c.spellSlotRows.cbegin(); it != c.spellSlotRows.cend(); ++it) {
        if (it->total > 0) {
            need(QStringLiteral("всего %1, потрачено %2").arg(it->total).arg(it->used));
        }
    }
    for (const CharacterFeature& feature : c.features) {
        need(feature.name);
    }
    for (const CharacterAttackRow& attack : c.attackRows) {
        need(attack.name);
    }
    for (const CharacterInventoryGroup& group : c.inventoryGroups) {
        for (const CharacterInventoryEntry& entry : group.entries) {
            need(entry.item.name);
            if (!entry.canEquip() && !entry.equipped) {
                continue;
            }
            const QString state = entry.equipped ? QStringLiteral("Экипировано") : QStringLiteral("Не надето");
            const QRegularExpression line(QRegularExpression::escape(entry.item.name) + QStringLiteral("[^\\n]*") +
                                          state);
            if (!line.match(text).hasMatch()) {
                missing << entry.item.name + QStringLiteral(": ") + state;
            }
        }
    }
    if (CharacterSheetFormat::hasMoney(c.money)) {
        need(CharacterSheetFormat::formatMoney(c.money));
    }
    for (const std::optional<QString>& story : {c.background, c.personalityTraits, c.ideals, c.bonds, c.flaws}) {
        if (story && !story->trimmed().isEmpty()) {
            need(*story);
        }
    }
    return missing;
}

} // namespace pdfreading
