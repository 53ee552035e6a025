// The activity switch on the real window: every activity's state as one table,
// with the transitions where the previous state shows through, and the small
// handlers (caption clicks, the web link, Cancel).
#include "windowfixture.h"

#include "texts/maker.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using testing::WindowFixture;
using ui::Ctl;
using ui::MainWindowWidget;

namespace {

// Runs one step of a path: "choose:i" chooses result i by a click on its
// circle; anything else is an activity picked in the list.
void runStep(WindowFixture &f, const QString &step)
{
    // The prefix "choose:" is seven characters long, so mid(7) leaves just the index: "choose:2"
    // gives "2" and the button looked up is optResult2.
    if (step.startsWith(QLatin1String("choose:"))) {
        auto *b = f.find<QRadioButton>(qPrintable(QStringLiteral("optResult") + step.mid(7)));
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        // A failed QVERIFY returns from this helper only. The test is marked as failed, but the
        // caller goes on with the next step of the path.
        QVERIFY(b->isChecked());
        return;
    }
    // A step without the prefix goes to the fixture as it stands, so it must be spelled exactly
    // like an entry of the activity list.
    f.pick(step);
}

// Two meanings of -1 meet here: an option whose value is -1 is the chosen one, while a returned -1
// says that none of the four is chosen.
int chosenResult(WindowFixture &f)
{
    // Asks for the value and not for visibility, so a choice on a hidden option is found too. The
    // row "Call result 3 to Note" relies on this: it expects 3 while no result is shown.
    for (int i = 0; i < 4; ++i)
        if (f.w().value(ui::optResult(i)) == -1)
            return i;
    return -1;
}

} // namespace

// Each test builds a window fixture of its own, so no state passes from one test to the next and
// they can run in any order. Only state() runs once per row of a table; the others are single
// scenarios.
class TestActivitySwitch : public QObject {
    Q_OBJECT
private slots:
    void state_data();
    void state();
    void loadSelectsCallThroughTheSwitch();
    void failedSwitchIsReportedAndLeavesWhatItSet();
    void captionClicksChooseTheirOptions();
    void regardingCaptionFocusesTheBox();
    void webLinkOpensTheMakersAddress();
    void cancelUnloadsAndEnds();
};

