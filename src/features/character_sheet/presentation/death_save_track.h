#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>

class EHText;
class SheetMarkButton;

// One death-save track: its title and count, and three round marks numbered 1 to 3. Mark n is filled
// in the track's colour when the count is n or more. Tapping mark n asks for the count n − 1 when it
// is filled, otherwise n.
class DeathSaveTrack : public QWidget {
    Q_OBJECT
public:
    DeathSaveTrack(const QString& name, const QString& title, const QColor& color, std::function<void(qint64)> onCount,
                   QWidget* parent = nullptr);

    void setCount(qint64 count);
    [[nodiscard]] qint64 count() const { return m_count; }
    // Mark n, from 1.
    [[nodiscard]] SheetMarkButton* mark(int n) const { return m_marks.value(n - 1); }

    static constexpr int markCount = 3;

private:
    EHText* m_countText;
    QList<SheetMarkButton*> m_marks;
    std::function<void(qint64)> m_onCount;
    qint64 m_count = 0;
};
