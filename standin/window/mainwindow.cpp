/*
 * Shows an open contact database in a main window: the contact list on top, and the current
 * contact's history, attachments and details below. The window follows the host. HostEvents
 * reports what changed, and hostChanged reloads just the parts concerned, in an order where later
 * steps rely on earlier ones: rows first, then the current row, the panes, the status and the
 * actions. Three members carry state between these steps: shownContact_ is the contact the panes
 * show, syncing_ marks selection changes made by code, and closing_ stops further updates once the
 * host closes. Size and layout are read from the settings at construction and written back once at
 * the end.
 */
#include "window/mainwindow.h"

#include "window/addoncommands.h"
#include "window/attachmenttable.h"
#include "window/contacttable.h"
#include "window/detailspane.h"
#include "window/historytable.h"
#include "window/hostevents.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace cmhost {

namespace {

// Each call makes a new object on the same stored settings, so what saveLayout writes is what
// restoreLayout reads in the next window. It is returned by value although QSettings cannot be
// copied: the object is built directly in the caller.
QSettings settings()
{
    return QSettings(QStringLiteral("cmhost"), QStringLiteral("cmhost"));
}

// A table whose rows are the things shown (contacts, records): Home and End
// go to the first and the last row, not to the row's first and last column.
class RowTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // QTableView takes Home and End as moves within the row, and Ctrl+Home and Ctrl+End as moves
    // to the first and last row. Adding Ctrl here picks the second meaning. The change stays in
    // this call's own copy of the modifiers, so Shift+End still extends the selection from the
    // keys really pressed.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        if (action == MoveHome || action == MoveEnd)
            modifiers |= Qt::ControlModifier;
        return QTableView::moveCursor(action, modifiers);
    }
};

// The look and keyboard behaviour shared by the contact, history and attachment tables. Callers
// set the selection mode and the column widths afterwards, since these differ between the tables.
QTableView *newTable(QAbstractItemModel *model, const QString &name, QWidget *parent)
{
    auto *view = new RowTable(parent);
    view->setObjectName(name);
    // Setting a model gives the view a new selection model. The constructor connects to that
    // selection model later, so giving the contact list another model would drop those
    // connections.
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->setTabKeyNavigation(false); // Tab leaves the table, as in the rest of the window
    view->verticalHeader()->hide();
    // Every row the height of one line of text: the view never measures the
    // rows (which would read every contact of a large lookup).
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Eight pixels more than the font's height: a font 16 pixels high gives rows of 24.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setStretchLastSection(true);
    // With whole rows selected, every column title would otherwise be highlighted along with the
    // row.
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// Column widths from the font: `chars` average characters, or the width of
// `sample` where one is given, and never narrower than the column's title.
void sizeColumn(QTableView *view, int column, int chars, const QString &sample = {})
{
    // The view needs its model by now, because the column's title is read from it. With characters
    // averaging 7 pixels, the padding is 21; 24 characters take 168, and under a short title the
    // column becomes 168 + 21 = 189 pixels wide.
    const QFontMetrics fm(view->font());
    const int padding = 3 * fm.averageCharWidth();
    // A sample makes `chars` irrelevant, so the date columns pass 0 for it.
    int width = sample.isEmpty() ? chars * fm.averageCharWidth() : fm.horizontalAdvance(sample);
    const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
    // The title is measured in the header's own font, which may differ from the rows'. Its padding
    // comes on top of the one added below: with a padding of 21, a title of 200 pixels gives 200 +
    // 21 + 21 = 242.
    width = std::max(width, view->horizontalHeader()->fontMetrics().horizontalAdvance(title) + padding);
    view->setColumnWidth(column, width + padding);
}

// The widest date the locale writes, for a date column.
QString sampleDate(bool withTime)
{
    const QLocale locale;
    // The 28th of December has two digits for both day and month, and 23:58 two for both hour and
    // minute, so the sample does not come out short in locales that write 5/3 without zeros.
    QString text = locale.toString(QDate(2000, 12, 28), QLocale::ShortFormat);
    if (withTime)
        text += QLatin1Char(' ') + locale.toString(QTime(23, 58), QLocale::ShortFormat);
    return text;
}

} // namespace

