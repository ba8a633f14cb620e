/*
 * Lays out one character as a printed sheet. print() runs through the sections from top to bottom,
 * and each section turns its part of the character into boxes, table rows or paragraphs. All of
 * them place their output on one page flow, so a section starts wherever the one before it left
 * the cursor. Marks, squares and hairlines are drawn at explicit coordinates, which is why the
 * code asks for room with ensure() first, then reads y(), and only then places the text row that
 * moves the cursor on.
 */
#include "features/character_sheet/presentation/character_sheet_pdf_sections.h"

#include "features/character_sheet/presentation/character_sheet_format.h"

#include <algorithm>
#include <set>

using namespace pdfpalette;

// The character and the flow are kept by reference, so both must outlive this object. The blocks
// helper is built over the same flow, which lets the sections mix calls to m_blocks and m_flow
// freely.
CharacterSheetPdfSections::CharacterSheetPdfSections(const CharacterDetail& character, PdfPageFlow& flow)
    : m_c(character)
    , m_flow(flow)
    , m_blocks(flow)
{
}

// The guards sit here rather than in the sections because a section prints its heading before it
// looks at its data: called without data it would leave a bare heading. Each guard therefore has
// to test the same data that its section prints.
void CharacterSheetPdfSections::print()
{
    header();
    combat();
    abilities();
    if (!CharacterSheetFormat::skillGroups(m_c).isEmpty()) {
        skills();
    }
    if (!m_c.attackRows.isEmpty()) {
        attacks();
    }
    // Either source is enough: a character with slots but no spells still gets the table, with a
    // dash for the names.
    if (!m_c.spells.isEmpty() || !m_c.spellSlotRows.isEmpty()) {
        spells();
    }
    if (!m_c.features.isEmpty()) {
        features();
    }
    if (!m_c.inventoryGroups.isEmpty()) {
        inventory();
    }
    if (CharacterSheetFormat::hasMoney(m_c.money)) {
        money();
    }
    if (!backgroundRows().isEmpty()) {
        background();
    }
}

// Missing values are replaced by a wording rather than left blank, so the header keeps the same
// shape for a half-filled character. Only a truly empty name is replaced; one made of spaces
// prints as it stands.
void CharacterSheetPdfSections::header()
{
    m_flow.paragraph(m_c.name.isEmpty() ? QStringLiteral("Без имени") : m_c.name, face(20, 800), ink, mm(0.5));
    QStringList classes;
    for (const CharacterClass& characterClass : m_c.classes) {
        classes << QStringLiteral("%1 %2").arg(characterClass.name).arg(characterClass.level);
    }
    const QString race = m_c.race ? m_c.race->name : QStringLiteral("Неизвестно");
    // The classes follow the race after a dot, joined by slashes: an elf with wizard 3 and fighter
    // 2 gives "race · wizard 3 / fighter 2". Without classes the race stands alone, with no
    // trailing dot.
    QString subtitle = race;
    if (!classes.isEmpty()) {
        subtitle += QStringLiteral(" · ") + classes.join(QStringLiteral(" / "));
    }
    m_flow.paragraph(subtitle, face(11), muted, mm(3));

    QList<PdfBox> facts;
    facts << PdfBox{QStringLiteral("Уровень"), QString::number(m_c.totalLevel), {}, {}};
    const ExperienceProgress& xp = m_c.experienceProgress;
    // At the maximum level there is no next threshold to show, so only the current points are
    // printed, with a note in place of the progress text.
    if (xp.isMaxLevel) {
        facts << PdfBox{QStringLiteral("Опыт"),
                        QStringLiteral("%1 XP").arg(xp.currentXp),
                        QStringLiteral("Максимальный уровень"),
                        {}};
    } else {
        facts << PdfBox{QStringLiteral("Опыт"),
                        QStringLiteral("%1 / %2 XP").arg(xp.currentXp).arg(xp.nextLevelXp),
                        CharacterSheetFormat::experienceNote(m_c),
                        {}};
    }
    facts << PdfBox{
        QStringLiteral("Мировоззрение"), m_c.alignment ? m_c.alignment->name : QStringLiteral("Не указано"), {}, {}};
    // Zero and negative counts both read as "none" and carry no note.
    facts << PdfBox{QStringLiteral("Повышение уровня"),
                    m_c.pendingLevelUps > 0 ? QStringLiteral("+%1").arg(m_c.pendingLevelUps) : QStringLiteral("Нет"),
                    m_c.pendingLevelUps > 0 ? QStringLiteral("доступно сейчас") : QString(),
                    {}};
    // Either branch above adds exactly one experience box, so there are always four facts here,
    // matching the 4 passed along.
    m_blocks.boxes(facts, 4);
}

