/*
 * Shows the character wizard as one of three stacked pages (progress, load error, loaded), which
 * applyState() picks from the controller's state. The loaded page holds the start form while there
 * is no draft and the draft layout once there is one; building one deletes the other. What the
 * player does travels out through callbacks to the controller's startDraft and submitStep, and the
 * outcome comes back through its changed signal into setState() and setDraft(). The draft layout
 * keeps its step form as long as the draft and the step stay the same, so busy and error updates
 * do not wipe what was typed.
 */
#include "features/character_wizard/presentation/character_wizard_screen.h"

#include "app/app_routes.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/state/async_read.h"
#include "features/character_wizard/application/character_wizard_controller.h"
#include "features/character_wizard/presentation/wizard_step_form.h"
#include "features/characters/domain/character_list_item.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/ui/eh_character_avatar.h"
#include "shared/ui/eh_choice_card.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_horizontal_scroll_region.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_progress_stepper.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_wrap_layout.h"
#include "shared/widgets/character_imagery.h"

#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace wizardscreen {

namespace {

constexpr int screenPadding = 12;
constexpr int sideBySideWidth = 980;
constexpr int avatarCardWidth = 140;
constexpr int carouselHeight = 200;
const QColor completedGreen(0x7B, 0xD8, 0x8F);

using StartCallback = std::function<void(QString name, qint64 raceId, qint64 classId, qint64 avatarIndex)>;
using SubmitCallback = std::function<void(QString step, Json payload)>;
using LeaveCallback = std::function<void(QString route, QVariant argument)>;

EHText* label(const QString& text)
{
    return new EHText(text, AppTheme::dark().text.labelLarge.withColor(AppTheme::dark().palette.mutedText));
}

// The line starts hidden and empty; showError() is what fills and reveals it.
EHText* errorLine(const QString& objectName)
{
    const AppTheme& theme = AppTheme::dark();
    auto* text = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    text->setObjectName(objectName);
    text->setWordWrap(true);
    text->hide();
    return text;
}

// A missing message and an empty one both hide the line, so a layout gives it no room when there
// is nothing to say.
void showError(EHText* line, const std::optional<QString>& message)
{
    line->setText(message.value_or(QString()));
    line->setVisible(message.has_value() && !message->isEmpty());
}

// A glass card with a title and, when there is one, a text under it.
class InfoTile : public EHGlassCard {
public:
    explicit InfoTile(const QString& objectName)
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(objectName);
        setInset(14);
        auto* content = new QWidget();
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        m_title = new EHText(QString(), theme.text.titleLarge);
        m_text = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.mutedText));
        m_text->setWordWrap(true);
        column->addWidget(m_title);
        column->addWidget(m_text);
        setContent(content);
    }

    // This two-argument show() hides QWidget::show() for callers holding an InfoTile, so the tile
    // is made visible here through setVisible. An empty text hides the second line instead of
    // leaving a gap under the title.
    void show(const QString& title, const QString& text)
    {
        m_title->setText(title);
        m_text->setText(text);
        m_text->setVisible(!text.isEmpty());
        setVisible(true);
    }

private:
    EHText* m_title;
    EHText* m_text;
};

// An empty list gives an empty string, and a single class gives its name without a separator.
QString joinedClassNames(const QList<WizardCharacterClass>& classes, const QString& separator)
{
    QStringList names;
    for (const WizardCharacterClass& klass : classes) {
        names.append(klass.name);
    }
    return names.join(separator);
}

// The whole text has to be a number: " 3 " gives 3, while "3.png" and an empty text give no value,
// which the portrait then receives as it is.
std::optional<int> avatarNumber(const QString& text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// The primary tint over the chosen portrait: a faint fill and a bright outline along the card's cut.
class SelectionTint : public QWidget {
public:
    // The tint is a child of the card but sits outside its layout, so it copies the card's size
    // here and follows later changes through the event filter.
    explicit SelectionTint(QWidget* card)
        : QWidget(card)
    {
        // Without this the overlay would take the clicks meant for the card under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("wizardAvatarTint"));
        card->installEventFilter(this);
        setGeometry(card->rect());
        hide();
    }

protected:
    // By the time a resize event arrives the card already has its new size, so its rect can be
    // copied directly. The cast holds because the filter is installed on the card alone.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            setGeometry(static_cast<QWidget*>(watched)->rect());
        }
        // Returning false lets the card go on to handle its own events; true would swallow them.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor primary = AppTheme::dark().palette.primary;
        // The outline is 2 wide and centred on the path, so the path is pulled in by 1 on each
        // side to keep the stroke from being cut off at the widget's edge.
        const QPainterPath shape = EHChamferBorder::chamferPath(QRectF(rect()).adjusted(1, 1, -1, -1), 18);
        QColor fill = primary;
        fill.setAlphaF(0.18F);
        p.fillPath(shape, fill);
        QPen pen(primary, 2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.strokePath(shape, pen);
    }
};

} // namespace

