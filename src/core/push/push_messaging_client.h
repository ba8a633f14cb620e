#pragma once

#include "core/push/push_messaging_options.h"

#include <qcoro/qcorotask.h>

#include <optional>

// This program's side of the outside push-messaging service. Its one operation is initialisation
// with the built-in client options, which the program entry awaits before the first screen; nothing
// else of the service is used on the desktop.
class PushMessagingClient {
public:
    enum class Status {
        NotInitialized,
        // Initialised without options: this build has no push-messaging project, so push delivery
        // stays off. Not a fault.
        Unconfigured,
        Ready,
    };

    // Takes the options for the default application. Options with faults fail with a StateFailure
    // naming each fault, and the client stays uninitialised. Initialising again with the same options
    // completes at once; with other options it fails, the first ones staying in force.
    QCoro::Task<> initializeApp(PushMessagingOptions options = PushMessagingOptions::builtIn());

    [[nodiscard]] Status status() const noexcept { return m_status; }
    [[nodiscard]] bool isInitialized() const noexcept { return m_status != Status::NotInitialized; }
    [[nodiscard]] const std::optional<PushMessagingOptions>& options() const noexcept { return m_options; }

private:
    Status m_status = Status::NotInitialized;
    std::optional<PushMessagingOptions> m_options;
};
