#include "shared/ui/eh_glass_card.h"

#include "shared/ui/eh_glass_card_shadow.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/utils/image_blur.h"
#include "shared/utils/region_paint.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// `picture`, whose first pixel lies at `origin` on the page, shifted so that the panel's place on
// the page lines up, filling the panel's shape: anti-aliased cut corners wherever the panel stands.
void fillFrom(QPainter& p, const QPainterPath& shape, const QPointF& origin, const QImage& picture)
{
    QTransform placed;
    placed.translate(origin.x(), origin.y());
    placed.scale(1.0 / picture.devicePixelRatio(), 1.0 / picture.devicePixelRatio());
    QBrush brush(picture);
    brush.setTransform(placed);
    p.fillPath(shape, brush);
}

void fillFrom(QPainter& p, const QPainterPath& shape, const QPointF& origin, const BackgroundPicture& picture)
{
    p.save();
    // Until the full picture is there, the reduced one is scaled up, sampled as the full one will
    // be made from it.
    p.setRenderHint(QPainter::SmoothPixmapTransform, !picture.isComplete());
    p.fillPath(shape, picture.brush(origin));
    p.restore();
}

// Calls `onBand(part, band)` for each part of `area` (in the shell's units) that a made band of
// `page` covers, and returns what they leave: the background there.
template <typename OnBand> QRegion bandParts(const EHShellScaffold::GlassPage& page, const QRect& area, OnBand&& onBand)
{
    QRegion rest(area);
    for (const EHShellScaffold::GlassBand& band : page.bands) {
        const QRect part = band.image.isNull() ? QRect() : band.rect.intersected(area);
        if (!part.isEmpty()) {
            onBand(part, band);
            rest -= part;
        }
    }
    return rest;
}

// The panel's cut of the page: the background, and the bands with the log's rows where the panel
// reaches them. They never overlap, so the cut may be painted at any opacity.
void fillCut(QPainter& p, const QPainterPath& shape, const QPoint& offset, const BackgroundPicture& background,
             const EHShellScaffold::GlassPage& page, const QRect& panel)
{
    const QRegion rest =
        bandParts(page, panel.translated(offset), [&](const QRect& part, const EHShellScaffold::GlassBand& band) {
            p.save();
            p.setClipRect(part.translated(-offset), Qt::IntersectClip);
            fillFrom(p, shape, band.origin - QPointF(offset), band.image);
            p.restore();
        }).translated(-offset);
    if (rest.isEmpty()) {
        return;
    }
    p.save();
    p.setClipRegion(rest, Qt::IntersectClip);
    fillFrom(p, shape, -QPointF(offset), background);
    p.restore();
}

} // namespace

EHGlassCard::EHGlassCard(QWidget* parent, const EHGlassCardStyle& style)
    : QWidget(parent)
    , m_style(style)
    , m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    m_layout->setContentsMargins(style.inset);
    m_layout->setSpacing(0);
    syncShadow();
}

EHGlassCard::~EHGlassCard()
{
    delete m_shadow.data();
}

void EHGlassCard::setContent(QWidget* content)
{
    if (m_content == content) {
        return;
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
        m_content->hide();
    }
    m_content = content;
    if (content) {
        m_layout->addWidget(content);
    }
}

void EHGlassCard::setInset(const QMargins& inset)
{
    m_layout->setContentsMargins(inset);
    insetChanged();
}

QMargins EHGlassCard::inset() const
{
    return m_layout->contentsMargins();
}

void EHGlassCard::setHighlighted(bool highlighted)
{
    if (m_highlighted == highlighted) {
        return;
    }
    m_highlighted = highlighted;
    update();
}

QColor EHGlassCard::fillColor() const
{
    return m_highlighted ? m_style.fillHighlighted : m_style.fill;
}

EHChamferBorder EHGlassCard::border() const
{
    const QColor outline = m_highlighted ? m_style.outlineHighlighted : m_style.outline;
    return EHChamferBorder(m_style.cut, EHBorderSide::solid(outline, m_style.outlineWidth));
}

const QPainterPath& EHGlassCard::shapePath()
{
    return m_paths.path(QRectF(rect()), m_style.cut);
}

void EHGlassCard::paintFeedback(QPainter&, const QPainterPath&) {}