// The order of the steps matters. The menus take the actions made before them, the add-on commands
// need the Tools menu and the tool bar, and the connections need the views from createPanes. The
// models are built from host_, not from the parameter, which has been moved from by then; host_
// must therefore stay declared ahead of them in the class.
MainWindow::MainWindow(std::shared_ptr<Host> host, QWidget *parent)
    : QMainWindow(parent), host_(std::move(host)), events_(new HostEvents(host_, this)),
      contacts_(new ContactTable(host_, this)), history_(new HistoryTable(host_, this)),
      attachments_(new AttachmentTable(host_, this))
{
    setObjectName(QStringLiteral("cmhostWindow"));
    createActions();
    createMenus();
    setCentralWidget(createPanes());

    toolBar_ = addToolBar(tr("Add-on commands"));
    // saveState and restoreState recognise a tool bar by its object name, so changing the name
    // loses the position the user gave it.
    toolBar_->setObjectName(QStringLiteral("addOnToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    commands_ = new AddOnCommands(host_, toolBar_, toolsMenu_, this);
    // The function looks up prompts.tell when it is called, not now. The assignment further down,
    // or a later replacement, therefore takes effect here too.
    commands_->report = [this](const QString &text) { prompts.tell(tr("Add-on command"), text); };
    // Times are in milliseconds: a notice stays for 10 seconds, the message that a command started
    // for 5.
    connect(commands_, &AddOnCommands::notice, this,
            [this](const QString &text) { statusBar()->showMessage(text, 10000); });
    connect(commands_, &AddOnCommands::started, this,
            [this](const QString &name) { statusBar()->showMessage(tr("Started “%1”.").arg(name), 5000); });

    // A permanent widget sits at the right end of the status bar, where the passing messages do
    // not cover the count.
    lookupStatus_ = new QLabel(this);
    lookupStatus_->setObjectName(QStringLiteral("lookupStatus"));
    statusBar()->addPermanentWidget(lookupStatus_);

    // Questions and messages to the user go through these functions, so a caller can be given
    // other answers by replacing one of them, without a dialog on the screen.
    prompts.tell = [this](const QString &title, const QString &text) {
        QMessageBox::warning(this, title, text);
    };
    prompts.nameToFind = [this]() -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(this, tr("Lookup by name"), tr("Contacts whose &name contains:"),
                                  QLineEdit::Normal, QString(), &ok);
        // Cancel gives no value, while OK on an empty field gives an empty text; the caller can
        // tell the two apart.
        return ok ? std::optional<QString>(text) : std::nullopt;
    };
    // Like the two file prompts below, this returns an empty string when the user cancels.
    prompts.databaseToOpen = [this](const QString &folder) {
        return QFileDialog::getOpenFileName(this, tr("Open database"), folder,
                                            tr("Contact databases (*.cmdb);;All files (*)"));
    };
    prompts.fileToImport = [this] {
        return QFileDialog::getOpenFileName(this, tr("Import contacts"), QString(),
                                            tr("Contact files (*.vcf *.vcard *.csv);;vCard files (*.vcf "
                                               "*.vcard);;CSV files (*.csv);;All files (*)"));
    };
    prompts.fileToExportTo = [this](const QString &name) {
        return QFileDialog::getSaveFileName(this, tr("Export"), name);
    };
    // No is the default button, so pressing Enter straight away declines; closing the box without
    // a choice also counts as no.
    prompts.confirm = [this](const QString &title, const QString &text) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    prompts.showDialog = [](QDialog &dialog) { return dialog.exec(); };

    connect(events_, &HostEvents::changed, this, &MainWindow::hostChanged);
    // This fires for moves by mouse or keyboard and also when showCurrent sets the row; syncing_
    // is true during the latter.
    connect(contactView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { currentRowChanged(current); });
    // Looking up and deleting the selected contacts depend on there being a selection, which can
    // change while the current row stays the same.
    connect(contactView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::updateActions);
    // A row selected without moving to it (by a screen reader, through the
    // table's selection) makes its contact current, as a click does.
    connect(contactView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected) { selectedWithoutMoving(selected); });
    connect(attachmentView_, &QAbstractItemView::activated, this, &MainWindow::openAttachment);

    // At first the whole contact list in width, and some 40 lines of text in height.
    const int listWidth = contactView_->horizontalHeader()->length() +
                          style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 * contactView_->frameWidth();
    // The width is at least 100 average characters, even if the list's columns need less.
    resize(std::max(listWidth, fontMetrics().averageCharWidth() * 100), fontMetrics().height() * 40);
    // Comes after the resize, so a stored size replaces the default one; with nothing stored, the
    // default stays.
    restoreLayout();
    // Fills the window for the first time by the same path as a later change of database, whether
    // or not one is open now.
    hostChanged(Change::Database);
    contactView_->setFocus();
}

