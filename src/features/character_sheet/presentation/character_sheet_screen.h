#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class AppLogController;
class CharacterSheetController;
class CharacterSheetView;
class QStackedLayout;
class SheetErrorView;
class SyncQueue;
struct PendingSyncCommand;
template <typename Row> class LiveQuery;

// What the sheet works with. The controller is the screen's handle on its character's state holder:
// holding it keeps the holder alive. Every other service outlives the screen.
struct CharacterSheetServices {
    AppLogController* log = nullptr;
    LiveQuery<PendingSyncCommand>* syncEntries = nullptr;
    SyncQueue* syncQueue = nullptr;
    // Marks the roster for a reload (the roster is only reached when this is called, so opening a
    // sheet does not load it).
    std::function<void()> invalidateCharacters;
    std::shared_ptr<CharacterSheetController> controller;
};

// The character sheet of one character: a progress indicator for the first load, the error view
// with a retry, and the sheet itself, all following the character's controller. A reload that goes
// through the loading state (retry, return from the level-up or the editor) replaces the sheet, so
// it opens again on its first section; changes that keep the character (optimistic changes, the
// reload after an accepted push) update the sheet in place and keep the selected section.
class CharacterSheetScreen : public QWidget {
    Q_OBJECT
public:
    CharacterSheetScreen(qint64 characterId, CharacterSheetServices services, QWidget* parent = nullptr);
    ~CharacterSheetScreen() override;

    [[nodiscard]] qint64 characterId() const { return m_characterId; }
    [[nodiscard]] CharacterSheetView* view() const { return m_view; }
    [[nodiscard]] SheetErrorView* errorView() const { return m_error; }
    [[nodiscard]] bool isShowingLoading() const;

private:
    void applyState();
    void backToList();

    qint64 m_characterId;
    CharacterSheetServices m_services;
    QStackedLayout* m_area = nullptr;
    QWidget* m_loading = nullptr;
    SheetErrorView* m_error = nullptr;
    CharacterSheetView* m_view = nullptr;
};
