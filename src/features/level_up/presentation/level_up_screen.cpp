/*
 * Shows a running level-up as one form per step and sends the answer the player puts together.
 * LevelUpScreen follows the controller: changed() leads to applyState(), which picks the loading,
 * retry or view page and builds a new LevelUpView only when the step's key differs. The view
 * chooses a form by the screen's "type"; the form keeps the choices, builds the payload and calls
 * the submit function, which leads back to the controller. In forms with a Continue button, a
 * click changes the stored choice first, and refresh() then brings widgets and button into line
 * with it.
 */
#include "features/level_up/presentation/level_up_screen.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/json/json_read.h"
#include "features/level_up/application/level_up_controller.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_progress_stepper.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace levelupscreen {

namespace {

using Submit = std::function<void(Json payload)>;

constexpr int pagePadding = 16;

const AppTheme& theme()
{
    return AppTheme::dark();
}

// Anything but an array gives an empty list. An element that is no object stays in as an empty
// object, so [{"id": 1}, 7] gives two entries.
QList<Json> elements(const Json& screen, std::string_view key)
{
    QList<Json> list;
    const Json& array = jsonread::member(screen, key);
    if (array.is_array()) {
        for (const Json& element : array) {
            list.append(levelUpMap(element));
        }
    }
    return list;
}

QString textOf(const Json& object, std::string_view key)
{
    const Json& value = jsonread::member(object, key);
    return value.is_null() ? QString() : jsonread::textForm(value);
}

qint64 intOf(const Json& object, std::string_view key)
{
    return jsonread::toInt(jsonread::member(object, key));
}

QString checkboxStyle()
{
    const AppPalette& p = theme().palette;
    return QStringLiteral(
               "QCheckBox { color: %1; spacing: 10px; }"
               "QCheckBox:disabled { color: %2; }"
               "QCheckBox::indicator { width: 18px; height: 18px; border: 1px solid %3; border-radius: 4px; }"
               "QCheckBox::indicator:checked { background: %3; }"
               "QCheckBox:focus { outline: none; }")
        .arg(p.lightText.name(), p.mutedText.name(), p.primary.name());
}

// A checkbox with a title and, when there is one, a muted subtitle under it.
QWidget* checkLine(QCheckBox* box, const QString& subtitle)
{
    auto* line = new QWidget();
    auto* column = new QVBoxLayout(line);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    box->setStyleSheet(checkboxStyle());
    box->setFont(theme().text.bodyLarge.font());
    column->addWidget(box);
    if (!subtitle.trimmed().isEmpty()) {
        auto* text = new EHText(subtitle, theme().text.bodyMedium.withColor(theme().palette.mutedText));
        text->setWordWrap(true);
        // 28 is the indicator's 18 px plus the 10 px spacing from checkboxStyle(), which puts the
        // subtitle under the name and not under the box. Change the three together.
        text->setContentsMargins(28, 0, 0, 0);
        column->addWidget(text);
    }
    return line;
}

// A fixed line: an icon and a name.
QWidget* iconLine(const QString& icon, const QString& name)
{
    auto* line = new QWidget();
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    auto* mark = new QLabel();
    mark->setPixmap(AppIcons::pixmap(icon, 20, theme().palette.primary));
    row->addWidget(mark);
    row->addWidget(new EHText(name, theme().text.bodyLarge), 1);
    return line;
}

EHButton* continueButton()
{
    auto* button = new EHButton(QStringLiteral("Продолжить"), EHButtonVariant::primary);
    button->setObjectName(QStringLiteral("levelUpContinue"));
    button->setIconName(QStringLiteral("arrow_forward"));
    return button;
}

} // namespace

