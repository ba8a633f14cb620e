/*
 * Turns a character into four display-only cards: skills, features, attacks and background
 * details. Each static method makes a new card, walks the matching part of the character and adds
 * one block per entry to the card's body, using the local helpers for the repeated shapes and
 * CharacterSheetFormat for grouping and money text. Nothing is stored between calls and no card
 * keeps a link to the character, so a changed character needs newly built cards. Cards are created
 * without being given a parent, so the caller has to place them in a widget tree or delete them.
 * The object names let code look up a card, row or text inside the finished tree.
 */
#include "features/character_sheet/presentation/sheet_text_sections.h"

#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/sheet_section_card.h"
#include "features/character_sheet/presentation/sheet_tile_frame.h"
#include "shared/ui/eh_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// A skill group titled "Сила · СИЛ" over its lines, two to a row.
QWidget* skillGroupBlock(const QString& abilityKey, const QList<CharacterSkillRow>& rows)
{
    const AppTheme& theme = AppTheme::dark();
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    auto* block = new QWidget();
    // The ability key becomes part of the name, so blocks of different abilities can be told
    // apart, while the title, rows and texts inside share the same names in every block.
    block->setObjectName(QStringLiteral("skillGroup_") + abilityKey);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    auto* title = new EHText(CharacterSheetFormat::skillGroupTitle(abilityKey), theme.text.labelMedium);
    title->setObjectName(QStringLiteral("skillGroupTitle"));
    column->addWidget(title);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(style.tileGap);
    grid->setVerticalSpacing(8);
    // Equal stretch gives both columns half of the width. It also holds for an odd number of
    // skills: the last tile stays in the left half and the right cell remains empty.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < rows.size(); ++i) {
        const CharacterSkillRow& row = rows[i];
        auto* frame = new SheetTileFrame();
        frame->setObjectName(QStringLiteral("skillRow"));
        // Replaces the 12 pixel top and bottom margins that column() sets by default, which keeps
        // the skill rows lower than other tiles.
        frame->column()->setContentsMargins(14, 8, 14, 8);
        // Proficiency shows in three places that should change together: the tint of the frame,
        // the heavier name and the colour of the value. Without it the frame keeps its plain look.
        if (row.proficient) {
            frame->setTint(style.primary);
        }
        auto* line = new QHBoxLayout();
        auto* name = new EHText(row.name, theme.text.bodyLarge.withWeight(row.proficient ? 600 : 400));
        name->setObjectName(QStringLiteral("skillName"));
        // The stretch of 1 hands all spare width to the name, which pushes the value to the right
        // edge of the tile.
        line->addWidget(name, 1);
        auto* value = new EHText(row.value, theme.text.bodyLarge.withWeight(700).withColor(
                                                row.proficient ? style.primary : style.lightText));
        value->setObjectName(QStringLiteral("skillValue"));
        value->setWordWrap(false);
        line->addWidget(value);
        frame->column()->addLayout(line);
        // Fills the grid left to right, then down: index 0 goes to row 0 column 0, index 1 to row
        // 0 column 1, and index 4 to row 2 column 0.
        grid->addWidget(frame, i / 2, i % 2);
    }
    // The frames have no parent while the grid is being filled. Adding the grid to the column of
    // the block makes them children of the block, which then deletes them with itself.
    column->addLayout(grid);
    return block;
}

// A small labelled box of an attack line ("Атака" over "+5").
QWidget* attackBox(const QString& label, const QString& value, const QString& name)
{
    const AppTheme& theme = AppTheme::dark();
    auto* frame = new SheetTileFrame();
    frame->setObjectName(name);
    // The first column() call creates the layout with its defaults; these smaller margins and the
    // tighter spacing then override them, as this box sits inside another frame that has margins
    // of its own.
    frame->column()->setContentsMargins(12, 6, 12, 6);
    frame->column()->setSpacing(2);
    auto* caption = new EHText(label, theme.text.labelMedium.withSize(11));
    caption->setWordWrap(false);
    frame->column()->addWidget(caption);
    auto* text = new EHText(value, theme.text.bodyLarge.withWeight(700));
    text->setObjectName(QStringLiteral("attackValue"));
    text->setWordWrap(false);
    frame->column()->addWidget(text);
    // A shared lower limit on width keeps boxes with short values equally wide, so they line up
    // from one attack to the next. Longer values can still widen a box.
    frame->setMinimumWidth(96);
    return frame;
}

// A label over its value.
QWidget* infoRow(const QString& name, const QString& label, const QString& value)
{
    const AppTheme& theme = AppTheme::dark();
    auto* row = new QWidget();
    row->setObjectName(name);
    auto* column = new QVBoxLayout(row);
    // A layout set on a widget otherwise takes margins from the widget style, which would indent
    // the row against the card's other content.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new EHText(label, theme.text.labelMedium));
    auto* text = new EHText(value, theme.text.bodyLarge);
    text->setObjectName(QStringLiteral("infoValue"));
    column->addWidget(text);
    return row;
}

} // namespace

