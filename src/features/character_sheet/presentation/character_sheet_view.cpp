/*
 * Builds the scrolling sheet and keeps it in step with its character. New data enters through
 * setCharacter(), which refreshes the header, the tabs and, through showSection(), the one section
 * on display; a tapped tab reaches showSection() through selectSection(). User actions go the
 * other way: they ask the controller for a change and leave the widgets alone until the new
 * character comes back through setCharacter(). Actions that wait for a dialog or another route
 * must expect the view to be gone when they resume.
 */
#include "features/character_sheet/presentation/character_sheet_view.h"

#include "app/app_routes.h"
#include "app/navigation/confirm_dialog.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_icons.h"
#include "core/async/detached.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/domain/equipment_warning.h"
#include "features/character_sheet/presentation/character_sheet_format.h"
#include "features/character_sheet/presentation/character_sheet_pdf.h"
#include "features/character_sheet/presentation/character_sheet_style.h"
#include "features/character_sheet/presentation/sheet_header_section.h"
#include "features/character_sheet/presentation/sheet_inventory_section.h"
#include "features/character_sheet/presentation/sheet_section_card.h"
#include "features/character_sheet/presentation/sheet_section_tabs.h"
#include "features/character_sheet/presentation/sheet_spells_section.h"
#include "features/character_sheet/presentation/sheet_stats_section.h"
#include "features/character_sheet/presentation/sheet_text_sections.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_spell_details_sheet.h"
#include "shared/ui/eh_sync_status.h"
#include "shared/ui/eh_tab_order.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace {
// The sheet column never grows wider than this; on a wide window it stands centred.
constexpr int maximumColumnWidth = 1080;
constexpr int pagePadding = 24;

// Returns an empty path both when the user cancels and when the dialog is destroyed while open.
QString askPdfPath(QWidget* parent, const QString& suggestedPath)
{
    // Owned by the window, not the sheet: the sheet may be replaced while the dialog is open.
    QPointer<QFileDialog> dialog(new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Экспорт в PDF")));
    dialog->setObjectName(QStringLiteral("exportPdfDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    // Added when the user types a name without a suffix: "hero" becomes "hero.pdf".
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(QFileInfo(suggestedPath).absolutePath());
    dialog->selectFile(QFileInfo(suggestedPath).fileName());
    const int answer = dialog->exec();
    // exec() runs its own event loop, in which the window can close and take the dialog with it.
    // The QPointer is null then, and neither reading nor deleting the dialog is allowed.
    if (!dialog) {
        return {};
    }
    const QString path = answer == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    // The window would otherwise keep each finished dialog until it closes itself.
    delete dialog;
    return path;
}
} // namespace

// The services are copied, so the view holds its own share of the controller. The file dialog is
// reached through m_choosePdfPath, which starts out as askPdfPath().
CharacterSheetView::CharacterSheetView(const CharacterDetail& character, qint64 characterId,
                                       const CharacterSheetServices& services, QWidget* parent)
    : QWidget(parent)
    , m_characterId(characterId)
    , m_services(services)
    , m_character(character)
    , m_choosePdfPath(askPdfPath)
{
    const CharacterSheetStyle& style = CharacterSheetStyle::standard();
    setObjectName(QStringLiteral("characterSheetView"));

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("sheetColumn"));
    column->setMaximumWidth(maximumColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style.sectionSpacing);

    // 1. Sync status and the actions menu.
    auto* syncRow = new QHBoxLayout();
    syncRow->setSpacing(12);
    // The status widget needs both services. Without them a stretch takes its place, so the menu
    // button stays at the right edge.
    if (m_services.syncEntries != nullptr && m_services.syncQueue != nullptr) {
        auto* sync = new EHSyncStatus(*m_services.syncEntries, *m_services.syncQueue);
        syncRow->addWidget(sync, 1, Qt::AlignLeft | Qt::AlignVCenter);
    } else {
        syncRow->addStretch(1);
    }
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("sheetActionsMenu"));
    QAction* editAction = m_menu->addAction(AppIcons::icon(QStringLiteral("edit"), style.lightText, 18),
                                            QStringLiteral("Редактировать персонажа"));
    editAction->setObjectName(QStringLiteral("editCharacterAction"));
    editAction->setData(QStringLiteral("edit"));
    connect(editAction, &QAction::triggered, this, [this] { runDetached(edit()); });
    QAction* pdfAction = m_menu->addAction(AppIcons::icon(QStringLiteral("download"), style.lightText, 18),
                                           QStringLiteral("Экспорт в PDF"));
    pdfAction->setObjectName(QStringLiteral("exportPdfAction"));
    pdfAction->setData(QStringLiteral("pdf"));
    // Queued: the file dialog opens once the menu has closed.
    connect(pdfAction, &QAction::triggered, this, &CharacterSheetView::exportPdf, Qt::QueuedConnection);
    QAction* historyAction = m_menu->addAction(AppIcons::icon(QStringLiteral("history"), style.lightText, 18),
                                               QStringLiteral("История изменений"));
    historyAction->setObjectName(QStringLiteral("characterHistoryAction"));
    historyAction->setData(QStringLiteral("history"));
    connect(historyAction, &QAction::triggered, this, [this] { openHistory(); });
    m_menuButton = new EHIconButton(QStringLiteral("more_vert"), QStringLiteral("Действия"));
    m_menuButton->setObjectName(QStringLiteral("sheetActionsButton"));
    m_menuButton->setAction(this, [this] {
        // Lines up the right edges of menu and button: with a button 40 wide and a menu 220 wide,
        // the menu starts 180 to the left of the button, just below it.
        m_menu->popup(m_menuButton->mapToGlobal(
            QPoint(m_menuButton->width() - m_menu->sizeHint().width(), m_menuButton->height())));
    });
    syncRow->addWidget(m_menuButton);
    layout->addLayout(syncRow);

    // 2. Header.
    SheetHeaderActions headerActions;
    // The handlers capture this view. The header is placed in the view's own layouts and is
    // destroyed with it.
    headerActions.levelUp = [this] { runDetached(levelUp()); };
    headerActions.shortRest = [this] { shortRest(); };
    headerActions.longRest = [this] { longRest(); };
    m_header = new SheetHeaderSection(std::move(headerActions));
    layout->addWidget(m_header);

    // 3. Section bar.
    m_tabs = new SheetSectionTabs();
    connect(m_tabs, &SheetSectionTabs::tabTapped, this, &CharacterSheetView::selectSection);
    layout->addWidget(m_tabs);

    // 4. The selected section.
    m_sectionHost = new QVBoxLayout();
    m_sectionHost->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_sectionHost);

    // 5. Back to the roster.
    auto* back = new EHButton(QStringLiteral("К списку персонажей"), EHButtonVariant::ghost);
    back->setObjectName(QStringLiteral("backToListButton"));
    back->setExpanded(true);
    back->setAction(this, [this] { backToList(); });
    layout->addWidget(back);
    layout->addStretch(1);

    auto* page = new QWidget();
    auto* pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(column, 1, Qt::AlignTop);
    auto* scroll = new EHScrollArea();
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setContent(page);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Has to come last: it fills the header, the tabs and the section host, which must all exist
    // by now.
    setCharacter(character);
}

