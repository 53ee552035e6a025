// The attachment distribution over the contact view, and the Browse button.
#include "historyfixture.h"

#include "automation/error.h"

#include <QTest>

using namespace testing;
using automation::Variant;
using ui::Ctl;

namespace {

const QString Path = QStringLiteral("/home/user/Quarterly report.pdf");

// Has to match the logged line character for character, as the tests compare whole call lists.
QString attachLine(const QString &path = Path)
{
    return QStringLiteral("cv.AttachFile(TextRef \"") + path + QStringLiteral("\")");
}

// The view walked from its first contact to its last, one attachment each.
QStringList walkLines(int contacts)
{
    // Three lines for each contact: the first is reached by MoveFirst and the others by MoveNext,
    // and EOL is asked after each attachment. Three contacts give nine lines.
    QStringList lines{QStringLiteral("cv.MoveFirst()"), attachLine(), QStringLiteral("cv.EOL()")};
    for (int i = 1; i < contacts; ++i)
        lines << QStringLiteral("cv.MoveNext()") << attachLine() << QStringLiteral("cv.EOL()");
    return lines;
}

// Numbers from 1: names("V", 3) gives V1, V2, V3.
QStringList names(const QString &prefix, int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << prefix + QString::number(i);
    return out;
}

// Leaves the view alone, so each test sets its own contacts with setView, or keeps the fixture's
// single V1.
void prepare(HistoryFixture &f, Ctl scope, const QString &location = Path)
{
    f.chooseActivity(QStringLiteral("Attachment"));
    f.controls.setText(Ctl::txtLocation, location);
    f.controls.choose(scope);
}

} // namespace

// Each test builds a fresh fixture, chooses a scope (current contact, lookup or all contacts) and
// presses OK. The call log then proves the order of the view's calls, and attachedTo proves which
// contacts received the file.
class TestAttach : public QObject {
    Q_OBJECT

private slots:
    void currentContact();
    void lookup_data();
    void lookup();
    void allContacts();
    void failures_data();
    void failures();
    void pathTypedByHandReachesTheHostUnchanged();
    void browse_data();
    void browse();
};

void TestAttach::currentContact()
{
    HistoryFixture f;
    prepare(f, Ctl::optContact);
    f.setView(names("V", 3), names("V", 5), QStringLiteral("V2"));

    QVERIFY(f.pressOK());

    // No move and no GoTo may appear here: the view already stands on the contact that gets the
    // file.
    QCOMPARE(f.calls(), (QStringList{QStringLiteral("views.Create(Int16 1, Text \"CV\")"), attachLine(),
                                     HistoryFixture::unloadLine()}));
    QCOMPARE(f.attachedTo, QStringList{QStringLiteral("V2")});
    // Distributing an attachment stores no history record.
    QVERIFY(f.records.empty());
}

void TestAttach::lookup_data()
{
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("current"); // 1-based position of the view's current contact

    // clang-format off
    QTest::newRow("one contact")               << 1 << 1;
    // Starting away from the first contact shows that the walk goes back to the beginning and does
    // not go on from where the view stood.
    QTest::newRow("two contacts, on the 2nd")  << 2 << 2;
    QTest::newRow("five contacts, on the 3rd") << 5 << 3;
    // clang-format on
}

// Every contact of the view's lookup gets the file exactly once, a lookup of
// one contact included; the view goes back to the contact it showed.
void TestAttach::lookup()
{
    QFETCH(int, contacts);
    QFETCH(int, current);

    HistoryFixture f;
    prepare(f, Ctl::optLookup);
    const QStringList lookup = names("L", contacts);
    // The column counts from 1, so 2 picks L2 at index 1.
    const QString shown = lookup[current - 1];
    // X1 and X2 belong to the view but not to the lookup; a walk over all contacts would show them
    // in attachedTo.
    f.setView(lookup, lookup + names("X", 2), shown);

    QVERIFY(f.pressOK());

    // The current ID has to be read before the walk, because the walk moves the view and GoTo
    // needs the ID to return.
    QStringList expected{QStringLiteral("views.Create(Int16 1, Text \"CV\")"),
                         QStringLiteral("cv.GetCurrentID()"), QStringLiteral("cv.RecordCount()")};
    expected << walkLines(contacts) << QStringLiteral("cv.GoTo(TextRef \"") + shown + QStringLiteral("\")");
    expected << HistoryFixture::unloadLine();
    QCOMPARE(f.calls(), expected);
    QCOMPARE(f.attachedTo, lookup);
    QCOMPARE(f.currentViewContact(), shown);
    QCOMPARE(f.viewLookup, lookup);
    QCOMPARE(f.form->strContactID, shown);
}

