// The integration dialog against scripted answers of the add-on command object.
#include "formfixture.h"

#include "ui/dialogs/frmIntegrate.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using automation::Variant;
using testing::FormFixture;

namespace {

// The expected calls are written as the fake host logs them: object, method, then each argument
// with its type. A change of argument type therefore fails a test just as a change of value does.
// Presence is asked for placement 1 only, although adding and removing cover placements 1 and 2.
const QString inToolbar = R"(auxCmds.AuxCommandExistsInToolbar(Int16 1, Text "Quorvane"))";
const QString inMenu = R"(auxCmds.AuxCommandExistsInToolsMenu(Int16 1, Text "Quorvane"))";
const QString exists = R"(auxCmds.AuxCommandExists(Text "Quorvane"))";
// The program lies in /opt/quorvane, so its icon is expected in the share folder beside that one,
// /opt/share/quorvane. The same icon path is passed twice.
const QString registration =
    R"(auxCmds.AddAuxCommand(Text "Quorvane", Text "/opt/quorvane/quorvane", Text "/opt/quorvane", )"
    R"(Text "Quorvane", Text "Click to launch Quorvane", Text "/opt/share/quorvane/quorvane.ico", )"
    R"(Text "/opt/share/quorvane/quorvane.ico", Int16 1))";
const QString deletion = R"(auxCmds.DeleteAuxCommand(Text "Quorvane"))";
// What one reading of the placements logs: toolbar first, then menu. It happens when the dialog
// loads and again after a successful add or remove.
const QStringList load{inToolbar, inMenu};
// The path of the database is read before the database is closed.
const QStringList restart{"db.GetDatabasePath()", "app.Command(Int16 150)", "db.Close()"};

// An add or a remove: for placement 1, then placement 2.
QStringList both(const QString &operation)
{
    // For example, both("AddAuxCommandToToolbar") gives that call with Int16 1 and then with Int16
    // 2. The second is expected even where the first one fails.
    return {QStringLiteral(R"(auxCmds.%1(Int16 1, Text "Quorvane"))").arg(operation),
            QStringLiteral(R"(auxCmds.%1(Int16 2, Text "Quorvane"))").arg(operation)};
}

std::vector<Variant> numbers(const QList<int> &values)
{
    std::vector<Variant> out;
    for (int v : values)
        out.push_back(Variant::int32(v));
    return out;
}

// A button's caption names what a press will do, so it is the opposite of the present state: "Add"
// means that the icon or item is absent.
const QString addIcon = "Add icon to the Contact Toolbars";
const QString removeIcon = "Remove icon from the Contact Toolbars";
const QString addItem = "Add item to the Tools menu";
const QString removeItem = "Remove item from the Tools menu";

} // namespace

class TestIntegrate : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void captionsAndLayout();
    void hostAnswers_data();
    void hostAnswers();
    void menuShowsTheDialogModal();
    void commandObjectFailures_data();
    void commandObjectFailures();
};

// Runs after every row and fails it if any top-level window is still visible, so one row can't
// disturb the next.
void TestIntegrate::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + " left open"));
}

void TestIntegrate::captionsAndLayout()
{
    FormFixture f;
    ui::frmIntegrate dialog(f.module);
    // Called directly, without showing the dialog: the captions and the layout must be complete
    // after loading alone.
    dialog.Form_Load();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Integrate with ACT!"));
    QCOMPARE(dialog.Frame2->title(), QStringLiteral("Launch options :"));
    QCOMPARE(dialog.cmdOK->text(), QStringLiteral("&Close"));
    QCOMPARE(dialog.cmdCancel->text(), QStringLiteral("&Cancel"));
    // A push button in a dialog is an auto-default button unless told otherwise, and Enter would
    // then press one of them. Neither property may be set on any button.
    for (auto *button : dialog.findChildren<QPushButton *>())
        QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->objectName()));
    QCOMPARE(dialog.size(), QSize(414, 131));
    QCOMPARE(dialog.cmdIcon->parentWidget(), dialog.Frame2);
    // The position is relative to the group box, which the line before shows to be the parent of
    // its neighbour cmdIcon.
    QCOMPARE(dialog.cmdMenu->geometry(), QRect(32, 56, 225, 25));
    QCOMPARE(dialog.commandPath(), QStringLiteral("/opt/quorvane/quorvane"));
}

