// A person's contacts through cmhost's real window, offscreen: a new contact,
// an edit (refused while another user or a program holds the contact, and
// holding it against programs while the dialog is open), deleting with what
// goes along, an import with its preview and progress, an export, and a
// recording taken back. Every change shows at once, and automation reads it
// at once.
#include "hostwindow.h"

#include "window/contactdialog.h"
#include "window/contacttable.h"
#include "window/detailspane.h"
#include "window/exportdialog.h"
#include "window/importdialog.h"
#include "window/recordingsdialog.h"

#include "automation/qt/convert.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

using namespace automation;
using namespace cmhost;
using testing::HostWindow;

namespace {

constexpr int wait = 60000; // a loaded machine may be slow; nothing here measures time

QString str(const Variant &v)
{
    return qs(v.asText());
}

// The key becomes an object name, for example "first-name" gives "txt_first-name". A line edit is
// tried first, then a multi-line box. A missing field marks the test as failed, but QVERIFY2
// returns only from this helper, so the caller carries on.
void type(QDialog &dialog, const char *key, const QString &text)
{
    const QString name = QStringLiteral("txt_") + QLatin1String(key);
    if (auto *line = dialog.findChild<QLineEdit *>(name)) {
        line->setText(text);
        return;
    }
    auto *notes = dialog.findChild<QPlainTextEdit *>(name);
    QVERIFY2(notes, key);
    notes->setPlainText(text);
}

// The button is checked for being enabled because a click on a disabled one does nothing, and the
// test would then fail later with a less telling message. As in type(), a failure here returns
// only from the helper.
void press(QDialog &dialog, QDialogButtonBox::StandardButton which)
{
    auto *box = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(box && box->button(which));
    QVERIFY(box->button(which)->isEnabled());
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// EXCHANGE_SAMPLES has to be a string literal supplied by the build, since it is joined to the "/"
// at compile time.
QString sample(const char *name)
{
    return QStringLiteral(EXCHANGE_SAMPLES "/") + QLatin1String(name);
}

} // namespace

// The tests replace the window's prompts with lambdas that play the user: showDialog fills in a
// dialog and returns its result, confirm answers a question, and the file prompts return a path.
// They have to be set before the action is triggered, because the whole exchange takes place
// inside trigger(). Messages to the user collect in `told`.
class TestWindowContacts : public QObject {
    Q_OBJECT

private slots:
    void aNewContactShowsAtOnce()
    {
        HostWindow f;
        bool okWasOffWhenEmpty = false;
        // The lambda captures the test's locals by reference, which holds because it runs within
        // the trigger() below, while they are still alive.
        f.w().prompts.showDialog = [&](QDialog &d) -> int {
            auto *box = d.findChild<QDialogButtonBox *>();
            // Read before anything is typed: an empty contact must not be accepted, so OK starts
            // disabled.
            okWasOffWhenEmpty = !box->button(QDialogButtonBox::Ok)->isEnabled();
            type(d, "first-name", QStringLiteral("Ann"));
            type(d, "last-name", QStringLiteral("Lee"));
            type(d, "company", QStringLiteral("Acme"));
            type(d, "email", QStringLiteral("ann@acme.example"));
            type(d, "notes", QStringLiteral("two\nlines"));
            press(d, QDialogButtonBox::Ok);
            return d.result();
        };
        f.action("actionNewContact")->trigger();
        QVERIFY(okWasOffWhenEmpty);
        // The new contact is current, in the list, and automation reads it at once.
        const QString id = str(f.view().call(u"GetCurrentID"));
        // `ids` still holds the contacts the window started with, so an id missing from it must
        // belong to the contact just created.
        QVERIFY(!f.ids.empty() && std::find(f.ids.begin(), f.ids.end(), id) == f.ids.end());
        // The keys are field numbers as text. Field 26 gives "Ann Lee", joined from the first and
        // last names typed separately. Inside the loop `id` means the field number and hides the
        // contact's id.
        for (const auto &[id, value] : {std::pair<std::u16string, QString>{u"26", QStringLiteral("Ann Lee")},
                                        {u"85", QStringLiteral("ann@acme.example")},
                                        {u"87", QStringLiteral("two\nlines")}}) {
            std::u16string field = id;
            QCOMPARE(str(f.view().call(u"GetField", Ref(field))), value);
        }
        QVERIFY(f.shownIds().contains(id));
        // Exactly one contact more, so the dialog's OK cannot have stored it twice.
        QCOMPARE(f.host->contactCount(), f.ids.size() + 1);
        auto *details = f.w().findChild<DetailsPane *>();
        QCOMPARE(details->shown(exchange::Field::Email), QStringLiteral("ann@acme.example"));
        // Only the start of the label is compared, so further text may follow the name and
        // company.
        const QString label = f.w().findChild<QLabel *>(QStringLiteral("currentContact"))->text();
        QVERIFY2(label.startsWith(QStringLiteral("Ann Lee — Acme")), qPrintable(label));
    }