void EHGlassCard::paintEvent(QPaintEvent* event)
{
    const QPainterPath& shape = shapePath();
    const QString key = m_highlighted ? QStringLiteral("highlighted") : QStringLiteral("plain");
    const qreal dpr = devicePixelRatioF();
    const auto paintPanel = [this, &shape](QPainter& p) {
        p.fillPath(shape, fillColor());
        const EHChamferBorder outline = border();
        if (outline.side().paints()) {
            QPen pen(outline.side().color, outline.side().width);
            pen.setJoinStyle(Qt::MiterJoin);
            p.strokePath(m_paths.path(outline.strokeRect(QRectF(rect())), outline.cut()), pen);
        }
    };
    QPainter p(this);
    EHShellScaffold* page = m_style.backdropBlurRadius > 0 ? shell() : nullptr;
    if (m_shadow) {
        m_shadow->setCardOpaque(page != nullptr);
    }
    if (page != m_glassShell) {
        m_glassShell = page;
        if (page) {
            page->addGlassPanel(this);
        }
    }
    if (page) {
        const QPoint offset = mapTo(page, QPoint(0, 0));
        const EHShellScaffold::GlassBackdrop backdrop =
            page->glassBackdrop(ImageBlur::sigmaForRadius(m_style.backdropBlurRadius), QRect(offset, size()));
        const bool moving = m_paintedAt != offset;
        m_paintedAt = offset;
        if (moving || !backdrop.background->isComplete()) {
            // Scrolling: each step stands somewhere new, so the cut is painted straight from the
            // shell's picture (one copy) and the panel over it, and nothing is kept. The same
            // while the background at a new size is not complete: it is about to change.
            p.setRenderHint(QPainter::Antialiasing);
            if (backdrop.previousSerial != 0) {
                fillCut(p, shape, offset, *backdrop.background, backdrop.previousPage, rect());
                p.setOpacity(backdrop.progress);
            }
            fillCut(p, shape, offset, *backdrop.background, backdrop.currentPage, rect());
            p.setOpacity(1);
            m_panel.paint(p, key, size(), dpr, paintPanel);
        } else {
            const QPixmap& panel = m_panel.get(key, size(), dpr, paintPanel);
            const QPixmap& current = composed(backdrop, panel, offset, backdrop.currentSerial, backdrop.currentPage);
            // The column fading out under the current one, blended as the overlay blends them.
            const QPixmap* previous =
                backdrop.previousSerial != 0
                    ? &composed(backdrop, panel, offset, backdrop.previousSerial, backdrop.previousPage)
                    : nullptr;
            paintByRects(p, event->region(), [&](const QRect&) {
                if (previous) {
                    p.drawPixmap(0, 0, *previous);
                    p.setOpacity(backdrop.progress);
                }
                p.drawPixmap(0, 0, current);
                p.setOpacity(1);
            });
        }
    } else {
        for (Composed& c : m_composed) {
            c = Composed();
        }
        m_paintedAt.reset();
        m_panel.paint(p, key, size(), dpr, paintPanel);
    }
    p.setRenderHint(QPainter::Antialiasing);
    paintFeedback(p, shape);
}

qint64 EHGlassCard::heldPictureBytes() const
{
    qint64 bytes = m_panel.heldBytes();
    for (const Composed& c : m_composed) {
        bytes += pixmapBytes(c.picture);
    }
    return bytes;
}

QRegion EHGlassCard::opaqueCover(const QWidget* shell) const
{
    if (!shell || m_glassShell != shell || !isVisible() || graphicsEffect()) {
        return QRegion();
    }
    // The cut corners let what is behind show through; the rest of the rectangle is covered by
    // the composed cut of the page.
    return shownOn(this, shell, EHChamferBorder::solidRegion(rect(), m_style.cut));
}

QRegion EHGlassCard::fadeStepCover(const QWidget* shell) const
{
    const QRegion cover = opaqueCover(shell);
    if (cover.isEmpty() || !m_shadow || !m_shadow->isVisible()) {
        return cover;
    }
    return cover | shownOn(m_shadow, shell, QRegion(m_shadow->paintedRect()));
}

