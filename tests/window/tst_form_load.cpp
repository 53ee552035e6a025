// The main window's load on the real window: what it asks the contact
// manager and in which order, the captions, lists, date and time, the
// registration messages, the first-run web link, the lookup snapshot, and a
// failure at each step (reported under Form_Load with the step; the window is
// left half-loaded).
#include "windowfixture.h"

#include "automation/error.h"
#include "automation/qt/convert.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTimeEdit>
#include <QtTest>

using automation::Variant;
using testing::User;
using testing::WindowFixture;
using ui::Ctl;

namespace {

// The whole expected content of the link file, compared byte for byte, so the closing carriage
// return and line feed count too.
const QByteArray linkBytes = "[B&renlow Free Add-Ons for ACT!]http://www.quorvane.example/software.htm\r\n";

// Returns "<absent>" when there is no entry. An empty stored value stays distinguishable from a
// missing one, and the load treats the two differently: missing is a first start, empty is a type
// mismatch.
QString installedFlag(WindowFixture &f)
{
    return f.fakes.settings.values.value(testing::FakeSettings::keyOf("Quorvane", "Settings", "Installed"),
                                         QStringLiteral("<absent>"));
}

// Counterpart of installedFlag() with the same marker: "<absent>" removes the entry instead of
// storing that text, so a data row can use one string for either case.
void setInstalledFlag(WindowFixture &f, const QString &value)
{
    const QString key = testing::FakeSettings::keyOf("Quorvane", "Settings", "Installed");
    if (value == QLatin1String("<absent>"))
        f.fakes.settings.values.remove(key);
    else
        f.fakes.settings.values[key] = value;
}

// Built from the fixture's own folder and not from what GetAppPath returns, so it names the same
// place even in tests that make the contact manager answer with another folder.
QString linkFile(WindowFixture &f)
{
    return f.actFolder + QStringLiteral("/NetLinks/1010du_brenlow.web");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// The load stopped before its captions: the window keeps its designed texts.
void verifyHalfLoaded(WindowFixture &f)
{
    // The designed title has an exclamation mark and the loaded one has not; likewise "Current
    // &Contact" becomes "Current contact". These differences are what shows whether the caption
    // step ran.
    QCOMPARE(f.w().windowTitle(), QStringLiteral("Quorvane!"));
    QCOMPARE(f.find<QLabel>("Label1")->text(), QStringLiteral("Current &Contact"));
    // Both lists are filled after the captions, so they must still be empty.
    QCOMPARE(f.find<QComboBox>("lstActivities")->count(), 0);
    QCOMPARE(f.find<QComboBox>("lstManager")->count(), 0);
}

} // namespace

// init() runs before every test and every data row, and each test then builds its own fixture and
// scripts the fake contact manager before calling load(). Scripting after the load would have no
// effect on what the load saw.
class TestFormLoad : public QObject {
    Q_OBJECT
private slots:
    void init();
    void loadInOrder();
    void activeContactViewIsKept();
    void registration_data();
    void registration();
    void users_data();
    void users();
    void firstRun_data();
    void firstRun();
    void linkFolderMissingIsMade();
    void existingLinkFileIsLeftAlone();
    void appPathFailureIsReportedAndFlagStillWritten();
    void linkThatCannotBeWritten_data();
    void linkThatCannotBeWritten();
    void flagThatIsNotANumber_data();
    void flagThatIsNotANumber();
    void failureAtStep_data();
    void failureAtStep();
    void snapshotInProgramFolder();
    void snapshotOfAReadOnlyProgramFolder();

private:
    // The working folder of the process before the test began. A first-run load may change it, and
    // it belongs to the whole process and not to the window, so tests compare against this value
    // to see whether it moved.
    QString startFolder_;
};

void TestFormLoad::init()
{
    // Read anew each time, because an earlier test may have left the process in another folder.
    startFolder_ = QDir::currentPath();
}

void TestFormLoad::loadInOrder()
{
    WindowFixture f;
    // Any type other than 1 makes the load create a contact view of its own. With type 1 that call
    // is missing from the log, as activeContactViewIsKept() checks.
    f.host.activeView->returns(u"Type", Variant::int16(3));
    // The second user is the logged-in one, so the expected index 1 in the manager list cannot be
    // mistaken for a default selection of the first entry.
    f.setUsers({{"u1", "Alice"}, {"u2", "Bob"}}, "u2");
    // The 890 milliseconds are there to be dropped: the time picker is expected to hold exactly
    // 14:05:07.
    f.fakes.clock.moment = QDateTime(QDate(2026, 3, 9), QTime(14, 5, 7, 890));
    // Drops what was logged so far, so that the comparison covers the calls of the load alone.
    f.host.log->clear();
    f.load();

    const QString snapshot = f.programFolder + QStringLiteral("/~currentLU.lku");
    // The log also records argument types, so passing a number by value instead of by reference
    // would fail. After the single count, each user takes the same six lines: the user collection
    // is fetched, the ID read, the contact record opened, its name field read, the collection
    // fetched again and the logged-in user asked for. User positions start at 1.
    const QStringList expected = {
        "actEvent.#1(Int32 0)",
        "views.GetActive()",
        "activeView.Type()",
        "views.Create(Int16 1, Text \"CV\")",
        "app.SaveCurrentLookup(Text \"" + snapshot + "\")",
        "db.Users()",
        "users.Count()",
        "db.Users()",
        "users.UniqueID(Int16Ref 1)",
        "contact.GoTo(TextRef \"u1\")",
        "contact.Data(Int16 26)",
        "db.Users()",
        "users.CurrentUserId()",
        "db.Users()",
        "users.UniqueID(Int16Ref 2)",
        "contact.GoTo(TextRef \"u2\")",
        "contact.Data(Int16 26)",
        "db.Users()",
        "users.CurrentUserId()",
    };
    // Compares the entire list, so an extra, missing or moved call fails even if the window ends
    // up looking right.
    QCOMPARE(f.host.log->lines(), expected);
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));

    // Captions from the text table.
    QCOMPARE(f.w().windowTitle(), QStringLiteral("Quorvane"));
    // Captions are compared with their access-key ampersands, as the window stores them and not as
    // they are drawn.
    const QList<std::pair<Ctl, QString>> captions = {
        {Ctl::Frame2, "Acti&vity type :"},
        {Ctl::Frame1, "Record History for :"},
        {Ctl::Label1, "Current contact"},
        {Ctl::Label2, "Current lookup"},
        {Ctl::Label3, "All contacts"},
        {Ctl::Label4, "Regarding :"},
        {Ctl::Label5, "Results :"},
        {Ctl::Label6, "&Date :"},
        {Ctl::Label7, "&Time :"},
        {Ctl::Label9, "Record manager :"},
        {Ctl::Label10, "Location of the attachment :"},
        {Ctl::lblMore, "More at"},
        {Ctl::cmdOK, "&OK"},
        {Ctl::cmdCancel, "&Cancel"},
        {Ctl::mnuOptions, "&Options"},
        {Ctl::mnuReceived, "Received calls"},
        {Ctl::mnuIntegrate, "Integrate with ACT!"},
        {Ctl::mnuHelp, "&Help"},
        {Ctl::mnuAbout, "About"},
        {Ctl::cmdBrowse, "Browse"},
        {Ctl::lblLink, "www.quorvane.example"},
    };
    for (const auto &[c, caption] : captions)
        QCOMPARE(f.w().caption(c), caption);

    auto *activities = f.find<QComboBox>("lstActivities");
    QStringList items;
    for (int i = 0; i < activities->count(); ++i)
        items << activities->itemText(i);
    // The order matters as much as the texts, since the entries are expected in exactly this
    // sequence.
    QCOMPARE(items,
             QStringList({"Call", "Meeting", "To-do", "Note", "Letter", "Fax", "E-mail", "Attachment"}));
    QCOMPARE(activities->currentText(), QStringLiteral("Call"));
    QVERIFY(f.find<QRadioButton>("optResult0")->isChecked());
    QVERIFY(f.find<QRadioButton>("optContact")->isChecked());

    QCOMPARE(f.find<QDateEdit>("DTPicker1")->date(), QDate(2026, 3, 9));
    QCOMPARE(f.find<QTimeEdit>("DTPicker2")->time(), QTime(14, 5, 7));

    auto *managers = f.find<QComboBox>("lstManager");
    QCOMPARE(managers->count(), 2);
    QCOMPARE(managers->itemText(0), QStringLiteral("Alice"));
    QCOMPARE(managers->itemText(1), QStringLiteral("Bob"));
    // Bob's position counted from 0, while the contact manager counted him as user 2.
    QCOMPARE(managers->currentIndex(), 1);
    // The user loop counts from 1 and stops one past the last user: with two users it ends at 3.
    QCOMPARE(f.form().intIndex, std::int16_t(3));
    QCOMPARE(f.form().strUserID, QStringLiteral("u2"));
    QCOMPARE(f.form().strUserName, QStringLiteral("Bob"));
    QCOMPARE(f.form().intViewType, std::int16_t(3));
    // The view created above is kept by the form; it stays empty when the active view was already
    // of type 1.
    QVERIFY(f.form().objCV);
    QCOMPARE(f.module.intResBase, std::int16_t(100));
    QCOMPARE(f.currentContact, QStringLiteral("u2")); // left on the last user's record
}

