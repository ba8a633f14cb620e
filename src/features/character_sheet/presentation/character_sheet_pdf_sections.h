#pragma once

#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/pdf_sheet_blocks.h"

#include <QList>
#include <QPair>
#include <QString>

// The sections of the printed sheet, in the order the sheet screen shows them: the header (name,
// race, classes, level, experience, alignment, level-ups), combat values, abilities with saving
// throws, skills, attacks, spells with their slots, features, inventory, money and the background
// texts. A section with nothing to show is left out, except the first three.
class CharacterSheetPdfSections {
public:
    CharacterSheetPdfSections(const CharacterDetail& character, PdfPageFlow& flow);

    // Places every section on the flow, from where its cursor stands.
    void print();

private:
    void header();
    void combat();
    void abilities();
    void skills();
    void attacks();
    void spells();
    void features();
    void inventory();
    void money();
    void background();
    // The labelled texts of the background section, each only when the character has it.
    [[nodiscard]] QList<QPair<QString, QString>> backgroundRows() const;

    [[nodiscard]] qreal mm(qreal v) const { return m_blocks.mm(v); }
    [[nodiscard]] qreal left() const { return m_blocks.left(); }
    [[nodiscard]] qreal width() const { return m_blocks.width(); }

    const CharacterDetail& m_c;
    PdfPageFlow& m_flow;
    PdfSheetBlocks m_blocks;
};
