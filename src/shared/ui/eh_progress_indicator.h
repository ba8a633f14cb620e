#pragma once

#include "app/theme/app_theme.h"

#include <QVariantAnimation>
#include <QWidget>

// An indeterminate circular progress indicator drawn centred in whatever space it is given (the
// bootstrap screen and first loads). It animates only while shown.
class EHProgressIndicator : public QWidget {
    Q_OBJECT
public:
    explicit EHProgressIndicator(QWidget* parent = nullptr,
                                 const EHProgressIndicatorStyle& style = AppTheme::dark().progressIndicator);

    [[nodiscard]] bool isAnimating() const { return m_animation.state() == QAbstractAnimation::Running; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EHProgressIndicatorStyle m_style;
    QVariantAnimation m_animation;
};