// Ten values as boxes. Only the hit dice are worked out here; the rest are taken from the
// character as they are, with a sign added to the initiative and the mastery bonus.
void CharacterSheetPdfSections::combat()
{
    m_blocks.heading(QStringLiteral("Боевые параметры"));
    const auto number = [](qint64 v) { return QString::number(v); };
    // The number of hit dice is the sum of the class levels: fighter 3 and wizard 2 give 5, with
    // the note "fighter 3, wizard 2". A character without classes gets 0 and an empty note.
    qint64 hitDice = 0;
    QStringList perClass;
    for (const CharacterClass& characterClass : m_c.classes) {
        hitDice += characterClass.level;
        perClass << QStringLiteral("%1 %2").arg(characterClass.name).arg(characterClass.level);
    }
    QList<PdfBox> items;
    items << PdfBox{QStringLiteral("Класс защиты"), number(m_c.armor), {}, {}};
    items << PdfBox{QStringLiteral("Хиты"),
                    QStringLiteral("%1 / %2").arg(m_c.currentHp).arg(m_c.hitPoints),
                    QStringLiteral("текущие / максимум"),
                    {}};
    items << PdfBox{QStringLiteral("Временные хиты"), number(m_c.tempHp), {}, {}};
    items << PdfBox{QStringLiteral("Инициатива"), CharacterSheetFormat::signedNumber(m_c.initiative), {}, {}};
    items << PdfBox{QStringLiteral("Скорость"), QStringLiteral("%1 фт").arg(m_c.speed), {}, {}};
    items << PdfBox{QStringLiteral("Бонус мастерства"), CharacterSheetFormat::signedNumber(m_c.masteryBonus), {}, {}};
    items << PdfBox{QStringLiteral("Пассивная внимательность"), number(m_c.passivePerception), {}, {}};
    items << PdfBox{QStringLiteral("СЛ спасброска"), number(m_c.saveThrowDifficulty), {}, {}};
    items << PdfBox{QStringLiteral("Кости хитов"), number(hitDice), perClass.join(QStringLiteral(", ")), {}};
    items << PdfBox{QStringLiteral("Спасброски от смерти"),
                    QStringLiteral("%1 / %2").arg(m_c.deathSaves.successes).arg(m_c.deathSaves.failures),
                    QStringLiteral("успехи / провалы"),
                    {}};
    m_blocks.boxes(items, 5);
}

// One box for each key from abilityKeys(), in that order, whether or not the character has a score
// for it.
void CharacterSheetPdfSections::abilities()
{
    m_blocks.heading(QStringLiteral("Характеристики и спасброски"));
    QList<PdfBox> items;
    for (const QString& key : CharacterSheetFormat::abilityKeys()) {
        // An ability missing from the map prints as 10. The modifier is asked from the character
        // separately and is not derived from this number.
        const qint64 score = m_c.abilities.value(key, 10);
        const qint64 modifier = m_c.abilityModifier(key);
        const std::optional<CharacterSavingThrowRow> save = CharacterSheetFormat::savingThrowRow(m_c, key);
        // A saving throw row, when there is one, supplies the printed value; otherwise the plain
        // ability modifier stands in for it. Proficiency can only come from the row, so the
        // fallback never shows it.
        QString note =
            QStringLiteral("Спасбросок ") + (save ? save->value : CharacterSheetFormat::signedNumber(modifier));
        if (save && save->proficient) {
            note += QStringLiteral("\nвладение");
        }
        items << PdfBox{CharacterSheetFormat::abilityLabel(key), QString::number(score), note,
                        CharacterSheetFormat::signedNumber(modifier)};
    }
    m_blocks.boxes(items, 6);
}