// The form of one step. Its choices live here and are dropped with it when the step changes.
class StepForm : public QWidget {
public:
    explicit StepForm(Submit submit)
        : m_submit(std::move(submit))
    {
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(8);
    }

protected:
    // Call it last in the constructor of the concrete form. refresh() uses the virtual methods,
    // and during construction these resolve to the class whose constructor is running, so a call
    // from a base class would miss the overrides. The groups, levels or abilities they read must
    // be filled by then as well.
    void addContinue()
    {
        m_continue = continueButton();
        m_continue->setAction(this, [this] {
            // Asked again at the press, so payload() may rely on a complete answer; AsiForm
            // dereferences its optionals on that ground.
            if (isComplete()) {
                m_submit(payload());
            }
        });
        m_layout->addSpacing(8);
        m_layout->addWidget(m_continue, 0, Qt::AlignLeft);
        refresh();
    }
    void refresh()
    {
        // First, because it may change the choice itself: AsiForm drops abilities that are no
        // longer offered, and isComplete() must judge what is left.
        refreshChoices();
        if (m_continue) {
            m_continue->setEnabled(isComplete());
        }
    }
    virtual void refreshChoices() {}
    [[nodiscard]] virtual bool isComplete() const { return true; }
    [[nodiscard]] virtual Json payload() const { return Json::object(); }

    Submit m_submit;
    QVBoxLayout* m_layout;
    EHButton* m_continue = nullptr;
};

// Each class is a card whose press submits at once, so there is no stored choice and no Continue
// button. A second press while the first is being sent does nothing, because the controller
// ignores it.
class ChooseClassForm : public StepForm {
public:
    ChooseClassForm(const Json& screen, Submit submit)
        : StepForm(std::move(submit))
    {
        for (const Json& klass : elements(screen, "classes")) {
            const qint64 id = intOf(klass, "id");
            auto* card = new EHChoiceCard();
            card->setObjectName(QStringLiteral("levelUpClass_%1").arg(id));
            card->setInset(16);
            auto* content = new QWidget();
            auto* row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            auto* texts = new QVBoxLayout();
            texts->addWidget(new EHText(textOf(klass, "name"), theme().text.titleLarge));
            const QString description = textOf(klass, "description");
            if (!description.isEmpty()) {
                auto* subtitle = new EHText(description, theme().text.bodyMedium.withColor(theme().palette.mutedText));
                subtitle->setWordWrap(true);
                texts->addWidget(subtitle);
            }
            row->addLayout(texts, 1);
            const bool current = jsonread::flag(jsonread::member(klass, "current"));
            // A class marked current shows the level it would reach: current_level 3 gives "Ур.
            // 4". For other classes current_level isn't read.
            auto* level =
                new EHText(current ? QStringLiteral("Ур. ") + QString::number(intOf(klass, "current_level") + 1)
                                   : QStringLiteral("Новый класс"),
                           theme().text.labelLarge.withColor(theme().palette.primary));
            level->setObjectName(QStringLiteral("levelUpClassLevel"));
            row->addWidget(level, 0, Qt::AlignVCenter);
            card->setContent(content);
            card->setAccessibleName(textOf(klass, "name"));
            card->setAction(this, [this, id] { m_submit(Json{{"class_id", id}}); });
            m_layout->addWidget(card);
        }
    }
};

// Check lines over a list of ids, in the order they were chosen.
class ChoiceForm : public StepForm {
protected:
    using StepForm::StepForm;

