#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class EHClickable;
class QVBoxLayout;

// The small cut-corner frame the sheet's tiles and boxes sit in (combat tiles, ability boxes, skill
// rows, slot badges, inventory tiles): a faint fill, optionally tinted, and a thin outline. Inside a
// glass section card it paints flat rather than blurring again. With an action it is tappable.
class SheetTileFrame : public QWidget {
    Q_OBJECT
public:
    explicit SheetTileFrame(QWidget* parent = nullptr);

    // The column the frame's content goes in, made at the first call (a tile that paints its own
    // content has no layout, so that its own height for a width holds).
    [[nodiscard]] QVBoxLayout* column();
    // A tint marks the frame (proficient, equipped); none for the plain look.
    void setTint(std::optional<QColor> tint);
    [[nodiscard]] std::optional<QColor> tint() const { return m_tint; }
    // A faint picture drawn behind the content at the frame's right.
    void setBackdropPicture(const QString& picture, qreal opacity);
    // Makes the frame tappable.
    void setAction(std::function<void()> action);
    [[nodiscard]] bool isTappable() const { return m_click != nullptr; }
    // Activates the frame as a click does (nothing when it is not tappable).
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_column = nullptr;
    std::optional<QColor> m_tint;
    QString m_picture;
    qreal m_pictureOpacity = 0;
    EHClickable* m_click = nullptr;
};
