/*
 * Turns the program's arguments into server options, or into a single error message. A loop reads
 * the arguments from left to right, checks each value as it comes and stops at the first error.
 * Rules that span several options, such as those for the offered update, wait until the loop is
 * over, so the options may come in any order. The options are meant for use only when the result
 * has neither an error nor the help flag.
 */
#include "dev_command_line.h"

#include "dev_json.h"
#include "services/dev_auth_service.h"

#include <functional>
#include <map>
#include <optional>

using namespace devjson;

namespace {

// Both bounds are inclusive. Text that is no number and a number out of range give the same empty
// result, so the caller's one message has to cover both.
std::optional<std::int64_t> boundedNumber(const std::string& text, std::int64_t min, std::int64_t max)
{
    const auto number = parseInteger(text);
    if (!number || *number < min || *number > max) {
        return std::nullopt;
    }
    return number;
}

// "EMAIL:PASSWORD" or "EMAIL:PASSWORD:NAME"; the password may not contain a colon.
std::optional<DevDemoAccount> demoAccount(const std::string& text, std::string& error)
{
    const auto first = text.find(':');
    if (first == std::string::npos) {
        error = "--demo-account expects EMAIL:PASSWORD[:NAME]";
        return std::nullopt;
    }
    const auto second = text.find(':', first + 1);
    DevDemoAccount account;
    account.email = DevAuthService::normalizedEmail(text.substr(0, first));
    account.password = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    // Without a second colon the name is the part of the address before the @. A second colon with
    // only blanks after it gives an empty name, which is refused below.
    account.name = second == std::string::npos ? account.email.substr(0, account.email.find('@'))
                                               : trimmed(text.substr(second + 1));
    if (!DevAuthService::isValidEmail(account.email)) {
        error = "--demo-account: not an e-mail address: " + account.email;
        return std::nullopt;
    }
    // Counts code points, not bytes: eight Cyrillic letters are enough, although four of them
    // already take eight bytes.
    if (utf8Length(account.password) < 8) {
        error = "--demo-account: the password of " + account.email + " needs at least 8 characters";
        return std::nullopt;
    }
    if (account.name.empty()) {
        error = "--demo-account: empty name for " + account.email;
        return std::nullopt;
    }
    return account;
}

} // namespace

// Two dots in a row are refused anywhere in the name, not only as a folder: "app-1.2.zip" passes,
// "app..zip" does not. An empty name is refused too.
bool DevCommandLine::isPlainFileName(const std::string& name)
{
    if (name.empty() || name.find("..") != std::string::npos) {
        return false;
    }
    return name.find_first_of("/\\\"%&|<>^:") == std::string::npos;
}

// The defaults and option names are plain text here, not read from DevServerOptions or parse(), so
// a change there has to be repeated in this text.
std::string DevCommandLine::usage()
{
    return R"(Usage: emberhall-devserver [options]

The local Emberhall backend. Listens on 127.0.0.1 only; the API is under /api.

  --data DIR                  folder of the database (default: $XDG_DATA_HOME/emberhall-devserver
                              or ~/.local/share/emberhall-devserver)
  --port N                    port to listen on (default 8787; 0 picks a free one)
  --demo-account E:P[:NAME]   demo account seeded on the first start (repeatable; replaces the
                              defaults demo@emberhall.local:demo12345 and
                              master@emberhall.local:master12345)
  --no-demo                   seed no demo accounts
  --catalogue FILE            rules catalogue to serve and build characters from (a definitions
                              file of schema version 1; default: the built-in demo catalogue)
  --update-version V          offer an update to version V through /app/check-update
  --update-archive FILE       the update archive (required with --update-version)
  --update-notes TEXT         release notes of the offered update
  --update-force              mark the offered update as mandatory
  --update-platform P         platform the update is for (default windows)
  --threads N                 request worker threads (default 16)
  --max-body-bytes N          largest accepted request body (default 1048576)
  -h, --help                  show this text
)";
}

