#include "core/storage/data_protector.h"

#include "core/storage/data_protector_dpapi.h"
#include "core/storage/data_protector_secret_box.h"

bool DataProtector::isProtected(const QString& text)
{
    return text.startsWith(QLatin1String("enc:"));
}

std::shared_ptr<DataProtector> DataProtector::createDefault()
{
#ifdef Q_OS_WIN
    return std::make_shared<DataProtectorDpapi>();
#else
    return std::make_shared<DataProtectorSecretBox>(DataProtectorSecretBox::defaultKeyFilePath());
#endif
}
