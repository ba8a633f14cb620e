#pragma once

#include "app/app_scope.h"
#include "core/json/json.h"

#include <QMap>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// What the character sheet needs to be shown outside the program: a composition root with a signed-in
// session whose files live in a temporary folder, and a local backend that serves sample characters
// and takes every queued command without accepting it (so optimistic changes stay on screen).
namespace sheetsample {

class SampleBackend : public QTcpServer {
public:
    SampleBackend();
    void setCharacter(qint64 id, Json character) { m_characters.insert(id, std::move(character)); }
    [[nodiscard]] QString baseUrl() const;

private:
    void answer(QTcpSocket* socket);
    QMap<qint64, Json> m_characters;
};

struct Sample {
    SampleBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;

    Sample();
    ~Sample();
};

// A wizard with every section: skills, features, attacks, cantrips, known spells and used slots,
// inventory, languages, money and every background text.
[[nodiscard]] Json caster(qint64 id);
// A fighter in armour with weapons, one of them outside the fighter's proficiencies.
[[nodiscard]] Json fighter(qint64 id);
// A character of 20 class levels with 400 spells and 300 inventory entries.
[[nodiscard]] Json large(qint64 id);

// Fills the log with lines of every kind.
void fillLog(AppLogController& log, int count);

} // namespace sheetsample