// The start form: name, portrait, race and class, then "Создать персонажа".
class StartDraftForm : public EHScrollArea {
public:
    // Builds the widgets first, then preselects a race and a class, and brings the tiles and
    // portraits in line with that selection at the end. The bootstrap is copied into the form
    // because refreshTiles() looks options up in it long after construction.
    StartDraftForm(const CharacterWizardBootstrap& bootstrap, StartCallback start)
        : m_bootstrap(bootstrap)
        , m_start(std::move(start))
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("wizardStartForm"));
        auto* column = new QWidget();
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);

        layout->addWidget(new EHText(QStringLiteral("Новый персонаж"), theme.text.headlineMedium));
        auto* intro = new EHText(QStringLiteral("Задайте имя, выберите аватар, затем расу и класс."),
                                 theme.text.bodyMedium.withColor(theme.palette.mutedText));
        intro->setWordWrap(true);
        layout->addWidget(intro);

        layout->addWidget(label(QStringLiteral("Имя персонажа *")));
        m_name = new EHTextField();
        m_name->setObjectName(QStringLiteral("wizardName"));
        m_name->setAccessibleName(QStringLiteral("Имя персонажа"));
        m_name->setPlaceholderText(QStringLiteral("Aelric Emberwake"));
        layout->addWidget(m_name);
        m_nameError = errorLine(QStringLiteral("wizardNameError"));
        layout->addWidget(m_nameError);
        // Typing can only clear the name error, never raise it; raising is left to submit(). Text
        // made of spaces alone does not clear it, since submit() trims the name and would refuse
        // it again.
        QObject::connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (m_showNameError && !text.trimmed().isEmpty()) {
                setNameError(false);
            }
        });

        layout->addWidget(label(QStringLiteral("Аватар")));
        m_carousel = new EHHorizontalScrollRegion();
        m_carousel->setObjectName(QStringLiteral("wizardAvatarCarousel"));
        m_carousel->setFixedHeight(carouselHeight);
        auto* row = new QWidget();
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(12);
        // Each option adds one entry to m_avatars and one to m_tints, so the two lists share their
        // positions. refreshAvatars() compares those positions with the chosen option's index, so
        // the options have to come in index order, starting from 0.
        for (const LocalAvatarOption& option : localAvatarOptions()) {
            auto* card = new EHChoiceCard();
            card->setObjectName(QStringLiteral("wizardAvatar_%1").arg(option.index));
            // The spoken name counts from 1, so option 0 is read out as "Аватар 1".
            card->setAccessibleName(QStringLiteral("Аватар %1").arg(option.index + 1));
            card->setFixedWidth(avatarCardWidth);
            card->setInset(8);
            auto* avatar = new EHCharacterAvatar();
            avatar->setPicturePath(option.assetPath);
            avatar->setAvatarIndex(option.index);
            card->setContent(avatar);
            // The tint is created after the card's content is set, which places it above the
            // portrait.
            m_tints.append(new SelectionTint(card));
            const int index = option.index;
            // setState() does not disable the cards, so a press during a submission is turned away
            // here. That keeps the highlighted portrait equal to the one that was sent.
            card->setAction(this, [this, index] {
                if (!m_submitting) {
                    m_avatarIndex = index;
                    refreshAvatars();
                }
            });
            rowLayout->addWidget(card);
            m_avatars.append(card);
        }
        m_carousel->setContent(row);
        layout->addWidget(m_carousel);

        layout->addWidget(label(QStringLiteral("Раса")));
        m_race = new EHDropdown(QStringLiteral("Выберите расу"));
        m_race->setObjectName(QStringLiteral("wizardRace"));
        for (const WizardRaceOption& race : m_bootstrap.races) {
            m_race->addEntry(race.name, race.id);
        }
        layout->addWidget(m_race);
        m_raceTile = new InfoTile(QStringLiteral("wizardRaceInfo"));
        layout->addWidget(m_raceTile);
        // The chosen value is the id given to addEntry, not a position in the list, so
        // refreshTiles() can search the bootstrap for it.
        QObject::connect(m_race, &EHDropdown::chosen, this, [this](const QVariant& value) {
            m_raceId = value.toLongLong();
            refreshTiles();
        });

        layout->addWidget(label(QStringLiteral("Класс")));
        m_class = new EHDropdown(QStringLiteral("Выберите класс"));
        m_class->setObjectName(QStringLiteral("wizardClass"));
        for (const WizardClassOption& klass : m_bootstrap.classes) {
            m_class->addEntry(klass.name, klass.id);
        }
        layout->addWidget(m_class);
        m_classTile = new InfoTile(QStringLiteral("wizardClassInfo"));
        layout->addWidget(m_classTile);
        QObject::connect(m_class, &EHDropdown::chosen, this, [this](const QVariant& value) {
            m_classId = value.toLongLong();
            refreshTiles();
        });

        m_error = errorLine(QStringLiteral("wizardStartError"));
        layout->addWidget(m_error);
        m_create = new EHButton(QStringLiteral("Создать персонажа"), EHButtonVariant::primary);
        m_create->setObjectName(QStringLiteral("wizardCreate"));
        m_create->setIconName(QStringLiteral("play_arrow"));
        m_create->setExpanded(true);
        m_create->setAction(this, [this] { submit(); });
        layout->addWidget(m_create);
        layout->addStretch(1);

        auto* card = new EHGlassCard();
        card->setObjectName(QStringLiteral("wizardStartCard"));
        card->setHighlighted(true);
        card->setInset(20);
        card->setContent(column);
        setContent(card);

        // The first race and class are preselected, so a name is all the player has to add. An
        // empty list leaves its id unset, and submit() then goes no further.
        if (!m_bootstrap.races.isEmpty()) {
            m_raceId = m_bootstrap.races.first().id;
        }
        if (!m_bootstrap.classes.isEmpty()) {
            m_classId = m_bootstrap.classes.first().id;
        }
        m_race->choose(m_raceId ? QVariant(*m_raceId) : QVariant());
        m_class->choose(m_classId ? QVariant(*m_classId) : QVariant());
        // The cards are built without a highlight and the tiles without text, so the initial
        // selection has to be painted once by hand.
        refreshAvatars();
        refreshTiles();
    }

    // Called on every state change while there is no draft. It touches only the enabled flags, the
    // button's label and the error line, so a refused start leaves the player's name, portrait,
    // race and class as they were.
    void setState(bool submitting, const std::optional<QString>& error)
    {
        m_submitting = submitting;
        m_name->setEnabled(!submitting);
        m_race->setEnabled(!submitting);
        m_class->setEnabled(!submitting);
        m_create->setLabel(submitting ? QStringLiteral("Создание...") : QStringLiteral("Создать персонажа"));
        m_create->setEnabled(!submitting);
        showError(m_error, error);
    }

