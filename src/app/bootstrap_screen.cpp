#include "app/bootstrap_screen.h"

#include "app/app_scope.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor PageColor(0x07, 0x10, 0x15);
const QColor PrimaryColor(0x93, 0xE2, 0xD5);

// TODO(theme): replace with the shared progress indicator and frame the page with EHShellScaffold
// once they exist; until then a dark page with a turning arc stands in for both.
class TurningArc : public QWidget {
public:
    explicit TurningArc(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("bootstrapProgress"));
        setAccessibleName(QStringLiteral("bootstrapProgress"));
        setFixedSize(40, 40);
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this]() {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    // Turns only while shown: under another route it would repaint for nothing.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PrimaryColor, 4.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

BootstrapScreen::BootstrapScreen(AppScope& scope, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(scope) // the shell's log background will observe the scope's log feed
    setObjectName(QStringLiteral("bootstrapScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, PageColor);
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new TurningArc(this), 0, Qt::AlignCenter);
}