    // Makes one tickable line and registers its box under the id. The handler listens to clicked,
    // which fires for the user's action but not for setChecked(), so refreshChoices() can set the
    // boxes without calling toggle() again.
    QCheckBox* addChoice(qint64 id, const QString& name, const QString& subtitle)
    {
        auto* box = new QCheckBox(name);
        box->setObjectName(QStringLiteral("levelUpChoice_%1").arg(id));
        m_boxes.insert(id, box);
        QObject::connect(box, &QCheckBox::clicked, this, [this, id](bool checked) {
            toggle(id, checked);
            refresh();
        });
        m_layout->addWidget(checkLine(box, subtitle));
        return box;
    }
    // Removing first keeps an id from appearing twice and sends a re-ticked one to the end:
    // ticking 3 and 5, then clearing and ticking 3 again gives [5, 3].
    virtual void toggle(qint64 id, bool checked)
    {
        m_selected.removeAll(id);
        if (checked) {
            m_selected.append(id);
        }
    }
    [[nodiscard]] virtual bool canAdd(qint64 id) const
    {
        Q_UNUSED(id)
        return true;
    }
    // m_selected decides and the boxes follow, so a tick that toggle() didn't take over is undone
    // here. A chosen box stays enabled even at the limit, since otherwise it couldn't be cleared
    // to choose another.
    void refreshChoices() override
    {
        for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
            const bool chosen = m_selected.contains(it.key());
            it.value()->setChecked(chosen);
            it.value()->setEnabled(chosen || canAdd(it.key()));
        }
    }
    [[nodiscard]] Json selectedIds() const
    {
        // Starts as an array, so no choice is sent as [] and not as null.
        Json ids = Json::array();
        for (const qint64 id : m_selected) {
            ids.push_back(id);
        }
        return ids;
    }

    QList<qint64> m_selected;
    QMap<qint64, QCheckBox*> m_boxes;
};

// Shows the required features as fixed lines and offers each choice group as boxes that act like
// radio buttons. The fixed ones are for reading and aren't part of the payload.
class FeaturesForm : public ChoiceForm {
public:
    FeaturesForm(const Json& screen, Submit submit)
        : ChoiceForm(std::move(submit))
    {
        for (const Json& feature : elements(screen, "required")) {
            m_layout->addWidget(iconLine(QStringLiteral("check_circle"), textOf(feature, "name")));
        }
        for (const Json& group : elements(screen, "choice_groups")) {
            QList<qint64> ids;
            for (const Json& option : elements(group, "options")) {
                const qint64 id = intOf(option, "id");
                ids.append(id);
                addChoice(id, textOf(option, "name"), QString());
            }
            m_groups.append(ids);
        }
        addContinue();
    }

private:
    // Clears the whole group and adds the clicked id, whichever way the box went. In a group [4,
    // 5] with 5 chosen, a click on 4 leaves [4]; a second click unticks the box, yet 4 is stored
    // again and refresh() restores the tick.
    void toggle(qint64 id, bool checked) override
    {
        Q_UNUSED(checked)
        // One choice per group; ticking the chosen one again keeps it.
        for (const QList<qint64>& group : m_groups) {
            if (group.contains(id)) {
                for (const qint64 other : group) {
                    m_selected.removeAll(other);
                }
            }
        }
        m_selected.append(id);
    }
    // Each group needs a choice: with [1, 2] and [3, 4], choosing 2 isn't enough, 2 and 3 are.
    // Without groups, Continue is enabled from the start and sends an empty list.
    [[nodiscard]] bool isComplete() const override
    {
        for (const QList<qint64>& group : m_groups) {
            const bool chosen =
                std::any_of(group.cbegin(), group.cend(), [this](qint64 id) { return m_selected.contains(id); });
            if (!chosen) {
                return false;
            }
        }
        return true;
    }
    [[nodiscard]] Json payload() const override { return Json{{"selected_feature_ids", selectedIds()}}; }

    QList<QList<qint64>> m_groups;
};