// The first eight rows pick one activity right after the load, the rest go through several states.
// Values are matched to columns by position alone, and neighbouring columns often share a type
// (path and captions, results and regarding), so a swapped pair would compile and show up only as
// a wrong expectation.
void TestActivitySwitch::state_data()
{
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QStringList>("captions"); // of lblResult(0..3), shown or not
    // Independent of the captions column: a hidden result still has a caption, and the test
    // compares all four texts either way.
    QTest::addColumn<QList<bool>>("shown");    // result i shown (option and caption)
    QTest::addColumn<int>("chosen");           // the chosen result, -1 none
    QTest::addColumn<bool>("results");         // Label5 "Results :"
    QTest::addColumn<bool>("regarding");       // Label4 and txtRegarding
    QTest::addColumn<int>("height");           // of txtRegarding, twips
    QTest::addColumn<bool>("location");        // Label10, txtLocation, cmdBrowse
    QTest::addColumn<bool>("dateTime");        // Label6, Label7, DTPicker1, DTPicker2
    QTest::addColumn<bool>("okDefault");

    // Also the expected captions of Note and Attachment. The load has already selected Call, and
    // those two hide the results without rewriting their texts.
    const QStringList call = {"Completed", "Attempted", "Received call", "Left message"};
    const QList<bool> all = {true, true, true, true};
    const QList<bool> two = {true, true, false, false};
    const QList<bool> one = {true, false, false, false};
    const QList<bool> none = {false, false, false, false};

    // path                                          captions shown chosen Label5 regard height location
    // dateTime default
    QTest::newRow("Call") << QStringList{"Call"} << call << all << 0 << true << true << 255 << false << true
                          << true;
    // Meeting writes only the first two captions. "Received call" and "Left message" are what Call
    // left behind on the hidden results 2 and 3.
    QTest::newRow("Meeting") << QStringList{"Meeting"}
                             << QStringList{"Held", "Not held", "Received call", "Left message"} << two << 0
                             << true << true << 255 << false << true << true;
    QTest::newRow("To-do") << QStringList{"To-do"}
                           << QStringList{"Done", "Not done", "Received call", "Left message"} << two << 0
                           << true << true << 255 << false << true << true;
    // Note is the one activity with the tall box (1185 twips against 255) and with OK not being
    // the default button.
    QTest::newRow("Note") << QStringList{"Note"} << call << none << 0 << false << true << 1185 << false
                          << true << false;
    // Only caption 0 is rewritten here; "Attempted" is still the text from Call, on a result that
    // is now hidden.
    QTest::newRow("Letter") << QStringList{"Letter"}
                            << QStringList{"Sent", "Attempted", "Received call", "Left message"} << one << 0
                            << true << true << 255 << false << true << true;
    QTest::newRow("Fax") << QStringList{"Fax"}
                         << QStringList{"Sent", "Attempted", "Received call", "Left message"} << one << 0
                         << true << true << 255 << false << true << true;
    QTest::newRow("E-mail") << QStringList{"E-mail"}
                            << QStringList{"Sent", "Attempted", "Received call", "Left message"} << one << 0
                            << true << true << 255 << false << true << true;
    // "Results :" goes with the results (the location's caption takes its place).
    QTest::newRow("Attachment") << QStringList{"Attachment"} << call << none << 0 << false << false << 255
                                << true << false << true;

    // Transitions.
    QTest::newRow("Note back to Call")
        << QStringList{"Note", "Call"} << call << all << 0 << true << true << 255 << false << true << true;
    // No activity comes before the first step, because the load has left Call selected with all
    // four results on show. Result 2 is hidden under Meeting, so the choice moves back to 0.
    QTest::newRow("Call result 2 to Meeting: result 0, Call captions kept hidden")
        << QStringList{"choose:2", "Meeting"}
        << QStringList{"Held", "Not held", "Received call", "Left message"} << two << 0 << true << true << 255
        << false << true << true;
    QTest::newRow("Call result 3 to Meeting")
        << QStringList{"choose:3", "Meeting"}
        << QStringList{"Held", "Not held", "Received call", "Left message"} << two << 0 << true << true << 255
        << false << true << true;
    // Note hides the options but does not touch the choice, so 3 survives with nothing shown.
    // Compare the Meeting row above, where the same start ends at 0.
    QTest::newRow("Call result 3 to Note: stays chosen hidden")
        << QStringList{"choose:3", "Note"} << call << none << 3 << false << true << 1185 << false << true
        << false;
    QTest::newRow("Call result 3 to Attachment: stays chosen hidden")
        << QStringList{"choose:3", "Attachment"} << call << none << 3 << false << false << 255 << true
        << false << true;
    QTest::newRow("Note to Attachment: Results caption stays hidden")
        << QStringList{"Note", "Attachment"} << call << none << 0 << false << false << 255 << true << false
        << true;
    QTest::newRow("Attachment to Letter") << QStringList{"Attachment", "Letter"}
                                          << QStringList{"Sent", "Attempted", "Received call", "Left message"}
                                          << one << 0 << true << true << 255 << false << true << true;
    // Result 1 exists in both activities, yet the choice still returns to 0: selecting Call sets
    // it anew and does not merely correct a hidden one. The texts "Held" and "Not held" must be
    // replaced as well.
    QTest::newRow("Meeting result 1 to Call: result 0, Call captions")
        << QStringList{"Meeting", "choose:1", "Call"} << call << all << 0 << true << true << 255 << false
        << true << true;
    // Note in the middle carries the hidden choice 2 along; Fax, which shows result 0 only, then
    // sets it to 0.
    QTest::newRow("Note result kept, then Fax chooses 0")
        << QStringList{"choose:2", "Note", "Fax"}
        << QStringList{"Sent", "Attempted", "Received call", "Left message"} << one << 0 << true << true
        << 255 << false << true << true;
    QTest::newRow("Attachment to Note: tall box again")
        << QStringList{"Attachment", "Note"} << call << none << 0 << false << true << 1185 << false << true
        << false;
}

