#include "features/character_sheet/presentation/character_sheet_pdf.h"

#include "app/theme/app_text_style.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/pdf_page_flow.h"

#include <QDir>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <set>

namespace {

// Print colours: dark ink on white, a muted ink for labels, the theme's teal darkened until it
// reads on paper, and light greys for rules and box fills.
const QColor ink(0x1C, 0x23, 0x26);
const QColor muted(0x5D, 0x6B, 0x70);
const QColor accent(0x1F, 0x66, 0x5E);
const QColor rule(0xBF, 0xC9, 0xCC);
const QColor boxFill(0xF2, 0xF6, 0xF6);
const QColor boxBorder(0xC9, 0xD3, 0xD5);

// Device resolution of the document: fine enough for the drawn marks; text and rules are vectors.
constexpr int dotsPerInch = 300;
// Page margins in millimetres; the footer stands in the bottom margin.
constexpr qreal marginSide = 14;
constexpr qreal marginTop = 13;
constexpr qreal marginBottom = 17;

QFont face(qreal points, int weight = 400)
{
    QFont font;
    font.setFamilies(AppTextStyle::families(AppFontFamily::sans));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// A labelled value in a framed box: label over value, with an optional note under it and an
// optional figure at the right of the value.
struct Box {
    QString label;
    QString value;
    QString note;
    QString figure;
};

// What the printer writes for every section; one run of it fills one PdfPageFlow.
class SheetPrinter {
public:
    SheetPrinter(const CharacterDetail& character, PdfPageFlow& flow)
        : m_c(character)
        , m_flow(flow)
    {
    }

    void print()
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
            heading(QStringLiteral("Деньги"));
            m_flow.paragraph(CharacterSheetFormat::formatMoney(m_c.money), face(9.5, 600), ink);
        }
        if (hasBackground()) {
            background();
        }
        // The continuation refers to this printer, which ends here.
        m_flow.setContinuation({});
    }

private:
    [[nodiscard]] qreal mm(qreal v) const { return m_flow.mm(v); }
    [[nodiscard]] qreal left() const { return m_flow.content().left(); }
    [[nodiscard]] qreal width() const { return m_flow.content().width(); }
    [[nodiscard]] QPainter* painter() const { return m_flow.painter(); }

    void hairline(qreal y, qreal x0, qreal x1, const QColor& colour, qreal thickness = 0.2)
    {
        if (QPainter* p = painter()) {
            p->setPen(QPen(colour, mm(thickness)));
            p->drawLine(QPointF(x0, y), QPointF(x1, y));
        }
    }

    // A section title with a rule under it. It is never left alone at the foot of a page: it moves
    // to the next page with room for a few lines of what follows.
    void heading(const QString& title)
    {
        // What ends the previous section must not carry its title onto the next page.
        m_flow.setContinuation({});
        const QFont font = face(11.5, 700);
        const qreal height = m_flow.lineHeight(font) + mm(2.5);
        m_flow.ensure(mm(5) + height + 3 * m_flow.lineHeight(face(9)));
        if (!m_flow.atPageTop()) {
            m_flow.advance(mm(5));
        }
        m_flow.paragraph(title, font, accent);
        hairline(m_flow.y() + mm(0.3), left(), left() + width(), accent, 0.35);
        m_flow.advance(mm(2.5));
        m_section = title;
        m_flow.setContinuation([this] { continued(); });
    }

    // The title of the section that goes on at the top of a new page.
    void continued() { m_flow.paragraph(m_section + QStringLiteral(" (продолжение)"), face(9, 700), accent, mm(1.5)); }

    void subheading(const QString& title)
    {
        m_flow.setContinuation([this] { continued(); });
        const QFont font = face(9.5, 700);
        m_flow.ensure(m_flow.lineHeight(font) + 2 * m_flow.lineHeight(face(9)));
        m_flow.paragraph(title, font, ink, mm(0.8));
    }