// Relies on the fixture's default view type, which the last check shows to be 1. Nothing is
// created then, and the form holds no view object of its own.
void TestFormLoad::activeContactViewIsKept()
{
    WindowFixture f;
    f.load();
    QCOMPARE(f.host.log->count("views.Create"), 0);
    QVERIFY(!f.form().objCV);
    QCOMPARE(f.form().intViewType, std::int16_t(1));
}

// Success is a number above zero, whatever type it arrives in: Int32 1 and 7 and the text "1" all
// pass. Zero and negative numbers fail, and only then does the answer to the running question
// decide whether the load goes on.
void TestFormLoad::registration_data()
{
    QTest::addColumn<Variant>("result");
    QTest::addColumn<bool>("running");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loadGoesOn");
    const QString twoLines = QStringLiteral(
        "Problem registering ACT! event.\r\nPlease run actreg.exe in your ACT! folder and try again.");
    const QString notRunning = QStringLiteral("Please run ACT! before running Quorvane");
    QTest::newRow("1: registered") << Variant::int32(1) << true << QString() << true;
    // Registered although the running answer is false: that answer must not matter here, and the
    // test also checks that it is never asked for.
    QTest::newRow("7: registered") << Variant::int32(7) << false << QString() << true;
    QTest::newRow("text 1: registered") << Variant::text(u"1") << false << QString() << true;
    QTest::newRow("0, running: two-line message, load goes on")
        << Variant::int32(0) << true << twoLines << true;
    QTest::newRow("-3, running") << Variant::int32(-3) << true << twoLines << true;
    QTest::newRow("0, not running: load stops") << Variant::int32(0) << false << notRunning << false;
    // -1 is not zero but still counts as a failure, so the result must not be tested as a plain
    // truth value. Int16 also covers a second number type.
    QTest::newRow("-1, not running") << Variant::int16(-1) << false << notRunning << false;
}

