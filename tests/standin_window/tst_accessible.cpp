// cmhost's window as assistive technologies read it (Qt's accessibility
// interfaces, which the AT-SPI bridge serves to screen readers): its tables
// named, a held contact described and readable, and a row selected through the
// table's accessible selection made the current contact, as a click makes it.
#include "hostwindow.h"

#include "window/contacttable.h"

#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTest>

using testing::HostWindow;

namespace {

// An absent current contact gives an empty string, so a comparison with an id fails instead of
// reading an empty optional.
QString contactOf(HostWindow &f)
{
    return f.host->currentContact().value_or(QString());
}

// Null when the view has no accessible interface, and also when that interface is not a table, so
// callers check the result before using it. Qt's accessibility cache owns the interface; callers
// must not delete it.
QAccessibleTableInterface *accessibleTable(QTableView *view)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(view);
    return iface ? iface->tableInterface() : nullptr;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in `_data` and runs it once for each
// row defined there. The tests of window behaviour each build their own HostWindow, so a selection
// or a hold cannot carry over; the colour tests need no window.
class TestAccessible : public QObject {
    Q_OBJECT
private slots:
    void tablesAreNamed();
    void selectionMakesContactCurrent_data();
    void selectionMakesContactCurrent();
    void heldContactIsDescribed();
    void contrastRatio_data();
    void contrastRatio();
    void heldTextReadsInEveryPalette_data();
    void heldTextReadsInEveryPalette();
};

void TestAccessible::tablesAreNamed()
{
    HostWindow f;
    f.w().show();
    for (auto [object, name] : {std::pair{"contactList", "Contacts"}, std::pair{"historyList", "History"},
                                std::pair{"attachmentList", "Attachments"}}) {
        auto *view = f.w().findChild<QTableView *>(QLatin1String(object));
        // Stops here with the object name as the message, since the next line would otherwise
        // query a null view.
        QVERIFY2(view, object);
        QCOMPARE(QAccessible::queryAccessibleInterface(view)->text(QAccessible::Name), QLatin1String(name));
    }
}

void TestAccessible::selectionMakesContactCurrent_data()
{
    // "accessible" and "select" are compared by name in the test; any other word falls through to
    // selectAll(), which does not use `row`, hence the -1 there.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("current"); // the row current afterwards
    QTest::newRow("a row selected through the accessible table") << "accessible" << 5 << 5;
    QTest::newRow("a row added to the selection model") << "select" << 7 << 7;
    QTest::newRow("the current row selected again") << "accessible" << 0 << 0;
    // Every row at once (Ctrl+A) leaves the current contact where it is.
    QTest::newRow("all rows") << "all" << -1 << 0;
}

void TestAccessible::selectionMakesContactCurrent()
{
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(int, current);
    HostWindow f;
    f.w().show();
    QTableView *list = f.contactList();
    // The window must start on row 0. Rows 5 and 7 then show a real move, and the cases that
    // expect 0 show that nothing moved.
    QCOMPARE(contactOf(f), f.ids[0]);
    if (how == QLatin1String("accessible")) {
        QAccessibleTableInterface *table = accessibleTable(list);
        QVERIFY(table);
        QVERIFY(table->selectRow(row));
    } else if (how == QLatin1String("select")) {
        // select() changes the selection without moving the current index, so the current row can
        // only follow if the window makes it. The Rows flag widens the one cell to its whole row.
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    } else {
        list->selectAll();
    }
    // The host's contact and the view's current index are checked separately, because one could
    // move without the other.
    QCOMPARE(contactOf(f), f.ids[std::size_t(current)]);
    QCOMPARE(list->currentIndex().row(), current);
}

void TestAccessible::heldContactIsDescribed()
{
    HostWindow f;
    f.w().show();
    // The click makes row 4 the current contact, and that is the one the hold applies to.
    f.clickRow(4);
    f.action("actionHold")->trigger();
    QAccessibleTableInterface *table = accessibleTable(f.contactList());
    QVERIFY(table);
    // Rows 3 and 5 are the neighbours: their empty descriptions show that the hold is told of row
    // 4 alone.
    for (int row : {3, 4, 5}) {
        QAccessibleInterface *cell = table->cellAt(row, cmhost::ContactTable::Name);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Description),
                 row == 4 ? QStringLiteral("Held by another user") : QString());
        // The name stays the plain contact name even on the held row, so the hold is read out only
        // as a description.
        QCOMPARE(cell->text(QAccessible::Name), f.host->store()->contact(f.ids[std::size_t(row)])->name);
    }
    f.action("actionRelease")->trigger();
    // The cell is asked for again after the release, so the description has to follow the
    // contact's present state.
    QCOMPARE(table->cellAt(4, cmhost::ContactTable::Name)->text(QAccessible::Description), QString());
}

void TestAccessible::contrastRatio_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    // The lighter colour goes over the darker one: (1 + 0.05) / (0 + 0.05) = 21. The next case
    // swaps the colours and expects the same, so the order of arguments must not matter.
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("the same") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
    QTest::newRow("the grey that just reads on white")
        << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("Qt's disabled text on white") << QColor(0xbe, 0xbe, 0xbe) << QColor(Qt::white) << 1.86;
}

void TestAccessible::contrastRatio()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    // The expected ratios are rounded to two decimals, so 4.54 accepts anything between 4.53 and
    // 4.55.
    QVERIFY2(qAbs(cmhost::contrastRatio(a, b) - ratio) < 0.01,
             qPrintable(QString::number(cmhost::contrastRatio(a, b))));
}

void TestAccessible::heldTextReadsInEveryPalette_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("base");
    QTest::newRow("light") << QColor(Qt::black) << QColor(Qt::white);
    QTest::newRow("dark") << QColor(0xee, 0xee, 0xec) << QColor(0x2d, 0x2d, 0x2d);
    QTest::newRow("high contrast") << QColor(Qt::white) << QColor(Qt::black);
    // This pair has a ratio of about 4.95: above the 4.5 asked of held text, but below the 6 from
    // which dimming is required. Either a slightly dimmed colour or the unchanged one passes.
    QTest::newRow("low contrast already") << QColor(0x70, 0x70, 0x70) << QColor(Qt::white);
}

void TestAccessible::heldTextReadsInEveryPalette()
{
    QFETCH(QColor, text);
    QFETCH(QColor, base);
    QPalette palette;
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, base);
    const QColor held = cmhost::heldTextColour(palette);
    // Readable, and as dimmed as that allows: where the text itself barely
    // reads, it stays as it is.
    QVERIFY2(cmhost::contrastRatio(held, base) >= 4.5 || held == text, qPrintable(held.name()));
    // From 6 up there is room to dim the text and stay at 4.5 or more, so the held colour has to
    // differ. Black on white, at 21, must therefore change.
    if (cmhost::contrastRatio(text, base) >= 6)
        QVERIFY2(held != text, qPrintable(held.name()));
}

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
