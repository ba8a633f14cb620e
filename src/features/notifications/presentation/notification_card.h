#pragma once

#include "features/notifications/domain/notification_item.h"
#include "shared/ui/eh_card.h"

#include <QHash>

#include <functional>
#include <memory>

class EHClickable;
class EHText;

// One notification of the inbox: title by type, the time it happened, the envelope (closed while
// unread), the body with an arrow when it leads somewhere. Unread cards are highlighted, read ones
// faded. The whole card is tappable.
class NotificationCard : public EHCard {
    Q_OBJECT
public:
    explicit NotificationCard(const NotificationItem& item, QWidget* parent = nullptr);

    [[nodiscard]] const NotificationItem& item() const { return m_item; }
    // Run on a tap; the action stops with `receiver`.
    void setOnOpen(const QObject* receiver, std::function<void()> action);
    void tap();

    // Room the body text gets beside its arrow (if any) when the card is `width` units wide.
    [[nodiscard]] int bodyTextWidth(int width) const;

private:
    NotificationItem m_item;
    EHClickable* m_click;
};

// The height a notification card takes at a width, found without building the card, so that the
// inbox knows the height of thousands of cards when it only builds those in view. A card is its
// fixed parts (measured once per kind and width on a card that is never shown) plus its body text.
class NotificationCardHeights {
public:
    NotificationCardHeights();
    ~NotificationCardHeights();

    // `bodyAdvance`, when given, holds the body's width on one line, or a negative value for "not
    // known yet", which is then filled in: a list measured at many widths keeps it per row.
    [[nodiscard]] int heightFor(const NotificationItem& item, int width, qreal* bodyAdvance = nullptr);

private:
    struct Fixed {
        int heightWithOneLine = 0; // the card's height with a one-line body
        int textWidth = 0;         // room for the body text
    };
    // By kind and width.
    QHash<quint64, Fixed> m_fixed;
    // Measures bodies that might wrap; never shown.
    std::unique_ptr<EHText> m_text;
    int m_lineHeight = 0;
};
