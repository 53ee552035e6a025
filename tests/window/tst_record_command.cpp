// The record command through the real window: the hourglass is the main
// window's pointer only (never over a message box the user must click), the
// focus after a refused date goes where the user can see it, and a long walk
// shows how far it has come without letting anything run in its middle.
#include "windowfixture.h"

#include "automation/error.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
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
    void progressOfALongWalk();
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

// What one all-contacts recording of `contacts` contacts did, with a clock
// that gives the walk `msPerContact` milliseconds a contact.
struct Walk {
    QStringList calls;      // every call to the contact manager, in order
    QList<int> painted;     // the count of contacts done, at each paint of it
    bool shownAfter = true; // the count still shown once the walk was over
    bool queuedRanInWalk = false;
    bool queuedRan = false;
    int cancelled = 0;
    int records = 0;
};

// Paints of the count of contacts done, as the user sees them.
class PaintWatch : public QObject {
public:
    std::function<void(const QString &)> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted(static_cast<QLabel *>(watched)->text());
        return false;
    }
};

Walk recordAll(int contacts, int msPerContact)
{
    Walk walk;
    WindowFixture f;
    f.setContacts(contacts);
    f.load();
    f.w().show();
    if (!QTest::qWaitForWindowExposed(&f.w()))
        return walk;
    f.find<QRadioButton>("optAll")->click();
    f.w().progress().elapsed = [&f, msPerContact] { return qint64(f.position) * msPerContact; };
    auto *label = f.find<QLabel>("walkProgress");
    PaintWatch watch;
    watch.painted = [&](const QString &text) {
        walk.painted << QString(text).remove(QRegularExpression(QStringLiteral("[^0-9]"))).toInt();
        if (walk.painted.size() > 1)
            return;
        // The user clicks Cancel, and the contact manager asks the program
        // to close, while the walk runs.
        auto *cancel = f.find<QPushButton>("cmdCancel");
        const QPointF at = QRectF(cancel->rect()).center();
        QCoreApplication::postEvent(cancel,
                                    new QMouseEvent(QEvent::MouseButtonPress, at, cancel->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(cancel,
                                    new QMouseEvent(QEvent::MouseButtonRelease, at, cancel->mapToGlobal(at),
                                                    Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        QMetaObject::invokeMethod(
            &f.w(),
            [&] {
                walk.queuedRan = true;
                walk.queuedRanInWalk = walk.queuedRanInWalk || f.position < contacts;
                f.host.actEvent->raiseEvent(u"OnActUserWantsToClose", {automation::I4(0)});
            },
            Qt::QueuedConnection);
    };
    label->installEventFilter(&watch);
    QSignalSpy cancels(f.find<QPushButton>("cmdCancel"), &QPushButton::clicked);
    f.host.log->clear();

    f.find<QPushButton>("cmdOK")->click();

    walk.calls = f.host.log->lines();
    walk.shownAfter = label->isVisible();
    walk.cancelled = int(cancels.count());
    walk.records = f.historyRecords;
    // Nothing queued ran before the walk was over.
    if (walk.queuedRan)
        walk.queuedRanInWalk = true;
    QCoreApplication::processEvents();
    label->removeEventFilter(&watch);
    return walk;
}

} // namespace

// 400 contacts at 10 ms each: the count shows after half a second (50
// contacts) and then every quarter second (25 contacts), counting up, and is
// gone when the walk ends. The walk's calls are those of the same walk with
// nothing shown (a clock that stands still), and neither the user's click nor
// the contact manager's close request runs in its middle.
void TestRecordCommand::progressOfALongWalk()
{
    const int contacts = 400;
    const Walk quiet = recordAll(contacts, 0);
    QVERIFY(quiet.painted.isEmpty());
    const Walk shown = recordAll(contacts, 10);
    QCOMPARE(quiet.records, contacts);
    QCOMPARE(shown.records, contacts);

    QVERIFY2(shown.painted.size() >= 10, qPrintable(QString::number(shown.painted.size())));
    QCOMPARE(shown.painted.first(), 50);
    for (qsizetype i = 1; i < shown.painted.size(); ++i)
        QCOMPARE(shown.painted[i] - shown.painted[i - 1], 25);
    QVERIFY(shown.painted.last() <= contacts);
    QVERIFY(!shown.shownAfter);

    QCOMPARE(shown.calls, quiet.calls);
    QVERIFY(shown.calls.size() > 3 * contacts);
    QCOMPARE(shown.cancelled, 0);
    QVERIFY(!shown.queuedRanInWalk);
}

QTEST_MAIN(TestRecordCommand)
#include "tst_record_command.moc"
