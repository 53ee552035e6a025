// The import dialog, offscreen: its preview of a file, a column mapped in it,
// the choice about contacts already there, and the import run off the
// window's thread with its progress, stopped or done.
#include "window/importdialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTest>

using namespace cmhost;
using namespace cmhost::exchange;

namespace {
constexpr int wait = 60000; // a loaded machine may be slow; nothing here measures time

// Ann and Cy share an e-mail address, and Bo is the name that job() puts into the index; together
// they account for the two duplicates the preview reports. "Kundennummer" is a heading that is not
// recognised, so that column starts out unmapped.
const QByteArray csv = "Name,E-mail,Kundennummer\r\n"
                       "Ann Lee,ann@acme.example,K-1\r\n"
                       "Bo Ek,bo@acme.example,K-2\r\n"
                       "Cy Ng,ann@acme.example,K-3\r\n";

// What the dialog asked of the database.
struct FakeDatabase {
    // `runs`, `options` and `addDuplicates` are written inside the import, so the tests read them
    // only after the dialog has finished.
    int runs = 0;
    bool addDuplicates = false;
    ReadOptions options;
    QSemaphore release; // the import waits for it, when `hold`
    bool hold = false;

    // The run lambda keeps a pointer to this object, so the database has to outlive the dialog.
    // The tests declare it first, and it is therefore destroyed last.
    ImportDialog::Job job()
    {
        ImportDialog::Job j;
        j.existing = [] {
            DuplicateIndex index;
            index.addExisting(QStringLiteral("X"), QStringLiteral("Bo Ek"), QString(), QString());
            return index;
        };
        // Reports progress at 0.5, waits there if `hold` is set, then reports 0.9. A false answer
        // from progress() means the user has stopped the import, and nothing is counted as added.
        j.run = [this](const QByteArray &data, const ReadOptions &o, bool add,
                       const std::function<bool(double)> &progress) {
            // Keeps what the dialog passed on, so that a test can compare it with the choices made
            // on screen.
            ++runs;
            options = o;
            addDuplicates = add;
            ImportOutcome outcome;
            progress(0.5);
            if (hold)
                release.acquire();
            if (!progress(0.9)) {
                outcome.stopped = true;
                return outcome;
            }
            // The file is read with the options chosen in the dialog, and each contact counts as
            // added. Duplicates are not left out here, so the three-line file gives 3.
            ContactFile file(data, o);
            Contact c;
            while (file.next(c))
                ++outcome.added;
            return outcome;
        };
        return j;
    }
};

// Never returns null: a missing widget ends the program with its name. QVERIFY cannot be used
// here, because it returns without a value.
template <typename T> T *child(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s", name);
    return w;
}
} // namespace