// Writes the layout if neither closing the window nor the host's closing has done so. The child
// widgets still exist here, as the base class deletes them afterwards, so the splitter can still
// be asked for its state.
MainWindow::~MainWindow()
{
    saveLayout();
}

void MainWindow::createActions()
{
    // The window owns each action and so deletes it. A shortcut set on the action works once
    // createMenus has put it into a menu of the menu bar.
    auto make = [this](const QString &text, const QString &name, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    openAction_ = make(tr("&Open database…"), QStringLiteral("actionOpen"), &MainWindow::openDatabase);
    openAction_->setShortcut(QKeySequence::Open);
    openAction_->setStatusTip(tr("Closes this database as its user would, and opens another"));
    closeAction_ = make(tr("&Close"), QStringLiteral("actionClose"), &MainWindow::closeContactManager);
    closeAction_->setShortcut(QKeySequence::Close);
    closeAction_->setStatusTip(tr("Closes the contact manager; programs working with it are asked to end"));
    // Does the same as Close, under the platform's own Quit shortcut, and so takes over its status
    // tip.
    quitAction_ = make(tr("&Quit"), QStringLiteral("actionQuit"), &MainWindow::closeContactManager);
    quitAction_->setShortcut(QKeySequence::Quit);
    quitAction_->setStatusTip(closeAction_->statusTip());

    allAction_ = make(tr("&All contacts"), QStringLiteral("actionLookupAll"), &MainWindow::lookupAll);
    allAction_->setStatusTip(tr("Makes every contact the current lookup"));
    selectedAction_ =
        make(tr("&Selected contacts"), QStringLiteral("actionLookupSelected"), &MainWindow::lookupSelected);
    selectedAction_->setStatusTip(tr("Makes the selected rows the current lookup"));
    byNameAction_ = make(tr("By &name…"), QStringLiteral("actionLookupByName"), &MainWindow::lookupByName);
    byNameAction_->setShortcut(QKeySequence::Find);
    byNameAction_->setStatusTip(tr("Makes the contacts whose name contains a text the current lookup"));
    previousAction_ =
        make(tr("&Previous lookup"), QStringLiteral("actionLookupPrevious"), &MainWindow::lookupPrevious);
    previousAction_->setStatusTip(tr("Returns to the lookup shown before this one"));

    importAction_ = make(tr("&Import…"), QStringLiteral("actionImport"), &MainWindow::importFile);
    importAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    importAction_->setStatusTip(tr("Brings in the contacts of a vCard or CSV file, after a preview"));
    exportAction_ = make(tr("&Export…"), QStringLiteral("actionExport"), &MainWindow::exportFile);
    exportAction_->setStatusTip(tr("Writes the contacts (vCard or CSV) or their history (CSV) to a file"));
    newContactAction_ =
        make(tr("&New contact…"), QStringLiteral("actionNewContact"), &MainWindow::newContact);
    newContactAction_->setShortcut(QKeySequence::New);
    newContactAction_->setStatusTip(tr("Adds a contact"));
    editContactAction_ =
        make(tr("&Edit contact…"), QStringLiteral("actionEditContact"), &MainWindow::editContact);
    editContactAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    editContactAction_->setStatusTip(tr("Changes the current contact's fields"));
    deleteContactAction_ =
        make(tr("&Delete contact(s)…"), QStringLiteral("actionDeleteContacts"), &MainWindow::deleteContacts);
    deleteContactAction_->setShortcut(QKeySequence::Delete);
    deleteContactAction_->setStatusTip(
        tr("Deletes the selected contacts with their history and attachments"));
    recordingsAction_ = make(tr("&Recordings…"), QStringLiteral("actionRecordings"), &MainWindow::recordings);
    recordingsAction_->setStatusTip(tr("Each program's run that wrote history, and Undo"));

    holdAction_ = make(tr("&Hold as another user"), QStringLiteral("actionHold"), &MainWindow::hold);
    holdAction_->setStatusTip(tr("Another user edits the current contact: programs cannot change it"));
    releaseAction_ = make(tr("&Release"), QStringLiteral("actionRelease"), &MainWindow::release);
    releaseAction_->setStatusTip(tr("The other user lets go of the current contact"));

    aboutAction_ = make(tr("&About cmhost"), QStringLiteral("actionAbout"), &MainWindow::about);
}

// Must run after createActions, as a menu can only take actions that exist. The menu bar owns the
// menus, and toolsMenu_ alone is kept in a member because AddOnCommands is given it later.
void MainWindow::createMenus()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    file->addAction(openAction_);
    file->addSeparator();
    file->addAction(importAction_);
    file->addAction(exportAction_);
    file->addSeparator();
    file->addAction(closeAction_);
    file->addAction(quitAction_);

    QMenu *lookup = menuBar()->addMenu(tr("&Lookup"));
    lookup->setObjectName(QStringLiteral("lookupMenu"));
    lookup->addAction(allAction_);
    lookup->addAction(selectedAction_);
    lookup->addAction(byNameAction_);
    lookup->addSeparator();
    lookup->addAction(previousAction_);

    QMenu *contact = menuBar()->addMenu(tr("&Contact"));
    contact->setObjectName(QStringLiteral("contactMenu"));
    contact->addAction(newContactAction_);
    contact->addAction(editContactAction_);
    contact->addAction(deleteContactAction_);
    contact->addSeparator();
    contact->addAction(holdAction_);
    contact->addAction(releaseAction_);

    QMenu *history = menuBar()->addMenu(tr("Hi&story"));
    history->setObjectName(QStringLiteral("historyMenu"));
    history->addAction(recordingsAction_);

    toolsMenu_ = menuBar()->addMenu(tr("&Tools"));
    toolsMenu_->setObjectName(QStringLiteral("toolsMenu"));

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    help->addAction(aboutAction_);
}

