/*
 * Turns the groups in the screen data into cards, keeps the player's answers and builds the
 * payload from them. Answers live in two maps: the chosen entry by group position, and the picked
 * item by a key such as "1:0" (group 1, entry 0) or "1:0:2" for part 2 of a bundle. Drawing and
 * buildPayload must form these keys alike. A tap or a drop-down pick stores an answer, clears the
 * error and runs refresh; submit emits the payload only when buildPayload returns one.
 */
#include "features/character_wizard/presentation/inventory_step_form.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace wizardform;

namespace {

const QString chooseEveryGroup = QStringLiteral("Выберите один из вариантов в каждой группе снаряжения.");
// Both messages are spelled as the players have always seen them.
const QString chooseItem = QStringLiteral("Выерите предмет в отмеченном варианте.");
const QString chooseBundleItems = QStringLiteral("Выерите все предметы в отмеченном наборе.");

// A group without a type counts as "fixed": its entries are shown as information and buildPayload
// asks nothing about it.
QString groupType(const Json& group)
{
    return textOr(group, "type", QStringLiteral("fixed"));
}

// The parts of a bundle. Drawing and buildPayload both number the parts through this list, so part
// 1 on screen is part 1 in the keys and in the payload.
Json subEntries(const Json& entry)
{
    return mapList(jsonread::member(entry, "entries"));
}

bool isBundle(const Json& entry)
{
    return !subEntries(entry).empty();
}

// An entry needs no choice when it names its item or offers nothing to choose from.
bool isConcrete(const Json& entry)
{
    return !jsonread::member(entry, "item_id").is_null() || mapList(jsonread::member(entry, "options")).empty();
}

// Only a null item_id means that the item is left to the player; any other value is converted and
// taken as the answer without a pick.
std::optional<qint64> fixedItemId(const Json& entry)
{
    const Json& id = jsonread::member(entry, "item_id");
    return id.is_null() ? std::nullopt : std::optional<qint64>(toInt(id));
}

QString itemName(const Json& entry)
{
    return textOr(jsonread::asMap(jsonread::member(entry, "item")), "name", QStringLiteral("Предмет"));
}

QString countText(const Json& entry)
{
    return QString::number(toInt(jsonread::member(entry, "count")));
}

// An entry of a choice group; the chosen one wears the primary border the selection tiles wear.
class InventoryEntryCard : public EHChoiceCard {
protected:
    // refresh sets the accent colour on chosen cards alone, so its presence is the sign to draw
    // the border. The base feedback is painted over it.
    void paintFeedback(QPainter& painter, const QPainterPath& shape) override
    {
        if (accentColor()) {
            QPen pen(*accentColor(), 1.5);
            pen.setJoinStyle(Qt::MiterJoin);
            // The pen is 1.5 wide and centred on the path, so insetting by half of it, 0.75, keeps
            // the whole stroke inside the widget, where it isn't clipped.
            painter.strokePath(
                EHChamferBorder::chamferPath(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), glassStyle().cut), pen);
        }
        EHChoiceCard::paintFeedback(painter, shape);
    }
};

// A read-only tile for a fixed entry, created without a parent: it belongs to the caller until a
// layout takes it.
QWidget* infoTile(const QString& title, const QString& text)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("inventoryFixedEntry"));
    card->setInset(14);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new EHText(title, theme.text.titleLarge));
    column->addWidget(new EHText(text, theme.text.bodyMedium.withColor(theme.palette.mutedText)));
    card->setContent(content);
    card->setAccessibleName(title + QStringLiteral(", ") + text);
    return card;
}

} // namespace

QString InventoryStepForm::inventoryEntryLabel(const Json& entry)
{
    const Json item = jsonread::asMap(jsonread::member(entry, "item"));
    if (!item.empty()) {
        return textOr(item, "name", QStringLiteral("Предмет"));
    }
    const Json options = mapList(jsonread::member(entry, "options"));
    if (!options.empty()) {
        QStringList names;
        for (const Json& option : options) {
            names.append(textOr(option, "name", QStringLiteral("Предмет")));
        }
        return names.join(QStringLiteral(" / "));
    }
    return QStringLiteral("Вариант снаряжения");
}

