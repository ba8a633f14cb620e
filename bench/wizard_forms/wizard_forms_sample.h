#pragma once

#include "core/json/json.h"
#include "features/character_wizard/domain/character_wizard_models.h"

#include <QString>

class AppLogController;
class EHShellScaffold;
class WizardStepForm;

// Screen data for each of the eight step forms, as a server would send it for a half-elf fighter or a
// wizard, built from the SRD catalogue (../shared/data/srd-5.1-definitions.json), and a frame that
// shows a form as the wizard does: on the shell, in the highlighted step card under the step's title.
namespace wizardsample {

// The SRD catalogue's "definitions"; the program stops with a message when the file cannot be read.
[[nodiscard]] const Json& catalogue(const QString& path = QString());

// The screen of `type` ("features", "skills", ... "background") filled from the catalogue.
[[nodiscard]] WizardScreenData screenFor(const QString& type);
// A spells screen with every spell of `level` in the catalogue and room for `limit` of them.
[[nodiscard]] WizardScreenData spellsOfLevel(qint64 level, qint64 limit);

// The shell at `width` × `height` holding the step card with `form` (if any; it may be added later to
// the layout of the card's "sampleStepBody") in a scroll area; the caller owns the shell.
[[nodiscard]] EHShellScaffold* frame(AppLogController& log, const QString& type, WizardStepForm* form, int width,
                                     int height);

} // namespace wizardsample
