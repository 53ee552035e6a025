// What the user does with the contacts themselves: new, edit and delete,
// import and export, and the recordings of programs, taken back.
#include "window/mainwindow.h"

#include "window/contactdialog.h"
#include "window/contacttable.h"
#include "window/detailspane.h"
#include "window/exportdialog.h"
#include "window/hostevents.h"
#include "window/importdialog.h"
#include "window/recordingsdialog.h"

#include "model/contactfiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStatusBar>
#include <QTableView>

namespace cmhost {

namespace {

// The first stored value serves as the name, then the company, and the ID when there is no card or
// it has no values. The result is empty when both name and company are.
QString nameOf(Store &store, const QString &id)
{
    const auto card = store.card(id);
    if (!card || card->values.empty())
        return id;
    const QString name = card->values.front();
    return name.isEmpty() ? contactOf(*card).value(exchange::Field::Company) : name;
}

} // namespace

// An empty result means that the contact is free for this window. `this` is the owner's identity
// here, the same one that editContact() passes to lock() and unlock().
QString MainWindow::whyLocked(const QString &id) const
{
    if (!host_->lockedByOther(id, this))
        return {};
    // The store can name the user and the desktop. If it cannot be read, only that detail is lost
    // and the host's own knowledge gives the vaguer answer below.
    std::optional<LockHolder> elsewhere;
    try {
        elsewhere = host_->store()->holderOf(id);
    } catch (const StoreError &) {
    }
    if (elsewhere)
        return tr("%1 holds it on %2").arg(elsewhere->user, elsewhere->desktop);
    return host_->heldByOtherUser(id) ? tr("another user holds it") : tr("a program is editing it");
}

void MainWindow::showDetails()
{
    const auto id = host_->currentContact();
    std::optional<ContactCard> card;
    if (id && host_->isOpen()) {
        try {
            card = host_->store()->card(*id);
        } catch (const StoreError &) {
        }
    }
    // No current contact, a closed host, a failed read and a contact that is gone all end here
    // with an empty pane, so no stale details stay.
    if (card)
        details_->show(contactOf(*card));
    else
        details_->clear();
}

void MainWindow::newContact()
{
    if (!host_->isOpen())
        return;
    ContactDialog dialog(tr("New contact"), exchange::Contact{}, this);
    if (prompts.showDialog(dialog) != QDialog::Accepted)
        return;
    const exchange::Contact c = dialog.contact();
    QString id;
    const bool done = act(tr("New contact"), [&] {
        id = host_->requireStore().addContact(storedValues(c), host_->userId());
        // Reached only when addContact() did not throw, so the host counts just contacts that were
        // stored.
        host_->contactsAdded(1);
        // The new contact shows at once: all contacts, the new one current.
        host_->lookupAll();
        host_->setCurrent(id);
    });
    if (done)
        statusBar()->showMessage(tr("Added “%1”.").arg(exchange::displayName(c)), 5000);
}

void MainWindow::editContact()
{
    const auto current = host_->currentContact();
    if (!current)
        return;
    const QString id = *current;
    Store &store = *host_->store();
    const QString name = nameOf(store, id);
    if (const QString why = whyLocked(id); !why.isEmpty()) {
        prompts.tell(tr("Edit contact"), tr("“%1” cannot be changed now: %2.").arg(name, why));
        return;
    }
    // The contact is the window's while the user edits it: a program's Edit
    // finds it held, as another user's would.
    if (!host_->lock(id, this)) {
        // The lock can fail although whyLocked() found nothing a moment ago, as another holder may
        // have come in between. The reason is therefore asked for anew.
        prompts.tell(tr("Edit contact"), tr("“%1” cannot be changed now: %2.").arg(name, whyLocked(id)));
        return;
    }
    // Gives the lock back on every way out below: cancel, failed read, failed write and success.
    // It is set up only after lock() succeeded, so another holder's lock is not released by the
    // early returns above.
    struct Release {
        Host &host;
        QString id;
        const void *me;
        ~Release() { host.unlock(id, me); }
    } release{*host_, id, this};
    // Read after the lock is taken, so the dialog starts from the values as they stand once the
    // window holds the contact. The read can succeed and still find no card, which ends the edit
    // as well.
    std::optional<ContactCard> card;
    if (!act(tr("Edit contact"), [&] { card = store.card(id); }) || !card)
        return;
    ContactDialog dialog(tr("Edit contact — %1").arg(name), contactOf(*card), this);
    if (prompts.showDialog(dialog) != QDialog::Accepted)
        return;
    const exchange::Contact c = dialog.contact();
    // The host is told of the change only after the write went through, and while the lock is
    // still held.
    if (act(tr("Edit contact"), [&] {
            store.setFields(id, storedValues(c));
            host_->changed(Change::Contact, id);
        }))
        statusBar()->showMessage(tr("Changed “%1”.").arg(exchange::displayName(c)), 5000);
}

void MainWindow::deleteContacts()
{
    if (!host_->isOpen())
        return;
    std::vector<QString> ids;
    // The selection is turned into IDs at once, since row numbers mean something only as long as
    // the table keeps its order.
    for (const QModelIndex &index : contactView_->selectionModel()->selectedRows())
        ids.push_back(contacts_->idAt(index.row()));
    if (ids.empty()) {
        // The current contact stands in only when no row is selected.
        if (const auto current = host_->currentContact())
            ids.push_back(*current);
    }
    if (ids.empty())
        return;
    Store &store = *host_->store();
    // The whole list is checked before anything is deleted: with five contacts chosen and the
    // third one held, none of them goes.
    for (const QString &id : ids) {
        if (const QString why = whyLocked(id); !why.isEmpty()) {
            prompts.tell(
                tr("Delete contacts"),
                tr("“%1” cannot be deleted now: %2. Nothing was deleted.").arg(nameOf(store, id), why));
            return;
        }
    }
    // Counted for the question below; when the count cannot be read, the user is not asked and
    // nothing is deleted.
    Store::Belongings b;
    if (!act(tr("Delete contacts"), [&] { b = store.belongings(ids); }))
        return;
    const QLocale locale;
    // Built before the deletion because the final message uses it too: afterwards nameOf() would
    // find no card and give the bare ID.
    const QString what = ids.size() == 1 ? tr("the contact “%1”").arg(nameOf(store, ids.front()))
                                         : tr("%1 contacts").arg(locale.toString(qulonglong(ids.size())));
    const QString text =
        tr("Delete %1? %2 history records and %3 attachments go with %4. This cannot be undone.")
            .arg(what, locale.toString(b.history), locale.toString(b.attachments),
                 ids.size() == 1 ? tr("it") : tr("them"));
    if (!prompts.confirm(tr("Delete contacts"), text))
        return;
    if (act(tr("Delete contacts"), [&] {
            store.deleteContacts(ids);
            host_->contactsDeleted(ids);
        }))
        statusBar()->showMessage(tr("Deleted %1.").arg(what), 5000);
}

void MainWindow::importFile()
{
    if (!host_->isOpen())
        return;
    const QString path = prompts.fileToImport();
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        prompts.tell(tr("Import"), tr("%1 cannot be read: %2").arg(path, file.errorString()));
        return;
    }
    // The bytes are read once, and the dialog gets these rather than the open file.
    const QByteArray data = file.readAll();
    ImportDialog::Job job;
    // Both values are copied here so that the job's thread needs neither the host nor this window.
    const QString database = host_->store()->location().target();
    const QString manager = host_->userId();
    // Unlike run below, this uses the window's own store and act(), so it belongs on the window's
    // thread.
    job.existing = [this] {
        exchange::DuplicateIndex index;
        act(tr("Import"), [&] { index = duplicateIndex(*host_->store()); });
        return index;
    };
    // On a thread of its own, over a connection of its own: the window stays live.
    job.run = [database, manager](const QByteArray &bytes, const exchange::ReadOptions &options, bool add,
                                  const std::function<bool(double)> &progress) {
        try {
            auto store = Store::open(database);
            return importContacts(*store, bytes, options, add, manager, progress);
        } catch (const StoreError &e) {
            // The failure is handed back as an outcome with its error text, so no StoreError has
            // to cross from the job's thread to the window's.
            exchange::ImportOutcome failed;
            failed.error = QString::fromUtf8(e.what());
            return failed;
        }
    };
    ImportDialog dialog(path, data, std::move(job), this);
    if (prompts.showDialog(dialog) != QDialog::Accepted)
        return;
    const exchange::ImportOutcome &outcome = dialog.outcome();
    // The import wrote through its own connection, so the host learns of the new contacts only
    // here, and the lookup is made again to include them.
    act(tr("Import"), [&] {
        host_->contactsAdded(std::size_t(outcome.added));
        host_->lookupAll();
    });
    const QLocale locale;
    statusBar()->showMessage(outcome.skipped > 0
                                 ? tr("Imported %1 contacts; %2 already there were skipped.")
                                       .arg(locale.toString(outcome.added), locale.toString(outcome.skipped))
                                 : tr("Imported %1 contacts.").arg(locale.toString(outcome.added)),
                             10000);
}

