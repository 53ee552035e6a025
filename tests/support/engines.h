// The two engines a contact manager's database runs on, for the tests that
// run their cases on both: an SQLite file, and a database on the test's
// PostgreSQL server (pgserver.h).
#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testing {

// The data of a case run on both engines: a column "engine", with a row
// "sqlite" and a row "postgresql".
void engines();

// New databases for a test, on either engine.
class NewDatabases {
public:
    // The name of a database that does not exist yet: a file not made yet
    // ("sqlite"), or a new, empty database on the server ("postgresql").
    QString name(const QString &engine);
    // A file not made yet, `stem` and a number, in the test's own folder
    // (removed with this object).
    QString file(const QString &stem);

private:
    QTemporaryDir dir_;
    int files_ = 0;
};

} // namespace testing
