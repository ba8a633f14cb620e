#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/character_sheet_screen.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class EHIconButton;
class QMenu;
class QVBoxLayout;
class SheetHeaderSection;
class SheetInventorySection;
class SheetSectionTabs;
class SheetSpellsSection;
class SheetStatsSection;

// Asks where to save the printed sheet, offering `suggestedPath`; an empty answer cancels.
using PdfPathChooser = std::function<QString(QWidget* parent, const QString& suggestedPath)>;

// The loaded sheet: the sync row with the actions menu, the header, the section bar, the selected
// section and the way back to the roster, in one vertically scrolling column. It holds the selected
// section ("stats" at first) and carries out the player's actions through the controller.
class CharacterSheetView : public QWidget {
    Q_OBJECT
public:
    CharacterSheetView(const CharacterDetail& character, qint64 characterId, const CharacterSheetServices& services,
                       QWidget* parent = nullptr);

    // Shows a new state of the same character, keeping the selected section while it is shown.
    void setCharacter(const CharacterDetail& character);
    [[nodiscard]] const CharacterDetail& character() const { return m_character; }

    void selectSection(const QString& key);
    [[nodiscard]] const QString& selectedSection() const { return m_selected; }
    [[nodiscard]] QStringList visibleSections() const;
    [[nodiscard]] QWidget* currentSection() const { return m_section; }
    [[nodiscard]] SheetHeaderSection* header() const { return m_header; }
    [[nodiscard]] SheetSectionTabs* tabs() const { return m_tabs; }
    [[nodiscard]] QMenu* actionsMenu() const { return m_menu; }

    // The player's actions.
    void shortRest();
    void longRest();
    void toggleSpellSlot(qint64 level, int slot);
    void updateDeathSaves(std::optional<qint64> successes, std::optional<qint64> failures);
    QCoro::Task<> toggleEquipment(CharacterInventoryEntry entry);
    QCoro::Task<> openSpellDetails(CharacterSpell spell);
    QCoro::Task<> levelUp();
    QCoro::Task<> edit();
    // Prints the character as shown to a PDF file the player chooses, and says how it went.
    void exportPdf();
    // Replaces the save dialog (a file dialog unless set).
    void setPdfPathChooser(PdfPathChooser chooser) { m_choosePdfPath = std::move(chooser); }

private:
    void showSection();
    // Opens `route` for this character, waits until it is closed, then reloads the roster and the sheet.
    QCoro::Task<> openAndReload(QString route);
    void openHistory();
    void backToList();

    qint64 m_characterId;
    CharacterSheetServices m_services;
    CharacterDetail m_character;
    QString m_selected = QStringLiteral("stats");

    QVBoxLayout* m_sectionHost = nullptr;
    QPointer<QWidget> m_section;
    QString m_sectionKey;
    SheetHeaderSection* m_header = nullptr;
    SheetSectionTabs* m_tabs = nullptr;
    EHIconButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    PdfPathChooser m_choosePdfPath;
};
