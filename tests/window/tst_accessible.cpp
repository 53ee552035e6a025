// The main window as assistive technologies read it (Qt's accessibility
// interfaces, which the AT-SPI bridge serves to screen readers): every control
// is named after the caption beside it, without its access key and colon, in
// every state of the activity switch and after the load's captions; the lists
// are read by their caption, with it as their label, not by the entry shown.
#include "windowfixture.h"

#include "ui/accessible.h"

#include <QAccessible>
#include <QTest>

using testing::WindowFixture;

namespace {

// The interface belongs to Qt, which caches one per object, so callers must not delete it.
QAccessibleInterface *accessible(QWidget *w)
{
    return QAccessible::queryAccessibleInterface(w);
}

// Asks for the Label relations only and returns the accessible name of the object at the other end
// of each. A control may have several captions or none, hence a list, which is empty when there is
// no relation.
QStringList labelNames(QAccessibleInterface *iface)
{
    QStringList names;
    for (const auto &[other, relation] : iface->relations(QAccessible::Label))
        names << other->text(QAccessible::Name);
    return names;
}

} // namespace

class TestAccessible : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test function, so the installation is in place when the first window is
    // built and its lists are queried.
    void initTestCase() { ui::installAccessibleLists(); }
    void spokenCaption_data();
    void spokenCaption();
    void controlsNamedAfterCaptions_data();
    void controlsNamedAfterCaptions();
    void listsReadByCaptionThenValue();
};

void TestAccessible::spokenCaption_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("spoken");
    // The space before the colon goes with it: "Acti&vity type :" must give "Activity type", with
    // no blank at the end.
    QTest::newRow("access key and colon") << "Acti&vity type :"
                                          << "Activity type";
    QTest::newRow("colon without a space") << "&Date:"
                                           << "Date";
    // In Qt captions a doubled ampersand stands for a literal one, so one of the two must survive
    // while the trailing " :" still goes.
    QTest::newRow("a doubled ampersand") << "Smith && Sons :"
                                         << "Smith & Sons";
    // Only a colon that ends the caption is punctuation to drop; one within the text stays.
    QTest::newRow("a colon inside") << "Time: now"
                                    << "Time: now";
    QTest::newRow("plain") << "Current contact"
                           << "Current contact";
    // A final ampersand has no letter after it to mark as an access key, so it is kept as text.
    QTest::newRow("an ampersand last") << "R&"
                                       << "R&";
}

void TestAccessible::spokenCaption()
{
    QFETCH(QString, caption);
    QFETCH(QString, spoken);
    QCOMPARE(ui::spokenCaption(caption), spoken);
}

void TestAccessible::controlsNamedAfterCaptions_data()
{
    // An empty activity makes the test skip both the load and the pick, which leaves the window as
    // constructed.
    QTest::addColumn<QString>("activity"); // "" before the load
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    // The label is the caption as shown, less its access key: lstActivities is named "Activity
    // type" but labelled by "Activity type :".
    QTest::addColumn<QString>("label"); // its "labelled by" caption, "" for none asked

    struct Row {
        const char *control, *name, *label;
    };
    const Row call[] = {
        {"lstActivities", "Activity type", "Activity type :"},
        {"txtRegarding", "Regarding", "Regarding :"},
        {"optResult0", "Completed", "Completed"},
        {"optResult1", "Attempted", "Attempted"},
        {"optResult2", "Received call", "Received call"},
        {"optResult3", "Left message", "Left message"},
        {"DTPicker1", "Date", "Date :"},
        {"DTPicker2", "Time", "Time :"},
        {"optContact", "Current contact", "Current contact"},
        {"optLookup", "Current lookup", "Current lookup"},
        {"optAll", "All contacts", "All contacts"},
        {"lstManager", "Record manager", "Record manager :"},
        {"cmdOK", "OK", ""},
        {"cmdCancel", "Cancel", ""},
    };
    // The control's name goes into the row's name, as in "Call: txtRegarding", so a failure tells
    // which control it concerns.
    for (const Row &r : call)
        QTest::newRow(qPrintable(QStringLiteral("Call: ") + r.control))
            << "Call" << r.control << r.name << r.label;
    // The same optResult0 is "Completed" under Call, so this row fails if a name is not renewed
    // when the activity changes.
    QTest::newRow("Meeting: first result") << "Meeting"
                                           << "optResult0"
                                           << "Held"
                                           << "Held";
    QTest::newRow("To-do: second result") << "To-do"
                                          << "optResult1"
                                          << "Not done"
                                          << "Not done";
    // The location field, in the frame "Activity type :", is read by its own caption.
    QTest::newRow("Attachment: location") << "Attachment"
                                          << "txtLocation"
                                          << "Location of the attachment"
                                          << "Location of the attachment :";
    QTest::newRow("Attachment: browse") << "Attachment"
                                        << "cmdBrowse"
                                        << "Browse"
                                        << "";
    // Before the load the designed captions name the controls already.
    QTest::newRow("built: record manager") << ""
                                           << "lstManager"
                                           << "Record Manager"
                                           << "Record Manager :";
    // The capital in "Contact" tells the designed caption from the loaded one, "Current contact"
    // in the Call rows.
    QTest::newRow("built: contact") << ""
                                    << "optContact"
                                    << "Current Contact"
                                    << "Current Contact";
}

// Each row gets its own fixture, so no caption or activity carries over from the row before.
void TestAccessible::controlsNamedAfterCaptions()
{
    QFETCH(QString, activity);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, label);

    WindowFixture f;
    f.setUsers({{"U1", "Alice Martin"}}, "U1");
    if (!activity.isEmpty()) {
        f.load();
        f.pick(activity);
    }
    f.w().show();
    QWidget *w = f.find(qPrintable(control));
    QVERIFY(w);
    QAccessibleInterface *iface = accessible(w);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
    // Looks for the label among all those found, since further relations are allowed; on failure
    // the message lists them, separated by '|'.
    if (!label.isEmpty())
        QVERIFY2(labelNames(iface).contains(label), qPrintable(labelNames(iface).join('|')));
}

void TestAccessible::listsReadByCaptionThenValue()
{
    WindowFixture f;
    // The current user is the second one, so the value "Bruno Kowal" checked below cannot come
    // from merely reading the first entry.
    f.setUsers({{"U1", "Alice Martin"}, {"U2", "Bruno Kowal"}}, "U2");
    f.load();
    f.pick(QStringLiteral("Fax"));
    f.w().show();
    QAccessibleInterface *activities = accessible(f.find("lstActivities"));
    QCOMPARE(activities->role(), QAccessible::ComboBox);
    QCOMPARE(activities->text(QAccessible::Name), QStringLiteral("Activity type"));
    QCOMPARE(activities->text(QAccessible::Value), QStringLiteral("Fax"));
    QAccessibleInterface *manager = accessible(f.find("lstManager"));
    QCOMPARE(manager->text(QAccessible::Value), QStringLiteral("Bruno Kowal"));
    // The entries are its one child, a list a reader can walk.
    QCOMPARE(activities->childCount(), 1);
    // Going down to the child and back to its index must agree, or a reader would lose its place
    // in the tree.
    QAccessibleInterface *entries = activities->child(0);
    QVERIFY(entries);
    QCOMPARE(activities->indexOfChild(entries), 0);
    QVERIFY(
        activities->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