// Lists the spells by level, each with its own limit and counter. The one m_selected holds the ids
// of all levels and the Level entries tell which belongs where, so limits, counters and payload
// are worked out from the two together.
class SpellsForm : public ChoiceForm {
public:
    SpellsForm(const Json& screen, Submit submit)
        : ChoiceForm(std::move(submit))
    {
        const Json& limits = jsonread::member(screen, "limits");
        for (const Json& level : elements(screen, "levels")) {
            Level entry;
            entry.level = intOf(level, "level");
            // A level without a limit gets 0: its boxes stay disabled and it counts as complete,
            // so it doesn't block Continue.
            entry.limit = LevelUpScreen::spellLimit(limits, entry.level);
            auto* head = new QWidget();
            auto* row = new QHBoxLayout(head);
            row->setContentsMargins(0, 8, 0, 0);
            row->addWidget(new EHText(entry.level == 0 ? QStringLiteral("Заговоры")
                                                       : QStringLiteral("Заклинания ") + QString::number(entry.level) +
                                                             QStringLiteral(" уровня"),
                                      theme().text.titleLarge),
                           1);
            entry.counter = new EHText(QString(), theme().text.labelLarge.withColor(theme().palette.primary));
            entry.counter->setObjectName(QStringLiteral("levelUpSpellCount_%1").arg(entry.level));
            row->addWidget(entry.counter);
            m_layout->addWidget(head);
            for (const Json& spell : elements(level, "spells")) {
                const qint64 id = intOf(spell, "id");
                entry.ids.append(id);
                addChoice(id, textOf(spell, "name"), textOf(spell, "description"));
            }
            // Appended after the loop because the list takes a copy; ids added to entry later
            // would be missing from it.
            m_levels.append(entry);
        }
        addContinue();
    }

private:
    struct Level {
        qint64 level = 0;
        qint64 limit = 0;
        QList<qint64> ids;
        EHText* counter = nullptr;
    };

    [[nodiscard]] qint64 chosenIn(const Level& level) const
    {
        return std::count_if(level.ids.cbegin(), level.ids.cend(),
                             [this](qint64 id) { return m_selected.contains(id); });
    }
    // With a limit of 2 and one spell chosen, 1 < 2 lets the level's other boxes be ticked; after
    // the second, 2 < 2 is false and they are disabled. Other levels aren't affected.
    [[nodiscard]] bool canAdd(qint64 id) const override
    {
        for (const Level& level : m_levels) {
            if (level.ids.contains(id)) {
                return chosenIn(level) < level.limit;
            }
        }
        return false;
    }
    // Adds the counters to the box update; they read "1 / 2" after one of two choices. The call
    // from addContinue() gives them their first text, as they are created empty.
    void refreshChoices() override
    {
        ChoiceForm::refreshChoices();
        for (const Level& level : m_levels) {
            level.counter->setText(QString::number(chosenIn(level)) + QStringLiteral(" / ") +
                                   QString::number(level.limit));
        }
    }
    [[nodiscard]] bool isComplete() const override
    {
        return std::all_of(m_levels.cbegin(), m_levels.cend(),
                           [this](const Level& level) { return chosenIn(level) == level.limit; });
    }
    // Groups the ids by level under text keys, for example {"0": [12], "1": [3, 8]}. Within a
    // level they follow the server's list, not the order of ticking, and a level without a choice
    // is sent as an empty array.
    [[nodiscard]] Json payload() const override
    {
        Json selected = Json::object();
        for (const Level& level : m_levels) {
            Json ids = Json::array();
            for (const qint64 id : level.ids) {
                if (m_selected.contains(id)) {
                    ids.push_back(id);
                }
            }
            selected[std::to_string(level.level)] = ids;
        }
        return Json{{"selected_spells", selected}};
    }

    QList<Level> m_levels;
};

// Fixed languages are shown for reading and don't count towards select_count; the player ticks
// exactly that many of the options.
class LanguagesForm : public ChoiceForm {
public:
    LanguagesForm(const Json& screen, Submit submit)
        : ChoiceForm(std::move(submit))
        , m_count(intOf(screen, "select_count"))
    {
        for (const Json& language : elements(screen, "fixed")) {
            m_layout->addWidget(iconLine(QStringLiteral("check"), textOf(language, "name")));
        }
        for (const Json& option : elements(screen, "options")) {
            addChoice(intOf(option, "id"), textOf(option, "name"), textOf(option, "description"));
        }
        addContinue();
    }

private:
    [[nodiscard]] bool canAdd(qint64) const override { return m_selected.size() < m_count; }
    // With select_count 2, the form is complete at two choices, when canAdd() also disables the
    // unticked boxes. With 0 the boxes are disabled from the start and Continue is enabled at
    // once.
    [[nodiscard]] bool isComplete() const override { return m_selected.size() == m_count; }
    [[nodiscard]] Json payload() const override { return Json{{"selected_language_ids", selectedIds()}}; }

