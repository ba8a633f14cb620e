/*
 * Switches one character's screen between three pages of a stacked layout: loading, error and the
 * sheet. The loading and error pages are built once, while the sheet is created when data arrives
 * and dropped when data goes away. The controller drives all of it: each change signal runs
 * applyState(), which picks the page from the current state.
 */
#include "features/character_sheet/presentation/character_sheet_screen.h"

#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "core/async/detached.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/presentation/character_sheet_view.h"
#include "features/character_sheet/presentation/sheet_error_view.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"

#include <QStackedLayout>
#include <QVBoxLayout>

CharacterSheetScreen::CharacterSheetScreen(qint64 characterId, CharacterSheetServices services, QWidget* parent)
    : QWidget(parent)
    , m_characterId(characterId)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("characterSheetScreen"));
    auto* body = new QWidget();
    m_area = new QStackedLayout(body);

    m_loading = new QWidget();
    auto* loading = new QVBoxLayout(m_loading);
    auto* progress = new EHProgressIndicator();
    progress->setObjectName(QStringLiteral("sheetLoading"));
    loading->addWidget(progress, 0, Qt::AlignCenter);
    m_area->addWidget(m_loading);

    m_error = new SheetErrorView(
        [this] {
            // A handle of its own keeps the controller alive through this call even if the screen
            // goes meanwhile.
            const std::shared_ptr<CharacterSheetController> controller = m_services.controller;
            runDetached(controller->refresh());
        },
        [this] { backToList(); });
    m_area->addWidget(m_error);

    auto* shell = new EHShellScaffold(m_services.log, this);
    shell->setContent(body);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);

    connect(m_services.controller.get(), &StateNotifier::changed, this, &CharacterSheetScreen::applyState);
    // The signal reports only later changes, and the controller may already hold a character, so
    // the first page is chosen by hand.
    applyState();
}

CharacterSheetScreen::~CharacterSheetScreen() = default;

bool CharacterSheetScreen::isShowingLoading() const
{
    return m_area->currentWidget() == m_loading;
}

void CharacterSheetScreen::applyState()
{
    const AsyncValue<CharacterDetail>& state = m_services.controller->state();
    // Data is tested first, so a state with both data and an error would keep the sheet on
    // display.
    if (state.hasData()) {
        if (m_view != nullptr) {
            m_view->setCharacter(*state.value());
        } else {
            m_view = new CharacterSheetView(*state.value(), m_characterId, m_services);
            m_area->addWidget(m_view);
        }
        m_area->setCurrentWidget(m_view);
        return;
    }
    // Loading or failed: the sheet goes, so that the next one opens on its first section.
    if (m_view != nullptr) {
        m_area->removeWidget(m_view);
        m_view->hide();
        // Deleted later because the state change may have started in one of the view's own
        // handlers. The pointer is cleared at once, so the next data builds a new view.
        m_view->deleteLater();
        m_view = nullptr;
    }
    if (state.hasError()) {
        m_error->setErrorText(state.errorText());
        m_area->setCurrentWidget(m_error);
    } else {
        m_area->setCurrentWidget(m_loading);
    }
}

void CharacterSheetScreen::backToList()
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->popOrReplaceWith(AppRoutes::characters);
    }
}