void TestFormLoad::registration()
{
    QFETCH(Variant, result);
    QFETCH(bool, running);
    QFETCH(QString, message);
    QFETCH(bool, loadGoesOn);
    WindowFixture f;
    // Dispatch ID 1 registers the event and ID 3 tells whether the contact manager is running. The
    // second is asked only after the first has failed.
    f.host.actEvent->returnsId(1, result);
    f.host.actEvent->returnsId(3, Variant::boolean(running));
    f.load();
    if (message.isEmpty()) {
        QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
        QCOMPARE(f.host.log->count("actEvent.#3"), 0);
    } else {
        QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
        QCOMPARE(f.fakes.messageBox.shown[0].prompt, message);
        // The plain program name as title marks this as a notice. Failures caught by an error
        // handler are titled "Quorvane error" instead.
        QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
        QCOMPARE(f.fakes.messageBox.shown[0].buttons, platform::MessageBox::Buttons::Ok);
    }
    // The snapshot call stands for the rest of the load: it comes after the registration step, so
    // a count of 0 shows that the load stopped there.
    QCOMPARE(f.host.log->count("app.SaveCurrentLookup"), loadGoesOn ? 1 : 0);
    if (loadGoesOn)
        QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(), QStringLiteral("Call"));
    else
        verifyHalfLoaded(f);
}