// Each row scripts the host's answers and lists the calls and messages that must follow. The lists
// hold one answer per expected call, so their length also tells how often the dialog asks: two
// values for toolbar mean that it read the placements again after the press.
void TestIntegrate::hostAnswers_data()
{
    QTest::addColumn<QList<int>>("toolbar");    // AuxCommandExistsInToolbar at each load
    QTest::addColumn<QList<int>>("menu");       // AuxCommandExistsInToolsMenu at each load
    QTest::addColumn<QString>("press");         // "icon", "menu" or nothing
    QTest::addColumn<QList<int>>("registered"); // AuxCommandExists, in turn
    QTest::addColumn<int>("registerResult");    // AddAuxCommand
    QTest::addColumn<QList<int>>("results");    // the add or remove, placement 1 and 2
    QTest::addColumn<int>("answer");            // to the restart question
    QTest::addColumn<QString>("closeBy");       // OK, Cancel, Esc, close box
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QString>("iconCaption");
    QTest::addColumn<QString>("menuCaption");
    QTest::addColumn<bool>("restarted");

    const int No = 7, Yes = 6;
    const QString reg = registration;
    // The first reading finds no icon, so the press registers the command and adds it. Both
    // results are 0, which is success; the second reading then gives 1 and the caption changes to
    // "Remove". With a placement present, closing doesn't ask about the registration.
    QTest::newRow("add icon, all succeed, No: icon shown, registration kept")
        << QList<int>{0, 1} << QList<int>{0, 0} << "icon" << QList<int>{0} << 0 << QList<int>{0, 0} << No
        << "OK" << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + load
        << QStringList{"restart"} << removeIcon << addItem << false;
    // Any result other than 0 is a failure, here the 5 for placement 2. The placements aren't read
    // again, so the caption stays, and closing finds the command registered but placed nowhere and
    // deletes it.
    QTest::newRow("add icon, second add fails: no question, registration deleted at close")
        << QList<int>{0} << QList<int>{0} << "icon" << QList<int>{0, 1} << 0 << QList<int>{0, 5} << No << "OK"
        << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + QStringList{exists, deletion}
        << QStringList{"failure"} << addIcon << addItem << false;
    // 1 and -1 add up to 0, so a check of the sum would take this for success. Each result has to
    // be 0 by itself.
    QTest::newRow("results that cancel out are a failure")
        << QList<int>{0} << QList<int>{0} << "icon" << QList<int>{0, 1} << 0 << QList<int>{1, -1} << No
        << "OK"
        << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + QStringList{exists, deletion}
        << QStringList{"failure"} << addIcon << addItem << false;
    // Registration returns 1, which brings up the failure message, but both adds are still made
    // and their success leads to the restart question.
    QTest::newRow("registration fails, the add still goes on")
        << QList<int>{0, 1} << QList<int>{0, 0} << "icon" << QList<int>{0} << 1 << QList<int>{0, 0} << No
        << "OK" << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + load
        << QStringList{"failure", "restart"} << removeIcon << addItem << false;
    // Registration and placement report separately, so two failures give two messages.
    QTest::newRow("registration and add fail: the message twice")
        << QList<int>{0} << QList<int>{0} << "icon" << QList<int>{0, 1} << -1 << QList<int>{-1, -1} << No
        << "OK"
        << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + QStringList{exists, deletion}
        << QStringList{"failure", "failure"} << addIcon << addItem << false;
    // AuxCommandExists answers 1, so no AddAuxCommand call may appear in the log.
    QTest::newRow("already registered: not registered again")
        << QList<int>{0, 1} << QList<int>{1, 1} << "icon" << QList<int>{1} << 0 << QList<int>{0, 0} << No
        << "OK" << load + QStringList{exists} + both("AddAuxCommandToToolbar") + load
        << QStringList{"restart"} << removeIcon << removeItem << false;
    QTest::newRow("add menu item, unregistered: registered first")
        << QList<int>{0, 0} << QList<int>{0, 1} << "menu" << QList<int>{0} << 0 << QList<int>{0, 0} << No
        << "OK" << load + QStringList{exists, reg} + both("AddAuxCommandToToolsMenu") + load
        << QStringList{"restart"} << addIcon << removeItem << false;
    // The two answers for registered belong to two moments: the check before the removal and the
    // check at close. The second is made because the new reading finds neither placement.
    QTest::newRow("remove the last placement, No: registration deleted at close")
        << QList<int>{0, 0} << QList<int>{1, 0} << "menu" << QList<int>{1, 1} << 0 << QList<int>{0, 0} << No
        << "OK"
        << load + QStringList{exists} + both("RemoveAuxCommandFromToolsMenu") + load +
               QStringList{exists, deletion}
        << QStringList{"restart"} << addIcon << addItem << false;
    // The menu item still needs the registration, so closing neither asks about it nor deletes it.
    QTest::newRow("remove the icon, the menu item stays: registration kept")
        << QList<int>{1, 0} << QList<int>{1, 1} << "icon" << QList<int>{1} << 0 << QList<int>{0, 0} << No
        << "OK" << load + QStringList{exists} + both("RemoveAuxCommandFromToolbar") + load
        << QStringList{"restart"} << addIcon << removeItem << false;
    // After the -2 the placements aren't read again, so the dialog still counts the icon as
    // present. That keeps the caption on "Remove" and the registration in place at close.
    QTest::newRow("remove fails: flags kept, registration kept")
        << QList<int>{1} << QList<int>{0} << "icon" << QList<int>{1} << 0 << QList<int>{0, -2} << No << "OK"
        << load + QStringList{exists} + both("RemoveAuxCommandFromToolbar") << QStringList{"failure"}
        << removeIcon << addItem << false;
    // The answer Yes unloads the dialog by itself, so closeBy is empty and the restart calls come
    // last in the log.
    QTest::newRow("Yes: the dialog unloads, then the restart")
        << QList<int>{0, 1} << QList<int>{0, 0} << "icon" << QList<int>{0} << 0 << QList<int>{0, 0} << Yes
        << "" << load + QStringList{exists, reg} + both("AddAuxCommandToToolbar") + load + restart
        << QStringList{"restart"} << removeIcon << addItem << true;
    // Combines the two endings and fixes their order: the deletion has to reach the host before
    // the database is closed.
    QTest::newRow("Yes after removing the last placement: deleted before the restart")
        << QList<int>{1, 0} << QList<int>{0, 0} << "icon" << QList<int>{1, 1} << 0 << QList<int>{0, 0} << Yes
        << ""
        << load + QStringList{exists} + both("RemoveAuxCommandFromToolbar") + load +
               QStringList{exists, deletion} + restart
        << QStringList{"restart"} << addIcon << addItem << true;
    // Cancel doesn't skip the tidying up: every way of closing runs the same check of an unused
    // registration. The results are empty because no button is pressed.
    QTest::newRow("opened and closed, neither present, registered: deleted")
        << QList<int>{0} << QList<int>{0} << "" << QList<int>{1} << 0 << QList<int>{} << No << "Cancel"
        << load + QStringList{exists, deletion} << QStringList{} << addIcon << addItem << false;
    QTest::newRow("opened and closed by Esc, neither present, registered: deleted")
        << QList<int>{0} << QList<int>{0} << "" << QList<int>{1} << 0 << QList<int>{} << No << "Esc"
        << load + QStringList{exists, deletion} << QStringList{} << addIcon << addItem << false;
    // The check is made here as well, but the answer 0 leaves nothing to delete.
    QTest::newRow("opened and closed by close box, neither present, not registered")
        << QList<int>{0} << QList<int>{0} << "" << QList<int>{0} << 0 << QList<int>{} << No << "close box"
        << load + QStringList{exists} << QStringList{} << addIcon << addItem << false;
    QTest::newRow("opened and closed, icon present: nothing asked")
        << QList<int>{1} << QList<int>{0} << "" << QList<int>{1} << 0 << QList<int>{} << No << "OK" << load
        << QStringList{} << removeIcon << addItem << false;
}

