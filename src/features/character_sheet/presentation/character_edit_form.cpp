/*
 * Builds the freeform editor of a character: seven tabs over one working copy, m_values. Chips,
 * selector tabs, attack editors and the add and remove buttons write to that copy at once, while
 * the checked fields of the main tab and the background text areas keep their text in the widgets
 * until values() merges it in. The attack, inventory and spell lists are changed in m_values first
 * and then rebuilt from it. save() validates, takes the payload from values() and awaits the save
 * action it was given, with saving and closing disabled meanwhile.
 */
#include "features/character_sheet/presentation/character_edit_form.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_colors.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "features/character_sheet/presentation/catalogue_list_view.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/search_picker_dialog.h"
#include "features/character_sheet/presentation/sheet_section_card.h"
#include "features/character_wizard/presentation/wizard_text_area.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

namespace freeformedit {

namespace {

const QColor dangerColor{0xE0, 0x6A, 0x6A};
const QColor tagColor{0xE8, 0x93, 0x4A};

const AppTheme& theme()
{
    return AppTheme::dark();
}

// Returned without a parent, like the other small builders here: the layout that the caller adds
// it to gives it one.
EHText* mutedText(const QString& text)
{
    auto* label = new EHText(text, theme().text.bodyMedium.withColor(theme().palette.mutedText));
    label->setWordWrap(true);
    return label;
}

QWidget* divider()
{
    auto* line = new QWidget();
    line->setFixedHeight(1);
    // The widget fills itself with the Window colour of its palette, so the line needs neither a
    // paint handler nor a style sheet.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, theme().palette.divider);
    line->setPalette(palette);
    return line;
}

// A page of a tab that scrolls vertically: its column of cards.
QVBoxLayout* scrollingPage(QWidget*& page)
{
    auto* scroll = new EHScrollArea();
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(CharacterSheetStyle::standard().sectionSpacing);
    scroll->setContent(content);
    // Two results leave this function: the scroll area through `page`, for the stack of tabs, and
    // the column inside it as the return value, for the cards.
    page = scroll;
    return column;
}

// A faint mark and a line of text, for a tab with nothing in it.
QWidget* emptyTabInfo(const QString& icon, const QString& text, const QString& name)
{
    auto* box = new QWidget();
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(8);
    auto* mark = new QLabel();
    mark->setPixmap(AppIcons::pixmap(icon, 48, appcolors::white(0.25)));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    auto* label = new EHText(text, theme().text.bodyLarge.withColor(theme().palette.mutedText));
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return box;
}

} // namespace

// A text field with the message of its check under it.
class ValidatedField : public QWidget {
public:
    using Check = std::function<std::optional<QString>(const QString&)>;

    // The key becomes part of the object names of the box, the input and the message. The message
    // starts hidden, so a freshly opened form shows no errors until validate() is called. An empty
    // `check` accepts any text.
    ValidatedField(const QString& key, const QString& label, Check check, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_check(std::move(check))
    {
        setObjectName(QStringLiteral("fieldBox_") + key);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        m_edit = new EHTextField(label);
        m_edit->setObjectName(QStringLiteral("field_") + key);
        m_edit->setAccessibleName(label);
        column->addWidget(m_edit);
        m_message = new EHText(QString(), theme().text.bodyMedium.withColor(theme().palette.error));
        m_message->setObjectName(QStringLiteral("fieldMessage_") + key);
        m_message->setWordWrap(true);
        m_message->hide();
        column->addWidget(m_message);
        // Once a message is shown, it follows the text as it is corrected.
        QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] {
            // isVisibleTo(this) asks whether the message is hidden within this field and ignores
            // hidden parents. With isVisible(), a field on a tab that is not in front would look
            // as if it had no message.
            if (m_message->isVisibleTo(this)) {
                validate();
            }
        });
    }

    [[nodiscard]] EHTextField* edit() const { return m_edit; }
    [[nodiscard]] QString message() const { return m_message->isVisibleTo(this) ? m_message->text() : QString(); }

    // Runs the check and brings the error frame and the message in line with its result, then
    // returns whether the text is accepted. Once a correction hides the message, typing no longer
    // triggers a check until the next call from outside.
    bool validate()
    {
        const std::optional<QString> problem = m_check ? m_check(m_edit->text()) : std::nullopt;
        m_edit->setHasError(problem.has_value());
        m_message->setText(problem.value_or(QString()));
        m_message->setVisible(problem.has_value());
        return !problem;
    }

private:
    Check m_check;
    EHTextField* m_edit;
    EHText* m_message;
};