    void anEditShowsAtOnceAndHoldsTheContact()
    {
        HostWindow f;
        const QString id = str(f.view().call(u"GetCurrentID"));
        Object db = f.database();
        // This contact object stands in for another program. It is moved to the same contact the
        // window shows, so that both compete for one record.
        Object contact = db.getObject(u"Contact");
        std::u16string contactId = us(id);
        contact.call(u"GoTo", Ref(contactId));
        // No level read in this test is -1, so the value left unchanged would show that the dialog
        // was never reached.
        int levelDuringEdit = -1;
        QString nameShown;
        f.w().prompts.showDialog = [&](QDialog &d) -> int {
            // If the field is missing, the name stays empty and the comparison after the dialog
            // fails, instead of a null pointer being read here.
            auto *name = d.findChild<QLineEdit *>(QStringLiteral("txt_name"));
            nameShown = name ? name->text() : QString(); // the contact's own fields
            // A program that edits the contact meanwhile finds it held.
            contact.call(u"Edit");
            // The level is 2 while the window holds the contact, and 1 when the same Edit is made
            // after the dialog has closed. Only the window's hold differs between the two.
            levelDuringEdit = int(contact.call(u"LockLevel").asInt16());
            type(d, "title", QStringLiteral("Chief buyer"));
            type(d, "city", QStringLiteral("Lisboa"));
            press(d, QDialogButtonBox::Ok);
            return d.result();
        };
        f.action("actionEditContact")->trigger();
        QCOMPARE(nameShown, f.host->store()->contact(id)->name);
        QCOMPARE(levelDuringEdit, 2);
        // The two fields are read by different routes: the title through the view, the city
        // through the contact object that was placed before the edit. Neither may go on showing
        // the old value.
        std::u16string title = u"80", city = u"30";
        QCOMPARE(str(f.view().call(u"GetField", Ref(title))), QStringLiteral("Chief buyer"));
        QCOMPARE(str(contact.call(u"Data", Ref(city))), QStringLiteral("Lisboa"));
        QCOMPARE(f.w().findChild<DetailsPane *>()->shown(exchange::Field::City), QStringLiteral("Lisboa"));
        // The window let go of it: a program may edit it now.
        contact.call(u"Edit");
        // Level 1 rather than 2 shows that closing the dialog released the contact.
        QCOMPARE(int(contact.call(u"LockLevel").asInt16()), 1);
    }

    void anEditIsRefusedWhileSomeoneElseHoldsTheContact()
    {
        HostWindow f;
        const QString id = str(f.view().call(u"GetCurrentID"));
        // Counts the dialogs opened. It must stay at 0, because a refusal has to come before the
        // user can type anything.
        int shown = 0;
        f.w().prompts.showDialog = [&](QDialog &) -> int {
            ++shown;
            return QDialog::Rejected;
        };
        // The steps build two different holds in turn. While another user holds the contact, an
        // edit and a deletion are refused; the release then clears that hold, so the third refusal
        // can only be due to the program.
        f.action("actionHold")->trigger();
        f.action("actionEditContact")->trigger();
        f.action("actionDeleteContacts")->trigger();
        f.action("actionRelease")->trigger();
        Object contact = f.database().getObject(u"Contact");
        std::u16string contactId = us(id);
        contact.call(u"GoTo", Ref(contactId));
        // Edit is not followed by Update, so the program still holds the contact when the window
        // tries to edit it.
        contact.call(u"Edit");
        f.action("actionEditContact")->trigger();
        QCOMPARE(shown, 0);
        // One message for each refused action, in the order they were triggered: edit, delete,
        // then the edit against the program.
        QCOMPARE(f.told.size(), 3);
        QVERIFY2(f.told[0].contains(QLatin1String("cannot be changed now: another user holds it")),
                 qPrintable(f.told[0]));
        QVERIFY2(f.told[1].contains(QLatin1String("cannot be deleted now: another user holds it")),
                 qPrintable(f.told[1]));
        QVERIFY2(f.told[2].contains(QLatin1String("cannot be changed now: a program is editing it")),
                 qPrintable(f.told[2]));
    }