// Reports bad input through Result::error. On an error the options may be half filled, since
// values read before it have already been stored.
DevCommandLine::Result DevCommandLine::parse(const std::vector<std::string>& arguments)
{
    Result result;
    auto& options = result.options;
    bool demoGiven = false;
    bool noDemo = false;
    // Optional, so that an option given with an empty value still counts as given:
    // "--update-notes=" without a version is an error, not ignored.
    std::optional<std::string> updateVersion;
    std::optional<std::string> updateArchive;
    std::optional<std::string> updateNotes;
    std::optional<std::string> updatePlatform;
    bool updateForce = false;

    // Stopping once an error is set keeps the first message from being overwritten by a later one.
    for (std::size_t index = 0; index < arguments.size() && result.error.empty(); ++index) {
        std::string name = arguments[index];
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign only, so "--update-notes=a=b" gives the value "a=b". An
        // argument that does not start with two dashes is left whole.
        if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // Gives the text after the equals sign or else takes the next argument, whatever it starts
        // with. Taking it moves `index` on, so a branch may call this only once. When nothing is
        // left it sets the error, which ends the loop.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (index + 1 >= arguments.size()) {
                result.error = name + " needs a value";
                return std::nullopt;
            }
            return arguments[++index];
        };

        if (name == "-h" || name == "--help") {
            result.help = true;
        } else if (name == "--no-demo") {
            noDemo = true;
        } else if (name == "--update-force") {
            updateForce = true;
        } else if (name == "--data") {
            if (const auto v = value()) {
                if (v->empty()) {
                    result.error = "--data needs a folder";
                } else {
                    options.dataDir = *v;
                }
            }
        } else if (name == "--port") {
            if (const auto v = value()) {
                // 0 is within the range because it asks for a free port.
                if (const auto port = boundedNumber(*v, 0, 65535)) {
                    options.port = static_cast<int>(*port);
                } else {
                    result.error = "--port expects a number from 0 to 65535";
                }
            }
        } else if (name == "--threads") {
            if (const auto v = value()) {
                if (const auto threads = boundedNumber(*v, 1, 256)) {
                    options.threads = static_cast<int>(*threads);
                } else {
                    result.error = "--threads expects a number from 1 to 256";
                }
            }
        } else if (name == "--max-body-bytes") {
            if (const auto v = value()) {
                // The upper bound is 67108864, the number spelled out in the message below; the
                // two must be changed together.
                if (const auto bytes = boundedNumber(*v, 1024, 64 * 1024 * 1024)) {
                    options.maxBodyBytes = static_cast<std::size_t>(*bytes);
                } else {
                    result.error = "--max-body-bytes expects a number from 1024 to 67108864";
                }
            }
        } else if (name == "--demo-account") {
            if (const auto v = value()) {
                // The first account given drops the defaults; later ones are added to it.
                if (!demoGiven) {
                    options.demoAccounts.clear();
                    demoGiven = true;
                }
                // demoAccount() writes its message straight into result.error, so a refused
                // account also ends the loop.
                if (auto account = demoAccount(*v, result.error)) {
                    options.demoAccounts.push_back(*account);
                }
            }
        } else if (name == "--catalogue") {
            if (const auto v = value()) {
                // With an error_code the file check answers false for an unreadable path instead
                // of throwing.
                std::error_code error;
                if (v->empty() || !std::filesystem::is_regular_file(*v, error)) {
                    result.error = "catalogue file not found: " + *v;
                } else {
                    // Made absolute so that the path keeps its meaning if the working directory
                    // changes later.
                    options.catalogueFile = std::filesystem::absolute(*v);
                }
            }
        } else if (name == "--update-version") {
            // This and the other update values are only collected here and judged after the loop.
            // If an option is repeated, the last value counts.
            updateVersion = value();
        } else if (name == "--update-archive") {
            updateArchive = value();
        } else if (name == "--update-notes") {
            updateNotes = value();
        } else if (name == "--update-platform") {
            updatePlatform = value();
        } else {
            result.error = "unknown option " + name;
        }
    }
    // Help skips the checks that follow, so "--help --update-force" is not an error.
    if (!result.error.empty() || result.help) {
        return result;
    }
    // Done after the loop so that --no-demo wins over --demo-account wherever it stands.
    if (noDemo) {
        options.demoAccounts.clear();
    }

    if (!updateVersion && (updateArchive || updateNotes || updatePlatform || updateForce)) {
        result.error = "the --update-* options need --update-version";
        return result;
    }
    if (updateVersion) {
        if (trimmed(*updateVersion).empty()) {
            result.error = "--update-version needs a version";
            return result;
        }
        if (!updateArchive) {
            result.error = "--update-version needs --update-archive";
            return result;
        }
        const std::filesystem::path archive = *updateArchive;
        std::error_code error;
        if (!std::filesystem::is_regular_file(archive, error)) {
            result.error = "update archive not found: " + archive.string();
            return result;
        }
        // Only the last part of the path is checked; the folders above it may contain these
        // characters.
        if (!isPlainFileName(archive.filename().string())) {
            result.error = "the update archive's file name must not contain \" % & | < > ^ : or ..";
            return result;
        }
        // Built only after the checks have passed, so options.update is not touched by a refused
        // offer. Without --update-platform the offer keeps its own default platform.
        DevUpdateOffer offer;
        offer.version = trimmed(*updateVersion);
        offer.archive = std::filesystem::absolute(archive);
        offer.notes = updateNotes.value_or("");
        offer.force = updateForce;
        if (updatePlatform) {
            offer.platform = trimmed(*updatePlatform);
        }
        options.update = offer;
    }
    return result;
}
