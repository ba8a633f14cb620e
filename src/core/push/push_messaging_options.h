#pragma once

#include <QString>
#include <QStringList>

// The client options that identify this program's project with the push-messaging service. They are
// build settings (EMBERHALL_PUSH_* in the build configuration), never values written in the code.
struct PushMessagingOptions {
    QString apiKey;            // the service's key, 39 characters
    QString appId;             // "<project number>:<platform kind>:<application hash>"
    QString messagingSenderId; // the project number, 12 digits
    QString projectId;
    QString authDomain;    // a host name derived from the project id
    QString storageBucket; // a host name derived from the project id
    QString measurementId;

    bool operator==(const PushMessagingOptions& other) const = default;

    // The options this build was configured with.
    [[nodiscard]] static PushMessagingOptions builtIn();

    // True when no option is set: the build has no push-messaging project.
    [[nodiscard]] bool isUnset() const;
    // What is wrong with a set of options, one text per fault; empty when they can be used.
    [[nodiscard]] QStringList problems() const;
};
