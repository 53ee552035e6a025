// The record command through the real window: the hourglass is the main
// window's pointer only (never over a message box the user must click), the
// focus after a refused date goes where the user can see it, and a long walk
// leaves the window live: it answers, shows how far the walk has come, and
// lets nothing act but Stop.
#include "windowfixture.h"

#include "automation/error.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QtTest>

#include <functional>

using testing::WindowFixture;

namespace {

void showActive(WindowFixture &f)
{
    f.w().show();
    f.w().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w()));
}

} // namespace

class TestRecordCommand : public QObject {
    Q_OBJECT
private slots:
    void hourglassOnTheWindowOnly_data();
    void hourglassOnTheWindowOnly();
    void futureDateWithAttachmentFocusesWhatShows();
    void windowAnswersDuringAWalk();
    void lockedWhileWalking();
    void stopFromTheWindow_data();
    void stopFromTheWindow();
};

void TestRecordCommand::hourglassOnTheWindowOnly_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("title");           // of the box
    QTest::addColumn<Qt::CursorShape>("pointer"); // the window's while the box shows
    // clang-format off
    QTest::newRow("date in the future") << "future" << "Problem with Date/Time" << Qt::WaitCursor;
    QTest::newRow("locked contact") << "locked" << "Contact locked" << Qt::WaitCursor;
    QTest::newRow("failure report") << "failure" << "Quorvane error" << Qt::ArrowCursor;
    QTest::newRow("no attachment") << "attachment" << "No attachment selected" << Qt::ArrowCursor;
    // clang-format on
}

