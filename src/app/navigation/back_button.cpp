/*
 * Builds the shared back button; the overload taking a screen adds the action to it.
 */
#include "app/navigation/back_button.h"

#include "app/navigation/navigator.h"
#include "shared/ui/eh_button.h"

EHButton* makeBackButton(const QString& objectName)
{
    auto* back = new EHButton(QStringLiteral("Назад"), EHButtonVariant::ghost);
    back->setObjectName(objectName);
    back->setIconName(QStringLiteral("arrow_back"));
    return back;
}

EHButton* makeBackButton(QWidget* screen, const QString& objectName)
{
    EHButton* back = makeBackButton(objectName);
    // The navigator is looked up at the click, so the screen may be built before it is placed on
    // one.
    back->setAction(screen, [screen] {
        if (Navigator* navigator = Navigator::of(screen)) {
            navigator->pop();
        }
    });
    return back;
}