// The groups, their order and the rows in them come from CharacterSheetFormat::skillGroups; this
// method only adds one block per group, in the order given.
SheetSectionCard* SheetTextSections::skills(const CharacterDetail& character)
{
    auto* card = new SheetSectionCard(QStringLiteral("Навыки"));
    card->setObjectName(QStringLiteral("section_skills"));
    for (const auto& [key, rows] : CharacterSheetFormat::skillGroups(character)) {
        card->body()->addWidget(skillGroupBlock(key, rows));
    }
    return card;
}

// Makes one frame per feature in the order of the character's list. An empty list gives a card
// without rows.
SheetSectionCard* SheetTextSections::features(const CharacterDetail& character)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new SheetSectionCard(QStringLiteral("Умения и особенности"));
    card->setObjectName(QStringLiteral("section_features"));
    for (const CharacterFeature& feature : character.features) {
        auto* frame = new SheetTileFrame();
        frame->setObjectName(QStringLiteral("featureRow"));
        auto* name = new EHText(feature.name, theme.text.titleLarge.withSize(16));
        name->setObjectName(QStringLiteral("featureName"));
        frame->column()->addWidget(name);
        // The description is optional, so its presence is tested before it is read. An absent or
        // empty one adds no widget, which avoids a blank line and extra spacing below the name.
        if (feature.description && !feature.description->isEmpty()) {
            auto* description = new EHText(*feature.description, theme.text.bodyMedium);
            description->setObjectName(QStringLiteral("featureDescription"));
            frame->column()->addWidget(description);
        }
        card->body()->addWidget(frame);
    }
    return card;
}

// Each attack becomes one frame with the name on the left and two boxes on the right. The bonus
// and damage arrive as finished strings in attackRows and are shown unchanged, so no arithmetic
// belongs here.
SheetSectionCard* SheetTextSections::attacks(const CharacterDetail& character)
{
    const AppTheme& theme = AppTheme::dark();
    auto* card = new SheetSectionCard(QStringLiteral("Атаки"));
    card->setObjectName(QStringLiteral("section_attacks"));
    for (const CharacterAttackRow& attack : character.attackRows) {
        auto* frame = new SheetTileFrame();
        frame->setObjectName(QStringLiteral("attackRow"));
        auto* line = new QHBoxLayout();
        line->setSpacing(10);
        auto* name = new EHText(attack.name, theme.text.bodyLarge.withWeight(600));
        name->setObjectName(QStringLiteral("attackName"));
        // The name takes the spare width and is centred vertically, because the boxes beside it
        // hold two lines and are taller.
        line->addWidget(name, 1, Qt::AlignVCenter);
        line->addWidget(attackBox(QStringLiteral("Атака"), attack.attack, QStringLiteral("attackBonus")));
        line->addWidget(attackBox(QStringLiteral("Урон"), attack.damage, QStringLiteral("attackDamage")));
        frame->column()->addLayout(line);
        card->body()->addWidget(frame);
    }
    return card;
}

// Rows appear in a fixed order: languages, money, then the free texts. Each is added only when the
// character has something for it, so the card can end up with no rows.
SheetSectionCard* SheetTextSections::info(const CharacterDetail& character)
{
    auto* card = new SheetSectionCard(QStringLiteral("Бэкграунд и сведения"));
    card->setObjectName(QStringLiteral("section_info"));
    if (!character.languages.isEmpty()) {
        QStringList names;
        for (const CharacterLanguage& language : character.languages) {
            names << language.name;
        }
        card->body()->addWidget(
            infoRow(QStringLiteral("infoLanguages"), QStringLiteral("Языки"), names.join(QStringLiteral(", "))));
    }
    if (CharacterSheetFormat::hasMoney(character.money)) {
        card->body()->addWidget(infoRow(QStringLiteral("infoMoney"), QStringLiteral("Деньги"),
                                        CharacterSheetFormat::formatMoney(character.money)));
    }
    // Pairs each optional text with its object name and its label; a further text needs just one
    // more entry here. The table holds pointers into the character, so no text is copied, and they
    // stay valid because the table lives only during this call.
    const QPair<const std::optional<QString>*, QPair<const char*, const char*>> texts[] = {
        {&character.background, {"infoBackground", "Предыстория"}},
        {&character.personalityTraits, {"infoPersonalityTraits", "Черты характера"}},
        {&character.ideals, {"infoIdeals", "Идеалы"}},
        {&character.bonds, {"infoBonds", "Привязанности"}},
        {&character.flaws, {"infoFlaws", "Изъяны"}},
    };
    for (const auto& [text, names] : texts) {
        // Whether a row is made depends on the text being present, not on its length. The test
        // must come before the double dereference below, which goes through the pointer and then
        // the optional.
        if (text->has_value()) {
            // The object name is plain ASCII, so Latin-1 is enough, but the label is Cyrillic in
            // UTF-8 and would turn into wrong characters if it were read byte by byte.
            card->body()->addWidget(infoRow(QLatin1String(names.first), QString::fromUtf8(names.second), **text));
        }
    }
    return card;
}
