// A long walk of the record command and of the attachment distribution,
// stopped by the user or by the contact manager's close request: the walk
// ends after the contact in hand, every contact walked is whole, the calls
// are those of a whole walk up to there, and the program ends as after any
// recording (or as the close request asks).
#include "historyfixture.h"

#include "automation/error.h"
#include "history/walk.h"

#include <QTest>

using namespace testing;
using automation::Variant;
using ui::Ctl;

namespace {

const QDate Today(2026, 12, 14);

QStringList ids(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Six contacts with an empty "Last Reach"; those at `locked` (1-based) are
// reported locked. The lookup holds the first five.
void sixContacts(HistoryFixture &f, const QList<int> &locked)
{
    std::vector<Contact> all;
    for (int i = 1; i <= 6; ++i)
        all.push_back({QStringLiteral("C%1").arg(i), QStringLiteral("Name %1").arg(i), Variant::text(u""),
                       locked.contains(i), 1});
    f.setContacts(all, ids(QStringLiteral("C"), 5));
}

void prepare(HistoryFixture &f, bool lookup, bool offThread, bool countKnown, const QList<int> &locked)
{
    f.chooseActivity(QStringLiteral("Call"), 0);
    f.controls.choose(lookup ? Ctl::optLookup : Ctl::optAll);
    sixContacts(f, locked);
    f.countUnknown = !countKnown;
    for (auto *o : {&f.host.contact, &f.host.db, &f.host.history, &f.host.users})
        (*o)->setCallableFromAnyThread(offThread);
}

// The calls of the walk up to the end of its `k`th contact, and the test of
// the record set's end that follows it.
QStringList upToContact(const QStringList &whole, int k)
{
    int moves = 0;
    for (qsizetype i = 0; i < whole.size(); ++i)
        if (whole[i] == QLatin1String("contact.MoveNext()") && ++moves == k)
            return whole.mid(0, i + 1) << QStringLiteral("contact.isEOF()");
    return whole;
}

QString attachLine()
{
    return QStringLiteral("cv.AttachFile(TextRef \"/tmp/price list.pdf\")");
}

// The contact IDs of the records stored.
QStringList recordedIds(const HistoryFixture &f)
{
    QStringList out;
    for (const auto &r : f.records)
        out << automation::qs(r.at(3));
    return out;
}

} // namespace

class TestWalk : public QObject {
    Q_OBJECT

private slots:
    void stop_data();
    void stop();
    void closeRequest_data();
    void closeRequest();
    void attachmentStop_data();
    void attachmentStop();
    void timeLeft_data();
    void timeLeft();
};

void TestWalk::stop_data()
{
    QTest::addColumn<bool>("lookup");
    QTest::addColumn<bool>("offThread"); // the objects may be called from the walk's own thread
    QTest::addColumn<bool>("countKnown");
    QTest::addColumn<int>("stopIn"); // the contact in hand when Stop is pressed (1-based)
    QTest::addColumn<QList<int>>("locked");
    QTest::addColumn<QString>("told"); // the message at the end; empty: none

    const QString stopped = QStringLiteral("The recording was stopped. History was recorded for ");
    // clang-format off
    QTest::newRow("all contacts, in the first")      << false << true << true << 1 << QList<int>{} << stopped + "1 of 6 contacts.";
    QTest::newRow("all contacts, in the third")      << false << true << true << 3 << QList<int>{} << stopped + "3 of 6 contacts.";
    QTest::newRow("lookup, in the second")           << true << true << true << 2 << QList<int>{} << stopped + "2 of 5 contacts.";
    QTest::newRow("a locked contact walked before")  << false << true << true << 3 << QList<int>{2, 5} << stopped + "2 of 6 contacts.";
    QTest::newRow("no total told, in the second")    << false << true << false << 2 << QList<int>{} << stopped + "2 contacts.";
    QTest::newRow("no total told, in the first")     << false << true << false << 1 << QList<int>{} << stopped + "1 contact.";
    QTest::newRow("in the last: the walk is whole")  << false << true << true << 6 << QList<int>{} << QString();
    QTest::newRow("walked on the window's thread")   << false << false << true << 3 << QList<int>{} << stopped + "3 of 6 contacts.";
    // clang-format on
}

void TestWalk::stop()
{
    QFETCH(bool, lookup);
    QFETCH(bool, offThread);
    QFETCH(bool, countKnown);
    QFETCH(int, stopIn);
    QFETCH(QList<int>, locked);
    QFETCH(QString, told);

    // The same walk, whole.
    HistoryFixture whole;
    prepare(whole, lookup, offThread, countKnown, locked);
    QVERIFY(whole.pressOK());

    HistoryFixture f;
    prepare(f, lookup, offThread, countKnown, locked);
    // The user presses Stop while the walk moves on from contact `stopIn`.
    int moves = 0;
    f.beforeCall = [&](const QString &member) {
        if (member == QLatin1String("contact.MoveNext") && ++moves == stopIn)
            onMainThread([&] { f.form->cmdStop_Click(); });
    };

    QVERIFY(f.pressOK()); // ended as after any recording

    QCOMPARE(f.calls(), upToContact(whole.calls(), stopIn) << HistoryFixture::unloadLine());
    // Every contact walked is whole: its record, and its field advanced;
    // those after it untouched.
    QStringList walked = ids(QStringLiteral("C"), stopIn);
    QStringList expected = walked;
    for (int i : locked)
        expected.removeAll(QStringLiteral("C%1").arg(i));
    QCOMPARE(recordedIds(f), expected);
    for (std::size_t i = 0; i < f.records.size(); ++i)
        QVERIFY(f.records[i] == whole.records[i]);
    const Variant picked = Variant::date(automation::toAutomationDate(Today));
    for (const Contact &c : f.contacts)
        QVERIFY2(c.stored == (expected.contains(c.id) ? picked : Variant::text(u"")), qPrintable(c.id));

    // The boxes of the contacts walked, then the end's.
    qsizetype lockedWalked = 0;
    for (int i : locked)
        lockedWalked += i <= stopIn ? 1 : 0;
    QCOMPARE(qsizetype(f.fakes.messageBox.shown.size()), lockedWalked + (told.isEmpty() ? 0 : 1));
    for (const ShownBox &box : f.fakes.messageBox.shown)
        QVERIFY(box.onWindowThread);
    if (!told.isEmpty()) {
        QCOMPARE(f.lastBox().prompt, told);
        QCOMPARE(f.lastBox().title, QStringLiteral("Quorvane"));
        QCOMPARE(f.lastBox().buttons, platform::MessageBox::Buttons::Ok);
    }

    QCOMPARE(f.controls.walkTotals, QList<int>{countKnown ? (lookup ? 5 : 6) : -1});
    QCOMPARE(f.controls.progress.last(), stopIn);
    QCOMPARE(f.controls.walksEnded, 1);
    QCOMPARE(f.contactThreads.contains(QThread::currentThread()), !offThread);
}

void TestWalk::closeRequest_data()
{
    QTest::addColumn<bool>("offThread");
    QTest::addColumn<int>("requestIn");  // the contact in hand when the request comes (1-based)
    QTest::addColumn<bool>("duringBox"); // while that contact's locked box shows

    // clang-format off
    QTest::newRow("in the second contact")            << true << 2 << false;
    QTest::newRow("while a locked contact's box shows") << true << 3 << true;
    QTest::newRow("walked on the window's thread")    << false << 2 << false;
    // clang-format on
}

// The contact manager asks the program to close in the middle of a walk:
// the walk stops after the contact in hand, then the request is answered as
// ever (acknowledged, the objects let go, the program ended); no message.
void TestWalk::closeRequest()
{
    QFETCH(bool, offThread);
    QFETCH(int, requestIn);
    QFETCH(bool, duringBox);

    const QList<int> locked{3};
    HistoryFixture whole;
    prepare(whole, false, offThread, true, locked);
    QVERIFY(whole.pressOK());

    HistoryFixture f;
    prepare(f, false, offThread, true, locked);
    auto requestClose = [&] { f.host.actEvent->raiseEvent(u"OnActUserWantsToClose", {automation::I4(0)}); };
    int moves = 0;
    if (duringBox) {
        f.fakes.messageBox.onShow = [&](const ShownBox &) { requestClose(); };
    } else {
        f.beforeCall = [&](const QString &member) {
            if (member == QLatin1String("contact.MoveNext") && ++moves == requestIn)
                onMainThread(requestClose);
        };
    }

    QVERIFY(f.pressOK());

    QCOMPARE(f.calls(), upToContact(whole.calls(), requestIn)
                            << QStringLiteral("actEvent.#2()") << HistoryFixture::unloadLine());
    QCOMPARE(recordedIds(f), QStringList({QStringLiteral("C1"), QStringLiteral("C2")}));
    // Only the locked contact's box, when one was walked.
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(duringBox ? 1 : 0));
    QCOMPARE(f.fakes.programEnd.ended, 1);
}