// Plays one row: scripts the host, loads the dialog, presses at most one button, closes the dialog
// if it is still loaded, then compares the call log, the messages, the captions and the state left
// behind.
void TestIntegrate::hostAnswers()
{
    QFETCH(QList<int>, toolbar);
    QFETCH(QList<int>, menu);
    QFETCH(QString, press);
    QFETCH(QList<int>, registered);
    QFETCH(int, registerResult);
    QFETCH(QList<int>, results);
    QFETCH(int, answer);
    QFETCH(QString, closeBy);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, boxes);
    QFETCH(QString, iconCaption);
    QFETCH(QString, menuCaption);
    QFETCH(bool, restarted);

    FormFixture f;
    auto &aux = *f.host.auxCmds;
    aux.setStrict(true);
    aux.returnsInTurn(u"AuxCommandExistsInToolbar", numbers(toolbar));
    aux.returnsInTurn(u"AuxCommandExistsInToolsMenu", numbers(menu));
    aux.returnsInTurn(u"AuxCommandExists", numbers(registered));
    aux.returns(u"AddAuxCommand", Variant::int32(registerResult));
    aux.returns(u"DeleteAuxCommand", Variant());
    // A row presses at most one button and so uses at most one of these four operations; all of
    // them can share the same results.
    for (auto op : {u"AddAuxCommandToToolbar", u"RemoveAuxCommandFromToolbar", u"AddAuxCommandToToolsMenu",
                    u"RemoveAuxCommandFromToolsMenu"})
        aux.returnsInTurn(op, numbers(results));
    f.fakes.messageBox.answer(answer);

    ui::frmIntegrate dialog(f.module);
    dialog.Form_Load();
    dialog.show();
    if (press == "icon")
        QTest::mouseClick(dialog.cmdIcon, Qt::LeftButton);
    else if (press == "menu")
        QTest::mouseClick(dialog.cmdMenu, Qt::LeftButton);
    // The captions are read before closing, while they still show the outcome of the press.
    const QString iconAfter = dialog.cmdIcon->text();
    const QString menuAfter = dialog.cmdMenu->text();
    // After the answer Yes the dialog has already unloaded itself; without this test the last
    // branch would close it a second time.
    if (dialog.isLoaded()) {
        if (closeBy == "OK")
            QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
        else if (closeBy == "Cancel")
            QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        else if (closeBy == "Esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    }

    QCOMPARE(f.fakes.programEnd.ended, 0);
    // The whole log is compared, so an extra, missing or misplaced call fails the row.
    QCOMPARE(f.host.log->lines(), calls);
    // Reduces each message to a short word for the table, after checking its exact text, title and
    // buttons here.
    QStringList shown;
    for (const auto &box : f.fakes.messageBox.shown) {
        QCOMPARE(box.title, QStringLiteral("Quorvane"));
        if (box.prompt == "Operation failed. You will have to add/remove the command manually.") {
            QCOMPARE(box.buttons, platform::MessageBox::Buttons::Ok);
            shown << "failure";
        } else if (box.prompt == "You need to re-start ACT! for the changes to take effect!\r\n"
                                 "Do you want to re-start it now?") {
            QCOMPARE(box.buttons, platform::MessageBox::Buttons::YesNo);
            shown << "restart";
        } else {
            QFAIL(qPrintable("unexpected message: " + box.prompt));
        }
    }
    QCOMPARE(shown, boxes);
    QCOMPARE(iconAfter, iconCaption);
    QCOMPARE(menuAfter, menuCaption);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!dialog.isLoaded());
    // Unloading must also let go of the host's command object.
    QVERIFY(!dialog.objAuxCmds);
    // A restart leaves four marks: the flag is set, the controls are hidden, the timer runs at
    // 1000 and the shell gets one call. Without a restart none of them may appear.
    QCOMPARE(f.module.blnRestartAct, restarted ? automation::True16 : automation::False16);
    QCOMPARE(f.controls.hidden, restarted);
    QCOMPARE(f.controls.timerInterval, restarted ? 1000 : 0);
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(restarted ? 1 : 0));
}