// A selected index of -1 means that no entry is selected, which is expected when the list is empty
// or the logged-in user is not in it.
void TestFormLoad::users_data()
{
    QTest::addColumn<QList<User>>("users");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("selected");
    QTest::newRow("no users") << QList<User>{} << "u1" << QStringList{} << -1;
    QTest::newRow("logged-in user first")
        << QList<User>{{"u1", "Alice"}, {"u2", "Bob"}} << "u1" << QStringList{"Alice", "Bob"} << 0;
    QTest::newRow("logged-in user not among them")
        << QList<User>{{"u1", "Alice"}, {"u2", "Bob"}} << "u9" << QStringList{"Alice", "Bob"} << -1;
    // The entry of the logged-in user, not the first of that name.
    QTest::newRow("two users of one name, the second logged in")
        << QList<User>{{"u1", "Chris"}, {"u2", "Alice"}, {"u3", "Chris"}} << "u3"
        << QStringList{"Chris", "Alice", "Chris"} << 2;
    // The mirror image of the row above: a later entry with the same name must not take the
    // selection away from index 0. Together the two rows rule out selecting by name, whether the
    // first or the last match would win.
    QTest::newRow("two users of one name, the first logged in")
        << QList<User>{{"u1", "Chris"}, {"u2", "Alice"}, {"u3", "Chris"}} << "u1"
        << QStringList{"Chris", "Alice", "Chris"} << 0;
    // An empty name still gets its own entry. Skipping it would move Bob to index 0 and break the
    // match between users and list positions.
    QTest::newRow("user without a name")
        << QList<User>{{"u1", ""}, {"u2", "Bob"}} << "u1" << QStringList{"", "Bob"} << 0;
}

void TestFormLoad::users()
{
    QFETCH(QList<User>, users);
    QFETCH(QString, current);
    QFETCH(QStringList, listed);
    QFETCH(int, selected);
    WindowFixture f;
    f.setUsers(users, current);
    f.load();
    auto *managers = f.find<QComboBox>("lstManager");
    QStringList items;
    for (int i = 0; i < managers->count(); ++i)
        items << managers->itemText(i);
    QCOMPARE(items, listed);
    QCOMPARE(managers->currentIndex(), selected);
    // The window's own index must agree with that of the combo box.
    QCOMPARE(f.w().listIndex(Ctl::lstManager), selected);
    // The loop variable ends one past the last user: 1 for an empty list, where the loop body
    // never ran, and 4 for three users.
    QCOMPARE(f.form().intIndex, std::int16_t(users.size() + 1));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
}

void TestFormLoad::firstRun_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("linkWritten");
    QTest::addColumn<QString>("flagAfter");
    QTest::newRow("first start: no flag") << "<absent>" << true << "1";
    QTest::newRow("flag 0: as a first start") << "0" << true << "1";
    QTest::newRow("flag 1") << "1" << false << "1";
    // Expected back unchanged as "2.5", which proves that the flag is not rewritten on later
    // starts. The row with "1" could not show that.
    QTest::newRow("flag 2.5: any number but 0") << "2.5" << false << "2.5";
}

