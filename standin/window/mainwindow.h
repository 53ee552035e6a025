// The contact manager's main window: the contact list of the current lookup,
// the history and attachments of the current contact, the add-on commands,
// and the File, Lookup, Contact, Tools and Help menus. It works on the same
// Host as the automation objects: what a program changes shows here, and what
// the user picks here is what the programs read.
#pragma once

#include "model/host.h"

#include <QItemSelection>
#include <QMainWindow>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QModelIndex;
class QSplitter;
class QTabWidget;
class QTableView;
class QToolBar;

namespace cmhost {

class AddOnCommands;
class AttachmentTable;
class ContactTable;
class DetailsPane;
class HistoryTable;
class HostEvents;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(std::shared_ptr<Host> host, QWidget *parent = nullptr);
    ~MainWindow() override;

    // What the window asks of its user; tests answer in its place.
    struct Prompts {
        // A message with an OK button.
        std::function<void(const QString &title, const QString &text)> tell;
        // The text a name search looks for; nothing when cancelled.
        std::function<std::optional<QString>()> nameToFind;
        // A database file to open, starting in `folder`; "" when cancelled.
        std::function<QString(const QString &folder)> databaseToOpen;
        // A contact file to import; "" when cancelled.
        std::function<QString()> fileToImport;
        // Where to write an export, offering `name`; "" when cancelled.
        std::function<QString(const QString &name)> fileToExportTo;
        // A question with Yes and No (Yes: true).
        std::function<bool(const QString &title, const QString &text)> confirm;
        // Shows one of the window's dialogs modally: its result (QDialog::Accepted or Rejected).
        std::function<int(QDialog &dialog)> showDialog;
    };
    Prompts prompts;

    // Opens another database in place of this one (File > Open): set by
    // `cmhost serve`, which closes this one as its user would and serves the
    // other. Without it the host opens the file itself.
    std::function<void(const QString &path)> openAnother;

    // The database a window showed last, where that file still exists ("" otherwise).
    static QString lastDatabase();

    // Shows at once what the host changed (rather than at the next turn).
    void showHostNow();

    ContactTable *contactTable() const { return contacts_; }
    HistoryTable *historyTable() const { return history_; }
    AttachmentTable *attachmentTable() const { return attachments_; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Building (mainwindow.cpp).
    void createActions();
    void createMenus();
    QWidget *createPanes();
    void restoreLayout();
    void saveLayout();

    // Showing the host (mainwindow.cpp).
    void hostChanged(Change what, const QSet<QString> &contacts = {});
    void showCurrent();
    void showPanes(Change what, const QSet<QString> &contacts = {});
    void updateTitle();
    void updateStatus();
    void updateActions();

    // The user's choices (windowactions.cpp).
    void currentRowChanged(const QModelIndex &current);
    void selectedWithoutMoving(const QItemSelection &selected);
    void openDatabase();
    void closeContactManager();
    void lookupAll();
    void lookupSelected();
    void lookupByName();
    void lookupPrevious();
    void hold();
    void release();
    // A person's contacts (contactactions.cpp).
    void newContact();
    void editContact();
    void deleteContacts();
    void importFile();
    void exportFile();
    void recordings();
    // Why the user may not change a contact now ("" when they may).
    QString whyLocked(const QString &id) const;
    void showDetails();
    void openAttachment(const QModelIndex &index);
    void about();
    // Runs a change of the host; a failure is shown to the user. True when
    // it went through.
    bool act(const QString &what, const std::function<void()> &change);

    std::shared_ptr<Host> host_;
    HostEvents *events_;
    ContactTable *contacts_;
    HistoryTable *history_;
    AttachmentTable *attachments_;
    AddOnCommands *commands_ = nullptr;
    DetailsPane *details_ = nullptr;

    QTableView *contactView_ = nullptr;
    QTableView *historyView_ = nullptr;
    QTableView *attachmentView_ = nullptr;
    QTabWidget *panes_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QLabel *currentLabel_ = nullptr;
    QLabel *lookupStatus_ = nullptr;
    QToolBar *toolBar_ = nullptr;
    QMenu *toolsMenu_ = nullptr;

    QAction *openAction_ = nullptr;
    QAction *closeAction_ = nullptr;
    QAction *quitAction_ = nullptr;
    QAction *allAction_ = nullptr;
    QAction *selectedAction_ = nullptr;
    QAction *byNameAction_ = nullptr;
    QAction *previousAction_ = nullptr;
    QAction *importAction_ = nullptr;
    QAction *exportAction_ = nullptr;
    QAction *newContactAction_ = nullptr;
    QAction *editContactAction_ = nullptr;
    QAction *deleteContactAction_ = nullptr;
    QAction *recordingsAction_ = nullptr;
    QAction *holdAction_ = nullptr;
    QAction *releaseAction_ = nullptr;
    QAction *aboutAction_ = nullptr;

    QString shownContact_;
    bool syncing_ = false; // the window follows the host: no choice of the user's
    bool closing_ = false;
    bool layoutSaved_ = false;
};

} // namespace cmhost
