/*
 * The base class is built first, so the text is read before the warning is moved.
 */
#include "features/character_sheet/application/equipment_warning_exception.h"

EquipmentWarningException::EquipmentWarningException(EquipmentWarning warning)
    : MessageException(warning.itemName + QStringLiteral(": ") + warning.missingProficiency)
    , m_warning(std::move(warning))
{
}