// A small on/off chip with a text (the saving-throw proficiencies).
class ToggleChip : public QAbstractButton {
public:
    // QAbstractButton supplies the click, the Space key and the `toggled` signal; this class adds
    // the look and the size.
    explicit ToggleChip(const QString& text, QWidget* parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(text);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(text);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        const QFontMetrics metrics(theme().text.labelLarge.font());
        // Room for the ticked state, whether ticked or not: 12 px on both sides, 18 for the mark
        // and 1 for the frame make 43 of the 44 px. The chip therefore keeps its width when
        // toggled and its neighbours stay put.
        return QSize(metrics.horizontalAdvance(text()) + 44, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppPalette& palette = theme().palette;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Keyboard focus shows as a frame 2 px wide instead of 1; the colour stays tied to the
        // checked state.
        p.setPen(QPen(isChecked() ? palette.primary : appcolors::white(0.2), hasFocus() ? 2 : 1));
        p.setBrush(isChecked() ? appcolors::withOpacity(palette.primary, 0.22) : appcolors::white(0.04));
        p.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        QRectF content = frame.adjusted(12, 0, -12, 0);
        if (isChecked()) {
            AppIcons::paint(p, QRectF(content.left(), content.center().y() - 8, 16, 16), QStringLiteral("check"), 16,
                            palette.primary);
            // The text is centred in what is left beside the mark, so it shifts to the right when
            // the chip is ticked.
            content.setLeft(content.left() + 18);
        }
        p.setFont(theme().text.labelLarge.font());
        p.setPen(isChecked() ? palette.primary : palette.lightText);
        p.drawText(content, Qt::AlignCenter, text());
    }
};

// A labelled small box (the attack and damage of an attack row).
class StatChip : public QWidget {
public:
    StatChip(const QString& label, const QString& value, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 6, 10, 6);
        column->setSpacing(0);
        auto* caption = new EHText(label, theme().text.labelMedium.withColor(theme().palette.mutedText));
        caption->setWordWrap(false);
        auto* text = new EHText(value, theme().text.labelLarge);
        text->setWordWrap(false);
        column->addWidget(caption);
        column->addWidget(text);
        // A fixed size keeps the chip at its size hint, so spare width in an attack row goes to
        // the name, which has the stretch.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(appcolors::white(0.08), 1));
        p.setBrush(appcolors::white(0.04));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Builds a read-only row: the attack and damage are shown as the strings that came with the
// character, with nothing calculated here.
QWidget* attackRowWidget(const CharacterAttackRow& row)
{
    auto* line = new QWidget();
    line->setObjectName(QStringLiteral("weaponAttackRow"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    auto* name = new EHText(row.name, theme().text.bodyLarge);
    layout->addWidget(name, 1);
    layout->addWidget(new StatChip(QStringLiteral("Атака"), row.attack));
    layout->addWidget(new StatChip(QStringLiteral("Урон"), row.damage));
    return line;
}

// The editor of one hand-made attack: its name with a delete button, then its bonus and damage.
class ManualAttackEditor : public QWidget {
public:
    // Works on its own copy of the entry. `changed` receives the whole entry after an edit to one
    // of its fields, and `removed` runs when the delete button is pressed; the editor does not
    // touch the list of attacks itself.
    ManualAttackEditor(const ManualAttackEditEntry& entry, std::function<void(ManualAttackEditEntry)> changed,
                       std::function<void()> removed, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_entry(entry)
        , m_changed(std::move(changed))
    {
        // rebuildManualAttacks() finds an existing editor again by this name, so the prefix and
        // the key must match the lookup there.
        setObjectName(QStringLiteral("manualAttack_") + entry.key);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(8);
        auto* top = new QHBoxLayout();
        top->setSpacing(8);
        m_name = new ValidatedField(QStringLiteral("attackName"), QStringLiteral("Название"), attackNameError);
        m_name->edit()->setMaxLength(255);
        m_name->edit()->setText(entry.name);
        top->addWidget(m_name, 1);
        auto* remove = new EHIconButton(QStringLiteral("delete_outline"), QStringLiteral("Удалить атаку"));
        remove->setObjectName(QStringLiteral("removeAttack"));
        remove->setColor(dangerColor);
        remove->setAction(this, std::move(removed));
        top->addWidget(remove, 0, Qt::AlignTop);
        column->addLayout(top);
        auto* bottom = new QHBoxLayout();
        bottom->setSpacing(12);
        m_attack = new EHTextField(QStringLiteral("Бонус атаки"));
        m_attack->setObjectName(QStringLiteral("attackBonus"));
        m_attack->setPlaceholderText(QStringLiteral("например, +5"));
        m_attack->setMaxLength(50);
        m_attack->setText(entry.attack);
        m_damage = new EHTextField(QStringLiteral("Урон"));
        m_damage->setObjectName(QStringLiteral("attackDamage"));
        m_damage->setPlaceholderText(QStringLiteral("например, 1d8+3"));
        m_damage->setMaxLength(100);
        m_damage->setText(entry.damage);
        bottom->addWidget(m_attack, 1);
        bottom->addWidget(m_damage, 1);
        column->addLayout(bottom);

        // Connected after the fields were filled, so putting in the starting text reports no
        // change. Each handler hands copyWith() the text of its own field and {} for the other
        // two.
        QObject::connect(m_name->edit(), &QLineEdit::textChanged, this,
                         [this](const QString& text) { replace(m_entry.copyWith(text, {}, {})); });
        QObject::connect(m_attack, &QLineEdit::textChanged, this,
                         [this](const QString& text) { replace(m_entry.copyWith({}, text, {})); });
        QObject::connect(m_damage, &QLineEdit::textChanged, this,
                         [this](const QString& text) { replace(m_entry.copyWith({}, {}, text)); });
    }

    // The name is the one part that is checked; the bonus and the damage are free text, bounded by
    // their maximum lengths of 50 and 100.
    bool validate() { return m_name->validate(); }
    [[nodiscard]] ValidatedField* nameField() const { return m_name; }

private:
    void replace(ManualAttackEditEntry next)
    {
        // The copy is updated before it is reported, because the next edit builds on it. Without
        // this, changing the damage after the name would report the old name again.
        m_entry = std::move(next);
        m_changed(m_entry);
    }

    ManualAttackEditEntry m_entry;
    std::function<void(ManualAttackEditEntry)> m_changed;
    ValidatedField* m_name;
    EHTextField* m_attack;
    EHTextField* m_damage;
};

// The skills or features tab: a search field over the catalogue's entries with check marks.
class SelectorTab : public QWidget {
public:
    // Starts from a copy of `selected` and calls `changed` with the complete new set after a
    // toggle, not with the difference. The owner can therefore replace its set without looking at
    // the old one.
    SelectorTab(const QString& key, const QList<SelectorItem>& items, const QSet<qint64>& selected,
                std::function<void(QSet<qint64>)> changed, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_selected(selected)
        , m_changed(std::move(changed))
    {
        setObjectName(QStringLiteral("selectorTab_") + key);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_search = new EHTextField(QStringLiteral("Поиск"));
        m_search->setObjectName(QStringLiteral("selectorSearch_") + key);
        m_search->addAction(AppIcons::icon(QStringLiteral("search"), theme().palette.mutedText, 20),
                            QLineEdit::TrailingPosition);
        column->addWidget(m_search);
        m_list = new CatalogueListView(true);
        m_list->setObjectName(QStringLiteral("selectorList_") + key);
        // Named after its tab ("Навыки", "Умения"): the list is the whole of that tab.
        for (const SheetTabMeta& tab : CharacterEditForm::tabs()) {
            if (tab.key == key) {
                m_list->setAccessibleName(tab.label);
            }
        }
        QList<CatalogueRow> rows;
        rows.reserve(items.size());
        for (const SelectorItem& item : items) {
            // Entries here have no badge and are not disabled, so the whole catalogue can be
            // chosen from.
            rows.append(CatalogueRow{item.id, item.title, item.subtitle, std::nullopt, false});
        }
        m_list->catalogue()->setRows(std::move(rows));
        m_list->catalogue()->setChecked(m_selected);
        // On a card: the rows must stay readable over the live log behind the page.
        auto* card = new EHGlassCard();
        card->setInset(QMargins(6, 8, 6, 8));
        card->setContent(m_list);
        column->addWidget(card, 1);
        // The search changes which rows are visible and leaves m_selected alone: an entry that is
        // ticked and then filtered out stays selected.
        QObject::connect(m_search, &QLineEdit::textChanged, m_list->catalogue(), &CatalogueListModel::setQuery);
        QObject::connect(m_list, &CatalogueListView::chosen, this, [this](qint64 id) { toggle(id); });
    }

    // Flips one id, then updates the marks in the list and tells the owner. The list needs the
    // call because it reports a click without ticking the row.
    void toggle(qint64 id)
    {
        if (m_selected.contains(id)) {
            m_selected.remove(id);
        } else {
            m_selected.insert(id);
        }
        m_list->catalogue()->setChecked(m_selected);
        m_changed(m_selected);
    }

private:
    QSet<qint64> m_selected;
    std::function<void(QSet<qint64>)> m_changed;
    EHTextField* m_search;
    CatalogueListView* m_list;
};

} // namespace freeformedit

using namespace freeformedit;

// m_values is filled in the initializer list, before the body runs, because the tab builders read
// their starting values from it. The order of the body matters as well: the tab bar and the pages
// must exist before selectTab() at the end.
CharacterEditForm::CharacterEditForm(const CharacterDetail& character, const RulesetDefinitions& catalogue,
                                     SaveAction save, QWidget* parent)
    : QWidget(parent)
    , m_identity(identityOf(character))
    , m_catalogue(catalogue)
    , m_saveAction(std::move(save))
    , m_values(FreeformEditValues::fromCharacter(character, catalogue))
{
    setObjectName(QStringLiteral("characterEditForm"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeader());

    m_tabBar = new SheetSectionTabs();
    m_tabBar->setObjectName(QStringLiteral("freeformTabBar"));
    m_tabBar->setTabs(tabs());
    m_tabBar->setSelected(m_selectedTab);
    connect(m_tabBar, &SheetSectionTabs::tabTapped, this, &CharacterEditForm::selectTab);
    column->addWidget(m_tabBar);

    m_pages = new QStackedWidget();
    m_pages->setObjectName(QStringLiteral("freeformPages"));
    // Registers a page under the key that the tab bar uses, so that selectTab() can find it. The
    // object name given here replaces one the page set for itself, as the selector tabs do.
    const auto addPage = [this](const QString& key, QWidget* page) {
        page->setObjectName(QStringLiteral("freeformTab_") + key);
        m_pages->addWidget(page);
        m_pageByKey.insert(key, page);
    };
    addPage(QStringLiteral("main"), buildMainTab(character));
    addPage(QStringLiteral("skills"),
            buildSelectorTab(QStringLiteral("skills"), skillItems(m_catalogue), &m_values.skillIds));
    addPage(QStringLiteral("features"),
            buildSelectorTab(QStringLiteral("features"), featureItems(m_catalogue), &m_values.featureIds));
    addPage(QStringLiteral("attacks"), buildAttacksTab(character));
    addPage(QStringLiteral("inventory"), buildInventoryTab());
    addPage(QStringLiteral("spells"), buildSpellsTab());
    addPage(QStringLiteral("background"), buildBackgroundTab());
    column->addWidget(m_pages, 1);

    m_saveButton = new EHButton(QStringLiteral("Сохранить изменения"), EHButtonVariant::primary);
    m_saveButton->setObjectName(QStringLiteral("freeformSave"));
    m_saveButton->setIconName(QStringLiteral("save"));
    m_saveButton->setExpanded(true);
    // save() is a coroutine and a button action cannot await it, so it runs detached. It reports a
    // failed save action itself, since nobody here looks at its result.
    m_saveButton->setAction(this, [this] { runDetached(this->save()); });
    column->addWidget(m_saveButton);
    // Has to come after the pages are added, because a key without a page is ignored.
    selectTab(m_selectedTab);
}

CharacterEditForm::~CharacterEditForm() = default;

// Joins id and version: character 42 at version 7 gives "42:7". The same character at another
// version therefore has another identity.
QString CharacterEditForm::identityOf(const CharacterDetail& character)
{
    return QString::number(character.id) + QLatin1Char(':') + QString::number(character.version);
}

// The keys tie several places together: the pages added in the constructor, the tab that save()
// opens after a failed check, and the accessible names of the selector lists. A new entry needs a
// page under the same key, or tapping its tab does nothing. The table is built once, on the first
// call.
const QList<SheetTabMeta>& CharacterEditForm::tabs()
{
    static const QList<SheetTabMeta> table = {
        {QStringLiteral("main"), QStringLiteral("Основное"), QStringLiteral("tune")},
        {QStringLiteral("skills"), QStringLiteral("Навыки"), QStringLiteral("psychology")},
        {QStringLiteral("features"), QStringLiteral("Умения"), QStringLiteral("auto_awesome")},
        {QStringLiteral("attacks"), QStringLiteral("Атаки"), QStringLiteral("gps_fixed")},
        {QStringLiteral("inventory"), QStringLiteral("Инвентарь"), QStringLiteral("backpack")},
        {QStringLiteral("spells"), QStringLiteral("Заклинания"), QStringLiteral("local_fire_department")},
        {QStringLiteral("background"), QStringLiteral("Бэкграунд"), QStringLiteral("menu_book")},
    };
    return table;
}

QWidget* CharacterEditForm::buildHeader()
{
    auto* header = new QWidget();
    header->setObjectName(QStringLiteral("freeformHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = new EHText(QStringLiteral("Свободное редактирование"), theme().text.headlineMedium);
    title->setObjectName(QStringLiteral("freeformTitle"));
    texts->addWidget(title);
    auto* note = mutedText(QStringLiteral(
        "Выбор не ограничен расой, классом или уровнем. Сохранение сбросит незавершённое повышение уровня."));
    note->setObjectName(QStringLiteral("freeformNote"));
    texts->addWidget(note);
    row->addLayout(texts, 1);
    // Kept in a member because setSaving() disables the button while a save is running.
    m_close = new EHIconButton(QStringLiteral("close"), QStringLiteral("Закрыть"));
    m_close->setObjectName(QStringLiteral("freeformClose"));
    m_close->setAction(this, [this] { close(); });
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

// Creates a number field and enters it in m_fields under its key. That entry is what makes
// validate(), values() and lineEdit() see the field, so a field that is to be saved must be
// registered, and under a key of its own: a second one with the same key would replace the first.
ValidatedField* CharacterEditForm::addIntField(const IntFieldSpec& spec, const QString& text)
{
    // The limits are copied so that the check, which lives as long as the field, does not refer
    // back to `spec`; callers pass local variables and loop elements.
    const qint64 min = spec.min;
    const qint64 max = spec.max;
    auto* field = new ValidatedField(spec.key, spec.label,
                                     [min, max](const QString& value) { return intFieldError(value, min, max); });
    field->edit()->setText(text);
    // This is just a hint for on-screen keyboards and does not stop letters from being typed, so
    // the check is still needed.
    field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_fields.insert(spec.key, field);
    return field;
}

QWidget* CharacterEditForm::buildMainTab(const CharacterDetail& character)
{
    QWidget* page = nullptr;
    QVBoxLayout* column = scrollingPage(page);

    auto* person = new SheetSectionCard(QStringLiteral("Персонаж"));
    person->setObjectName(QStringLiteral("mainCardCharacter"));
    auto* name = new ValidatedField(QStringLiteral("name"), QStringLiteral("Имя"), nameError);
    name->edit()->setMaxLength(255);
    name->edit()->setText(m_values.texts.value(QStringLiteral("name")));
    // The name is text and does not go through addIntField(), so it is registered by hand; without
    // this it would be neither checked nor saved.
    m_fields.insert(QStringLiteral("name"), name);
    person->body()->addWidget(name);
    // One level field is made for each class of the character, and none if it has no classes. The
    // key from classLevelField() links the field to its text in m_values.
    for (const CharacterClass& characterClass : character.classes) {
        const IntFieldSpec spec = classLevelField(characterClass);
        person->body()->addWidget(addIntField(spec, m_values.texts.value(spec.key)));
    }
    const IntFieldSpec experience = experienceField();
    person->body()->addWidget(addIntField(experience, m_values.texts.value(experience.key)));
    column->addWidget(person);

    auto* abilities = new SheetSectionCard(QStringLiteral("Характеристики"));
    abilities->setObjectName(QStringLiteral("mainCardAbilities"));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // Three fields to a row: index 4 lands in row 1, column 1.
    for (int index = 0; index < abilityKeys.size(); ++index) {
        const IntFieldSpec spec = abilityField(abilityKeys.at(index));
        // Top-aligned, as in the combat grid: a field showing its error line must not push its
        // neighbours down to the middle of the taller row.
        grid->addWidget(addIntField(spec, m_values.texts.value(spec.key)), index / 3, index % 3, Qt::AlignTop);
    }
    abilities->body()->addLayout(grid);
    abilities->body()->addWidget(new EHText(QStringLiteral("Владение спасбросками"), theme().text.labelLarge));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(8);
    for (const QString& key : abilityKeys) {
        auto* chip = new ToggleChip(key);
        chip->setObjectName(QStringLiteral("savingThrow_") + key);
        // Set before the signal is connected, so building the chips does not write to
        // m_values.savingThrows.
        chip->setChecked(m_values.savingThrows.contains(key));
        // From here on the chip writes straight into the working copy, so values() has nothing to
        // collect from the chips. The key is copied into the handler because the loop variable is
        // gone by the time it runs.
        connect(chip, &QAbstractButton::toggled, this, [this, key](bool on) {
            if (on) {
                m_values.savingThrows.insert(key);
            } else {
                m_values.savingThrows.remove(key);
            }
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    abilities->body()->addLayout(chips);
    column->addWidget(abilities);

    auto* combat = new SheetSectionCard(QStringLiteral("Боевые значения"));
    combat->setObjectName(QStringLiteral("mainCardCombat"));
    auto* combatGrid = new QGridLayout();
    combatGrid->setHorizontalSpacing(12);
    combatGrid->setVerticalSpacing(8);
    auto* armorBox = new QWidget();
    auto* armorColumn = new QVBoxLayout(armorBox);
    armorColumn->setContentsMargins(0, 0, 0, 0);
    armorColumn->setSpacing(4);
    // Shows the armour value without letting it be edited. The field is deliberately kept local
    // and is not in m_fields, so validate() skips it and values() does not put its text among
    // those to save.
    auto* armor = new EHTextField(QStringLiteral("Класс брони"));
    armor->setObjectName(QStringLiteral("field_armor"));
    armor->setText(QString::number(character.armor));
    armor->setReadOnly(true);
    armor->setEnabled(false);
    armor->addAction(AppIcons::icon(QStringLiteral("lock"), theme().palette.mutedText, 18),
                     QLineEdit::TrailingPosition);
    armorColumn->addWidget(armor);
    armorColumn->addWidget(mutedText(QStringLiteral("Рассчитывается автоматически")));
    combatGrid->addWidget(armorBox, 0, 0, Qt::AlignTop);
    // The armour box takes cell 0 of a grid with two columns, so the other fields start at 1. The
    // first goes to row 0, column 1, the second to row 1, column 0.
    int cell = 1;
    for (const IntFieldSpec& spec : combatFields()) {
        combatGrid->addWidget(addIntField(spec, m_values.texts.value(spec.key)), cell / 2, cell % 2, Qt::AlignTop);
        ++cell;
    }
    combatGrid->setColumnStretch(0, 1);
    combatGrid->setColumnStretch(1, 1);
    combat->body()->addLayout(combatGrid);
    column->addWidget(combat);
    column->addStretch(1);
    return page;
}

QWidget* CharacterEditForm::buildSelectorTab(const QString& key, const QList<SelectorItem>& items,
                                             QSet<qint64>* selection)
{
    // The tab gets a copy of the starting set and writes each new set back through the pointer.
    // `selection` points at a member of m_values, so that set must stay at its address for as long
    // as the tab can report changes.
    return new SelectorTab(key, items, *selection, [selection](QSet<qint64> ids) { *selection = std::move(ids); });
}

QWidget* CharacterEditForm::buildAttacksTab(const CharacterDetail& character)
{
    QWidget* page = nullptr;
    QVBoxLayout* column = scrollingPage(page);
    QList<CharacterAttackRow> weapons;
    for (const CharacterAttackRow& row : character.attackRows) {
        // Manual attacks are left out of the read-only rows, because they appear below as editors
        // built from m_values.manualAttacks. Without this test they would be listed twice.
        if (row.kind != QLatin1String("manual")) {
            weapons.append(row);
        }
    }
    // A character with no such rows gets neither the banner nor the weapon card, and the tab
    // begins with the custom attacks.
    if (!weapons.isEmpty()) {
        auto* banner = new QWidget();
        banner->setObjectName(QStringLiteral("attacksBanner"));
        auto* bannerRow = new QHBoxLayout(banner);
        bannerRow->setContentsMargins(14, 10, 14, 10);
        auto* mark = new QLabel();
        mark->setPixmap(AppIcons::pixmap(QStringLiteral("info_outline"), 20, theme().palette.primary));
        bannerRow->addWidget(mark, 0, Qt::AlignTop);
        auto* text = new EHText(QStringLiteral("Атаки оружием рассчитываются автоматически. Ниже можно добавить любые "
                                               "кастомные атаки."),
                                theme().text.bodyMedium);
        text->setWordWrap(true);
        bannerRow->addWidget(text, 1);
        banner->setAttribute(Qt::WA_StyledBackground, true);
        // The selector names the banner itself, so the background and border do not spread to the
        // icon and the text inside it.
        banner->setStyleSheet(QStringLiteral("#attacksBanner { background: rgba(255,255,255,0.05);"
                                             " border: 1px solid rgba(255,255,255,0.10); border-radius: 12px; }"));
        column->addWidget(banner);
        auto* card = new SheetSectionCard(QStringLiteral("Атаки оружием"));
        card->setObjectName(QStringLiteral("weaponAttacksCard"));
        for (int index = 0; index < weapons.size(); ++index) {
            if (index > 0) {
                card->body()->addWidget(divider());
            }
            card->body()->addWidget(attackRowWidget(weapons.at(index)));
        }
        column->addWidget(card);
    }
    auto* custom = new SheetSectionCard(QStringLiteral("Кастомные атаки"));
    custom->setObjectName(QStringLiteral("manualAttacksCard"));
    auto* list = new QWidget();
    // rebuildManualAttacks() fills this layout, so it has to be set before the call at the end of
    // this method. The button to add an attack lies outside the layout and survives the rebuilds.
    m_attackList = new QVBoxLayout(list);
    m_attackList->setContentsMargins(0, 0, 0, 0);
    m_attackList->setSpacing(8);
    custom->body()->addWidget(list);
    auto* add = new EHButton(QStringLiteral("Добавить атаку"), EHButtonVariant::ghost);
    add->setObjectName(QStringLiteral("addAttack"));
    add->setIconName(QStringLiteral("add"));
    add->setAction(this, [this] { addManualAttack(); });
    custom->body()->addWidget(add, 0, Qt::AlignLeft);
    column->addWidget(custom);
    column->addStretch(1);
    rebuildManualAttacks();
    return page;
}

QWidget* CharacterEditForm::buildInventoryTab()
{
    QWidget* page = nullptr;
    QVBoxLayout* column = scrollingPage(page);
    auto* list = new QWidget();
    // Holds just the item rows, which rebuildInventory() clears and makes again; the card around
    // it and the add button below it are built once.
    m_inventoryList = new QVBoxLayout(list);
    m_inventoryList->setContentsMargins(0, 0, 0, 0);
    m_inventoryList->setSpacing(8);
    auto* card = new EHGlassCard();
    card->setInset(12);
    card->setContent(list);
    column->addWidget(card);
    auto* add = new EHButton(QStringLiteral("Добавить предмет"), EHButtonVariant::primary);
    add->setObjectName(QStringLiteral("addItem"));
    add->setIconName(QStringLiteral("add"));
    add->setExpanded(true);
    // pickItem() waits for the dialog to be answered, so the button starts it detached and returns
    // at once.
    add->setAction(this, [this] { runDetached(pickItem()); });
    column->addWidget(add);
    column->addStretch(1);
    rebuildInventory();
    return page;
}

QWidget* CharacterEditForm::buildSpellsTab()
{
    QWidget* page = nullptr;
    QVBoxLayout* column = scrollingPage(page);
    auto* list = new QWidget();
    m_spellList = new QVBoxLayout(list);
    m_spellList->setContentsMargins(0, 0, 0, 0);
    m_spellList->setSpacing(8);
    auto* card = new EHGlassCard();
    card->setInset(12);
    card->setContent(list);
    column->addWidget(card);
    auto* add = new EHButton(QStringLiteral("Добавить заклинание"), EHButtonVariant::primary);
    add->setObjectName(QStringLiteral("addSpell"));
    add->setIconName(QStringLiteral("add"));
    add->setExpanded(true);
    add->setAction(this, [this] { runDetached(pickSpell()); });
    column->addWidget(add);
    column->addStretch(1);
    // Fills the list for the first time. After this it is rebuilt when a spell is added or
    // removed.
    rebuildSpells();
    return page;
}

QWidget* CharacterEditForm::buildBackgroundTab()
{
    QWidget* page = nullptr;
    QVBoxLayout* column = scrollingPage(page);
    auto* card = new SheetSectionCard(QStringLiteral("Бэкграунд"));
    card->setObjectName(QStringLiteral("backgroundCard"));
    // The keys serve twice: the starting text is read from m_values.texts under them, and values()
    // writes the edited text back under the same ones.
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("background"), QStringLiteral("Предыстория")},
        {QStringLiteral("personality_traits"), QStringLiteral("Черты характера")},
        {QStringLiteral("ideals"), QStringLiteral("Идеалы")},
        {QStringLiteral("bonds"), QStringLiteral("Привязанности")},
        {QStringLiteral("flaws"), QStringLiteral("Изъяны")},
    };
    constexpr int maxLength = 2000;
    for (const auto& [key, label] : fields) {
        card->body()->addWidget(new EHText(label, theme().text.labelLarge));
        auto* area = new WizardTextArea(3);
        area->setObjectName(QStringLiteral("area_") + key);
        area->setAccessibleName(label);
        // The starting text is cut to the limit as well, before the handler is connected.
        area->setPlainText(m_values.texts.value(key).left(maxLength));
        // A paste beyond the limit is cut back to it.
        connect(area, &QPlainTextEdit::textChanged, area, [area] {
            const QString text = area->toPlainText();
            // With 1990 characters in the area, pasting 30 gives 2020, which is cut to the first
            // 2000. The end of the whole text is lost, wherever the paste went in.
            if (text.size() > maxLength) {
                // setPlainText() would emit textChanged and run this handler again from inside
                // itself; the blocker prevents that until the block ends.
                QSignalBlocker block(area);
                area->setPlainText(text.left(maxLength));
                // setPlainText() puts the cursor at the start, so it is moved to the end for
                // typing to go on from there.
                area->moveCursor(QTextCursor::End);
            }
        });
        m_areas.insert(key, area);
        card->body()->addWidget(area);
    }
    column->addWidget(card);
    column->addStretch(1);
    return page;
}

// Brings the list in line with m_values.manualAttacks in three steps: empty the layout while
// collecting the editors by name, put back or create an editor for each entry, then delete the
// editors whose entry is gone. An editor that is kept is not filled again from its entry; the two
// agree because its edits are copied there as they happen.
void CharacterEditForm::rebuildManualAttacks()
{
    // The editors that stay keep their widgets (and the focus of whoever types in them).
    QHash<QString, ManualAttackEditor*> kept;
    while (QLayoutItem* item = m_attackList->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // dynamic_cast, because ManualAttackEditor has no Q_OBJECT macro and qobject_cast
            // needs one. Dividers and the empty-list note fail the cast and are deleted, as they
            // are made anew below.
            if (auto* editor = dynamic_cast<ManualAttackEditor*>(widget)) {
                kept.insert(editor->objectName(), editor);
            } else {
                widget->deleteLater();
            }
        }
        // takeAt() hands over the layout item, which must be deleted here. Deleting it leaves the
        // widget alive, and that is what allows the editors to be used again.
        delete item;
    }
    // validate() walks this table, so it must not hold on to editors that are about to be deleted.
    // The loop below fills it again.
    m_attackEditors.clear();
    if (m_values.manualAttacks.isEmpty()) {
        auto* none = mutedText(QStringLiteral("Кастомных атак пока нет."));
        none->setObjectName(QStringLiteral("noManualAttacks"));
        m_attackList->addWidget(none);
    }
    for (int index = 0; index < m_values.manualAttacks.size(); ++index) {
        const ManualAttackEditEntry& entry = m_values.manualAttacks.at(index);
        if (index > 0) {
            m_attackList->addWidget(divider());
        }
        // take() also removes the editor from `kept`, so what remains there after the loop belongs
        // to removed attacks.
        ManualAttackEditor* editor = kept.take(QStringLiteral("manualAttack_") + entry.key);
        if (editor == nullptr) {
            const QString key = entry.key;
            editor = new ManualAttackEditor(
                entry,
                [this, key](ManualAttackEditEntry next) {
                    // The entry is looked up by key and not by position: an editor can outlive the
                    // removal of an attack above it, which moves its entry to a lower index.
                    for (ManualAttackEditEntry& attack : m_values.manualAttacks) {
                        if (attack.key == key) {
                            attack = std::move(next);
                            return;
                        }
                    }
                },
                [this, key] { removeManualAttack(key); });
        }
        m_attackList->addWidget(editor);
        // Needed for kept editors, which were hidden while the layout was emptied. It follows
        // addWidget() because that gives a new editor its parent; shown without one, it would open
        // as a window of its own.
        editor->show();
        m_attackEditors.insert(entry.key, editor);
    }
    for (ManualAttackEditor* gone : std::as_const(kept)) {
        // Deleted later and not at once, because the delete button whose click led here sits
        // inside the editor.
        gone->deleteLater();
    }
}

// Throws away the rows and builds them again from m_values.inventory. Nothing is reused, since the
// buttons and the object name of a row depend on its position.
void CharacterEditForm::rebuildInventory()
{
    while (QLayoutItem* item = m_inventoryList->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleted later: the button that asked for this may be inside.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_values.inventory.isEmpty()) {
        m_inventoryList->addWidget(emptyTabInfo(QStringLiteral("backpack"), QStringLiteral("Инвентарь пуст"),
                                                QStringLiteral("inventoryEmpty")));
        return;
    }
    for (int index = 0; index < m_values.inventory.size(); ++index) {
        const InventoryEditEntry& entry = m_values.inventory.at(index);
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("inventoryRow_%1").arg(index));
        row->setAttribute(Qt::WA_StyledBackground, true);
        // The number is part of the row's object name and of the selector, so the style applies to
        // this row and not to the widgets within it.
        row->setStyleSheet(QStringLiteral("#inventoryRow_%1 { background: rgba(255,255,255,0.04);"
                                          " border: 1px solid rgba(255,255,255,0.08); border-radius: 12px; }")
                               .arg(index));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(14, 8, 8, 8);
        line->setSpacing(6);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* name = new EHText(entry.name, theme().text.bodyLarge);
        name->setObjectName(QStringLiteral("inventoryName"));
        texts->addWidget(name);
        texts->addWidget(mutedText(typeLabel(entry.type)));
        line->addLayout(texts, 1);
        auto* minus = new EHIconButton(QStringLiteral("remove"), QStringLiteral("Меньше"));
        minus->setObjectName(QStringLiteral("itemMinus"));
        // The button remembers a position. That is correct because a change to the inventory is
        // followed by a rebuild: after row 1 is removed, the item from row 2 gets a new row 1 with
        // new buttons.
        minus->setAction(this, [this, index] { changeItemCount(index, -1); });
        line->addWidget(minus);
        auto* count = new EHText(QString::number(entry.count), theme().text.titleLarge);
        count->setObjectName(QStringLiteral("itemCount"));
        count->setWordWrap(false);
        count->setAlignment(Qt::AlignCenter);
        count->setMinimumWidth(36);
        line->addWidget(count);
        auto* plus = new EHIconButton(QStringLiteral("add"), QStringLiteral("Больше"));
        plus->setObjectName(QStringLiteral("itemPlus"));
        plus->setAction(this, [this, index] { changeItemCount(index, 1); });
        line->addWidget(plus);
        auto* remove = new EHIconButton(QStringLiteral("delete_outline"), QStringLiteral("Удалить предмет"));
        remove->setObjectName(QStringLiteral("itemRemove"));
        remove->setColor(dangerColor);
        remove->setAction(this, [this, index] { removeItem(index); });
        line->addWidget(remove);
        m_inventoryList->addWidget(row);
    }
}

// Works like rebuildInventory(): the rows are made anew from m_values.spells, because their remove
// buttons hold positions in that list.
void CharacterEditForm::rebuildSpells()
{
    while (QLayoutItem* item = m_spellList->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (m_values.spells.isEmpty()) {
        m_spellList->addWidget(emptyTabInfo(QStringLiteral("local_fire_department"),
                                            QStringLiteral("Нет известных заклинаний"), QStringLiteral("spellsEmpty")));
        return;
    }
    const AppPalette& palette = theme().palette;
    for (int index = 0; index < m_values.spells.size(); ++index) {
        const SpellEditEntry& spell = m_values.spells.at(index);
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("spellRow_%1").arg(index));
        row->setAttribute(Qt::WA_StyledBackground, true);
        row->setStyleSheet(QStringLiteral("#spellRow_%1 { background: rgba(255,255,255,0.04);"
                                          " border: 1px solid rgba(255,255,255,0.08); border-radius: 12px; }")
                               .arg(index));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 8, 6);
        line->setSpacing(10);
        // Level 0 is shown as a letter, other levels as their number.
        auto* level = new QLabel(spell.level == 0 ? QStringLiteral("З") : QString::number(spell.level));
        level->setObjectName(QStringLiteral("spellLevel"));
        level->setAlignment(Qt::AlignCenter);
        level->setFixedSize(30, 30);
        level->setFont(theme().text.labelLarge.font());
        // arg() fills every occurrence of a place marker, so the three colour parts are passed
        // once and used for both the background and the border.
        level->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,0.16);"
                                            " border: 1px solid rgba(%2,%3,%4,0.5); border-radius: 6px; }")
                                 .arg(palette.primary.name())
                                 .arg(palette.primary.red())
                                 .arg(palette.primary.green())
                                 .arg(palette.primary.blue()));
        line->addWidget(level);
        auto* name = new EHText(spell.name, theme().text.bodyLarge);
        name->setObjectName(QStringLiteral("spellName"));
        line->addWidget(name, 1, Qt::AlignVCenter);
        if (spell.concentration) {
            auto* tag = new QLabel(QStringLiteral("К"));
            tag->setObjectName(QStringLiteral("spellConcentration"));
            tag->setAlignment(Qt::AlignCenter);
            tag->setFixedSize(24, 22);
            tag->setFont(theme().text.labelMedium.font());
            tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,0.16);"
                                              " border: 1px solid rgba(%2,%3,%4,0.6); border-radius: 11px; }")
                                   .arg(tagColor.name())
                                   .arg(tagColor.red())
                                   .arg(tagColor.green())
                                   .arg(tagColor.blue()));
            line->addWidget(tag);
        }
        auto* remove = new EHIconButton(QStringLiteral("delete_outline"), QStringLiteral("Удалить заклинание"));
        remove->setObjectName(QStringLiteral("spellRemove"));
        remove->setColor(dangerColor);
        remove->setAction(this, [this, index] { removeSpell(index); });
        line->addWidget(remove);
        m_spellList->addWidget(row);
    }
}

// Moves the tab bar and the stack together and remembers the key. Besides a tap on a tab, save()
// calls this to open the tab with a rejected field. An unknown key changes nothing.
void CharacterEditForm::selectTab(const QString& key)
{
    QWidget* page = m_pageByKey.value(key);
    if (page == nullptr) {
        return;
    }
    m_selectedTab = key;
    m_tabBar->setSelected(key);
    m_pages->setCurrentWidget(page);
}

bool CharacterEditForm::validate()
{
    bool valid = true;
    for (ValidatedField* field : std::as_const(m_fields)) {
        // The field is checked first and combined afterwards. Written as `valid &&
        // field->validate()`, the loop would stop checking after the first bad field, and the
        // later ones would show no message.
        valid = field->validate() && valid;
    }
    for (ManualAttackEditor* editor : std::as_const(m_attackEditors)) {
        valid = editor->validate() && valid;
    }
    return valid;
}

// Returns the full state of the form: a copy of m_values in which the texts are replaced by what
// the inputs hold now. m_values.texts itself keeps the starting texts, so read edited text from
// here. Selections and lists are current in m_values already.
FreeformEditValues CharacterEditForm::values() const
{
    FreeformEditValues values = m_values;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        values.texts.insert(it.key(), it.value()->edit()->text());
    }
    for (auto it = m_areas.cbegin(); it != m_areas.cend(); ++it) {
        values.texts.insert(it.key(), it.value()->toPlainText());
    }
    return values;
}

