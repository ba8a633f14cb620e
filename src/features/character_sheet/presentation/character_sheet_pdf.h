#pragma once

#include "features/character_sheet/domain/character_detail.h"

#include <QString>

class QPdfWriter;

// The character sheet printed on A4: dark text on white with thin rules and section headings, in the
// theme's own faces (embedded in the file, so Cyrillic reads everywhere). It holds every section the
// sheet screen shows: the header, combat values, abilities with saving throws, skills, attacks,
// spells with their slots, features, inventory with what is equipped, money and the background
// texts, and numbers its pages in the footer. Long texts wrap and continue on the next page.
//
// It draws with no widget, from the character alone, so it works offline from whatever character the
// sheet holds.
class CharacterSheetPdf {
public:
    explicit CharacterSheetPdf(CharacterDetail character);

    // Writes the document to `path`. The file is replaced only once the whole document has been
    // written; on failure the previous file (if any) is left as it was, and errorString() says why.
    [[nodiscard]] bool write(const QString& path);
    [[nodiscard]] const QString& errorString() const { return m_error; }
    // Pages of the last document written or rendered.
    [[nodiscard]] int pageCount() const { return m_pages; }

    // Lays the sheet out into a writer whose device is already open; returns the number of pages.
    int render(QPdfWriter& writer);

    // The character's name made safe as a file name on every system, with ".pdf"; a name with
    // nothing usable in it gives "Персонаж.pdf".
    [[nodiscard]] static QString fileNameFor(const QString& characterName);
    // That file name in the user's documents folder.
    [[nodiscard]] static QString defaultPathFor(const QString& characterName);

private:
    CharacterDetail m_character;
    QString m_error;
    int m_pages = 0;
};
