/*
 * Shows a filterable list of catalogue entries and reports the id of the one the player chooses.
 * The model keeps the full rows and a vector of the positions that match the query; the view and
 * the delegate see only those positions. Typing a query replaces that vector, while check marks
 * are held by entry id and so survive both filtering and a new set of rows. The delegate measures
 * and paints a row straight from the model, and the view turns a click, Enter or Space into
 * `chosen`. The list does not tick a row itself: the owner passes the new set to setChecked().
 */
#include "features/character_sheet/presentation/catalogue_list_view.h"

#include "app/theme/app_colors.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "shared/ui/eh_clickable.h"
#include "shared/ui/eh_scroll_area.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

constexpr int padH = 14;
constexpr int padV = 10;
constexpr int lineGap = 3;
// A checkable row loses 20 + 12 = 32 px of text width to the mark and its gap; sizeHint() and
// paint() both count on this sum.
constexpr int checkSize = 20;
constexpr int checkGap = 12;
constexpr int badgePadH = 8;
constexpr int badgeHeight = 22;

const QColor badgeColor{0xE8, 0x93, 0x4A};

const AppTheme& theme()
{
    return AppTheme::dark();
}

// sizeHint() measures with this font and paint() draws with it, so a change here reaches both. The
// subtitle font works the same way, but its measured width is also cached in the row.
QFont titleFont()
{
    return theme().text.bodyLarge.font();
}

QFont subtitleFont()
{
    return theme().text.bodyMedium.font();
}

QFont badgeFont()
{
    return theme().text.labelMedium.font();
}

// Draws `text` in at most two lines within `rect`, the second cut with an ellipsis.
void drawTwoLines(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font)
{
    const QFontMetricsF metrics(font);
    // Most subtitles (a level, a type, an ability) fit one line: no text layout for those.
    if (metrics.horizontalAdvance(text) <= rect.width()) {
        painter->setFont(font);
        painter->drawText(QRectF(rect.left(), rect.top(), rect.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
        return;
    }
    // The text is wider than the rectangle, so Qt breaks it into lines here. At most two are
    // created, because the layout is needed just to learn where the second one begins and whether
    // it reaches the end of the text.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    int lines = 0;
    int secondStart = -1;
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Setting the width is what makes the line take its share of the text. It has to happen
        // before the next createLine(), which continues where this line stopped.
        line.setLineWidth(rect.width());
        line.setPosition(QPointF(0, y));
        if (lines == 1) {
            secondStart = line.textStart();
        }
        y += metrics.lineSpacing();
        ++lines;
    }
    layout.endLayout();
    if (lines == 0) {
        return;
    }
    const QTextLine first = layout.lineAt(0);
    // True when text is left over after the second line. For 90 characters with a second line
    // starting at 40 and holding 38, the line ends at 78, which is less than 90, so the ellipsis
    // is needed.
    const bool more = secondStart >= 0 && layout.lineAt(1).textStart() + layout.lineAt(1).textLength() < text.size();
    if (secondStart < 0 || !more) {
        layout.draw(painter, rect.topLeft());
        return;
    }
    first.draw(painter, rect.topLeft());
    // The second line is drawn again from everything after the first one, since elidedText() must
    // see the overflowing text to put an ellipsis in it. simplified() folds line breaks into
    // spaces, so the rest stays on one line.
    const QString rest = text.mid(secondStart).simplified();
    painter->setFont(font);
    painter->drawText(QRectF(rect.left(), rect.top() + metrics.lineSpacing(), rect.width(), metrics.lineSpacing()),
                      Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(rest, Qt::ElideRight, rect.width()));
}

} // namespace

CatalogueListModel::CatalogueListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

// Replaces the entries and applies the current query to them. The index is filled in the order of
// m_rows, so the positions that matching() returns can be used directly in m_rows; keep the two in
// step.
void CatalogueListModel::setRows(QList<CatalogueRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    QList<QPair<QString, QString>> texts;
    texts.reserve(m_rows.size());
    for (const CatalogueRow& row : std::as_const(m_rows)) {
        texts.append({row.title, row.subtitle});
    }
    m_index.reset(texts);
    m_visible = m_index.matching(m_query);
    endResetModel();
}

void CatalogueListModel::setQuery(const QString& query)
{
    std::vector<int> visible = m_index.matching(query);
    m_query = query;
    // The same rows stay visible, so the model is not reset: a reset would make the view drop its
    // current row. The query is stored before this return, as setRows() filters with it later.
    if (visible == m_visible) {
        return;
    }
    beginResetModel();
    m_visible = std::move(visible);
    endResetModel();
}