private:
    // Keeps the flag, the field's error look and the message under it in step; changing one alone
    // would leave the others stale. The flag lets the text handler skip its work when no error is
    // shown.
    void setNameError(bool shown)
    {
        m_showNameError = shown;
        m_name->setHasError(shown);
        showError(m_nameError, shown ? std::optional<QString>(QStringLiteral("Введите имя персонажа.")) : std::nullopt);
    }

    // Checks run in order: a running submission, then the name, then the two ids. The start
    // callback is reached only when all of them pass, and it receives the trimmed name.
    void submit()
    {
        if (m_submitting) {
            return;
        }
        const QString name = m_name->text().trimmed();
        if (name.isEmpty()) {
            setNameError(true);
            m_name->setFocus(Qt::OtherFocusReason);
            // The button sits at the bottom of a scrolling form and the name near its top, so the
            // error could be out of view. The animation runs to position 0 and deletes itself when
            // it stops; a hidden form skips it.
            if (isVisible()) {
                auto* scroll = new QPropertyAnimation(verticalScrollBar(), "value", this);
                scroll->setDuration(260);
                scroll->setEasingCurve(QEasingCurve::OutCubic);
                scroll->setEndValue(0);
                scroll->start(QAbstractAnimation::DeleteWhenStopped);
            }
            return;
        }
        // Either id is empty when its list had no options, and then there is nothing to
        // dereference for the call below.
        if (!m_raceId || !m_classId) {
            update();
            return;
        }
        m_start(name, *m_raceId, *m_classId, m_avatarIndex);
    }

    // Redraws every card from m_avatarIndex instead of tracking the previous choice, so exactly
    // the card at that position ends up with the accent, the visible tint and the checked state.
    void refreshAvatars()
    {
        const QColor primary = AppTheme::dark().palette.primary;
        for (int i = 0; i < m_avatars.size(); ++i) {
            m_avatars[i]->setAccentColor(i == m_avatarIndex ? std::optional<QColor>(primary) : std::nullopt);
            m_tints[i]->setVisible(i == m_avatarIndex);
            // The highlight is only colour, so the choice is also passed on as a checked state for
            // assistive technology.
            EHAccessible::setChecked(m_avatars[i], i == m_avatarIndex);
            // Keeps the tint on top of the card's other children, whatever was added or restacked
            // since.
            m_tints[i]->raise();
        }
    }

    // Each tile is hidden first and shown again only when its id is found, so an unset or unknown
    // id leaves no text from an earlier choice on screen.
    void refreshTiles()
    {
        m_raceTile->hide();
        for (const WizardRaceOption& race : m_bootstrap.races) {
            if (m_raceId && race.id == *m_raceId) {
                m_raceTile->show(race.name, CharacterWizardScreen::raceInfoText(race));
                break;
            }
        }
        m_classTile->hide();
        for (const WizardClassOption& klass : m_bootstrap.classes) {
            if (m_classId && klass.id == *m_classId) {
                m_classTile->show(klass.name, CharacterWizardScreen::classInfoText(klass));
                break;
            }
        }
    }

    CharacterWizardBootstrap m_bootstrap;
    StartCallback m_start;
    EHTextField* m_name = nullptr;
    EHText* m_nameError = nullptr;
    EHHorizontalScrollRegion* m_carousel = nullptr;
    QList<EHChoiceCard*> m_avatars;
    QList<QWidget*> m_tints;
    EHDropdown* m_race = nullptr;
    EHDropdown* m_class = nullptr;
    InfoTile* m_raceTile = nullptr;
    InfoTile* m_classTile = nullptr;
    EHText* m_error = nullptr;
    EHButton* m_create = nullptr;
    std::optional<qint64> m_raceId;
    std::optional<qint64> m_classId;
    // A position in the portrait list; 0 means the first portrait is chosen until the player picks
    // another.
    int m_avatarIndex = 0;
    bool m_showNameError = false;
    // Mirrors the last setState() call and blocks both submit() and the portrait cards.
    bool m_submitting = false;
};

