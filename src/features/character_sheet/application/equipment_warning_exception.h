#pragma once

#include "core/errors/app_exception.h"
#include "features/character_sheet/domain/equipment_warning.h"

// Raised by CharacterSheetController::toggleEquipment to ask the player for a confirmation: the
// character is not proficient with the item. The caller asks and calls again with `confirm` true.
// Its text is the item's name and the missing proficiency ("Длинный меч: оружие без владения").
class EquipmentWarningException : public MessageException {
public:
    explicit EquipmentWarningException(EquipmentWarning warning);

    [[nodiscard]] const EquipmentWarning& warning() const noexcept { return m_warning; }

private:
    EquipmentWarning m_warning;
};
