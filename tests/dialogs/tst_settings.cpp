// The settings dialog: the received-calls setting as it is read, shown and written.
#include "formfixture.h"

#include "ui/dialogs/frmSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using testing::FakeSettings;
using testing::FormFixture;

namespace {
// The one store key these tests use. They seed it in the fake's values and look it up there after
// the dialog closes, so it must name the same entry that the dialog reads and writes.
const QString entry = FakeSettings::keyOf("Quorvane", "Received Calls", "Value");
}

// Each test builds its own FormFixture and either drives the dialog directly (Form_Load, show,
// clicks) or opens it through the main form's menu handler inside runEvent. The outcome is then
// read from the fakes: the stored values, the write count, the message boxes and the program end.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // QTest calls a slot of this name after each test function and after each data row, so a
    // window left open is charged to the row that left it.
    void cleanup();
    void captionsAndLayout();
    void setting_data();
    void setting();
    void menuShowsTheDialogModal();
    void storeFailureIsReportedAndEnds();
};

void TestSettings::cleanup()
{
    // The list holds hidden top-level widgets too, so only a visible one counts as left over.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + " left open"));
}

void TestSettings::captionsAndLayout()
{
    FormFixture f;
    ui::frmSettings dialog(f.module);
    // The dialog is loaded but not shown here: captions, sizes and parents must be in place by the
    // end of Form_Load.
    dialog.Form_Load();

    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quorvane! Settings"));
    QCOMPARE(dialog.TabStrip1->count(), 1);
    QCOMPARE(dialog.TabStrip1->tabText(0), QStringLiteral("Received calls"));
    QCOMPARE(dialog.Label3->text(), f.module.text(61));
    QCOMPARE(dialog.Label4->text(), f.module.text(62));
    QCOMPARE(dialog.Label1->text(),
             QStringLiteral("Received Calls should update the \"Last Reach\" system field."));
    QCOMPARE(dialog.cmdOK->text(), QStringLiteral("&OK"));
    QCOMPARE(dialog.cmdCancel->text(), QStringLiteral("&Cancel"));
    // Qt makes a push button inside a QDialog autoDefault unless told otherwise, and Enter could
    // then press OK; both flags have to be off.
    QVERIFY(!dialog.cmdOK->isDefault() && !dialog.cmdOK->autoDefault());
    // 15 twips to the pixel; the frame's controls sit inside the frame.
    QCOMPARE(dialog.size(), QSize(377, 236));
    // geometry() is relative to the parent, so the next line's (8, 120) is an offset into Frame1:
    // 120 by 1800 twips.
    QCOMPARE(dialog.chkReceived->parentWidget(), dialog.Frame1);
    QCOMPARE(dialog.chkReceived->geometry(), QRect(8, 120, 17, 17));
    QCOMPARE(dialog.cmdCancel->geometry(), QRect(272, 200, 73, 25));
    // The box has no text of its own: a screen reader reads it by the
    // sentence beside it, its label.
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(dialog.chkReceived);
    QCOMPARE(box->text(QAccessible::Name), dialog.Label1->text());
    QCOMPARE(dialog.Label1->buddy(), dialog.chkReceived);
}

// "present" tells a missing entry from an empty one, as both have "" in "stored". "toggle" is one
// click from the state shown: "1" shows checked, the click unchecks it, and OK stores "0".
void TestSettings::setting_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<QString>("close"); // OK, Cancel, Esc or the close box
    QTest::addColumn<bool>("shownChecked");
    QTest::addColumn<bool>("presentAfter");
    QTest::addColumn<QString>("storedAfter");

    QTest::newRow("no entry, OK creates 0") << false << "" << false << "OK" << false << true << "0";
    QTest::newRow("no entry, Cancel creates nothing")
        << false << "" << false << "Cancel" << false << false << "";
    QTest::newRow("no entry, checked, OK stores 1") << false << "" << true << "OK" << false << true << "1";
    QTest::newRow("1, OK rewrites 1") << true << "1" << false << "OK" << true << true << "1";
    QTest::newRow("1, unchecked, OK stores 0") << true << "1" << true << "OK" << true << true << "0";
    QTest::newRow("1, unchecked, Cancel keeps 1") << true << "1" << true << "Cancel" << true << true << "1";
    QTest::newRow("1, unchecked, Esc keeps 1") << true << "1" << true << "Esc" << true << true << "1";
    QTest::newRow("1, unchecked, close box keeps 1") << true << "1" << true << "close" << true << true << "1";
    QTest::newRow("0, OK rewrites 0") << true << "0" << false << "OK" << false << true << "0";
    QTest::newRow("0, checked, OK stores 1") << true << "0" << true << "OK" << false << true << "1";
    QTest::newRow("empty entry shows unchecked") << true << "" << false << "OK" << false << true << "0";
    // Only OK replaces a value the dialog does not know; after Cancel the "2" is still there as
    // typed.
    QTest::newRow("hand-edited 2 shows unchecked")
        << true << "2" << false << "Cancel" << false << true << "2";
    QTest::newRow("hand-edited text shows unchecked")
        << true << "yes" << false << "OK" << false << true << "0";
}

