#pragma once

#include <QLayout>
#include <QPointer>

// Places a card's header: the titles block and an optional trailing item. From `wideFrom` units of
// width on, the trailing item stands at the right of the titles (`gap` apart, the titles taking the
// remaining width, both centred on one row); below that, it stands under the titles, `gap` below.
class EHCardHeaderLayout : public QLayout {
    Q_OBJECT
public:
    explicit EHCardHeaderLayout(QWidget* parent = nullptr);
    ~EHCardHeaderLayout() override;

    void setTitles(QWidget* titles);
    void setTrailing(QWidget* trailing);
    [[nodiscard]] QWidget* trailing() const;
    void setWideFrom(int width);
    void setGap(int gap);
    [[nodiscard]] bool isWideAt(int width) const { return width >= m_wideFrom; }

    void addItem(QLayoutItem* item) override;
    [[nodiscard]] QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSize() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    [[nodiscard]] Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    struct Placement {
        QRect titles;
        QRect trailing;
        int height = 0;
    };
    [[nodiscard]] Placement place(const QRect& rect) const;
    static int itemHeight(QLayoutItem* item, int width);
    void setItem(QLayoutItem*& slot, QWidget* widget);

    QLayoutItem* m_titles = nullptr;
    QLayoutItem* m_trailing = nullptr;
    int m_wideFrom = 420;
    int m_gap = 12;
};
