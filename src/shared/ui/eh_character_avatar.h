#pragma once

#include "app/theme/app_theme.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class NetworkImageLoader;

// The look of a portrait frame.
struct EHCharacterAvatarStyle {
    qreal aspectRatio = 0.75; // width / height
    QColor background;        // white at 4 %
    qreal cut = 12;
    QString fallbackIcon = QStringLiteral("shield_moon");
    qreal fallbackIconSize = 26;
    qreal fallbackOpacity = 0.82;

    [[nodiscard]] static EHCharacterAvatarStyle fromTheme(const AppTheme& theme);
};

// A character's portrait in a 3:4 frame with cut corners. The picture is, in this order: the given
// picture path, or the race portrait of the avatar index (the given index, or the avatar text read
// as a decimal number); else, with a non-empty avatar text, the picture at that URL through the
// shared network image loader; else the fallback, a shield-and-moon icon in the fallback colour.
// The fallback also stands while a URL loads, when it fails, and when an asset cannot be drawn.
class EHCharacterAvatar : public QWidget {
    Q_OBJECT
public:
    enum class Source { asset, network, fallback };

    explicit EHCharacterAvatar(QWidget* parent = nullptr,
                               EHCharacterAvatarStyle style = EHCharacterAvatarStyle::fromTheme(AppTheme::dark()));
    ~EHCharacterAvatar() override;

    // A fixed width (and the height that goes with it); without one the frame follows its layout.
    void setFrameWidth(std::optional<qreal> width);
    void setAvatarText(std::optional<QString> text);
    void setPicturePath(std::optional<QString> path);
    void setAvatarIndex(std::optional<int> index);
    void setFallbackColor(const QColor& color);
    // The loader of URL pictures; the program's shared loader unless set (tests pass their own).
    void setImageLoader(NetworkImageLoader* loader);

    [[nodiscard]] std::optional<int> resolvedIndex() const;
    // The application picture chosen (before it is drawn), if any.
    [[nodiscard]] std::optional<QString> resolvedAsset() const;
    // What the frame shows now.
    [[nodiscard]] Source shownSource() const;
    // Whether a URL picture is being loaded.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] QColor fallbackColor() const { return m_fallbackColor; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

Q_SIGNALS:
    // What the frame shows changed (a URL picture arrived or failed, or the inputs changed).
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void applyFrameWidth();
    QCoro::Task<> loadUrl(QUrl url, QPointer<NetworkImageLoader> loader);
    [[nodiscard]] NetworkImageLoader* loader() const;

    EHCharacterAvatarStyle m_style;
    std::optional<qreal> m_frameWidth;
    std::optional<QString> m_avatarText;
    std::optional<QString> m_picturePath;
    std::optional<int> m_avatarIndex;
    QColor m_fallbackColor;
    QPointer<NetworkImageLoader> m_loader;
    QUrl m_url;     // the URL wanted now; empty without one
    QImage m_image; // the picture loaded from m_url
    bool m_loading = false;
};
