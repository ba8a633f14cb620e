#pragma once

#include <QAbstractScrollArea>
#include <QMap>
#include <QMargins>
#include <QPointer>

#include <functional>
#include <vector>

// A vertical list of many rows (the roster, the inbox, spell and item lists) in which only the rows
// in view, and a margin around them, exist as widgets. The list knows how many rows there are and
// how tall each is; a row's widget is built by the caller's function when the row scrolls into view
// and deleted when it has scrolled well out of it. Building a list of a thousand rows therefore
// costs what its first screen costs, and a scroll step moves a handful of widgets.
//
// Rows are stacked from the top with `spacing` between them, inside `contentMargins`, each as wide
// as the viewport less the margins. Like EHScrollArea the list is frameless and transparent, so
// glass cards in it show the shell behind them.
//
// Tab and Shift+Tab walk the rows in order, building the next row and scrolling it into view when
// it is not built yet, so a keyboard user reaches every row, not only the ones on screen; past the
// last row (or before the first) the focus leaves the list. The list itself stands in the tab
// order where it stands on screen and hands the focus on to the first row in view (the last one
// when Shift+Tab comes from below). A row that takes the focus in any other way is scrolled into
// view as well. Give the list an accessible name: assistive tools announce it as a list.
//
//     auto* list = new EHLazyList();
//     list->setRowBuilder([&items](int i) { return new CharacterRowCard(items.at(i)); });
//     list->setRowHeight(112);          // or setRowHeights(...) for rows of different heights
//     list->setCount(items.size());     // after the items change: setCount again, or reset()
class EHLazyList : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Builds the widget of row `index` (the list takes ownership and sets its geometry).
    using RowBuilder = std::function<QWidget*(int index)>;
    // The height of row `index` when the rows are `width` units wide.
    using RowHeights = std::function<int(int index, int width)>;

    explicit EHLazyList(QWidget* parent = nullptr);
    ~EHLazyList() override;

    void setRowBuilder(RowBuilder builder);
    // Every row `height` units tall (the default, 56).
    void setRowHeight(int height);
    // Rows of their own heights, asked for every row when the count or the width changes.
    void setRowHeights(RowHeights heights);
    void setSpacing(int spacing);
    void setContentMargins(const QMargins& margins);
    // How far beyond the viewport (above and below) rows are kept built, in units.
    void setOverscan(int units);

    // The number of rows; every shown row is built again.
    void setCount(int count);
    [[nodiscard]] int count() const { return m_count; }
    // Builds every shown row again (the items behind them changed).
    void reset();
    // Builds row `index` again if it is shown.
    void rebuildRow(int index);

    // Where row `index` stands in the list's content (y from the top of the content, not the view).
    [[nodiscard]] QRect rowRect(int index) const;
    // The total height of the content, margins included.
    [[nodiscard]] int contentHeight() const;
    // The row at content height `y` (the nearest row; -1 for an empty list).
    [[nodiscard]] int rowAt(int y) const;
    // The widget of row `index`, or null when that row is not built.
    [[nodiscard]] QWidget* rowWidget(int index) const;
    // The indexes of the built rows, in order.
    [[nodiscard]] QList<int> builtRows() const { return m_rows.keys(); }
    // Scrolls so that row `index` is at the top of the view (as far as the content allows).
    void scrollToRow(int index);

    // Puts the built rows into the window's tab order right after the list, in row order (a row
    // built later would otherwise come after every control of the window). Answers the last
    // control so ordered (the list itself when no row has one).
    QWidget* orderRowsForTab();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // The built row holding `widget`, or -1.
    [[nodiscard]] int rowHolding(const QWidget* widget) const;
    // Scrolls as little as needed for row `index` to be wholly in view, building it.
    void ensureRowVisible(int index);
    // The controls of row `index` that take Tab focus, in focus-chain order.
    [[nodiscard]] QList<QWidget*> tabControls(int index) const;
    // Moves the focus out of the list to the control before or after it.
    bool leave(bool next);
    // Gives the focus to the first control of the top row in view, or to the last control of the
    // bottom row in view when coming back from below.
    void enter(bool backwards);
    // Whether the focus moved from `old`, below the list, to `now` in a row by Shift+Tab.
    [[nodiscard]] bool cameBackFromBelow(QWidget* old, QWidget* now) const;

    void relayout(bool rebuildAll);
    void measure();
    void placeRows();
    [[nodiscard]] int rowWidth() const;

    RowBuilder m_builder;
    RowHeights m_heights;
    int m_fixedHeight = 56;
    int m_spacing = 0;
    QMargins m_margins;
    int m_overscan = 200;
    int m_count = 0;
    int m_measuredWidth = -1;
    // Top of every row in the content, and one more entry for the content's end: only kept for
    // rows of their own heights (fixed heights are computed).
    std::vector<int> m_tops;
    QMap<int, QPointer<QWidget>> m_rows;
    QMetaObject::Connection m_followFocus;
};