    qint64 m_count;
};

// Raises one ability by 2 or two abilities by 1. The mode and both choices are kept as members,
// and the two dropdowns are rebuilt from them after each change, because a new mode or first
// ability alters what the lists may offer.
class AsiForm : public StepForm {
public:
    AsiForm(const Json& screen, Submit submit)
        : StepForm(std::move(submit))
    {
        for (const Json& ability : elements(screen, "abilities")) {
            m_abilities.append({textOf(ability, "id"), textOf(ability, "label"), intOf(ability, "value")});
        }
        auto* modes = new QWidget();
        auto* row = new QHBoxLayout(modes);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        m_one = new EHButton(QStringLiteral("+2 к одной"), EHButtonVariant::primary);
        m_one->setObjectName(QStringLiteral("levelUpModeOne"));
        m_two = new EHButton(QStringLiteral("+1 к двум"), EHButtonVariant::ghost);
        m_two->setObjectName(QStringLiteral("levelUpModeTwo"));
        m_one->setAction(this, [this] { setMode(QStringLiteral("one")); });
        m_two->setAction(this, [this] { setMode(QStringLiteral("two")); });
        row->addWidget(m_one);
        row->addWidget(m_two);
        row->addStretch(1);
        m_layout->addWidget(modes);
        m_first = new EHDropdown(QStringLiteral("Характеристика"));
        m_first->setObjectName(QStringLiteral("levelUpStatOne"));
        m_second = new EHDropdown(QStringLiteral("Вторая характеристика"));
        m_second->setObjectName(QStringLiteral("levelUpStatTwo"));
        QObject::connect(m_first, &EHDropdown::chosen, this, [this](const QVariant& value) {
            m_statOne = value.toString();
            refresh();
        });
        QObject::connect(m_second, &EHDropdown::chosen, this, [this](const QVariant& value) {
            m_statTwo = value.toString();
            refresh();
        });
        m_layout->addWidget(m_first);
        m_layout->addWidget(m_second);
        addContinue();
    }

private:
    struct Ability {
        QString id;
        QString label;
        qint64 value = 0;
    };

