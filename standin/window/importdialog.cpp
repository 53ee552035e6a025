/*
 * Previews a file of contacts, lets the user settle the mapping and the duplicates, then runs the
 * import. Both the preview and the import work on a background thread, and their watchers bring
 * the results back to showPreview() and importDone() on the dialog's thread. Choosing another
 * field for a column starts the preview over with the changed options_, and the import later reads
 * the same data with those options. The two jobs share stop_: they see it when they report
 * progress, and each start resets it. The dialog is accepted only after an import that neither
 * failed nor was stopped.
 */
#include "window/importdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace cmhost {

using namespace exchange;

namespace {

QTableWidget *newTable(const QString &name, const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab moves on to the next control instead of going from cell to cell.
    table->setTabKeyNavigation(false);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    return table;
}

// "1 contact", "2,000 contacts".
QString counted(int n, const QString &one, const QString &many)
{
    return QLocale().toString(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

QTableWidgetItem *item(const QString &text)
{
    // Works on a copy, since replace() changes the string in place: the cell stays on one line and
    // the tool tip keeps the real line breaks.
    auto *i = new QTableWidgetItem(QString(text).replace(QLatin1Char('\n'), QStringLiteral(" ⏎ ")));
    i->setToolTip(text);
    return i;
}

} // namespace

ImportDialog::ImportDialog(const QString &path, QByteArray data, Job job, QWidget *parent)
    : QDialog(parent), path_(path), data_(std::move(data)), job_(std::move(job))
{
    setObjectName(QStringLiteral("importDialog"));
    setWindowTitle(tr("Import %1").arg(QFileInfo(path).fileName()));
    options_.fileName = path;
    options_.format = guessFormat(path, data_);
    // Fetched once, here on the dialog's thread; later previews reuse it. A job without this
    // function gives an empty index, so no contact is then found to be in the database already.
    existing_ = job_.existing ? job_.existing() : DuplicateIndex{};

    summary_ = new QLabel(tr("Reading %1…").arg(QFileInfo(path).fileName()), this);
    summary_->setObjectName(QStringLiteral("lblSummary"));
    summary_->setWordWrap(true);
    summary_->setTextFormat(Qt::PlainText);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabs"));
    QStringList fieldLabels;
    for (const FieldInfo &f : fields())
        fieldLabels << label(f.field);
    contacts_ = newTable(QStringLiteral("tblContacts"), QStringList{tr("Line")} + fieldLabels, tabs_);
    mapping_ = newTable(QStringLiteral("tblMapping"),
                        {tr("In the file"), tr("Goes to"), tr("Contacts with a value")}, tabs_);
    problems_ = new QListWidget(tabs_);
    problems_->setObjectName(QStringLiteral("lstProblems"));
    problems_->setWordWrap(true);
    duplicates_ = newTable(QStringLiteral("tblDuplicates"), {tr("Line"), tr("Contact"), tr("Why")}, tabs_);
    tabs_->addTab(contacts_, tr("&Contacts"));
    tabs_->addTab(mapping_, tr("&Mapping"));
    tabs_->addTab(problems_, tr("&Problems"));
    tabs_->addTab(duplicates_, tr("Al&ready there"));

    auto *choice =
        new QGroupBox(tr("Contacts already there (same e-mail address, or same name and company)"), this);
    choice->setObjectName(QStringLiteral("grpDuplicates"));
    skip_ = new QRadioButton(tr("&Skip them"), choice);
    skip_->setObjectName(QStringLiteral("optSkip"));
    add_ = new QRadioButton(tr("A&dd them as well"), choice);
    add_->setObjectName(QStringLiteral("optAdd"));
    skip_->setChecked(true);
    auto *choiceLayout = new QHBoxLayout(choice);
    choiceLayout->addWidget(skip_);
    choiceLayout->addWidget(add_);
    choiceLayout->addStretch(1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // Progress arrives as a fraction and is shown in thousandths: 0.4567 becomes 456.
    progress_->setRange(0, 1000);
    progress_->setAccessibleName(tr("Progress"));

    buttons_ = new QDialogButtonBox(this);
    buttons_->setObjectName(QStringLiteral("buttons"));
    import_ = buttons_->addButton(tr("&Import"), QDialogButtonBox::AcceptRole);
    import_->setObjectName(QStringLiteral("cmdImport"));
    import_->setEnabled(false);
    QPushButton *cancel = buttons_->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    // Connected to the buttons themselves, not to the box's accepted and rejected signals: Import
    // must leave the dialog open while it works, and Cancel has to stop a running import before
    // anything closes.
    connect(import_, &QPushButton::clicked, this, &ImportDialog::startImport);
    connect(cancel, &QPushButton::clicked, this, &ImportDialog::stopOrClose);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(choice);
    layout->addWidget(progress_);
    layout->addWidget(buttons_);
    resize(fontMetrics().averageCharWidth() * 110, fontMetrics().height() * 32);

    // Both watchers are connected before the first future is set, so that a job that ends quickly
    // is not missed.
    connect(&previewWatcher_, &QFutureWatcher<ImportPreview>::finished, this, &ImportDialog::showPreview);
    connect(&importWatcher_, &QFutureWatcher<ImportOutcome>::finished, this, &ImportDialog::importDone);
    startPreview();
}

ImportDialog::~ImportDialog()
{
    // The background jobs use this object through their progress callbacks, so it must outlive
    // them. Setting stop_ first makes the next callback return false, which asks the job to end
    // early; the waits then hold until it has.
    stop_ = true;
    previewWatcher_.waitForFinished();
    importWatcher_.waitForFinished();
}

bool ImportDialog::busy() const
{
    return previewWatcher_.isRunning() || importWatcher_.isRunning();
}

void ImportDialog::setProgress(double fraction)
{
    progress_->setValue(int(fraction * 1000));
}

void ImportDialog::startPreview()
{
    // Import stays off until showPreview() has a result for the current options.
    import_->setEnabled(false);
    progress_->setValue(0);
    stop_ = false;
    // The job gets its own copies, so it does not read members that the dialog may change
    // meanwhile. Copying the QByteArray shares the bytes and does not duplicate them.
    const QByteArray data = data_;
    const ReadOptions options = options_;
    const DuplicateIndex index = existing_;
    previewWatcher_.setFuture(QtConcurrent::run([this, data, options, index] {
        return previewImport(data, options, index, 50, [this](double fraction) {
            // The callback runs on the background thread, where widgets must not be touched. The
            // queued call moves the update to the dialog's thread, and the return value tells the
            // reader whether to go on.
            QMetaObject::invokeMethod(
                this, [this, fraction] { setProgress(fraction); }, Qt::QueuedConnection);
            return !stop_.load();
        });
    }));
}

void ImportDialog::showPreview()
{
    // A preview that was told to stop may be incomplete, so its result is not taken.
    if (stop_)
        return;
    preview_ = previewWatcher_.result();
    progress_->setValue(0);
    const QLocale locale;
    QStringList parts;
    if (!preview_.ok()) {
        parts << tr("This file cannot be imported: %1").arg(preview_.problems.firstError());
    } else {
        parts << tr("%1 to import from this %2 file.")
                     .arg(counted(preview_.count, tr("contact"), tr("contacts")),
                          formatName(preview_.format).toUpper());
        if (preview_.duplicateCount > 0)
            parts << tr("%1 already there.").arg(counted(preview_.duplicateCount, tr("is"), tr("are")));
        int leftOut = 0;
        // Counts only left-out columns that hold something: with values in 12, 0 and 4 contacts,
        // three such columns count as 2.
        for (const MappingRow &row : preview_.mapping.rows())
            leftOut += row.leftOut() && row.count > 0 ? 1 : 0;
        if (leftOut > 0)
            parts << tr("%1 with no field, left out (see Mapping).")
                         .arg(counted(leftOut, tr("column or property"), tr("columns or properties")));
    }
    summary_->setText(parts.join(QLatin1Char(' ')));
    fillContacts();
    fillMapping();
    fillProblems();
    fillDuplicates();
    // The parent is the group box around both choices; without duplicates there is nothing to
    // choose.
    skip_->parentWidget()->setEnabled(preview_.duplicateCount > 0);
    import_->setEnabled(preview_.ok() && preview_.count > 0);
    if (!preview_.ok())
        tabs_->setCurrentWidget(problems_);
    // Sent last, when the tabs and buttons already show the new preview.
    emit previewShown();
}

void ImportDialog::fillContacts()
{
    contacts_->setRowCount(int(preview_.first.size()));
    for (int r = 0; r < int(preview_.first.size()); ++r) {
        const Contact &c = preview_.first[r];
        contacts_->setItem(r, 0, item(QString::number(c.line)));
        // Column 0 is the line, so field f stands in column f + 1. The headers were made in the
        // order of fields(), which has to be the order of values as well.
        for (int f = 0; f < fieldCount; ++f)
            contacts_->setItem(r, f + 1, item(c.values[f]));
    }
    // Only the fields the file fills.
    for (int f = 0; f < fieldCount; ++f) {
        const bool used = std::any_of(preview_.first.begin(), preview_.first.end(),
                                      [f](const Contact &c) { return !c.values[f].isEmpty(); });
        // Set for shown and hidden columns alike, so that a column comes back when a new mapping
        // fills it. Only the contacts listed here decide.
        contacts_->setColumnHidden(f + 1, !used);
    }
    contacts_->resizeColumnsToContents();
}

void ImportDialog::fillMapping()
{
    const auto &rows = preview_.mapping.rows();
    mapping_->setRowCount(int(rows.size()));
    const bool csv = preview_.format == Format::Csv;
    for (int r = 0; r < int(rows.size()); ++r) {
        const MappingRow &row = rows[r];
        mapping_->setItem(r, 0, item(row.source));
        mapping_->setItem(r, 2, item(QLocale().toString(row.count)));
        // Outside CSV, or for a source that is not among the file's columns, this is -1 and the
        // row gets plain text instead of a choice.
        const int column = csv ? int(preview_.columns.indexOf(row.source)) : -1;
        if (column < 0) {
            mapping_->setItem(r, 1, item(row.leftOut() ? tr("(left out)") : row.target));
            continue;
        }
        // A CSV column's field can be chosen here.
        auto *box = new QComboBox(mapping_);
        box->setAccessibleName(tr("Field for column %1").arg(row.source));
        // The first entry is what applies now, and mappingChosen() ignores its key. The entries
        // after it leave out the current target, so that nothing is offered twice.
        box->addItem(row.leftOut() ? tr("(left out)") : row.target, QStringLiteral("auto"));
        if (!row.leftOut())
            box->addItem(tr("(left out)"), QStringLiteral("none"));
        for (const FieldInfo &f : fields()) {
            if (label(f.field) != row.target)
                box->addItem(label(f.field), QString::fromLatin1(f.key));
        }
        for (const ColumnChoice &choice : options_.columns) {
            if (choice.column.compare(row.source, Qt::CaseInsensitive) == 0)
                box->setCurrentIndex(0);
        }
        mapping_->setCellWidget(r, 1, box);
        // activated comes only from the user's choice, not from filling the box, so building the
        // table does not start another preview.
        connect(box, &QComboBox::activated, this, [this, column, box] { mappingChosen(column, box); });
    }
    // The file's names and the counts as wide as they need; the fields take the rest.
    mapping_->resizeColumnsToContents();
    mapping_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    mapping_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    mapping_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // newTable() had the last column stretch; here the middle one takes the spare width.
    mapping_->horizontalHeader()->setStretchLastSection(false);
}

void ImportDialog::mappingChosen(int column, QComboBox *box)
{
    const QString key = box->currentData().toString();
    if (key == QLatin1String("auto"))
        return;
    const QString name = preview_.columns.value(column);
    // Drops an earlier choice for the same column, so each has one at most: picking Phone and then
    // Fax for "Tel" leaves only Fax. The names are compared without regard to case.
    std::erase_if(options_.columns,
                  [&](const ColumnChoice &c) { return c.column.compare(name, Qt::CaseInsensitive) == 0; });
    // A choice without a field means that the column is left out.
    options_.columns.push_back(
        ColumnChoice{name, key == QLatin1String("none") ? std::nullopt : fieldNamed(key)});
    summary_->setText(tr("Reading %1 again…").arg(QFileInfo(path_).fileName()));
    startPreview();
}

void ImportDialog::fillProblems()
{
    problems_->clear();
    for (const Problem &p : preview_.problems.list())
        problems_->addItem((p.isError() ? tr("Error: ") : QString()) + p.describe());
    if (preview_.problems.dropped() > 0)
        problems_->addItem(tr("… and %1 more of other kinds.").arg(preview_.problems.dropped()));
    // The number is that of the lines in the list: seven problems and the "more" line give 8.
    tabs_->setTabText(tabs_->indexOf(problems_), tr("&Problems (%1)").arg(problems_->count()));
}

void ImportDialog::fillDuplicates()
{
    duplicates_->setRowCount(int(preview_.duplicates.size()));
    for (int r = 0; r < int(preview_.duplicates.size()); ++r) {
        const Duplicate &d = preview_.duplicates[r];
        duplicates_->setItem(r, 0, item(QString::number(d.line)));
        duplicates_->setItem(r, 1, item(d.name));
        // A line number above 0 points to an earlier or later contact in the same file; otherwise
        // the match is in the database.
        duplicates_->setItem(r, 2,
                             item(d.otherLine > 0
                                      ? tr("%1, as line %2 of the file").arg(d.reason).arg(d.otherLine)
                                      : tr("%1, as a contact in the database").arg(d.reason)));
    }
    duplicates_->resizeColumnsToContents();
    tabs_->setTabText(tabs_->indexOf(duplicates_), tr("Al&ready there (%1)").arg(preview_.duplicateCount));
}

void ImportDialog::startImport()
{
    if (!job_.run || busy())
        return;
    // With the tabs off, no mapping can be changed during the import, which would start a preview
    // and reset stop_.
    tabs_->setEnabled(false);
    skip_->parentWidget()->setEnabled(false);
    import_->setEnabled(false);
    summary_->setText(tr("Importing %1…").arg(counted(preview_.count, tr("contact"), tr("contacts"))));
    stop_ = false;
    const QByteArray data = data_;
    const ReadOptions options = options_;
    // Read here because the background job must not ask a widget.
    const bool addDuplicates = add_->isChecked();
    importWatcher_.setFuture(QtConcurrent::run([this, data, options, addDuplicates, run = job_.run] {
        return run(data, options, addDuplicates, [this](double fraction) {
            QMetaObject::invokeMethod(
                this, [this, fraction] { setProgress(fraction); }, Qt::QueuedConnection);
            return !stop_.load();
        });
    }));
}

void ImportDialog::importDone()
{
    outcome_ = importWatcher_.result();
    // Only a complete import closes the dialog. A failed or stopped one gives the controls back,
    // with the preview and the mapping still in place.
    if (outcome_.error.isEmpty() && !outcome_.stopped) {
        accept();
        return;
    }
    // Nothing of the file was written: the user may try again.
    progress_->setValue(0);
    tabs_->setEnabled(true);
    skip_->parentWidget()->setEnabled(preview_.duplicateCount > 0);
    import_->setEnabled(preview_.ok());
    summary_->setText(outcome_.stopped
                          ? tr("The import was stopped; nothing of the file was written.")
                          : tr("The import failed; nothing of the file was written. %1").arg(outcome_.error));
}

void ImportDialog::stopOrClose()
{
    if (importWatcher_.isRunning()) {
        stop_ = true; // the import rolls back and importDone says so
        return;
    }
    // With no import running the dialog closes at once. A preview still being read is told to
    // stop, and showPreview() then ignores it.
    stop_ = true;
    reject();
}

} // namespace cmhost