// The avatar of the completion view, framed in the primary colour with a glow.
class GlowingPortrait : public QWidget {
public:
    // The number may be absent when the character's avatar text is not numeric; it is handed on to
    // the avatar widget unchanged.
    explicit GlowingPortrait(std::optional<int> avatar)
    {
        setObjectName(QStringLiteral("wizardCompletedAvatar"));
        setFixedSize(140, 180);
        auto* layout = new QVBoxLayout(this);
        // Margins of 3 leave room for the 2 wide frame painted along the edge, so the avatar does
        // not cover it.
        layout->setContentsMargins(3, 3, 3, 3);
        m_avatar = new EHCharacterAvatar();
        m_avatar->setAvatarIndex(avatar);
        layout->addWidget(m_avatar);
        auto* glow = new QGraphicsDropShadowEffect(this);
        glow->setColor(AppTheme::dark().palette.primary);
        glow->setBlurRadius(28);
        // With no offset the shadow spreads evenly to all sides and reads as a glow.
        glow->setOffset(0, 0);
        setGraphicsEffect(glow);
    }

    [[nodiscard]] EHCharacterAvatar* avatar() const { return m_avatar; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::dark().palette.primary, 2));
        p.setBrush(Qt::NoBrush);
        // The same inset of 1 as half the pen's width, which keeps the whole frame inside the
        // widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
    }

private:
    EHCharacterAvatar* m_avatar;
};

// The step card's content: the step's header, then its form (or the completion view).
class StepFormHost : public QWidget {
public:
    // Picks the body from the screen's type: the completion view, a step form, or a message for a
    // type that has no form. A host is built for one step and not switched to another;
    // DraftStepLayout replaces it when the step changes.
    StepFormHost(const CharacterWizardDraft& draft, bool submitting, const std::optional<QString>& error,
                 SubmitCallback submit, LeaveCallback leave)
        : m_type(draft.screen.type)
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("wizardStepHost"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);

        auto* badges = new QWidget();
        auto* badgeRow = new EHWrapLayout(badges, 10, 10);
        auto* draftBadge =
            new EHStatusBadge(QStringLiteral("Черновик"), QStringLiteral("#") + QString::number(draft.character.id));
        draftBadge->setObjectName(QStringLiteral("wizardDraftBadge"));
        badgeRow->addWidget(draftBadge);
        auto* stepBadge = new EHStatusBadge(QStringLiteral("Шаг"), wizardlabels::stepLabel(draft.currentStep));
        stepBadge->setObjectName(QStringLiteral("wizardStepBadge"));
        badgeRow->addWidget(stepBadge);
        layout->addWidget(badges);

        // The title and subtitle follow the screen's type, while the badge above shows the draft's
        // current step.
        auto* title = new EHText(wizardlabels::stepLabel(m_type), theme.text.headlineMedium);
        title->setObjectName(QStringLiteral("wizardStepTitle"));
        layout->addWidget(title);
        auto* subtitle = new EHText(CharacterWizardScreen::stepSubtitle(m_type),
                                    theme.text.bodyMedium.withColor(theme.palette.mutedText));
        subtitle->setObjectName(QStringLiteral("wizardStepSubtitle"));
        subtitle->setWordWrap(true);
        layout->addWidget(subtitle);
        m_error = errorLine(QStringLiteral("wizardStepError"));
        layout->addWidget(m_error);

        if (m_type == QLatin1String("completed")) {
            // No form is created on this branch, so m_form stays null and setState() only deals
            // with the error line.
            layout->addWidget(completionView(draft, std::move(leave)));
        } else if ((m_form = createWizardStepForm(draft.screen, submitting))) {
            const QString step = m_type;
            // The lambda holds its own copies of the callback and the step name, so a submission
            // is labelled with the step this form was built for, even if the draft has moved on by
            // then. Using the host as context ends the connection along with it.
            QObject::connect(m_form, &WizardStepForm::submitted, this,
                             [submit, step](const Json& payload) { submit(step, payload); });
            layout->addWidget(m_form);
        } else {
            auto* unsupported = new EHText(QStringLiteral("Неподдерживаемый тип экрана: ") + m_type,
                                           theme.text.bodyLarge.withColor(theme.palette.mutedText));
            unsupported->setObjectName(QStringLiteral("wizardUnsupportedStep"));
            unsupported->setWordWrap(true);
            layout->addWidget(unsupported);
        }
        layout->addStretch(1);
        // Applies the initial error and busy flag through the same path as later updates.
        setState(submitting, error);
    }

    // Updates the existing widgets in place, which is what lets the form keep its input while a
    // request runs or after it is refused.
    void setState(bool submitting, const std::optional<QString>& error)
    {
        showError(m_error, error);
        if (m_form) {
            m_form->setSubmitting(submitting);
        }
    }