void TestRecordCommand::hourglassOnTheWindowOnly()
{
    QFETCH(QString, situation);
    QFETCH(QString, title);
    QFETCH(Qt::CursorShape, pointer);
    WindowFixture f;
    f.load();
    showActive(f);
    if (situation == "future") {
        f.w().setPickerDate(f.fakes.clock.moment.date().addDays(1));
    } else if (situation == "locked") {
        f.setContacts(2, {1});
        f.find<QRadioButton>("optAll")->click();
    } else if (situation == "failure") {
        f.host.history->fails(u"Add", automation::err::ServerUnavailable, u"The RPC server is unavailable.");
    } else {
        f.pick("Attachment");
    }

    bool overBoxes = false;
    QList<Qt::CursorShape> window, link;
    f.fakes.messageBox.onShow = [&](const testing::ShownBox &box) {
        QCOMPARE(box.title, title);
        overBoxes = overBoxes || QApplication::overrideCursor();
        window << f.w().cursor().shape();
        link << f.find<QLabel>("lblLink")->cursor().shape();
    };
    f.find<QPushButton>("cmdOK")->click();

    QCOMPARE(window.size(), 1);
    QVERIFY(!overBoxes);
    QCOMPARE(window[0], pointer);
    // A control with a pointer of its own shows the hourglass too ...
    QCOMPARE(link[0], pointer == Qt::WaitCursor ? Qt::WaitCursor : Qt::PointingHandCursor);
    QVERIFY(!QApplication::overrideCursor());
    // ... and gets its own back when the window stays open.
    if (situation == "locked") {
        QCOMPARE(f.fakes.programEnd.ended, 1); // the walk went on and the recording ended the program
        QCOMPARE(f.historyRecords, 1);
        return;
    }
    QCOMPARE(f.w().cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(f.find<QLabel>("lblLink")->cursor().shape(), Qt::PointingHandCursor);
}

// Attachment hides the date picker; a date in the future (set before) is
// refused once, and the focus goes to the location box, with no failure
// report after the date message.
void TestRecordCommand::futureDateWithAttachmentFocusesWhatShows()
{
    WindowFixture f;
    f.load();
    showActive(f);
    f.w().setPickerDate(f.fakes.clock.moment.date().addDays(1));
    f.pick("Attachment");
    f.find<QLineEdit>("txtLocation")->setText("/tmp/offer.pdf");
    f.find<QPushButton>("cmdOK")->click();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Problem with Date/Time"));
    QCOMPARE(f.w().pickerDate(), f.fakes.clock.moment.date());
    QTRY_COMPARE(QApplication::focusWidget(), f.find("txtLocation"));
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

namespace {

// Runs `f` on the window's thread while the walk's thread waits, as an event
// of the desktop reaches the window; true when the window answered (within
// a generous bound: a window that does not answer at all fails, a slow one
// does not).
bool answered(QWidget *window, const std::function<void()> &f)
{
    QSemaphore done;
    QMetaObject::invokeMethod(
        window,
        [&] {
            f();
            done.release();
        },
        Qt::QueuedConnection);
    return done.tryAcquire(1, 20000);
}

// The window loaded over `contacts` contacts, "All contacts" chosen; `atMove`
// runs on the walk's thread as the walk moves on from contact k (1-based).
void walkAll(WindowFixture &f, int contacts, std::function<void(int k)> atMove)
{
    f.setContacts(contacts);
    f.load();
    showActive(f);
    f.find<QRadioButton>("optAll")->click();
    f.host.contact->handles(u"MoveNext", [&f, atMove](std::vector<automation::Variant> &) {
        ++f.position;
        if (atMove)
            atMove(f.position);
        return automation::Variant();
    });
}

} // namespace

// In the middle of a walk the window answers an event sent to it, repaints
// with the walk's progress, and moves; the walk goes on once it has.
void TestRecordCommand::windowAnswersDuringAWalk()
{
    WindowFixture f;
    const int contacts = 300;
    bool inTime = false;
    int walkedThen = 0;
    QString shownCount;
    QImage picture;
    QPoint movedTo;
    walkAll(f, contacts, [&](int k) {
        if (k != 100)
            return;
        inTime = answered(&f.w(), [&] {
            walkedThen = f.position;
            f.w().move(f.w().pos() + QPoint(40, 30));
            movedTo = f.w().pos();
            // The walk's progress (the 100th contact in hand), shown at most one interval late.
            QTRY_COMPARE_WITH_TIMEOUT(f.find<QLabel>("walkCount")->text(),
                                      QStringLiteral("99 of 300 contacts"), 5000);
            picture = f.w().grab().toImage();
            shownCount = f.find<QLabel>("walkCount")->text();
        });
    });

    f.find<QPushButton>("cmdOK")->click();

    QVERIFY(inTime);
    QCOMPARE(walkedThen, 100); // the walk waited while the window answered
    QCOMPARE(shownCount, QStringLiteral("99 of 300 contacts"));
    QVERIFY(!picture.isNull());
    QCOMPARE(movedTo, f.w().pos());
    QCOMPARE(f.historyRecords, contacts);
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

// While a walk runs nothing of the window acts but Stop; once a failed walk
// has been reported, the window is as before.
void TestRecordCommand::lockedWhileWalking()
{
    WindowFixture f;
    const int contacts = 40;
    QStringList problems;
    walkAll(f, contacts, [&](int k) {
        if (k != 10)
            return;
        QVERIFY(answered(&f.w(), [&] {
            auto check = [&](bool holds, const char *what) {
                if (!holds)
                    problems << QString::fromLatin1(what);
            };
            for (const char *name : {"cmdOK", "lstActivities", "Frame1", "Frame2", "lstManager", "lblLink"})
                check(!f.find(name)->isEnabled(), name);
            for (const char *name : {"mnuReceived", "mnuIntegrate", "mnuAbout"})
                check(!f.w().findChild<QAction *>(QString::fromLatin1(name))->isEnabled(), name);
            auto *stop = f.find<QPushButton>("cmdStop");
            check(stop->isVisible() && stop->isEnabled(), "Stop shown");
            check(QApplication::focusWidget() == stop, "Stop focused");
            check(stop->accessibleName() == QLatin1String("Stop recording"), "Stop's name");
            check(stop->cursor().shape() == Qt::ArrowCursor, "Stop's arrow");
            check(f.w().cursor().shape() == Qt::WaitCursor, "the window's hourglass");
            check(f.find("cmdCancel")->isHidden(), "Cancel hidden");
            check(f.find<QProgressBar>("walkProgress")->maximum() == contacts, "the bar's end");
            // Enter, F1 and a click on OK do nothing.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QTest::mouseClick(f.find("cmdOK"), Qt::LeftButton);
            check(f.form().aboutDialog.isNull(), "no About");
        }));
    });
    // The walk fails at the 20th contact's record.
    f.host.history->handles(u"Add", [&f](std::vector<automation::Variant> &) {
        if (f.position == 19)
            automation::raise(automation::err::ServerUnavailable, u"The RPC server is unavailable.");
        return automation::Variant();
    });

    f.find<QPushButton>("cmdOK")->click();

    QCOMPARE(problems, QStringList());
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane error"));
    QCOMPARE(f.historyRecords, 19); // one walk: Enter and the click on OK made none
    for (const char *name : {"cmdOK", "lstActivities", "Frame1", "Frame2", "lstManager", "cmdCancel"})
        QVERIFY2(f.find(name)->isEnabled() && f.find(name)->isVisible(), name);
    QVERIFY(f.w().findChild<QAction *>(QStringLiteral("mnuAbout"))->isEnabled());
    for (const char *name : {"cmdStop", "walkCount", "walkProgress", "walkTimeLeft"})
        QVERIFY2(f.find(name)->isHidden(), name);
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

void TestRecordCommand::stopFromTheWindow_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Stop clicked") << "click";
    QTest::newRow("Stop pressed with Space") << "space";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the close box") << "close";
}

// Stop, however the user asks for it, ends the walk after the contact in
// hand; the program says how far it came and ends.
void TestRecordCommand::stopFromTheWindow()
{
    QFETCH(QString, how);
    WindowFixture f;
    const int contacts = 50;
    walkAll(f, contacts, [&](int k) {
        if (k != 7)
            return;
        QVERIFY(answered(&f.w(), [&] {
            auto *stop = f.find<QPushButton>("cmdStop");
            if (how == "click")
                QTest::mouseClick(stop, Qt::LeftButton);
            else if (how == "space")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            else if (how == "escape")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                f.w().close();
        }));
    });

    f.find<QPushButton>("cmdOK")->click();

    QCOMPARE(f.historyRecords, 7);
    QCOMPARE(f.position, 7);
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt,
             QStringLiteral("The recording was stopped. History was recorded for 7 of 50 contacts."));
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

QTEST_MAIN(TestRecordCommand)
#include "tst_record_command.moc"