void TestSettings::setting()
{
    QFETCH(bool, present);
    QFETCH(QString, stored);
    QFETCH(bool, toggle);
    QFETCH(QString, close);
    QFETCH(bool, shownChecked);
    QFETCH(bool, presentAfter);
    QFETCH(QString, storedAfter);

    FormFixture f;
    // The value goes straight into the fake's map, so seeding it is not among the writes counted
    // at the end.
    if (present)
        f.fakes.settings.values[entry] = stored;
    ui::frmSettings dialog(f.module);
    dialog.Form_Load();
    dialog.show();
    // strSetting holds the raw text, not the box's state: a stored "2" stays "2" here while the
    // box is unchecked.
    QCOMPARE(dialog.strSetting, stored);
    QCOMPARE(dialog.chkReceived->isChecked(), shownChecked);
    // Qt numbers its check states 0 unchecked, 1 partially checked, 2 checked. A stored "1" cast
    // straight to that type would show half-checked, and isChecked() would still be true, so the
    // line above would not notice.
    QCOMPARE(dialog.chkReceived->checkState() == Qt::PartiallyChecked, false);

    if (toggle)
        QTest::mouseClick(dialog.chkReceived, Qt::LeftButton);
    if (close == "OK")
        QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    else if (close == "Cancel")
        QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
    else if (close == "Esc")
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();

    QVERIFY(!dialog.isVisible());
    // All four ways of closing must unload the dialog, not just hide it.
    QVERIFY(!dialog.isLoaded());
    QCOMPARE(f.fakes.settings.values.contains(entry), presentAfter);
    QCOMPARE(f.fakes.settings.values.value(entry), storedAfter);
    // OK writes once even when the value is unchanged ("1, OK rewrites 1"); the other ways of
    // closing write nothing.
    QCOMPARE(f.fakes.settings.writes, close == "OK" ? 1 : 0);
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

void TestSettings::menuShowsTheDialogModal()
{
    FormFixture f;
    f.fakes.settings.values[entry] = "1";
    bool sawModal = false;
    // The menu handler does not return while the modal dialog is open, so the checks are queued
    // first and run from the dialog's own event loop. The click on OK is what lets the handler
    // return.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<ui::frmSettings *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        sawModal = true;
        QVERIFY(dialog->chkReceived->isChecked());
        dialog->cmdOK->click();
    });
    QVERIFY(!f.runEvent([&] { f.form->mnuReceived_Click(); }));
    // Stays false if the handler returned without a modal frmSettings ever being found.
    QVERIFY(sawModal);
    QCOMPARE(f.fakes.settings.writes, 1);
}

void TestSettings::storeFailureIsReportedAndEnds()
{
    FormFixture f;
    // Set before the click, so the store already fails when the menu handler runs. The error's
    // number and text both reach the message box, and runEvent answers true because the program
    // ended.
    f.fakes.settings.failure =
        automation::AutomationError(automation::err::PathFileAccess, u"The settings file cannot be read");
    QVERIFY(f.runEvent([&] { f.form->mnuReceived_Click(); }));
    QCOMPARE(f.fakes.messageBox.shown.size(), std::size_t(1));
    QCOMPARE(f.fakes.messageBox.shown[0].prompt,
             QStringLiteral("Run-time error '75':\n\nThe settings file cannot be read"));
    QCOMPARE(f.fakes.messageBox.shown[0].title, QStringLiteral("Quorvane"));
    QCOMPARE(f.fakes.programEnd.lastExitCode, 1);
}

// The widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
