/*
 * Lets the player set ability scores by buttons or dice, within a point budget that can be
 * switched off, and emits them as the step's payload. The constructor reads the screen data into
 * score, bonus and label maps and creates one card per ability. The form owns all scores; the
 * cards call back into it and display what it hands them. Each change of a score, the limit or the
 * submitting state ends in refresh, which recomputes the remaining points and updates the cards.
 * Code that changes this state elsewhere must call refresh too.
 */
#include "features/character_wizard/presentation/abilities_step_form.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/wizard_card_grid.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_switch.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

using namespace wizardform;

namespace {

constexpr int cardSpacing = 12;
// Width of one card column including the gap beside it: 132 for the card and 12 for cardSpacing.
constexpr int columnUnit = 144;
// Colours the points badge when exactly zero points remain.
const QColor successGreen(0x7B, 0xD8, 0x8F);

// Serves two purposes: the labels used when the server sends none, and the display order applied
// by abilityOrderFor. Reordering the rows reorders the cards.
const std::array<std::pair<const char*, const char*>, 6> standardAbilities{{
    {"STR", "Сила"},
    {"DEX", "Ловкость"},
    {"CON", "Телосложение"},
    {"INT", "Интеллект"},
    {"WIS", "Мудрость"},
    {"CHA", "Харизма"},
}};

// Inserts or replaces `key`, keeping the position it was first seen at.
template <typename T> void put(QList<QPair<QString, T>>& list, const QString& key, const T& value)
{
    for (auto& entry : list) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    list.append({key, value});
}

// Keys that differ only in case merge into one. With "str": 10, "DEX": 12, "STR": 14 the result is
// STR 14, DEX 12: the later value wins, the earlier place stays.
QList<QPair<QString, qint64>> upperIntMap(const Json& value)
{
    QList<QPair<QString, qint64>> map;
    for (const auto& [key, score] : jsonread::asStringIntMap(value)) {
        put(map, key.toUpper(), score);
    }
    return map;
}

// Integer division truncates toward zero, so scores below 10 need their own branch: 7 gives -((11
// - 7) / 2) = -2, where (7 - 10) / 2 would give -1. A score of 15 gives "+2"; a negative number
// brings its own sign.
QString modifierText(qint64 score)
{
    // floor((score - 10) / 2), also for odd scores below 10.
    const qint64 modifier = (score - 10) >= 0 ? (score - 10) / 2 : -((11 - score) / 2);
    return modifier >= 0 ? QStringLiteral("+") + QString::number(modifier) : QString::number(modifier);
}

// A headed glass card: a title over a subtitle, with an item at the right.
EHGlassCard* headedCard(const QString& objectName, const QString& title, EHText* subtitle, QWidget* trailing)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new EHGlassCard();
    card->setObjectName(objectName);
    card->setInset(18);
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new EHText(title, theme.text.titleLarge));
    column->addWidget(subtitle);
    // Adding the column to a layout installed on `content` also gives the texts, created without a
    // parent, their owner. The stretch of 1 hands the spare width to the text, which keeps the
    // trailing item at the right edge.
    row->addLayout(column, 1);
    row->addWidget(trailing, 0, Qt::AlignVCenter);
    card->setContent(content);
    return card;
}

} // namespace

