// Where a contact database is, named by one text: a file path or file:// URL
// (an SQLite file), or a PostgreSQL connection: a postgresql:// or
// postgres:// URI, or libpq's keyword=value text (service=NAME, host=... dbname=...).
// Every place that takes a database from the user reads it here.
#pragma once

#include <QString>

namespace cmhost {

class Location {
public:
    enum class Kind { File, PostgreSQL };

    // Reads the text; throws StoreError for a connection text it cannot use
    // (one that holds a password: passwords belong in libpq's own places).
    static Location parse(const QString &text);

    Kind kind() const { return kind_; }
    bool isFile() const { return kind_ == Kind::File; }
    // A file: its path as given (a file:// URL made a path). A connection:
    // the text to hand to libpq.
    const QString &target() const { return target_; }
    // What to show for it (logs, status, window title): a file's full path;
    // a connection's user, host, port and database, nothing more.
    QString display() const;
    // A short name: a file's name, a database's name.
    QString shortName() const;
    // Whether both name the same database (the same file, however reached;
    // the same server, database and user).
    bool sameDatabase(const Location &other) const;

private:
    Kind kind_ = Kind::File;
    QString target_;
};

// Whether the text names a PostgreSQL connection rather than a file.
bool namesConnection(const QString &text);

} // namespace cmhost