    void deletingSaysWhatGoesAlong()
    {
        // Twelve contacts to begin with, so deleting two leaves the 10 counted below.
        HostWindow f(12, 3);
        // Only `a` gets a history record. The question must then count 1 record and 0 attachments
        // for the two contacts together.
        const QString a = f.ids[5], b = f.ids[6];
        // A history record for one of them.
        f.host->store()->addHistory(HistoryRow{0,
                                               0,
                                               QStringLiteral("1"),
                                               QStringLiteral("r"),
                                               QStringLiteral("x"),
                                               a,
                                               f.ids.front(),
                                               QStringLiteral("2024-03-09T10:30:00"),
                                               {}});
        f.clickRow(5);
        // Ctrl adds row 6 to the selection instead of replacing row 5, and the deletion covers
        // both rows.
        f.clickRow(6, Qt::ControlModifier);
        QString asked;
        // Returning true is the user's consent. The text is kept, so the test can check what was
        // said before anything was deleted.
        f.w().prompts.confirm = [&](const QString &, const QString &text) {
            asked = text;
            return true;
        };
        f.action("actionDeleteContacts")->trigger();
        QVERIFY2(asked.contains(
                     QLatin1String("Delete 2 contacts? 1 history records and 0 attachments go with them.")),
                 qPrintable(asked));
        QVERIFY(!f.host->store()->hasContact(a) && !f.host->store()->hasContact(b));
        QVERIFY(!f.shownIds().contains(a) && !f.shownIds().contains(b));
        QCOMPARE(f.host->contactCount(), std::size_t(10));
        // The record of the deleted contact has gone with it, as the question announced.
        QVERIFY(f.host->store()->history().empty());

        // A user's own record stays, and says why.
        f.told.clear();
        // A plain click moves the selection to row 0, whose contact belongs to a user and must be
        // refused.
        f.clickRow(0);
        f.action("actionDeleteContacts")->trigger();
        QCOMPARE(f.told.size(), 1);
        QVERIFY2(f.told[0].contains(QLatin1String("is the record of the user")), qPrintable(f.told[0]));
        // Still 10: the refusal left the contact where it was.
        QCOMPARE(f.host->contactCount(), std::size_t(10));
    }

