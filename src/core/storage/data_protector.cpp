#include "core/storage/data_protector.h"

#include "core/storage/data_protector_secret_box.h"

bool DataProtector::isProtected(const QString& text)
{
    return text.startsWith(QLatin1String("enc:"));
}

std::shared_ptr<DataProtector> DataProtector::createDefault()
{
    // A DPAPI protector for Windows belongs here, chosen under Q_OS_WIN; until it exists every
    // platform uses the key-file protector.
    return std::make_shared<DataProtectorSecretBox>(DataProtectorSecretBox::defaultKeyFilePath());
}