// The error line has to exist before the closing refresh, which writes to it unconditionally. With
// no entry chosen yet, that first refresh also leaves every selector disabled.
InventoryStepForm::InventoryStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("inventoryStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    m_groups = mapList(jsonread::member(screen.data, "groups"));
    for (int g = 0; g < int(m_groups.size()); ++g) {
        layout->addWidget(groupCard(g, m_groups.at(size_t(g))));
    }

    m_errorText = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("inventoryError"));
    m_errorText->hide();
    layout->addWidget(m_errorText);

    layout->addWidget(sectionTitle(QStringLiteral("Деньги")));
    const Json money = jsonread::asMap(jsonread::member(screen.data, "money"));
    auto* moneyRow = new QHBoxLayout();
    moneyRow->setSpacing(12);
    // The codes are keys in three places: the incoming money, m_money and the payload.
    // buildPayload looks up the same three fields and dereferences them, so a code added or
    // removed here has to change there too.
    const std::array<std::pair<const char*, const char*>, 3> coins{
        {{"cp", "Медь"}, {"sp", "Серебро"}, {"gp", "Золото"}}};
    for (const auto& [coin, label] : coins) {
        auto* column = new QVBoxLayout();
        column->setSpacing(6);
        column->addWidget(
            new EHText(QString::fromUtf8(label), theme.text.labelLarge.withColor(theme.palette.mutedText)));
        auto* field = plainField(QString::fromLatin1(coin).toUpper());
        field->setObjectName(QStringLiteral("inventoryMoney_") + QString::fromLatin1(coin));
        field->setAccessibleName(QString::fromUtf8(label));
        // Up to nine digits and no sign, so the largest amount, 999999999, fits a 32-bit integer;
        // an empty field matches too.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), field));
        field->setMinimumWidth(80);
        field->setText(QString::number(toInt(jsonread::member(money, coin))));
        m_money.insert(QString::fromLatin1(coin), field);
        column->addWidget(field);
        moneyRow->addLayout(column, 1);
    }
    layout->addLayout(moneyRow);

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { submit(); });
    layout->addWidget(submitRow(m_submit));
    refresh();
}

QWidget* InventoryStepForm::groupCard(int position, const Json& group)
{
    const AppTheme& theme = AppTheme::dark();
    const QString type = groupType(group);
    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("inventoryGroup_%1").arg(position));
    card->setInset(18);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionTitle(QStringLiteral("Группа снаряжения ") + QString::number(position + 1)));
    column->addWidget(new EHText(type, theme.text.labelMedium));

    const Json entries = mapList(jsonread::member(group, "entries"));
    for (int e = 0; e < int(entries.size()); ++e) {
        const Json& entry = entries.at(size_t(e));
        if (type == QLatin1String("fixed")) {
            column->addWidget(infoTile(inventoryEntryLabel(entry), QStringLiteral("Количество ") + countText(entry)));
            continue;
        }
        auto* choice = new InventoryEntryCard();
        choice->setObjectName(QStringLiteral("inventoryEntry_%1_%2").arg(position).arg(e));
        choice->setInset(14);
        auto* body = new QWidget();
        auto* bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(0, 0, 0, 0);
        bodyColumn->setSpacing(8);
        // buildPayload rebuilds this key from the same two numbers; a different format in one
        // place would make picked items look missing in the other. Group 2, entry 0 gives "2:0",
        // and its second part "2:0:1".
        const QString entryKey = QString::number(position) + QLatin1Char(':') + QString::number(e);
        EntryView view{position, e, choice, {}};
        QString title;
        if (isBundle(entry)) {
            title = textOr(entry, "label", QStringLiteral("Bundle ") + QString::number(e + 1));
            bodyColumn->addWidget(new EHText(title, theme.text.titleLarge));
            const Json parts = subEntries(entry);
            for (int s = 0; s < int(parts.size()); ++s) {
                QWidget* selector = selectorFor(entryKey + QLatin1Char(':') + QString::number(s), parts.at(size_t(s)));
                view.selectors.append(selector);
                bodyColumn->addWidget(selector);
            }
        } else {
            title = inventoryEntryLabel(entry);
            bodyColumn->addWidget(new EHText(title, theme.text.titleLarge));
            QWidget* selector = selectorFor(entryKey, entry);
            view.selectors.append(selector);
            bodyColumn->addWidget(selector);
        }
        choice->setContent(body);
        choice->setAccessibleName(title);
        connect(choice, &EHChoiceCard::tapped, this, [this, position, e] { chooseEntry(position, e); });
        m_entries.append(view);
        column->addWidget(choice);
    }
    card->setContent(content);
    return card;
}

// Returns the widget that settles one item: plain text when the entry is concrete, otherwise a
// drop-down that writes its pick to m_selectedItems under the key.
QWidget* InventoryStepForm::selectorFor(const QString& key, const Json& entry)
{
    const AppTheme& theme = AppTheme::dark();
    if (isConcrete(entry)) {
        auto* text = new EHText(itemName(entry) + QStringLiteral(" x") + countText(entry), theme.text.bodyLarge);
        text->setObjectName(QStringLiteral("inventoryItem_") + key);
        return text;
    }
    auto* dropdown = new EHDropdown(QStringLiteral("Choose item x") + countText(entry));
    dropdown->setObjectName(QStringLiteral("inventorySelector_") + key);
    dropdown->setAccessibleName(QStringLiteral("Choose item x") + countText(entry));
    for (const Json& option : mapList(jsonread::member(entry, "options"))) {
        dropdown->addEntry(textOr(option, "name", QStringLiteral("Предмет")),
                           QVariant(toInt(jsonread::member(option, "id"))));
    }
    connect(dropdown, &EHDropdown::chosen, this, [this, key](const QVariant& value) {
        // An invalid value stores nothing and leaves an earlier pick in force, but the error is
        // cleared in both cases.
        if (value.isValid()) {
            m_selectedItems.insert(key, value.toLongLong());
        }
        setError(std::nullopt);
    });
    m_dropdowns.insert(key, dropdown);
    return dropdown;
}