    // Boxes side by side, `perLine` to a line; every box of a line takes the height of the tallest.
    void boxes(const QList<Box>& items, int perLine)
    {
        const qreal gap = mm(3);
        const qreal pad = mm(1.8);
        const qreal boxWidth = (width() - gap * (perLine - 1)) / perLine;
        const qreal inner = boxWidth - 2 * pad;
        const QFont labelFont = face(7.5, 600);
        const QFont valueFont = face(12, 700);
        const QFont noteFont = face(7.5);
        const QFont figureFont = face(10, 700);
        const auto textHeight = [this](const QString& text, const QFont& font, qreal w) {
            return QFontMetricsF(font, &m_flow.device())
                .boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, text)
                .height();
        };
        for (int start = 0; start < items.size(); start += perLine) {
            const QList<Box> line = items.mid(start, perLine);
            // Values of one line stand at one height, below the tallest label.
            qreal labelHeight = 0;
            for (const Box& box : line) {
                labelHeight = std::max(labelHeight, textHeight(box.label, labelFont, inner));
            }
            qreal height = 0;
            for (const Box& box : line) {
                const qreal figureWidth =
                    box.figure.isEmpty() ? 0
                                         : QFontMetricsF(figureFont, &m_flow.device()).horizontalAdvance(box.figure);
                qreal h = 2 * pad + labelHeight + mm(0.8) + textHeight(box.value, valueFont, inner - figureWidth);
                if (!box.note.isEmpty()) {
                    h += mm(0.6) + textHeight(box.note, noteFont, inner);
                }
                height = std::max(height, h);
            }
            m_flow.ensure(height);
            const qreal top = m_flow.y();
            for (int i = 0; i < line.size(); ++i) {
                QPainter* p = painter();
                if (p == nullptr) {
                    break;
                }
                const Box& box = line.at(i);
                const QRectF frame(left() + i * (boxWidth + gap), top, boxWidth, height);
                p->setPen(QPen(boxBorder, mm(0.25)));
                p->setBrush(boxFill);
                p->drawRoundedRect(frame, mm(1.2), mm(1.2));
                p->setBrush(Qt::NoBrush);
                qreal y = top + pad;
                const qreal x = frame.left() + pad;
                p->setPen(muted);
                p->setFont(labelFont);
                p->drawText(QRectF(x, y, inner, labelHeight), Qt::TextWordWrap, box.label);
                y += labelHeight + mm(0.8);
                qreal figureWidth = 0;
                if (!box.figure.isEmpty()) {
                    figureWidth = QFontMetricsF(figureFont, &m_flow.device()).horizontalAdvance(box.figure);
                    p->setPen(accent);
                    p->setFont(figureFont);
                    p->drawText(QRectF(x, y, inner, textHeight(box.figure, figureFont, inner)),
                                Qt::AlignRight | Qt::AlignTop, box.figure);
                }
                const qreal valueHeight = textHeight(box.value, valueFont, inner - figureWidth);
                p->setPen(ink);
                p->setFont(valueFont);
                p->drawText(QRectF(x, y, inner - figureWidth, valueHeight), Qt::TextWordWrap, box.value);
                y += valueHeight + mm(0.6);
                if (!box.note.isEmpty()) {
                    p->setPen(muted);
                    p->setFont(noteFont);
                    p->drawText(QRectF(x, y, inner, textHeight(box.note, noteFont, inner)), Qt::TextWordWrap, box.note);
                }
            }
            m_flow.advance(height + mm(2.5));
        }
    }

    // A small round mark, filled or hollow, centred on (x, y).
    void mark(qreal x, qreal y, qreal diameter, bool filled, const QColor& colour)
    {
        if (QPainter* p = painter()) {
            p->setPen(QPen(colour, mm(0.25)));
            p->setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
            p->drawEllipse(QPointF(x, y), diameter / 2, diameter / 2);
            p->setBrush(Qt::NoBrush);
        }
    }

    // A small square, filled (equipped) or hollow (can be equipped), with its top-left at (x, y).
    void square(qreal x, qreal y, qreal side, bool filled)
    {
        if (QPainter* p = painter()) {
            p->setPen(QPen(accent, mm(0.3)));
            p->setBrush(filled ? QBrush(accent) : QBrush(Qt::NoBrush));
            p->drawRect(QRectF(x, y, side, side));
            p->setBrush(Qt::NoBrush);
        }
    }

    void header()
    {
        m_flow.paragraph(m_c.name.isEmpty() ? QStringLiteral("Без имени") : m_c.name, face(20, 800), ink, mm(0.5));
        QStringList classes;
        for (const CharacterClass& characterClass : m_c.classes) {
            classes << QStringLiteral("%1 %2").arg(characterClass.name).arg(characterClass.level);
        }
        const QString race = m_c.race ? m_c.race->name : QStringLiteral("Неизвестно");
        QString subtitle = race;
        if (!classes.isEmpty()) {
            subtitle += QStringLiteral(" · ") + classes.join(QStringLiteral(" / "));
        }
        m_flow.paragraph(subtitle, face(11), muted, mm(3));

        QList<Box> facts;
        facts << Box{QStringLiteral("Уровень"), QString::number(m_c.totalLevel), {}, {}};
        const ExperienceProgress& xp = m_c.experienceProgress;
        if (xp.isMaxLevel) {
            facts << Box{QStringLiteral("Опыт"),
                         QStringLiteral("%1 XP").arg(xp.currentXp),
                         QStringLiteral("Максимальный уровень"),
                         {}};
        } else {
            facts << Box{QStringLiteral("Опыт"),
                         QStringLiteral("%1 / %2 XP").arg(xp.currentXp).arg(xp.nextLevelXp),
                         CharacterSheetFormat::experienceNote(m_c),
                         {}};
        }
        facts << Box{QStringLiteral("Мировоззрение"),
                     m_c.alignment ? m_c.alignment->name : QStringLiteral("Не указано"),
                     {},
                     {}};
        facts << Box{QStringLiteral("Повышение уровня"),
                     m_c.pendingLevelUps > 0 ? QStringLiteral("+%1").arg(m_c.pendingLevelUps) : QStringLiteral("Нет"),
                     m_c.pendingLevelUps > 0 ? QStringLiteral("доступно сейчас") : QString(),
                     {}};
        boxes(facts, 4);
    }

    void combat()
    {
        heading(QStringLiteral("Боевые параметры"));
        const auto number = [](qint64 v) { return QString::number(v); };
        qint64 hitDice = 0;
        QStringList perClass;
        for (const CharacterClass& characterClass : m_c.classes) {
            hitDice += characterClass.level;
            perClass << QStringLiteral("%1 %2").arg(characterClass.name).arg(characterClass.level);
        }
        QList<Box> items;
        items << Box{QStringLiteral("Класс защиты"), number(m_c.armor), {}, {}};
        items << Box{QStringLiteral("Хиты"),
                     QStringLiteral("%1 / %2").arg(m_c.currentHp).arg(m_c.hitPoints),
                     QStringLiteral("текущие / максимум"),
                     {}};
        items << Box{QStringLiteral("Временные хиты"), number(m_c.tempHp), {}, {}};
        items << Box{QStringLiteral("Инициатива"), CharacterSheetFormat::signedNumber(m_c.initiative), {}, {}};
        items << Box{QStringLiteral("Скорость"), QStringLiteral("%1 фт").arg(m_c.speed), {}, {}};
        items << Box{QStringLiteral("Бонус мастерства"), CharacterSheetFormat::signedNumber(m_c.masteryBonus), {}, {}};
        items << Box{QStringLiteral("Пассивная внимательность"), number(m_c.passivePerception), {}, {}};
        items << Box{QStringLiteral("СЛ спасброска"), number(m_c.saveThrowDifficulty), {}, {}};
        items << Box{QStringLiteral("Кости хитов"), number(hitDice), perClass.join(QStringLiteral(", ")), {}};
        items << Box{QStringLiteral("Спасброски от смерти"),
                     QStringLiteral("%1 / %2").arg(m_c.deathSaves.successes).arg(m_c.deathSaves.failures),
                     QStringLiteral("успехи / провалы"),
                     {}};
        boxes(items, 5);
    }

    void abilities()
    {
        heading(QStringLiteral("Характеристики и спасброски"));
        QList<Box> items;
        for (const QString& key : CharacterSheetFormat::abilityKeys()) {
            const qint64 score = m_c.abilities.value(key, 10);
            const qint64 modifier = m_c.abilityModifier(key);
            const std::optional<CharacterSavingThrowRow> save = CharacterSheetFormat::savingThrowRow(m_c, key);
            QString note =
                QStringLiteral("Спасбросок ") + (save ? save->value : CharacterSheetFormat::signedNumber(modifier));
            if (save && save->proficient) {
                note += QStringLiteral("\nвладение");
            }
            items << Box{CharacterSheetFormat::abilityLabel(key), QString::number(score), note,
                         CharacterSheetFormat::signedNumber(modifier)};
        }
        boxes(items, 6);
    }

    void skills()
    {
        heading(QStringLiteral("Навыки"));
        // The groups run down three columns, a group title never last in its column.
        struct Item {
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
        const int perColumn = int((items.size() + columnCount - 1) / columnCount);
        QList<QList<Item>> columns(columnCount);
        int column = 0;
        for (int i = 0; i < items.size(); ++i) {
            const bool full = columns[column].size() >= perColumn;
            const bool titleAtFoot = items[i].title && columns[column].size() + 1 >= perColumn;
            if ((full || (titleAtFoot && !columns[column].isEmpty())) && column + 1 < columnCount) {
                ++column;
            }
            columns[column] << items[i];
        }
        const qreal gap = mm(6);
        const qreal columnWidth = (width() - gap * (columnCount - 1)) / columnCount;
        const qreal markSpace = mm(3.5);
        const qreal valueWidth = mm(9);
        const QFont titleFont = face(8.5, 700);
        const QFont nameFont = face(9);
        const QFont strongFont = face(9, 700);
        int rows = 0;
        for (const QList<Item>& c : columns) {
            rows = std::max(rows, int(c.size()));
        }
        for (int r = 0; r < rows; ++r) {
            QList<PdfTextCell> cells;
            for (int c = 0; c < columnCount; ++c) {
                if (r >= columns[c].size()) {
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
            m_flow.ensure(m_flow.lineHeight(nameFont));
            const qreal y = m_flow.y() + m_flow.lineHeight(nameFont) / 2;
            for (int c = 0; c < columnCount; ++c) {
                if (r < columns[c].size() && !columns[c][r].title) {
                    const Item& item = columns[c][r];
                    mark(left() + c * (columnWidth + gap) + mm(1.2), y, mm(1.8), item.proficient,
                         item.proficient ? accent : muted);
                }
            }
            m_flow.row(cells);
        }
        m_flow.paragraph(QStringLiteral("Закрашенный кружок — владение навыком"), face(7.5), muted, 0);
    }

    // A table header over columns given as (title, x, width) and a rule under it.
    void tableHeader(const QList<PdfTextCell>& cells)
    {
        m_flow.ensure(m_flow.rowHeight(cells) + 2 * m_flow.lineHeight(face(9)));
        placeTableHeader(cells);
        // A table that goes on over a page break gets its header again.
        m_flow.setContinuation([this, cells] {
            continued();
            placeTableHeader(cells);
        });
    }

    void placeTableHeader(const QList<PdfTextCell>& cells)
    {
        m_flow.row(cells, mm(0.6));
        hairline(m_flow.y(), left(), left() + width(), rule, 0.3);
        m_flow.advance(mm(1));
    }

    void attacks()
    {
        heading(QStringLiteral("Атаки"));
        const qreal nameWidth = width() * 0.5;
        const qreal attackWidth = width() * 0.14;
        const qreal damageX = left() + nameWidth + attackWidth;
        const qreal damageWidth = width() - nameWidth - attackWidth;
        const QFont head = face(7.5, 700);
        tableHeader({PdfTextCell{QStringLiteral("Название"), head, muted, left(), nameWidth - mm(2)},
                     PdfTextCell{QStringLiteral("Атака"), head, muted, left() + nameWidth, attackWidth - mm(2)},
                     PdfTextCell{QStringLiteral("Урон"), head, muted, damageX, damageWidth}});
        for (const CharacterAttackRow& attack : m_c.attackRows) {
            m_flow.row({PdfTextCell{attack.name, face(9.5, 600), ink, left(), nameWidth - mm(2)},
                        PdfTextCell{attack.attack, face(9.5, 700), accent, left() + nameWidth, attackWidth - mm(2)},
                        PdfTextCell{attack.damage, face(9.5), ink, damageX, damageWidth}},
                       mm(0.6));
            hairline(m_flow.y(), left(), left() + width(), rule);
            m_flow.advance(mm(1));
        }
    }

    void spells()
    {
        heading(QStringLiteral("Заклинания"));
        if (m_c.saveThrowDifficulty >= 1) {
            m_flow.paragraph(QStringLiteral("Сложность спасброска от заклинаний: %1").arg(m_c.saveThrowDifficulty),
                             face(9, 600), ink, mm(1.5));
        }
        std::set<qint64> levels;
        for (const CharacterSpell& spell : m_c.spells) {
            levels.insert(std::max<qint64>(0, spell.level));
        }
        for (auto it = m_c.spellSlotRows.cbegin(); it != m_c.spellSlotRows.cend(); ++it) {
            levels.insert(std::max<qint64>(0, it.key().toLongLong()));
        }
        const qreal levelWidth = mm(22);
        const qreal slotsWidth = mm(42);
        const qreal namesX = left() + levelWidth + slotsWidth;
        const qreal namesWidth = width() - levelWidth - slotsWidth;
        const QFont head = face(7.5, 700);
        tableHeader({PdfTextCell{QStringLiteral("Уровень"), head, muted, left(), levelWidth - mm(2)},
                     PdfTextCell{QStringLiteral("Ячейки"), head, muted, left() + levelWidth, slotsWidth - mm(2)},
                     PdfTextCell{QStringLiteral("Заклинания"), head, muted, namesX, namesWidth}});
        const QFont text = face(9);
        const qreal line = m_flow.lineHeight(text);
        for (const qint64 level : levels) {
            QStringList names;
            for (const CharacterSpell& spell : m_c.spells) {
                if (std::max<qint64>(0, spell.level) == level) {
                    names << spell.name;
                }
            }
            const QString key = QString::number(level);
            const auto slotRow = m_c.spellSlotRows.constFind(key);
            const bool hasSlots = slotRow != m_c.spellSlotRows.cend() && slotRow->total > 0;
            QString slotsText;
            bool drawMarks = false;
            if (level == 0) {
                slotsText = QStringLiteral("без ячеек");
            } else if (!hasSlots) {
                slotsText = QStringLiteral("нет ячеек");
            } else {
                const qint64 used = std::clamp<qint64>(slotRow->used, 0, slotRow->total);
                slotsText = QStringLiteral("всего %1, потрачено %2").arg(slotRow->total).arg(used);
                // Marks to tick at the table; a count beyond what a line holds is left to the text.
                drawMarks = slotRow->total <= 12;
                if (drawMarks) {
                    slotsText.prepend(QChar::LineSeparator);
                }
            }
            const QString levelText = level == 0 ? QStringLiteral("Заговоры") : QStringLiteral("Ур. %1").arg(level);
            const QString namesText = names.isEmpty() ? QStringLiteral("—") : names.join(QStringLiteral(", "));
            m_flow.ensure(drawMarks ? 2 * line : line);
            if (drawMarks) {
                const qreal d = mm(2.6);
                const qreal y = m_flow.y() + line / 2;
                for (qint64 n = 0; n < slotRow->total; ++n) {
                    mark(left() + levelWidth + d / 2 + n * (d + mm(1.4)), y, d, n < slotRow->used, accent);
                }
            }
            m_flow.row({PdfTextCell{levelText, face(9, 700), ink, left(), levelWidth - mm(2)},
                        PdfTextCell{slotsText, face(8), muted, left() + levelWidth, slotsWidth - mm(2)},
                        PdfTextCell{namesText, text, ink, namesX, namesWidth}},
                       mm(0.6));
            hairline(m_flow.y(), left(), left() + width(), rule);
            m_flow.advance(mm(1));
        }
    }

    void features()
    {
        heading(QStringLiteral("Умения и особенности"));
        const QFont name = face(9.5, 700);
        const QFont text = face(9);
        for (const CharacterFeature& feature : m_c.features) {
            m_flow.ensure(m_flow.lineHeight(name) + m_flow.lineHeight(text));
            const bool described = feature.description && !feature.description->trimmed().isEmpty();
            m_flow.paragraph(feature.name, name, ink, described ? mm(0.3) : mm(1.8));
            if (described) {
                m_flow.paragraph(feature.description->trimmed(), text, ink, mm(1.8));
            }
        }
    }

    void inventory()
    {
        heading(QStringLiteral("Инвентарь"));
        const qreal markWidth = mm(5);
        const qreal nameWidth = width() * 0.40;
        const qreal countWidth = mm(14);
        const qreal stateWidth = mm(24);
        const qreal detailsWidth = width() - markWidth - nameWidth - countWidth - stateWidth;
        const qreal nameX = left() + markWidth;
        const qreal countX = nameX + nameWidth;
        const qreal detailsX = countX + countWidth;
        const qreal stateX = detailsX + detailsWidth;
        const QFont head = face(7.5, 700);
        const QFont text = face(9);
        bool first = true;
        for (const CharacterInventoryGroup& group : m_c.inventoryGroups) {
            if (!first) {
                m_flow.advance(mm(2));
            }
            first = false;
            subheading(group.label);
            if (group.entries.isEmpty()) {
                m_flow.paragraph(QStringLiteral("Пусто"), text, muted, mm(1));
                continue;
            }
            tableHeader({PdfTextCell{QStringLiteral("Предмет"), head, muted, nameX, nameWidth - mm(2)},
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
                    PdfTextCell{state, entry.equipped ? face(8.5, 700) : face(8.5), entry.equipped ? accent : muted,
                                stateX, stateWidth}};
                const bool described = entry.item.description && !entry.item.description->trimmed().isEmpty();
                const PdfTextCell description{described ? entry.item.description->trimmed() : QString(), face(7.5),
                                              muted, left() + markWidth, width() - markWidth};
                // An item and its description stay on one page when they fit on one.
                m_flow.ensure(std::min(m_flow.rowHeight(cells) + (described ? m_flow.rowHeight({description}) : 0),
                                       m_flow.content().height() / 2));
                if (entry.canEquip() || entry.equipped) {
                    const qreal side = mm(2.4);
                    square(left() + mm(0.4), m_flow.y() + (m_flow.lineHeight(text) - side) / 2, side, entry.equipped);
                }
                m_flow.row(cells, described ? mm(0.2) : mm(0.6));
                if (described) {
                    m_flow.row({description}, mm(0.6));
                }
                hairline(m_flow.y(), left(), left() + width(), rule);
                m_flow.advance(mm(1));
            }
        }
    }

    [[nodiscard]] QList<QPair<QString, QString>> backgroundRows() const
    {
        QList<QPair<QString, QString>> rows;
        if (!m_c.languages.isEmpty()) {
            QStringList names;
            for (const CharacterLanguage& language : m_c.languages) {
                names << language.name;
            }
            rows << qMakePair(QStringLiteral("Языки"), names.join(QStringLiteral(", ")));
        }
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

    [[nodiscard]] bool hasBackground() const { return !backgroundRows().isEmpty(); }

    void background()
    {
        heading(QStringLiteral("Бэкграунд и сведения"));
        const QFont label = face(7.5, 700);
        const QFont text = face(9);
        for (const auto& [title, value] : backgroundRows()) {
            m_flow.ensure(m_flow.lineHeight(label) + m_flow.lineHeight(text));
            m_flow.paragraph(title, label, muted, mm(0.2));
            m_flow.paragraph(value, text, ink, mm(2));
        }
    }

    const CharacterDetail& m_c;
    PdfPageFlow& m_flow;
    QString m_section;
};

} // namespace

CharacterSheetPdf::CharacterSheetPdf(CharacterDetail character)
    : m_character(std::move(character))
{
}

int CharacterSheetPdf::render(QPdfWriter& writer)
{
    writer.setResolution(dotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(m_character.name);
    writer.setCreator(QStringLiteral("Emberhall"));

    const qreal unitsPerMm = dotsPerInch / 25.4;
    const QRectF page(0, 0, writer.width(), writer.height());
    const QRectF content = page.adjusted(marginSide * unitsPerMm, marginTop * unitsPerMm, -marginSide * unitsPerMm,
                                         -marginBottom * unitsPerMm);

    // First the pages are counted, so that every footer can say how many there are.
    PdfPageFlow counting(writer, nullptr, content);
    SheetPrinter(m_character, counting).print();
    const int total = counting.page();

    QPainter painter;
    if (!painter.begin(&writer)) {
        m_pages = 0;
        return 0;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    PdfPageFlow flow(writer, &painter, content);
    const QString name = m_character.name;
    flow.setPageDecoration([&flow, content, total, name](QPainter& p, int pageNumber) {
        const qreal y = content.bottom() + flow.mm(5);
        p.setPen(QPen(rule, flow.mm(0.2)));
        p.drawLine(QPointF(content.left(), y), QPointF(content.right(), y));
        const QFont font = face(7.5);
        p.setFont(font);
        p.setPen(muted);
        const QRectF band(content.left(), y + flow.mm(1), content.width(), QFontMetricsF(font, p.device()).height());
        p.drawText(band, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Emberhall · ") + name);
        p.drawText(band, Qt::AlignRight | Qt::AlignTop, QStringLiteral("Страница %1 из %2").arg(pageNumber).arg(total));
    });
    SheetPrinter(m_character, flow).print();
    flow.finish();
    const bool ended = painter.end();
    m_pages = ended ? flow.page() : 0;
    return m_pages;
}

bool CharacterSheetPdf::write(const QString& path)
{
    m_error.clear();
    m_pages = 0;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("не удалось открыть файл для записи (%1)").arg(file.errorString());
        return false;
    }
    {
        QPdfWriter writer(&file);
        if (render(writer) == 0) {
            file.cancelWriting();
            m_error = QStringLiteral("не удалось сформировать документ");
            return false;
        }
    }
    if (!file.commit()) {
        m_pages = 0;
        m_error = QStringLiteral("не удалось записать файл (%1)").arg(file.errorString());
        return false;
    }
    return true;
}

QString CharacterSheetPdf::fileNameFor(const QString& characterName)
{
    // Characters Windows refuses in file names, and control characters, become "_".
    static const QString refused = QStringLiteral("<>:\"/\\|?*");
    QString safe;
    for (const QChar c : characterName.simplified()) {
        safe += (c.unicode() < 0x20 || c.unicode() == 0x7F || refused.contains(c)) ? QChar(u'_') : c;
    }
    safe.truncate(100);
    // Windows drops trailing dots and spaces; a leading dot hides the file elsewhere.
    while (!safe.isEmpty() && (safe.endsWith(u'.') || safe.endsWith(u' '))) {
        safe.chop(1);
    }
    while (!safe.isEmpty() && (safe.startsWith(u'.') || safe.startsWith(u' '))) {
        safe.remove(0, 1);
    }
    if (safe.isEmpty() || safe.count(u'_') == safe.size()) {
        safe = QStringLiteral("Персонаж");
    }
    // Device names stay reserved on Windows whatever extension follows them.
    static const QStringList reserved = [] {
        QStringList names{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            names << QStringLiteral("COM%1").arg(i) << QStringLiteral("LPT%1").arg(i);
        }
        return names;
    }();
    if (reserved.contains(safe, Qt::CaseInsensitive)) {
        safe += u'_';
    }
    return safe + QStringLiteral(".pdf");
}

QString CharacterSheetPdf::defaultPathFor(const QString& characterName)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(fileNameFor(characterName));
}