// Takes in a new version of the character. The order matters: the copy comes first because
// showSection() reads m_character, and the tabs are set before one of them is selected.
void CharacterSheetView::setCharacter(const CharacterDetail& character)
{
    m_character = character;
    m_header->setCharacter(character);
    const QList<SheetTabMeta> visible = CharacterSheetFormat::visibleSections(character);
    m_tabs->setTabs(visible);
    // A change can remove the section being looked at; the first visible one is shown instead.
    // This relies on at least one section being visible, since first() must not be called on an
    // empty list.
    if (!CharacterSheetFormat::isTabVisible(m_selected, character)) {
        m_selected = visible.first().key;
    }
    m_tabs->setSelected(m_selected);
    showSection();
    // A section updated in place may still have gained controls, and so may the header.
    EHTabOrder::followLayout(this);
}

QStringList CharacterSheetView::visibleSections() const
{
    return m_tabs->keys();
}

// Ignores a section this character does not have, and a tap on the current one, which would
// otherwise rebuild its widgets for nothing.
void CharacterSheetView::selectSection(const QString& key)
{
    if (!CharacterSheetFormat::isTabVisible(key, m_character) || key == m_selected) {
        return;
    }
    m_selected = key;
    m_tabs->setSelected(key);
    showSection();
}

void CharacterSheetView::showSection()
{
    // The shown section follows the character in place where it can, so that a tapped mark or tile
    // stays the widget under the pointer; otherwise it is built again.
    if (m_section && m_sectionKey == m_selected) {
        // The statistics section can always take the new character in place.
        if (auto* stats = qobject_cast<SheetStatsSection*>(m_section)) {
            stats->setCharacter(m_character);
            return;
        }
        // These two sections answer false when they cannot show the new character with the widgets
        // they have; control then falls through to the rebuild below. The text sections match none
        // of the casts and are rebuilt on every change.
        if (auto* spells = qobject_cast<SheetSpellsSection*>(m_section); spells && spells->setCharacter(m_character)) {
            return;
        }
        if (auto* inventory = qobject_cast<SheetInventorySection*>(m_section);
            inventory && inventory->setCharacter(m_character)) {
            return;
        }
    }
    QWidget* section = nullptr;
    if (m_selected == QLatin1String("skills")) {
        section = SheetTextSections::skills(m_character);
    } else if (m_selected == QLatin1String("features")) {
        section = SheetTextSections::features(m_character);
    } else if (m_selected == QLatin1String("attacks")) {
        section = SheetTextSections::attacks(m_character);
    } else if (m_selected == QLatin1String("spells")) {
        SheetSpellActions actions;
        // Sections only report what was tapped. The callbacks lead back into this view, which
        // decides what to ask of the controller.
        actions.toggleSlot = [this](qint64 level, int slot) { toggleSpellSlot(level, slot); };
        actions.openSpell = [this](const CharacterSpell& spell) { runDetached(openSpellDetails(spell)); };
        section = new SheetSpellsSection(m_character, std::move(actions));
    } else if (m_selected == QLatin1String("inventory")) {
        section = new SheetInventorySection(
            m_character, [this](const CharacterInventoryEntry& entry) { runDetached(toggleEquipment(entry)); });
    } else if (m_selected == QLatin1String("info")) {
        section = SheetTextSections::info(m_character);
    } else {
        // Any key not named above ends up here, so the statistics section is also the fallback.
        section =
            new SheetStatsSection(m_character, [this](std::optional<qint64> successes, std::optional<qint64> failures) {
                updateDeathSaves(successes, failures);
            });
    }
    if (m_section) {
        // Later, not now: the old section may be the one whose tap brought us here.
        m_section->hide();
        m_sectionHost->removeWidget(m_section);
        m_section->deleteLater();
    }
    m_section = section;
    // Recorded together with the widget: the test at the top compares it with m_selected to tell a
    // new version of the same section from a change of section.
    m_sectionKey = m_selected;
    m_sectionHost->addWidget(section);
    // The new section and its tabs come before the button below them.
    EHTabOrder::followLayout(this);
}

