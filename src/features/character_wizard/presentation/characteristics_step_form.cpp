/*
 * Turns the "suggested" object of the screen data into a grid of editable number cards and turns
 * the edited values back into a JSON object on submit. The constructor fixes the key order once,
 * then builds one field and one card per key, so m_orderedKeys and m_fields run in parallel: index
 * i in one belongs to index i in the other. Lookup by key and the payload both rely on that
 * pairing. The button emits the payload as it stands at that moment, and setSubmitting locks the
 * fields while the values are on their way.
 */
#include "features/character_wizard/presentation/characteristics_step_form.h"

#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/wizard_card_grid.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/widgets/asset_pictures.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <array>

using namespace wizardform;

namespace {

constexpr int cardSpacing = 12;
// Grid width at which a second column appears: 319 gives one column, 320 gives two.
constexpr int twoColumnsFrom = 320;
constexpr int iconSize = 40;
constexpr qreal iconOpacity = 0.14;

struct Known {
    const char* key;
    const char* label;
    const char* subtitle;
    const char* asset;
    const char* glyph; // drawn when the picture is not among the program's assets
};

// Row order is the display order, since characteristicOrderFor walks this table first. Keys must
// be in lower case because they are compared with lower-cased names, and each asset path must stay
// unique because glyphFor finds its row by it. Labels and subtitles are Cyrillic and must be read
// as UTF-8; the other columns are plain Latin-1.
const std::array<Known, 6> knownCharacteristics{{
    {"armor", "Класс Брони", "Итоговая защита персонажа", "icons/armor.png", "shield"},
    {"hit_points", "Хиты", "Максимальный запас здоровья", "icons/health.png", "favorite"},
    {"initiative", "Инициатива", "Бонус к порядку хода", "icons/initiative.png", "bolt"},
    {"passive_perception", "Пассивное Восприятие", "Автоматическая внимательность", "icons/perception.png",
     "visibility"},
    {"save_throw_difficulty", "Сложность Заклинаний", "СЛ ваших эффектов и заклинаний", "icons/save_throw.png",
     "auto_fix_high"},
    {"speed", "Скорость", "Базовая скорость перемещения", "icons/speed.png", "directions_run"},
}};

// Looks the glyph up by picture path, as the card keeps only the path and not the key. A path
// outside the table gets the shield.
QString glyphFor(const QString& asset)
{
    for (const Known& known : knownCharacteristics) {
        if (asset == QLatin1String(known.asset)) {
            return QString::fromLatin1(known.glyph);
        }
    }
    return QStringLiteral("shield");
}

// One characteristic: label, subtitle, a faint picture in the upper right corner and the field.
class CharacteristicCard : public EHGlassCard {
public:
    // The field comes in without a parent and is adopted by the content widget when the column
    // adds it, so the form's own list of fields holds plain pointers that own nothing.
    CharacteristicCard(const QString& key, const CharacteristicsStepForm::Presentation& presentation, QLineEdit* field)
        : m_asset(presentation.iconAsset)
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("characteristicCard_") + key);
        setInset(16);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        // The title keeps clear of the picture in the corner.
        auto* titleRow = new QHBoxLayout();
        titleRow->setContentsMargins(0, 0, 0, 0);
        titleRow->addWidget(new EHText(presentation.label, theme.text.titleLarge), 1);
        // Reserves the same iconSize that paintFeedback uses for the picture, so a change of the
        // constant moves both together.
        titleRow->addSpacing(iconSize);
        column->addLayout(titleRow);
        column->addWidget(hintText(presentation.subtitle));
        column->addSpacing(4);
        column->addWidget(field);
        setContent(content);
    }

protected:
    void paintFeedback(QPainter& painter, const QPainterPath& shape) override
    {
        EHGlassCard::paintFeedback(painter, shape);
        // On a card 300 wide the picture starts at x = 300 - 40 - 14 = 246, which leaves 14 free
        // on its right. It is worked out on each paint, so it follows the card when the grid
        // resizes it.
        const QRectF corner(width() - iconSize - 14, 14, iconSize, iconSize);
        // Without the save and restore, the faint opacity would carry over to whatever is drawn
        // next with this painter.
        painter.save();
        painter.setOpacity(iconOpacity);
        const QPixmap picture =
            AssetPictures::pixmap(m_asset, corner.size().toSize(), devicePixelRatioF(), AssetPictures::Scaling::fit);
        if (!picture.isNull()) {
            painter.drawPixmap(corner.topLeft(), picture);
        } else {
            AppIcons::paint(painter, corner, glyphFor(m_asset), iconSize, AppTheme::dark().palette.lightText);
        }
        painter.restore();
    }

