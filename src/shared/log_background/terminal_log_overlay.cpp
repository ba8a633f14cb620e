#include "shared/log_background/terminal_log_overlay.h"

#include "core/logging/app_log_controller.h"

#include <QFontMetricsF>
#include <QHideEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {
// Shortest time between two frames of the log's cross-fade.
constexpr qint64 fadeFrameMs = 30;
// Shortest time between two steps of the cross-fade as opaque glass panels show it.
constexpr qint64 panelStepMs = 90;
} // namespace

TerminalLogOverlay::TerminalLogOverlay(AppLogController* log, QWidget* parent, const TerminalLogStyle& style)
    : QWidget(parent)
    , m_log(log)
    , m_style(style)
    , m_font(style.text.font())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("terminalLogOverlay"));
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(style.crossFadeMs);
    // A frame of the cross-fade changes the rows of the two columns and nothing else: repainting
    // only them keeps the widgets above the rest of the page (and their glass) out of every frame.
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // The log behind the content fades at half the display's rate: every frame of it repaints
        // what stands over the log's rows, and a faint 180 ms fade looks no different at 30
        // steps a second. Its last step is always shown.
        const bool last = value.toReal() >= 1.0;
        if (!last && m_fadeFrame.isValid() && m_fadeFrame.elapsed() < fadeFrameMs) {
            return;
        }
        m_fadeFrame.start();
        if (!last && m_panelCover && m_panelStep.isValid() && m_panelStep.elapsed() < panelStepMs) {
            update(m_fadeRegion - rowsAcross(m_panelCover()));
            return;
        }
        m_panelStep.start();
        update(m_fadeRegion);
    });
    // The last frame showed the new column fully faded in, which is what the overlay shows from
    // now on: nothing to repaint.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] { m_previous = Column(); });
    if (log) {
        connect(log, &StateNotifier::changed, this, &TerminalLogOverlay::logChanged);
    }
    rebuild(false);
}

int TerminalLogOverlay::lineCount(qreal height, const TerminalLogStyle& style)
{
    const qreal room = height - style.reservedHeight;
    if (room <= 0) {
        return 1;
    }
    const int fits = int(std::floor(room / style.rowHeight));
    return std::clamp(fits, 1, style.maxLines);
}

TerminalColumnLayout TerminalLogOverlay::columnLayout(qsizetype entryCount, int lineCount)
{
    TerminalColumnLayout layout;
    layout.lineCount = std::max(1, lineCount);
    layout.entryRows = std::min<qsizetype>(std::max<qsizetype>(0, entryCount), layout.lineCount);
    layout.firstEntry = std::max<qsizetype>(0, entryCount) - layout.entryRows;
    layout.emptyRows = layout.lineCount - int(layout.entryRows);
    return layout;
}

QString TerminalLogOverlay::rowText(const AppLogEntry& entry)
{
    return QLatin1Char('[') + entry.time + QStringLiteral("] ") + entry.message;
}

QString TerminalLogOverlay::columnIdentity(const AppLogEntries& entries)
{
    return entries.isEmpty() ? QStringLiteral("empty") : entries.constLast().id;
}

QColor TerminalLogOverlay::kindColor(AppLogKind kind) const
{
    const auto index = size_t(kind);
    return index < m_style.kindColors.size() ? m_style.kindColors[index] : m_style.text.color;
}

TerminalColumnLayout TerminalLogOverlay::currentLayout() const
{
    const qsizetype count = m_log ? m_log->state().size() : 0;
    return columnLayout(count, lineCount(height(), m_style));
}

QStringList TerminalLogOverlay::shownRows() const
{
    const TerminalColumnLayout layout = currentLayout();
    QStringList rows;
    for (int i = 0; i < layout.emptyRows; ++i) {
        rows.append(QString());
    }
    if (m_log) {
        const AppLogEntries& entries = m_log->state();
        for (qsizetype i = 0; i < layout.entryRows; ++i) {
            rows.append(rowText(entries.at(layout.firstEntry + i)));
        }
    }
    return rows;
}

void TerminalLogOverlay::logChanged()
{
    if (!m_dormant) {
        rebuild(true);
    }
}

void TerminalLogOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_dormant) {
        rebuild(false);
    }
}

void TerminalLogOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) {
        return; // a minimised window: its screen is still the one shown
    }
    // Every screen has an overlay of its own, and the log writes a line for every request: a
    // screen under another one would otherwise draw each line and run its cross-fade unseen.
    m_dormant = true;
    m_fade.stop();
    m_current = Column();
    m_previous = Column();
    m_rowCache.clear();
}

void TerminalLogOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_dormant) {
        // Back on screen: the log as it is now, without a cross-fade from what it was.
        m_dormant = false;
        rebuild(false);
    }
}

void TerminalLogOverlay::finishCrossFade()
{
    if (isCrossFading()) {
        m_fade.stop();
        m_previous = Column();
        update(m_fadeRegion);
    }
}

QPixmap TerminalLogOverlay::renderRow(const AppLogEntry& entry, bool newest)
{
    const QString text = rowText(entry);
    const qreal available = width() - 2.0 * m_style.horizontalInset;
    if (available <= 0) {
        return QPixmap();
    }
    ++m_rowRenders;
    const QFontMetricsF fm(m_font);
    const qreal textWidth = fm.horizontalAdvance(text);
    const bool overflows = textWidth > available;
    const qreal width = overflows ? available : std::ceil(textWidth);
    const qreal dpr = devicePixelRatioF();
    QPixmap picture(QSize(int(std::ceil(width)), m_style.rowHeight) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    QColor color = kindColor(entry.kind);
    color.setAlphaF(float(newest ? m_style.newestOpacity : m_style.olderOpacity));
    p.setPen(color);
    // One line per row, never wrapped; the glyphs are centred in the row's height.
    const qreal baseline = (m_style.rowHeight - (fm.ascent() + fm.descent())) / 2.0 + fm.ascent();
    p.drawText(QPointF(0, baseline), text);
    if (overflows) {
        // A long line fades out toward the right edge instead of ending in a hard cut.
        const qreal fadeFrom = std::max<qreal>(0, width - m_style.edgeFadeWidth);
        QLinearGradient mask(fadeFrom, 0, width, 0);
        mask.setColorAt(0, QColor(0, 0, 0, 255));
        mask.setColorAt(1, QColor(0, 0, 0, 0));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(fadeFrom, 0, width - fadeFrom, m_style.rowHeight), mask);
    }
    return picture;
}

void TerminalLogOverlay::rebuild(bool allowFade)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cacheDpr != dpr) {
        m_rowCache.clear();
    } else if (m_cacheWidth != width()) {
        // A row narrower than the room it had was drawn whole, without the fade at the right
        // edge: it stays right at any width that still holds it. Only cut rows are drawn again.
        const qreal before = m_cacheWidth - 2.0 * m_style.horizontalInset;
        const qreal now = width() - 2.0 * m_style.horizontalInset;
        for (auto it = m_rowCache.begin(); it != m_rowCache.end();) {
            const qreal w = it->width() / dpr;
            if (w + 0.5 < before && w <= now) {
                ++it;
            } else {
                it = m_rowCache.erase(it);
            }
        }
    }
    m_cacheWidth = width();
    m_cacheDpr = dpr;
    static const AppLogEntries noEntries;
    const AppLogEntries& entries = m_log ? m_log->state() : noEntries;
    const TerminalColumnLayout layout = columnLayout(entries.size(), lineCount(height(), m_style));

    Column next;
    next.identity = columnIdentity(entries);
    next.serial = ++m_serials;
    next.lineCount = layout.lineCount;
    next.rows.reserve(layout.lineCount);
    for (int i = 0; i < layout.emptyRows; ++i) {
        next.rows.append(Row{});
    }
    QHash<QString, QPixmap> kept;
    for (qsizetype i = 0; i < layout.entryRows; ++i) {
        const AppLogEntry& entry = entries.at(layout.firstEntry + i);
        const bool newest = i == layout.entryRows - 1;
        // Two entries can share an id (same microsecond), so the message is part of the key.
        const QString key = entry.id + QChar(newest ? u'1' : u'0') + QChar(u'\x1f') + entry.message;
        QPixmap picture = m_rowCache.value(key);
        if (picture.isNull()) {
            picture = renderRow(entry, newest);
        }
        kept.insert(key, picture);
        next.rows.append(Row{picture});
    }
    m_rowCache = std::move(kept);

    const bool identityChanged = next.identity != m_current.identity && !m_current.identity.isEmpty();
    if (allowFade && identityChanged && m_style.crossFadeMs > 0) {
        // A cross-fade cut short leaves the column that was fading in as the one fading out; the
        // one that was fading out goes at once, and its rows with it.
        const QRegion interrupted = isCrossFading() ? m_fadeRegion : QRegion();
        m_previous = std::move(m_current);
        m_current = std::move(next);
        // One rectangle around both columns' rows rather than their row-by-row outline: every
        // widget over it is clipped to it at every frame, and a few more plain pixels cost less
        // than clipping to a staircase (all the more with the panels' cover cut out of it).
        m_fadeRegion = (rowsRegion(m_previous) | rowsRegion(m_current)).boundingRect();
        m_fadeFrame.start();
        m_panelStep.start();
        m_fade.stop();
        m_fade.start();
        if (!interrupted.isEmpty()) {
            update(interrupted | m_fadeRegion);
        }
        // Otherwise the cross-fade starts from the old column alone, which is what is on screen:
        // its first frame comes one frame later, the panels' first step one step later.
    } else {
        m_current = std::move(next);
        update();
    }
}