private:
    // Static, because it needs nothing from the host. The draft is only read while the view is
    // being built; the buttons keep copies of the callback and the id.
    static QWidget* completionView(const CharacterWizardDraft& draft, LeaveCallback leave)
    {
        const AppTheme& theme = AppTheme::dark();
        const WizardCharacterSummary& character = draft.character;
        auto* view = new QWidget();
        view->setObjectName(QStringLiteral("wizardCompletedView"));
        auto* column = new QVBoxLayout(view);
        column->setContentsMargins(0, 12, 0, 0);
        column->setSpacing(12);

        auto* portrait = new GlowingPortrait(avatarNumber(character.avatar));
        column->addWidget(portrait, 0, Qt::AlignHCenter);
        auto* name = new EHText(character.name, theme.text.headlineMedium);
        name->setObjectName(QStringLiteral("wizardCompletedName"));
        name->setAlignment(Qt::AlignHCenter);
        column->addWidget(name);
        // The race is optional, so a stand-by word takes its place and the line never begins with
        // the separator.
        const QString race = character.race ? character.race->name : QStringLiteral("Неизвестно");
        auto* origin =
            new EHText(race + QStringLiteral(" • ") + joinedClassNames(character.classes, QStringLiteral(" / ")),
                       theme.text.bodyLarge.withColor(theme.palette.mutedText));
        origin->setObjectName(QStringLiteral("wizardCompletedOrigin"));
        origin->setAlignment(Qt::AlignHCenter);
        column->addWidget(origin);
        auto* status = new EHStatusBadge(QStringLiteral("Статус"), wizardlabels::statusLabel(character.status));
        status->setObjectName(QStringLiteral("wizardCompletedStatus"));
        status->setValueColor(completedGreen);
        column->addWidget(status, 0, Qt::AlignHCenter);

        auto* open = new EHButton(QStringLiteral("Открыть персонажа"), EHButtonVariant::primary);
        open->setObjectName(QStringLiteral("wizardOpenCharacter"));
        open->setExpanded(true);
        // Copied out because the draft is a reference that may no longer exist when the button is
        // pressed.
        const qint64 id = character.id;
        open->setAction(view, [leave, id] { leave(AppRoutes::characterSheet, QVariant(id)); });
        column->addWidget(open);
        auto* list = new EHButton(QStringLiteral("К списку персонажей"), EHButtonVariant::ghost);
        list->setObjectName(QStringLiteral("wizardBackToList"));
        list->setExpanded(true);
        // The list route takes no argument, hence the empty variant.
        list->setAction(view, [leave] { leave(AppRoutes::characters, QVariant()); });
        column->addWidget(list);
        return view;
    }

    QString m_type;
    EHText* m_error = nullptr;
    WizardStepForm* m_form = nullptr;
};

// The draft's summary beside (at 980 and wider) or above the current step's card.
class DraftStepLayout : public QWidget {
public:
    // Creates the summary and step cards once; arrange() later moves these same two cards between
    // the wide and the narrow layout, so their content survives a resize. The step card stays
    // empty until the first setDraft().
    DraftStepLayout(SubmitCallback submit, LeaveCallback leave)
        : m_submit(std::move(submit))
        , m_leave(std::move(leave))
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("wizardDraftLayout"));
        m_summary = new EHGlassCard(this);
        m_summary->setObjectName(QStringLiteral("wizardSummaryCard"));
        m_summary->setInset(20);
        auto* summary = new QWidget();
        auto* column = new QVBoxLayout(summary);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        m_name = new EHText(QString(), theme.text.headlineMedium);
        m_name->setObjectName(QStringLiteral("wizardSummaryName"));
        m_origin = new EHText(QString(), theme.text.bodyLarge.withColor(theme.palette.mutedText));
        m_origin->setObjectName(QStringLiteral("wizardSummaryOrigin"));
        m_origin->setWordWrap(true);
        m_stepper = new EHProgressStepper();
        m_stepper->setObjectName(QStringLiteral("wizardStepper"));
        column->addWidget(m_name);
        column->addWidget(m_origin);
        column->addWidget(m_stepper);
        m_summary->setContent(summary);

        m_stepCard = new EHGlassCard(this);
        m_stepCard->setObjectName(QStringLiteral("wizardStepCard"));
        m_stepCard->setHighlighted(true);
        m_stepCard->setInset(20);

        m_outer = new QVBoxLayout(this);
        m_outer->setContentsMargins(0, 0, 0, 0);
        // Starts stacked, and the first resize event corrects that if the widget is wide enough.
        // From here on m_arrangement is set.
        arrange(false);
    }

    // The summary and the stepper are refreshed on every call, but the step form is rebuilt only
    // when the draft or its step differs from what it was built for.
    void setDraft(const CharacterWizardDraft& draft, bool submitting, const std::optional<QString>& error)
    {
        m_name->setText(draft.character.name);
        const QString race = draft.character.race ? draft.character.race->name : QStringLiteral("Неизвестная раса");
        m_origin->setText(race + QStringLiteral(" / ") +
                          joinedClassNames(draft.character.classes, QStringLiteral(", ")));
        QList<EHProgressStep> steps;
        for (const WizardStepMeta& step : draft.steps) {
            // Completed is tested first, so a step that is both completed and active is drawn as
            // completed.
            const EHProgressStepState state = step.isCompleted() ? EHProgressStepState::completed
                                              : step.isActive()  ? EHProgressStepState::active
                                                                 : EHProgressStepState::pending;
            steps.append(EHProgressStep{wizardlabels::stepLabel(step.id), state});
        }
        m_stepper->setSteps(steps);

        // A new step or another draft gets a fresh form; the same step shown again keeps what was typed.
        const QString key = QString::number(draft.character.id) + QLatin1Char(':') + draft.currentStep;
        // For draft 42 on the skills step the key is "42:skills". Moving to another step or
        // another draft changes it and forces a new host; a busy flag or an error does not.
        if (!m_host || key != m_hostKey) {
            m_hostKey = key;
            m_host = new StepFormHost(draft, submitting, error, m_submit, m_leave);
            m_stepCard->setContent(m_host);
            // A new step starts at its header, not where the player had scrolled the last one to.
            revealStepHeader();
        } else {
            m_host->setState(submitting, error);
            // A refusal is shown in the step's header: bring it into view from the submit button.
            if (error && error != m_shownError) {
                revealStepHeader();
            }
        }
        // Stored on every call, also when there is no error. Repeated updates with the same
        // message therefore do not scroll again, but the same message does once it has been
        // cleared in between.
        m_shownError = error;
    }

    [[nodiscard]] bool isSideBySide() const { return m_sideBySide; }