private:
    QString m_asset;
};

} // namespace

// Works in two passes: first it gathers the distinct lower-cased names, then it takes the known
// ones in table order and appends the rest. For example, speed, luck and Armor come out as armor,
// speed, luck. Names that differ only in case, such as Speed and speed, give a single entry, so no
// characteristic gets two cards.
QStringList CharacteristicsStepForm::characteristicOrderFor(const Json& suggested)
{
    QStringList seen;
    const Json values = jsonread::asMap(suggested);
    for (const auto& [key, value] : values.items()) {
        const QString lower = fromStd(key).toLower();
        if (!seen.contains(lower)) {
            seen.append(lower);
        }
    }
    QStringList order;
    for (const Known& known : knownCharacteristics) {
        const QString key = QString::fromLatin1(known.key);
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

// An unknown key is still shown: the key itself becomes the label, with a general subtitle and the
// armour picture.
CharacteristicsStepForm::Presentation CharacteristicsStepForm::presentationFor(const QString& key)
{
    for (const Known& known : knownCharacteristics) {
        if (key == QLatin1String(known.key)) {
            return {QString::fromUtf8(known.label), QString::fromUtf8(known.subtitle),
                    QString::fromLatin1(known.asset)};
        }
    }
    return {key, QStringLiteral("Подтвердите рассчитанное значение"), QStringLiteral("icons/armor.png")};
}

CharacteristicsStepForm::CharacteristicsStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("characteristicsStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    const Json suggested = jsonread::asMap(jsonread::member(screen.data, "suggested"));
    m_orderedKeys = characteristicOrderFor(suggested);
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("characteristicGrid"));
    auto* gridLayout = new WizardCardGrid([](int width) { return width >= twoColumnsFrom ? 2 : 1; }, cardSpacing, grid);
    for (const QString& key : std::as_const(m_orderedKeys)) {
        const Presentation presentation = presentationFor(key);
        auto* field = plainField(QStringLiteral("0"));
        field->setObjectName(QStringLiteral("characteristic_") + key);
        field->setAccessibleName(presentation.label);
        // Nine digits at most keep typed input far inside the qint64 range that payload parses.
        // The pattern also accepts an empty field and a lone minus, so that a number can be typed
        // from scratch; payload deals with both.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,9}")), field));
        // A key sent in capitals is not found under its lower-cased form and starts at 0.
        field->setText(QString::number(toInt(jsonread::member(suggested, toStd(key)))));
        m_fields.append(field);
        gridLayout->addWidget(new CharacteristicCard(key, presentation, field));
    }
    layout->addWidget(grid);

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
}

// Locks the fields together with the button, so what the player sees stays equal to what was sent.
void CharacteristicsStepForm::setSubmitting(bool submitting)
{
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    for (QLineEdit* field : std::as_const(m_fields)) {
        field->setEnabled(!submitting);
    }
}

// The match is case-sensitive against lower-cased keys, so "armor" finds its field while "Armor"
// gives nullptr, as does a key that has no card.
QLineEdit* CharacteristicsStepForm::field(const QString& key) const
{
    const int index = int(m_orderedKeys.indexOf(key));
    return index < 0 ? nullptr : m_fields.at(index);
}

// Text that is not a number, such as an empty field or "-", is sent as 0, so each card contributes
// an integer. The names go out in lower case, as m_orderedKeys holds them.
Json CharacteristicsStepForm::payload() const
{
    Json values = Json::object();
    for (int i = 0; i < m_orderedKeys.size(); ++i) {
        bool ok = false;
        const qint64 value = m_fields.at(i)->text().trimmed().toLongLong(&ok);
        values[toStd(m_orderedKeys.at(i))] = ok ? value : 0;
    }
    return values;
}