// Checks the form, sends the payload through the save action and shows a message if that fails.
// Success adds nothing here beyond enabling the buttons again: this method does not close the
// form.
QCoro::Task<> CharacterEditForm::save()
{
    // A second call while a save is waiting does nothing, so two saves of the same form cannot
    // overlap.
    if (m_saving) {
        co_return;
    }
    if (!validate()) {
        bool blankAttack = false;
        for (const ManualAttackEditEntry& attack : std::as_const(m_values.manualAttacks)) {
            // Decides which tab to open. The fields in m_fields are all on the main tab, so that
            // one is the default; a blank attack name takes precedence, even if a main field was
            // rejected too.
            blankAttack = blankAttack || attack.name.trimmed().isEmpty();
        }
        selectTab(blankAttack ? QStringLiteral("attacks") : QStringLiteral("main"));
        co_return;
    }
    // The form can be destroyed while the save is awaited. `self` then turns null, and it has to
    // be tested before any member is used again.
    QPointer<CharacterEditForm> self(this);
    setSaving(true);
    // Taken before waiting, so text typed while the save is running is not part of what is sent.
    Json payload = values().payload();
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = m_saveAction(std::move(payload));
        co_await std::move(saving);
    } catch (...) {
        // The exception is kept and not handled on the spot, because success and failure alike
        // must first find out whether the form still exists.
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // Without a navigator there is nowhere to show the message, and the form just becomes
        // usable again.
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->showMessage(resolveError(failure));
        }
    }
    setSaving(false);
}