    void setMode(const QString& mode)
    {
        m_mode = mode;
        refresh();
    }
    // Keeps the result at 20 or below: +2 allows a value up to 18 (18 + 2 = 20), +1 up to 19 (19 +
    // 1 = 20). An ability at 19 is thus offered in mode "two" but not in "one", and one at 20 in
    // neither.
    [[nodiscard]] QList<Ability> eligible() const
    {
        const qint64 cap = m_mode == QLatin1String("one") ? 18 : 19;
        QList<Ability> list;
        for (const Ability& ability : m_abilities) {
            if (ability.value <= cap) {
                list.append(ability);
            }
        }
        return list;
    }
    static bool holds(const QList<Ability>& list, const std::optional<QString>& id)
    {
        return id && std::any_of(list.cbegin(), list.cend(), [&id](const Ability& a) { return a.id == *id; });
    }
    // Repairs the choices first, then redraws. The first choice must be settled before the second
    // is checked, since the second may not equal it and its list leaves that ability out.
    void refreshChoices() override
    {
        const QList<Ability> offered = eligible();
        // Falls back to the first ability offered, so mode "one" can be sent at once; with none
        // offered it stays empty and isComplete() is false. Switching to "one" with a 19 chosen
        // also ends here, as 19 is over that mode's cap.
        if (!holds(offered, m_statOne)) {
            m_statOne = offered.isEmpty() ? std::nullopt : std::optional<QString>(offered.first().id);
        }
        // The second choice gets no default, so in mode "two" Continue waits until the player
        // picks one. Making the second ability the first clears it here.
        if (!holds(offered, m_statTwo) || m_statTwo == m_statOne) {
            m_statTwo.reset();
        }
        m_one->setVariant(m_mode == QLatin1String("one") ? EHButtonVariant::primary : EHButtonVariant::ghost);
        m_two->setVariant(m_mode == QLatin1String("two") ? EHButtonVariant::primary : EHButtonVariant::ghost);
        m_first->clear();
        m_second->clear();
        for (const Ability& ability : offered) {
            const QString label =
                ability.label + QStringLiteral(" (") + QString::number(ability.value) + QLatin1Char(')');
            m_first->addEntry(label, ability.id);
            if (!m_statOne || ability.id != *m_statOne) {
                m_second->addEntry(label, ability.id);
            }
        }
        m_first->choose(m_statOne ? QVariant(*m_statOne) : QVariant());
        m_second->choose(m_statTwo ? QVariant(*m_statTwo) : QVariant());
        m_second->setVisible(m_mode == QLatin1String("two"));
    }
    [[nodiscard]] bool isComplete() const override
    {
        return m_statOne.has_value() && (m_mode == QLatin1String("one") || m_statTwo.has_value());
    }
    // The keys depend on the mode: "stat" for one ability, "stat_one" and "stat_two" for two. The
    // optionals are dereferenced without a test, so call it only when isComplete() is true.
    [[nodiscard]] Json payload() const override
    {
        if (m_mode == QLatin1String("one")) {
            return Json{{"mode", "one"}, {"stat", toStd(*m_statOne)}};
        }
        return Json{{"mode", "two"}, {"stat_one", toStd(*m_statOne)}, {"stat_two", toStd(*m_statTwo)}};
    }

    QList<Ability> m_abilities;
    QString m_mode = QStringLiteral("one");
    std::optional<QString> m_statOne;
    std::optional<QString> m_statTwo;
    EHButton* m_one = nullptr;
    EHButton* m_two = nullptr;
    EHDropdown* m_first = nullptr;
    EHDropdown* m_second = nullptr;
};