// Works in two passes: the groups are first flattened and dealt out to columns, then the columns
// are printed line by line across the page, because the flow places whole rows and cannot go back
// up to start a second column.
void CharacterSheetPdfSections::skills()
{
    m_blocks.heading(QStringLiteral("Навыки"));
    // The groups run down three columns, a group title never last in its column.
    struct Item {
        // One line of a column: either a group title, which has no value and no mark, or a skill.
        bool title = false;
        QString text;
        QString value;
        bool proficient = false;
    };
    QList<Item> items;
    for (const auto& [key, rows] : CharacterSheetFormat::skillGroups(m_c)) {
        items << Item{true, CharacterSheetFormat::skillGroupTitle(key), {}, false};
        for (const CharacterSkillRow& row : rows) {
            items << Item{false, row.name, row.value, row.proficient};
        }
    }
    constexpr int columnCount = 3;
    // Rounded up so that three columns can hold everything: 22 items give (22 + 2) / 3 = 8 to a
    // column, where plain division would give 7 and leave one over.
    const int perColumn = int((items.size() + columnCount - 1) / columnCount);
    QList<QList<Item>> columns(columnCount);
    int column = 0;
    for (int i = 0; i < items.size(); ++i) {
        // A column is left when it is full, or when a title would take its last place. With 8 to a
        // column, a title arriving after 7 items moves on and opens the next column. An empty
        // column takes a title regardless; otherwise, with one item to a column, the first title
        // would skip the first column.
        const bool full = columns[column].size() >= perColumn;
        const bool titleAtFoot = items[i].title && columns[column].size() + 1 >= perColumn;
        // The last column has nowhere to pass items on to, so it also takes whatever the moved
        // titles pushed along and may grow beyond perColumn.
        if ((full || (titleAtFoot && !columns[column].isEmpty())) && column + 1 < columnCount) {
            ++column;
        }
        columns[column] << items[i];
    }
    const qreal gap = mm(6);
    // Three columns have two gaps between them, so 12 mm come off the width before it is divided.
    const qreal columnWidth = (width() - gap * (columnCount - 1)) / columnCount;
    const qreal markSpace = mm(3.5);
    const qreal valueWidth = mm(9);
    const QFont titleFont = face(8.5, 700);
    const QFont nameFont = face(9);
    const QFont strongFont = face(9, 700);
    // The longest column sets the number of lines. It has to be measured, since the last column
    // can be longer than perColumn.
    int rows = 0;
    for (const QList<Item>& c : columns) {
        rows = std::max(rows, int(c.size()));
    }
    for (int r = 0; r < rows; ++r) {
        QList<PdfTextCell> cells;
        for (int c = 0; c < columnCount; ++c) {
            if (r >= columns[c].size()) {
                // A shorter column adds no cells to this line. The others keep their places
                // because each x is computed from the column number.
                continue;
            }
            const Item& item = columns[c][r];
            const qreal x = left() + c * (columnWidth + gap);
            if (item.title) {
                cells << PdfTextCell{item.text, titleFont, accent, x, columnWidth};
            } else {
                cells << PdfTextCell{item.text, item.proficient ? strongFont : nameFont, ink, x + markSpace,
                                     columnWidth - markSpace - valueWidth};
                cells << PdfTextCell{item.value, item.proficient ? strongFont : nameFont,
                                     ink,        x + columnWidth - valueWidth,
                                     valueWidth, Qt::AlignRight};
            }
        }
        // Room for the line is secured before y() is read. In the other order a page change could
        // leave the marks at a height that no longer belongs to their text.
        m_flow.ensure(m_flow.lineHeight(nameFont));
        // The marks are centred on the first text line, half a line below the cursor. They go in
        // before row(), which moves the cursor past the line.
        const qreal y = m_flow.y() + m_flow.lineHeight(nameFont) / 2;
        for (int c = 0; c < columnCount; ++c) {
            if (r < columns[c].size() && !columns[c][r].title) {
                const Item& item = columns[c][r];
                m_blocks.mark(left() + c * (columnWidth + gap) + mm(1.2), y, mm(1.8), item.proficient,
                              item.proficient ? accent : muted);
            }
        }
        m_flow.row(cells);
    }
    m_flow.paragraph(QStringLiteral("Закрашенный кружок — владение навыком"), face(7.5), muted, 0);
}