void TestWalk::attachmentStop_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<int>("stopIn");
    QTest::addColumn<QString>("told");

    const QString stopped = QStringLiteral("The attachment was stopped. The file was attached to ");
    // clang-format off
    QTest::newRow("lookup, in the second") << false << 2 << stopped + "2 of 4 contacts.";
    QTest::newRow("all, in the first")     << true << 1 << stopped + "1 of 6 contacts.";
    QTest::newRow("all, in the fourth")    << true << 4 << stopped + "4 of 6 contacts.";
    // clang-format on
}

// The attachment distribution stopped: the contacts walked have the file,
// the view is put back on the lookup and the contact it showed, and the
// program ends after saying how far it came.
void TestWalk::attachmentStop()
{
    QFETCH(bool, all);
    QFETCH(int, stopIn);
    QFETCH(QString, told);

    const QStringList lookup = ids(QStringLiteral("V"), 4);
    const QStringList everyone = ids(QStringLiteral("V"), 6);
    HistoryFixture f;
    f.chooseActivity(QStringLiteral("Attachment"));
    f.controls.setText(Ctl::txtLocation, QStringLiteral("/tmp/price list.pdf"));
    f.controls.choose(all ? Ctl::optAll : Ctl::optLookup);
    f.setView(lookup, everyone, QStringLiteral("V3"));
    int attached = 0;
    f.beforeCall = [&](const QString &member) {
        if (member == QLatin1String("cv.AttachFile") && ++attached == stopIn)
            onMainThread([&] { f.form->cmdStop_Click(); });
    };

    QVERIFY(f.pressOK());

    QCOMPARE(f.attachedTo, (all ? everyone : lookup).mid(0, stopIn));
    QCOMPARE(f.viewLookup, lookup);
    QCOMPARE(f.currentViewContact(), QStringLiteral("V3"));
    QStringList tail = f.calls().mid(f.calls().size() - 4);
    const QString back = QStringLiteral("cv.GoTo(TextRef \"V3\")");
    QCOMPARE(tail, all ? QStringList({QStringLiteral("cv.EOL()"), QStringLiteral("cv.LookupPrevious()"), back,
                                      HistoryFixture::unloadLine()})
                       : QStringList(
                             {attachLine(), QStringLiteral("cv.EOL()"), back, HistoryFixture::unloadLine()}));
    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt, told);
    QVERIFY(f.lastBox().onWindowThread);
}