// One step of a running level-up, or the finish card.
class LevelUpView : public EHScrollArea {
public:
    LevelUpView(const LevelUpState& state, Submit submit, std::function<void()> close)
    {
        setObjectName(QStringLiteral("levelUpView"));
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        // With no level-up running, steps and screen are left unread. This branch hands over its
        // content itself, since it returns before the setContent() at the end.
        if (!state.active) {
            auto* card = new EHGlassCard();
            card->setObjectName(QStringLiteral("levelUpFinished"));
            card->setInset(24);
            auto* content = new QWidget();
            auto* inner = new QVBoxLayout(content);
            inner->addWidget(new EHText(QStringLiteral("Повышение уровня завершено."), theme().text.titleLarge));
            auto* back = new EHButton(QStringLiteral("Вернуться"), EHButtonVariant::primary);
            back->setObjectName(QStringLiteral("levelUpBack"));
            back->setAction(this, std::move(close));
            inner->addWidget(back, 0, Qt::AlignHCenter);
            card->setContent(content);
            layout->addStretch(1);
            layout->addWidget(card, 0, Qt::AlignHCenter);
            layout->addStretch(1);
            setContent(column);
            return;
        }
        layout->addWidget(new EHText(QStringLiteral("Повышение уровня"), theme().text.headlineMedium));
        auto* who = new EHText(state.name + QStringLiteral(" · осталось ") + QString::number(state.pendingLevelUps),
                               theme().text.bodyLarge.withColor(theme().palette.mutedText));
        who->setObjectName(QStringLiteral("levelUpWho"));
        layout->addWidget(who);
        auto* stepper = new EHProgressStepper();
        stepper->setObjectName(QStringLiteral("levelUpStepper"));
        QList<EHProgressStep> steps;
        for (const LevelUpStep& step : state.steps) {
            // A state other than the two names tested here is shown as pending.
            const EHProgressStepState shown = step.state == QLatin1String("completed") ? EHProgressStepState::completed
                                              : step.state == QLatin1String("active")  ? EHProgressStepState::active
                                                                                       : EHProgressStepState::pending;
            steps.append({LevelUpScreen::stepLabel(step.id), shown});
        }
        stepper->setSteps(steps);
        layout->addWidget(stepper);

        // An absent screen becomes an empty object without a type; that matches no form and ends
        // in the unknown-step notice.
        const Json screen = state.screen.value_or(Json::object());
        const QString type = textOf(screen, "type");
        QWidget* form = nullptr;
        // The form follows the screen's type, while the controller submits under currentStep. A
        // new kind of step needs a branch here and a label in stepLabel().
        if (type == QLatin1String("choose_class")) {
            form = new ChooseClassForm(screen, submit);
        } else if (type == QLatin1String("features")) {
            form = new FeaturesForm(screen, submit);
        } else if (type == QLatin1String("asi")) {
            form = new AsiForm(screen, submit);
        } else if (type == QLatin1String("spells")) {
            form = new SpellsForm(screen, submit);
        } else if (type == QLatin1String("languages")) {
            form = new LanguagesForm(screen, submit);
        }
        if (form) {
            form->setObjectName(QStringLiteral("levelUpForm_") + type);
            auto* card = new EHGlassCard();
            card->setInset(20);
            card->setContent(form);
            layout->addWidget(card);
        } else {
            auto* unknown = new EHText(QStringLiteral("Неизвестный шаг повышения уровня."),
                                       theme().text.bodyLarge.withColor(theme().palette.mutedText));
            unknown->setObjectName(QStringLiteral("levelUpUnknownStep"));
            layout->addWidget(unknown);
        }
        layout->addStretch(1);
        setContent(column);
    }
};

} // namespace levelupscreen

using namespace levelupscreen;

// Builds the loading, retry and view pages once; applyState() switches between them and fills the
// view page. The back button sits outside the stack and so stays on screen whichever page shows.
LevelUpScreen::LevelUpScreen(AppLogController* log, std::shared_ptr<LevelUpController> controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("levelUpScreen"));
    auto* content = new QWidget();
    m_pages = new QStackedLayout(content);
    m_loadingPage = new QWidget();
    auto* loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch(1);
    loading->addWidget(new EHProgressIndicator(), 0, Qt::AlignHCenter);
    loading->addStretch(1);
    m_pages->addWidget(m_loadingPage);
    m_retryPage = new QWidget();
    auto* retry = new QVBoxLayout(m_retryPage);
    m_retry = new EHButton(QString(), EHButtonVariant::primary);
    m_retry->setObjectName(QStringLiteral("levelUpRetry"));
    m_retry->setAction(this, [this] { runDetached(m_controller->load()); });
    retry->addStretch(1);
    retry->addWidget(m_retry, 0, Qt::AlignHCenter);
    retry->addStretch(1);
    m_pages->addWidget(m_retryPage);
    m_viewPage = new QWidget();
    auto* viewLayout = new QVBoxLayout(m_viewPage);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_viewPage);

    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    // A level-up can be left between steps: the steps taken so far stay on the server, and the
    // sheet below offers "Повысить уровень" again.
    auto* back = new EHIconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"));
    back->setObjectName(QStringLiteral("levelUpBackButton"));
    back->setAction(this, [this] {
        if (Navigator* navigator = Navigator::of(this); navigator && navigator->canPop()) {
            navigator->pop();
        }
    });
    pageLayout->addWidget(back, 0, Qt::AlignLeft);
    pageLayout->addWidget(content);
    auto* shell = new EHShellScaffold(log, this);
    shell->setContent(page);
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);

    // Queued: the view may be replaced from inside one of its own buttons.
    connect(m_controller.get(), &StateNotifier::changed, this, &LevelUpScreen::applyState, Qt::QueuedConnection);
    // The controller began loading in its own constructor, so changed() may have gone out before
    // the connection was made; this call shows the state reached by now.
    applyState();
}

