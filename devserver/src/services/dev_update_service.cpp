/*
 * Compares a client's version with the configured offer and resolves download names to files on
 * disk. check builds the download URL from the archive's file name, and downloadFile later matches
 * that same name, so the two must keep deriving it alike. The offer is fixed at construction,
 * while the files are looked at on each request.
 */
#include "services/dev_update_service.h"

#include "services/dev_field_errors.h"

#include <algorithm>
#include <cctype>
#include <vector>

using namespace devjson;

namespace {

// Collects each run of digits and treats everything else as a separator: "0.5.5+14" gives 0, 5, 5,
// 14. A current of -1 means no run is open, which keeps a real 0 apart from an empty gap.
std::vector<std::int64_t> versionNumbers(const std::string& version)
{
    std::vector<std::int64_t> numbers;
    std::int64_t current = -1;
    for (const char c : version) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            current = (current < 0 ? 0 : current) * 10 + (c - '0');
            // Capping at every digit keeps the next multiplication far inside 64 bits, however
            // long the run is.
            if (current > 1000000000) {
                current = 1000000000;
            }
        } else if (current >= 0) {
            numbers.push_back(current);
            current = -1;
        }
    }
    if (current >= 0) {
        numbers.push_back(current);
    }
    return numbers;
}

} // namespace

DevUpdateService::DevUpdateService(std::optional<DevUpdateOffer> offer)
    : m_offer(std::move(offer))
{
}

bool DevUpdateService::isNewer(const std::string& candidate, const std::string& current)
{
    auto a = versionNumbers(candidate);
    auto b = versionNumbers(current);
    // Padding with zeros makes "0.5" equal to "0.5.0"; unpadded, the longer list would count as
    // newer. The first differing number decides: "0.10.0" beats "0.5.6" because 10 is greater than
    // 5. Text without digits compares as all zeros.
    const auto size = std::max(a.size(), b.size());
    a.resize(size, 0);
    b.resize(size, 0);
    return a > b;
}

Json DevUpdateService::check(const std::optional<std::string>& platform, const std::optional<std::string>& version,
                             const std::string& apiBaseUrl) const
{
    DevFieldErrors errors;
    if (!platform || trimmed(*platform).empty()) {
        errors.add("platform", "Укажите платформу.");
    }
    if (!version || trimmed(*version).empty()) {
        errors.add("version", "Укажите версию приложения.");
    }
    // Must come before the dereferences below, which rely on both parameters being present.
    errors.throwIfAny();

    const std::string current = trimmed(*version);
    const bool forPlatform = m_offer && asciiLower(trimmed(*platform)) == asciiLower(m_offer->platform);
    if (!forPlatform || !isNewer(m_offer->version, current)) {
        // A client on the offer's platform that is already up to date still gets latest_version;
        // without a matching offer it is null.
        return Json{
            {"update_available", false},  {"latest_version", forPlatform ? Json(m_offer->version) : Json(nullptr)},
            {"current_version", current}, {"is_force", false},
            {"release_notes", nullptr},   {"download_url", nullptr},
            {"file_name", nullptr},       {"file_size", nullptr}};
    }
    // With an error code, an unreadable archive gives a null file_size instead of an exception.
    std::error_code error;
    const auto size = std::filesystem::file_size(m_offer->archive, error);
    const std::string fileName = m_offer->archive.filename().string();
    return Json{{"update_available", true},
                {"latest_version", m_offer->version},
                {"current_version", current},
                {"is_force", m_offer->force},
                {"release_notes", m_offer->notes.empty() ? Json(nullptr) : Json(m_offer->notes)},
                {"download_url", apiBaseUrl + "/app/updates/" + fileName},
                {"file_name", fileName},
                {"file_size", error ? Json(nullptr) : Json(static_cast<std::int64_t>(size))}};
}

std::optional<std::filesystem::path> DevUpdateService::downloadFile(const std::string& fileName) const
{
    if (!m_offer) {
        return std::nullopt;
    }
    const std::string archiveName = m_offer->archive.filename().string();
    std::filesystem::path file;
    // The requested name is only compared, not joined into a path; any name but these two yields
    // nothing.
    if (fileName == archiveName) {
        file = m_offer->archive;
    } else if (fileName == archiveName + ".sig") {
        file = m_offer->archive.string() + ".sig";
    } else {
        return std::nullopt;
    }
    std::error_code error;
    // Also covers an offer that has no signature file beside its archive.
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    return file;
}
