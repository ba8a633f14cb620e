// Renders every class emblem and race portrait onto one contact sheet, through the widgets that
// show them in the program (EHClassIcon, EHCharacterAvatar), at the sizes the screens use and at a
// large size, so the whole set can be judged side by side. It asserts nothing.
// Usage: imagery_contact_sheet [output folder]; by default the build folder's "screenshots".

#include "app/theme/app_theme.h"
#include "shared/ui/eh_character_avatar.h"
#include "shared/ui/eh_class_icon.h"
#include "shared/ui/eh_text.h"
#include "shared/widgets/character_imagery.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// Each entry is used twice: as the key given to EHClassIcon and as the caption under the emblem.
// The order here is the order in the row.
const char* const classNames[] = {"artificer", "barbarian", "bard",  "cleric",   "druid",   "fighter", "monk",
                                  "paladin",   "ranger",    "rogue", "sorcerer", "warlock", "wizard"};

// Returns a label without a parent; the layout it is added to hands it to that layout's widget,
// which then deletes it. With wrapping off the text keeps to one line.
QWidget* caption(const QString& text, const AppTextStyle& style)
{
    auto* label = new EHText(text, style);
    label->setWordWrap(false);
    return label;
}

// Builds one row of emblems, one cell per entry of classNames. The row comes back without a parent
// and is owned by the sheet once its layout takes it.
QWidget* emblemSection(qreal diameter, bool named)
{
    const AppTheme& theme = AppTheme::dark();
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(named ? 18 : 12);
    for (const char* name : classNames) {
        auto* cell = new QWidget();
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new EHClassIcon(QString::fromLatin1(name), diameter), 0, Qt::AlignHCenter);
        if (named) {
            column->addWidget(caption(QString::fromLatin1(name), theme.text.labelMedium), 0, Qt::AlignHCenter);
        }
        layout->addWidget(cell);
    }
    // The stretch takes the spare width when the sheet is wider than this row, so the emblems stay
    // packed to the left.
    layout->addStretch(1);
    return row;
}

// Lays out one cell per local avatar option, `columns` to a row. `columns` must not be zero,
// because the cell position is found by dividing by it.
QWidget* portraitGrid(qreal width, int columns, bool named)
{
    const AppTheme& theme = AppTheme::dark();
    auto* grid = new QWidget();
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(named ? 16 : 8);
    layout->setVerticalSpacing(named ? 12 : 8);
    for (const LocalAvatarOption& option : localAvatarOptions()) {
        auto* cell = new QWidget();
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* avatar = new EHCharacterAvatar();
        // Only the width is set here; the section captions in main name the height that goes with
        // it, 200 for 150 and 53 for 40.
        avatar->setFrameWidth(width);
        avatar->setAvatarIndex(option.index);
        column->addWidget(avatar, 0, Qt::AlignHCenter);
        if (named) {
            column->addWidget(
                caption(QStringLiteral("%1 · %2").arg(option.index).arg(option.raceKey), theme.text.labelMedium), 0,
                Qt::AlignHCenter);
        }
        // The cell follows the option's own index, not its turn in the loop: with 8 columns, index
        // 10 goes to row 1, column 2. A gap in the indexes leaves an empty cell.
        layout->addWidget(cell, option.index / columns, option.index % columns);
    }
    return grid;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const AppTheme& theme = AppTheme::dark();
    theme.applyTo(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);

    QWidget sheet;
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, theme.palette.background);
    sheet.setPalette(palette);
    sheet.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&sheet);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(14);
    layout->addWidget(caption(QStringLiteral("Class emblems · 72 and 40"), theme.text.titleLarge));
    layout->addWidget(emblemSection(72, true));
    layout->addWidget(emblemSection(40, false));
    layout->addSpacing(10);
    layout->addWidget(caption(QStringLiteral("Race portraits · 150 × 200"), theme.text.titleLarge));
    // Eight frames of 150 with seven gaps of 16 take 1312 pixels; the small grid below fits 24
    // frames of 40 with gaps of 8 into 1144.
    layout->addWidget(portraitGrid(150, 8, true));
    layout->addSpacing(10);
    layout->addWidget(caption(QStringLiteral("Race portraits · 40 × 53"), theme.text.titleLarge));
    layout->addWidget(portraitGrid(40, 24, false));
    // The size hint covers all sections only once they are in the layout, so this comes after the
    // last addWidget.
    sheet.resize(sheet.sizeHint());
    sheet.show();
    // Lets the events posted by show() be handled before the picture is taken.
    QCoreApplication::processEvents();

    const QString path = QDir(folder).filePath(QStringLiteral("imagery_contact_sheet.png"));
    // The ".png" suffix selects the image format. A failed save, for example into a folder that
    // cannot be written, gives exit code 1.
    const bool saved = sheet.grab().save(path);
    QTextStream(stdout) << (saved ? "wrote " : "failed to write ") << path << Qt::endl;
    return saved ? 0 : 1;
}
