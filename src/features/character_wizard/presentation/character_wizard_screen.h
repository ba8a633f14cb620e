#pragma once

#include "core/json/json.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppLogController;
class CharacterWizardController;
struct CharacterListItem;
struct CharacterWizardViewState;
struct WizardRaceOption;
struct WizardClassOption;
template <typename T> class AsyncRead;
class QStackedLayout;
class EHText;

namespace wizardscreen {
class StartDraftForm;
class DraftStepLayout;
} // namespace wizardscreen

// What the wizard screen uses. Every pointer must outlive the screen.
struct CharacterWizardServices {
    AppLogController* log = nullptr;
    CharacterWizardController* controller = nullptr;
    // The wizard's first load: asking for it starts it once (the screen observes it when built).
    std::function<AsyncRead<bool>&()> loader;
    // Makes the next visit load afresh.
    std::function<void()> invalidateLoader;
    // The roster, reloaded when the player leaves the wizard.
    AsyncRead<QList<CharacterListItem>>* characters = nullptr;
};

// The creation wizard at "/characters/wizard": a progress indicator while loading, a card with the
// failure when the load failed, the start form when there is no draft, and the draft's summary beside
// the current step's form (the completion view once the server says the draft is complete).
class CharacterWizardScreen : public QWidget {
    Q_OBJECT
public:
    explicit CharacterWizardScreen(CharacterWizardServices services, QWidget* parent = nullptr);

    // "Скорость 30 / тёмное зрение\nDEX +2 / INT +1" for a race's info tile.
    [[nodiscard]] static QString raceInfoText(const WizardRaceOption& race);
    // "d10 / STR\nSTR / CON" for a class's info tile.
    [[nodiscard]] static QString classInfoText(const WizardClassOption& klass);
    // The subtitle of a screen type.
    [[nodiscard]] static QString stepSubtitle(const QString& type);

    // Leaves the wizard for `route`: the roster and the wizard's load are invalidated, the controller
    // goes back to the start form, and `route` replaces this one.
    void leaveWizardTo(const QString& route, const QVariant& argument = {});
    // The back button: returns to the screen below without finishing; the draft stays as it is.
    void leaveUnfinished();

private:
    void applyState();

    CharacterWizardServices m_services;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_errorPage = nullptr;
    EHText* m_errorText = nullptr;
    QWidget* m_loadedPage = nullptr;
    QPointer<wizardscreen::StartDraftForm> m_startForm;
    QPointer<wizardscreen::DraftStepLayout> m_draftLayout;
};