// Builds the splitter with the contact list above, and the current contact's name and tabs below.
// The models must exist already, since newTable and sizeColumn use them at once.
QWidget *MainWindow::createPanes()
{
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    // Neither half can be dragged down to nothing, so the list and the panes both stay in sight.
    splitter_->setChildrenCollapsible(false);

    contactView_ = newTable(contacts_, QStringLiteral("contactList"), splitter_);
    contactView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    sizeColumn(contactView_, ContactTable::Name, 24);
    sizeColumn(contactView_, ContactTable::Company, 24);
    // Relies on the date columns standing next to each other in ContactTable, from LastMeeting to
    // LetterDate. A column put between them would get a date's width too.
    for (int c = ContactTable::LastMeeting; c <= ContactTable::LetterDate; ++c)
        sizeColumn(contactView_, c, 0, sampleDate(false));

    auto *lower = new QWidget(splitter_);
    auto *layout = new QVBoxLayout(lower);
    layout->setContentsMargins(0, 0, 0, 0);
    currentLabel_ = new QLabel(lower);
    currentLabel_->setObjectName(QStringLiteral("currentContact"));
    // Without this the label guesses the format, and a contact name that contains tags would be
    // shown as formatted text.
    currentLabel_->setTextFormat(Qt::PlainText);
    QFont bold = currentLabel_->font();
    bold.setBold(true);
    currentLabel_->setFont(bold);
    currentLabel_->setContentsMargins(6, 4, 6, 0);
    layout->addWidget(currentLabel_);

    panes_ = new QTabWidget(lower);
    panes_->setObjectName(QStringLiteral("panes"));
    historyView_ = newTable(history_, QStringLiteral("historyList"), panes_);
    historyView_->setSelectionMode(QAbstractItemView::SingleSelection);
    sizeColumn(historyView_, HistoryTable::Date, 0, sampleDate(true));
    sizeColumn(historyView_, HistoryTable::Type, 18);
    sizeColumn(historyView_, HistoryTable::Regarding, 40);
    attachmentView_ = newTable(attachments_, QStringLiteral("attachmentList"), panes_);
    attachmentView_->setSelectionMode(QAbstractItemView::SingleSelection);
    sizeColumn(attachmentView_, AttachmentTable::Name, 24);
    sizeColumn(attachmentView_, AttachmentTable::Size, 10);
    sizeColumn(attachmentView_, AttachmentTable::Attached, 0, sampleDate(true));
    details_ = new DetailsPane(panes_);
    // The tabs' Alt letters, I, M and D, differ from the menu bar's F, L, C, S, T and H. A letter
    // used by both would no longer lead to one place.
    panes_->addTab(historyView_, tr("H&istory"));
    panes_->addTab(attachmentView_, tr("Attach&ments"));
    panes_->addTab(details_, tr("&Details"));
    // A screen reader reads each table by what it lists: the panes by their
    // tabs' captions, the contact list by the window's own word for it.
    contactView_->setAccessibleName(tr("Contacts"));
    historyView_->setAccessibleName(tr("History"));
    attachmentView_->setAccessibleName(tr("Attachments"));
    panes_->setAccessibleName(tr("The current contact's history, attachments and details"));
    layout->addWidget(panes_);

    // The order of these two calls fixes the positions: 0 is the list and 1 the lower part. The
    // stretch factors below use them, and so does the stored splitter state.
    splitter_->addWidget(contactView_);
    splitter_->addWidget(lower);
    // Weights rather than fixed shares: Qt combines them with the widgets' initial sizes. From
    // equal sizes, 100 pixels of added height go about 60 to the list and 40 to the panes.
    splitter_->setStretchFactor(0, 3);
    splitter_->setStretchFactor(1, 2);
    return splitter_;
}