void TestAttach::allContacts()
{
    HistoryFixture f;
    prepare(f, Ctl::optAll);
    const QStringList lookup{QStringLiteral("V2"), QStringLiteral("V4")};
    const QStringList all = names("V", 4);
    // V4 is second in the lookup but fourth among all contacts, so a position saved before the
    // switch would not lead back to it; the ID does.
    f.setView(lookup, all, QStringLiteral("V4"));

    QVERIFY(f.pressOK());

    QStringList expected{QStringLiteral("views.Create(Int16 1, Text \"CV\")"),
                         QStringLiteral("cv.GetCurrentID()"), QStringLiteral("cv.LookupAll()"),
                         QStringLiteral("cv.RecordCount()")};
    // The order matters: the walk ends at position 3, outside the lookup of two, until GoTo finds
    // V4 again in the restored list.
    expected << walkLines(4) << QStringLiteral("cv.LookupPrevious()")
             << QStringLiteral("cv.GoTo(TextRef \"V4\")");
    expected << HistoryFixture::unloadLine();
    QCOMPARE(f.calls(), expected);
    QCOMPARE(f.attachedTo, all);
    QCOMPARE(f.viewLookup, lookup);
    QCOMPARE(f.currentViewContact(), QStringLiteral("V4"));
}

void TestAttach::failures_data()
{
    QTest::addColumn<int>("scope"); // 0 contact, 1 lookup, 2 all
    QTest::addColumn<QString>("fault");
    // The two kinds of fault are set up differently in failures(), since a fault on every call
    // does not go through failOnCall.
    QTest::addColumn<int>("call"); // the call that fails; 0: every call
    // The step number that the report's prompt has to carry, which tells apart failures of the
    // same member: refusing the first contact gives 5740, the second 5770.
    QTest::addColumn<int>("label");
    QTest::addColumn<int>("attached"); // attachments made before the failure

    // clang-format off
    QTest::newRow("no contact view")          << 0 << "views.Create" << 0 << 5670 << 0;
    QTest::newRow("current contact refused")  << 0 << "cv.AttachFile" << 0 << 5690 << 0;
    QTest::newRow("current contact unknown")  << 1 << "cv.GetCurrentID" << 0 << 5720 << 0;
    QTest::newRow("first of lookup refused")  << 1 << "cv.AttachFile" << 1 << 5740 << 0;
    QTest::newRow("second of lookup refused") << 1 << "cv.AttachFile" << 2 << 5770 << 1;
    // EOL is asked after each attachment, so its second call fails with two files already
    // attached.
    QTest::newRow("end of lookup unknown")    << 1 << "cv.EOL" << 2 << 5780 << 2;
    QTest::newRow("lookup not left")          << 1 << "cv.MoveNext" << 1 << 5760 << 1;
    // GoTo comes after the walk, so the three contacts of the lookup have their file by then.
    QTest::newRow("view not put back")        << 1 << "cv.GoTo" << 1 << 5790 << 3;
    QTest::newRow("all contacts not shown")   << 2 << "cv.LookupAll" << 1 << 5830 << 0;
    QTest::newRow("walk of all not started")  << 2 << "cv.MoveFirst" << 1 << 5840 << 0;
    QTest::newRow("third of all refused")     << 2 << "cv.AttachFile" << 3 << 5880 << 2;
    QTest::newRow("end of all unknown")       << 2 << "cv.EOL" << 1 << 5890 << 1;
    // The walk over all is complete at this point, hence four attachments: L1 to L4.
    QTest::newRow("previous lookup not back") << 2 << "cv.LookupPrevious" << 1 << 5900 << 4;
    // clang-format on
}

