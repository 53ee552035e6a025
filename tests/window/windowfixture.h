// The real main window over a recording contact manager and fake services, as
// Main leaves things before step 6750: the five connection objects held, the
// text base at 100. The window is built, not loaded (call load()).
#pragma once

#include "fakeservices.h"
#include "hostdouble.h"

#include "app/Module1.h"
#include "texts/texttable.h"
#include "ui/main/mainwindowwidget.h"

#include <QTemporaryDir>

#include <memory>

namespace testing {

struct User {
    QString id;
    QString name;
};

struct WindowFixture {
    explicit WindowFixture(const texts::StringTable &table = texts::StringTable::builtIn());
    ~WindowFixture();

    // Runs Form_Load as Main's step 6750 does (not through runEvent).
    void load();
    ui::MainWindowWidget &w() { return *window; }
    ui::frmMain &form() { return window->form(); }
    template <typename T = QWidget> T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    // The users the database reports, in order, and the logged-in user's ID.
    void setUsers(const QList<User> &users, const QString &current);
    // Selects an activity as the user does (through the window's own signal).
    void pick(const QString &activity);
    // The database connection's record set: contacts "C1" to "Cn", named
    // "Contact 1" to "Contact n", with empty date fields; those listed in
    // `locked` (1-based) are reported locked. History records are counted.
    void setContacts(int n, const QList<int> &locked = {});
    int position = 0; // where the walk stands (0-based)
    int historyRecords = 0;

    QTemporaryDir dir;
    QString actFolder;     // the contact manager's folder (GetAppPath)
    QString programFolder; // the program's folder
    HostDouble host;
    FakeServices fakes;
    app::Module1 module;
    std::unique_ptr<ui::MainWindowWidget> window;
    QString currentContact; // where contact.GoTo went last
};

// A caption as it shows: without its access key's "&", and "&&" as one "&".
inline QString withoutAccessKey(QString caption)
{
    return caption.replace(QLatin1String("&&"), QLatin1String("\x01"))
        .remove(QLatin1Char('&'))
        .replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

} // namespace testing
