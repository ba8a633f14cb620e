#include "shared/ui/eh_glass_card_shadow.h"

#include "shared/ui/eh_chamfer_border.h"
#include "shared/utils/image_blur.h"

#include <QCoreApplication>
#include <QList>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace {
// The blur is computed on a picture this many times smaller and scaled back up: a blurred shadow
// has no detail to lose, and it makes a resize cheap.
constexpr qreal downscale = 4.0;
} // namespace

EHGlassCardShadow::EHGlassCardShadow(const EHGlassCardStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("glassCardShadow"));
}

int EHGlassCardShadow::extent() const
{
    return int(std::ceil(3.0 * ImageBlur::sigmaForRadius(m_style.shadowBlurRadius)));
}

void EHGlassCardShadow::follow(const QRect& cardGeometry)
{
    const int e = extent();
    const QPoint offset(int(std::lround(m_style.shadowOffset.x())), int(std::lround(m_style.shadowOffset.y())));
    const QRect target = cardGeometry.translated(offset).adjusted(-e, -e, e, e);
    if (cardGeometry.size() != m_cardSize) {
        m_cardSize = cardGeometry.size();
        m_cache = QPixmap();
    }
    if (geometry() != target) {
        setGeometry(target);
    }
    m_cardRect = QRect(cardGeometry.topLeft() - target.topLeft(), cardGeometry.size());
}

void EHGlassCardShadow::setCardOpaque(bool opaque)
{
    m_cardOpaque = opaque;
}

namespace {

// Shadow pictures by card size, pixel ratio and style, for the whole program: the cards of a list
// or a grid share a size, and so one picture.
struct KeptShadow {
    QSize cardSize;
    qreal dpr = 0;
    const EHGlassCardStyle* style = nullptr;
    QPixmap picture;
};

constexpr int keptShadows = 16;

QList<KeptShadow>& keptShadowPictures()
{
    static QList<KeptShadow> pictures;
    static const bool cleanup = [] {
        // Pictures must not outlive the application object.
        qAddPostRoutine([] { keptShadowPictures().clear(); });
        return true;
    }();
    Q_UNUSED(cleanup);
    return pictures;
}

} // namespace

QPixmap EHGlassCardShadow::render()
{
    ++m_renders;
    const qreal dpr = devicePixelRatioF();
    const int e = extent();
    const QSize full = size();
    const QSize small(std::max(1, int(std::ceil(full.width() / downscale))),
                      std::max(1, int(std::ceil(full.height() / downscale))));
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / downscale, 1.0 / downscale);
        const QRectF shape(e, e, m_cardSize.width(), m_cardSize.height());
        p.fillPath(EHChamferBorder::chamferPath(shape, m_style.cut), m_style.shadow);
    }
    ImageBlur::gaussian(image, ImageBlur::sigmaForRadius(m_style.shadowBlurRadius) / downscale);
    QPixmap pm(full * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(full)), image);
    }
    return pm;
}

const QPixmap& EHGlassCardShadow::picture()
{
    const qreal dpr = devicePixelRatioF();
    if (!m_cache.isNull() && m_cache.size() == size() * dpr && m_cacheDpr == dpr) {
        return m_cache;
    }
    QList<KeptShadow>& kept = keptShadowPictures();
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptShadow& k) {
        return k.cardSize == m_cardSize && k.dpr == dpr && k.style == &m_style && k.picture.size() == size() * dpr;
    });
    if (found != kept.end()) {
        m_cache = found->picture;
    } else {
        m_cache = render();
        if (kept.size() >= keptShadows) {
            kept.removeLast();
        }
        kept.prepend(KeptShadow{m_cardSize, dpr, &m_style, m_cache});
    }
    m_cacheDpr = dpr;
    return m_cache;
}

void EHGlassCardShadow::paintEvent(QPaintEvent* event)
{
    if (m_cardSize.isEmpty() || m_style.shadow.alpha() == 0) {
        return;
    }
    QPainter p(this);
    if (m_cardOpaque) {
        // Most of the shadow lies under the card, which hides it; blending it there is wasted.
        // The card's rectangle less its cut corners is covered whatever the cut.
        const int cut = int(std::ceil(m_style.cut));
        QRegion covered(m_cardRect.adjusted(cut, 0, -cut, 0));
        covered |= m_cardRect.adjusted(0, cut, 0, -cut);
        p.setClipRegion(event->region() - covered);
    }
    p.drawPixmap(0, 0, picture());
}