// The flag is set before refresh, which reads it to enable or disable the cards and selectors. The
// money fields lie outside m_entries, so they are switched here.
void InventoryStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    for (EHTextField* field : std::as_const(m_money)) {
        field->setEnabled(!submitting);
    }
    refresh();
}

// Replaces the group's earlier choice, as the map holds one entry per group. Items picked under
// the old entry stay in m_selectedItems, since their keys contain the entry number, and count
// again when the player returns to it. The position must be that of an existing entry, because
// buildPayload uses it as an index.
void InventoryStepForm::chooseEntry(int group, int entry)
{
    if (m_submitting) {
        return;
    }
    m_selectedEntry.insert(group, entry);
    m_error.reset();
    refresh();
}

// Entry 0 is a real choice, so an unanswered group is told apart by an empty optional and not by
// the map's default of 0.
std::optional<int> InventoryStepForm::chosenEntry(int group) const
{
    return m_selectedEntry.contains(group) ? std::optional<int>(m_selectedEntry.value(group)) : std::nullopt;
}

EHChoiceCard* InventoryStepForm::entryCard(int group, int entry) const
{
    for (const EntryView& view : m_entries) {
        if (view.group == group && view.entry == entry) {
            return view.card;
        }
    }
    return nullptr;
}

void InventoryStepForm::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    refresh();
}

void InventoryStepForm::refresh()
{
    const AppTheme& theme = AppTheme::dark();
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    for (const EntryView& view : std::as_const(m_entries)) {
        // An empty optional equals no number, so in an unanswered group no card counts as chosen.
        const bool chosen = chosenEntry(view.group) == view.entry;
        view.card->setAccentColor(chosen ? std::optional<QColor>(theme.palette.primary) : std::nullopt);
        view.card->setEnabled(!m_submitting);
        for (QWidget* selector : view.selectors) {
            selector->setEnabled(chosen && !m_submitting);
        }
    }
}

// Checks and collects in one pass, stopping at the first group that lacks an answer, so one
// message is shown at a time. Success needn't clear the error: a missing answer can only arrive
// through chooseEntry or a drop-down pick, and both clear it. With a fixed group 0 and a choice
// group 1 where entry 2 and item 45 are chosen, "choice" becomes {"1": {"entry": 2, "selected":
// 45}}.
std::optional<Json> InventoryStepForm::buildPayload()
{
    Json choice = Json::object();
    for (int g = 0; g < int(m_groups.size()); ++g) {
        const Json& group = m_groups.at(size_t(g));
        const QString type = groupType(group);
        const bool single = type == QLatin1String("choice");
        // Groups of other types, fixed ones included, are skipped but keep their number, so the
        // keys in the payload can have gaps.
        if (!single && type != QLatin1String("choice_group")) {
            continue;
        }
        const std::optional<int> chosen = chosenEntry(g);
        if (!chosen) {
            setError(chooseEveryGroup);
            return std::nullopt;
        }
        const Json entry = mapList(jsonread::member(group, "entries")).at(size_t(*chosen));
        const QString entryKey = QString::number(g) + QLatin1Char(':') + QString::number(*chosen);
        const auto itemFor = [this](const Json& part, const QString& key) -> std::optional<qint64> {
            if (const std::optional<qint64> id = fixedItemId(part)) {
                return id;
            }
            return m_selectedItems.contains(key) ? std::optional<qint64>(m_selectedItems.value(key)) : std::nullopt;
        };
        Json answer = Json::object();
        answer["entry"] = *chosen;
        if (single) {
            const std::optional<qint64> item = itemFor(entry, entryKey);
            if (!item) {
                setError(chooseItem);
                return std::nullopt;
            }
            answer["selected"] = *item;
        } else {
            // A bundle's answer is an object keyed by part number: items 12 and 7 for two parts
            // give {"0": 12, "1": 7}. One part without an item rejects the whole payload.
            Json selected = Json::object();
            const Json parts = subEntries(entry);
            for (int s = 0; s < int(parts.size()); ++s) {
                const std::optional<qint64> item =
                    itemFor(parts.at(size_t(s)), entryKey + QLatin1Char(':') + QString::number(s));
                if (!item) {
                    setError(chooseBundleItems);
                    return std::nullopt;
                }
                selected[toStd(QString::number(s))] = *item;
            }
            answer["selected"] = selected;
        }
        choice[toStd(QString::number(g))] = answer;
    }
    Json money = Json::object();
    for (const char* coin : {"cp", "sp", "gp"}) {
        money[coin] = jsonread::toInt(Json(toStd(m_money.value(QString::fromLatin1(coin))->text())));
    }
    // The form has no fields for these two coins, so they are sent as zero.
    money["ep"] = 0;
    money["pp"] = 0;
    return Json{{"choice", choice}, {"money", money}};
}

// Can be called directly as well as from the button, so it checks the submitting flag itself.
void InventoryStepForm::submit()
{
    if (m_submitting) {
        return;
    }
    if (std::optional<Json> payload = buildPayload()) {
        Q_EMIT submitted(*payload);
    }
}
