#pragma once

#include "core/json/json.h"

#include <QList>
#include <QString>

#include <optional>

// One character of the roster as the backend lists it. Missing or null keys read as the defaults
// below; further keys of the server (its "version"...) are not kept.
//
// "id" and "level" are read leniently (an integer as is, another number truncated toward zero, a
// text parsed as a decimal integer, anything else 0). The text keys are strict: a present value that
// is neither text nor null fails the whole read with a JsonTypeError.
struct CharacterListItem {
    qint64 id = 0;
    QString name = QStringLiteral("Безымянный персонаж");
    qint64 level = 0;
    QString className = QStringLiteral("Класс");
    QString raceName = QStringLiteral("Раса");
    QString status = QStringLiteral("completed");
    // Exactly as the server sent it; the list screen reads a built-in avatar number out of it.
    std::optional<QString> avatar;

    bool operator==(const CharacterListItem& other) const = default;

    // A character whose creation in the wizard is finished: the status, in any case, is "completed".
    [[nodiscard]] bool isCompleted() const;

    // One element of the list answer; anything but an object is a JsonTypeError.
    [[nodiscard]] static CharacterListItem fromJson(const Json& json);
    // The list answer {"characters": [...]} in the server's order. A missing or null "characters" is
    // an empty list; a "characters" that is not an array, or a body that is not an object, is a
    // JsonTypeError.
    [[nodiscard]] static QList<CharacterListItem> listFromJson(const Json& body);
};
