#include "shared/ui/eh_glass_card_shadow.h"

#include "shared/ui/eh_chamfer_border.h"
#include "shared/utils/image_blur.h"

#include <QCoreApplication>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

#include <cmath>

namespace {
// The blur is computed on a picture this many times smaller and scaled back up: a blurred shadow
// has no detail to lose, and it makes a resize cheap.
constexpr qreal downscale = 4.0;

int extentOf(const EHGlassCardStyle& style)
{
    return int(std::ceil(3.0 * ImageBlur::sigmaForRadius(style.shadowBlurRadius)));
}

// How far from the picture's edge the corners' cuts show in the blurred shadow: the extent, the
// cut, the blur's reach inward, and a few units for the reduced picture's pixels.
int cornerReach(const EHGlassCardStyle& style)
{
    return 2 * extentOf(style) + int(std::ceil(style.cut)) + 2 * int(downscale);
}

// One axis of the parts the picture is painted in: `from` in the picture, `to` in the widget.
struct Part {
    int from = 0;
    int fromLength = 0;
    int to = 0;
    int toLength = 0;
};

// The whole length at once, or the corner part, the stretched middle unit and the far part.
QVarLengthArray<Part, 3> partsAlong(int pictureLength, int widgetLength, int reach)
{
    if (pictureLength == widgetLength) {
        return {Part{0, pictureLength, 0, widgetLength}};
    }
    const int far = pictureLength - reach - 1;
    return {Part{0, reach, 0, reach}, Part{reach, 1, reach, widgetLength - reach - far},
            Part{reach + 1, far, widgetLength - far, far}};
}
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
    return extentOf(m_style);
}

QSize EHGlassCardShadow::pictureCardSize() const
{
    // The shortest card whose middle unit is out of both corners' reach, lengthened by up to three
    // units so that its far side falls on the reduced picture's pixels as the card's would.
    const int shortest = 2 * (cornerReach(m_style) - extent()) + 1;
    const auto along = [shortest](int length) {
        return length <= shortest ? length : shortest + (length - shortest) % int(downscale);
    };
    return QSize(along(m_cardSize.width()), along(m_cardSize.height()));
}

void EHGlassCardShadow::follow(const QRect& cardGeometry)
{
    const int e = extent();
    const QPoint offset(int(std::lround(m_style.shadowOffset.x())), int(std::lround(m_style.shadowOffset.y())));
    const QRect target = cardGeometry.translated(offset).adjusted(-e, -e, e, e);
    if (cardGeometry.size() != m_cardSize) {
        m_cardSize = cardGeometry.size();
        m_pictureCardSize = pictureCardSize();
        m_cache = QPixmap();
        m_partsPainted = false;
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

constexpr int keptPerKind = 16;

struct KeptShadows {
    QList<KeptShadow> whole;     // at the cards' own sizes
    QList<KeptShadow> shortened; // rendered for cards shortened to what their corners need
};

KeptShadows& keptShadows()
{
    static KeptShadows pictures;
    static const bool cleanup = [] {
        // Pictures must not outlive the application object.
        qAddPostRoutine([] {
            keptShadows().whole.clear();
            keptShadows().shortened.clear();
        });
        return true;
    }();
    Q_UNUSED(cleanup);
    return pictures;
}

std::optional<QPixmap> findKept(QList<KeptShadow>& kept, const QSize& cardSize, qreal dpr,
                                const EHGlassCardStyle& style)
{
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptShadow& k) {
        return k.cardSize == cardSize && k.dpr == dpr && k.style == &style;
    });
    return found == kept.end() ? std::nullopt : std::optional<QPixmap>(found->picture);
}

void keep(QList<KeptShadow>& kept, KeptShadow shadow)
{
    if (kept.size() >= keptPerKind) {
        kept.removeLast();
    }
    kept.prepend(std::move(shadow));
}

} // namespace

QPixmap EHGlassCardShadow::renderPicture(const EHGlassCardStyle& style, const QSize& cardSize, qreal dpr)
{
    const int e = extentOf(style);
    const QSize full = cardSize + QSize(2 * e, 2 * e);
    const QSize small(std::max(1, int(std::ceil(full.width() / downscale))),
                      std::max(1, int(std::ceil(full.height() / downscale))));
    QImage image(small, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(1.0 / downscale, 1.0 / downscale);
        const QRectF shape(e, e, cardSize.width(), cardSize.height());
        p.fillPath(EHChamferBorder::chamferPath(shape, style.cut), style.shadow);
    }
    ImageBlur::gaussian(image, ImageBlur::sigmaForRadius(style.shadowBlurRadius) / downscale);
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

QPixmap EHGlassCardShadow::shortenedPicture(qreal dpr)
{
    QList<KeptShadow>& shortened = keptShadows().shortened;
    if (std::optional<QPixmap> found = findKept(shortened, m_pictureCardSize, dpr, m_style)) {
        return *found;
    }
    ++m_renders;
    QPixmap source = renderPicture(m_style, m_pictureCardSize, dpr);
    keep(shortened, KeptShadow{m_pictureCardSize, dpr, &m_style, source});
    return source;
}

void EHGlassCardShadow::paintPicture(QPainter& p)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheDpr != dpr) {
        QList<KeptShadow>& whole = keptShadows().whole;
        if (std::optional<QPixmap> found = findKept(whole, m_cardSize, dpr, m_style)) {
            m_cache = *found;
        } else {
            const QPixmap source = shortenedPicture(dpr);
            if (m_pictureCardSize == m_cardSize) {
                m_cache = source;
            } else if (!m_partsPainted) {
                // The first paint at a new length paints the parts straight from the shortened
                // picture: a live resize passes through many lengths, each painted once, and a
                // picture for each would only be new memory to fill. A card that keeps its size
                // gets its stretched picture at its next paint.
                m_partsPainted = true;
                drawParts(p, source);
                return;
            } else {
                m_cache = stretched(source);
            }
            keep(whole, KeptShadow{m_cardSize, dpr, &m_style, m_cache});
        }
        m_cacheDpr = dpr;
    }
    p.drawPixmap(0, 0, m_cache);
}

void EHGlassCardShadow::drawParts(QPainter& p, const QPixmap& source) const
{
    const qreal dpr = source.devicePixelRatio();
    const int e = extent();
    const QSize sourceSize = m_pictureCardSize + QSize(2 * e, 2 * e);
    const int reach = cornerReach(m_style);
    for (const Part& x : partsAlong(sourceSize.width(), width(), reach)) {
        for (const Part& y : partsAlong(sourceSize.height(), height(), reach)) {
            const QRectF from(x.from * dpr, y.from * dpr, x.fromLength * dpr, y.fromLength * dpr);
            p.drawPixmap(QRectF(x.to, y.to, x.toLength, y.toLength), source, from);
        }
    }
}

QPixmap EHGlassCardShadow::stretched(const QPixmap& source) const
{
    // Painting the parts at every repaint would save the memory, but a scaled copy under a clip
    // is many times dearer than a plain one: a card that keeps its size gets a picture of it.
    const qreal dpr = source.devicePixelRatio();
    QPixmap pm(size() * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    drawParts(p, source);
    return pm;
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
        p.setClipRegion(event->region() - EHChamferBorder::solidRegion(m_cardRect, m_style.cut));
    }
    paintPicture(p);
}