void CharacterEditForm::setSaving(bool saving)
{
    // Leaving early when nothing changes means that savingChanged is emitted for real transitions
    // only.
    if (m_saving == saving) {
        return;
    }
    m_saving = saving;
    m_saveButton->setLabel(saving ? QStringLiteral("Сохранение...") : QStringLiteral("Сохранить изменения"));
    m_saveButton->setEnabled(!saving);
    m_close->setEnabled(!saving);
    Q_EMIT savingChanged(saving);
}

void CharacterEditForm::close()
{
    // Disabling the button covers clicks; this test also covers other callers while a save is
    // running.
    if (m_saving) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    }
}

void CharacterEditForm::addManualAttack()
{
    // The new entry is matched to its editor by key, so it needs one that no other attack has. Its
    // blank name shows no error until the form is validated or the name is edited after that.
    m_values.manualAttacks.append(ManualAttackEditEntry::fresh());
    rebuildManualAttacks();
}

void CharacterEditForm::removeManualAttack(const QString& key)
{
    for (int index = 0; index < m_values.manualAttacks.size(); ++index) {
        if (m_values.manualAttacks.at(index).key == key) {
            m_values.manualAttacks.removeAt(index);
            rebuildManualAttacks();
            // The search ends here because the removal has shifted the later entries. A key that
            // is not in the list leaves everything as it was.
            return;
        }
    }
}

