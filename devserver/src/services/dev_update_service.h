#pragma once

#include "dev_json.h"
#include "dev_server_options.h"

#include <filesystem>
#include <optional>
#include <string>

// The update check: no update unless the server was started with an offer; with one, an update
// for the offer's platform whenever the asking version is older. The archive (and a detached
// signature beside it, named like the archive plus ".sig", when present) is served from
// "/app/updates/" + its file name.
class DevUpdateService {
public:
    explicit DevUpdateService(std::optional<DevUpdateOffer> offer);

    // `apiBaseUrl` is the address the client reached the API under, for the download URL.
    [[nodiscard]] Json check(const std::optional<std::string>& platform, const std::optional<std::string>& version,
                             const std::string& apiBaseUrl) const;
    // The file to serve for a download name: the archive or its signature; nothing otherwise.
    [[nodiscard]] std::optional<std::filesystem::path> downloadFile(const std::string& fileName) const;

    // Compares dotted versions by their numbers ("0.5.5+14" < "0.5.6" < "0.10.0").
    [[nodiscard]] static bool isNewer(const std::string& candidate, const std::string& current);

private:
    std::optional<DevUpdateOffer> m_offer;
};