void TestIntegrate::menuShowsTheDialogModal()
{
    FormFixture f;
    f.host.auxCmds->returns(u"AuxCommandExistsInToolbar", Variant::int16(1));
    // A failed check inside the timer's function leaves only that function, so this flag shows the
    // test itself that the dialog was really seen.
    bool sawModal = false;
    // Set up before the click because the menu handler doesn't return while the modal dialog is
    // open. The timer fires inside the dialog's own event loop, and its click on Cancel lets the
    // handler go on.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ui::frmIntegrate *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        sawModal = true;
        QCOMPARE(dialog->cmdIcon->text(), removeIcon);
        dialog->cmdCancel->click();
    });
    QVERIFY(!f.runEvent([&] { f.form->mnuIntegrate_Click(); }));
    QVERIFY(sawModal);
    // One showing of the dialog must create the command object just once.
    QCOMPARE(f.host.created(u"ACTOLE.AUXCMDS"), 1);
}

// The dialog catches nothing: a failing command object is reported once and
// the program ends.
void TestIntegrate::commandObjectFailures_data()
{
    // Either the word create or the name of the method that is to fail.
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("prompt");
    QTest::newRow("the object cannot be created")
        << "create"
        << "Run-time error '429':\n\nActiveX component can't create object";
    // Both numbers are the same code: 0x800706ba read as a signed 32-bit value is -2147023174.
    QTest::newRow("a call fails")
        << "AuxCommandExistsInToolsMenu"
        << "Run-time error '-2147023174 (800706ba)':\n\nThe RPC server is unavailable.";
}

void TestIntegrate::commandObjectFailures()
{
    QFETCH(QString, failing);
    QFETCH(QString, prompt);
    FormFixture f;
    // Without its registered name the object can't be created, so the error arises before any call
    // on it.
    if (failing == "create")
        f.host.factory.unregisterProgId(u"ACTOLE.AUXCMDS");
    else
        f.host.auxCmds->fails(failing.toStdU16String(), automation::err::ServerUnavailable,
                              u"The RPC server is unavailable.");
    // True here means that the error got through to the event runner and ended the program, which
    // the exit code 1 below confirms.
    QVERIFY(f.runEvent([&] { f.form->mnuIntegrate_Click(); }));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt, prompt);
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QCOMPARE(f.fakes.programEnd.lastExitCode, 1);
}

QTEST_MAIN(TestIntegrate)
#include "tst_integrate.moc"