// Loads the window, replays the row's path on it and compares the final state only; what the
// controls look like between two steps is not checked.
void TestActivitySwitch::state()
{
    QFETCH(QStringList, path);
    QFETCH(QStringList, captions);
    QFETCH(QList<bool>, shown);
    QFETCH(int, chosen);
    QFETCH(bool, results);
    QFETCH(bool, regarding);
    QFETCH(int, height);
    QFETCH(bool, location);
    QFETCH(bool, dateTime);
    QFETCH(bool, okDefault);

    WindowFixture f;
    f.load();
    // Must come before the visibility checks: isVisible() is false for every child of a window
    // that is not shown, whatever the switch did.
    f.w().show();
    for (const QString &step : path)
        runStep(f, step);
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
    // The pattern keeps the steps without a colon, which are the activities: {"Meeting",
    // "choose:1", "Call"} becomes {"Meeting", "Call"}, and the last one must be the selected
    // entry. last() needs a non-empty list, so a path must contain at least one activity.
    QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(),
             path.filter(QRegularExpression("^[^:]*$")).last());

    for (int i = 0; i < 4; ++i) {
        const QByteArray opt = "optResult" + QByteArray::number(i);
        const QByteArray lbl = "lblResult" + QByteArray::number(i);
        QCOMPARE(f.find<QLabel>(lbl)->text(), captions[i]);
        QVERIFY2(f.find(opt)->isVisible() == shown[i], opt);
        QVERIFY2(f.find(lbl)->isVisible() == shown[i], lbl);
    }
    QCOMPARE(chosenResult(f), chosen);
    QCOMPARE(f.find("Label5")->isVisible(), results);
    QCOMPARE(f.find("Label4")->isVisible(), regarding);
    QCOMPARE(f.find("txtRegarding")->isVisible(), regarding);
    // Height is checked in twips, as the window reports it, and then in pixels on the widget
    // itself, so a value that is stored but not applied would fail.
    QCOMPARE(f.w().height(Ctl::txtRegarding), height);
    QCOMPARE(f.find("txtRegarding")->height(), MainWindowWidget::px(height));
    for (const char *name : {"Label10", "txtLocation", "cmdBrowse"})
        QVERIFY2(f.find(name)->isVisible() == location, name);
    for (const char *name : {"Label6", "Label7", "DTPicker1", "DTPicker2"})
        QVERIFY2(f.find(name)->isVisible() == dateTime, name);
    QCOMPARE(f.find<QPushButton>("cmdOK")->isDefault(), okDefault);
    // The switch leaves intIndex one past its last loop.
    QCOMPARE(f.form().intIndex, std::int16_t(4));
}

void TestActivitySwitch::loadSelectsCallThroughTheSwitch()
{
    WindowFixture f;
    // Plants a wrong caption and a wrong height before the load. The expected values can then come
    // only from the load running the Call branch, not from the window's initial design.
    f.w().setCaption(Ctl::lblResult2, QStringLiteral("stale"));
    f.w().setHeight(Ctl::txtRegarding, 700);
    f.load();
    QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(), QStringLiteral("Call"));
    QCOMPARE(f.find<QLabel>("lblResult2")->text(), QStringLiteral("Received call"));
    QCOMPARE(f.w().height(Ctl::txtRegarding), 255);
}

// A missing "Note" text: the fourth test fails; the report names the switch
// and the step, and the controls keep what the Call branch set.
void TestActivitySwitch::failedSwitchIsReportedAndLeavesWhatItSet()
{
    // Rebuilds the built-in table as lines of identifier, tab and text, leaving out 126, and has
    // it parsed again.
    QByteArray table;
    for (const auto &[id, text] : texts::StringTable::builtIn().entries())
        if (id != 126)
            table += QByteArray::number(id) + '\t' + text.toUtf8() + '\n';
    // Declared before the fixture, so it is destroyed after it and stays valid for as long as the
    // window may use it.
    const texts::StringTable withoutNote = texts::StringTable::parse(table);
    WindowFixture f(withoutNote);
    // The load adds the activities; "Note" (126) is missing there too, so fill the list first.
    f.w().addItem(Ctl::lstActivities, QStringLiteral("Call"));
    // Selecting the entry runs the click handler. There is no f.load() in this test, so the single
    // message counted next comes from the switch alone.
    f.w().selectText(Ctl::lstActivities, QStringLiteral("Call"));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    const auto &box = f.fakes.messageBox.shown.front();
    QVERIFY2(box.prompt.contains(QStringLiteral("\rin frmMain: Sub lstActivities_Click - Line # 4230\r\r")),
             qPrintable(box.prompt));
    // The 126 inside the message is the identifier left out above; 326 is the error number.
    QVERIFY(box.prompt.startsWith(QStringLiteral("Error 326: 'Resource with identifier '126' not found'")));
    QCOMPARE(box.title, QStringLiteral("Quorvane error"));
    // The Call branch ran before the failing test.
    QCOMPARE(f.find<QLabel>("lblResult3")->text(), QStringLiteral("Left message"));
    // The height belongs to the Call branch too: the failure does not roll back what was already
    // set.
    QCOMPARE(f.w().height(Ctl::txtRegarding), 255);
}

