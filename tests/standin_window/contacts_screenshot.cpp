// Takes pictures of cmhost's contact dialogs as a user sees them: the import
// preview of a webmail's CSV export (its contacts and its mapping), an import
// of 100,000 contacts under way, the edit dialog, the delete confirmation,
// the recordings, and the window with its Details pane.
//     xvfb-run -a build/tests/standin_window/cmhost_contacts_screenshot OUTPUT_FOLDER
// Not a test: the pictures are looked at.
#include "exchange/writers.h"
#include "model/contactfiles.h"
#include "window/importdialog.h"
#include "window/mainwindow.h"
#include "window/recordingsdialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace cmhost;

namespace {

// Keeps the event loop running for the full time, even when it is idle, so that timers, layout and
// painting that fall due meanwhile are done before a picture is taken.
void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Tests the condition before handling events, so one that already holds returns at once. The last
// call decides the result, so a condition met in the final round still counts, even if the time is
// up.
bool waitFor(const std::function<bool()> &done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The exit code is 2 for a missing argument, 1 when a step marked the run as failed, and 0
    // otherwise.
    if (argc < 2) {
        std::fprintf(stderr, "usage: cmhost_contacts_screenshot OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);
    // Declared before the host and the window, so it is destroyed after them and the folder
    // outlasts their use of the database.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("demo.cmdb"));
    Store::create(file, DemoOptions{25, 3});
    auto host = std::make_shared<Host>(dir.path());
    host->openDatabase(file);
    MainWindow window(host);
    window.resize(1000, 700);
    window.show();
    settle();
    // Collects failures without stopping, so one bad picture does not prevent the rest.
    bool ok = true;
    auto save = [&](QWidget &w, const char *name) {
        ok &= w.grab().save(out + QLatin1Char('/') + QLatin1String(name));
    };
    // QAction::trigger runs the connected slots before it returns, so the prompts an action will
    // ask must be set before this is called. A missing action fails the run.
    auto trigger = [&](const char *name) {
        if (auto *a = window.findChild<QAction *>(QLatin1String(name)))
            a->trigger();
        else
            ok = false;
    };

    // The import's preview of a webmail's export: its contacts, then its mapping.
    window.prompts.fileToImport = [] { return QStringLiteral(EXCHANGE_SAMPLES "/webmail.csv"); };
    // Takes the place of a modal exec: the dialog is shown, driven from here through waitFor and
    // settle, and its result code is handed back to the window.
    window.prompts.showDialog = [&](QDialog &d) -> int {
        auto *dialog = qobject_cast<ImportDialog *>(&d);
        dialog->show();
        // Being idle is not enough, as a preview without contacts would be idle too; the count
        // ensures there is something to picture.
        ok &= waitFor([&] { return !dialog->busy() && dialog->preview().count > 0; });
        settle();
        save(*dialog, "cmhost-import-preview.png");
        dialog->findChild<QTabWidget *>(QStringLiteral("tabs"))->setCurrentIndex(1);
        settle();
        save(*dialog, "cmhost-import-mapping.png");
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdImport")), Qt::LeftButton);
        waitFor([&] { return dialog->result() == QDialog::Accepted; });
        return dialog->result();
    };
    trigger("actionImport");

    // 100,000 contacts under way: the window stays live, the bar moves.
    const QString big = dir.filePath(QStringLiteral("100000.csv"));
    {
        // Builds a header and 100,000 records in memory. The remainders make companies and towns
        // repeat: contact 1401 gets Company 1 (1401 % 700) and Town 1 (1401 % 40), while names and
        // addresses stay unique.
        QByteArray csv = exchange::csvStart() + exchange::csvRecord(exchange::contactColumns());
        for (int i = 0; i < 100000; ++i) {
            exchange::Contact c;
            c.set(exchange::Field::Name, QStringLiteral("Person %1").arg(i));
            c.set(exchange::Field::Company, QStringLiteral("Company %1").arg(i % 700));
            c.set(exchange::Field::Email, QStringLiteral("p%1@example.com").arg(i));
            c.set(exchange::Field::City, QStringLiteral("Town %1").arg(i % 40));
            csv += exchange::csvRecord(exchange::contactValues(c));
        }
        // The file closes at the end of this block, which flushes it before the import reads it.
        QFile f(big);
        ok &= f.open(QIODevice::WriteOnly) && f.write(csv) == csv.size();
    }
    window.prompts.fileToImport = [&] { return big; };
    window.prompts.showDialog = [&](QDialog &d) -> int {
        auto *dialog = qobject_cast<ImportDialog *>(&d);
        dialog->show();
        ok &= waitFor([&] { return !dialog->busy() && dialog->preview().count > 0; });
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdImport")), Qt::LeftButton);
        auto *bar = dialog->findChild<QProgressBar *>(QStringLiteral("progress"));
        // Waits until the bar has moved on, so the picture shows an import partly done. The events
        // handled while waiting are what let the bar advance.
        waitFor([&] { return bar->value() > 300; });
        save(*dialog, "cmhost-import-progress.png");
        waitFor([&] { return dialog->result() == QDialog::Accepted; });
        return dialog->result();
    };
    trigger("actionImport");

    // The edit dialog of the first contact, and the delete confirmation.
    host->lookupAll();
    host->moveFirst();
    // The host was moved directly and not through the window, so the window is brought up to date
    // before the action uses the current contact.
    window.showHostNow();
    window.prompts.showDialog = [&](QDialog &d) -> int {
        d.show();
        settle();
        save(d, "cmhost-edit-contact.png");
        return QDialog::Rejected;
    };
    trigger("actionEditContact");
    // This prompt receives only a title and a text, so the box is built here to have something to
    // picture. It returns false, the answer No, so the deletion is not confirmed.
    window.prompts.confirm = [&](const QString &title, const QString &text) {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, &window);
        box.setDefaultButton(QMessageBox::No);
        box.show();
        settle();
        save(box, "cmhost-delete-contacts.png");
        return false;
    };
    {
        auto store = Store::open(file);
        const QString id = store->contactIds().at(4);
        // Gives the contact about to be offered for deletion three history rows, written through a
        // second store on the same file.
        for (int i = 0; i < 3; ++i) {
            HistoryRow row;
            row.type = QStringLiteral("1");
            row.contactId = id;
            row.when = QStringLiteral("2025-01-02T10:00:00");
            store->addHistory(row);
        }
        host->setCurrent(id);
    }
    window.showHostNow();
    trigger("actionDeleteContacts");

    // The recordings, after a program's run, and the window with the Details pane.
    {
        auto store = Store::open(file);
        const qint64 id = store->beginRecording(QStringLiteral("quorvane"), store->users().front().id);
        const std::vector<QString> ids = store->contactIds();
        // Needs at least 500 contacts. The demo database has only 25, so this depends on the large
        // import having run first.
        for (const QString &c : std::vector<QString>(ids.begin(), ids.begin() + 500)) {
            // The recording's id goes with both the field change and the history row below, which
            // ties them to the run begun above.
            store->setFields(c, {{field::LastReach, QStringLiteral("2025-03-01")}}, DateWrite::AsGiven, id);
            HistoryRow row;
            row.type = QStringLiteral("1");
            row.contactId = c;
            row.when = QStringLiteral("2025-03-01T09:30:00");
            row.recording = id;
            store->addHistory(row);
        }
        store->endRecording(id);
    }
    window.prompts.showDialog = [&](QDialog &d) -> int {
        d.show();
        settle();
        save(d, "cmhost-recordings.png");
        return QDialog::Rejected;
    };
    trigger("actionRecordings");
    host->lookupAll();
    // Index 25 is past the demo's own contacts, which end at index 24, so it too relies on the
    // imports.
    host->setCurrent(host->store()->contactIds().at(25));
    window.showHostNow();
    window.findChild<QTabWidget *>(QStringLiteral("panes"))->setCurrentIndex(2);
    settle();
    save(window, "cmhost-details.png");
    std::printf("%s\n", ok ? "pictures taken" : "some pictures failed");
    return ok ? 0 : 1;
}