// One ability: its key and label, the dice, the modifier, the score, the total with the bonus, the
// minus and plus buttons and the recommended value and bonus as chips.
class AbilityCard : public EHGlassCard {
public:
    // The label, the recommended value and the bonus are fixed here. Modifier, score and total
    // start empty and appear with the first display call, which the form makes at the end of its
    // own constructor.
    AbilityCard(AbilitiesStepForm* form, const QString& key, const QString& label, qint64 recommended, qint64 bonus)
        : m_key(key)
        , m_bonus(bonus)
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("abilityCard_") + key);
        setInset(14);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);

        auto* top = new QHBoxLayout();
        top->setSpacing(6);
        auto* title = new EHText(key + QLatin1Char(' ') + label, theme.text.labelLarge);
        // These three settings together let a long label be cut off instead of forcing the card
        // wider than its grid column.
        title->setWordWrap(false);
        title->setElide(true);
        title->setMinimumWidth(0);
        top->addWidget(title, 1);
        m_roll = new EHIconButton(QStringLiteral("casino"), QStringLiteral("Бросить кубики"));
        m_roll->setObjectName(QStringLiteral("abilityRoll_") + key);
        m_roll->setAccessibleName(QStringLiteral("Бросить кубики: ") + label);
        m_roll->setDiameter(32);
        m_roll->setColor(theme.palette.primary);
        // Captures the key by value, because the constructor's reference may be gone by the time
        // the button is pressed. The card does not change its score itself; the form does, and
        // answers through display.
        m_roll->setAction(form, [form, key] { form->rollAbility(key); });
        top->addWidget(m_roll);
        column->addLayout(top);

        auto* scoreRow = new QHBoxLayout();
        scoreRow->setSpacing(4);
        m_minus = new EHIconButton(QStringLiteral("remove"), QStringLiteral("Уменьшить"));
        m_minus->setObjectName(QStringLiteral("abilityMinus_") + key);
        m_minus->setAccessibleName(QStringLiteral("Уменьшить: ") + label);
        m_minus->setDiameter(34);
        m_minus->setAction(form, [form, key] { form->changeAbility(key, -1); });
        m_plus = new EHIconButton(QStringLiteral("add"), QStringLiteral("Увеличить"));
        m_plus->setObjectName(QStringLiteral("abilityPlus_") + key);
        m_plus->setAccessibleName(QStringLiteral("Увеличить: ") + label);
        m_plus->setDiameter(34);
        m_plus->setAction(form, [form, key] { form->changeAbility(key, +1); });
        auto* middle = new QVBoxLayout();
        middle->setSpacing(0);
        m_modifier = new EHText(QString(), theme.text.labelLarge.withColor(theme.palette.primary));
        m_modifier->setObjectName(QStringLiteral("abilityModifier_") + key);
        m_modifier->setAlignment(Qt::AlignHCenter);
        m_score = new EHText(QString(), theme.text.displayLarge);
        m_score->setObjectName(QStringLiteral("abilityScore_") + key);
        m_score->setWordWrap(false);
        m_score->setAlignment(Qt::AlignHCenter);
        m_total = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.mutedText));
        m_total->setObjectName(QStringLiteral("abilityTotal_") + key);
        m_total->setWordWrap(false);
        m_total->setAlignment(Qt::AlignHCenter);
        middle->addWidget(m_modifier);
        middle->addWidget(m_score);
        middle->addWidget(m_total);
        scoreRow->addWidget(m_minus, 0, Qt::AlignVCenter);
        scoreRow->addLayout(middle, 1);
        scoreRow->addWidget(m_plus, 0, Qt::AlignVCenter);
        column->addLayout(scoreRow);

        auto* chips = new QWidget();
        auto* chipRow = new EHWrapLayout(chips, 6, 6);
        auto* recommendedChip = new EHStatusBadge(QStringLiteral("Рек."), QString::number(recommended));
        recommendedChip->setCompact(true);
        chipRow->addWidget(recommendedChip);
        // Only a positive bonus gets a chip, but display adds any bonus to the total, including a
        // negative one.
        if (bonus > 0) {
            auto* bonusChip = new EHStatusBadge(QStringLiteral("Бонус"), QStringLiteral("+") + QString::number(bonus));
            bonusChip->setObjectName(QStringLiteral("abilityBonus_") + key);
            bonusChip->setCompact(true);
            chipRow->addWidget(bonusChip);
        }
        column->addWidget(chips);
        setContent(content);
        setAccessibleName(label);
    }

    // The modifier is taken from the bare score and the bonus enters only the total: score 15 with
    // bonus 2 shows "+2", 15 and a total of 17.
    void display(qint64 score, bool canIncrease, bool submitting)
    {
        m_modifier->setText(modifierText(score));
        m_score->setText(QString::number(score));
        m_total->setText(QStringLiteral("Итог ") + QString::number(score + m_bonus));
        // Zero is also the lower bound of the clamp in changeAbility, so the button goes dead
        // exactly where a press would have no effect.
        m_minus->setEnabled(score > 0 && !submitting);
        m_plus->setEnabled(canIncrease && !submitting);
        m_roll->setEnabled(!submitting);
        setAccessibleDescription(QString::number(score));
    }

    [[nodiscard]] const QString& key() const { return m_key; }

