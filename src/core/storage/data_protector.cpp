/*
 * Recognises protected text by its leading marker alone, without decoding the rest.
 */
#include "core/storage/data_protector.h"

bool DataProtector::isProtected(const QString& text)
{
    return text.startsWith(QLatin1String("enc:"));
}
