/*
 * Builds the data and the surrounding widgets for showing a single wizard step outside the real
 * wizard. The step data is put together as JSON, partly from records of the SRD catalogue and
 * partly from fixed text, and then goes through WizardScreenData::fromJson. The catalogue is read
 * once per process and shared by the helpers that look records up, so a caller with its own file
 * must pass the path before anything else asks for data. The frame is separate from the data: it
 * takes a ready form, or none, and wraps it in a card on a scrolling shell page.
 */
#include "wizard_forms_sample.h"

#include "sample_shell.h"

#include "app/theme/app_theme.h"
#include "core/json/json_read.h"
#include "features/character_wizard/presentation/character_wizard_screen.h"
#include "features/character_wizard/presentation/wizard_step_form.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_scroll_area.h"
#include "shared/ui/eh_shell_scaffold.h"
#include "shared/ui/eh_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdlib>

namespace wizardsample {

namespace {

// The shared data folder sits beside the project ("../shared/data"), or beside the folder of
// worktrees the project is checked out in.
QString defaultCataloguePath()
{
    // Each pass goes up before it looks, so the project folder itself is not searched. From
    // /w/trees/app the candidates lie under /w/trees, then /w, then /; the loop ends after four
    // steps or when there is no parent left.
    QDir folder(QStringLiteral(EMBERHALL_PROJECT_DIR));
    for (int level = 0; level < 4 && folder.cdUp(); ++level) {
        const QString candidate = folder.filePath(QStringLiteral("shared/data/srd-5.1-definitions.json"));
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    // Nothing was found: the usual place is returned anyway, so that the error printed by
    // catalogue() names a path the reader can act on.
    return QStringLiteral(EMBERHALL_PROJECT_DIR "/../shared/data/srd-5.1-definitions.json");
}

// Asks for the catalogue without a path, so if this is the first use, the default file is loaded
// and stays for the whole run.
const Json& list(const char* name)
{
    return jsonread::member(catalogue(), name);
}

// The first record of a catalogue list whose name is `name`; an empty object when there is none.
Json named(const char* listName, const QString& name)
{
    // Names are compared exactly, case included, and the first match in catalogue order wins. The
    // record is returned as a copy, so callers may change it freely.
    for (const Json& record : list(listName)) {
        if (jsonread::strictTextOr(jsonread::member(record, "name"), QString()) == name) {
            return record;
        }
    }
    return Json::object();
}

// Cuts a catalogue record down to the three fields that a selectable entry of the features step
// carries.
Json option(const Json& record)
{
    return Json{{"id", jsonread::member(record, "id")},
                {"name", jsonread::member(record, "name")},
                {"description", jsonread::member(record, "description")}};
}

// An item offered as one of several options: id and name side by side, unlike concreteItem(),
// which nests the name under "item".
Json itemOption(const QString& name)
{
    const Json item = named("items", name);
    return Json{{"id", jsonread::member(item, "id")}, {"name", jsonread::member(item, "name")}};
}

// An item given outright with its count. The id stands beside the nested "item" object as
// "item_id", not inside it.
Json concreteItem(const QString& name, int count)
{
    const Json item = named("items", name);
    return Json{{"item", {{"name", jsonread::member(item, "name")}}},
                {"item_id", jsonread::member(item, "id")},
                {"count", count}};
}

Json features()
{
    Json required = Json::array();
    for (const char* name : {"Second Wind", "Fighting Style"}) {
        required.push_back(option(named("features", QString::fromLatin1(name))));
    }
    // Starts as an array rather than a null value, so the JSON holds an empty list if no feature
    // matches.
    Json styles = Json::array();
    for (const Json& feature : list("features")) {
        const QString name = jsonread::strictTextOr(jsonread::member(feature, "name"), QString());
        // The colon and space matter: the plain "Fighting Style" feature, already among the
        // required ones, does not match, while the single styles that start with this prefix do.
        if (name.startsWith(QLatin1String("Fighting Style: "))) {
            styles.push_back(option(feature));
        }
    }
    Json groups = Json::array();
    groups.push_back({{"group", "Боевой стиль"}, {"options", styles}});
    return Json{{"required_features", required}, {"selectable_feature_groups", groups}};
}

// Walks the skill list once and fills both choices: the class list gets only the ids the Fighter
// record allows, the race list gets every skill. Both keep the catalogue's order, and a skill can
// stand in both.
Json skills()
{
    const Json fighter = named("classes", QStringLiteral("Fighter"));
    Json classSkills = Json::array();
    Json raceSkills = Json::array();
    const Json& from = jsonread::member(fighter, "select_skills_from");
    for (const Json& skill : list("skills")) {
        // The attribute must be text in the catalogue, because get<std::string>() throws on a
        // value of another type.
        const Json entry = {{"id", jsonread::member(skill, "id")},
                            {"name", jsonread::member(skill, "name")},
                            {"description", "Проверки " + jsonread::member(skill, "attribute").get<std::string>()}};
        if (std::find(from.begin(), from.end(), jsonread::member(skill, "id")) != from.end()) {
            classSkills.push_back(entry);
        }
        // Half-elves pick any two skills.
        raceSkills.push_back(entry);
    }
    return Json{{"class_skills", classSkills},
                {"race_skills", raceSkills},
                {"class_skills_count", jsonread::member(fighter, "skills_count")},
                {"race_skills_count", 2}};
}

Json abilities()
{
    Json labels = Json::object();
    // The element type of the list is deduced from the first entry, so only that one spells out
    // std::pair; the bare braces after it convert to the same type.
    for (const auto& [key, name] : {std::pair{"STR", "Сила"},
                                    {"DEX", "Ловкость"},
                                    {"CON", "Телосложение"},
                                    {"INT", "Интеллект"},
                                    {"WIS", "Мудрость"},
                                    {"CHA", "Харизма"}}) {
        labels[key] = name;
    }
    // The recommended scores are fixed here, six different values from 8 to 15, while the bonuses
    // come from the Half-Elf record, the race the skills step also assumes.
    return Json{{"abilities", labels},
                {"recommended", {{"STR", 15}, {"DEX", 13}, {"CON", 14}, {"INT", 8}, {"WIS", 12}, {"CHA", 10}}},
                {"bonuses", jsonread::member(named("races", QStringLiteral("Half-Elf")), "ability_bonuses")}};
}

// Keeps the whole record of each spell of the level, in catalogue order. A level with no spells
// gives an entry with an empty list.
Json spellLevel(qint64 level)
{
    Json spells = Json::array();
    for (const Json& spell : list("spells")) {
        if (jsonread::toInt(jsonread::member(spell, "level")) == level) {
            spells.push_back(spell);
        }
    }
    return Json{{"level", level}, {"spells", spells}};
}

Json componentLabels()
{
    return Json{{"verbal", "В"}, {"somatic", "С"}, {"material", "М"}};
}

// Covers the three group types in one screen: "fixed" with items simply given, "choice" with one
// entry out of several, and "choice_group" with one bundle out of several. An entry is either a
// concrete item or a list of options with a count.
Json inventory()
{
    Json groups = Json::array();
    groups.push_back({{"type", "fixed"}, {"entries", {concreteItem(QStringLiteral("Explorer's Pack"), 1)}}});
    Json armour = Json::array();
    armour.push_back(concreteItem(QStringLiteral("Chain Mail"), 1));
    // This alternative is itself a choice: taking it instead of the Chain Mail still leaves one of
    // two items to pick.
    armour.push_back({{"options", {itemOption(QStringLiteral("Leather Armor")), itemOption(QStringLiteral("Longbow"))}},
                      {"count", 1}});
    groups.push_back({{"type", "choice"}, {"entries", armour}});
    Json martial = Json::array();
    for (const Json& item : list("items")) {
        // Both tests are needed, since the subtype number is read only as a subtype of weapons.
        // The matches become the option list used three times in the bundles below.
        if (jsonread::strictTextOr(jsonread::member(item, "type"), QString()) == QLatin1String("weapon") &&
            jsonread::toInt(jsonread::member(item, "subtype")) == 2) {
            martial.push_back({{"id", jsonread::member(item, "id")}, {"name", jsonread::member(item, "name")}});
        }
    }
    Json bundles = Json::array();
    bundles.push_back({{"label", "Воинское оружие и щит"},
                       {"entries", {{{"options", martial}, {"count", 1}}, concreteItem(QStringLiteral("Shield"), 1)}}});
    // The same list appears twice as separate entries, so each of the two weapons is picked on its
    // own.
    bundles.push_back({{"label", "Два воинских оружия"},
                       {"entries", {{{"options", martial}, {"count", 1}}, {{"options", martial}, {"count", 1}}}}});
    groups.push_back({{"type", "choice_group"}, {"entries", bundles}});
    return Json{{"groups", groups}, {"money", {{"cp", 0}, {"sp", 15}, {"gp", 10}}}};
}

Json languages()
{
    Json selectable = Json::array();
    // Ids 1 and 2 belong to the fixed languages below, so the 14 selectable ones run from 3 to 16
    // without a clash.
    int id = 3;
    for (const char* name :
         {"Эльфийский", "Гигантский", "Гномий", "Гоблинский", "Полуросликов", "Орочий", "Бездны", "Небесный",
          "Драконий", "Глубинная речь", "Инфернальный", "Первичный", "Сильван", "Подземный"}) {
        selectable.push_back({{"id", id++}, {"name", name}});
    }
    return Json{{"fixed_languages", {{{"id", 1}, {"name", "Общий"}}, {{"id", 2}, {"name", "Дварфийский"}}}},
                {"selectable_languages", selectable},
                {"selectable_count", 1}};
}

Json background()
{
    Json alignments = Json::array();
    // Ids follow the order of the names, from 1 to 9. The current "alignment_id" of 2 therefore
    // means the second name; reordering the list would change the preselected alignment.
    int id = 1;
    for (const char* name :
         {"Законно-добрый", "Нейтрально-добрый", "Хаотично-добрый", "Законно-нейтральный", "Нейтральный",
          "Хаотично-нейтральный", "Законно-злой", "Нейтрально-злой", "Хаотично-злой"}) {
        alignments.push_back({{"id", id++}, {"name", name}});
    }
    // The saved answers mix filled texts with an empty one ("bonds") and a null one ("flaws"), so
    // the form meets both kinds of blank field.
    return Json{{"alignments", alignments},
                {"current",
                 {{"alignment_id", 2},
                  {"background", "Солдат"},
                  {"personality_traits", "Всегда вежлив и почтителен."},
                  {"ideals", "Ответственность."},
                  {"bonds", ""},
                  {"flaws", nullptr}}}};
}

} // namespace

// The static is initialised by the first call, and only that call's path counts; later calls
// return the same object whatever they pass. The reference stays valid until the program ends.
const Json& catalogue(const QString& path)
{
    static const Json definitions = [&path] {
        const QString file = path.isEmpty() ? defaultCataloguePath() : path;
        QFile in(file);
        // Without the catalogue there is nothing to show or time, so the program ends here with
        // code 2 instead of going on with empty forms.
        if (!in.open(QIODevice::ReadOnly)) {
            QTextStream(stderr) << "cannot read " << file << Qt::endl;
            std::exit(2);
        }
        // Malformed JSON makes parse() throw. The static then stays uninitialised, and the next
        // call would run the lambda again.
        const Json whole = Json::parse(in.readAll().toStdString());
        return jsonread::asMap(jsonread::member(whole, "definitions"));
    }();
    return definitions;
}

// Gives the spells step one level with all its spells and room for `limit` of them. With level 2
// and limit 1, as the benchmark asks, a single pick fills the level.
WizardScreenData spellsOfLevel(qint64 level, qint64 limit)
{
    return WizardScreenData::fromJson(Json{{"type", "spells"},
                                           {"data",
                                            {{"spell_levels", {spellLevel(level)}},
                                             {"spells_count", {{{"level", level}, {"count", limit}}}},
                                             {"component_labels", componentLabels()}}}});
}

// Picks the sample data by step type. A type not named here gets the background data but keeps its
// own name in "type", so a misspelt one is not reported.
WizardScreenData screenFor(const QString& type)
{
    Json data;
    if (type == QLatin1String("features")) {
        data = features();
    } else if (type == QLatin1String("skills")) {
        data = skills();
    } else if (type == QLatin1String("abilities")) {
        data = abilities();
    } else if (type == QLatin1String("spells")) {
        Json cantrips = spellLevel(0);
        Json first = spellLevel(1);
        // Shortens the lists to the first 6 cantrips and the first 8 spells of level 1. The
        // catalogue must hold at least that many, because the start of the erased range may not
        // lie past the end; with exactly 6 or 8 the range is empty and nothing is removed.
        cantrips["spells"].erase(cantrips["spells"].begin() + 6, cantrips["spells"].end());
        first["spells"].erase(first["spells"].begin() + 8, first["spells"].end());
        data = Json{{"spell_levels", {cantrips, first}},
                    {"spells_count", {{{"level", 0}, {"count", 3}}, {{"level", 1}, {"count", 2}}}},
                    {"component_labels", componentLabels()}};
    } else if (type == QLatin1String("inventory")) {
        data = inventory();
    } else if (type == QLatin1String("characteristics")) {
        // These values are plain literals: this step, like languages and background, does not read
        // the catalogue.
        data = Json{{"suggested",
                     {{"armor", 16},
                      {"hit_points", 12},
                      {"initiative", 1},
                      {"passive_perception", 11},
                      {"save_throw_difficulty", 0},
                      {"speed", 30}}}};
    } else if (type == QLatin1String("languages")) {
        data = languages();
    } else {
        data = background();
    }
    return WizardScreenData::fromJson(Json{{"type", toStd(type)}, {"data", data}});
}

// Nests page, scroll area, column, card and body inside a shell that has no parent, so the caller
// owns the shell and deletes it. `form` may be null.
EHShellScaffold* frame(AppLogController& log, const QString& type, WizardStepForm* form, int width, int height)
{
    const AppTheme& theme = AppTheme::dark();
    auto* shell = new EHShellScaffold(&log);
    auto* page = new QWidget();
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(12, 12, 12, 12);
    auto* scroll = new EHScrollArea();
    scroll->setObjectName(QStringLiteral("sampleScroll"));
    auto* column = new QWidget();
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("sampleStepCard"));
    card->setHighlighted(true);
    card->setInset(20);
    auto* body = new QWidget();
    // The benchmark finds the body by this name to add its form later, so the name must stay the
    // same in both places.
    body->setObjectName(QStringLiteral("sampleStepBody"));
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    bodyLayout->addWidget(new EHText(wizardlabels::stepLabel(type), theme.text.headlineMedium));
    auto* subtitle =
        new EHText(CharacterWizardScreen::stepSubtitle(type), theme.text.bodyMedium.withColor(theme.palette.mutedText));
    bodyLayout->addWidget(subtitle);
    // With no form the body ends after the subtitle. The benchmark relies on this to build the
    // frame first and time only the form that it then adds to the body's layout.
    if (form) {
        bodyLayout->addWidget(form);
    }
    card->setContent(body);
    columnLayout->addWidget(card);
    // Takes up the spare height, so a card shorter than the window stays at the top at its own
    // height.
    columnLayout->addStretch(1);
    scroll->setContent(column);
    pageLayout->addWidget(scroll);
    shell->setContent(page);
    shell->resize(width, height);
    return shell;
}

} // namespace wizardsample