// On a first start the values are empty, and the restore calls then change nothing. The tool bar
// and the splitter must exist before this runs, or there is nothing for their states to apply to.
void MainWindow::restoreLayout()
{
    QSettings s = settings();
    restoreGeometry(s.value(QStringLiteral("window/geometry")).toByteArray());
    restoreState(s.value(QStringLiteral("window/state")).toByteArray());
    splitter_->restoreState(s.value(QStringLiteral("window/splitter")).toByteArray());
}

void MainWindow::saveLayout()
{
    // The first call wins. Closing can come here several times (the close box, the host's closing,
    // the destructor), and the later ones must not replace the layout the user last saw with that
    // of a window already hidden.
    if (layoutSaved_)
        return;
    layoutSaved_ = true;
    QSettings s = settings();
    s.setValue(QStringLiteral("window/geometry"), saveGeometry());
    s.setValue(QStringLiteral("window/state"), saveState());
    s.setValue(QStringLiteral("window/splitter"), splitter_->saveState());
    s.sync();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The window's close box is the user closing the contact manager.
    saveLayout();
    event->accept();
    // closing_ is already set when the host itself announced the end; asking it to close a second
    // time would be pointless.
    if (!closing_)
        closeContactManager();
}

// The database to offer at the next start, or an empty string if there is none. A connection text
// is returned as it is, without trying the server.
QString MainWindow::lastDatabase()
{
    const QString name = settings().value(QStringLiteral("database/last")).toString();
    if (name.isEmpty() || namesConnection(name))
        return name;
    // A file that was deleted or moved since, or a path that now names a folder, counts as no last
    // database.
    return QFileInfo(name).isFile() ? name : QString();
}

