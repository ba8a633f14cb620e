#pragma once

#include <QColor>
#include <QWidget>

class EHText;

// A labelled bar of the sheet's header (health, experience): the label at the left and the value
// text at the right over a thin bar filled to a fraction in its colour, and an optional note below.
class LabeledProgressBar : public QWidget {
    Q_OBJECT
public:
    LabeledProgressBar(const QString& label, const QColor& color, QWidget* parent = nullptr);

    // `fraction` is clamped to 0 … 1.
    void setValue(const QString& valueText, qreal fraction);
    // An empty note hides it.
    void setNote(const QString& note);

    [[nodiscard]] QString valueText() const;
    [[nodiscard]] qreal fraction() const { return m_fraction; }
    [[nodiscard]] QString note() const;
    [[nodiscard]] bool hasNote() const;

private:
    class Track;
    EHText* m_value;
    EHText* m_note;
    Track* m_track;
    qreal m_fraction = 0;
};
