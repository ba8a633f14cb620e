#pragma once

#include <QString>

// Why equipping an item needs the player's confirmation: the character lacks the proficiency.
struct EquipmentWarning {
    QString itemName;
    // "оружие без владения" or "броня без владения".
    QString missingProficiency;

    bool operator==(const EquipmentWarning&) const = default;
};
