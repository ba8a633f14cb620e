/*
 * Puts three pages into one stacked layout and lets applyState() pick the visible one from the
 * states of two notifiers, the character controller and the catalogue. The constructor calls it
 * once directly; later runs come through queued changed signals. The form is built there once both
 * states hold data, and its save callback leads into saveCharacter(), which awaits the controller
 * and then pops the route. m_form and m_closing tie the two paths together: the first decides
 * whether typed input is kept, the second stops page changes after a save.
 */
#include "features/character_sheet/presentation/character_freeform_edit_screen.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/state/async_read.h"
#include "features/character_sheet/application/character_sheet_controller.h"
#include "features/character_sheet/presentation/character_edit_form.h"
#include "features/rulesets/domain/ruleset_definitions.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
constexpr int pagePadding = 16;
} // namespace

CharacterFreeformEditScreen::CharacterFreeformEditScreen(qint64 characterId, CharacterFreeformEditServices services,
                                                         QWidget* parent)
    : QWidget(parent)
    , m_characterId(characterId)
    , m_services(std::move(services))
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("characterFreeformEditScreen"));
    auto* body = new QWidget();
    m_pages = new QStackedLayout(body);

    m_loading = new QWidget();
    auto* loading = new QVBoxLayout(m_loading);
    auto* progress = new EHProgressIndicator();
    progress->setObjectName(QStringLiteral("freeformLoading"));
    loading->addWidget(progress, 0, Qt::AlignCenter);
    // The first widget added to an empty stacked layout becomes its current one, so the progress
    // page is up until applyState() chooses.
    m_pages->addWidget(m_loading);

    m_error = new QWidget();
    auto* error = new QVBoxLayout(m_error);
    error->addStretch(1);
    m_errorText = new EHText(QString(), theme.text.bodyLarge);
    m_errorText->setObjectName(QStringLiteral("freeformErrorText"));
    m_errorText->setAlignment(Qt::AlignHCenter);
    error->addWidget(m_errorText);
    m_retry = new EHButton(QStringLiteral("Повторить"), EHButtonVariant::primary);
    m_retry->setObjectName(QStringLiteral("freeformRetry"));
    m_retry->setIconName(QStringLiteral("refresh"));
    m_retry->setAction(this, [this] { retry(); });
    error->addSpacing(16);
    error->addWidget(m_retry, 0, Qt::AlignHCenter);
    error->addStretch(1);
    m_pages->addWidget(m_error);

    m_formPage = new QWidget();
    auto* formLayout = new QVBoxLayout(m_formPage);
    formLayout->setContentsMargins(0, 0, 0, 0);
    // The page goes in empty but with its layout set: applyState() adds each new form through
    // m_formPage->layout().
    m_pages->addWidget(m_formPage);

    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    pageLayout->addWidget(body);
    auto* shell = new EHShellScaffold(m_services.log, this);
    shell->setContent(page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);

    // Queued: a new state may arrive from inside the form's own save.
    connect(m_services.controller.get(), &StateNotifier::changed, this, &CharacterFreeformEditScreen::applyState,
            Qt::QueuedConnection);
    connect(m_services.catalogue.get(), &StateNotifier::changed, this, &CharacterFreeformEditScreen::applyState,
            Qt::QueuedConnection);
    // Signals emitted before the connections above are not replayed, so the present state is read
    // once here. Without this, values already loaded would leave the screen on the progress page.
    applyState();
}

CharacterFreeformEditScreen::~CharacterFreeformEditScreen() = default;

bool CharacterFreeformEditScreen::isShowingLoading() const
{
    return m_pages->currentWidget() == m_loading;
}

bool CharacterFreeformEditScreen::isShowingError() const
{
    return m_pages->currentWidget() == m_error;
}

QString CharacterFreeformEditScreen::errorText() const
{
    return m_errorText->text();
}

void CharacterFreeformEditScreen::applyState()
{
    // A queued change can still be delivered after the save has set m_closing; it must not swap
    // the form while the route closes.
    if (m_closing) {
        return;
    }
    const AsyncValue<CharacterDetail>& character = m_services.controller->state();
    const AsyncValue<RulesetLoadResult>& catalogue = m_services.catalogue->state();
    // Data in both is tested first, so the loading and error pages are reached only when at least
    // one value is missing.
    if (character.hasData() && catalogue.hasData()) {
        const CharacterDetail& detail = *character.value();
        // The same version keeps the form and all its input; another one starts afresh from it.
        if (m_form && m_form->identity() == CharacterEditForm::identityOf(detail)) {
            m_pages->setCurrentWidget(m_formPage);
            return;
        }
        // Reached on the first build or when the identity differs; input typed into the old form
        // goes with it.
        delete m_form;
        m_form = new CharacterEditForm(detail, catalogue.value()->definitions,
                                       [this](Json payload) { return saveCharacter(std::move(payload)); });
        m_formPage->layout()->addWidget(m_form);
        m_pages->setCurrentWidget(m_formPage);
        return;
    }
    // Deleting null does nothing, and the QPointer clears itself, so form() gives null on the
    // other two pages.
    delete m_form;
    if (character.isLoading() || catalogue.isLoading()) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    // When both have failed, only the character's message is shown.
    m_errorText->setText(character.hasError() ? character.errorText() : catalogue.errorText());
    m_pages->setCurrentWidget(m_error);
}

// Switches no page itself: the changed signals of the two notifiers bring applyState() back to do
// that.
void CharacterFreeformEditScreen::retry()
{
    const std::shared_ptr<CharacterSheetController> controller = m_services.controller;
    m_services.catalogue->invalidate();
    runDetached(controller->refresh());
}

// If the awaited save throws, none of the later steps run: the roster is not marked, m_closing
// stays false and the route stays open, while the exception passes to whoever awaits this task.
QCoro::Task<> CharacterFreeformEditScreen::saveCharacter(Json payload)
{
    QPointer<CharacterFreeformEditScreen> self(this);
    // Held here: the save completes on the controller even if the screen goes meanwhile.
    const std::shared_ptr<CharacterSheetController> controller = m_services.controller;
    // Copied before the wait, because members cannot be read once the screen is deleted.
    const std::function<void()> invalidateCharacters = m_services.invalidateCharacters;
    QCoro::Task<> saved = controller->updateFreeform(std::move(payload));
    co_await std::move(saved);
    // Stands before the check of self, so the roster is marked even when the screen closed during
    // the save.
    if (invalidateCharacters) {
        invalidateCharacters();
    }
    if (!self) {
        co_return;
    }
    m_closing = true;
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop(QVariant(true));
    }
}
