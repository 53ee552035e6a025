// What an import would do, before anything is written: how many contacts,
// the first ones as they will be stored, where each column or property goes,
// every problem, and the contacts that are there already.
#pragma once

#include "exchange/contact.h"
#include "exchange/contactfile.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace cmhost::exchange {

// A contact of the file that is there already: in the database (`existingId`)
// or earlier in the same file (`otherLine`).
struct Duplicate {
    int line = 0;
    QString name;   // as the list will show it
    QString reason; // "same e-mail address (a@b.example)", "same name and company"
    QString existingId;
    int otherLine = 0;
};

// The contacts there are, by e-mail address and by name and company, in any
// case and spacing.
class DuplicateIndex {
public:
    void addExisting(const QString &id, const QString &name, const QString &company, const QString &email);
    // The contact this one repeats, if any.
    std::optional<Duplicate> find(const Contact &contact) const;
    // Remembers a contact of the file, so that a later one that repeats it is found.
    void add(const Contact &contact);

private:
    struct Owner {
        QString id;
        int line = 0;
    };
    static QString nameKey(const QString &name, const QString &company);
    QHash<QString, Owner> emails_;
    QHash<QString, Owner> names_;
};

struct ImportPreview {
    Format format = Format::Csv;
    int count = 0;              // contacts that would be imported with --duplicates add
    std::vector<Contact> first; // the first ones, as they will be stored
    MappingReport mapping;
    Problems problems;
    QStringList columns;               // a CSV file's header row
    std::vector<Duplicate> duplicates; // the first `duplicatesKept`
    int duplicateCount = 0;

    static constexpr int duplicatesKept = 1000;
    bool ok() const { return !problems.hasErrors(); }
};

// What an import did. All or nothing: when it failed or was stopped, nothing
// of the file is in the database.
struct ImportOutcome {
    int added = 0;
    int skipped = 0; // there already, and skipped at the user's choice
    bool stopped = false;
    QString error; // why it failed; empty when it went through or was stopped
};

// Reads the whole file. `progress` (0 to 1) is told along the way; it returns
// false to stop, and the preview is then of the part read.
ImportPreview previewImport(const QByteArray &data, const ReadOptions &options, DuplicateIndex index,
                            int firstRows = 10, const std::function<bool(double)> &progress = {});

} // namespace cmhost::exchange
