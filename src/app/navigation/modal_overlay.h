#pragma once

#include "app/navigation/modal_options.h"
#include "app/navigation/result_completer.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// One modal surface over the navigator's pages: a dim barrier filling the navigator with a dialog
// centred on it or a bottom sheet sliding in from its lower edge. The overlay swallows every click
// meant for the pages below, and Tab and Shift+Tab cycle through its own controls only, so the
// keyboard cannot reach the covered pages either. It finishes once, with a result; then it hides,
// gives the focus back to the control that had it before, and deletes itself.
class ModalOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Kind { dialog, bottomSheet };

    // Takes ownership of `surface` (reparented into the overlay).
    ModalOverlay(Kind kind, QWidget* surface, QWidget* parent);
    ~ModalOverlay() override;

    static ModalOverlay* dialog(QWidget* surface, const DialogOptions& options, QWidget* parent);
    static ModalOverlay* bottomSheet(QWidget* content, const BottomSheetOptions& options, QWidget* parent);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // The dialog, or the sheet's content.
    [[nodiscard]] QWidget* surface() const { return m_surface; }
    [[nodiscard]] ResultCompleter& completer() noexcept { return m_completer; }
    [[nodiscard]] bool isFinished() const noexcept { return m_finished; }

    // Completes the overlay's result with `result`, hides it and deletes it later. Later calls do nothing.
    void finish(QVariant result);
    // The user's way out (barrier click, escape key): finishes without an answer when allowed.
    void dismiss();
    // Whether dismiss() may close the overlay; a dialog turns it off while it must not be left.
    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    [[nodiscard]] bool isDismissible() const noexcept { return m_dismissible; }

    // The overlay that holds `widget`, or null.
    [[nodiscard]] static ModalOverlay* containing(const QWidget* widget);

    static constexpr int slideMilliseconds = 220;

Q_SIGNALS:
    void finished(ModalOverlay* overlay);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    [[nodiscard]] QRect surfaceGeometry() const;

    Kind m_kind;
    QPointer<QWidget> m_surface;     // the dialog, or the sheet's content
    QPointer<QWidget> m_returnFocus; // what had the focus before the overlay opened
    QWidget* m_frame = nullptr;      // what is placed: the dialog itself, or the sheet frame
    bool m_dismissible = true;
    std::optional<double> m_heightFactor;
    double m_maxHeightFactor = 1.0;
    bool m_finished = false;
    ResultCompleter m_completer;
    QVariantAnimation m_slide;
};
