#pragma once

#include "shared/ui/eh_glass_card.h"

class EHStatusBadge;
class QVBoxLayout;

// One section of the sheet: a glass card with a large title, an optional badge at the right of the
// title, and the section's content below.
class SheetSectionCard : public EHGlassCard {
    Q_OBJECT
public:
    explicit SheetSectionCard(const QString& title, QWidget* parent = nullptr);

    // Shows `label`/`value` as a badge beside the title.
    EHStatusBadge* setBadge(const QString& label, const QString& value);
    [[nodiscard]] EHStatusBadge* badge() const { return m_badge; }
    // The column the section's content goes in.
    [[nodiscard]] QVBoxLayout* body() const { return m_body; }
    [[nodiscard]] const QString& title() const { return m_title; }

private:
    QString m_title;
    QWidget* m_header = nullptr;
    EHStatusBadge* m_badge = nullptr;
    QVBoxLayout* m_body = nullptr;
};