void CharacterSheetPdfSections::attacks()
{
    m_blocks.heading(QStringLiteral("Атаки"));
    // The name takes 50 % of the width, the attack 14 % and the damage the remaining 36 %. On a
    // width of 180 mm that is 90, 25.2 and 64.8 mm.
    const qreal nameWidth = width() * 0.5;
    const qreal attackWidth = width() * 0.14;
    const qreal damageX = left() + nameWidth + attackWidth;
    const qreal damageWidth = width() - nameWidth - attackWidth;
    const QFont head = face(7.5, 700);
    // Cells are 2 mm narrower than their columns so that neighbouring texts do not touch. The rows
    // below repeat the same x positions and widths; change them together or the header drifts off
    // its columns.
    m_blocks.tableHeader({PdfTextCell{QStringLiteral("Название"), head, muted, left(), nameWidth - mm(2)},
                          PdfTextCell{QStringLiteral("Атака"), head, muted, left() + nameWidth, attackWidth - mm(2)},
                          PdfTextCell{QStringLiteral("Урон"), head, muted, damageX, damageWidth}});
    for (const CharacterAttackRow& attack : m_c.attackRows) {
        m_flow.row({PdfTextCell{attack.name, face(9.5, 600), ink, left(), nameWidth - mm(2)},
                    PdfTextCell{attack.attack, face(9.5, 700), accent, left() + nameWidth, attackWidth - mm(2)},
                    PdfTextCell{attack.damage, face(9.5), ink, damageX, damageWidth}},
                   mm(0.6));
        // row() has moved the cursor below the text by now, so the line falls under the row
        // however many lines it took.
        m_blocks.hairline(m_flow.y(), rule);
        m_flow.advance(mm(1));
    }
}

// One table row for each spell level, showing its slots and the names of its spells.
void CharacterSheetPdfSections::spells()
{
    m_blocks.heading(QStringLiteral("Заклинания"));
    // A difficulty below 1 is treated as not set, and the line is left out.
    if (m_c.saveThrowDifficulty >= 1) {
        m_flow.paragraph(QStringLiteral("Сложность спасброска от заклинаний: %1").arg(m_c.saveThrowDifficulty),
                         face(9, 600), ink, mm(1.5));
    }
    // The levels come from the spells and the slot rows together, so a level known from only one
    // of them still gets its row. The set removes duplicates and sorts: spells of levels 3, 0 and
    // 3 with slots for 1 and 3 give 0, 1, 3.
    std::set<qint64> levels;
    for (const CharacterSpell& spell : m_c.spells) {
        levels.insert(std::max<qint64>(0, spell.level));
    }
    for (auto it = m_c.spellSlotRows.cbegin(); it != m_c.spellSlotRows.cend(); ++it) {
        // The slot map is keyed by the level as text. A key that is not a number converts to 0,
        // and negative levels are raised to 0 as well.
        levels.insert(std::max<qint64>(0, it.key().toLongLong()));
    }
    const qreal levelWidth = mm(22);
    const qreal slotsWidth = mm(42);
    const qreal namesX = left() + levelWidth + slotsWidth;
    const qreal namesWidth = width() - levelWidth - slotsWidth;
    const QFont head = face(7.5, 700);
    m_blocks.tableHeader({PdfTextCell{QStringLiteral("Уровень"), head, muted, left(), levelWidth - mm(2)},
                          PdfTextCell{QStringLiteral("Ячейки"), head, muted, left() + levelWidth, slotsWidth - mm(2)},
                          PdfTextCell{QStringLiteral("Заклинания"), head, muted, namesX, namesWidth}});
    const QFont text = face(9);
    const qreal line = m_flow.lineHeight(text);
    for (const qint64 level : levels) {
        QStringList names;
        for (const CharacterSpell& spell : m_c.spells) {
            // The same raising to 0 as when the levels were gathered; without it a spell with a
            // negative level would open the cantrip row but be missing from it.
            if (std::max<qint64>(0, spell.level) == level) {
                names << spell.name;
            }
        }
        const QString key = QString::number(level);
        const auto slotRow = m_c.spellSlotRows.constFind(key);
        // The end check comes first because the row may not exist. A row with a total of zero
        // counts as having no slots.
        const bool hasSlots = slotRow != m_c.spellSlotRows.cend() && slotRow->total > 0;
        QString slotsText;
        bool drawMarks = false;
        // Level 0 is settled before the slot row is considered, so cantrips read "without slots"
        // even if the map holds an entry for them.
        if (level == 0) {
            slotsText = QStringLiteral("без ячеек");
        } else if (!hasSlots) {
            slotsText = QStringLiteral("нет ячеек");
        } else {
            // Keeps the text consistent with the total: 5 used out of 4 prints as 4 spent, and a
            // negative count as 0.
            const qint64 used = std::clamp<qint64>(slotRow->used, 0, slotRow->total);
            slotsText = QStringLiteral("всего %1, потрачено %2").arg(slotRow->total).arg(used);
            // Marks to tick at the table; a count beyond what a line holds is left to the text.
            drawMarks = slotRow->total <= 12;
            if (drawMarks) {
                // The separator leaves the first line of the cell blank for the marks, and the
                // text goes to the second.
                slotsText.prepend(QChar::LineSeparator);
            }
        }
        const QString levelText = level == 0 ? QStringLiteral("Заговоры") : QStringLiteral("Ур. %1").arg(level);
        const QString namesText = names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral(", "));
        // With marks the cell is at least two lines high, so both are asked for before y() is read
        // for drawing.
        m_flow.ensure(drawMarks ? 2 * line : line);
        if (drawMarks) {
            const qreal d = mm(2.6);
            const qreal y = m_flow.y() + line / 2;
            for (qint64 n = 0; n < slotRow->total; ++n) {
                // Marks are 4 mm apart, 2.6 for the circle and 1.4 between. With 4 slots and 1
                // used, the centres stand 1.3, 5.3, 9.3 and 13.3 mm into the column and only the
                // first is filled.
                m_blocks.mark(left() + levelWidth + d / 2 + n * (d + mm(1.4)), y, d, n < slotRow->used, accent);
            }
        }
        m_flow.row({PdfTextCell{levelText, face(9, 700), ink, left(), levelWidth - mm(2)},
                    PdfTextCell{slotsText, face(8), muted, left() + levelWidth, slotsWidth - mm(2)},
                    PdfTextCell{namesText, text, ink, namesX, namesWidth}},
                   mm(0.6));
        m_blocks.hairline(m_flow.y(), rule);
        m_flow.advance(mm(1));
    }
}