void CatalogueListModel::setChecked(const QSet<qint64>& ids)
{
    if (ids == m_checked) {
        return;
    }
    m_checked = ids;
    // With no visible row there is no valid first and last index to report. The new marks are
    // stored all the same and are read when rows appear again.
    if (!m_visible.empty()) {
        Q_EMIT dataChanged(index(0), index(int(m_visible.size()) - 1), {CheckedRole});
    }
}

int CatalogueListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_visible.size());
}

// Maps a visible row to its entry in two steps: with m_visible = {2, 5}, row 1 gives m_rows[5].
// `row` must lie between 0 and rowCount() - 1, and the reference holds until setRows() replaces
// the entries.
const CatalogueRow& CatalogueListModel::shown(int row) const
{
    return m_rows.at(m_visible.at(std::size_t(row)));
}

QList<qint64> CatalogueListModel::shownIds() const
{
    QList<qint64> ids;
    ids.reserve(qsizetype(m_visible.size()));
    for (const int position : m_visible) {
        ids.append(m_rows.at(position).id);
    }
    return ids;
}

QVariant CatalogueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_visible.size())) {
        return {};
    }
    const CatalogueRow& row = shown(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        // What a screen reader says for the row: the title, then whether it is chosen or offered.
        QString text = row.title;
        if (m_checked.contains(row.id)) {
            text += QStringLiteral(", выбрано");
        }
        if (row.disabled) {
            text += QStringLiteral(", недоступно");
        }
        return text;
    }
    case Qt::AccessibleDescriptionRole:
        return row.subtitle;
    case IdRole:
        return row.id;
    case SubtitleRole:
        return row.subtitle;
    case BadgeRole:
        return row.badge ? QVariant(*row.badge) : QVariant();
    case DisabledRole:
        return row.disabled;
    case CheckedRole:
        return m_checked.contains(row.id);
    default:
        return {};
    }
}