// The test checks the link file, the flag, the number of path requests and the working folder
// together, because a first start changes all of them and a later start must change none.
void TestFormLoad::firstRun()
{
    QFETCH(QString, flag);
    QFETCH(bool, linkWritten);
    QFETCH(QString, flagAfter);
    WindowFixture f;
    setInstalledFlag(f, flag);
    f.load();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
    QCOMPARE(installedFlag(f), flagAfter);
    // The contact manager's folder is asked for once on a first start and not at all afterwards.
    QCOMPARE(f.host.log->count("app.GetAppPath"), linkWritten ? 1 : 0);
    if (linkWritten) {
        QCOMPARE(readAll(linkFile(f)), linkBytes);
        // The current folder is left in the link folder.
        QCOMPARE(QDir::currentPath(), f.actFolder + QStringLiteral("/NetLinks"));
    } else {
        QVERIFY(!QFile::exists(linkFile(f)));
        QCOMPARE(QDir::currentPath(), startFolder_);
    }
    QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(), QStringLiteral("Call"));
}

void TestFormLoad::linkFolderMissingIsMade()
{
    WindowFixture f;
    // The removal itself is verified, otherwise the test would pass without ever reaching the step
    // that makes the folder.
    QVERIFY(QDir(f.actFolder + QStringLiteral("/NetLinks")).removeRecursively());
    setInstalledFlag(f, "<absent>");
    f.load();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
    // The file is written in full even though its folder had to be made first, and no message is
    // shown for the failed first attempt.
    QCOMPARE(readAll(linkFile(f)), linkBytes);
    QCOMPARE(installedFlag(f), QStringLiteral("1"));
    // The change of folder failed, so the current folder is unchanged.
    QCOMPARE(QDir::currentPath(), startFolder_);
}

void TestFormLoad::existingLinkFileIsLeftAlone()
{
    WindowFixture f;
    {
        // The inner block closes the file before the load runs, so its content is on disk by then.
        QFile file(linkFile(f));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("another user's link\r\n");
    }
    setInstalledFlag(f, "<absent>");
    f.load();
    QCOMPARE(readAll(linkFile(f)), QByteArray("another user's link\r\n"));
    // The flag is stored although nothing was written, so the next start does not look for the
    // file again.
    QCOMPARE(installedFlag(f), QStringLiteral("1"));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(0));
}

void TestFormLoad::appPathFailureIsReportedAndFlagStillWritten()
{
    WindowFixture f;
    setInstalledFlag(f, "<absent>");
    // As a signed 32-bit number 0x80004005 is 2147500037 - 4294967296 = -2147467259, which is how
    // it appears in the message below.
    f.host.app->fails(u"GetAppPath", automation::hresult(0x80004005u), u"No folder");
    f.load();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    // The report names Create_LinkMenuItem and not Form_Load: the error is handled inside that
    // step, which is why the load can carry on. The prompt ends with text 0 of the table.
    QCOMPARE(
        f.fakes.messageBox.shown[0].prompt,
        QStringLiteral("Error -2147467259: 'No folder'\rin frmMain: Sub Create_LinkMenuItem - Line # 6130"
                       "\r\r") +
            f.module.text(0));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane error"));
    QCOMPARE(installedFlag(f), QStringLiteral("1"));
    QVERIFY(!QFile::exists(linkFile(f)));
    QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(), QStringLiteral("Call"));
}

// The link cannot be written at all: the recovery cannot make the folder
// (it exists but cannot be written, or the contact manager's folder is gone).
// The failure is reported once; the load goes on and stores the flag, so the
// report does not come back at every start.
void TestFormLoad::linkThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("NetLinks folder read-only") << "read-only";
    QTest::newRow("contact manager's folder gone") << "gone";
}