QRegion EHGlassCard::shownOn(const QWidget* widget, const QWidget* shell, const QRegion& area)
{
    QRect shown = widget->rect(); // what the ancestors up to the shell leave of it, in its coordinates
    QPoint origin;                // its origin in the current ancestor's coordinates
    for (const QWidget* w = widget; w != shell; w = w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || w->isWindow()) {
            return QRegion();
        }
        origin += w->pos();
        if (parent != shell && parent->graphicsEffect()) {
            return QRegion();
        }
        shown &= QRect(-origin, parent->size());
    }
    return area.intersected(shown).translated(origin);
}

EHShellScaffold* EHGlassCard::shell() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* shell = qobject_cast<EHShellScaffold*>(w)) {
            return shell;
        }
    }
    return nullptr;
}

const QPixmap& EHGlassCard::composed(const EHShellScaffold::GlassBackdrop& backdrop, const QPixmap& panel,
                                     const QPoint& offset, quint64 serial, const EHShellScaffold::GlassPage& page)
{
    const qint64 background = backdrop.background->cacheKey();
    const qreal dpr = devicePixelRatioF();
    const auto matches = [&](const Composed& c) {
        return c.serial == serial && c.offset == offset && c.size == size() && c.devicePixelRatio == dpr &&
               c.highlighted == m_highlighted && c.background == background && !c.picture.isNull();
    };
    for (const Composed& c : m_composed) {
        if (matches(c)) {
            return c.picture;
        }
    }
    // Two pictures: the current column's and the one fading out. Fill the slot that holds neither.
    const quint64 keep = serial == backdrop.currentSerial ? backdrop.previousSerial : backdrop.currentSerial;
    Composed& slot = m_composed[0].serial == keep && keep != 0 ? m_composed[1] : m_composed[0];
    ++m_composes;
    // The slot's picture is painted over again when it has the right size: no new memory per step.
    QPixmap composedPicture = std::move(slot.picture);
    if (composedPicture.size() != size() * dpr) {
        composedPicture = QPixmap(size() * dpr);
        composedPicture.fill(Qt::transparent); // which gives it an alpha channel for the corners
    }
    composedPicture.setDevicePixelRatio(dpr);
    {
        // The panel's cut of the page copied whole (the background, and the page's bands where the
        // column has rows), then its corners cleared: plain copies, where filling the shape
        // through a brush blends every pixel.
        QPainter p(&composedPicture);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        const QRect area(offset, size());
        p.save();
        p.translate(-offset);
        const QRegion rest = bandParts(page, area, [&](const QRect& part, const EHShellScaffold::GlassBand& band) {
            const qreal bandDpr = band.image.devicePixelRatio();
            p.drawImage(QRectF(part), band.image,
                        QRectF((QPointF(part.topLeft()) - band.origin) * bandDpr, QSizeF(part.size()) * bandDpr));
        });
        for (const QRect& r : rest) {
            backdrop.background->draw(p, r);
        }
        p.restore();
        p.setRenderHint(QPainter::Antialiasing);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        for (const QPolygonF& corner : EHChamferBorder::cornerTriangles(QRectF(rect()), m_style.cut)) {
            p.drawPolygon(corner);
        }
        p.setBrush(Qt::NoBrush);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawPixmap(0, 0, panel);
    }
    slot = Composed{serial, offset, size(), dpr, m_highlighted, background, std::move(composedPicture)};
    return slot.picture;
}

bool EHGlassCard::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        // A panel of a screen under another one (or of a tab not shown) keeps no pictures: a
        // composed cut of the page is as large as the panel, twice, and a screen of cards would
        // hold tens of megabytes it cannot show. The first frames after it is shown again make
        // them anew, as for a new screen.
        for (Composed& c : m_composed) {
            c = Composed();
        }
        m_panel.clear();
        m_paintedAt.reset();
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    default:
        break;
    }
    return handled;
}

void EHGlassCard::syncShadow()
{
    QWidget* parent = parentWidget();
    if (m_shadow && m_shadow->parentWidget() != parent) {
        delete m_shadow.data();
    }
    if (!parent || isWindow()) {
        return;
    }
    if (!m_shadow) {
        m_shadow = new EHGlassCardShadow(m_style, parent);
        m_shadow->setHidden(true);
    }
    m_shadow->follow(geometry());
    m_shadow->stackUnder(this);
    m_shadow->setHidden(isHidden());
}