void TestWalk::timeLeft_data()
{
    QTest::addColumn<int>("done");
    QTest::addColumn<int>("total");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("left");

    // clang-format off
    QTest::newRow("a quarter done in 2 s")      << 250 << 1000 << qint64(2000) << qint64(6000);
    QTest::newRow("half done in 3 s")           << 5000 << 10000 << qint64(3000) << qint64(3000);
    QTest::newRow("all done")                   << 7 << 7 << qint64(4000) << qint64(0);
    QTest::newRow("more done than told")        << 9 << 7 << qint64(4000) << qint64(0);
    QTest::newRow("too early to tell")          << 500 << 1000 << qint64(999) << qint64(-1);
    QTest::newRow("nothing done yet")           << 0 << 1000 << qint64(5000) << qint64(-1);
    QTest::newRow("no total")                   << 100 << -1 << qint64(5000) << qint64(-1);
    QTest::newRow("rounded to the millisecond") << 3 << 4 << qint64(1000) << qint64(333);
    // clang-format on
}

void TestWalk::timeLeft()
{
    QFETCH(int, done);
    QFETCH(int, total);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, left);
    QCOMPARE(history::Walk::timeLeftMs(done, total, elapsedMs), left);
}

QTEST_GUILESS_MAIN(TestWalk)
#include "tst_walk.moc"
