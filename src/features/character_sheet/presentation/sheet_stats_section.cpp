/*
 * Builds three cards, for combat values, abilities and death saves, and fills them in a separate
 * step. The constructor creates the widgets with empty texts, keeps pointers to those that change,
 * and ends by calling setCharacter, which is also the way to show later data. The set of tiles and
 * boxes is fixed, so an update never needs a new section. Taps on the death save tracks leave
 * through the action given to the constructor.
 */
#include "features/character_sheet/presentation/sheet_stats_section.h"

#include "app/theme/app_icons.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/death_save_track.h"
#include "features/character_sheet/presentation/sheet_section_card.h"
#include "features/character_sheet/presentation/sheet_tile_frame.h"
#include "shared/ui/eh_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The fixed part of a combat tile. The name only forms the tile's object name, an empty unit means
// that no unit is shown, and the value comes from combatValue by the tile's position.
struct CombatTileMeta {
    const char* name;
    const char* label;
    const char* unit;
    const char* picture;
};

// The six combat tiles in display order.
constexpr CombatTileMeta combatTiles[] = {
    {"armor", "КЗ", "", "icons/armor.png"},
    {"initiative", "Инициатива", "", "icons/initiative.png"},
    {"speed", "Скорость", "фт", "icons/speed.png"},
    {"passivePerception", "Пассивка", "", "icons/perception.png"},
    {"saveThrowDifficulty", "СЛ", "", "icons/save_throw.png"},
    {"masteryBonus", "Мастерство", "", "icons/health.png"},
};

// The index is the position in combatTiles, so reordering or adding tiles there needs the same
// change here. An index without its own case falls through to the mastery bonus, which is how
// index 5 gets its value.
QString combatValue(int index, const CharacterDetail& c)
{
    switch (index) {
    case 0:
        return QString::number(c.armor);
    case 1:
        return CharacterSheetFormat::signedNumber(c.initiative);
    case 2:
        return QString::number(c.speed);
    case 3:
        return QString::number(c.passivePerception);
    case 4:
        return QString::number(c.saveThrowDifficulty);
    default:
        return CharacterSheetFormat::signedNumber(c.masteryBonus);
    }
}

// The proficiency mark of an ability box.
class ShieldMark : public QWidget {
public:
    explicit ShieldMark(const QColor& color)
        : m_color(color)
    {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        AppIcons::paint(p, rect(), QStringLiteral("shield"), 16, m_color);
    }

private:
    QColor m_color;
};

// Three to a line, each a third of the width less the gaps.
QGridLayout* threeColumns()
{
    // The grid has no parent yet; it is owned once the caller adds it to a card's body.
    auto* grid = new QGridLayout();
    const int gap = CharacterSheetStyle::standard().tileGap;
    grid->setHorizontalSpacing(gap);
    grid->setVerticalSpacing(gap);
    for (int column = 0; column < 3; ++column) {
        grid->setColumnStretch(column, 1);
    }
    return grid;
}

} // namespace

