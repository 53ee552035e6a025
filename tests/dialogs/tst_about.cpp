// The About dialog: its texts, its links, and one instance however often it
// is asked for.
#include "formfixture.h"

#include "texts/maker.h"
#include "ui/dialogs/frmAbout.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using testing::FormFixture;

namespace {
// Counts visible dialogs only, so one that is closed but still waits for its deletion is left out.
QList<ui::frmAbout *> openAboutDialogs()
{
    QList<ui::frmAbout *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *about = qobject_cast<ui::frmAbout *>(w); about && about->isVisible())
            out << about;
    return out;
}

// Objects given to deleteLater() are deleted once control returns to the event loop, which a test
// function doesn't do by itself. This delivers those deletions at once, for every receiver.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void texts();
    void textsFollowTheUsersPalette();
    void links_data();
    void links();
    void shownOnceAndModeless();
    void closing_data();
    void closing();
};

// Runs after each test and each data row. It deletes hidden dialogs as well as visible ones, so
// nothing carries over even when a test stopped halfway. The loop walks a copy of the widget list,
// so deleting inside it is possible.
void TestAbout::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<ui::frmAbout *>(w))
            delete w;
    QVERIFY(openAboutDialogs().isEmpty());
}

void TestAbout::texts()
{
    FormFixture f;
    // runEvent() returns true when an error in the handler ended the program, as the integration
    // dialog's failure tests expect; here it must be false.
    QVERIFY(!f.runEvent([&] { f.form->mnuAbout_Click(); }));
    ui::frmAbout *about = f.form->aboutDialog;
    QVERIFY(about);

    QCOMPARE(about->windowTitle(), QStringLiteral("About Quorvane"));
    QCOMPARE(about->lblTitle->text(), QStringLiteral("Quorvane"));
    QCOMPARE(about->lblVersion->text(), QStringLiteral("Version 1.3.2"));
    QCOMPARE(about->lblCopyright->text(), QString::fromStdU16String(maker::copyright));
    // The comparison above would also hold if both texts were empty, so this demands that there is
    // one.
    QVERIFY(!about->lblCopyright->text().isEmpty());
    QCOMPARE(about->lblDisclaimer->text(), QString());
    QCOMPARE(about->cmdOK->text(), QStringLiteral("&OK"));
    QCOMPARE(about->lblMore->text(), QStringLiteral("More at"));
    QCOMPARE(about->lblProblem->text(), QStringLiteral("Problem ? Suggestion ? E-mail us at :"));
    QCOMPARE(about->lblMail->text(), QString::fromStdU16String(maker::supportEmail));
    QCOMPARE(about->lblLink->text(), QString::fromStdU16String(maker::webHost));
    QCOMPARE(about->size(), QSize(382, 237));
}

// Sets the application's palette before the form and the dialog exist and then reads the colour
// each label resolves to. A label with a fixed colour of its own would not give the light one.
void TestAbout::textsFollowTheUsersPalette()
{
    // A dark palette, as a dark style gives: every text in its colour.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    QApplication::setPalette(dark);
    FormFixture f;
    QVERIFY(!f.runEvent([&] { f.form->mnuAbout_Click(); }));
    ui::frmAbout *about = f.form->aboutDialog;
    QVERIFY(about);
    for (QLabel *label : {about->lblTitle, about->lblVersion, about->lblCopyright, about->lblDisclaimer,
                          about->lblProblem, about->lblMore})
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xee, 0xee, 0xec));
    // The palette belongs to the application, not to the fixture, so the tests that follow would
    // otherwise inherit the dark one.
    QApplication::setPalette(before);
}

void TestAbout::links_data()
{
    // The label is the object name by which the test finds the widget; the file is what the shell
    // must be asked to open, a mailto: address for the mail link.
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("file");
    QTest::newRow("web site") << "lblLink" << QString::fromStdU16String(maker::webAddress);
    QTest::newRow("support mail") << "lblMail"
                                  << QStringLiteral("mailto:") +
                                         QString::fromStdU16String(maker::supportEmail);
}

void TestAbout::links()
{
    QFETCH(QString, label);
    QFETCH(QString, file);
    FormFixture f;
    f.form->mnuAbout_Click();
    ui::frmAbout *about = f.form->aboutDialog;
    auto *link = about->findChild<ui::ClickLabel *>(label);
    QVERIFY(link);
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(link, Qt::LeftButton);
    // The fixture's shell only records the request, so no browser or mail program starts.
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
    QCOMPARE(f.fakes.shell.calls[0].file, file);
    QCOMPARE(f.fakes.shell.calls[0].folder, QStringLiteral("/opt/quorvane"));
    // A click leaves the dialog open; a press that ends elsewhere is no click.
    QVERIFY(about->isVisible());
    // The release lands at (-5, -5), outside the label, so the count must stay at the one call
    // from the click before.
    QTest::mousePress(link, Qt::LeftButton);
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(f.fakes.shell.calls.size(), std::size_t(1));
}

// Proves that the dialog is reused by changing a label: a second load would put the version text
// back over the marker.
void TestAbout::shownOnceAndModeless()
{
    FormFixture f;
    QVERIFY(!f.runEvent([&] { f.form->mnuAbout_Click(); }));
    ui::frmAbout *first = f.form->aboutDialog;
    QVERIFY(first && first->isVisible());
    QVERIFY(!first->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    // Not loaded again: what the first load set stays.
    first->lblVersion->setText("marker");

    QVERIFY(!f.runEvent([&] { f.form->mnuAbout_Click(); }));
    QVERIFY(!f.runEvent([&] { f.form->mnuAbout_Click(); }));
    // Comparing with a list of one pointer checks two things: only one dialog is open, and it is
    // still the first.
    QCOMPARE(openAboutDialogs(), QList<ui::frmAbout *>{first});
    QCOMPARE(first->lblVersion->text(), QStringLiteral("marker"));

    // Once closed, the next choice of the menu item loads it afresh.
    first->cmdOK->click();
    QVERIFY(!first->isVisible());
    f.form->mnuAbout_Click();
    ui::frmAbout *second = f.form->aboutDialog;
    QCOMPARE(openAboutDialogs(), QList<ui::frmAbout *>{second});
    QCOMPARE(second->lblVersion->text(), QStringLiteral("Version 1.3.2"));
    // Carries out any deletion still pending for the first dialog. The second, opened before that,
    // must survive it.
    flushDeletes();
    QCOMPARE(openAboutDialogs(), QList<ui::frmAbout *>{second});
}

void TestAbout::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "OK";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
}

void TestAbout::closing()
{
    QFETCH(QString, how);
    FormFixture f;
    f.form->mnuAbout_Click();
    // A QPointer turns null when its object is destroyed, so the test can tell a deleted dialog
    // from one that is merely hidden.
    QPointer<ui::frmAbout> about = f.form->aboutDialog.data();
    about->activateWindow();
    if (how == "OK")
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
    else if (how == "Enter")
        QTest::keyClick(about, Qt::Key_Return);
    else if (how == "Esc")
        QTest::keyClick(about, Qt::Key_Escape);
    else
        about->close();
    // The dialog must be off the screen at once; its deletion may wait for the event loop, so the
    // pointers are checked only after the flush.
    QVERIFY(openAboutDialogs().isEmpty());
    flushDeletes();
    QVERIFY(!about);
    // The form's own pointer must be cleared too, since the menu item goes by it at the next
    // choice.
    QVERIFY(!f.form->aboutDialog);
    // Closing this dialog must leave the program running.
    QCOMPARE(f.fakes.programEnd.ended, 0);
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
