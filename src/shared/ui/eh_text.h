#pragma once

#include "app/theme/app_theme.h"
#include "shared/ui/eh_pixmap_cache.h"

#include <QTextLayout>
#include <QWidget>

// A piece of plain text set in one theme text style, with the style's line height. Wraps at word
// boundaries by default; without wrapping it stays on one line, optionally elided at the end.
class EHText : public QWidget {
    Q_OBJECT
public:
    explicit EHText(const QString& text = QString(), const AppTextStyle& style = AppTheme::dark().text.bodyMedium,
                    QWidget* parent = nullptr);

    void setText(const QString& text);
    [[nodiscard]] const QString& text() const { return m_text; }

    void setTextStyle(const AppTextStyle& style);
    [[nodiscard]] const AppTextStyle& textStyle() const { return m_style; }
    // Keeps the style but draws in `color` (status lines switching between normal and error).
    void setColor(const QColor& color);

    void setWordWrap(bool wrap);
    [[nodiscard]] bool wordWrap() const { return m_wrap; }
    // Single-line text too long for the width ends in "…" when eliding, else it is cut.
    void setElide(bool elide);
    void setAlignment(Qt::Alignment alignment);
    [[nodiscard]] Qt::Alignment alignment() const { return m_alignment; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return m_wrap; }
    [[nodiscard]] int heightForWidth(int width) const override;
    // Number of lines the text takes at `width`.
    [[nodiscard]] int lineCountForWidth(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out for `width` (wrapping) and returns the height it takes.
    qreal layoutFor(qreal width) const;
    [[nodiscard]] qreal lineBox() const;
    void drawText(QPainter& painter) const;
    void textChanged();
    void forgetPicture();

    QString m_text;
    AppTextStyle m_style;
    QFont m_font;
    bool m_wrap = true;
    bool m_elide = false;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignTop;
    mutable QTextLayout m_layout;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
    // The painted text, for texts up to `maxPicturePixels` device pixels (a label, a card's lines;
    // not a page of rules).
    EHPixmapCache m_picture;
    static constexpr qreal maxPicturePixels = 64.0 * 1024;
};
