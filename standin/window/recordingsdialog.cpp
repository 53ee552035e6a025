/*
 * Shows recordings in a table and lets the user take one back, reaching the data through the
 * callbacks in source_. reload() fetches the list, turns it round and fills the table, so that
 * table row r and rows_[r] are the same recording; the other methods rely on that match.
 * selectionChanged() then works out whether Undo is enabled and what the note says, and
 * undoSelected() passes the chosen row to source_.undo and reloads when it succeeds. The
 * constructor builds the widgets before its first reload(), which uses them.
 */
#include "window/recordingsdialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cmhost {

namespace {

// A stored moment (ISO 8601, UTC) in the user's locale and time zone.
QString moment(const QString &iso)
{
    // An empty moment stays empty, which leaves "Taken back" blank for a recording that was not
    // undone.
    if (iso.isEmpty())
        return {};
    QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    // Text that is no ISO date is shown as stored rather than hidden.
    if (!t.isValid())
        return iso;
    // Qt reads ISO text without a zone as local time, but the stored value is UTC. Setting the
    // spec relabels the time without moving it: 09:30 becomes 09:30 UTC, which a user at UTC+1
    // then sees as 10:30.
    if (t.timeSpec() == Qt::LocalTime && !iso.endsWith(QLatin1Char('Z')) && !iso.contains(QLatin1Char('+')))
        t.setTimeSpec(Qt::UTC);
    return QLocale().toString(t.toLocalTime(), QLocale::ShortFormat);
}

// The item has no owner until setItem() gives it to the table. Numbers are right-aligned so that
// their digits line up.
QTableWidgetItem *cell(const QString &text, bool number = false)
{
    auto *item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

RecordingsDialog::RecordingsDialog(Source source, QWidget *parent)
    : QDialog(parent), source_(std::move(source))
{
    setObjectName(QStringLiteral("recordingsDialog"));
    setWindowTitle(tr("Recordings"));
    auto *intro =
        new QLabel(tr("Each run of a program that wrote history. Undo takes the chosen one back: its "
                      "history records and attachments go, and each date field it advanced gets its "
                      "value from before, unless it has changed since."),
                   this);
    intro->setWordWrap(true);
    table_ = new QTableWidget(0, 8, this);
    table_->setObjectName(QStringLiteral("tblRecordings"));
    // The order of these eight headings must match the column numbers that reload() fills.
    table_->setHorizontalHeaderLabels({tr("Started"), tr("Ended"), tr("Program"), tr("User"), tr("Records"),
                                       tr("Attachments"), tr("Date fields"), tr("Taken back")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the table for the buttons instead of walking through the cells.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto *caption = new QLabel(tr("&Recordings:"), this);
    caption->setBuddy(table_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("lblNote"));
    note_->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role keeps the dialog open after Undo, whereas Close has the reject role and ends
    // it.
    undo_ = buttons->addButton(tr("&Undo"), QDialogButtonBox::ActionRole);
    undo_->setObjectName(QStringLiteral("cmdUndo"));
    connect(undo_, &QPushButton::clicked, this, &RecordingsDialog::undoSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QTableWidget::itemSelectionChanged, this, &RecordingsDialog::selectionChanged);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(caption);
    layout->addWidget(table_, 1);
    layout->addWidget(note_);
    layout->addWidget(buttons);
    resize(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 24);
    reload();
}

void RecordingsDialog::reload()
{
    rows_ = source_.list ? source_.list() : std::vector<RecordingRow>{};
    // The latest first: the one a user wants to take back is usually the last.
    std::reverse(rows_.begin(), rows_.end());
    const QLocale locale;
    // rows_ already holds the new list here, so a selection signal sent while the table changes
    // size is checked against the new bounds.
    table_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const RecordingRow &row = rows_[std::size_t(r)];
        table_->setItem(r, 0, cell(moment(row.started)));
        table_->setItem(r, 1,
                        cell(row.ended.isEmpty() ? tr("(running, or it did not end)") : moment(row.ended)));
        table_->setItem(r, 2, cell(row.program));
        table_->setItem(r, 3, cell(source_.userName ? source_.userName(row.user) : row.user));
        table_->setItem(r, 4, cell(locale.toString(row.records), true));
        table_->setItem(r, 5, cell(locale.toString(row.attachments), true));
        table_->setItem(r, 6, cell(locale.toString(row.advanced), true));
        table_->setItem(r, 7, cell(moment(row.undone)));
    }
    table_->resizeColumnsToContents();
    // Wide enough for every column, as far as the screen allows.
    const int wanted = table_->horizontalHeader()->length() +
                       table_->verticalScrollBar()->sizeHint().width() + 4 * table_->frameWidth() +
                       layout()->contentsMargins().left() + layout()->contentsMargins().right();
    // The dialog only grows here, so a width the user has enlarged survives a reload.
    if (wanted > width())
        resize(std::min(wanted, screen() ? screen()->availableGeometry().width() : wanted), height());
    if (!rows_.empty())
        table_->selectRow(0);
    // Called directly because selectRow() sends no signal when row 0 was selected already, and an
    // empty table selects nothing. Without it, Undo could stay enabled for a recording just taken
    // back.
    selectionChanged();
}

void RecordingsDialog::selectionChanged()
{
    const int r = table_->currentRow();
    // The current row can outlast its selection, for example after Ctrl+click clears it, so both
    // are checked.
    const bool chosen = r >= 0 && r < int(rows_.size()) && !table_->selectedItems().isEmpty();
    QString why;
    if (chosen) {
        const RecordingRow &row = rows_[std::size_t(r)];
        if (!row.undone.isEmpty())
            why = tr("This recording was taken back already.");
        else if (source_.busy)
            why = source_.busy(row);
    } else {
        why = rows_.empty() ? tr("No program has written history in this database yet.") : QString();
    }
    // A reason in the note and an enabled Undo exclude each other.
    undo_->setEnabled(chosen && why.isEmpty());
    note_->setText(why);
}

void RecordingsDialog::undoSelected()
{
    const int r = table_->currentRow();
    if (r < 0 || r >= int(rows_.size()) || !source_.undo)
        return;
    // The callback gets a reference into rows_, which stays valid because reload() replaces the
    // list after the call has returned. A false result keeps the list and the selection as they
    // are.
    if (source_.undo(rows_[std::size_t(r)]))
        reload();
}

} // namespace cmhost
