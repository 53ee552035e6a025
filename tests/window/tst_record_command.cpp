// The record command through the real window: the hourglass is the main
// window's pointer only (never over a message box the user must click), the
// focus after a refused date goes where the user can see it.
#include "windowfixture.h"

#include "automation/error.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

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
};

void TestRecordCommand::hourglassOnTheWindowOnly_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("title");            // of the box
    QTest::addColumn<Qt::CursorShape>("pointer"); // the window's while the box shows
    QTest::newRow("date in the future") << "future" << "Problem with Date/Time" << Qt::WaitCursor;
    QTest::newRow("locked contact") << "locked" << "Contact locked" << Qt::WaitCursor;
    QTest::newRow("failure report") << "failure" << "Quorvane error" << Qt::ArrowCursor;
    QTest::newRow("no attachment") << "attachment" << "No attachment selected" << Qt::ArrowCursor;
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

QTEST_MAIN(TestRecordCommand)
#include "tst_record_command.moc"