void MainWindow::showHostNow()
{
    events_->flush();
}

// Brings the window in line with the host after a change. `what` may combine several kinds of
// change, and `contacts` holds the ids concerned, which matter for changes to contacts and locks.
// The steps at the end run for every change, as they are cheap or check for themselves what is
// needed.
void MainWindow::hostChanged(Change what, const QSet<QString> &contacts)
{
    if (closing_)
        return;
    if (any(what, Change::Closing)) {
        // Set before anything else, so that a close event or a further change arriving from here
        // on does not start the work again. The layout is saved while the window is still visible.
        closing_ = true;
        saveLayout();
        hide();
        return;
    }
    if (any(what, Change::Database)) {
        history_->readUsers();
        updateTitle();
        // With no database open the stored name is left alone, so closing a database does not
        // forget it.
        if (host_->isOpen()) {
            QSettings s = settings();
            // A file by its full path; a server by the connection text it
            // was opened with (which never holds a password).
            const Location &where = host_->store()->location();
            s.setValue(QStringLiteral("database/last"),
                       where.isFile() ? host_->store()->path() : where.target());
        }
        // Another database means other contacts, another current contact and possibly other
        // commands, so one Database change sets off all the reloads below.
        what = what | Change::Lookup | Change::Current | Change::Commands;
    }
    // A reload reads the whole lookup again and so covers changed contacts as well; refreshing
    // single rows is needed just when the lookup stayed the same.
    if (any(what, Change::Lookup))
        contacts_->reload();
    else if (any(what, Change::Contact | Change::Locks))
        contacts_->refresh(contacts);
    if (any(what, Change::Commands))
        commands_->reload();
    // Has to follow the reload: the row is looked for in the table's model, which must hold the
    // new lookup by then.
    if (any(what, Change::Lookup | Change::Current))
        showCurrent();
    showPanes(what, contacts);
    updateStatus();
    updateActions();
}

void MainWindow::showCurrent()
{
    // The table holds the host's lookup, so the current contact's position
    // in it is its row.
    const auto current = host_->currentContact();
    // With no current contact the row is -1, the same value an invalid index gives, so the
    // comparison below also covers the case of nothing being current on either side.
    const int row = current ? int(host_->lookup().pos) : -1;
    auto *selection = contactView_->selectionModel();
    if (selection->currentIndex().row() == row)
        return;
    // The selection model sends its signals during the calls below, before they return. The flag
    // tells their receivers that the host moved the row, not the user.
    syncing_ = true;
    if (row < 0) {
        selection->clear();
    } else {
        const QModelIndex index = contacts_->index(row, ContactTable::Name);
        // Replaces the whole selection by this one row, so rows the user had selected before are
        // dropped.
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        contactView_->scrollTo(index);
    }
    syncing_ = false;
}