void TestFormLoad::linkThatCannotBeWritten()
{
    QFETCH(QString, folder);
    WindowFixture f;
    setInstalledFlag(f, "<absent>");
    const QString netLinks = f.actFolder + QStringLiteral("/NetLinks");
    if (folder == QLatin1String("read-only")) {
        // Takes away the write permission but keeps read and execute, so the folder can still be
        // entered and listed; only creating a file in it fails.
        QVERIFY(QFile::setPermissions(netLinks, QFile::ReadOwner | QFile::ExeOwner));
        // Run as a user who cannot write there (the tests drop root's
        // privilege to write anywhere).
        QVERIFY2(!QFileInfo(netLinks).isWritable(), "read-only folders are writable for this test");
    } else {
        // The call succeeds here but names a folder that does not exist, unlike the test above,
        // where the call itself fails.
        f.host.app->returns(u"GetAppPath", automation::Text(f.dir.path() + QStringLiteral("/missing")));
    }
    f.load();
    // Write permission is restored before the checks, because a failed check returns at once and
    // would leave behind a folder whose content cannot be deleted.
    QFile::setPermissions(netLinks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    // This time the report comes from Form_Load at step 1020, since the failure happens in the
    // recovery and leaves the link step. Only the start of the prompt is compared.
    QVERIFY2(f.fakes.messageBox.shown[0].prompt.startsWith(QStringLiteral(
                 "Error 75: 'Path/File access error'\rin frmMain: Sub Form_Load - Line # 1020\r\r")),
             qPrintable(f.fakes.messageBox.shown[0].prompt));
    QVERIFY(!QFile::exists(linkFile(f)));
    QCOMPARE(installedFlag(f), QStringLiteral("1"));
    // The rest of the load ran.
    QCOMPARE(f.host.log->count("actEvent.#1"), 1);
    // The title without the exclamation mark shows that the captions were set after the report.
    QCOMPARE(f.w().windowTitle(), QStringLiteral("Quorvane"));
    QCOMPARE(f.find<QComboBox>("lstActivities")->currentText(), QStringLiteral("Call"));

    // The next start does not try, nor report, again.
    f.fakes.messageBox.shown.clear();
    // Runs the load a second time on the same window to stand for the next start. The flag is now
    // "1", so the link step is skipped, and the emptied message list has to stay empty.
    f.form().Form_Load();
    QVERIFY(f.fakes.messageBox.shown.empty());
}

void TestFormLoad::flagThatIsNotANumber_data()
{
    QTest::addColumn<QString>("flag");
    // Present but empty, which is not the same as "<absent>": a missing flag means a first start,
    // an empty one cannot be read as a number.
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "yes";
}

void TestFormLoad::flagThatIsNotANumber()
{
    QFETCH(QString, flag);
    WindowFixture f;
    setInstalledFlag(f, flag);
    f.load();
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    // Step 1010 reads the flag and comes before the link step 1020. A failure here ends the load,
    // whereas one at 1020 is reported and the load goes on.
    QVERIFY(f.fakes.messageBox.shown[0].prompt.startsWith(
        QStringLiteral("Error 13: 'Type mismatch'\rin frmMain: Sub Form_Load - Line # 1010\r")));
    // The unreadable value is left as it was, not replaced by "1", so the same report would come
    // at the next start.
    QCOMPARE(installedFlag(f), flag);
    verifyHalfLoaded(f);
}

// The rows follow the order of the load, so the labels never decrease. From 1550 on, the
// activities are already listed and the captions set; before that the window still has its
// designed state.
void TestFormLoad::failureAtStep_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("member");  // "#N": dispatch ID N
    QTest::addColumn<int>("failingCall"); // fails on this call (1 = first)
    QTest::addColumn<int>("label");
    QTest::addColumn<QStringList>("managers"); // listed after the failure
    QTest::addColumn<bool>("activitiesFilled");
    QTest::newRow("registration") << "actEvent"
                                  << "#1" << 1 << 1050 << QStringList{} << false;
    QTest::newRow("running test") << "actEvent"
                                  << "#3" << 1 << 1070 << QStringList{} << false;
    QTest::newRow("active view") << "views"
                                 << "GetActive" << 1 << 1150 << QStringList{} << false;
    // Shares label 1150 with the row above, because fetching the active view and asking for its
    // type belong to one step.
    QTest::newRow("view type") << "activeView"
                               << "Type" << 1 << 1150 << QStringList{} << false;
    QTest::newRow("contact view") << "views"
                                  << "Create" << 1 << 1170 << QStringList{} << false;
    QTest::newRow("lookup snapshot") << "app"
                                     << "SaveCurrentLookup" << 1 << 1190 << QStringList{} << false;
    QTest::newRow("user count") << "users"
                                << "Count" << 1 << 1550 << QStringList{} << true;
    // Fails on the second call, when Alice has been through the whole loop body and is already
    // listed.
    QTest::newRow("second user's ID") << "users"
                                      << "UniqueID" << 2 << 1560 << QStringList{"Alice"} << true;
    QTest::newRow("first user's record") << "contact"
                                         << "GoTo" << 1 << 1570 << QStringList{} << true;
    QTest::newRow("second user's name") << "contact"
                                        << "Data" << 2 << 1580 << QStringList{"Alice"} << true;
    // Alice is listed although this is the first such call: her entry is added before the load
    // asks who is logged in.
    QTest::newRow("logged-in user") << "users"
                                    << "CurrentUserId" << 1 << 1600 << QStringList{"Alice"} << true;
}

