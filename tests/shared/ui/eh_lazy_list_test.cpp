#include "shared/ui/eh_lazy_list.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace {

// A list of `count` labelled rows in a shown host; remembers which rows were built.
struct Fixture {
    QWidget host;
    EHLazyList* list = new EHLazyList(&host);
    std::vector<int> built;

    explicit Fixture(int count, int viewHeight = 400)
    {
        list->setRowBuilder([this](int i) {
            built.push_back(i);
            auto* row = new QLabel(QStringLiteral("row %1").arg(i));
            row->setObjectName(QStringLiteral("row%1").arg(i));
            return row;
        });
        list->setOverscan(0);
        list->setGeometry(0, 0, 300, viewHeight);
        host.resize(300, viewHeight);
        host.show();
        list->setCount(count);
        QCoreApplication::processEvents();
    }

    // The built rows whose widget intersects the viewport.
    [[nodiscard]] QList<int> visibleRows() const
    {
        QList<int> rows;
        for (int i : list->builtRows()) {
            if (list->rowWidget(i)->geometry().intersects(list->viewport()->rect())) {
                rows.append(i);
            }
        }
        return rows;
    }
};

} // namespace

class LazyListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the rows in view exist; each stands at its place in the content less the scroll.
    void onlyRowsInViewAreBuilt_data()
    {
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("scrollTo");
        QTest::addColumn<QList<int>>("rows");
        // 400 units of view: rows of 100 with no spacing show rows 0..3 (row 4 starts at 400).
        QTest::addRow("top") << 100 << 0 << 0 << QList<int>{0, 1, 2, 3, 4};
        QTest::addRow("scrolled 40") << 100 << 0 << 40 << QList<int>{0, 1, 2, 3, 4};
        QTest::addRow("middle of 1000") << 100 << 0 << 50000 << QList<int>{500, 501, 502, 503, 504};
        QTest::addRow("with spacing") << 100 << 20 << 1200 << QList<int>{10, 11, 12, 13};
        QTest::addRow("end of the list") << 100 << 0 << 1000000 << QList<int>{996, 997, 998, 999};
    }

    void onlyRowsInViewAreBuilt()
    {
        QFETCH(int, rowHeight);
        QFETCH(int, spacing);
        QFETCH(int, scrollTo);
        QFETCH(QList<int>, rows);
        Fixture f(1000);
        f.list->setRowHeight(rowHeight);
        f.list->setSpacing(spacing);
        f.list->verticalScrollBar()->setValue(scrollTo);
        QCOMPARE(f.list->builtRows(), rows);
        const int scrolled = f.list->verticalScrollBar()->value();
        // Rows are as wide as the viewport (the list less its scroll bar).
        const int width = f.list->viewport()->width();
        QVERIFY(width > 250);
        for (int i : rows) {
            const QRect expected(0, i * (rowHeight + spacing) - scrolled, width, rowHeight);
            QCOMPARE(f.list->rowWidget(i)->geometry(), expected);
            QCOMPARE(f.list->rowWidget(i)->parentWidget(), f.list->viewport());
            QVERIFY(f.list->rowWidget(i)->isVisible());
        }
        QCOMPARE(f.list->verticalScrollBar()->maximum(), 1000 * (rowHeight + spacing) - spacing - 400);
    }

    void aThousandRowsBuildOnlyTheFirstScreen()
    {
        Fixture f(0);
        f.list->setRowHeight(100);
        f.list->setCount(1000);
        const std::set<int> unique(f.built.begin(), f.built.end());
        QVERIFY2(*unique.rbegin() <= 4, qPrintable(QString::number(*unique.rbegin())));
        QCOMPARE(f.host.findChildren<QLabel*>().size(), 5);
    }

    // Rows scrolled out are deleted; rows scrolled back in are built again.
    void scrollingDeletesAndBuildsRows()
    {
        Fixture f(1000);
        f.list->setRowHeight(100);
        QPointer<QWidget> first = f.list->rowWidget(0);
        QVERIFY(first);
        f.list->verticalScrollBar()->setValue(250);
        QVERIFY(first.isNull());
        QCOMPARE(f.visibleRows(), (QList<int>{2, 3, 4, 5, 6}));
        f.built.clear();
        f.list->verticalScrollBar()->setValue(0);
        QCOMPARE(f.built, (std::vector<int>{0, 1}));
        QCOMPARE(f.host.findChildren<QLabel*>().size(), 5);
    }

    void overscanKeepsRowsAroundTheView()
    {
        Fixture f(1000);
        f.list->setRowHeight(100);
        f.list->setOverscan(150);
        f.list->verticalScrollBar()->setValue(1000);
        // View 1000..1400; kept 850..1550: rows 8 (800..900) to 15 (1500..1600).
        QCOMPARE(f.list->builtRows(), (QList<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    }

    void rowsOfTheirOwnHeights()
    {
        Fixture f(0);
        f.list->setContentMargins(QMargins(10, 20, 10, 30));
        f.list->setSpacing(5);
        // Even rows 50 high, odd rows as high as a tenth of the width.
        f.list->setRowHeights([](int i, int width) { return i % 2 ? width / 10 : 50; });
        f.list->setCount(100);
        QCoreApplication::processEvents(); // the scroll bar appears and narrows the rows
        const int width = f.list->viewport()->width() - 20;
        const int odd = width / 10;
        QCOMPARE(f.list->rowRect(0), QRect(10, 20, width, 50));
        QCOMPARE(f.list->rowRect(1), QRect(10, 75, width, odd));
        QCOMPARE(f.list->rowRect(2), QRect(10, 75 + odd + 5, width, 50));
        QCOMPARE(f.list->contentHeight(), 20 + 50 * (50 + odd) + 100 * 5 - 5 + 30);
        QCOMPARE(f.list->rowAt(74), 0);
        QCOMPARE(f.list->rowAt(75), 1);
        QCOMPARE(f.list->rowAt(1000000), 99);

        f.list->scrollToRow(41);
        QCOMPARE(f.list->verticalScrollBar()->value(), f.list->rowRect(41).top() - 20);
        QCOMPARE(f.list->rowWidget(41)->geometry().topLeft(), QPoint(10, 20));

        // A wider list measures its rows again.
        f.host.resize(500, 400);
        f.list->resize(500, 400);
        QCoreApplication::processEvents();
        const int wider = f.list->viewport()->width() - 20;
        QCOMPARE(wider, width + 200);
        QCOMPARE(f.list->rowRect(1), QRect(10, 75, wider, wider / 10));
        f.list->scrollToRow(41);
        QCOMPARE(f.list->rowWidget(41)->geometry(), QRect(10, 20, wider, wider / 10));
    }

    // A list without a width yet (a page of a stack not shown so far) asks for no row heights: it
    // measures its rows once it is laid out, at the width they will have.
    void rowsAreMeasuredOnlyOnceTheListHasAWidth()
    {
        QWidget host;
        auto* list = new EHLazyList(&host);
        list->setGeometry(0, 0, 0, 0);
        std::vector<int> widths;
        list->setRowHeights([&widths](int, int width) {
            widths.push_back(width);
            return 40;
        });
        list->setRowBuilder([](int i) { return new QLabel(QString::number(i)); });
        list->setCount(500);
        QVERIFY(widths.empty());
        QVERIFY(list->builtRows().isEmpty());

        host.resize(300, 400);
        list->setGeometry(0, 0, 300, 400);
        host.show();
        QCoreApplication::processEvents();
        QVERIFY(widths.size() >= 500);
        QVERIFY(std::all_of(widths.begin(), widths.end(), [](int width) { return width > 0; }));
        QCOMPARE(list->contentHeight(), 500 * 40);
        QVERIFY(!list->builtRows().isEmpty());
    }

    void countChangesRebuildAndClamp()
    {
        Fixture f(1000);
        f.list->setRowHeight(100);
        f.list->verticalScrollBar()->setValue(90000);
        QPointer<QWidget> old = f.list->rowWidget(900);
        QVERIFY(old);
        f.list->setCount(10);
        QVERIFY(old.isNull());
        QCOMPARE(f.list->verticalScrollBar()->maximum(), 600);
        QCOMPARE(f.list->builtRows(), (QList<int>{6, 7, 8, 9}));

        QPointer<QWidget> kept = f.list->rowWidget(7);
        f.list->rebuildRow(8);
        QCOMPARE(f.list->rowWidget(7), kept.data());
        QVERIFY(f.list->rowWidget(8));

        f.list->setCount(0);
        QVERIFY(f.list->builtRows().isEmpty());
        QCOMPARE(f.list->rowAt(10), -1);
        QCOMPARE(f.list->verticalScrollBar()->maximum(), 0);
    }

    void viewportLetsTheShellShowThrough()
    {
        EHLazyList list;
        QVERIFY(!list.viewport()->autoFillBackground());
        QVERIFY(list.viewport()->testAttribute(Qt::WA_NoSystemBackground));
        QCOMPARE(list.frameShape(), QFrame::NoFrame);
    }

    // Tab from above walks every row in order from the top, also the rows far below the view that
    // were not built when the walk began; Shift+Tab from below (the list scrolled to its end) walks
    // them all back. Past either end the focus leaves for the controls before and after the list,
    // although the rows were built after the control below it.
    void tabReachesEveryRowInOrder_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addRow("Tab") << true;
        QTest::addRow("Shift+Tab") << false;
    }
    void tabReachesEveryRowInOrder()
    {
        QFETCH(bool, forward);
        constexpr int count = 40;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QPushButton(QStringLiteral("before"));
        layout->addWidget(before);
        auto* list = new EHLazyList();
        layout->addWidget(list);
        auto* after = new QPushButton(QStringLiteral("after"));
        layout->addWidget(after);
        list->setOverscan(0);
        list->setRowHeight(60);
        // Each row: the row's own button and a second control inside it.
        list->setRowBuilder([](int i) {
            auto* row = new QPushButton(QStringLiteral("row %1").arg(i));
            row->setObjectName(QStringLiteral("row%1").arg(i));
            auto* inner = new QPushButton(QStringLiteral("x"), row);
            inner->setObjectName(QStringLiteral("inner%1").arg(i));
            return row;
        });
        window.resize(300, 400);
        window.show();
        list->setCount(count);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QStringList expected;
        for (int i = 0; i < count; ++i) {
            expected << QStringLiteral("row%1").arg(i) << QStringLiteral("inner%1").arg(i);
        }
        if (!forward) {
            std::reverse(expected.begin(), expected.end());
        }
        if (!forward) {
            list->scrollToRow(count - 1);
            QCoreApplication::processEvents();
        }
        QWidget* start = forward ? before : after;
        QWidget* end = forward ? after : before;
        start->setFocus(Qt::OtherFocusReason);
        QStringList walked;
        for (int press = 0; press < 3 * count && QApplication::focusWidget() != end; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            if (focused != end) {
                walked << focused->objectName();
                // The focused row is in view.
                const QRect shown = QRect(focused->mapTo(list->viewport(), QPoint(0, 0)), focused->size());
                QVERIFY2(list->viewport()->rect().intersects(shown), qPrintable(focused->objectName()));
            }
        }
        QCOMPARE(walked, expected);
        QCOMPARE(QApplication::focusWidget(), end);
    }
};

QTEST_MAIN(LazyListTest)
#include "eh_lazy_list_test.moc"