void MainWindow::exportFile()
{
    if (!host_->isOpen())
        return;
    ExportDialog dialog(host_->lookup().ids.size(), host_->contactCount(), this);
    if (prompts.showDialog(dialog) != QDialog::Accepted)
        return;
    const QString path = prompts.fileToExportTo(dialog.suggestedName());
    if (path.isEmpty())
        return;
    const std::vector<QString> ids = host_->lookup().ids;
    // A null pointer stands for all contacts. Otherwise it points at the local copy above, which
    // must live until the export has been built.
    const std::vector<QString> *which = dialog.lookupOnly() ? &ids : nullptr;
    QByteArray data;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = act(tr("Export"), [&] {
        Store &store = *host_->store();
        data = dialog.history() ? exportHistory(store, which) : exportContacts(store, dialog.format(), which);
    });
    // Qt stacks override cursors, so this one is taken off before the result is looked at;
    // returning first would leave the wait cursor on after a failed read.
    QApplication::restoreOverrideCursor();
    if (!read)
        return;
    // The file appears whole or not at all.
    QSaveFile file(path);
    // The tests run in order, so commit() is reached only after a complete write. Until then the
    // data is in a temporary file, and an older file at the path stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        prompts.tell(tr("Export"), tr("%1 cannot be written: %2").arg(path, file.errorString()));
        return;
    }
    statusBar()->showMessage(tr("Wrote %1.").arg(QFileInfo(path).fileName()), 5000);
}

