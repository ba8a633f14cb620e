#include "shared/ui/eh_glass_card_shadow.h"

#include "shared/ui/eh_chamfer_border.h"
#include "shared/utils/image_blur.h"
#include "shared/utils/region_paint.h"

#include <QCoreApplication>
#include <QList>
#include <QPaintEvent>
#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>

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

QRect EHGlassCardShadow::paintedRect() const
{
    if (m_cache.isNull()) {
        return rect();
    }
    return QRect(m_cacheAt, m_cache.deviceIndependentSize().toSize()).intersected(rect());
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
    QPoint at; // where `picture` stands in the shadow, in units (cropped pictures)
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

const KeptShadow* findKept(const QList<KeptShadow>& kept, const QSize& cardSize, qreal dpr,
                           const EHGlassCardStyle& style)
{
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const KeptShadow& k) {
        return k.cardSize == cardSize && k.dpr == dpr && k.style == &style;
    });
    return found == kept.end() ? nullptr : &*found;
}

void keep(QList<KeptShadow>& kept, KeptShadow shadow)
{
    if (kept.size() >= keptPerKind) {
        kept.removeLast();
    }
    kept.prepend(std::move(shadow));
}

// `picture` without its outer rows and columns where the blur has faded to nothing (about a third
// of the ring around a card): they change no pixel, and a shadow over the log is blended again at
// every frame of its cross-fade. The cut falls on whole units that are whole pixels too, so the
// rest is drawn unscaled where it stood.
KeptShadow cropped(KeptShadow shadow)
{
    const QImage image = shadow.picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto clearRow = [&image](int y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        return std::all_of(line, line + image.width(), [](QRgb c) { return qAlpha(c) == 0; });
    };
    const auto clearColumn = [&image](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y) {
            if (qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) != 0) {
                return false;
            }
        }
        return true;
    };
    int top = 0;
    int bottom = image.height() - 1;
    while (top <= bottom && clearRow(top)) {
        ++top;
    }
    while (bottom >= top && clearRow(bottom)) {
        --bottom;
    }
    if (top > bottom) {
        return shadow; // nothing shows; not worth a special case
    }
    int left = 0;
    int right = image.width() - 1;
    while (left < right && clearColumn(left, top, bottom)) {
        ++left;
    }
    while (right > left && clearColumn(right, top, bottom)) {
        --right;
    }
    // The smallest number of units that is a whole number of pixels at this ratio.
    const qreal dpr = shadow.dpr;
    int step = 0;
    for (int units = 1; units <= 4 && step == 0; ++units) {
        if (std::abs(units * dpr - std::round(units * dpr)) < 1e-6) {
            step = units;
        }
    }
    if (step == 0) {
        return shadow;
    }
    const QSize unitsSize = (QSizeF(image.size()) / dpr).toSize();
    const auto down = [&](int pixel) { return int(std::floor(pixel / dpr / step)) * step; };
    const int x0 = down(left);
    const int y0 = down(top);
    const int x1 = std::min(unitsSize.width(), int(std::ceil((right + 1) / dpr / step)) * step);
    const int y1 = std::min(unitsSize.height(), int(std::ceil((bottom + 1) / dpr / step)) * step);
    const QRect pixels(QPoint(int(std::lround(x0 * dpr)), int(std::lround(y0 * dpr))),
                       QPoint(int(std::lround(x1 * dpr)) - 1, int(std::lround(y1 * dpr)) - 1));
    if (pixels == image.rect()) {
        return shadow;
    }
    shadow.picture = shadow.picture.copy(pixels.intersected(image.rect()));
    shadow.picture.setDevicePixelRatio(dpr);
    shadow.at += QPoint(x0, y0);
    return shadow;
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
    if (const KeptShadow* found = findKept(shortened, m_pictureCardSize, dpr, m_style)) {
        return found->picture;
    }
    ++m_renders;
    QPixmap source = renderPicture(m_style, m_pictureCardSize, dpr);
    keep(shortened, KeptShadow{m_pictureCardSize, dpr, &m_style, source, QPoint()});
    return source;
}

bool EHGlassCardShadow::paintPicture(QPainter& p)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cacheDpr != dpr) {
        QList<KeptShadow>& whole = keptShadows().whole;
        if (const KeptShadow* found = findKept(whole, m_cardSize, dpr, m_style)) {
            m_cache = found->picture;
            m_cacheAt = found->at;
        } else {
            const QPixmap source = shortenedPicture(dpr);
            QPixmap picture;
            if (m_pictureCardSize == m_cardSize) {
                picture = source;
            } else if (!m_partsPainted) {
                // The first paint at a new length paints the parts straight from the shortened
                // picture: a live resize passes through many lengths, each painted once, and a
                // picture for each would only be new memory to fill. A card that keeps its size
                // gets its stretched picture at its next paint.
                drawParts(p, source);
                return true;
            } else {
                picture = stretched(source);
            }
            const KeptShadow kept = cropped(KeptShadow{m_cardSize, dpr, &m_style, picture, QPoint()});
            m_cache = kept.picture;
            m_cacheAt = kept.at;
            keep(whole, kept);
        }
        m_cacheDpr = dpr;
    }
    p.drawPixmap(m_cacheAt, m_cache);
    return false;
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
    // Most of the shadow lies under an opaque card, which hides it; blending it there is wasted.
    // The card's rectangle less its cut corners is covered whatever the cut.
    const QRegion shown =
        m_cardOpaque ? event->region() - EHChamferBorder::solidRegion(m_cardRect, m_style.cut) : event->region();
    bool parts = false;
    paintByRects(p, shown, [&](const QRect&) { parts = paintPicture(p) || parts; });
    m_partsPainted = m_partsPainted || parts;
}
