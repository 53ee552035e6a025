// The add-on commands in cmhost's main window, offscreen, over the real store:
// placed and removed through the add-on command object, they come and go on the
// toolbar and in the Tools menu, and choosing one starts its program.
#include "hostwindow.h"

#include "testutil.h"
#include "window/hostevents.h"

#include "automation/qt/convert.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace automation;
using testing::errorOf;
using testing::HostWindow;

namespace {

// Separators and hidden actions are left out, so a command that is merely hidden counts as gone.
// The texts are returned raw, with a doubled ampersand still doubled.
QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions)
        if (!a->isSeparator() && a->isVisible())
            out << a->text();
    return out;
}

} // namespace

// Each test defines commands through the add-on command object, places them by name, and then
// looks at the toolbar and the Tools menu. The window catches up with such changes through events,
// so the checks after a change wait with QTRY or flush the events first.
class TestCommands : public QObject {
    Q_OBJECT
    // The windows' settings of this test's own, apart from other tests' cmhost windows.
    QTemporaryDir config;
private slots:
    // Set before any test builds its HostWindow, so each window here sees this folder.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit()); }

    void addOnCommandsAppearAndDisappear();
    void choosingACommandStartsItsProgramInItsFolder();
    void aCommandThatCannotStartIsReported();
};

void TestCommands::addOnCommandsAppearAndDisappear()
{
    HostWindow f;
    auto *toolBar = f.w().findChild<QToolBar *>(QStringLiteral("addOnToolBar"));
    auto *tools = f.w().findChild<QMenu *>(QStringLiteral("toolsMenu"));
    QVERIFY(toolBar && tools);
    // isHidden() reads the toolbar's own flag; isVisible() would also depend on whether the window
    // around it is shown.
    QVERIFY(toolBar->isHidden()); // nothing placed yet
    QCOMPARE(actionTexts(tools->actions()), QStringList{QStringLiteral("No add-on commands")});

    Object aux = f.auxCommands();
    const QString icon = QStringLiteral(QUORVANE_SOURCE_DIR "/resources/quorvane.ico");
    // The first argument, "Quorvane", is the key that the later calls use to place, remove and
    // delete the command. The caption, "R&D Quorvane", is a separate text and is what the actions
    // show.
    QCOMPARE(aux.call(u"AddAuxCommand", Text(u"Quorvane"), Text(u"/opt/quorvane/quorvane"),
                      Text(u"/opt/quorvane"), Text(u"R&D Quorvane"), Text(u"Click to launch Quorvane"),
                      Text(us(icon)), Text(us(icon)), I2(1))
                 .toInt32(),
             0);
    QCOMPARE(aux.call(u"AddAuxCommandToToolbar", I2(1), Text(u"Quorvane")).toInt32(), 0);
    QTRY_VERIFY(!toolBar->isHidden());
    // A single ampersand in an action's text marks a keyboard mnemonic and is not drawn, so the
    // caption's "R&D" has to become "R&&D" to be shown as written.
    QCOMPARE(actionTexts(toolBar->actions()), QStringList{QStringLiteral("R&&D Quorvane")});
    QAction *button = toolBar->actions().front();
    QCOMPARE(button->toolTip(), QStringLiteral("Click to launch Quorvane"));
    QVERIFY(!button->icon().isNull());
    // On the toolbar alone, it is in the Tools menu too, where the keyboard and
    // a screen reader reach it.
    QCOMPARE(actionTexts(tools->actions()), QStringList{QStringLiteral("R&&D Quorvane")});

    // Menu 2 (the contact list's) is this window's Tools menu too: still one item.
    QCOMPARE(aux.call(u"AddAuxCommandToToolsMenu", I2(2), Text(u"Quorvane")).toInt32(), 0);
    // The menu should look the same as before, so there is no change to wait for. Without the
    // flush the next check could pass simply because the event had not been handled yet.
    f.w().findChild<cmhost::HostEvents *>()->flush();
    QCOMPARE(actionTexts(tools->actions()), QStringList{QStringLiteral("R&&D Quorvane")});

    // Only the toolbar placement ends here. The placement in menu 2 still stands, so the Tools
    // menu keeps the command.
    QCOMPARE(aux.call(u"RemoveAuxCommandFromToolbar", I2(1), Text(u"Quorvane")).toInt32(), 0);
    QTRY_VERIFY(toolBar->isHidden());
    QCOMPARE(actionTexts(toolBar->actions()), QStringList());
    QCOMPARE(actionTexts(tools->actions()), QStringList{QStringLiteral("R&&D Quorvane")});
    QCOMPARE(aux.call(u"DeleteAuxCommand", Text(u"Quorvane")).toInt32(), 0);
    // Deleting the command takes it out of the menu without a separate removal, and the
    // placeholder item comes back.
    QTRY_COMPARE(actionTexts(tools->actions()), QStringList{QStringLiteral("No add-on commands")});

    // A command whose icon cannot be read still shows, by its caption, and says why.
    aux.call(u"AddAuxCommand", Text(u"Other"), Text(u"/bin/true"), Text(u"/"), Text(u"Other"), Text(u""),
             Text(u"/nowhere/other.ico"), Text(u"/nowhere/other.ico"), I2(1));
    aux.call(u"AddAuxCommandToToolbar", I2(1), Text(u"Other"));
    QTRY_COMPARE(actionTexts(toolBar->actions()), QStringList{QStringLiteral("Other")});
    QVERIFY(toolBar->actions().front()->icon().isNull());
    // The tooltip must carry the icon's path, which is how the user learns which file failed.
    QVERIFY2(toolBar->actions().front()->toolTip().contains(QStringLiteral("/nowhere/other.ico")),
             qPrintable(toolBar->actions().front()->toolTip()));
}