void TestFormLoad::failureAtStep()
{
    QFETCH(QString, object);
    QFETCH(QString, member);
    QFETCH(int, failingCall);
    QFETCH(int, label);
    QFETCH(QStringList, managers);
    QFETCH(bool, activitiesFilled);
    WindowFixture f;
    f.setUsers({{"u1", "Alice"}, {"u2", "Bob"}, {"u3", "Carol"}}, "u2");
    // The running question comes up only after a failed registration, so registration has to
    // answer 0 for dispatch ID 3 to be reached.
    if (member == QLatin1String("#3"))
        f.host.actEvent->returnsId(1, Variant::int32(0)); // so that dispatch ID 3 is asked
    // With type 1 the load would keep the active view and never call Create; type 2 leads it to
    // that step.
    if (object == QLatin1String("activeView") || member == QLatin1String("Create"))
        f.host.activeView->returns(u"Type", Variant::int16(2));
    // Translates the object name of a data row into the fake object. at() throws on an unknown
    // name, so a misspelled row cannot pass unnoticed.
    const std::map<QString, std::shared_ptr<testing::RecordingObject>> objects = {
        {"actEvent", f.host.actEvent}, {"views", f.host.views}, {"activeView", f.host.activeView},
        {"app", f.host.app},           {"users", f.host.users}, {"contact", f.host.contact}};
    auto target = objects.at(object);
    int calls = 0;
    // Read as a signed number, 0x80020009 is 2147614729 - 4294967296 = -2147352567, the value
    // expected in the prompt.
    const std::int32_t number = automation::hresult(0x80020009u);
    // Counts its calls and throws on the one the row names; any other call returns an empty value.
    auto failing = [&calls, failingCall, number](std::vector<Variant> &) -> Variant {
        if (++calls == failingCall)
            throw automation::AutomationError(number, u"host says no");
        return Variant();
    };
    // For "#3", mid(1) is "3", which is used as the dispatch ID instead of a member name.
    if (member.startsWith(QLatin1Char('#'))) {
        target->handlesId(member.mid(1).toInt(), failing);
    } else if (member == QLatin1String("UniqueID") || member == QLatin1String("Data") ||
               member == QLatin1String("GoTo")) {
        // Keep the users' script for the calls before the failing one.
        auto user = [&f](int i) {
            // value() returns a default-made user for an index outside the list, where at() would
            // assert.
            return QList<User>{{"u1", "Alice"}, {"u2", "Bob"}, {"u3", "Carol"}}.value(i);
        };
        // Only the member under test gets this handler; the other two keep the script from
        // setUsers(). The three work together through f.currentContact: GoTo stores the ID there
        // and Data looks up the name for it, so a replaced GoTo must go on storing it.
        target->handles(automation::us(member), [&, user](std::vector<Variant> &args) -> Variant {
            if (++calls == failingCall)
                throw automation::AutomationError(number, u"host says no");
            // The load counts users from 1 and the list from 0: position 2 gives index 1, which is
            // "u2".
            if (member == QLatin1String("UniqueID"))
                return automation::Text(user(args.at(0).asInt16() - 1).id);
            if (member == QLatin1String("GoTo")) {
                f.currentContact = automation::qs(args.at(0).asText());
                return Variant();
            }
            for (int i = 0; i < 3; ++i)
                if (user(i).id == f.currentContact)
                    return automation::Text(user(i).name);
            return Variant();
        });
    } else {
        // failingCall is not passed on here. Every row that gets this far names the first call; a
        // row for a later call would need the counting handler above.
        target->fails(automation::us(member), number, u"host says no", 1);
    }
    // Shown before the load, so that the visibility check at the end can tell whether the failure
    // closed or hid the window.
    f.w().show();
    f.load();

    // Exactly one report: a step running on after the failure could add a second one.
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    const auto &box = f.fakes.messageBox.shown[0];
    QCOMPARE(box.prompt,
             QStringLiteral("Error -2147352567: 'host says no'\rin frmMain: Sub Form_Load - Line # ") +
                 QString::number(label) + QStringLiteral("\r\r") + f.module.text(0));
    QCOMPARE(box.title, QStringLiteral("Quorvane error"));
    // Nothing after the failing step ran; what came before stays.
    auto *list = f.find<QComboBox>("lstManager");
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    QCOMPARE(items, managers);
    // Eight entries or none, never a part of them, since none of the rows fails while this list is
    // being filled.
    QCOMPARE(f.find<QComboBox>("lstActivities")->count(), activitiesFilled ? 8 : 0);
    QCOMPARE(f.w().windowTitle(),
             activitiesFilled ? QStringLiteral("Quorvane") : QStringLiteral("Quorvane!"));
    QVERIFY(f.w().isVisible());
    // A failed load must not end the program; the window stays open, half-loaded.
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

void TestFormLoad::snapshotInProgramFolder()
{
    WindowFixture f;
    f.load();
    // The path is asked for after the load and must match the one the load used, which
    // loadInOrder() checks in the call log.
    QCOMPARE(f.form().lookupSnapshotPath(), f.programFolder + QStringLiteral("/~currentLU.lku"));
}

void TestFormLoad::snapshotOfAReadOnlyProgramFolder()
{
    WindowFixture f;
    QFile::setPermissions(f.programFolder, QFile::ReadOwner | QFile::ExeOwner);
    // Guards the setup: for a user who can write anywhere the folder would still be writable, and
    // the fallback below would not be tested at all.
    QVERIFY2(!QFileInfo(f.programFolder).isWritable(), "read-only folders are writable for this test");
    f.load();
    // The fallback lies under the user's generic data folder, in a subfolder named after the
    // program.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quorvane");
    const QString expected = folder + QStringLiteral("/~currentLU.lku");
    QCOMPARE(f.host.log->linesOf({"app.SaveCurrentLookup"}),
             QStringList{"app.SaveCurrentLookup(Text \"" + expected + "\")"});
    // The fake contact manager only logs the save, so the folder can exist only if the program
    // made it before passing on the path.
    QVERIFY(QFileInfo(folder).isDir());
    // The record command reads the same file back.
    QCOMPARE(f.form().lookupSnapshotPath(), expected);
    // Gives the write permission back, so that the content of the folder can be deleted again.
    QFile::setPermissions(f.programFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_MAIN(TestFormLoad)
#include "tst_form_load.moc"
