/*
 * Shows the features a character gets anyway as read-only cards and offers the selectable ones as
 * tiles, with at most one choice per group. A tap goes through choose, which stores the id under
 * the group's key, and refresh then redraws the tiles from that map, so the map and not the tile
 * is the source of truth. The payload is built from the same map when the button is pressed; a
 * group without a choice does not block submission and is simply left out.
 */
#include "features/character_wizard/presentation/features_step_form.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

using namespace wizardform;

namespace {

// A required feature: a glass card with its name and description, for reading only.
QWidget* infoTile(const QString& title, const std::optional<QString>& text)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("requiredFeatureTile"));
    card->setInset(16);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new EHText(title, theme.text.titleLarge));
    // A blank description adds no widget, so the card has no empty line under its title. Trimming
    // serves the test only; the text is shown as it came.
    if (text && !text->trimmed().isEmpty()) {
        auto* body = new EHText(*text, theme.text.bodyMedium.withColor(theme.palette.mutedText));
        column->addWidget(body);
    }
    card->setContent(content);
    card->setAccessibleName(title);
    return card;
}

} // namespace

// Takes the first of the four fields that is not null and stops there: if its text is blank, the
// later fields are not tried and the numbered title is used. A blank "group" at position 1 thus
// gives "Группа 2" even when "name" is filled in.
QString FeaturesStepForm::groupKey(const Json& group, int position)
{
    for (const char* field : {"group", "name", "title", "id"}) {
        const Json& value = jsonread::member(group, field);
        if (value.is_null()) {
            continue;
        }
        const QString key = jsonread::textForm(value).trimmed();
        if (!key.isEmpty()) {
            return key;
        }
        break;
    }
    return QStringLiteral("Группа ") + QString::number(position + 1);
}

FeaturesStepForm::FeaturesStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("featuresStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const Json required = mapList(jsonread::member(screen.data, "required_features"));
    if (!required.empty()) {
        layout->addWidget(sectionTitle(QStringLiteral("Обязательные особенности")));
        for (const Json& feature : required) {
            m_required.append(toInt(jsonread::member(feature, "id")));
            layout->addWidget(
                infoTile(textOr(feature, "name", QStringLiteral("Особенность")), optionalText(feature, "description")));
        }
    }

    const Json groups = mapList(jsonread::member(screen.data, "selectable_feature_groups"));
    int position = 0;
    for (const Json& group : groups) {
        // The position advances for named groups too, so a nameless third group is numbered 3
        // whatever the first two are called.
        const QString key = groupKey(group, position++);
        // Groups with the same key share one entry and therefore one choice. A second entry in
        // m_groupKeys would make payload send the chosen id twice.
        if (!m_groupKeys.contains(key)) {
            m_groupKeys.append(key);
            m_selectedByGroup.insert(key, std::nullopt);
        }
        // The gap separates sections, so the first one on the form gets none above it.
        if (layout->count() > 0) {
            layout->addSpacing(sectionGap);
        }
        layout->addWidget(sectionTitle(key, QStringLiteral("featureGroupTitle")));
        for (const Json& option : mapList(jsonread::member(group, "options"))) {
            const qint64 id = toInt(jsonread::member(option, "id"));
            auto* tile = new SelectionTile(textOr(option, "name", QStringLiteral("Особенность")),
                                           optionalText(option, "description"));
            tile->setObjectName(QStringLiteral("featureOption_%1").arg(id));
            // Key and id are captured by value because both loop variables are gone by the time a
            // tile is tapped.
            connect(tile, &SelectionTile::tapped, this, [this, key, id] { choose(key, id); });
            m_options.append(Option{key, id, tile});
            layout->addWidget(tile);
        }
    }

    if (required.empty() && groups.empty()) {
        layout->addWidget(hintText(QStringLiteral("На этом шаге сервер не вернул вариантов особенностей."),
                                   QStringLiteral("featuresEmpty")));
    }

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
    // Gives the new tiles their first status text; nothing is selected at this point.
    refresh();
}

void FeaturesStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    refresh();
}

// Replaces the group's earlier choice: tapping 7 and then 9 leaves 9. Tapping the chosen tile
// again keeps it chosen. During submission the call changes nothing, so the selection stays as it
// was sent.
void FeaturesStepForm::choose(const QString& groupKey, qint64 id)
{
    if (m_submitting) {
        return;
    }
    m_selectedByGroup[groupKey] = id;
    refresh();
}

void FeaturesStepForm::refresh()
{
    for (const Option& option : std::as_const(m_options)) {
        // Compares an optional with an id: a group without a choice matches no tile, not even one
        // whose id is 0.
        const bool selected = m_selectedByGroup.value(option.groupKey) == option.id;
        option.tile->setSelected(selected);
        option.tile->setStatus(selected ? QStringLiteral("Выбрано") : QStringLiteral("Выбрать этот вариант"));
        option.tile->setInteractive(!m_submitting);
    }
}

// Ids follow the order of the groups on screen, not the order of taps. With required 3 and 5, 12
// chosen in the first group and nothing in the second, the result is required_features [3, 5] and
// selectable_features [12].
Json FeaturesStepForm::payload() const
{
    Json required = Json::array();
    for (const qint64 id : m_required) {
        required.push_back(id);
    }
    Json selectable = Json::array();
    for (const QString& key : m_groupKeys) {
        // Tests whether a choice exists, not its value, so a chosen id of 0 is sent as well.
        if (const std::optional<qint64> id = m_selectedByGroup.value(key)) {
            selectable.push_back(*id);
        }
    }
    return Json{{"required_features", required}, {"selectable_features", selectable}};
}

QList<SelectionTile*> FeaturesStepForm::tiles() const
{
    QList<SelectionTile*> tiles;
    for (const Option& option : m_options) {
        tiles.append(option.tile);
    }
    return tiles;
}
