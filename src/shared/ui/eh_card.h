#pragma once

#include "shared/ui/eh_glass_card.h"

class EHCardHeaderLayout;
class EHText;
class QVBoxLayout;

// A titled glass panel: a header (title over subtitle, with an optional trailing item beside it on
// wide cards or under it on narrow ones), 18 units of space, then the content.
class EHCard : public EHGlassCard {
    Q_OBJECT
public:
    explicit EHCard(const QString& title = QString(), const QString& subtitle = QString(), QWidget* parent = nullptr,
                    const EHCardStyle& style = AppTheme::dark().card);

    void setTitle(const QString& title);
    [[nodiscard]] QString title() const;
    void setSubtitle(const QString& subtitle);
    [[nodiscard]] QString subtitle() const;

    // The card takes ownership; a previous trailing item is deleted. Null removes it.
    void setTrailing(QWidget* trailing);
    [[nodiscard]] QWidget* trailing() const;
    // The card takes ownership; a previous body is deleted.
    void setBody(QWidget* body);
    [[nodiscard]] QWidget* body() const { return m_body; }

    // True when the card, at its current width, puts the trailing item beside the header.
    [[nodiscard]] bool isWide() const;

    [[nodiscard]] EHText* titleLabel() const { return m_title; }
    [[nodiscard]] EHText* subtitleLabel() const { return m_subtitle; }

protected:
    void insetChanged() override;

private:
    void updateWideThreshold();

    EHCardStyle m_cardStyle;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    EHCardHeaderLayout* m_header = nullptr;
    EHText* m_title = nullptr;
    EHText* m_subtitle = nullptr;
    QPointer<QWidget> m_body;
};