private:
    QString m_key;
    qint64 m_bonus;
    EHIconButton* m_roll;
    EHIconButton* m_minus;
    EHIconButton* m_plus;
    EHText* m_modifier;
    EHText* m_score;
    EHText* m_total;
};

// Brings all keys to upper case so that the three maps can be matched with each other and with
// standardAbilities. A label that is not text is replaced by its key.
AbilitiesStepForm::AbilityValues AbilitiesStepForm::normalizeAbilityValues(const Json& data)
{
    AbilityValues values;
    values.recommended = upperIntMap(jsonread::member(data, "recommended"));
    values.bonuses = upperIntMap(jsonread::member(data, "bonuses"));
    // Held in a variable because items() refers to the object it walks through, which has to
    // outlive the loop.
    const Json labels = jsonread::asMap(jsonread::member(data, "abilities"));
    for (const auto& [key, label] : labels.items()) {
        const QString upper = fromStd(key).toUpper();
        put(values.labels, upper, label.is_string() ? fromStd(label.get<std::string>()) : upper);
    }
    // The standard six step in only when no label was read at all; a partial set from the server
    // is not topped up.
    if (values.labels.isEmpty()) {
        for (const auto& [key, label] : standardAbilities) {
            values.labels.append({QString::fromLatin1(key), QString::fromUtf8(label)});
        }
    }
    return values;
}

// Takes the union of the keys in all three maps, so an ability known only from a bonus still gets
// a card. Labels WIS, LCK, STR with a bonus for DEX give STR, DEX, WIS, LCK: the standard ones in
// table order, then the rest as first seen.
QStringList AbilitiesStepForm::abilityOrderFor(const AbilityValues& values)
{
    QStringList seen;
    const auto see = [&seen](const QString& key) {
        if (!seen.contains(key)) {
            seen.append(key);
        }
    };
    for (const auto& entry : values.labels) {
        see(entry.first);
    }
    for (const auto& entry : values.recommended) {
        see(entry.first);
    }
    for (const auto& entry : values.bonuses) {
        see(entry.first);
    }
    QStringList order;
    for (const auto& standard : standardAbilities) {
        const QString key = QString::fromLatin1(standard.first);
        if (seen.contains(key)) {
            order.append(key);
        }
    }
    for (const QString& key : std::as_const(seen)) {
        if (!order.contains(key)) {
            order.append(key);
        }
    }
    return order;
}

// The total price of a score counted from 8, not the price of the last point. Up to 13 each point
// costs one, and below 8 the result is negative: 6 costs -2, which returns two points. From 14 on
// the steps grow, for example 12 - 9 = 3 for going from 15 to 16.
int AbilitiesStepForm::abilityCost(qint64 score)
{
    if (score <= 13) {
        return int(score - 8);
    }
    switch (score) {
    case 14:
        return 7;
    case 15:
        return 9;
    case 16:
        return 12;
    case 17:
        return 15;
    case 18:
        return 19;
    case 19:
        return 24;
    case 20:
        return 30;
    default:
        return 0;
    }
}

// The generator is taken by reference so that its state moves on between rolls. Results lie
// between 3 and 18.
int AbilitiesStepForm::rollFourDropLowest(std::mt19937& generator)
{
    std::uniform_int_distribution<int> die(1, 6);
    std::array<int, 4> dice{die(generator), die(generator), die(generator), die(generator)};
    // Sorting puts the lowest die at index 0, which the sum leaves out: 5, 2, 6, 3 becomes 2, 3,
    // 5, 6 and gives 14. When the lowest value occurs twice, one of the two still counts.
    std::sort(dice.begin(), dice.end());
    return dice[1] + dice[2] + dice[3];
}