// Reloads just the panes the change concerns. A new history entry for the contact already shown
// rereads the history, but leaves the attachments, the details and the name alone.
void MainWindow::showPanes(Change what, const QSet<QString> &contacts)
{
    const QString id = host_->currentContact().value_or(QString());
    // Compared before shownContact_ is overwritten on the next line; swapped, the two would always
    // be equal and no pane would follow the current contact.
    const bool other = id != shownContact_;
    shownContact_ = id;
    events_->setShownContact(id);
    if (other || any(what, Change::History | Change::Database))
        history_->show(id);
    if (other || any(what, Change::Attachment | Change::Database))
        attachments_->show(id);
    // The name above the panes, when it is another contact or its own
    // fields or hold changed.
    const bool touched =
        any(what, Change::Contact | Change::Locks) && (contacts.contains(id) || contacts.contains(QString()));
    // An empty id in `contacts` counts as touching the shown contact, whichever that is. A change
    // to some other contact ends here.
    if (!other && !touched && !any(what, Change::Database))
        return;
    showDetails();
    QString text;
    if (!id.isEmpty()) {
        std::optional<ContactRow> row;
        // If the store cannot read the contact, `row` stays empty and the label shows the id
        // instead of a name; the window goes on working.
        try {
            row = host_->store()->contact(id);
        } catch (const StoreError &) {
        }
        text = row ? row->name : id;
        // The parts add up to, for example, “Name — Company  (held by User on Desktop)”; the
        // company and its dash are left out when there is none.
        if (row && !row->company.isEmpty())
            text += QStringLiteral(" — ") + row->company;
        // The more exact answer is tried first, as it names the user and the desktop. Both go into
        // a single arg call, so a “%2” within a user name is not taken for a placeholder.
        if (const auto other = host_->heldElsewhere(id))
            text += QStringLiteral("  ") + tr("(held by %1 on %2)").arg(other->user, other->desktop);
        else if (host_->heldByOtherUser(id))
            text += QStringLiteral("  ") + tr("(held by another user)");
    } else {
        // Tells an empty lookup from a closed database, as the panes are empty in both cases.
        text = host_->isOpen() ? tr("No contact in this lookup") : tr("No database is open");
    }
    currentLabel_->setText(text);
}

void MainWindow::updateTitle()
{
    const QString name = host_->isOpen() ? host_->store()->location().shortName() : tr("No database");
    setWindowTitle(tr("%1 — cmhost").arg(name));
    // Only a database in a file has a path to give; for a server, or with nothing open, the path
    // is cleared so that the last file's does not linger.
    setWindowFilePath(host_->isOpen() && host_->store()->location().isFile() ? host_->store()->path()
                                                                             : QString());
}

void MainWindow::updateStatus()
{
    const QLocale locale;
    // The size of the lookup against all contacts, with digits grouped as the locale does: “1,234
    // of 5,678 contacts” in English. It is blank when no database is open.
    lookupStatus_->setText(host_->isOpen() ? tr("%1 of %2 contacts")
                                                 .arg(locale.toString(qulonglong(host_->lookup().ids.size())),
                                                      locale.toString(qulonglong(host_->contactCount())))
                                           : QString());
}

// Runs after every host change and every change of selection. Open, Close, Quit and About are not
// touched here and so stay available without a database.
void MainWindow::updateActions()
{
    const bool open = host_->isOpen();
    const auto current = host_->currentContact();
    allAction_->setEnabled(open);
    byNameAction_->setEnabled(open);
    selectedAction_->setEnabled(open && contactView_->selectionModel()->hasSelection());
    previousAction_->setEnabled(open && host_->hasPreviousLookup());
    importAction_->setEnabled(open);
    exportAction_->setEnabled(open);
    newContactAction_->setEnabled(open);
    editContactAction_->setEnabled(bool(current));
    // Needs a selected row or a current contact, whereas editing above goes by the current contact
    // alone.
    deleteContactAction_->setEnabled(open && (current || contactView_->selectionModel()->hasSelection()));
    recordingsAction_->setEnabled(open);
    // The check for a current contact comes first because *current may not be read without one. A
    // contact held by another user, but not by hand, gets neither Hold nor Release.
    const bool held = current && host_->heldByOtherUser(*current);
    holdAction_->setEnabled(current && !held);
    releaseAction_->setEnabled(current && host_->heldByHand(*current));
}

} // namespace cmhost