protected:
    // Rebuilds only when the width crosses the limit: going from 979 to 980 switches to the wide
    // layout, and growing further from 980 changes nothing here.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const bool wide = event->size().width() >= sideBySideWidth;
        if (wide != m_sideBySide) {
            arrange(wide);
        }
    }

private:
    // Scrolls the step card's top into view once the new content is laid out.
    void revealStepHeader()
    {
        // A zero timer lets pending layout work run before positions are read. With this widget as
        // its context, the call is dropped if the widget is destroyed first, and m_arrangement is
        // looked up when it fires, so a rebuild in between does no harm.
        QTimer::singleShot(0, this, [this] {
            // In the narrow layout m_arrangement is itself the scroll area. In the wide one it is
            // a plain widget with the scroll area inside, so the cast gives null and the area is
            // found by its object name, which has to match the one set in arrange().
            auto* scroll = qobject_cast<QScrollArea*>(m_arrangement);
            if (!scroll && m_arrangement) {
                scroll = m_arrangement->findChild<QScrollArea*>(QStringLiteral("wizardStepScroll"));
            }
            if (!scroll || !scroll->widget()) {
                return;
            }
            // Measured in the scrolled content's coordinates, the same scale the scroll bar uses;
            // in the narrow layout this includes the summary's height above the card.
            const int top = m_stepCard->mapTo(scroll->widget(), QPoint(0, 0)).y();
            // The minimum means the view only ever moves up. With the card's top at 300, a bar at
            // 900 goes to 300, while a bar at 100 stays where it is.
            scroll->verticalScrollBar()->setValue(std::min(top, scroll->verticalScrollBar()->value()));
        });
    }

    // Works in a fixed order: take the cards out, delete the old containers, build new ones around
    // the cards, then show the cards again. Every container but the cards is thrown away, so
    // scroll positions are not carried over.
    void arrange(bool sideBySide)
    {
        m_sideBySide = sideBySide;
        // The cards outlive the arrangement they sit in.
        m_summary->setParent(this);
        m_stepCard->setParent(this);
        // Null only on the first call, from the constructor. Later the deletion takes the old
        // scroll area and columns with it, which is why both cards have to be moved out
        // beforehand.
        if (m_arrangement) {
            m_outer->removeWidget(m_arrangement);
            delete m_arrangement;
        }
        // When wide, only the step card scrolls; the summary sits beside the scroll area and stays
        // in view.
        if (sideBySide) {
            m_arrangement = new QWidget();
            auto* row = new QHBoxLayout(m_arrangement);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(20);
            auto* stepScroll = new EHScrollArea();
            stepScroll->setObjectName(QStringLiteral("wizardStepScroll"));
            auto* stepColumn = new QWidget();
            auto* stepLayout = new QVBoxLayout(stepColumn);
            stepLayout->setContentsMargins(0, 0, 0, 0);
            stepLayout->addWidget(m_stepCard);
            stepLayout->addStretch(1);
            stepScroll->setContent(stepColumn);
            // The step gets three shares and the summary two. At a width of 980, less the spacing
            // of 20, that is about 576 and 384 pixels, as far as the contents' minimum sizes
            // allow.
            row->addWidget(stepScroll, 3);
            auto* summaryColumn = new QWidget();
            auto* summaryLayout = new QVBoxLayout(summaryColumn);
            summaryLayout->setContentsMargins(0, 0, 0, 0);
            summaryLayout->addWidget(m_summary);
            summaryLayout->addStretch(1);
            row->addWidget(summaryColumn, 2);
        } else {
            // When narrow, both cards share one scroll area, so the summary scrolls away with the
            // step.
            auto* scroll = new EHScrollArea();
            scroll->setObjectName(QStringLiteral("wizardDraftScroll"));
            auto* column = new QWidget();
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(20);
            layout->addWidget(m_summary);
            layout->addWidget(m_stepCard);
            layout->addStretch(1);
            scroll->setContent(column);
            m_arrangement = scroll;
        }
        // Changing a widget's parent hides it in Qt, so the cards have to be shown again
        // explicitly.
        m_summary->show();
        m_stepCard->show();
        m_outer->addWidget(m_arrangement);
    }

    SubmitCallback m_submit;
    LeaveCallback m_leave;
    EHGlassCard* m_summary = nullptr;
    EHText* m_name = nullptr;
    EHText* m_origin = nullptr;
    EHProgressStepper* m_stepper = nullptr;
    EHGlassCard* m_stepCard = nullptr;
    StepFormHost* m_host = nullptr;
    // The draft id and step that m_host was built for, compared in setDraft().
    QString m_hostKey;
    std::optional<QString> m_shownError;
    QVBoxLayout* m_outer = nullptr;
    // Replaced by every arrange() call, so no other pointer into it should be kept.
    QWidget* m_arrangement = nullptr;
    // Set only by arrange(), so that resizeEvent() can tell a real crossing of the width limit
    // from an ordinary resize.
    bool m_sideBySide = false;
};

} // namespace wizardscreen