// The order matters: the maps are filled first, then the key order and the starting scores derived
// from them, then the widgets, and refresh comes last. The random generator is seeded once per
// form.
AbilitiesStepForm::AbilitiesStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
    , m_generator(std::random_device{}())
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("abilitiesStepForm"));
    const AbilityValues values = normalizeAbilityValues(screen.data);
    for (const auto& [key, label] : values.labels) {
        m_labels.insert(key, label);
    }
    for (const auto& [key, score] : values.recommended) {
        m_recommended.insert(key, score);
    }
    for (const auto& [key, bonus] : values.bonuses) {
        m_bonuses.insert(key, bonus);
    }
    m_orderedKeys = abilityOrderFor(values);
    for (const QString& key : std::as_const(m_orderedKeys)) {
        // Without a recommendation an ability starts at 8, the score that costs nothing.
        // Recommended scores are taken over without a budget check.
        m_values.insert(key, m_recommended.value(key, 8));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_points = new EHStatusBadge(QStringLiteral("Очки"), QString());
    m_points->setObjectName(QStringLiteral("abilityPoints"));
    auto* pointsText = hintText(
        QStringLiteral("Всего 27 очков. Чем выше значение, тем дороже оно стоит, а снижение ниже 8 возвращает очки."));
    layout->addWidget(
        headedCard(QStringLiteral("abilityBudgetCard"), QStringLiteral("Распределение очков"), pointsText, m_points));

    m_switch = new EHSwitch(QStringLiteral("Отключить ограничение"));
    m_switch->setObjectName(QStringLiteral("abilityUnlimitedSwitch"));
    // toggled also fires when code changes the switch, which is why setUnlimited blocks signals
    // around its own setChecked calls.
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { setUnlimited(on); });
    m_switchSubtitle = hintText(QString(), QStringLiteral("abilityUnlimitedSubtitle"));
    layout->addWidget(headedCard(QStringLiteral("abilityUnlimitedCard"), QStringLiteral("Отключить ограничение"),
                                 m_switchSubtitle, m_switch));

    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("abilityGrid"));
    // Adding one gap to the width accounts for the last column having none after it. At 276 the
    // count is 288 / 144 = 2, at 275 it is 1; the clamp keeps it between one and two.
    auto* gridLayout = new WizardCardGrid(
        [](int width) { return std::clamp((width + cardSpacing) / columnUnit, 1, 2); }, cardSpacing, grid);
    for (const QString& key : std::as_const(m_orderedKeys)) {
        auto* card =
            new AbilityCard(this, key, m_labels.value(key, key), m_recommended.value(key, 8), m_bonuses.value(key, 0));
        gridLayout->addWidget(card);
        m_cards.append(card);
    }
    layout->addWidget(grid);

    // The same condition as for the bonus chips, so the note appears when at least one card shows
    // a chip.
    const bool anyBonus = std::any_of(m_bonuses.cbegin(), m_bonuses.cend(), [](qint64 bonus) { return bonus > 0; });
    if (anyBonus) {
        auto* note =
            new EHText(QStringLiteral("Бонусы расы и особенностей будут добавлены автоматически после этого шага."),
                       theme.text.bodyMedium.withColor(theme.palette.mutedText));
        note->setObjectName(QStringLiteral("abilityBonusNote"));
        layout->addWidget(note);
    }

    m_submit = WizardSubmitButton::create();
    // The payload is built at the press, so it carries the scores of that moment.
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
    // Has to follow the creation of the badge, the switch, its subtitle and the cards, since
    // refresh writes to all of them.
    refresh();
}

AbilitiesStepForm::~AbilitiesStepForm() = default;

// The flag is stored before refresh, which reads it to enable or disable the switch and the card
// buttons. Score changes are refused while it is set.
void AbilitiesStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    refresh();
}

// Scores below 8 lower the sum. 15, 15, 15, 8, 8, 8 cost 3 * 9 = 27, and dropping one of the
// eights to 6 brings that to 25.
int AbilitiesStepForm::totalCost() const
{
    int total = 0;
    for (const QString& key : m_orderedKeys) {
        total += abilityCost(m_values.value(key));
    }
    return total;
}