// An unknown key is its own label, so a step this table doesn't list still shows up in the
// stepper: "feats" gives "feats".
QString LevelUpScreen::stepLabel(const QString& step)
{
    static const QHash<QString, QString> labels = {
        {QStringLiteral("choose_class"), QStringLiteral("Класс")},
        {QStringLiteral("features"), QStringLiteral("Умения")},
        {QStringLiteral("asi"), QStringLiteral("Характеристики")},
        {QStringLiteral("spells"), QStringLiteral("Заклинания")},
        {QStringLiteral("languages"), QStringLiteral("Языки")},
    };
    return labels.value(step, step);
}

// Reads the limit in either of two shapes: [{"level": 1, "count": 2}] and {"1": 2} both give 2 for
// level 1. In the array the first entry for the level wins. A level without an entry gets 0, as
// does a limits value that is neither array nor object.
qint64 LevelUpScreen::spellLimit(const Json& limits, qint64 level)
{
    if (limits.is_array()) {
        for (const Json& element : limits) {
            const Json entry = levelUpMap(element);
            if (jsonread::toInt(jsonread::member(entry, "level")) == level) {
                return jsonread::toInt(jsonread::member(entry, "count"));
            }
        }
        return 0;
    }
    // Kept in a named variable because count below refers into it.
    const Json byLevel = levelUpMap(limits);
    const Json& count = jsonread::member(byLevel, std::to_string(level));
    return count.is_null() ? 0 : jsonread::toInt(count);
}

// Brings message and page into line with the controller. Calls from the signal arrive queued, so
// it reads the state current at that moment, not the one that caused the signal; running it twice
// on the same state changes nothing.
void LevelUpScreen::applyState()
{
    const LevelUpValue& state = m_controller->state();
    // A new failure is told once, in a passing message; the step stays on screen.
    const QString error = state.hasError() ? state.errorText() : QString();
    if (!error.isEmpty() && error != m_lastError) {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->showMessage(error);
        }
    }
    // A state without an error clears this, so the same text is shown again if a later attempt
    // fails the same way.
    m_lastError = error;

    // Without a value there is no step to show, so an error gets the retry page. With a value, an
    // error leaves the form in place.
    if (!state.hasValue()) {
        if (state.hasError()) {
            m_retry->setLabel(QStringLiteral("Повторить: ") + error);
            m_pages->setCurrentWidget(m_retryPage);
        } else {
            m_pages->setCurrentWidget(m_loadingPage);
        }
        // The old view goes together with its key, so the next value builds a new one even if it
        // equals the last.
        delete m_view;
        m_view = nullptr;
        m_viewKey.clear();
        return;
    }
    const LevelUpState& shown = *state.value();
    // A new step, or a step the server sent afresh, gets a fresh form; the same step shown again (while a
    // submit runs, or after it failed) keeps the player's choices.
    const QString key = QString::number(shown.active) + QLatin1Char('|') + shown.currentStep.value_or(QString()) +
                        QLatin1Char('|') + QString::number(shown.pendingLevelUps) + QLatin1Char('|') +
                        QString::fromStdString(shown.screen.value_or(Json()).dump());
    if (!m_view || key != m_viewKey) {
        delete m_view;
        LevelUpController* controller = m_controller.get();
        // The form gets a function instead of the controller; the result of a submit comes back
        // through changed() and not through a return value.
        m_view = new LevelUpView(
            shown, [controller](Json payload) { runDetached(controller->submit(std::move(payload))); },
            [this] {
                if (Navigator* navigator = Navigator::of(this)) {
                    navigator->pop();
                }
            });
        m_viewPage->layout()->addWidget(m_view);
        m_viewKey = key;
    }
    m_pages->setCurrentWidget(m_viewPage);
}
