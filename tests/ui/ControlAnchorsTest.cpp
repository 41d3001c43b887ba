/*
 * Checks that one call of Shift moves each registered control as far as its anchor rule allows and
 * lets the list take up the whole change in size. The test lays controls out at fixed places,
 * registers them by number in a CControlAnchors, shifts once and compares the geometry. The
 * controls, the list and its header are registered before Shift. Each data row works on a window
 * of its own.
 */
#include "library/ControlAnchors.h"
#include "library/core/Layout.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <numeric>

// The library window's controls at their template places in pixels, moved by the anchoring table.
class ControlAnchorsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shift_movesControlsAndFillsListWithColumns_data();
    void shift_movesControlsAndFillsListWithColumns();
};

void ControlAnchorsTest::shift_movesControlsAndFillsListWithColumns_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::newRow("grown") << 220 << 130;
    QTest::newRow("shrunk") << -40 << -25;
    QTest::newRow("wider only") << 97 << 0;
}

void ControlAnchorsTest::shift_movesControlsAndFillsListWithColumns()
{
    QFETCH(int, dx);
    QFETCH(int, dy);
    const std::map<int, QRect> places = {
        {1009, {446, 13, 226, 37}},
        {1011, {312, 57, 110, 28}},
        {1003, {436, 57, 110, 28}},
        {1027, {548, 299, 56, 16}},
        {1010, {14, 293, 248, 37}},
        {1008, {560, 57, 110, 28}},
        {1005, {14, 31, 250, 99}},
        {1001, {16, 57, 110, 28}},
        {1004, {154, 57, 110, 28}},
    };
    const QRect listPlace(14, 89, 656, 192);

    QWidget window;
    window.resize(690 + dx, 345 + dy);
    CControlAnchors anchors;
    std::map<int, QWidget*> controls;
    for (const auto& [id, place] : places) {
        auto* control = new QPushButton(QString::number(id), &window);
        control->setGeometry(place);
        anchors.SetControl(id, control);
        controls[id] = control;
    }
    auto* list = new QTreeWidget(&window);
    list->setColumnCount(5);
    // A stretched last section would take up spare width by itself and hide the width that Shift
    // gave it.
    list->header()->setStretchLastSection(false);
    list->setGeometry(listPlace);
    for (int i = 0; i < 5; ++i)
        list->header()->resizeSection(i, 33); // whatever the user dragged them to
    anchors.SetControl(1002, list);
    anchors.SetListHeader(list->header());

    anchors.Shift(dx, dy);

    for (const auto& [id, place] : places) {
        const auto rule = FindAnchorRule(id);
        // A control without a rule is expected to stay where it was.
        const QPoint move(rule && rule->moveRight ? dx : 0, rule && rule->moveDown ? dy : 0);
        QCOMPARE(controls[id]->geometry(), place.translated(move));
    }
    QCOMPARE(list->geometry(), listPlace.adjusted(0, 0, dx, dy));
    const double scale = (list->width() - 20) / 715.0;
    int total = 0;
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(list->header()->sectionSize(i), int(kBaseColumnWidths[std::size_t(i)] * scale));
        total += list->header()->sectionSize(i);
    }
    // Cutting to whole pixels loses less than one per column, less than 5 in all. With dx 220 the
    // list is 876 wide, so the total must lie from 852 to 856.
    QVERIFY(total <= list->width() - 20 && total > list->width() - 25);
}

QTEST_MAIN(ControlAnchorsTest)
#include "ControlAnchorsTest.moc"