void CharacterEditForm::changeItemCount(int index, int delta)
{
    if (index < 0 || index >= m_values.inventory.size()) {
        return;
    }
    InventoryEditEntry& entry = m_values.inventory[index];
    // Keeps the count between 1 and 9999. Pressing minus at 1 gives 0, which is raised to 1 again
    // and changes nothing, so an item leaves the list through its delete button and not by
    // counting down.
    const qint64 next = std::clamp<qint64>(entry.count + delta, 1, 9999);
    if (next == entry.count) {
        return;
    }
    entry.count = next;
    rebuildInventory();
}

void CharacterEditForm::removeItem(int index)
{
    // Positions come from the row buttons, and a replaced row lives on for a moment because it is
    // deleted later; a position beyond the list is ignored.
    if (index < 0 || index >= m_values.inventory.size()) {
        return;
    }
    m_values.inventory.removeAt(index);
    rebuildInventory();
}

void CharacterEditForm::removeSpell(int index)
{
    if (index < 0 || index >= m_values.spells.size()) {
        return;
    }
    m_values.spells.removeAt(index);
    // The rebuild gives the spells after the removed one new rows and buttons with their new
    // positions.
    rebuildSpells();
}

// Shows the picker, waits for an answer and adds the chosen item to the working copy. Nothing
// reaches the server from here; the item goes out with the next save.
QCoro::Task<> CharacterEditForm::pickItem()
{
    QPointer<CharacterEditForm> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    auto* dialog = new SearchPickerDialog(QStringLiteral("Выбрать предмет"), itemPickerEntries(m_catalogue));
    dialog->setObjectName(QStringLiteral("itemPicker"));
    QCoro::Task<QVariant> shown = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(shown);
    // The form may be gone once the dialog has been answered, so `self` is tested before any
    // member is used. An invalid answer means that no entry was picked.
    if (!self || !answer.isValid()) {
        co_return;
    }
    const qint64 id = answer.toLongLong();
    // The dialog answers with an id alone, so the full item is looked up in the catalogue. An id
    // that is not found adds nothing.
    for (const RulesetItem& item : std::as_const(m_catalogue.items)) {
        if (item.id == id) {
            m_values.addItem(item);
            rebuildInventory();
            co_return;
        }
    }
}