SheetStatsSection::SheetStatsSection(const CharacterDetail& character, DeathSavesAction onDeathSaves, QWidget* parent)
    : QWidget(parent)
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    setObjectName(QStringLiteral("section_stats"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style.sectionSpacing);

    auto* combat = new SheetSectionCard(QStringLiteral("Боевые параметры"));
    combat->setObjectName(QStringLiteral("combatCard"));
    QGridLayout* combatGrid = threeColumns();
    for (int i = 0; i < int(std::size(combatTiles)); ++i) {
        const CombatTileMeta& meta = combatTiles[i];
        auto* tile = new SheetTileFrame();
        tile->setObjectName(QStringLiteral("combatTile_") + QLatin1String(meta.name));
        tile->setBackdropPicture(QLatin1String(meta.picture), 0.2);
        tile->setMinimumHeight(92);
        auto* label = new EHText(QString::fromUtf8(meta.label), theme.text.labelMedium);
        label->setWordWrap(false);
        tile->column()->addWidget(label);
        auto* valueRow = new QHBoxLayout();
        valueRow->setSpacing(6);
        // Left empty here because setCharacter supplies the text at the end of the constructor.
        auto* value = new EHText(QString(), theme.text.displayLarge.withSize(32));
        value->setObjectName(QStringLiteral("combatValue"));
        value->setWordWrap(false);
        valueRow->addWidget(value, 0, Qt::AlignBottom);
        // Only the speed tile has a unit. Value and unit are both aligned to the bottom, so the
        // small text does not float at the middle of the large number.
        if (*meta.unit != '\0') {
            auto* unit = new EHText(QString::fromUtf8(meta.unit), theme.text.bodyMedium);
            unit->setObjectName(QStringLiteral("combatUnit"));
            unit->setWordWrap(false);
            valueRow->addWidget(unit, 0, Qt::AlignBottom);
        }
        valueRow->addStretch(1);
        tile->column()->addLayout(valueRow);
        // Fills the grid row by row: index 4 lands in row 1, column 1.
        combatGrid->addWidget(tile, i / 3, i % 3);
        // Tiles are appended in the order of combatTiles, which lets setCharacter use the list
        // index for combatValue.
        m_tiles << Tile{value};
    }
    combat->body()->addLayout(combatGrid);
    column->addWidget(combat);

    auto* abilities = new SheetSectionCard(QStringLiteral("Характеристики"));
    abilities->setObjectName(QStringLiteral("abilitiesCard"));
    QGridLayout* abilityGrid = threeColumns();
    const QStringList& keys = CharacterSheetFormat::abilityKeys();
    for (int i = 0; i < keys.size(); ++i) {
        Ability ability;
        // The key stays with the widgets so that setCharacter can look up this ability's values
        // without depending on the box's position.
        ability.key = keys[i];
        ability.frame = new SheetTileFrame();
        ability.frame->setObjectName(QStringLiteral("abilityBox_") + keys[i]);
        auto* head = new QHBoxLayout();
        auto* label = new EHText(keys[i], theme.text.labelMedium);
        label->setWordWrap(false);
        head->addWidget(label, 1);
        ability.shield = new ShieldMark(style.primary);
        ability.shield->setObjectName(QStringLiteral("proficiencyShield"));
        head->addWidget(ability.shield);
        ability.frame->column()->addLayout(head);
        ability.modifier = new EHText(QString(), theme.text.displayLarge.withSize(32).withColor(style.primary));
        ability.modifier->setObjectName(QStringLiteral("abilityModifier"));
        ability.modifier->setWordWrap(false);
        ability.frame->column()->addWidget(ability.modifier);
        ability.score = new EHText(QString(), theme.text.bodyMedium);
        ability.score->setObjectName(QStringLiteral("abilityScore"));
        ability.score->setWordWrap(false);
        ability.frame->column()->addWidget(ability.score);
        ability.savingThrow = new EHText(QString(), theme.text.labelLarge);
        ability.savingThrow->setObjectName(QStringLiteral("abilitySavingThrow"));
        ability.savingThrow->setWordWrap(false);
        ability.frame->column()->addWidget(ability.savingThrow);
        abilityGrid->addWidget(ability.frame, i / 3, i % 3);
        // The struct is copied into the list, but its widget members are pointers, so the stored
        // copy refers to the same widgets. It has to be appended after they are all set.
        m_abilities << ability;
    }
    abilities->body()->addLayout(abilityGrid);
    column->addWidget(abilities);

    auto* deathSaves = new SheetSectionCard(QStringLiteral("Спасброски от смерти"));
    deathSaves->setObjectName(QStringLiteral("deathSavesEditor"));
    auto* tracks = new QHBoxLayout();
    tracks->setSpacing(24);
    // Each track reports its own new count and passes nullopt for the other, so the receiver can
    // tell which of the two was changed. The action is captured by value because the tracks call
    // it long after the constructor has returned.
    m_successes = new DeathSaveTrack(QStringLiteral("deathSaveSuccesses"), QStringLiteral("Успехи"), style.teal,
                                     [onDeathSaves](qint64 count) { onDeathSaves(count, std::nullopt); });
    m_failures = new DeathSaveTrack(QStringLiteral("deathSaveFailures"), QStringLiteral("Провалы"), style.danger,
                                    [onDeathSaves](qint64 count) { onDeathSaves(std::nullopt, count); });
    tracks->addWidget(m_successes, 1);
    tracks->addWidget(m_failures, 1);
    deathSaves->body()->addLayout(tracks);
    column->addWidget(deathSaves);

    // Has to come last: it writes to the tiles, the ability boxes and both tracks, which must all
    // exist by then.
    setCharacter(character);
}

void SheetStatsSection::setCharacter(const CharacterDetail& character)
{
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i].value->setText(combatValue(i, character));
    }
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    for (Ability& ability : m_abilities) {
        const std::optional<CharacterSavingThrowRow> row = CharacterSheetFormat::savingThrowRow(character, ability.key);
        // An ability without a saving throw row counts as not proficient; testing row first keeps
        // the empty optional from being read.
        const bool proficient = row && row->proficient;
        const qint64 modifier = character.abilityModifier(ability.key);
        // Passing nullopt clears the tint, so a box that loses its proficiency on an update does
        // not keep the old colour. The shield is hidden by the same flag.
        ability.frame->setTint(proficient ? std::optional<QColor>(style.primary) : std::nullopt);
        ability.shield->setVisible(proficient);
        ability.modifier->setText(CharacterSheetFormat::signedNumber(modifier));
        // An ability missing from the character's map is shown with a score of 10.
        ability.score->setText(QString::number(character.abilities.value(ability.key, 10)));
        // A row brings its own ready text, which may differ from the plain modifier. Without a row
        // the saving throw shows the same signed number as the modifier above it.
        ability.savingThrow->setText(QStringLiteral("Спасбросок ") +
                                     (row ? row->value : CharacterSheetFormat::signedNumber(modifier)));
    }
    // The tracks show the counts held by the character, so new data replaces whatever they
    // displayed before.
    m_successes->setCount(character.deathSaves.successes);
    m_failures->setCount(character.deathSaves.failures);
}
