/*
 * Turns a spell's JSON into display strings and shows them as a card in a modal bottom sheet.
 * EHSpellDetails::read settles the fallbacks for missing values first, so the constructor builds
 * its widgets from finished text and leaves out just the materials section when there is none. The
 * sheet measures its scrolled body itself to report a height for a given width, and resizeEvent
 * places the card by the same margins. showEhSpellDetailsSheet hands the sheet to the navigator
 * and waits until it is closed.
 */
#include "shared/ui/eh_spell_details_sheet.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_colors.h"
#include "app/theme/app_icons.h"
#include "core/errors/app_exception.h"
#include "core/json/json_read.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_spell_labels.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_wrap_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Fills a chip whose value the spell lacks, so the four basic chips appear for every spell.
const QString absentValue = QStringLiteral("—");

// The result stays optional so that each caller picks its own fallback, or, as with the materials,
// none.
std::optional<QString> text(const Json& spell, std::string_view key)
{
    return jsonread::trimToNull(jsonread::member(spell, key));
}

// One labelled value of the sheet: a small caption over the value, on a faint panel.
class SpellMetaChip : public QWidget {
public:
    // Neither text wraps and the size policy is fixed, so a chip keeps its natural size and the
    // wrap layout moves it to the next row whole.
    SpellMetaChip(const QString& caption, const QString& value, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        const AppTheme& theme = AppTheme::dark();
        setObjectName(QStringLiteral("spellMetaChip"));
        setAccessibleName(caption + QStringLiteral(": ") + value);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 8, 12, 8);
        column->setSpacing(2);
        auto* captionText = new EHText(caption, theme.text.labelMedium, this);
        captionText->setWordWrap(false);
        auto* valueText = new EHText(value, theme.text.labelLarge, this);
        valueText->setWordWrap(false);
        column->addWidget(captionText);
        column->addWidget(valueText);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(appcolors::white(0.08), 1));
        p.setBrush(appcolors::white(0.04));
        // A one-unit pen straddles its path, so the half-unit inset keeps the whole outline inside
        // the widget and its straight edges sharp.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

EHText* heading(const QString& title, QWidget* parent)
{
    auto* text = new EHText(title, AppTheme::dark().text.labelLarge, parent);
    text->setWordWrap(false);
    return text;
}

} // namespace

EHSpellDetails EHSpellDetails::read(const Json& spell, const QMap<QString, QString>& componentLabels)
{
    EHSpellDetails out;
    out.title = text(spell, "name").value_or(QStringLiteral("Заклинание"));
    out.levelLine = spellLevelMeta(jsonread::toInt(jsonread::member(spell, "level")));

    // Zero counts as no distance: 30 becomes "30 фт.", while 0 shows the dash.
    const qint64 distance = jsonread::toInt(jsonread::member(spell, "distance"));
    QStringList components;
    const Json codes = jsonread::asList(jsonread::member(spell, "components"));
    for (const Json& code : codes) {
        const QString name = jsonread::textForm(code);
        // A label given by the caller wins; codes it does not list go to spellComponentLabel. The
        // order of the codes is kept.
        components.append(componentLabels.contains(name) ? componentLabels.value(name) : spellComponentLabel(name));
    }
    out.chips = {
        {QStringLiteral("Время"), text(spell, "casting_time").value_or(absentValue)},
        {QStringLiteral("Дистанция"), distance != 0 ? QString::number(distance) + QStringLiteral(" фт.") : absentValue},
        {QStringLiteral("Длительность"), text(spell, "duration").value_or(absentValue)},
        {QStringLiteral("Компоненты"), components.isEmpty() ? absentValue : components.join(QStringLiteral(", "))},
    };
    // Added only when the flag is set, so a spell has four chips or five, never one that denies
    // concentration.
    if (jsonread::flag(jsonread::member(spell, "concentration"))) {
        out.chips.append({QStringLiteral("Особенность"), QStringLiteral("Концентрация")});
    }
    // No fallback here: an empty optional makes the sheet drop the materials heading along with
    // the text. The description gets a fallback instead, so its section is present for every
    // spell.
    out.materials = text(spell, "required_components");
    out.description = text(spell, "description").value_or(QStringLiteral("Описание не указано."));
    return out;
}