QRegion TerminalLogOverlay::rowsRegion(const Column& column) const
{
    QRegion region;
    const int top = int(std::floor(columnTop(column)));
    const int x = m_style.horizontalInset;
    const int right = width() - m_style.horizontalInset;
    const int m = m_repaintMargin;
    for (qsizetype i = 0; i < column.rows.size(); ++i) {
        const QPixmap& picture = column.rows.at(i).picture;
        if (picture.isNull()) {
            continue;
        }
        const int w = int(std::ceil(picture.width() / picture.devicePixelRatio()));
        const int y = top + int(i) * int(m_style.rowHeight);
        // Glyphs stay within the overlay's insets, and so within the row's own picture.
        region |= QRect(x - m, y - m, std::min(w, right - x) + 2 * m, int(std::ceil(m_style.rowHeight)) + 2 * m);
    }
    return region;
}

qreal TerminalLogOverlay::columnTop(const Column& column) const
{
    // The column stands on the bottom inset, so the newest line is always the lowest one.
    return height() - m_style.verticalInset - qreal(column.lineCount) * m_style.rowHeight;
}

QRegion TerminalLogOverlay::rowsAcross(const QRegion& cover) const
{
    if (cover.isEmpty()) {
        return cover;
    }
    const qreal rowHeight = m_style.rowHeight;
    const qreal top = columnTop(m_current);
    const QRect across = m_fadeRegion.boundingRect();
    QRegion rows = cover;
    for (const QRect& r : cover) {
        const int first = std::max(0, int(std::floor((r.top() - top) / rowHeight)));
        const int last = std::min(m_current.lineCount - 1, int(std::floor((r.bottom() - top) / rowHeight)));
        if (first > last) {
            continue;
        }
        const int y0 = int(std::floor(top + first * rowHeight));
        const int y1 = int(std::ceil(top + (last + 1) * rowHeight));
        rows |= QRect(across.left(), y0, across.width(), y1 - y0);
    }
    return rows;
}

void TerminalLogOverlay::paintColumn(QPainter& p, const Column& column, qreal opacity) const
{
    if (opacity <= 0) {
        return;
    }
    p.setOpacity(opacity);
    const qreal top = columnTop(column);
    const qreal x = m_style.horizontalInset;
    for (qsizetype i = 0; i < column.rows.size(); ++i) {
        const QPixmap& picture = column.rows.at(i).picture;
        if (!picture.isNull()) {
            p.drawPixmap(QPointF(x, top + qreal(i) * m_style.rowHeight), picture);
        }
    }
}

void TerminalLogOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintContent(p);
}

qreal TerminalLogOverlay::crossFadeProgress() const
{
    return isCrossFading() ? m_fade.currentValue().toReal() : 1.0;
}

void TerminalLogOverlay::clipToInsets(QPainter& p) const
{
    p.setClipRect(QRect(m_style.horizontalInset, 0, width() - 2 * m_style.horizontalInset, height()),
                  Qt::IntersectClip);
}

QRect TerminalLogOverlay::columnBounds(bool previous) const
{
    if (previous && !isCrossFading()) {
        return QRect();
    }
    return rowsRegion(previous ? m_previous : m_current).boundingRect();
}

void TerminalLogOverlay::paintColumnAlone(QPainter& p, bool previous) const
{
    if (previous && !isCrossFading()) {
        return;
    }
    p.save();
    clipToInsets(p);
    paintColumn(p, previous ? m_previous : m_current, m_style.overallOpacity);
    p.restore();
}

void TerminalLogOverlay::paintContent(QPainter& p) const
{
    p.save();
    clipToInsets(p);
    const qreal overall = m_style.overallOpacity;
    if (isCrossFading()) {
        const qreal t = crossFadeProgress();
        paintColumn(p, m_previous, overall * (1.0 - t));
        paintColumn(p, m_current, overall * t);
    } else {
        paintColumn(p, m_current, overall);
    }
    p.restore();
}
