/*
 * Shows known and extra languages as tiles and keeps the ids of the extra ones chosen. m_chosen is
 * the one record of the choice: a tap calls toggle, which changes it and calls refresh, and
 * refresh derives the title and the look of the extra tiles from it. The submit button emits the
 * payload, built from the same list. Known languages are display only, since their tiles aren't
 * connected to toggle.
 */
#include "features/character_wizard/presentation/languages_step_form.h"

#include "core/json/json_read.h"
#include "features/character_wizard/presentation/selection_tile.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_text.h"

#include <QVBoxLayout>

using namespace wizardform;

LanguagesStepForm::LanguagesStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("languagesStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Read first, because the hint text below depends on it.
    m_limit = toInt(jsonread::member(screen.data, "selectable_count"));

    const Json fixed = mapList(jsonread::member(screen.data, "fixed_languages"));
    if (!fixed.empty()) {
        layout->addWidget(sectionTitle(QStringLiteral("Известные языки"), QStringLiteral("fixedLanguagesTitle")));
        for (const Json& language : fixed) {
            // Fixed tiles get their final look here: they go into m_fixed, which refresh doesn't
            // visit.
            auto* tile = new SelectionTile(textOr(language, "name", QStringLiteral("Язык")), std::nullopt);
            tile->setObjectName(QStringLiteral("fixedLanguage_%1").arg(toInt(jsonread::member(language, "id"))));
            tile->setSelected(true);
            tile->setStatus(QStringLiteral("Доступен автоматически"));
            m_fixed.append(tile);
            layout->addWidget(tile);
        }
        layout->addSpacing(sectionGap);
    }

    m_title = sectionTitle(QString(), QStringLiteral("languagesCountTitle"));
    layout->addWidget(m_title);
    layout->addWidget(hintText(m_limit < 1 ? QStringLiteral("Базовый лимит не задан, но выбор дополнительных языков "
                                                            "доступен.")
                                           : QStringLiteral("Лимит учитывается как подсказка. При необходимости "
                                                            "можно выбрать больше."),
                               QStringLiteral("languagesLimitHint")));
    for (const Json& language : mapList(jsonread::member(screen.data, "selectable_languages"))) {
        const qint64 id = toInt(jsonread::member(language, "id"));
        auto* tile = new SelectionTile(textOr(language, "name", QStringLiteral("Язык")), std::nullopt);
        tile->setObjectName(QStringLiteral("language_%1").arg(id));
        connect(tile, &SelectionTile::tapped, this, [this, id] { toggle(id); });
        m_tiles.append(Tile{id, tile});
        layout->addWidget(tile);
    }

    m_submit = WizardSubmitButton::create();
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
    refresh();
}

// The flag is set before refresh, which passes it on to the tiles; toggle also tests it.
void LanguagesStepForm::setSubmitting(bool submitting)
{
    m_submitting = submitting;
    WizardSubmitButton::setSubmitting(m_submit, submitting);
    refresh();
}

QString LanguagesStepForm::countTitle() const
{
    return QStringLiteral("Дополнительные языки (") + QString::number(m_chosen.size()) + QLatin1Char('/') +
           QString::number(m_limit) + QLatin1Char(')');
}

// A language chosen, dropped and chosen again moves to the end of the list, and so of the payload.
// The limit isn't consulted here, as it only affects the wording in refresh.
void LanguagesStepForm::toggle(qint64 languageId)
{
    if (m_submitting) {
        return;
    }
    if (m_chosen.contains(languageId)) {
        m_chosen.removeAll(languageId);
    } else {
        m_chosen.append(languageId);
    }
    refresh();
}

void LanguagesStepForm::refresh()
{
    m_title->setText(countTitle());
    // A limit below 1 means there is none to exceed. With a limit of 2 and three languages chosen,
    // the title ends in "(3/2)" and all three tiles say they are over the limit, not just the
    // last.
    const bool overLimit = m_limit >= 1 && m_chosen.size() > m_limit;
    for (const Tile& t : std::as_const(m_tiles)) {
        const bool selected = m_chosen.contains(t.id);
        t.tile->setSelected(selected);
        t.tile->setStatus(!selected   ? QStringLiteral("Нажмите, чтобы выбрать")
                          : overLimit ? QStringLiteral("Выбран сверх лимита")
                                      : QStringLiteral("Выбран"));
        t.tile->setInteractive(!m_submitting);
    }
}

Json LanguagesStepForm::payload() const
{
    Json ids = Json::array();
    for (const qint64 id : m_chosen) {
        ids.push_back(id);
    }
    return Json{{"selected_languages", ids}};
}

// Finds extra languages only; a fixed language's id gives null unless it is also offered as an
// extra.
SelectionTile* LanguagesStepForm::tile(qint64 languageId) const
{
    for (const Tile& t : m_tiles) {
        if (t.id == languageId) {
            return t.tile;
        }
    }
    return nullptr;
}
