#pragma once

#include "core/json/json.h"
#include "features/character_sheet/presentation/character_edit_form.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class AppLogController;
class CharacterSheetController;
class EHButton;
class EHText;
class QStackedLayout;
struct RulesetLoadResult;
template <typename T> class AsyncRead;

// What the editor works with. Holding the controller and the catalogue keeps them alive while the
// editor is shown (the controller is the one the character's sheet holds too).
struct CharacterFreeformEditServices {
    AppLogController* log = nullptr;
    std::shared_ptr<CharacterSheetController> controller;
    std::shared_ptr<AsyncRead<RulesetLoadResult>> catalogue;
    // Marks the roster for a reload after a saved edit.
    std::function<void()> invalidateCharacters;
};

// The freeform editor of one character at "/characters/edit": a progress indicator while the
// character or the catalogue loads, the failure with a retry that reloads both, and otherwise the
// edit form of the character's current version. A successful save closes the route with true; the
// sheet below then reloads. The edit is a single request with the version the form started from;
// it is never queued offline.
class CharacterFreeformEditScreen : public QWidget {
    Q_OBJECT
public:
    CharacterFreeformEditScreen(qint64 characterId, CharacterFreeformEditServices services, QWidget* parent = nullptr);
    ~CharacterFreeformEditScreen() override;

    [[nodiscard]] qint64 characterId() const { return m_characterId; }
    [[nodiscard]] CharacterEditForm* form() const { return m_form; }
    [[nodiscard]] bool isShowingLoading() const;
    [[nodiscard]] bool isShowingError() const;
    [[nodiscard]] QString errorText() const;

private:
    void applyState();
    void retry();
    // The form's save action: the edit through the sheet's controller, then the roster is marked
    // stale and the route closes with true.
    QCoro::Task<> saveCharacter(Json payload);

    qint64 m_characterId;
    CharacterFreeformEditServices m_services;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    EHText* m_errorText = nullptr;
    EHButton* m_retry = nullptr;
    QWidget* m_formPage = nullptr;
    QPointer<CharacterEditForm> m_form;
    // Set once a save succeeded: the route is closing and no new form is made.
    bool m_closing = false;
};
