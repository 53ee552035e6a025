// What the user does in the main window: the menus' commands and the choice
// of a contact.
#include "window/mainwindow.h"

#include "window/attachmenttable.h"
#include "window/contacttable.h"
#include "window/hostevents.h"

#include "automation/qt/convert.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace cmhost {

bool MainWindow::act(const QString &what, const std::function<void()> &change)
{
    try {
        change();
    } catch (const automation::AutomationError &e) {
        prompts.tell(what, automation::qs(e.description()));
        return false;
    } catch (const StoreError &e) {
        prompts.tell(what, tr("The database cannot be read or written: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    // Shown at once: the user sees the outcome of what they did.
    events_->flush();
    return true;
}

void MainWindow::selectedWithoutMoving(const QItemSelection &selected)
{
    // One row more, not the current one: a screen reader's selection (the
    // keyboard and the mouse move to the row they select). Selecting many
    // rows at once (Ctrl+A) leaves the current contact as it is.
    QSet<int> rows;
    for (const QModelIndex &index : selected.indexes())
        rows.insert(index.row());
    auto *selection = contactView_->selectionModel();
    if (syncing_ || rows.size() != 1 || *rows.begin() == selection->currentIndex().row())
        return;
    selection->setCurrentIndex(selected.indexes().constFirst(), QItemSelectionModel::NoUpdate);
}

void MainWindow::currentRowChanged(const QModelIndex &current)
{
    if (syncing_ || !current.isValid())
        return;
    const QString id = contacts_->idAt(current.row());
    const auto shown = host_->currentContact();
    if (id.isEmpty() || (shown && *shown == id))
        return;
    try {
        host_->setCurrentAt(std::size_t(current.row()), id);
        // The panes follow the user's choice at once (the list is where the
        // user put it).
        showPanes(Change::Current);
        updateActions();
    } catch (const automation::AutomationError &) {
        // The table still shows a lookup that a program has just replaced:
        // show the new one (and its current contact) right away.
        QTimer::singleShot(0, this, [this] { events_->flush(); });
    }
}

void MainWindow::openDatabase()
{
    const QString folder = host_->isOpen() && host_->store()->location().isFile()
                               ? QFileInfo(host_->store()->path()).absolutePath()
                               : QString();
    const QString path = prompts.databaseToOpen(folder);
    if (path.isEmpty())
        return;
    if (host_->isOpen() && host_->store()->isNamedBy(path))
        return; // already open
    // A file that cannot be opened leaves the open database as it is.
    try {
        Store::open(path, Store::Mode::ReadOnly);
    } catch (const StoreError &e) {
        prompts.tell(tr("Open database"), tr("%1 cannot be opened as a contact database.\n\n%2")
                                              .arg(QFileInfo(path).fileName(), QString::fromUtf8(e.what())));
        return;
    }
    if (openAnother) {
        // The contact manager that serves the other file opens its window
        // where this one was.
        saveLayout();
        openAnother(path);
        return;
    }
    act(tr("Open database"), [&] { host_->openDatabase(path); });
}

void MainWindow::closeContactManager()
{
    // As `cmhost ctl close`: the programs working with the contact manager
    // are asked to end, and it ends once they have.
    saveLayout();
    host_->requestClose(CloseReason::User);
}

void MainWindow::lookupAll()
{
    act(tr("All contacts"), [&] { host_->lookupAll(); });
}

void MainWindow::lookupSelected()
{
    const QModelIndexList rows = contactView_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    std::vector<QString> ids;
    ids.reserve(std::size_t(rows.size()));
    for (const QModelIndex &index : rows)
        ids.push_back(contacts_->idAt(index.row()));
    act(tr("Selected contacts"), [&] { host_->setLookup(ids); });
}

void MainWindow::lookupByName()
{
    const auto text = prompts.nameToFind();
    if (!text || text->trimmed().isEmpty())
        return;
    const QString wanted = text->trimmed();
    std::vector<QString> ids;
    const bool read = act(tr("Lookup by name"), [&] {
        for (const ContactRow &c : host_->requireStore().contacts())
            if (c.name.contains(wanted, Qt::CaseInsensitive))
                ids.push_back(c.id);
    });
    if (!read)
        return;
    if (ids.empty()) {
        prompts.tell(tr("Lookup by name"),
                     tr("No contact's name contains “%1”. The lookup stays as it was.").arg(wanted));
        return;
    }
    act(tr("Lookup by name"), [&] { host_->setLookup(ids); });
}

void MainWindow::lookupPrevious()
{
    act(tr("Previous lookup"), [&] { host_->lookupPrevious(); });
}

void MainWindow::hold()
{
    const auto current = host_->currentContact();
    if (current)
        act(tr("Hold as another user"), [&] { host_->lockAsOtherUser(*current); });
}

void MainWindow::release()
{
    const auto current = host_->currentContact();
    if (current)
        act(tr("Release"), [&] { host_->unlockOtherUser(*current); });
}

void MainWindow::openAttachment(const QModelIndex &index)
{
    // Double-click or Enter opens the file with the desktop's program for it.
    const QString path = attachments_->pathAt(index.row());
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        prompts.tell(tr("Open attachment"), tr("%1 is no longer there.").arg(path));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        prompts.tell(tr("Open attachment"), tr("No program opens %1.").arg(path));
}

void MainWindow::about()
{
    QMessageBox::about(this, tr("About cmhost"),
                       tr("<p><b>cmhost</b>, the contact manager that comes with Quorvane.</p>"
                          "<p>It keeps a contact database (a <tt>.cmdb</tt> file) open, shows its contacts, "
                          "lookups and history, and lets programs such as Quorvane work with it "
                          "through its automation objects on the session bus.</p>"));
}

} // namespace cmhost