using namespace wizardscreen;

// Builds all three pages up front inside a shared frame with the back button, which therefore
// stays available during loading and after a failed load.
CharacterWizardScreen::CharacterWizardScreen(CharacterWizardServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("characterWizardScreen"));
    const AppTheme& theme = AppTheme::dark();

    auto* content = new QWidget();
    m_pages = new QStackedLayout(content);

    m_loadingPage = new QWidget();
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new EHProgressIndicator(), 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_pages->addWidget(m_loadingPage);

    m_errorPage = new QWidget();
    auto* errorLayout = new QVBoxLayout(m_errorPage);
    auto* errorCard = new EHGlassCard();
    errorCard->setObjectName(QStringLiteral("wizardErrorCard"));
    errorCard->setInset(24);
    auto* errorColumn = new QWidget();
    auto* errorColumnLayout = new QVBoxLayout(errorColumn);
    errorColumnLayout->setContentsMargins(0, 0, 0, 0);
    errorColumnLayout->setSpacing(10);
    errorColumnLayout->addWidget(
        new EHText(QStringLiteral("Не удалось загрузить мастер создания"), theme.text.titleLarge));
    m_errorText = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("wizardLoadError"));
    m_errorText->setWordWrap(true);
    errorColumnLayout->addWidget(m_errorText);
    errorCard->setContent(errorColumn);
    errorLayout->addStretch(1);
    errorLayout->addWidget(errorCard, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);
    m_pages->addWidget(m_errorPage);

    // Only an empty layout for now; applyState() puts the start form or the draft layout into it.
    m_loadedPage = new QWidget();
    auto* loadedLayout = new QVBoxLayout(m_loadedPage);
    loadedLayout->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_loadedPage);

    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(screenPadding, screenPadding, screenPadding, screenPadding);
    // The way back to where the wizard was opened from; an unfinished draft waits on the server.
    auto* back = new EHIconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"));
    back->setObjectName(QStringLiteral("wizardBackButton"));
    back->setAction(this, [this] { leaveUnfinished(); });
    pageLayout->addWidget(back, 0, Qt::AlignLeft);
    pageLayout->addWidget(content);
    auto* shell = new EHShellScaffold(m_services.log, this);
    shell->setContent(page);
    auto* screenLayout = new QVBoxLayout(this);
    screenLayout->setContentsMargins(0, 0, 0, 0);
    screenLayout->addWidget(shell);

    // Queued: a change may come from inside a button of the form being replaced.
    connect(m_services.controller, &StateNotifier::changed, this, &CharacterWizardScreen::applyState,
            Qt::QueuedConnection);
    // Observing the wizard's load starts it the first time.
    (void)m_services.loader();
    // The queued connection delivers changes only later, from the event loop, so the state as it
    // stands now is shown by a direct call. It comes after the loader call and the connection, so
    // a change in between is not lost.
    applyState();
}

// Gives two lines. A speed of 30 with dark vision and bonuses of 2 to STR and 1 to DEX reads
// "Скорость 30 / тёмное зрение", then "STR +2 / DEX +1". Without bonuses the second line says so
// instead of staying blank.
QString CharacterWizardScreen::raceInfoText(const WizardRaceOption& race)
{
    QString text = QStringLiteral("Скорость ") + QString::number(race.speed);
    if (race.darkVision) {
        text += QStringLiteral(" / тёмное зрение");
    }
    QStringList bonuses;
    for (const auto& [key, value] : race.abilityBonuses) {
        bonuses.append(key + QStringLiteral(" +") + QString::number(value));
    }
    text += QLatin1Char('\n');
    text += bonuses.isEmpty() ? QStringLiteral("Без бонусов к характеристикам") : bonuses.join(QStringLiteral(" / "));
    return text;
}

// A hit die of 10 with base ability STR and saving throws STR and CON gives "d10 / STR" and, on
// the next line, "STR / CON".
QString CharacterWizardScreen::classInfoText(const WizardClassOption& klass)
{
    return QStringLiteral("d") + QString::number(klass.baseHitDice) + QStringLiteral(" / ") + klass.baseAbility +
           QLatin1Char('\n') + klass.savingThrows.join(QStringLiteral(" / "));
}