void CharacterSheetPdfSections::features()
{
    m_blocks.heading(QStringLiteral("Умения и особенности"));
    const QFont name = face(9.5, 700);
    const QFont text = face(9);
    for (const CharacterFeature& feature : m_c.features) {
        // Asks for the name and one line of text together, so that a name is not left alone at the
        // foot of a page.
        m_flow.ensure(m_flow.lineHeight(name) + m_flow.lineHeight(text));
        // A description made only of blanks counts as none. The name then gets the wide gap that
        // otherwise follows the description, so the features stay evenly spaced.
        const bool described = feature.description && !feature.description->trimmed().isEmpty();
        m_flow.paragraph(feature.name, name, ink, described ? mm(0.3) : mm(1.8));
        if (described) {
            m_flow.paragraph(feature.description->trimmed(), text, ink, mm(1.8));
        }
    }
}

void CharacterSheetPdfSections::inventory()
{
    m_blocks.heading(QStringLiteral("Инвентарь"));
    const qreal markWidth = mm(5);
    const qreal nameWidth = width() * 0.40;
    const qreal countWidth = mm(14);
    const qreal stateWidth = mm(24);
    // The details column takes what the others leave. On a width of 180 mm the mark, name, count
    // and state use 5, 72, 14 and 24 mm, which leaves 65.
    const qreal detailsWidth = width() - markWidth - nameWidth - countWidth - stateWidth;
    const qreal nameX = left() + markWidth;
    const qreal countX = nameX + nameWidth;
    const qreal detailsX = countX + countWidth;
    const qreal stateX = detailsX + detailsWidth;
    const QFont head = face(7.5, 700);
    const QFont text = face(9);
    bool first = true;
    for (const CharacterInventoryGroup& group : m_c.inventoryGroups) {
        // The extra gap goes between groups only, not between the section heading and the first
        // group.
        if (!first) {
            m_flow.advance(mm(2));
        }
        first = false;
        m_blocks.subheading(group.label);
        // An empty group is still named, with a note in place of the table, and gets no column
        // titles.
        if (group.entries.isEmpty()) {
            m_flow.paragraph(QStringLiteral("Пусто"), text, muted, mm(1));
            continue;
        }
        m_blocks.tableHeader({PdfTextCell{QStringLiteral("Предмет"), head, muted, nameX, nameWidth - mm(2)},
                              PdfTextCell{QStringLiteral("Кол-во"), head, muted, countX, countWidth - mm(2)},
                              PdfTextCell{QStringLiteral("Свойства"), head, muted, detailsX, detailsWidth - mm(2)},
                              PdfTextCell{QStringLiteral("Состояние"), head, muted, stateX, stateWidth}});
        for (const CharacterInventoryEntry& entry : group.entries) {
            QStringList details;
            if (entry.item.damage && !entry.item.damage->isEmpty()) {
                details << QStringLiteral("урон ") + *entry.item.damage;
            }
            if (entry.item.armorClass && !entry.item.armorClass->isEmpty()) {
                details << QStringLiteral("КЗ ") + *entry.item.armorClass;
            }
            QString state;
            // Being equipped is tested first, so an equipped item shows as such even when
            // canEquip() says no. An item that is neither equipped nor equippable has an empty
            // state.
            if (entry.equipped) {
                state = QStringLiteral("Экипировано");
            } else if (entry.canEquip()) {
                state = QStringLiteral("Не надето");
            }
            const QFont nameFont = entry.equipped ? face(9, 700) : text;
            const QList<PdfTextCell> cells{
                PdfTextCell{entry.item.name, nameFont, ink, nameX, nameWidth - mm(2)},
                PdfTextCell{QString::number(entry.count), text, ink, countX, countWidth - mm(2)},
                PdfTextCell{details.join(QStringLiteral(", ")), text, ink, detailsX, detailsWidth - mm(2)},
                PdfTextCell{state, entry.equipped ? face(8.5, 700) : face(8.5), entry.equipped ? accent : muted, stateX,
                            stateWidth}};
            const bool described = entry.item.description && !entry.item.description->trimmed().isEmpty();
            // The description is a row of its own, running from the name column to the right edge
            // under all the other columns.
            const PdfTextCell description{described ? entry.item.description->trimmed() : QString(), face(7.5), muted,
                                          left() + markWidth, width() - markWidth};
            // An item and its description stay on one page when they fit on one.
            m_flow.ensure(std::min(m_flow.rowHeight(cells) + (described ? m_flow.rowHeight({description}) : 0),
                                   m_flow.content().height() / 2));
            // Only items that can be worn, or already are, get a box. It is centred on the first
            // text line and has to be drawn after ensure() and before row(), while y() is still
            // the top of this entry.
            if (entry.canEquip() || entry.equipped) {
                const qreal side = mm(2.4);
                m_blocks.square(left() + mm(0.4), m_flow.y() + (m_flow.lineHeight(text) - side) / 2, side,
                                entry.equipped);
            }
            m_flow.row(cells, described ? mm(0.2) : mm(0.6));
            if (described) {
                m_flow.row({description}, mm(0.6));
            }
            m_blocks.hairline(m_flow.y(), rule);
            m_flow.advance(mm(1));
        }
    }
}