void TestActivitySwitch::captionClicksChooseTheirOptions()
{
    WindowFixture f;
    f.load();
    f.w().show();
    // Clicks three pixels in from the left edge at half height, not at the centre, so the spot
    // does not depend on how wide the label is.
    auto click = [&](const char *name) {
        QWidget *w = f.find(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, w->height() / 2));
    };
    click("Label2");
    QVERIFY(f.find<QRadioButton>("optLookup")->isChecked());
    QVERIFY(!f.find<QRadioButton>("optContact")->isChecked());
    click("Label3");
    QVERIFY(f.find<QRadioButton>("optAll")->isChecked());
    click("Label1");
    QVERIFY(f.find<QRadioButton>("optContact")->isChecked());
    // Starts with 3 because the load has already chosen 0; in this order every click has to change
    // the choice, and the last one brings it back to 0.
    for (int i : {3, 1, 2, 0}) {
        click(qPrintable(QStringLiteral("lblResult%1").arg(i)));
        QCOMPARE(chosenResult(f), i);
    }
    // The target stays what it was.
    QVERIFY(f.find<QRadioButton>("optContact")->isChecked());
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
}

void TestActivitySwitch::regardingCaptionFocusesTheBox()
{
    WindowFixture f;
    f.load();
    f.w().show();
    f.w().activateWindow();
    // Qt reports a focus widget only for the active window, so the focus checks wait for the
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
    // Moves the focus elsewhere first, so that the check below cannot pass merely because the box
    // had it from the start.
    f.find("cmdOK")->setFocus();
    QWidget *label = f.find("Label4");
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, label->height() / 2));
    QCOMPARE(QApplication::focusWidget(), f.find("txtRegarding"));

    // In the Attachment state the box is hidden: the focus cannot go there,
    // and the handler reports it.
    f.pick(QStringLiteral("Attachment"));
    // Called directly because Label4 is hidden along with the box in this state and cannot be
    // clicked.
    f.form().Label4_Click();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QVERIFY(f.fakes.messageBox.shown[0].prompt.contains(QStringLiteral("Sub Label4_Click - Line # 3350")));
}

void TestActivitySwitch::webLinkOpensTheMakersAddress()
{
    WindowFixture f;
    f.load();
    f.w().show();
    QWidget *link = f.find("lblLink");
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, link->height() / 2));
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
    // The expected address is read from the same constant that the maker's texts provide, so a
    // changed address needs no change here.
    QCOMPARE(f.fakes.shell.calls[0].file, QString::fromUtf16(maker::webAddress));
    QCOMPARE(f.fakes.shell.calls[0].folder, f.programFolder);
    // "More at" is no link.
    QTest::mouseClick(f.find("lblMore"), Qt::LeftButton);
    // Still one call, the one from the link above.
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
}

void TestActivitySwitch::cancelUnloadsAndEnds()
{
    WindowFixture f;
    f.load();
    f.w().show();
    QTest::mouseClick(f.find("cmdCancel"), Qt::LeftButton);
    // The fake counts the request instead of ending the process, which lets the test check that it
    // came exactly once.
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

// Generates main() with a QApplication. The moc output is included below it because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_MAIN(TestActivitySwitch)
#include "tst_activity_switch.moc"