bool AbilitiesStepForm::canIncreaseAbility(const QString& key) const
{
    const qint64 score = m_values.value(key);
    if (score >= maxScore) {
        return false;
    }
    if (m_unlimited) {
        return true;
    }
    // Compares the price of the next point with what is left. With one point left, 8 to 9 (price
    // 1) is allowed and 14 to 15 (9 - 7 = 2) is not. If the budget is already overspent, say by 3,
    // a price of 1 exceeds -3 and the increase is refused.
    return abilityCost(score + 1) - abilityCost(score) <= budget - totalCost();
}

// The budget check looks one point ahead, so `step` is meant to be +1 or -1 as the cards pass it;
// a larger step would be checked for its first point alone.
void AbilitiesStepForm::changeAbility(const QString& key, int step)
{
    if (m_submitting || !m_values.contains(key)) {
        return;
    }
    const qint64 old = m_values.value(key);
    const qint64 next = std::clamp<qint64>(old + step, 0, maxScore);
    // Only increases are tested against the budget, so an overspent player can still lower scores.
    // An unchanged score, as at either bound, returns without a refresh.
    if (next == old || (step > 0 && !canIncreaseAbility(key))) {
        return;
    }
    m_values[key] = next;
    refresh();
}

// Replaces the score without asking the budget, even with the limit on. The remaining points can
// therefore become negative, which refresh shows in the error colour.
void AbilitiesStepForm::rollAbility(const QString& key)
{
    if (m_submitting || !m_values.contains(key)) {
        return;
    }
    m_values[key] = std::clamp<qint64>(rollFourDropLowest(m_generator), 0, maxScore);
    refresh();
}

// Scores stay as they are when the limit comes back on. If they cost more than the budget, the
// player sees negative points and has to lower some before raising others.
void AbilitiesStepForm::setUnlimited(bool unlimited)
{
    if (m_submitting) {
        // The switch is out of reach while submitting; a change from elsewhere is put back.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(m_unlimited);
        return;
    }
    m_unlimited = unlimited;
    // After a click the switch already has the new state and nothing is written. For other callers
    // it is brought in line, with signals blocked so that toggled does not call this method again.
    if (m_switch->isChecked() != unlimited) {
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(unlimited);
    }
    refresh();
}

void AbilitiesStepForm::refresh()
{
    const AppTheme& theme = AppTheme::dark();
    const int remaining = remainingPoints();
    m_points->setValue(QString::number(remaining));
    // Overspent points use the error colour, a budget spent to the last point uses green, and
    // points still to spend pass no colour.
    m_points->setValueColor(remaining < 0    ? std::optional<QColor>(theme.palette.error)
                            : remaining == 0 ? std::optional<QColor>(successGreen)
                                             : std::nullopt);
    m_points->setAccessibleName(QStringLiteral("Очки ") + QString::number(remaining));
    m_switch->setEnabled(!m_submitting);
    m_switchSubtitle->setText(
        m_unlimited ? QStringLiteral("Можно вручную ставить любые значения и использовать броски кубиков.")
                    : QStringLiteral("Работает стандартное ограничение на 27 очков."));
    // All cards are updated, not just the changed one, because points spent on one ability decide
    // whether the others can still be raised.
    for (AbilityCard* card : std::as_const(m_cards)) {
        card->display(m_values.value(card->key()), canIncreaseAbility(card->key()), m_submitting);
    }
}

// Sends the bare scores under their upper-case keys, for example {"abilities": {"STR": 15}}.
// Bonuses are left out; the note on the form tells the player they are added after this step.
Json AbilitiesStepForm::payload() const
{
    Json abilities = Json::object();
    for (const QString& key : m_orderedKeys) {
        abilities[toStd(key)] = m_values.value(key);
    }
    // The inner braces form a key and value pair, which makes the result an object with one
    // member.
    return Json{{"abilities", abilities}};
}