QString CharacterWizardScreen::stepSubtitle(const QString& type)
{
    // Built once, on the first call, and shared by later ones. A type that is not listed gets the
    // general sentence at the end, so even an unsupported step has a subtitle.
    static const QHash<QString, QString> subtitles = {
        {QStringLiteral("features"),
         QStringLiteral("Apply required features and choose one option from each selectable group.")},
        {QStringLiteral("skills"),
         QStringLiteral("Pick the skills that the server says this race and class can learn.")},
        {QStringLiteral("abilities"),
         QStringLiteral("Confirm or adjust the ability values before the next transition.")},
        {QStringLiteral("spells"), QStringLiteral("Choose the exact spells granted by features and level rules.")},
        {QStringLiteral("inventory"),
         QStringLiteral("Resolve server-defined starting equipment choices and starting money.")},
        {QStringLiteral("characteristics"), QStringLiteral("Confirm computed combat stats before the draft moves on.")},
        {QStringLiteral("languages"),
         QStringLiteral("Выберите дополнительные языки. Лимит отображается как ориентир и не блокирует выбор.")},
        {QStringLiteral("background"), QStringLiteral("Finish the draft with alignment and narrative fields.")},
        {QStringLiteral("completed"), QStringLiteral("Персонаж готов. Можно открыть карточку или вернуться к списку.")},
    };
    return subtitles.value(type, QStringLiteral("This screen is rendered from the API payload."));
}

// The way out of the completion view. Unlike leaveUnfinished(), it also invalidates the loader and
// resets the controller. The button that leads here belongs to a view that applyState() may
// delete, but the queued connection holds that back until this call has returned.
void CharacterWizardScreen::leaveWizardTo(const QString& route, const QVariant& argument)
{
    // The roster and the loader's invalidation are both optional services, so each is checked
    // before use; the controller is used without a check and has to be present.
    if (m_services.characters) {
        m_services.characters->invalidate();
    }
    if (m_services.invalidateLoader) {
        m_services.invalidateLoader();
    }
    m_services.controller->reset();
    if (Navigator* navigator = Navigator::of(this)) {
        runDetached(navigator->pushReplacementNamed(route, argument));
    }
}

void CharacterWizardScreen::leaveUnfinished()
{
    // The roster reloads so that a draft started here shows there as unfinished; the controller
    // keeps the draft, so coming back shows it again without a new load.
    if (m_services.characters) {
        m_services.characters->invalidate();
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->popOrReplaceWith(AppRoutes::characters);
    }
}

// Runs once from the constructor and then on every change of the controller. The error is tested
// before the data, so a state with both shows the error page. Both early returns leave an existing
// form alive on its hidden page, so its input is still there when data comes back.
void CharacterWizardScreen::applyState()
{
    const CharacterWizardValue& state = m_services.controller->state();
    if (state.hasError()) {
        m_errorText->setText(state.errorText());
        m_pages->setCurrentWidget(m_errorPage);
        return;
    }
    if (!state.hasData()) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    const CharacterWizardViewState& view = *state.value();
    QLayout* loaded = m_loadedPage->layout();
    if (!view.draft) {
        // The pointer turns null when its widget is deleted, so the check further down sees that
        // the layout has to be built anew. Deleting the widget also takes it out of the page's
        // layout.
        if (m_draftLayout) {
            delete m_draftLayout.data();
        }
        // The bootstrap is handed over only here; a form that already exists keeps the options it
        // was built with.
        if (!m_startForm) {
            CharacterWizardController* controller = m_services.controller;
            m_startForm = new StartDraftForm(
                view.bootstrap, [controller](QString name, qint64 raceId, qint64 classId, qint64 avatarIndex) {
                    // The controller takes the portrait, class, name and race in that order,
                    // unlike the callback's name, race, class, portrait. Three of them are plain
                    // 64-bit numbers, so the compiler would not notice a mix-up.
                    runDetached(controller->startDraft(avatarIndex, classId, std::move(name), raceId));
                });
            loaded->addWidget(m_startForm);
        }
        m_startForm->setState(view.isSubmitting, view.errorMessage);
    } else {
        if (m_startForm) {
            delete m_startForm.data();
        }
        // One layout serves the whole draft, step after step; setDraft() below decides whether its
        // form has to be replaced.
        if (!m_draftLayout) {
            CharacterWizardController* controller = m_services.controller;
            m_draftLayout = new DraftStepLayout(
                [controller](QString step, Json payload) {
                    // The state is read when the player submits, not when the layout is built, so
                    // the id belongs to the draft of that moment. If the data or the draft has
                    // gone by then, nothing is sent.
                    const CharacterWizardValue& current = controller->state();
                    if (!current.hasData() || !current.value()->draft) {
                        return;
                    }
                    runDetached(controller->submitStep(current.value()->draft->character.id, std::move(payload),
                                                       std::move(step)));
                },
                [this](QString route, QVariant argument) { leaveWizardTo(route, argument); });
            loaded->addWidget(m_draftLayout);
        }
        m_draftLayout->setDraft(*view.draft, view.isSubmitting, view.errorMessage);
    }
    // Switched last, once the page has its content, so the previous page stays up until there is
    // something to show.
    m_pages->setCurrentWidget(m_loadedPage);
}
