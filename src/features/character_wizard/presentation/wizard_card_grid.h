#pragma once

#include <QLayout>
#include <QList>

#include <functional>

// Lays cards out in rows of equal-width columns, the column count chosen from the width it is given
// (the ability cards and the characteristic cards). Each row is as tall as its tallest card.
class WizardCardGrid : public QLayout {
public:
    using ColumnsFor = std::function<int(int width)>;

    WizardCardGrid(ColumnsFor columnsFor, int spacing, QWidget* parent = nullptr);
    ~WizardCardGrid() override;

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] int count() const override { return int(m_items.size()); }
    [[nodiscard]] QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;

    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The columns used at `width`, and each card's width there.
    [[nodiscard]] int columnsAt(int width) const;
    [[nodiscard]] int cardWidthAt(int width) const;

private:
    int arrange(const QRect& rect, bool apply) const;

    ColumnsFor m_columnsFor;
    int m_spacing;
    QList<QLayoutItem*> m_items;
};