void TestCommands::choosingACommandStartsItsProgramInItsFolder()
{
    HostWindow f;
    // A program that notes the folder it was started in.
    const QString folder = f.dir.filePath(QStringLiteral("addon folder"));
    // The folder's name contains a space, so the test also fails if the path is split on its way
    // to the program.
    QVERIFY(QDir().mkpath(folder));
    const QString program = f.dir.filePath(QStringLiteral("addon.sh"));
    const QString mark = f.dir.filePath(QStringLiteral("started"));
    QFile script(program);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script writes to a temporary name and renames it when done, so the mark exists only with
    // its full content and the polling below cannot read half a line. arg() fills in each %1 with
    // the same path.
    script.write(QStringLiteral("#!/bin/sh\npwd > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(mark).toUtf8());
    script.close();
    // A newly written file has no execute permission, and without it the script could not be
    // started.
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

    Object aux = f.auxCommands();
    aux.call(u"AddAuxCommand", Text(u"Addon"), Text(us(program)), Text(us(folder)), Text(u"Addon"), Text(u""),
             Text(u""), Text(u""), I2(1));
    aux.call(u"AddAuxCommandToToolbar", I2(1), Text(u"Addon"));
    aux.call(u"AddAuxCommandToToolsMenu", I2(1), Text(u"Addon"));
    auto *toolBar = f.w().findChild<QToolBar *>(QStringLiteral("addOnToolBar"));
    auto *tools = f.w().findChild<QMenu *>(QStringLiteral("toolsMenu"));
    QTRY_COMPARE(actionTexts(toolBar->actions()), QStringList{QStringLiteral("Addon")});

    toolBar->actions().front()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 20000);
    QFile started(mark);
    QVERIFY(started.open(QIODevice::ReadOnly));
    // pwd ends its output with a newline, which trimmed() removes before the comparison.
    QCOMPARE(QString::fromUtf8(started.readAll()).trimmed(), folder);
    QCOMPARE(f.told, QStringList());

    // The Tools menu item starts it as well.
    QFile::remove(mark);
    QAction *item = nullptr;
    for (QAction *a : tools->actions())
        if (a->text() == QLatin1String("Addon"))
            item = a;
    // Stops the test if the loop found no item, before the null pointer is used.
    QVERIFY(item);
    item->trigger();
    // The mark was removed before this trigger, so finding it again proves a second start.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(mark), 20000);
}

void TestCommands::aCommandThatCannotStartIsReported()
{
    HostWindow f;
    // An existing file without execute permission. The other case names a path in a folder that is
    // never created, so the two fail for different reasons.
    const QString notAProgram = f.dir.filePath(QStringLiteral("notes.txt"));
    QFile text(notAProgram);
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.close();
    // `name` serves as both the command's key and its caption; `program` is the path that the
    // message to the user has to mention.
    struct Case {
        const char16_t *name;
        QString program;
    };
    const Case cases[] = {{u"Gone", f.dir.filePath(QStringLiteral("moved/quorvane"))},
                          {u"Text", notAProgram}};
    Object aux = f.auxCommands();
    for (const Case &c : cases) {
        aux.call(u"AddAuxCommand", Text(c.name), Text(us(c.program)), Text(us(f.dir.path())), Text(c.name),
                 Text(u""), Text(u""), Text(u""), I2(1));
        aux.call(u"AddAuxCommandToToolbar", I2(1), Text(c.name));
    }
    auto *toolBar = f.w().findChild<QToolBar *>(QStringLiteral("addOnToolBar"));
    // Both commands have to be on the toolbar before the loop, or only the first failure would be
    // triggered.
    QTRY_COMPARE(toolBar->actions().size(), 2);
    for (QAction *a : toolBar->actions())
        a->trigger();
    // Compared at once, without waiting: the failure must be reported by the time trigger()
    // returns. The messages come in toolbar order, so message i is matched with cases[i].
    QCOMPARE(f.told.size(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY2(f.told[i].contains(cases[i].program), qPrintable(f.told[i]));
    QVERIFY(f.told[0].contains(QStringLiteral("was not found")));
    QVERIFY(f.told[1].contains(QStringLiteral("not a program")));
}

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
