#pragma once

#include "app/theme/app_theme.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class AppLogController;
class BackgroundLogLayer;
class TerminalLogOverlay;

// The frame of every screen. From back to front, each filling the page: the log background with the
// shell's veil (black 18 % at the top to 42 % at the bottom) and backdrop blur baked in, the live
// log overlay, then the screen's content.
class EHShellScaffold : public QWidget {
    Q_OBJECT
public:
    explicit EHShellScaffold(AppLogController* log, QWidget* parent = nullptr,
                             const EHShellStyle& style = AppTheme::dark().shell);

    // The scaffold takes ownership; a previous content is deleted.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return m_content; }

    [[nodiscard]] BackgroundLogLayer* backgroundLayer() const { return m_background; }
    [[nodiscard]] TerminalLogOverlay* logOverlay() const { return m_overlay; }

    // What the two layers show in `area` (scaffold coordinates), drawn at `scale` of the logical
    // size: the picture that translucent panels above them blur. `backdropKey` changes whenever
    // that picture would.
    [[nodiscard]] QImage backdrop(const QRect& area, qreal scale) const;
    [[nodiscard]] QString backdropKey() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLayers();

    BackgroundLogLayer* m_background = nullptr;
    TerminalLogOverlay* m_overlay = nullptr;
    QPointer<QWidget> m_content;
};