    void anImportWithItsPreviewAndProgress()
    {
        HostWindow f;
        // Takes the place of the file chooser, so the import starts on this sample without one.
        f.w().prompts.fileToImport = [] { return sample("webmail.csv"); };
        int previewed = 0;
        f.w().prompts.showDialog = [&](QDialog &d) -> int {
            // Any dialog other than the import one is turned down, so an unexpected prompt ends
            // the import and shows in the counts below.
            auto *dialog = qobject_cast<ImportDialog *>(&d);
            if (!dialog)
                return QDialog::Rejected;
            // The preview arrives while the event loop runs, and qWaitFor keeps it running.
            // Clicking earlier could meet a dialog that is still busy; a timeout gives up as if
            // the user had cancelled.
            if (!QTest::qWaitFor([&] { return !dialog->busy() && dialog->preview().count > 0; }, wait))
                return QDialog::Rejected;
            previewed = dialog->preview().count;
            auto *import = dialog->findChild<QPushButton *>(QStringLiteral("cmdImport"));
            QTest::mouseClick(import, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return dialog->result() == QDialog::Accepted; }, wait);
            return dialog->result();
        };
        f.action("actionImport")->trigger();
        // A demo contact has the name and company of the file's first: skipped, as the dialog offers first.
        QCOMPARE(previewed, 3);
        // Three contacts previewed less the one skipped makes two added.
        QCOMPARE(f.host->contactCount(), f.ids.size() + 2);
        QCOMPARE(f.shownIds().size(), qsizetype(f.ids.size() + 2));
        QVERIFY2(f.w().statusBar()->currentMessage().contains(
                     QLatin1String("Imported 2 contacts; 1 already there were skipped.")),
                 qPrintable(f.w().statusBar()->currentMessage()));
        // Automation reads the imported contacts at once.
        const QString last = f.shownIds().back();
        Object contact = f.database().getObject(u"Contact");
        // The id comes from the last row the list shows, so this also checks that the imported
        // contacts are placed at its end.
        std::u16string contactId = us(last), field = u"25";
        contact.call(u"GoTo", Ref(contactId));
        QCOMPARE(str(contact.call(u"Data", Ref(field))), QStringLiteral("Blue Heron Ltd"));
    }

    void anExportOfTheLookup()
    {
        HostWindow f;
        f.clickRow(2);
        // Rows 2 and 4 are selected together and become the lookup, leaving the row between them
        // out of the export.
        f.clickRow(4, Qt::ControlModifier);
        f.action("actionLookupSelected")->trigger();
        const QString file = f.dir.filePath(QStringLiteral("out.csv"));
        // The suggested name is checked here: for anything but "contacts.csv" the path comes back
        // empty, no file is written, and opening it below fails.
        f.w().prompts.fileToExportTo = [&](const QString &name) {
            return name == QLatin1String("contacts.csv") ? file : QString();
        };
        f.w().prompts.showDialog = [&](QDialog &d) -> int {
            // One button picks the format and the other the extent. Both are set before accept(),
            // which records the result returned to the window.
            d.findChild<QRadioButton *>(QStringLiteral("optCsv"))->setChecked(true);
            d.findChild<QRadioButton *>(QStringLiteral("optLookup"))->setChecked(true);
            d.accept();
            return d.result();
        };
        f.action("actionExport")->trigger();
        QFile out(file);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The exported file is read back by the importer, so the test does not depend on the exact
        // layout of the CSV text.
        exchange::ReadOptions options;
        options.format = exchange::Format::Csv;
        const auto preview = exchange::previewImport(out.readAll(), options, {}, 10);
        QVERIFY2(preview.ok(), qPrintable(preview.problems.firstError()));
        // Two contacts, those of the lookup, and not the whole list. The first of them is row 2,
        // so the list's order is kept.
        QCOMPARE(preview.count, 2);
        QCOMPARE(preview.first[0].value(exchange::Field::Name), f.host->store()->contact(f.ids[2])->name);
    }

