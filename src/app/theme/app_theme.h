#pragma once

#include "app/theme/app_palette.h"
#include "app/theme/app_styles.h"
#include "app/theme/app_text_theme.h"

class QApplication;

// The application's one theme (dark brightness): the palette, the named text styles and a style
// per component kind. Built once; components keep references to its styles.
class AppTheme {
public:
    [[nodiscard]] static const AppTheme& dark();

    // Gives standard Qt widgets (dialogs, scroll bars, menus, tooltips) the same dark colours and the
    // body font, so that anything not custom-painted still fits.
    void applyTo(QApplication& app) const;

    AppPalette palette;
    AppTextTheme text;

    AppCardRoleStyle cardRole;
    EHGlassCardStyle glassCard;
    EHCardStyle card;
    EHChoiceCardStyle choiceCard;
    EHButtonStyle primaryButton;
    EHButtonStyle ghostButton;
    EHStatusBadgeStyle statusBadge;
    EHTextFieldStyle textField;
    EHTextLinkStyle textLink;
    EHProgressIndicatorStyle progressIndicator;
    EHShellStyle shell;

private:
    AppTheme();
};