EHSpellDetailsSheet::EHSpellDetailsSheet(const Json& spell, const QMap<QString, QString>& componentLabels,
                                         QWidget* parent)
    : QWidget(parent)
    , m_details(EHSpellDetails::read(spell, componentLabels))
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("spellDetailsSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The card is placed by hand rather than by a layout: a layout of its own would answer the
    // sheet's height-for-width in place of the content's, and the sheet must be as tall as its
    // content (up to its share of the window), scrolling beyond that.
    m_card = new EHGlassCard(this);
    auto* card = m_card;
    card->setInset(0);

    auto* scroll = new QScrollArea();
    // The description may be longer than the sheet and has no control in it: the area keeps its
    // Tab stop so that the keyboard can scroll it, and says what it holds.
    scroll->setAccessibleName(QStringLiteral("Описание заклинания"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so long text wraps and grows downwards instead of
    // needing the sideways bar that is switched off next.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    card->setContent(scroll);

    m_body = new QWidget();
    m_body->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_body);
    // The padding belongs to the body and not to the card, whose inset is zero, so it scrolls with
    // the text and is already counted when heightForWidth measures the body's layout.
    column->setContentsMargins(cardInset, cardInset, cardInset, cardInset);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setSpacing(12);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    auto* title = new EHText(m_details.title, theme.text.titleLarge);
    title->setObjectName(QStringLiteral("spellSheetTitle"));
    auto* level = new EHText(m_details.levelLine,
                             theme.text.bodyMedium.withColor(appcolors::withOpacity(theme.palette.mutedText, 0.72)));
    level->setObjectName(QStringLiteral("spellSheetLevel"));
    titles->addWidget(title);
    titles->addWidget(level);
    // The stretch gives the titles all the spare width, which keeps the close button at the right
    // edge; its top alignment holds it there when the title takes several lines.
    header->addLayout(titles, 1);
    auto* closeButton = new QToolButton();
    closeButton->setObjectName(QStringLiteral("spellSheetClose"));
    closeButton->setAccessibleName(QStringLiteral("Закрыть"));
    closeButton->setToolTip(QStringLiteral("Закрыть"));
    closeButton->setAutoRaise(true);
    closeButton->setIcon(AppIcons::icon(QStringLiteral("close"), theme.palette.lightText, 22));
    closeButton->setIconSize(QSize(22, 22));
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QToolButton::clicked, this, &EHSpellDetailsSheet::close);
    header->addWidget(closeButton, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addSpacing(16);

    auto* chips = new QWidget();
    auto* wrap = new EHWrapLayout(chips, 8, 8);
    for (const auto& [caption, value] : m_details.chips) {
        wrap->addWidget(new SpellMetaChip(caption, value));
    }
    column->addWidget(chips);

    if (m_details.materials) {
        column->addSpacing(18);
        column->addWidget(heading(QStringLiteral("Материалы"), m_body));
        column->addSpacing(6);
        auto* materials = new EHText(*m_details.materials, theme.text.bodyMedium);
        materials->setObjectName(QStringLiteral("spellSheetMaterials"));
        column->addWidget(materials);
    }
    column->addSpacing(18);
    column->addWidget(heading(QStringLiteral("Описание"), m_body));
    column->addSpacing(6);
    auto* description = new EHText(m_details.description, theme.text.bodyLarge);
    description->setObjectName(QStringLiteral("spellSheetDescription"));
    column->addWidget(description);
    // Takes up any height left over when the viewport is taller than the text, so the sections
    // stay together at the top.
    column->addStretch(1);
    // The scroll area takes ownership of the body and turns its background filling on, so the flag
    // has to be cleared again after this call; clearing it at creation is not enough.
    scroll->setWidget(m_body);
    // Drawn over the glass card: neither the scroll area nor its content paints a background.
    m_body->setAutoFillBackground(false);
}

// Measures the body directly, at the width left between the outer margins, and adds the margins
// back for the height. A width smaller than both margins is measured as zero instead of a negative
// number. If the layout has no height-for-width, the body's plain size hint is used.
int EHSpellDetailsSheet::heightForWidth(int width) const
{
    const int bodyWidth = std::max(0, width - 2 * outerMargin);
    const QLayout* layout = m_body->layout();
    const int body = layout->hasHeightForWidth() ? layout->heightForWidth(bodyWidth) : m_body->sizeHint().height();
    return body + 2 * outerMargin;
}

void EHSpellDetailsSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Must take off the same margins that heightForWidth adds, or the card would be too short or
    // too tall for its content.
    m_card->setGeometry(rect().marginsRemoved(QMargins(outerMargin, outerMargin, outerMargin, outerMargin)));
}

QSize EHSpellDetailsSheet::sizeHint() const
{
    const int width = 480;
    // The height is worked out for the very width that is hinted, so the two agree.
    return QSize(width, heightForWidth(width));
}

// Hides QWidget::close, which is not virtual: a call through a QWidget pointer would close the
// widget without telling the navigator. When no navigator is found, nothing happens.
void EHSpellDetailsSheet::close()
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeModalOf(this);
    }
}

// The labels and the spell are taken by value because a coroutine keeps its own copies of such
// parameters across suspension, while references could dangle. The context pointer is used only
// before the first suspension.
QCoro::Task<> showEhSpellDetailsSheet(QWidget* context, QMap<QString, QString> componentLabels, Json spell)
{
    Navigator* navigator = Navigator::of(context);
    if (!navigator) {
        // Thrown inside a coroutine, so the caller meets it on awaiting the task.
        throw StateFailure(QStringLiteral("No navigator shows this widget."));
    }
    BottomSheetOptions options;
    // The sheet draws only its card, so a filled background would show as a frame in the outer
    // margins.
    options.background = Qt::transparent;
    options.maxHeightFactor = EHSpellDetailsSheet::maxHeightFactor;
    auto* sheet = new EHSpellDetailsSheet(spell, componentLabels);
    QCoro::Task<QVariant> closed = navigator->showModalBottomSheet(sheet, options);
    // The task can only be moved, not copied. Its result is dropped: callers learn that the sheet
    // has closed and nothing more.
    co_await std::move(closed);
}