class TestImportDialog : public QObject {
    Q_OBJECT

private slots:
    void showsThePreview()
    {
        FakeDatabase db;
        ImportDialog dialog(QStringLiteral("/tmp/people.csv"), csv, db.job());
        dialog.show();
        // The count is awaited along with busy(), so a dialog that has not yet read the file
        // cannot pass for one that has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && dialog.preview().count == 3, wait);
        const QString summary = child<QLabel>(dialog, "lblSummary")->text();
        QVERIFY2(summary.contains(QLatin1String("3 contacts to import from this CSV file.")),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QLatin1String("2 are already there.")), qPrintable(summary));
        auto *contacts = child<QTableWidget>(dialog, "tblContacts");
        QCOMPARE(contacts->rowCount(), 3);
        // The first column is not a field, so a field's cell lies one to the right of its number.
        QCOMPARE(contacts->item(0, 1 + int(Field::Name))->text(), QStringLiteral("Ann Lee"));
        auto *duplicates = child<QTableWidget>(dialog, "tblDuplicates");
        QCOMPARE(duplicates->rowCount(), 2);
        QCOMPARE(duplicates->item(0, 1)->text(), QStringLiteral("Bo Ek"));
        QVERIFY(child<QPushButton>(dialog, "cmdImport")->isEnabled());
        // Skipping is the choice made beforehand, so an import confirmed without further thought
        // does not add contacts twice.
        QVERIFY(child<QRadioButton>(dialog, "optSkip")->isChecked());
    }

    void aBadFileCannotBeImported()
    {
        FakeDatabase db;
        ImportDialog dialog(QStringLiteral("/tmp/bad.csv"), "Name\r\n\"open\r\n", db.job());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && !dialog.preview().ok(), wait);
        QVERIFY(!child<QPushButton>(dialog, "cmdImport")->isEnabled());
        const QString summary = child<QLabel>(dialog, "lblSummary")->text();
        QVERIFY2(summary.contains(QLatin1String("line 2: a quoted field")), qPrintable(summary));
        QVERIFY(child<QListWidget>(dialog, "lstProblems")
                    ->item(0)
                    ->text()
                    .startsWith(QLatin1String("Error: line 2")));
    }

    // A column chosen in the mapping reads the file again with it.
    void aColumnMappedInThePreview()
    {
        FakeDatabase db;
        ImportDialog dialog(QStringLiteral("/tmp/people.csv"), csv, db.job());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && dialog.preview().count == 3, wait);
        auto *mapping = child<QTableWidget>(dialog, "tblMapping");
        // The mapping has one row for each column of the file, with the heading in cell 0 and the
        // choice in cell 1. Row 2 is thus the third heading.
        QCOMPARE(mapping->item(2, 0)->text(), QStringLiteral("Kundennummer"));
        auto *box = qobject_cast<QComboBox *>(mapping->cellWidget(2, 1));
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("(left out)"));
        const int notes = box->findText(label(Field::Notes));
        // findText() gives -1 for a missing entry, and a result of 0 would be the first entry in
        // the box; neither is accepted.
        QVERIFY(notes > 0);
        box->setCurrentIndex(notes);
        // setCurrentIndex() does not send activated(), which is kept for a choice by the user, so
        // the test sends it itself.
        emit box->activated(notes);
        // "K-1" can reach the notes only if the file was read again with the new mapping. The
        // check for an empty list protects the index while that reading is under way.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && !dialog.preview().first.empty() &&
                                     dialog.preview().first[0].value(Field::Notes) == QLatin1String("K-1"),
                                 wait);
        child<QRadioButton>(dialog, "optAdd")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "cmdImport"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.result() == QDialog::Accepted, wait);
        QCOMPARE(db.runs, 1);
        QVERIFY(db.addDuplicates);
        // Only the column mapped by hand is passed on; those recognised by their headings are not
        // listed.
        QCOMPARE(int(db.options.columns.size()), 1);
        QCOMPARE(db.options.columns[0].column, QStringLiteral("Kundennummer"));
        QCOMPARE(dialog.outcome().added, 3);
    }

    // The window stays live during an import, shows its progress, and Cancel stops it.
    void anImportShowsProgressAndStops()
    {
        FakeDatabase db;
        // Has to be set before the import starts, because the run looks at it just after its first
        // progress report.
        db.hold = true;
        ImportDialog dialog(QStringLiteral("/tmp/people.csv"), csv, db.job());
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy() && dialog.preview().count == 3, wait);
        QTest::mouseClick(child<QPushButton>(dialog, "cmdImport"), Qt::LeftButton);
        auto *progress = child<QProgressBar>(dialog, "progress");
        // The bar counts in thousandths, so 0.5 shows as 500. The run is waiting on the semaphore
        // by then, so the value stays put long enough to be seen.
        QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 500, wait);
        QVERIFY(!child<QPushButton>(dialog, "cmdImport")->isEnabled());
        // Cancel comes before the release. In the opposite order the run could get past
        // progress(0.9) and finish before the stop was asked for.
        QTest::mouseClick(child<QPushButton>(dialog, "cmdCancel"), Qt::LeftButton);
        db.release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), wait);
        QTRY_VERIFY_WITH_TIMEOUT(
            child<QLabel>(dialog, "lblSummary")->text().contains(QLatin1String("stopped")), wait);
        // A stopped import leaves the dialog open with its button enabled again, so the user can
        // start over.
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.outcome().stopped);
        QVERIFY(child<QPushButton>(dialog, "cmdImport")->isEnabled());
    }
};

QTEST_MAIN(TestImportDialog)
#include "tst_import.moc"
