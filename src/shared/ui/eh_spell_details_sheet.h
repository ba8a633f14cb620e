#pragma once

#include "app/theme/app_theme.h"
#include "core/json/json.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class EHGlassCard;

// What the spell details sheet shows of a spell (a JSON object of the ruleset, or a character's
// spell payload): every text trimmed, empty texts absent, already in display form.
struct EHSpellDetails {
    QString title;                        // "name", or "Заклинание"
    QString levelLine;                    // spellLevelMeta of "level"
    QList<QPair<QString, QString>> chips; // caption and value, in display order
    std::optional<QString> materials;     // "required_components"
    QString description;                  // "description", or "Описание не указано."

    // Reads `spell`; `componentLabels` names component codes (a code it lacks is shown by
    // spellComponentLabel).
    [[nodiscard]] static EHSpellDetails read(const Json& spell, const QMap<QString, QString>& componentLabels);
};

// The spell details bottom sheet: a glass card, 16 units from the window's edges, with the spell's
// name and level, a close button, chips for time, distance, duration, components (and
// concentration), the materials and the description, scrolling when taller than the window allows.
class EHSpellDetailsSheet : public QWidget {
    Q_OBJECT
public:
    EHSpellDetailsSheet(const Json& spell, const QMap<QString, QString>& componentLabels, QWidget* parent = nullptr);

    [[nodiscard]] const EHSpellDetails& details() const { return m_details; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

    static constexpr int outerMargin = 16;
    static constexpr int cardInset = 20;
    static constexpr double maxHeightFactor = 0.82;

private:
    void close();

    EHSpellDetails m_details;
    QWidget* m_body = nullptr;
};

// Opens the spell details of `spell` as a modal bottom sheet with a transparent background over the
// window of `context`; completes when the sheet is closed.
QCoro::Task<> showEhSpellDetailsSheet(QWidget* context, QMap<QString, QString> componentLabels, Json spell);
