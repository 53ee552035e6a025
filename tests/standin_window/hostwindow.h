// cmhost's main window over a demo database in a temporary folder, with the
// contact manager's automation objects in-process (as a program reaches them),
// and the window's questions answered by the test.
#pragma once

#include "model/host.h"
#include "window/mainwindow.h"

#include "automation/factory.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QTableView;

namespace testing {

struct HostWindow {
    explicit HostWindow(int contacts = 12, int users = 3);
    ~HostWindow();

    // The automation objects, as a program creates them.
    automation::Object app();
    automation::Object view();     // Views.Create(1, "CV")
    automation::Object database(); // OpenEx("") done
    automation::Object auxCommands();

    cmhost::MainWindow &w() { return *window; }
    QTableView *contactList() const;
    QAction *action(const char *name) const;
    // Clicks a row of the contact list as the user does (with modifiers).
    void clickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The contact list's rows, by contact ID.
    QStringList shownIds() const;

    QTemporaryDir dir;
    QString file;
    std::shared_ptr<cmhost::Host> host;
    automation::ObjectFactory factory;
    std::vector<QString> ids; // every contact, in database order
    std::unique_ptr<cmhost::MainWindow> window;

    // What the window told its user, and the answers it gets.
    QStringList told;
    std::optional<QString> nameToFind;
    QString databaseToOpen;
    std::vector<cmhost::CloseReason> closes;
};

} // namespace testing
