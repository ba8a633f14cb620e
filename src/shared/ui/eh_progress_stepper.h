#pragma once

#include "app/theme/app_theme.h"

#include <QList>
#include <QString>
#include <QWidget>

class EHHorizontalScrollRegion;

enum class EHProgressStepState { completed, active, pending };

struct EHProgressStep {
    QString label;
    EHProgressStepState state = EHProgressStepState::pending;

    friend bool operator==(const EHProgressStep&, const EHProgressStep&) = default;
};

// How one state of a step is drawn.
struct EHProgressStepLook {
    QColor dot;
    QColor line;
    AppTextStyle label;
    QColor glow; // transparent: none
};

struct EHProgressStepperStyle {
    int nodeWidth = 112;
    int gap = 12;
    qreal dotSize = 12;
    qreal lineWidth = 1;
    int lineGap = 6;   // between the dot and its line
    int labelGap = 10; // between the dot row and the label
    int padding = 14;  // above and below, room for the active dot's glow
    qreal glowBlur = 14;
    qreal glowSpread = 1;
    int scrollMs = 280;
    EHProgressStepLook completed;
    EHProgressStepLook active;
    EHProgressStepLook pending;

    [[nodiscard]] static EHProgressStepperStyle fromTheme(const AppTheme& theme);
    [[nodiscard]] const EHProgressStepLook& look(EHProgressStepState state) const;
};

// The step indicator of multi-step screens: a sideways-scrolling row of nodes, each a dot, a line
// to the node's edge and the step's label under them. After it is first shown and after every
// change of its steps, it scrolls so that the active step (the last step when none is active)
// stands in the middle when it can.
class EHProgressStepper : public QWidget {
    Q_OBJECT
public:
    explicit EHProgressStepper(QWidget* parent = nullptr,
                               EHProgressStepperStyle style = EHProgressStepperStyle::fromTheme(AppTheme::dark()));

    void setSteps(const QList<EHProgressStep>& steps);
    [[nodiscard]] const QList<EHProgressStep>& steps() const { return m_steps; }
    [[nodiscard]] const EHProgressStepperStyle& stepperStyle() const { return m_style; }
    [[nodiscard]] EHHorizontalScrollRegion* scrollRegion() const { return m_region; }

    // The step scrolled to: the first active one, else the last; -1 without steps.
    [[nodiscard]] int focusIndex() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleScrollToActive();
    void scrollToActive();

    EHProgressStepperStyle m_style;
    QList<EHProgressStep> m_steps;
    EHHorizontalScrollRegion* m_region;
    QWidget* m_strip;
    bool m_scrollPending = false;
};
