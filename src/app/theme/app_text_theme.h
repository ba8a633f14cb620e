#pragma once

#include "app/theme/app_text_style.h"

// The named text styles the screens use.
struct AppTextTheme {
    AppTextStyle displayLarge;
    AppTextStyle headlineMedium;
    AppTextStyle titleLarge;
    AppTextStyle bodyLarge;
    AppTextStyle bodyMedium;
    AppTextStyle labelLarge;
    AppTextStyle labelMedium;
};