// Used twice, by print() to decide whether the section appears and by background() to fill it, so
// the two cannot disagree. The rows keep the order in which they are added here.
QList<QPair<QString, QString>> CharacterSheetPdfSections::backgroundRows() const
{
    QList<QPair<QString, QString>> rows;
    if (!m_c.languages.isEmpty()) {
        QStringList names;
        for (const CharacterLanguage& language : m_c.languages) {
            names << language.name;
        }
        rows << qMakePair(QStringLiteral("Языки"), names.join(QStringLiteral(", ")));
    }
    // Absent and blank are different cases: a text that was never set adds no row, while one that
    // is set but blank adds its label with a dash. Such a dash row is enough to make the section
    // appear.
    const auto text = [&rows](const QString& label, const std::optional<QString>& value) {
        if (value) {
            rows << qMakePair(label, value->trimmed().isEmpty() ? QStringLiteral("—") : value->trimmed());
        }
    };
    text(QStringLiteral("Предыстория"), m_c.background);
    text(QStringLiteral("Черты характера"), m_c.personalityTraits);
    text(QStringLiteral("Идеалы"), m_c.ideals);
    text(QStringLiteral("Привязанности"), m_c.bonds);
    text(QStringLiteral("Изъяны"), m_c.flaws);
    return rows;
}

void CharacterSheetPdfSections::background()
{
    m_blocks.heading(QStringLiteral("Бэкграунд и сведения"));
    const QFont label = face(7.5, 700);
    const QFont text = face(9);
    for (const auto& [title, value] : backgroundRows()) {
        // Keeps a label on the same page as the first line of its text.
        m_flow.ensure(m_flow.lineHeight(label) + m_flow.lineHeight(text));
        m_flow.paragraph(title, label, muted, mm(0.2));
        m_flow.paragraph(value, text, ink, mm(2));
    }
}

// Runs only after print() has found money to show, and comes before the background section
// although it is defined after it.
void CharacterSheetPdfSections::money()
{
    m_blocks.heading(QStringLiteral("Деньги"));
    m_flow.paragraph(CharacterSheetFormat::formatMoney(m_c.money), face(9.5, 600), ink);
}