// Neither rest touches the character shown here; the controller does the work, and the result
// arrives through setCharacter().
void CharacterSheetView::shortRest()
{
    runDetached(m_services.controller->rest(QStringLiteral("short")));
}

void CharacterSheetView::longRest()
{
    runDetached(m_services.controller->rest(QStringLiteral("long")));
}

// Works out the complete new value from the character now on display and sends it under its field
// name. The mark changes when the controller publishes the new state, not here.
void CharacterSheetView::toggleSpellSlot(qint64 level, int slot)
{
    Json value = CharacterSheetFormat::usedSlotsAfterToggle(m_character, level, slot);
    runDetached(m_services.controller->updateGameplay(QStringLiteral("used_spell_slots"), std::move(value)));
}

// Both counts are optional and are passed on as they came, along with the saves now shown, from
// which the format helper forms the value to send.
void CharacterSheetView::updateDeathSaves(std::optional<qint64> successes, std::optional<qint64> failures)
{
    Json value = CharacterSheetFormat::deathSavesValue(m_character.deathSaves, successes, failures);
    runDetached(m_services.controller->updateGameplay(QStringLiteral("death_saves"), std::move(value)));
}

// Equips or takes off an item in up to two steps. The first request goes without confirmation; if
// it raises a warning, the user is asked, and only a yes sends the same request again with
// confirmation. The entry is taken by value because the task outlives the call that started it,
// and with it any reference to the caller's entry.
QCoro::Task<> CharacterSheetView::toggleEquipment(CharacterInventoryEntry entry)
{
    QPointer<CharacterSheetView> self(this);
    // Held by the task itself, since m_services disappears with the view while the request may
    // still be running.
    const std::shared_ptr<CharacterSheetController> controller = m_services.controller;
    const QString source = entry.source;
    // Carries the warning out of the handler: co_await is not allowed inside a catch block, so the
    // dialog has to be shown after it.
    std::optional<EquipmentWarning> warning;
    try {
        QCoro::Task<> toggled = controller->toggleEquipment(entry.id, source, false);
        co_await std::move(toggled);
    } catch (const EquipmentWarningException& exception) {
        warning = exception.warning();
    }
    // Any other failure has left through the co_await above, to whoever runs this task.
    if (!warning || !self) {
        co_return;
    }
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    auto* dialog =
        new ConfirmDialog(QStringLiteral("Подтвердить экипировку"),
                          CharacterSheetFormat::equipmentWarningText(*warning), QStringLiteral("Экипировать"));
    dialog->setObjectName(QStringLiteral("equipmentConfirmDialog"));
    QCoro::Task<QVariant> answered = navigator->showDialog(dialog);
    const QVariant answer = co_await std::move(answered);
    // The confirmed request is sent only if the view still exists and the dialog was accepted. A
    // dialog that closed without an answer gives an invalid value and counts as a no.
    if (!self || !answer.isValid() || answer.toInt() != QDialog::Accepted) {
        co_return;
    }
    QCoro::Task<> confirmed = controller->toggleEquipment(entry.id, source, true);
    co_await std::move(confirmed);
}

