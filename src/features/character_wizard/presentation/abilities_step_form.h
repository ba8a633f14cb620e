#pragma once

#include "features/character_wizard/presentation/wizard_step_form.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <random>

class AbilityCard;
class EHButton;
class EHStatusBadge;
class EHSwitch;
class EHText;

// The abilities step: point-buy over a budget of 27 points, with a switch that lifts the budget and
// a dice roll (four six-sided dice, the lowest dropped) on each ability. The payload carries the base
// scores; the race's and features' bonuses are only shown.
class AbilitiesStepForm : public WizardStepForm {
    Q_OBJECT
public:
    static constexpr int budget = 27;
    static constexpr int maxScore = 20;

    // The step's numbers with their keys in upper case, in the order the server gave them.
    struct AbilityValues {
        QList<QPair<QString, qint64>> recommended;
        QList<QPair<QString, qint64>> bonuses;
        QList<QPair<QString, QString>> labels; // the six standard labels when the server gave none
    };

    explicit AbilitiesStepForm(const WizardScreenData& screen, QWidget* parent = nullptr);
    ~AbilitiesStepForm() override;

    void setSubmitting(bool submitting) override;

    [[nodiscard]] static AbilityValues normalizeAbilityValues(const Json& data);
    // STR, DEX, CON, INT, WIS, CHA (those present), then every other key in first-seen order.
    [[nodiscard]] static QStringList abilityOrderFor(const AbilityValues& values);
    // The point-buy price of a score; below 8 it is negative (points given back), above 20 it is 0.
    [[nodiscard]] static int abilityCost(qint64 score);
    // The sum of four six-sided dice without the lowest one.
    [[nodiscard]] static int rollFourDropLowest(std::mt19937& generator);

    [[nodiscard]] bool canIncreaseAbility(const QString& key) const;
    // Steps a score by +1 or -1 within 0..20; a rise needs canIncreaseAbility.
    void changeAbility(const QString& key, int step);
    // Sets a rolled score, whatever the budget says (nothing while submitting).
    void rollAbility(const QString& key);
    void setUnlimited(bool unlimited);
    [[nodiscard]] bool isUnlimited() const { return m_unlimited; }

    [[nodiscard]] const QStringList& orderedKeys() const { return m_orderedKeys; }
    [[nodiscard]] qint64 value(const QString& key) const { return m_values.value(key); }
    [[nodiscard]] int totalCost() const;
    [[nodiscard]] int remainingPoints() const { return budget - totalCost(); }
    [[nodiscard]] Json payload() const;

private:
    void refresh();

    QMap<QString, QString> m_labels;
    QStringList m_orderedKeys;
    QMap<QString, qint64> m_values;
    QMap<QString, qint64> m_recommended;
    QMap<QString, qint64> m_bonuses;
    bool m_unlimited = false;
    bool m_submitting = false;
    std::mt19937 m_generator;

    QList<AbilityCard*> m_cards;
    EHStatusBadge* m_points = nullptr;
    EHSwitch* m_switch = nullptr;
    EHText* m_switchSubtitle = nullptr;
    EHButton* m_submit = nullptr;
};
