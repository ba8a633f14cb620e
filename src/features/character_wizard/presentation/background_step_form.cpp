/*
 * Builds the form for the alignment and the story texts, filled from the "current" object of the
 * screen data, and turns its widgets back into one JSON object. The alignment lives in
 * m_alignmentId, which the dropdown's signal keeps up to date, while the texts stay in their
 * fields until payload() reads them. Pressing the button emits submitted with that payload, and
 * setSubmitting() locks or unlocks the inputs around the request. The story fields are driven by
 * one table, which both the constructor and payload() walk in the same order.
 */
#include "features/character_wizard/presentation/background_step_form.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/wizard_form_parts.h"
#include "features/character_wizard/presentation/wizard_text_area.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QVBoxLayout>

#include <array>

using namespace wizardform;

namespace {

const QString finishLabel = QStringLiteral("Завершить создание");

struct StoryField {
    const char* key;
    const char* label;
};

// The order matters: the constructor appends one text area per entry and payload() pairs them by
// index, so entry 2, "bonds", is read from m_areas.at(2). The key also names the saved value and
// the payload member.
const std::array<StoryField, 4> storyFields{{
    {"personality_traits", "Черты характера"},
    {"ideals", "Идеалы"},
    {"bonds", "Привязанности"},
    {"flaws", "Изъяны"},
}};

EHText* fieldLabel(const QString& text)
{
    const AppTheme& theme = AppTheme::dark();
    return new EHText(text, theme.text.labelLarge.withColor(theme.palette.mutedText));
}

} // namespace

BackgroundStepForm::BackgroundStepForm(const WizardScreenData& screen, QWidget* parent)
    : WizardStepForm(parent)
{
    setObjectName(QStringLiteral("backgroundStepForm"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    const Json current = jsonread::asMap(jsonread::member(screen.data, "current"));
    // An id of 0 counts as no alignment, so m_alignmentId stays empty and the dropdown keeps its
    // placeholder.
    if (const qint64 id = toInt(jsonread::member(current, "alignment_id")); id != 0) {
        m_alignmentId = id;
    }

    layout->addWidget(fieldLabel(QStringLiteral("Мировоззрение")));
    m_alignment = new EHDropdown(QStringLiteral("Мировоззрение"));
    m_alignment->setObjectName(QStringLiteral("backgroundAlignment"));
    m_alignment->setAccessibleName(QStringLiteral("Мировоззрение"));
    for (const Json& alignment : mapList(jsonread::member(screen.data, "alignments"))) {
        m_alignment->addEntry(textOr(alignment, "name", QStringLiteral("Мировоззрение")),
                              QVariant(toInt(jsonread::member(alignment, "id"))));
    }
    // The saved choice is applied before the signal is connected, so the handler does not run for
    // it; m_alignmentId already holds the id.
    if (m_alignmentId) {
        m_alignment->choose(QVariant(*m_alignmentId));
    }
    // An invalid variant means the choice was cleared, and the stored id is cleared with it.
    connect(m_alignment, &EHDropdown::chosen, this, [this](const QVariant& value) {
        m_alignmentId = value.isValid() ? std::optional<qint64>(value.toLongLong()) : std::nullopt;
    });
    layout->addWidget(m_alignment);
    layout->addSpacing(6);

    layout->addWidget(fieldLabel(QStringLiteral("Предыстория")));
    m_background = plainField();
    m_background->setObjectName(QStringLiteral("background_background"));
    m_background->setAccessibleName(QStringLiteral("Предыстория"));
    m_background->setText(textOr(current, "background", QString()));
    layout->addWidget(m_background);

    for (const StoryField& story : storyFields) {
        layout->addSpacing(6);
        const QString label = QString::fromUtf8(story.label);
        layout->addWidget(fieldLabel(label));
        auto* area = new WizardTextArea(3);
        area->setObjectName(QStringLiteral("background_") + QString::fromLatin1(story.key));
        area->setAccessibleName(label);
        area->setPlainText(textOr(current, story.key, QString()));
        m_areas.append(area);
        layout->addWidget(area);
    }

    m_submit = WizardSubmitButton::create(finishLabel);
    m_submit->setIconName(QStringLiteral("check"));
    // The payload is built at the moment of the press, so it carries the latest edits.
    m_submit->setAction(this, [this] { Q_EMIT submitted(payload()); });
    layout->addWidget(submitRow(m_submit));
}

void BackgroundStepForm::setSubmitting(bool submitting)
{
    WizardSubmitButton::setSubmitting(m_submit, submitting, finishLabel);
    m_alignment->setEnabled(!submitting);
    m_background->setEnabled(!submitting);
    for (WizardTextArea* area : std::as_const(m_areas)) {
        area->setEnabled(!submitting);
    }
}

Json BackgroundStepForm::payload() const
{
    Json payload = Json::object();
    // The key is sent even without a choice, as an explicit null.
    payload["alignment_id"] = m_alignmentId ? Json(*m_alignmentId) : Json(nullptr);
    payload["background"] = toStd(m_background->text().trimmed());
    for (int i = 0; i < int(storyFields.size()); ++i) {
        payload[storyFields.at(size_t(i)).key] = toStd(m_areas.at(i)->toPlainText().trimmed());
    }
    return payload;
}