// The spell is taken by value and the labels are copied, so the details do not depend on a
// character that may be replaced while they are open.
QCoro::Task<> CharacterSheetView::openSpellDetails(CharacterSpell spell)
{
    QMap<QString, QString> labels = m_character.componentLabels;
    Json payload = spell.toSpellPayload();
    QCoro::Task<> shown = showEhSpellDetailsSheet(this, std::move(labels), std::move(payload));
    co_await std::move(shown);
}

QCoro::Task<> CharacterSheetView::levelUp()
{
    const QString route = AppRoutes::levelUp;
    QCoro::Task<> opened = openAndReload(route);
    co_await std::move(opened);
}

QCoro::Task<> CharacterSheetView::edit()
{
    const QString route = AppRoutes::characterEdit;
    QCoro::Task<> opened = openAndReload(route);
    co_await std::move(opened);
}

// Shared by level-up and editing: opens the route, waits until it closes, then reloads whatever
// the answer was, since the returned value is not looked at.
QCoro::Task<> CharacterSheetView::openAndReload(QString route)
{
    QPointer<CharacterSheetView> self(this);
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) {
        co_return;
    }
    // Copied before the wait, because the members go with the view while these are still needed
    // after it.
    const std::shared_ptr<CharacterSheetController> controller = m_services.controller;
    const std::function<void()> invalidateCharacters = m_services.invalidateCharacters;
    const QVariant argument = QVariant::fromValue(int(m_characterId));
    QCoro::Task<QVariant> closed = navigator->pushNamed(route, argument);
    co_await std::move(closed);
    // If the view went while the route was open, neither the roster nor the character is reloaded
    // from here.
    if (!self) {
        co_return;
    }
    // The roster is marked before the refresh starts, as that is what replaces this view. The
    // callback is optional, and calling an empty std::function would throw.
    if (invalidateCharacters) {
        invalidateCharacters();
    }
    // The reload passes through the loading state, which replaces this view: nothing of it is
    // touched after this point.
    QCoro::Task<> refreshed = controller->refresh();
    co_await std::move(refreshed);
}

void CharacterSheetView::openHistory()
{
    // The history shares this sheet's state: an undo there shows here at once, so nothing is
    // reloaded on return.
    if (Navigator* navigator = Navigator::of(this)) {
        runDetached(navigator->pushNamed(AppRoutes::characterHistory, QVariant::fromValue(int(m_characterId))));
    }
}

// Asks for a path, writes the file and reports the outcome. Once the chooser has returned, only
// local copies are used, because the view may have been destroyed while the dialog was open.
void CharacterSheetView::exportPdf()
{
    // The character as shown now; the sheet may change, or go, while the dialog is open.
    const CharacterDetail character = m_character;
    const QPointer<Navigator> navigator = Navigator::of(this);
    // Copied so that the chooser being run does not disappear with the view that holds it.
    const PdfPathChooser choose = m_choosePdfPath;
    const QString path = choose(this, CharacterSheetPdf::defaultPathFor(character.name));
    // An empty path means there is nothing to write, so a cancelled export ends without a message.
    if (path.isEmpty()) {
        return;
    }
    CharacterSheetPdf pdf(character);
    const bool written = pdf.write(path);
    // The file is written even if the navigator has gone; only the message is dropped.
    if (navigator) {
        navigator->showMessage(written ? QStringLiteral("PDF сохранён: ") + QDir::toNativeSeparators(path)
                                       : QStringLiteral("Не удалось сохранить PDF: ") + pdf.errorString());
    }
}

void CharacterSheetView::backToList()
{
    // The sheet is opened over the roster (directly, or in place of the wizard opened from it),
    // which reloads when it is shown again.
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->popOrReplaceWith(AppRoutes::characters);
    }
}
