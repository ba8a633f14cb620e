/*
 * Turns the JSON body of the update check into a struct, strictly: a missing or null text or size
 * stays empty, while one value of the wrong type throws and no struct is returned.
 */
#include "core/update/app_update_info.h"

#include "core/errors/app_exception.h"
#include "core/json/json_read.h"

namespace {

std::optional<QString> text(const Json& json, std::string_view key)
{
    return jsonread::strictText(jsonread::member(json, key), key);
}

std::optional<qint64> integer(const Json& json, std::string_view key)
{
    const Json& value = jsonread::member(json, key);
    if (value.is_null()) {
        return std::nullopt;
    }
    // 12 passes, but 12.0 is refused although it is whole, because it is stored as a real number.
    if (value.is_number_integer() || value.is_number_unsigned()) {
        return jsonread::toInt(value);
    }
    throw JsonTypeError(
        QStringLiteral("expected an integer in '%1', found %2")
            .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), QString::fromUtf8(value.type_name())));
}

} // namespace

AppUpdateInfo AppUpdateInfo::fromJson(const Json& json)
{
    // Checked first because member reads a non-object as an empty one, which would pass for a
    // valid "no update" answer.
    if (!json.is_object()) {
        throw JsonTypeError(QStringLiteral("expected an object as the update answer, found %1")
                                .arg(QString::fromUtf8(json.type_name())));
    }
    AppUpdateInfo info;
    info.updateAvailable = jsonread::flag(jsonread::member(json, "update_available"));
    info.latestVersion = text(json, "latest_version");
    info.currentVersion = text(json, "current_version");
    info.isForce = jsonread::flag(jsonread::member(json, "is_force"));
    info.releaseNotes = text(json, "release_notes");
    info.downloadUrl = text(json, "download_url");
    info.fileName = text(json, "file_name");
    info.fileSize = integer(json, "file_size");
    return info;
}