void MainWindow::recordings()
{
    if (!host_->isOpen())
        return;
    RecordingsDialog::Source source;
    source.list = [this] {
        std::vector<RecordingRow> rows;
        act(tr("Recordings"), [&] { rows = host_->store()->recordings(); });
        return rows;
    };
    // Read once and copied into userName, so naming a user needs no further query. If the read
    // fails the list is empty and IDs are shown in place of names.
    std::vector<UserRow> users;
    act(tr("Recordings"), [&] { users = host_->store()->users(); });
    source.userName = [users](const QString &id) {
        for (const UserRow &u : users) {
            if (u.id == id)
                return u.name;
        }
        return id;
    };
    // An empty text means that the recording is not in progress.
    source.busy = [this](const RecordingRow &r) {
        return host_->recordingInProgress(r.id)
                   ? tr("%1 is still recording; it can be taken back once it has ended.").arg(r.program)
                   : QString();
    };
    // True means that the recording was taken back; a declined question and a failed undo both
    // give false.
    source.undo = [this](const RecordingRow &r) {
        const QLocale locale;
        if (!prompts.confirm(tr("Undo recording"),
                             tr("Take back the recording of %1 (%2 history records, %3 attachments, %4 date "
                                "fields)? This cannot be undone.")
                                 .arg(r.program, locale.toString(r.records), locale.toString(r.attachments),
                                      locale.toString(r.advanced))))
            return false;
        UndoResult result;
        if (!act(tr("Undo recording"), [&] {
                result = host_->store()->undoRecording(r.id);
                // Undoing removes history records and attachments and puts back contacts' date
                // fields, hence the three kinds of change together.
                host_->changed(Change::History | Change::Attachment | Change::Contact);
            }))
            return false;
        QString text = tr("%1 history records and %2 attachments removed, %3 date fields put back.")
                           .arg(locale.toString(result.records), locale.toString(result.attachments),
                                locale.toString(result.restored));
        if (!result.changedSince.empty()) {
            QStringList names;
            for (const ChangedSince &c : result.changedSince) {
                // The list stops at 20 names: 25 contacts give 20 names and "… and 5 more", while
                // exactly 20 end the loop without the extra entry.
                if (names.size() == 20) {
                    names << tr("… and %1 more").arg(result.changedSince.size() - 20);
                    break;
                }
                names << nameOf(*host_->store(), c.contactId);
            }
            text += QLatin1Char('\n') +
                    tr("These contacts' date fields have changed since, and were left as they are: %1.")
                        .arg(names.join(QLatin1String(", ")));
        }
        prompts.tell(tr("Undo recording"), text);
        return true;
    };
    RecordingsDialog dialog(std::move(source), this);
    prompts.showDialog(dialog);
}

} // namespace cmhost
