#pragma once

// How an EHButton is drawn: `primary` filled, `ghost` outlined.
enum class EHButtonVariant { primary, ghost };