// A failed distribution is reported under its own name; what was attached
// stays, nothing is recorded, the window stays open with the default pointer.
void TestAttach::failures()
{
    QFETCH(int, scope);
    QFETCH(QString, fault);
    QFETCH(int, call);
    QFETCH(int, label);
    QFETCH(int, attached);

    HistoryFixture f;
    prepare(f, scope == 0 ? Ctl::optContact : scope == 1 ? Ctl::optLookup : Ctl::optAll);
    f.setView(names("L", 3), names("L", 4), QStringLiteral("L2"));
    const std::u16string description = u"View busy";
    const std::int32_t number = automation::err::Exception;
    if (call > 0) {
        // Reaches only members whose handler calls check; GetCurrentID does not, which is why its
        // row uses 0.
        f.failOnCall(fault, call, number, description);
    } else {
        // "cv.GetCurrentID" splits into the object to break and the member name that its fails()
        // expects.
        const QStringList parts = fault.split(QLatin1Char('.'));
        (parts[0] == QLatin1String("views") ? f.host.views : f.host.cv)
            ->fails(automation::us(parts[1]), number, description);
    }

    QVERIFY(!f.pressOK());

    QCOMPARE(f.fakes.messageBox.shown.size(), 1u);
    QCOMPARE(f.lastBox().prompt,
             f.report(number, QStringLiteral("View busy"), QStringLiteral("Attach_File"), label));
    QCOMPARE(f.attachedTo.size(), attached);
    // Not even the history object is fetched after a failed distribution.
    QCOMPARE(f.host.log->count(QStringLiteral("db.NoteHistory")), 0);
    QCOMPARE(f.controls.pointerLog.last(), platform::MousePointer::Default);
    QVERIFY(!f.controls.closed);
}

void TestAttach::pathTypedByHandReachesTheHostUnchanged()
{
    HistoryFixture f;
    // Leading and trailing spaces, a relative path and a question mark: trimming or completing the
    // path would change the logged argument.
    const QString typed = QStringLiteral("  ../no such file?.txt ");
    prepare(f, Ctl::optContact, typed);
    // The error has to come from the host's call, so the report shows that the program passed the
    // path on and did not stop at a check of its own.
    f.host.cv->fails(u"AttachFile", automation::err::FileNotFound, u"File not found");

    QVERIFY(!f.pressOK());

    // The attachment is the last call because the failure keeps the window open, so no db.Close
    // follows.
    QCOMPARE(f.calls().last(), attachLine(typed));
    QCOMPARE(f.lastBox().prompt, f.report(automation::err::FileNotFound, QStringLiteral("File not found"),
                                          QStringLiteral("Attach_File"), 5690));
}

void TestAttach::browse_data()
{
    QTest::addColumn<QString>("chosen"); // what the dialog gives back
    QTest::addColumn<QString>("location");

    // clang-format off
    QTest::newRow("file chosen")                     << Path << Path;
    // An empty result stands for a cancelled dialog and must not overwrite the location.
    QTest::newRow("cancelled: the typed path stays") << QString() << QStringLiteral("typed/by/hand.txt");
    // clang-format on
}

void TestAttach::browse()
{
    QFETCH(QString, chosen);
    QFETCH(QString, location);

    HistoryFixture f;
    prepare(f, Ctl::optContact, QStringLiteral("typed/by/hand.txt"));
    // The dialog double returns this at once, so the test needs no user.
    f.fakes.fileDialog.result = chosen;

    f.runEvent([&] { f.form->cmdBrowse_Click(); });

    QCOMPARE(f.fakes.fileDialog.shown.size(), 1u);
    const auto &shown = f.fakes.fileDialog.shown[0];
    QCOMPARE(shown.title, QStringLiteral("Select a file to attach"));
    QCOMPARE(shown.filterName, QStringLiteral("All (*.*)"));
    QCOMPARE(shown.pattern, QStringLiteral("*.*"));
    QVERIFY(shown.fileMustExist);
    QCOMPARE(f.controls.text(Ctl::txtLocation), location);

    // OK hands the location over.
    QVERIFY(f.pressOK());
    QCOMPARE(f.attachPaths, QStringList{location});
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAttach)
#include "tst_attach.moc"
