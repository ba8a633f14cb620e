/*
 * Builds a rounded dialog card whose search field filters a catalogue list. Typed text passes
 * through setQuery to the list's catalogue, and a chosen row passes its id to answer. Both ways
 * out go through the Navigator found from this widget; when there is none, the dialog stays as it
 * is.
 */
#include "features/character_sheet/presentation/search_picker_dialog.h"

#include "app/navigation/navigator.h"
#include "app/theme/app_colors.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "features/character_sheet/presentation/catalogue_list_view.h"
#include "shared/ui/eh_icon_button.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace freeformedit;

SearchPickerDialog::SearchPickerDialog(const QString& title, const QList<PickerEntry>& entries, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("searchPickerDialog"));
    setAccessibleName(title);
    // paintEvent fills only the rounded card, so the corners have to let what lies behind show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumSize(maxWidth, maxHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 12, 16);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout();
    auto* heading = new EHText(title, theme.text.titleLarge);
    heading->setObjectName(QStringLiteral("pickerTitle"));
    heading->setWordWrap(false);
    header->addWidget(heading, 1);
    m_close = new EHIconButton(QStringLiteral("close"), QStringLiteral("Закрыть"));
    m_close->setObjectName(QStringLiteral("pickerClose"));
    m_close->setAction(this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            navigator->closeModalOf(this);
        }
    });
    header->addWidget(m_close);
    layout->addLayout(header);

    m_search = new EHTextField(QStringLiteral("Поиск"));
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    m_search->addAction(AppIcons::icon(QStringLiteral("search"), theme.palette.mutedText, 20),
                        QLineEdit::TrailingPosition);
    auto* searchRow = new QHBoxLayout();
    // Together with the layout's right margin of 12 this makes 20, equal to the left margin, while
    // the close button and the list reach further right.
    searchRow->setContentsMargins(0, 0, 8, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    m_list = new CatalogueListView(false);
    m_list->setObjectName(QStringLiteral("pickerList"));
    m_list->setAccessibleName(title);
    // Lets the view measure one row for all of them, which holds only while rows share one height.
    m_list->setUniformItemSizes(true);
    QList<CatalogueRow> rows;
    rows.reserve(entries.size());
    for (const PickerEntry& entry : entries) {
        // Filled by position, so the values must follow the order of CatalogueRow's fields.
        rows.append(CatalogueRow{entry.id, entry.title, entry.subtitle, entry.badge, entry.disabled});
    }
    m_list->catalogue()->setRows(std::move(rows));
    layout->addWidget(m_list, 1);

    // textChanged also fires when code sets the field's text, so the list follows that as well.
    connect(m_search, &QLineEdit::textChanged, this, &SearchPickerDialog::setQuery);
    connect(m_list, &CatalogueListView::chosen, this, &SearchPickerDialog::answer);
}

void SearchPickerDialog::setQuery(const QString& query)
{
    // Goes straight to the catalogue: a call from outside filters the list but leaves the text in
    // the search field unchanged.
    m_list->catalogue()->setQuery(query);
}

QSize SearchPickerDialog::sizeHint() const
{
    return QSize(maxWidth, maxHeight);
}

// The zero timer fires on a later pass of the event loop. The search field is its context object,
// so the call is dropped if the field is destroyed first.
void SearchPickerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The overlay places and activates the dialog after showing it: the focus is given once that
    // has happened.
    QTimer::singleShot(0, m_search, [search = m_search] { search->setFocus(Qt::OtherFocusReason); });
}

void SearchPickerDialog::paintEvent(QPaintEvent*)
{
    const AppPalette& palette = AppTheme::dark().palette;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    painter.fillPath(path, palette.cardBase);
    // The painter has no brush, so drawPath adds just the outline over the fill.
    painter.setPen(QPen(appcolors::withOpacity(palette.primary, 0.18), 1.0));
    painter.drawPath(path);
}

// The id travels as a QVariant holding a qint64, and whoever opened the dialog has to read it as
// that type. An answer without a value means that nothing was chosen.
void SearchPickerDialog::answer(qint64 id)
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->closeModalOf(this, QVariant::fromValue(id));
    }
}
