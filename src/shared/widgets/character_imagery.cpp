/*
 * Maps class names to emblem assets and avatar indexes to race portraits. Both tables are built on
 * first use and then only read. The functions return asset names and do not check that the
 * pictures exist.
 */
#include "shared/widgets/character_imagery.h"

#include <QHash>

namespace {

// Flattens the rows into one hash entry per spelling, so several keys share an asset. Keys must be
// written in lower case without outer spaces, because classIconAsset() brings its input to that
// form.
const QHash<QString, QString>& classIcons()
{
    static const QHash<QString, QString> table = [] {
        const struct {
            const char* stem;
            std::initializer_list<const char*> keys;
        } rows[] = {
            {"artificer", {"artificer", "изобретатель"}},
            {"barbarian", {"barbarian", "варвар"}},
            {"bard", {"bard", "бард"}},
            {"cleric", {"cleric", "жрец", "клирик"}},
            {"druid", {"druid", "друид"}},
            {"fighter", {"fighter", "воин", "боец"}},
            {"monk", {"monk", "монах"}},
            {"paladin", {"paladin", "паладин"}},
            {"ranger", {"ranger", "следопыт", "рейнджер"}},
            {"rogue", {"rogue", "плут", "вор"}},
            {"sorcerer", {"sorcerer", "чародей"}},
            {"warlock", {"warlock", "колдун", "чернокнижник"}},
            {"wizard", {"wizard", "волшебник", "маг"}},
        };
        QHash<QString, QString> out;
        for (const auto& row : rows) {
            const QString asset = QStringLiteral("icons/classes/%1.png").arg(QLatin1String(row.stem));
            for (const char* key : row.keys) {
                // The Russian keys are multi-byte text in the source, so they need UTF-8 decoding;
                // the stems are plain ASCII.
                out.insert(QString::fromUtf8(key), asset);
            }
        }
        return out;
    }();
    return table;
}

} // namespace

std::optional<QString> classIconAsset(const QString& className)
{
    // " Жрец " becomes "жрец" and finds "icons/classes/cleric.png". Partial names do not match.
    const auto found = classIcons().constFind(className.toLower().trimmed());
    if (found == classIcons().constEnd()) {
        return std::nullopt;
    }
    return *found;
}

const std::array<LocalAvatarOption, localAvatarCount>& localAvatarOptions()
{
    // Race keys and picture stems as the assets are named; three stems are spelled unlike their
    // race ("ghnome", "owlyn", "tifling") and stay so, since stored characters refer to them.
    static const std::array<LocalAvatarOption, localAvatarCount> options = [] {
        // The order of the rows decides the index of each portrait, so inserting or moving a race
        // changes which picture an existing index selects.
        const struct {
            const char* race;
            const char* stem;
        } races[] = {
            {"human", "human"},   {"elf", "elf"},     {"dwarf", "dwarf"},     {"gnome", "ghnome"},
            {"tabaxi", "tabaxi"}, {"owlin", "owlyn"}, {"kenku", "kenku"},     {"dragonborn", "dragonborn"},
            {"panda", "panda"},   {"orc", "orc"},     {"halfelf", "halfelf"}, {"tiefling", "tifling"},
        };
        // Twelve races with two pictures each fill the 24 places exactly. The loops do not check
        // the array bound, so localAvatarCount must change together with the rows.
        std::array<LocalAvatarOption, localAvatarCount> out;
        int index = 0;
        for (const auto& race : races) {
            // The index is twice the row position plus n - 1: "dwarf" is row 2, so its second
            // picture, "icons/races/dwarf_2.png", has index 5.
            for (int n = 1; n <= 2; ++n, ++index) {
                out[size_t(index)] = LocalAvatarOption{
                    index, QStringLiteral("icons/races/%1_%2.png").arg(QLatin1String(race.stem)).arg(n),
                    QString::fromLatin1(race.race)};
            }
        }
        return out;
    }();
    return options;
}

std::optional<QString> avatarAssetByIndex(int index)
{
    // The range is checked before the cast, since a negative index would turn into a huge unsigned
    // one.
    if (index < 0 || index >= localAvatarCount) {
        return std::nullopt;
    }
    return localAvatarOptions()[size_t(index)].assetPath;
}