QCoro::Task<> CharacterEditForm::pickSpell()
{
    QPointer<CharacterEditForm> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    auto* dialog =
        new SearchPickerDialog(QStringLiteral("Выбрать заклинание"), spellPickerEntries(m_catalogue, m_values.spells));
    dialog->setObjectName(QStringLiteral("spellPicker"));
    QCoro::Task<QVariant> shown = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(shown);
    if (!self || !answer.isValid()) {
        co_return;
    }
    const qint64 id = answer.toLongLong();
    for (const RulesetSpell& spell : std::as_const(m_catalogue.spells)) {
        if (spell.id == id) {
            // addSpell() can decline, and then the list is unchanged and its rows are left alone.
            if (m_values.addSpell(spell)) {
                rebuildSpells();
            }
            co_return;
        }
    }
}

// Finds the fields registered in m_fields: the name and the number fields. Other keys give null,
// including that of the read-only armour field.
QLineEdit* CharacterEditForm::lineEdit(const QString& key) const
{
    ValidatedField* field = m_fields.value(key);
    return field ? field->edit() : nullptr;
}

QPlainTextEdit* CharacterEditForm::textArea(const QString& key) const
{
    return m_areas.value(key);
}

// Empty both for an unknown key and for a field that shows no message at the moment, so an empty
// result does not prove that the text was checked.
QString CharacterEditForm::fieldMessage(const QString& key) const
{
    ValidatedField* field = m_fields.value(key);
    return field ? field->message() : QString();
}
