/*
 * Turns spell levels and component codes into display texts with pure functions that keep no
 * state.
 */
#include "shared/ui/eh_spell_labels.h"

QString spellLevelMeta(qint64 level)
{
    // Zero alone is special; 3 gives "3 уровень".
    return level == 0 ? QStringLiteral("Заговор") : QString::number(level) + QStringLiteral(" уровень");
}

QString spellLevelLabel(qint64 level)
{
    return level == 0 ? QStringLiteral("Заговоры")
                      : QStringLiteral("Заклинания ") + QString::number(level) + QStringLiteral(" уровня");
}

QString spellComponentLabel(const QString& code)
{
    const QString lower = code.toLower();
    if (lower == QLatin1String("verbal")) {
        return QStringLiteral("В");
    }
    if (lower == QLatin1String("somatic")) {
        return QStringLiteral("С");
    }
    if (lower == QLatin1String("material")) {
        return QStringLiteral("М");
    }
    // The code comes back in its own case: "Focus" stays "Focus", not "focus".
    return code;
}
