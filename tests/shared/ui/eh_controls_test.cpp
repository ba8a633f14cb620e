/*
 * Checks the shared buttons, badges, text fields, links, progress indicator, drop-down and text
 * widgets by driving them as a user would and reading back their state, size hints, accessibility
 * data or painted pixels. Each test builds its own widgets on the stack, so nothing carries over
 * from one test to the next. A slot whose name ends in _data fills a table, and QTest runs the
 * slot of the same name once per row, where QFETCH picks up the columns. Colour tests paint into
 * an image filled with a known backdrop, since the expected values include what shows through
 * translucent parts.
 */
#include "app/theme/app_theme.h"
#include "shared/ui/eh_accessible.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_dropdown.h"
#include "shared/ui/eh_progress_indicator.h"
#include "shared/ui/eh_status_badge.h"
#include "shared/ui/eh_text.h"
#include "shared/ui/eh_text_field.h"
#include "shared/ui/eh_text_link.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

// Lets the enum travel through the QVariant-based columns that addColumn and QFETCH use. The macro
// specialises a template of the global namespace, so it has to stay outside the anonymous one
// below.
Q_DECLARE_METATYPE(EHButtonVariant)

namespace {

// The empty render flags leave out the window background and child widgets that render() draws by
// default, so the image holds the widget's own painting over black. The fill has to come first
// because a new QImage has undefined contents.
QImage renderOverBlack(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

class ControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonWithoutActionIsDisabled_data()
    {
        QTest::addColumn<EHButtonVariant>("variant");
        QTest::addRow("primary") << EHButtonVariant::primary;
        QTest::addRow("ghost") << EHButtonVariant::ghost;
    }

    void buttonWithoutActionIsDisabled()
    {
        QFETCH(EHButtonVariant, variant);
        EHButton button(QStringLiteral("Войти"), variant);
        button.resize(240, 56);
        button.show();
        QVERIFY(!button.isEnabled());
        // No counter exists yet: this click only has to pass without trouble while there is no
        // action to run.
        QTest::mouseClick(&button, Qt::LeftButton);

        int runs = 0;
        // The action counts through a reference, so the later checks read the same variable: 1
        // after the enabled click, and still 1 after the click that follows clearing the action.
        button.setAction([&runs] { ++runs; });
        QVERIFY(button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);

        button.setAction({});
        QVERIFY(!button.isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(runs, 1);
    }

    void buttonLooks_data()
    {
        QTest::addColumn<EHButtonVariant>("variant");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("middle");
        const AppTheme& theme = AppTheme::dark();
        QTest::addRow("primary filled") << EHButtonVariant::primary << true << theme.palette.primary;
        // The ghost variant has no fill, so the black backdrop is expected in its middle even
        // though it is enabled.
        QTest::addRow("ghost outlined") << EHButtonVariant::ghost << true << QColor(Qt::black);
        // Disabled filled: light text colour at 12 % over black.
        QTest::addRow("primary disabled") << EHButtonVariant::primary << false << QColor(0x1D, 0x1C, 0x1B);
    }

    void buttonLooks()
    {
        QFETCH(EHButtonVariant, variant);
        QFETCH(bool, enabled);
        QFETCH(QColor, middle);
        // Without a label there is no glyph that could cover the centre pixel sampled below.
        EHButton button(QString(), variant);
        // Enabled follows from having an action, so the disabled row simply sets none.
        if (enabled) {
            button.setAction([] {});
        }
        button.resize(200, 56);
        const QImage image = renderOverBlack(button);
        const QColor centre = image.pixelColor(100, 28);
        // Blending and rounding can shift a channel slightly, so each may be off by up to 2; on
        // failure the colour actually found is printed.
        QVERIFY2(std::abs(centre.red() - middle.red()) <= 2 && std::abs(centre.green() - middle.green()) <= 2 &&
                     std::abs(centre.blue() - middle.blue()) <= 2,
                 qPrintable(centre.name()));
        // Rounded corners: the very corner pixel stays black.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    }

    void buttonMetrics()
    {
        EHButton plain(QStringLiteral("Создать аккаунт"));
        EHButton withIcon(QStringLiteral("Создать аккаунт"));
        withIcon.setIconName(QStringLiteral("person_add"));
        QCOMPARE(plain.sizeHint().height(), 56);
        // The two buttons differ only in the icon, so the difference is the width the icon adds,
        // 28, whatever font is in use.
        QCOMPARE(withIcon.sizeHint().width() - plain.sizeHint().width(), 18 + 10);
        QCOMPARE(plain.accessibleName(), QStringLiteral("Создать аккаунт"));

        // Expanded buttons take the spare width of a row; others keep their natural width.
        QWidget row;
        // The layout makes both buttons children of row, which deletes them when it goes out of
        // scope; no explicit delete is needed.
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* natural = new EHButton(QStringLiteral("Отмена"), EHButtonVariant::ghost);
        auto* expanded = new EHButton(QStringLiteral("Подтвердить"));
        expanded->setExpanded(true);
        layout->addWidget(natural);
        layout->addWidget(expanded);
        row.resize(900, 56);
        row.show();
        // Applies the layout at once instead of waiting for the event loop, so that the widths
        // below are final.
        layout->activate();
        QCOMPARE(natural->width(), natural->sizeHint().width());
        // With zero margins the 900 units are split into the natural button, one gap and the
        // expanded button. The gap is read from the layout because its default depends on the
        // style.
        QCOMPARE(expanded->width(), 900 - natural->width() - layout->spacing());
    }

    void badgeShowsValueInCapitals_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addRow("offline cache") << "Sync"
                                       << "Offline cache"
                                       << "Sync OFFLINE CACHE";
        // Upper-casing has to work beyond ASCII, while the dot, colon and digit come through
        // unchanged.
        QTest::addRow("cyrillic") << "Sync"
                                  << "Оффлайн · в очереди: 2"
                                  << "Sync ОФФЛАЙН · В ОЧЕРЕДИ: 2";
        QTest::addRow("empty value") << "API"
                                     << ""
                                     << "API ";
    }

    void badgeShowsValueInCapitals()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        EHStatusBadge badge(label, value);
        QCOMPARE(badge.shownText(), shown);
        QCOMPARE(badge.shownValue(), value.toUpper());
        // Read by a screen reader as the label, then the value.
        QCOMPARE(EHAccessible::spokenName(&badge), label);
        // The interface belongs to Qt's accessibility cache and must not be deleted here.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&badge);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        // The accessible value keeps its original case; the capitals exist only in what is shown.
        QCOMPARE(accessible->text(QAccessible::Value), value);
    }

    void badgeColoursAndInsets()
    {
        const AppTheme& theme = AppTheme::dark();
        EHStatusBadge badge(QStringLiteral("Sync"), QStringLiteral("Синхронизировано"));
        QCOMPARE(badge.valueColor(), theme.palette.primary);
        badge.setValueColor(theme.palette.queued);
        QCOMPARE(badge.valueColor(), QColor(0xD7A35D));
        // Passing nullopt drops the override, and the badge falls back to the theme's primary
        // colour.
        badge.setValueColor(std::nullopt);
        QCOMPARE(badge.valueColor(), theme.palette.primary);

        // Taken before the switch to compact, as both sizes come from the same badge. The sides
        // add up: 2 × (12 − 10) = 4 in width and 2 × (8 − 6) = 4 in height.
        const QSize regular = badge.sizeHint();
        badge.setCompact(true);
        const QSize compact = badge.sizeHint();
        // 12/8 against 10/6 on each side.
        QCOMPARE(regular.width() - compact.width(), 4);
        QCOMPARE(regular.height() - compact.height(), 4);

        // The pill's fill (black at 18 %) leaves the inside darker than a light backdrop.
        badge.resize(badge.sizeHint());
        QImage image(badge.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        badge.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
        // White under 18 % black comes to about 255 × 0.82 = 209, below the limit of 220. At x = 3
        // the sample lies in the left inset of 10, clear of the text.
        QVERIFY(qGray(image.pixel(3, badge.height() / 2)) < 220);
    }

    void textFieldObscuresPasswords()
    {
        EHTextField field(QStringLiteral("Password"));
        field.setPasswordMode(true);
        QVERIFY(field.isPasswordMode());
        field.resize(300, 64);
        field.show();
        QTest::keyClicks(&field, QStringLiteral("s3cret"));
        QCOMPARE(field.text(), QStringLiteral("s3cret"));
        // One bullet (U+2022) for each of the six typed characters; only the display is masked,
        // and text() still returns what was typed.
        QCOMPARE(field.displayText(), QString(6, QChar(0x2022)));
        QCOMPARE(field.accessibleName(), QStringLiteral("Password"));

        field.setPasswordMode(false);
        QCOMPARE(field.displayText(), QStringLiteral("s3cret"));
    }

    void textFieldLabelFloatsWithTextOrFocus()
    {
        QWidget host;
        auto* field = new EHTextField(QStringLiteral("Email"), &host);
        auto* other = new EHTextField(QStringLiteral("Имя"), &host);
        // Moved down so that the two fields do not lie on top of each other at the origin.
        other->move(0, 80);
        host.show();
        // Focus goes only to widgets of the active window.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        // Activating a window can already hand the focus to one of its fields, so it is placed on
        // the other field before the resting label is checked.
        other->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(other->hasFocus());
        QVERIFY(!field->isLabelFloating());
        field->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(field->hasFocus());
        QVERIFY(field->isLabelFloating());
        other->setFocus();
        QCoreApplication::processEvents();
        QVERIFY(!field->isLabelFloating());
        // The focus is still on the other field here, so the text alone has to raise the label,
        // and clearing it has to lower the label again.
        field->setText(QStringLiteral("a@b.c"));
        QVERIFY(field->isLabelFloating());
        field->clear();
        QVERIFY(!field->isLabelFloating());
        QCOMPARE(field->sizeHint().height(), AppTheme::dark().textField.height);
    }

    void textLinkRunsItsAction()
    {
        EHTextLink link(QStringLiteral("Создать аккаунт"));
        link.show();
        QVERIFY(!link.isEnabled());
        int runs = 0;
        link.setAction([&runs] { ++runs; });
        QVERIFY(link.isEnabled());
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(runs, 1);
        // Disabling by hand keeps the action in place, yet the click must not reach it.
        link.setEnabled(false);
        QTest::mouseClick(&link, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QCOMPARE(link.accessibleName(), QStringLiteral("Создать аккаунт"));
    }

    void progressAnimatesOnlyWhileShown()
    {
        QWidget host;
        host.resize(300, 300);
        auto* progress = new EHProgressIndicator(&host);
        progress->setGeometry(host.rect());
        QVERIFY(!progress->isAnimating());
        host.show();
        // Checked right after show(), with no event processing between, so the animation has to
        // start as part of being shown.
        QVERIFY(progress->isAnimating());
        // Drawn in the middle of the space it is given.
        const QImage image = host.grab().toImage();
        bool centred = false;
        // Which pixels are covered depends on the moment of the animation, so the 41 × 41 square
        // around the centre (150, 150) is searched until one clearly green pixel turns up.
        for (int dx = -20; dx <= 20 && !centred; ++dx) {
            for (int dy = -20; dy <= 20 && !centred; ++dy) {
                const QColor c = image.pixelColor(150 + dx, 150 + dy);
                centred = c.green() > 150 && c.red() < c.green();
            }
        }
        QVERIFY(centred);
        // Opposite corners must look alike, so the indicator has not been drawn into just one of
        // them.
        QCOMPARE(image.pixelColor(5, 5), image.pixelColor(295, 295));
        host.hide();
        QVERIFY(!progress->isAnimating());
    }

    // Turning the wheel over a drop-down while scrolling a form scrolls the form; the choice changes
    // by wheel only once the drop-down has the focus.
    void dropdownLeavesTheWheelToItsFormUntilFocused()
    {
        QScrollArea area;
        area.resize(300, 200);
        auto* form = new QWidget();
        form->setFixedSize(280, 1000);
        auto* dropdown = new EHDropdown(QStringLiteral("Класс"), form);
        dropdown->setGeometry(10, 10, 200, 40);
        for (const char* name : {"Воин", "Жрец", "Паладин"}) {
            dropdown->addEntry(QString::fromUtf8(name), QString::fromUtf8(name));
        }
        dropdown->choose(QStringLiteral("Воин"));
        auto* other = new QWidget(form);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(10, 60, 20, 20);
        // The scroll area takes ownership of the form, and with it the drop-down and the other
        // widget.
        area.setWidget(form);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        other->setFocus();

        // Sends one notch toward the user and returns whether the drop-down accepted it. Qt offers
        // an ignored wheel event to the parent, so a false result means the turn is left to the
        // form.
        const auto turnWheel = [dropdown] {
            const QPointF at(dropdown->rect().center());
            QWheelEvent wheel(at, dropdown->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(dropdown, &wheel);
            return wheel.isAccepted();
        };
        QVERIFY(!turnWheel());
        QCOMPARE(dropdown->chosenValue().toString(), QStringLiteral("Воин"));

        dropdown->setFocus();
        QVERIFY(turnWheel());
        // One notch moves the choice by one entry, from the first to the second.
        QCOMPARE(dropdown->chosenValue().toString(), QStringLiteral("Жрец"));
    }

    void textWrapsWithItsLineHeight()
    {
        const AppTextStyle body = AppTheme::dark().text.bodyMedium; // 14 × 1.45
        EHText text(QStringLiteral("Первая строка\nвторая строка"), body);
        QCOMPARE(text.lineCountForWidth(400), 2);
        // The total is rounded up once: 2 × 14 × 1.45 = 40.6 gives 41. Rounding each line of 20.3
        // up first would give 42.
        QCOMPARE(text.heightForWidth(400), int(std::ceil(2 * 14 * 1.45)));
        QVERIFY(text.lineCountForWidth(60) > 2);
        QCOMPARE(text.accessibleName(), QStringLiteral("Первая строка\nвторая строка"));
    }

    // A text keeps its painted picture: each change must show at the next paint, as a text made
    // with it from the start paints it.
    void textShowsEveryChange_data()
    {
        // The numbers select a case in the switch of textShowsEveryChange(). The last one, 5,
        // lands in the default branch, so a new row without its own case would silently test word
        // wrap again.
        QTest::addColumn<int>("change");
        QTest::addRow("text") << 0;
        QTest::addRow("colour") << 1;
        QTest::addRow("style") << 2;
        QTest::addRow("alignment") << 3;
        QTest::addRow("elide") << 4;
        QTest::addRow("wrap") << 5;
    }

    void textShowsEveryChange()
    {
        QFETCH(int, change);
        const AppTheme& theme = AppTheme::dark();
        // The starting state leaves room for each change to be visible: a long unwrapped line in
        // 150 units of width for eliding and wrapping, and spare height for the bottom alignment.
        const auto make = [&] {
            auto text =
                std::make_unique<EHText>(QStringLiteral("Длинная строка, которой мало места"), theme.text.bodyMedium);
            text->setWordWrap(false);
            text->resize(150, 60);
            return text;
        };
        const auto apply = [&](EHText& text) {
            switch (change) {
            case 0:
                text.setText(QStringLiteral("Другой текст"));
                break;
            case 1:
                text.setColor(QColor(220, 40, 40));
                break;
            case 2:
                text.setTextStyle(theme.text.titleLarge);
                break;
            case 3:
                text.setAlignment(Qt::AlignRight | Qt::AlignBottom);
                break;
            case 4:
                text.setElide(true);
                break;
            default:
                text.setWordWrap(true);
                break;
            }
        };
        const auto paint = [](EHText& text) {
            QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            text.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
            return image;
        };
        const std::unique_ptr<EHText> changed = make();
        const QImage drawn = paint(*changed);
        // Both paints must come before the change; otherwise no kept picture would exist that
        // could go stale.
        const QImage before = paint(*changed); // from its picture, made at this second paint
        QCOMPARE(before, drawn);
        apply(*changed);
        // This text gets the change before its first paint, so it has no older picture to show and
        // can serve as the reference.
        const std::unique_ptr<EHText> fresh = make();
        apply(*fresh);
        const QImage expected = paint(*fresh);
        // Without this check a setter that does nothing would pass, because both texts would still
        // look the same.
        QVERIFY(expected != before); // the change shows at all
        QCOMPARE(paint(*changed), expected);
        // Painted twice because the first paint after a change and the later one from the kept
        // picture can take different paths, and both must match.
        QCOMPARE(paint(*changed), expected);
    }
};

// Supplies a main() that creates the QApplication the widgets need and runs the slots. The moc
// output is included after it because a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
QTEST_MAIN(ControlsTest)
#include "eh_controls_test.moc"