Qt::ItemFlags CatalogueListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return shown(index.row()).disabled ? Qt::NoItemFlags : (Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

CatalogueListDelegate::CatalogueListDelegate(bool checkable, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_checkable(checkable)
{
}

// Adds up the row height: padding, the title line and, if there is a subtitle, a gap and one or
// two subtitle lines. With a 24 px title line and two 20 px subtitle lines that is 20 + 24 + 3 +
// 40 = 87. An index of another model type gets the height of the title alone.
QSize CatalogueListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const CatalogueListModel*>(index.model());
    const QFontMetricsF title(titleFont());
    const QFontMetricsF subtitle(subtitleFont());
    qreal height = padV * 2 + title.lineSpacing();
    if (model != nullptr) {
        const CatalogueRow& row = model->shown(index.row());
        if (!row.subtitle.isEmpty()) {
            if (row.subtitleAdvance < 0) {
                row.subtitleAdvance = subtitle.horizontalAdvance(row.subtitle);
            }
            // In a checkable list 300 px wide this leaves 300 - 28 - 32 = 240 px. A subtitle 250
            // px long then gets two lines, one of 230 px gets one.
            const int textWidth = option.rect.width() - padH * 2 - (m_checkable ? checkSize + checkGap : 0);
            const int lines = textWidth > 0 && row.subtitleAdvance > textWidth ? 2 : 1;
            height += lineGap + subtitle.lineSpacing() * lines;
        }
    }
    return QSize(option.rect.width(), int(std::ceil(height)));
}

void CatalogueListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AppPalette& palette = theme().palette;
    const bool disabled = index.data(CatalogueListModel::DisabledRole).toBool();
    const bool checked = index.data(CatalogueListModel::CheckedRole).toBool();
    const bool hovered = (option.state & QStyle::State_MouseOver) && !disabled;
    // The current row of a focused list, after keyboard use: where Enter or Space would act.
    const bool focusRing = (option.state & QStyle::State_HasFocus) && EHClickable::keyboardUsedLast();
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(CatalogueListModel::SubtitleRole).toString();
    const QVariant badge = index.data(CatalogueListModel::BadgeRole);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (disabled) {
        painter->setOpacity(0.4);
    }
    // Insetting by 2.5 px at the top and bottom leaves 5 px between the frames of two adjoining
    // rows, although the rows themselves touch.
    const QRectF frame = QRectF(option.rect).adjusted(0.5, 2.5, -0.5, -2.5);
    if (hovered || (m_checkable && checked)) {
        QPainterPath path;
        path.addRoundedRect(frame, 10, 10);
        painter->fillPath(path, m_checkable && checked ? appcolors::withOpacity(palette.primary, 0.10)
                                                       : appcolors::white(0.05));
    }
    if (focusRing) {
        QPainterPath path;
        path.addRoundedRect(frame, 10, 10);
        painter->strokePath(path, QPen(palette.primary, 1.5));
    }

    // `left` and `right` bound the text and are narrowed as parts are drawn. In a row 300 px wide
    // starting at 0 they begin at 14 and 285; the mark moves `left` to 46, a badge 56 px wide
    // moves `right` to 219, and 173 px remain for the text.
    qreal left = option.rect.left() + padH;
    qreal right = option.rect.right() - padH;
    const qreal top = option.rect.top() + padV;
    if (m_checkable) {
        // Centred on the title line and not on the row, so the mark stays beside the title when
        // the subtitle takes two lines.
        const QRectF box(left, top + (QFontMetricsF(titleFont()).lineSpacing() - checkSize) / 2, checkSize, checkSize);
        painter->setPen(QPen(checked ? palette.primary : appcolors::white(0.35), 1.5));
        painter->setBrush(checked ? palette.primary : Qt::transparent);
        painter->drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        if (checked) {
            AppIcons::paint(*painter, box, QStringLiteral("check"), 16, palette.onPrimary);
        }
        left += checkSize + checkGap;
    }
    if (badge.isValid()) {
        const QString text = badge.toString();
        const QFontMetricsF metrics(badgeFont());
        const qreal width = metrics.horizontalAdvance(text) + badgePadH * 2;
        const QRectF pill(right - width, option.rect.top() + (option.rect.height() - badgeHeight) / 2.0, width,
                          badgeHeight);
        painter->setPen(QPen(appcolors::withOpacity(badgeColor, 0.6), 1));
        painter->setBrush(appcolors::withOpacity(badgeColor, 0.16));
        painter->drawRoundedRect(pill, badgeHeight / 2.0, badgeHeight / 2.0);
        painter->setFont(badgeFont());
        painter->setPen(badgeColor);
        painter->drawText(pill, Qt::AlignCenter, text);
        right = pill.left() - 10;
    }
    const qreal width = std::max<qreal>(0, right - left);
    const QFontMetricsF titleMetrics(titleFont());
    painter->setFont(titleFont());
    painter->setPen(palette.lightText);
    painter->drawText(QRectF(left, top, width, titleMetrics.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(title, Qt::ElideRight, width));
    if (!subtitle.isEmpty()) {
        painter->setPen(palette.mutedText);
        const qreal subtitleTop = top + titleMetrics.lineSpacing() + lineGap;
        const QRectF area(left, subtitleTop, width, option.rect.bottom() - subtitleTop);
        drawTwoLines(painter, area, subtitle, subtitleFont());
    }
    painter->restore();
}

CatalogueListView::CatalogueListView(bool checkable, QWidget* parent)
    : QListView(parent)
    , m_model(new CatalogueListModel(this))
{
    setModel(m_model);
    setItemDelegate(new CatalogueListDelegate(checkable, this));
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lays the rows out again when the view is resized, which the rows need because sizeHint()
    // depends on the width.
    setResizeMode(QListView::Adjust);
    setFocusPolicy(Qt::StrongFocus);
    EHScrollArea::applyLook(this);
    connect(this, &QListView::clicked, this, &CatalogueListView::choose);
}

// Searches the visible ids, so an entry hidden by the query gives an empty rectangle. The result
// is in viewport coordinates and changes with scrolling.
QRect CatalogueListView::rectOf(qint64 id) const
{
    const QList<qint64> ids = m_model->shownIds();
    const int row = int(ids.indexOf(id));
    return row < 0 ? QRect() : visualRect(m_model->index(row));
}

void CatalogueListView::keyPressEvent(QKeyEvent* event)
{
    // These keys are handled here and do not reach QListView; the arrow keys and the rest go on to
    // it, and it moves the current row.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        currentIndex().isValid()) {
        choose(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void CatalogueListView::choose(const QModelIndex& index)
{
    // Clicks and keys both end here, so this one test keeps disabled entries from being chosen by
    // either.
    if (!index.isValid() || index.data(CatalogueListModel::DisabledRole).toBool()) {
        return;
    }
    Q_EMIT chosen(index.data(CatalogueListModel::IdRole).toLongLong());
}
