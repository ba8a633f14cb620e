#pragma once

#include <QAbstractButton>

#include <functional>

class EHClickable;

// A square button showing one of the sheet's pictures, with a tooltip that is also its accessible
// name (the short and long rest buttons of the header).
class RestActionButton : public QAbstractButton {
    Q_OBJECT
public:
    RestActionButton(const QString& picture, const QString& tooltip, QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    [[nodiscard]] const QString& picture() const { return m_picture; }
    [[nodiscard]] EHClickable& clickable() const { return *m_click; }

    [[nodiscard]] QSize sizeHint() const override { return {56, 56}; }
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_picture;
    EHClickable* m_click;
};
