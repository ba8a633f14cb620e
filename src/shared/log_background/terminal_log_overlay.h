#pragma once

#include "app/theme/app_theme.h"
#include "core/logging/app_log_entry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>

class AppLogController;

// Which rows the overlay shows for a log of `entryCount` entries and room for `lineCount` lines:
// `emptyRows` blank rows first, then the entries from index `firstEntry` on, oldest first.
struct TerminalColumnLayout {
    int lineCount = 1;
    int emptyRows = 0;
    qsizetype firstEntry = 0;
    qsizetype entryRows = 0;

    friend bool operator==(const TerminalColumnLayout&, const TerminalColumnLayout&) = default;
};

// The tail of the application log drawn as console lines from the bottom up, behind the content of
// every screen. It ignores input and keeps no copy of the log: it reads the controller's list when
// the list or its own height changes.
//
// Rows are rendered into small pictures that are reused while their line stays on screen (only the
// new newest line and the one before it, whose opacity drops, are drawn again), so a new log line
// costs two row renders and a repaint of this widget. When the newest line changes, the new column
// cross-fades over the old one.
class TerminalLogOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TerminalLogOverlay(AppLogController* log, QWidget* parent = nullptr,
                                const TerminalLogStyle& style = AppTheme::dark().shell.terminal);

    // Lines that fit in `height` units: floor((height − 28) / 16) clamped to 1..160, or 1 when
    // nothing is left after the insets.
    [[nodiscard]] static int lineCount(qreal height, const TerminalLogStyle& style = AppTheme::dark().shell.terminal);
    [[nodiscard]] static TerminalColumnLayout columnLayout(qsizetype entryCount, int lineCount);
    // "[" + time + "] " + message.
    [[nodiscard]] static QString rowText(const AppLogEntry& entry);
    // The id of the newest entry, or "empty" for an empty log.
    [[nodiscard]] static QString columnIdentity(const AppLogEntries& entries);
    [[nodiscard]] QColor kindColor(AppLogKind kind) const;

    // What is on screen now (read from the log): one text per row, "" for an empty row.
    [[nodiscard]] QStringList shownRows() const;
    [[nodiscard]] TerminalColumnLayout currentLayout() const;
    [[nodiscard]] QString currentIdentity() const { return m_current.identity; }
    [[nodiscard]] bool isCrossFading() const { return m_fade.state() == QAbstractAnimation::Running; }
    // Finishes a running cross-fade at once.
    void finishCrossFade();
    // How far the running cross-fade has come, 0 to 1; 1 when no cross-fade runs.
    [[nodiscard]] qreal crossFadeProgress() const;
    // Draws what the overlay shows now, in its own coordinates (its paint event does the same).
    void paintContent(QPainter& painter) const;
    // Draws one column alone, fully faded in: the current one, or the one fading out (nothing when
    // no cross-fade runs). Pictures made of the overlay (the glass panels' blurred backdrop) are
    // made once per column from this and blended during the cross-fade like the columns.
    void paintColumnAlone(QPainter& painter, bool previous) const;
    // A number that identifies the current column and the one fading out (0 when none): a column
    // is built anew, with a new number, when the log or the overlay's size changes.
    [[nodiscard]] quint64 currentSerial() const { return m_current.serial; }
    [[nodiscard]] quint64 previousSerial() const { return isCrossFading() ? m_previous.serial : 0; }
    // How far beyond its rows something drawn from them reaches (a blurred copy behind glass
    // panels): a cross-fade repaints the rectangle around the rows of both columns grown by this
    // many units, and nothing else, since nothing else of the overlay changes.
    void setRepaintMargin(int units) { m_repaintMargin = std::max(0, units); }
    // Where one column (the current one, or the one fading out) draws its rows, grown by the repaint
    // margin; empty when it has none.
    [[nodiscard]] QRect columnBounds(bool previous) const;
    // What a frame of the running cross-fade repaints (empty when none runs).
    [[nodiscard]] QRegion crossFadeRegion() const { return isCrossFading() ? m_fadeRegion : QRegion(); }
    // Opaque panels that show the log only blurred and faint through their fill (glass) follow the
    // cross-fade in fewer steps than the open log: the frames between their steps leave out what
    // `covered` returns (in this widget's coordinates), the parts of the log those panels hide
    // whole and their shadows, and the rows that pass under them along their whole length (no row
    // shows two stages of the fade at once), so neither the panels nor what stands on them
    // repaint then. Every panel step and the last frame repaint the whole area.
    void setPanelCover(std::function<QRegion()> covered) { m_panelCover = std::move(covered); }
    // How many row pictures were drawn since creation.
    [[nodiscard]] int rowRenderCount() const { return m_rowRenders; }
    // How many row pictures it keeps now.
    [[nodiscard]] qsizetype keptRowCount() const { return m_rowCache.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Row {
        QPixmap picture; // null for an empty row or a line with no room
    };
    struct Column {
        QString identity;
        quint64 serial = 0;
        int lineCount = 0;
        QList<Row> rows;
    };

    void logChanged();
    void rebuild(bool allowFade);
    [[nodiscard]] QPixmap renderRow(const AppLogEntry& entry, bool newest);
    void paintColumn(QPainter& painter, const Column& column, qreal opacity) const;
    void clipToInsets(QPainter& painter) const;
    // Where the column's first row stands, in units.
    [[nodiscard]] qreal columnTop(const Column& column) const;
    [[nodiscard]] QRegion rowsRegion(const Column& column) const;
    // `cover` with the rows it reaches, across the whole width of the fade.
    [[nodiscard]] QRegion rowsAcross(const QRegion& cover) const;

    QPointer<AppLogController> m_log;
    const TerminalLogStyle& m_style;
    QFont m_font;
    Column m_current;
    Column m_previous;
    QVariantAnimation m_fade;
    QHash<QString, QPixmap> m_rowCache;
    // Hidden after it was shown (its screen is under another one): it keeps no rows and follows
    // neither the log nor its size until it is shown again.
    bool m_dormant = false;
    qreal m_cacheWidth = -1;
    qreal m_cacheDpr = 0;
    int m_rowRenders = 0;
    quint64 m_serials = 0;
    int m_repaintMargin = 0;
    QRegion m_fadeRegion;
    QElapsedTimer m_fadeFrame; // since the last frame of the cross-fade
    QElapsedTimer m_panelStep; // since the last frame that repainted the panels
    std::function<QRegion()> m_panelCover;
};
