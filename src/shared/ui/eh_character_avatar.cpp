/*
 * Shows a portrait from an application asset, a URL or a fallback icon. The setters for text,
 * path, index and loader store their input and call `refresh`, which decides whether a URL is
 * wanted, then takes the held image or starts a detached load. m_url, m_image and m_loading change
 * together there, and `loadUrl` completes them later if its URL is still the wanted one. Painting
 * and shownSource derive the choice anew from this state.
 */
#include "shared/ui/eh_character_avatar.h"

#include "app/theme/app_colors.h"
#include "app/theme/app_icons.h"
#include "core/async/detached.h"
#include "shared/ui/eh_chamfer_border.h"
#include "shared/widgets/asset_pictures.h"
#include "shared/widgets/character_imagery.h"
#include "shared/widgets/network_image_loader.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

EHCharacterAvatarStyle EHCharacterAvatarStyle::fromTheme(const AppTheme&)
{
    EHCharacterAvatarStyle style;
    style.background = appcolors::white(0.04);
    return style;
}

EHCharacterAvatar::EHCharacterAvatar(QWidget* parent, EHCharacterAvatarStyle style)
    : QWidget(parent)
    , m_style(std::move(style))
    , m_fallbackColor(AppTheme::dark().palette.primary)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask for heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

EHCharacterAvatar::~EHCharacterAvatar() = default;

void EHCharacterAvatar::setFrameWidth(std::optional<qreal> width)
{
    m_frameWidth = width;
    applyFrameWidth();
}

void EHCharacterAvatar::applyFrameWidth()
{
    if (m_frameWidth) {
        const int w = int(std::lround(*m_frameWidth));
        // A width of 96 at the default ratio of 0.75 gives a height of 128.
        setFixedSize(w, heightForWidth(w));
    } else {
        // setFixedSize set both the minimum and the maximum, so both are released.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    updateGeometry();
}

void EHCharacterAvatar::setAvatarText(std::optional<QString> text)
{
    m_avatarText = std::move(text);
    refresh();
}

void EHCharacterAvatar::setPicturePath(std::optional<QString> path)
{
    m_picturePath = std::move(path);
    refresh();
}

void EHCharacterAvatar::setAvatarIndex(std::optional<int> index)
{
    m_avatarIndex = index;
    refresh();
}

void EHCharacterAvatar::setFallbackColor(const QColor& color)
{
    m_fallbackColor = color;
    update();
}

void EHCharacterAvatar::setImageLoader(NetworkImageLoader* loader)
{
    m_loader = loader;
    // An unchanged URL is not loaded again, so a new loader serves from the next change of URL;
    // set it before the text.
    refresh();
}

NetworkImageLoader* EHCharacterAvatar::loader() const
{
    // The QPointer turns null when a given loader is destroyed, and the shared one takes over.
    return m_loader ? m_loader.data() : &NetworkImageLoader::shared();
}

std::optional<int> EHCharacterAvatar::resolvedIndex() const
{
    if (m_avatarIndex) {
        return m_avatarIndex;
    }
    if (!m_avatarText) {
        return std::nullopt;
    }
    bool ok = false;
    // The text must be a number as a whole: "12" gives 12, while "12a" or a URL gives no index.
    const int index = m_avatarText->toInt(&ok, 10);
    return ok ? std::optional<int>(index) : std::nullopt;
}

std::optional<QString> EHCharacterAvatar::resolvedAsset() const
{
    if (m_picturePath) {
        return m_picturePath;
    }
    const auto index = resolvedIndex();
    return index ? avatarAssetByIndex(*index) : std::nullopt;
}

EHCharacterAvatar::Source EHCharacterAvatar::shownSource() const
{
    if (const auto asset = resolvedAsset()) {
        // A chosen asset that does not exist leads to the fallback; the URL is not tried instead.
        return AssetPictures::exists(*asset) ? Source::asset : Source::fallback;
    }
    return m_image.isNull() ? Source::fallback : Source::network;
}

void EHCharacterAvatar::refresh()
{
    QUrl wanted;
    if (!resolvedAsset() && m_avatarText && !m_avatarText->isEmpty()) {
        wanted = QUrl(*m_avatarText);
    }
    // Setting the same URL again keeps the picture or the running load.
    if (wanted != m_url || (wanted.isEmpty() && !m_image.isNull())) {
        m_url = wanted;
        m_image = QImage();
        m_loading = false;
        if (!m_url.isEmpty()) {
            const QImage held = loader()->cached(m_url);
            if (!held.isNull()) {
                m_image = held;
            } else {
                // Set before the start, because the coroutine may run to its end at once and clear
                // the flag itself.
                m_loading = true;
                runDetached(loadUrl(m_url, QPointer<NetworkImageLoader>(loader())));
            }
        }
    }
    update();
    Q_EMIT shownChanged();
}

// The arguments are taken by value since they must outlive the suspension, when the caller's
// copies may be gone.
QCoro::Task<> EHCharacterAvatar::loadUrl(QUrl url, QPointer<NetworkImageLoader> loader)
{
    QPointer<EHCharacterAvatar> self(this);
    QImage image;
    if (loader) {
        try {
            QCoro::Task<QImage> loading = loader->load(url);
            image = co_await std::move(loading);
        } catch (...) {
            // A picture that cannot be had leaves the fallback in place.
            image = QImage();
        }
    }
    // The frame may be gone, or want another picture by now: the newest request wins.
    if (!self || m_url != url) {
        co_return;
    }
    // After a failure this is a null image, which shownSource and paintEvent take as the fallback.
    m_image = image;
    m_loading = false;
    update();
    Q_EMIT shownChanged();
}

QSize EHCharacterAvatar::sizeHint() const
{
    const int w = m_frameWidth ? int(std::lround(*m_frameWidth)) : 96;
    return QSize(w, heightForWidth(w));
}

int EHCharacterAvatar::heightForWidth(int width) const
{
    return int(std::lround(width / m_style.aspectRatio));
}

void EHCharacterAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    const QPainterPath shape = EHChamferBorder::chamferPath(frame, m_style.cut);
    // The clip cuts the picture to the chamfered shape; the background shows behind it wherever it
    // is transparent.
    p.setClipPath(shape);
    p.fillPath(shape, m_style.background);

    QPixmap picture;
    if (const auto asset = resolvedAsset()) {
        picture = AssetPictures::pixmap(*asset, size(), devicePixelRatioF(), AssetPictures::Scaling::cover);
    } else if (!m_image.isNull()) {
        // Cover: scaled to fill the frame and cut evenly on the long side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        // In a frame of 96 by 128 a square image is scaled to 128 by 128 and starts at x = -16,
        // losing 16 units on either side.
        const QRectF target(QPointF((frame.width() - scaled.width()) / 2, (frame.height() - scaled.height()) / 2),
                            scaled);
        p.drawImage(target, m_image);
        return;
    }
    // An asset that gave no pixmap falls through to the icon.
    if (!picture.isNull()) {
        p.drawPixmap(0, 0, picture);
        return;
    }
    const qreal icon = m_style.fallbackIconSize;
    // An icon of 26 in a frame of 96 by 128 starts at 35, 51.
    const QRectF iconRect(frame.center() - QPointF(icon, icon) / 2, QSizeF(icon, icon));
    AppIcons::paint(p, iconRect, m_style.fallbackIcon, icon,
                    appcolors::withOpacity(m_fallbackColor, m_fallbackColor.alphaF() * m_style.fallbackOpacity));
}
