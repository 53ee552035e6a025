/*
 * Sets up a main window over a new demo database and lets a test drive it from two sides: through
 * automation objects made by the factory, and through the window's own widgets. Both work on the
 * same host, so an action on one side can be checked on the other. The window's questions are
 * answered from the fixture's fields, and its messages and close reasons are collected there.
 */
#include "hostwindow.h"

#include "model/progids.h"
#include "window/contacttable.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTest>

namespace testing {

using namespace automation;

HostWindow::HostWindow(int contacts, int users)
{
    file = dir.filePath(QStringLiteral("window.cmdb"));
    cmhost::Store::create(file, cmhost::DemoOptions{contacts, users});
    // The contact manager's folder exists, as `cmhost serve` makes it.
    QDir().mkpath(dir.filePath(QStringLiteral("app")));
    host = std::make_shared<cmhost::Host>(dir.filePath(QStringLiteral("app")));
    host->openDatabase(file);
    ids = host->store()->contactIds();
    cmhost::registerProgIds(host, factory);
    host->onClose = [this](cmhost::CloseReason r) { closes.push_back(r); };

    window = std::make_unique<cmhost::MainWindow>(host);
    window->prompts.tell = [this](const QString &title, const QString &text) { told << title + ": " + text; };
    // The field is read when the question is asked, so a test can set it after construction. These
    // callbacks hold this, so the fixture must stay at its address.
    window->prompts.nameToFind = [this] { return nameToFind; };
    window->prompts.databaseToOpen = [this](const QString &) { return databaseToOpen; };
    // Qt's model tester watches each model of the window (contacts, history,
    // attachments) for as long as it lives: a wrong signal or index fails the test.
    const auto models = window->findChildren<QAbstractItemModel *>();
    QVERIFY(models.size() >= 3);
    // The model is the tester's parent and deletes it.
    for (QAbstractItemModel *model : models)
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

HostWindow::~HostWindow()
{
    // The window goes first, while the members its callbacks write to still exist. The host is
    // shared and may outlive the fixture, so its callback is cleared as well.
    window.reset();
    host->onClose = nullptr;
}

Object HostWindow::app()
{
    return factory.create(u"ACTOLE.APPOBJECT");
}

Object HostWindow::view()
{
    return app().getObject(u"Views").getObject(u"Create", I2(1), Text(u"CV"));
}

Object HostWindow::database()
{
    Object db = factory.create(u"ACTOLE.DATABASE");
    db.call(u"OpenEx", Text(u""));
    return db;
}

Object HostWindow::auxCommands()
{
    return factory.create(u"ACTOLE.AUXCMDS");
}

QTableView *HostWindow::contactList() const
{
    return window->findChild<QTableView *>(QStringLiteral("contactList"));
}

QAction *HostWindow::action(const char *name) const
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}

void HostWindow::clickRow(int row, Qt::KeyboardModifiers modifiers)
{
    QTableView *list = contactList();
    const QModelIndex index = list->model()->index(row, 0);
    // A row scrolled out of view has its rectangle outside the viewport, where the click would
    // miss it.
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(index).center());
}

QStringList HostWindow::shownIds() const
{
    QStringList out;
    for (int r = 0; r < window->contactTable()->rowCount(); ++r)
        out << window->contactTable()->idAt(r);
    return out;
}

} // namespace testing