    // A program's run recorded through the automation objects, then taken back
    // in History > Recordings...; a date field changed since stays.
    void aRecordingIsTakenBack()
    {
        HostWindow f(12, 3);
        const Caller program{QStringLiteral(":1.42"), 7};
        // Gives the caller its readable name, which must then appear both in the recordings table
        // and in the question before the undo.
        f.host->programOf = [](const QString &) { return QStringLiteral("quorvane"); };
        const QString first = f.ids[4], second = f.ids[5];
        // The value that field 42 is about to overwrite, kept so that the test can see it
        // restored.
        const QString before = f.host->store()->contact(first)->dates[1];
        // The calls from here until the caller is reset are made as this program's. The host is
        // given a pointer, so `program` has to live at least that long.
        f.host->setCaller(&program);
        Object contact = f.database().getObject(u"Contact");
        Object history = f.database().getObject(u"NoteHistory");
        const QDateTime when(QDate(2030, 1, 2), QTime(10, 0));
        // Each round sets one date field and adds one history record, which gives the 2 records
        // and 2 date fields listed later.
        for (const QString &id : {first, second}) {
            std::u16string contactId = us(id), field = u"42";
            contact.call(u"GoTo", Ref(contactId));
            contact.call(u"Edit");
            contact.put(u"Data", Ref(field), Variant::date(toAutomationDate(when)));
            contact.call(u"Update");
            // Fields and values are matched by position: 25 gets "1", 26 gets "call", 27 the time,
            // 29 the contact's id and 6 the first contact's id. These numbers belong to history
            // records; on a contact, 26 is the name.
            std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
            std::vector<std::u16string> values{u"1", u"call", us(dateTimeText(when.date(), when.time())),
                                               us(id), us(f.ids.front())};
            history.call(u"Add");
            history.call(u"SetDataEx", Ref(fields), Ref(values));
            history.call(u"Update");
        }
        f.host->setCaller(nullptr);
        // The program's run ends here, before the user's change below, so that change stays
        // outside the recording.
        f.host->callerEnded(program);
        // The user changes the second contact's date afterwards.
        f.host->store()->setFields(second, {{field::LastReach, QStringLiteral("2031-01-01")}});
        QCOMPARE(f.host->store()->history().size(), std::size_t(2));

        QString confirmed;
        // Consent to the undo. This runs inside the click on cmdUndo, so the undo is finished when
        // that click returns.
        f.w().prompts.confirm = [&](const QString &, const QString &text) {
            confirmed = text;
            return true;
        };
        QStringList listed, afterUndo;
        bool undoOffAfter = false;
        f.w().prompts.showDialog = [&](QDialog &d) -> int {
            auto *dialog = qobject_cast<RecordingsDialog *>(&d);
            if (!dialog)
                return QDialog::Rejected;
            auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("tblRecordings"));
            // An empty cell still adds an empty string, so each index in `listed` equals its
            // column number.
            for (int c = 0; c < table->columnCount(); ++c)
                listed << (table->item(0, c) ? table->item(0, c)->text() : QString());
            // The row count goes in last, after the cells, and so becomes element 8.
            listed << QString::number(table->rowCount());
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cmdUndo")), Qt::LeftButton);
            // Column 7 was empty when the row was listed and must hold text now, which marks the
            // recording as taken back. The button is disabled with it, so the same recording
            // cannot be undone twice.
            afterUndo << table->item(0, 7)->text();
            undoOffAfter = !dialog->findChild<QPushButton *>(QStringLiteral("cmdUndo"))->isEnabled();
            // Closing the dialog this way does not cancel the undo, which has already been carried
            // out.
            return QDialog::Rejected;
        };
        f.action("actionRecordings")->trigger();
        // Eight columns and the row count. The size is checked first, because the indexing below
        // relies on it.
        QCOMPARE(listed.size(), 9);
        QCOMPARE(listed[8], QStringLiteral("1")); // one recording
        QCOMPARE(listed[2], QStringLiteral("quorvane"));
        QCOMPARE(listed[4], QStringLiteral("2")); // records
        QCOMPARE(listed[6], QStringLiteral("2")); // date fields
        QVERIFY(listed[7].isEmpty());
        QVERIFY(!afterUndo.value(0).isEmpty());
        QVERIFY(undoOffAfter);
        QVERIFY2(confirmed.contains(QLatin1String("Take back the recording of quorvane (2 history records")),
                 qPrintable(confirmed));
        QVERIFY(f.host->store()->history().empty());
        // Nobody touched this date after the recording, so its earlier value returns.
        QCOMPARE(f.host->store()->contact(first)->dates[1], before);
        // This date no longer holds what the program wrote, so the undo must leave the user's
        // later value alone.
        QCOMPARE(f.host->store()->contact(second)->dates[1], QStringLiteral("2031-01-01"));
        QCOMPARE(f.told.size(), 1);
        // Both records are removed, but of the two date fields only the first contact's is put
        // back, and the message has to say so.
        QVERIFY2(
            f.told[0].contains(QLatin1String("2 history records and 0 attachments removed, 1 date fields put "
                                             "back")),
            qPrintable(f.told[0]));
        QVERIFY2(f.told[0].contains(QLatin1String("have changed since")), qPrintable(f.told[0]));
    }
};

QTEST_MAIN(TestWindowContacts)
#include "tst_contacts.moc"
