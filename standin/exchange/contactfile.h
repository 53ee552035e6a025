// A file of contacts from another program, read one contact at a time: a
// vCard file (2.1, 3.0, 4.0) or a CSV file with a header row, in UTF-8 (with
// or without a byte-order mark), UTF-16 or Windows-1252, lines ending in CRLF
// or LF. What it brings is mapped onto a contact's fields; what has no field,
// and every fault, is reported with its line.
#pragma once

#include "exchange/contact.h"
#include "exchange/csvcolumns.h"
#include "exchange/mapping.h"
#include "exchange/problems.h"
#include "exchange/text.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace cmhost::exchange {

class CsvReader;
class VCardReader;

enum class Format { VCard, Csv };
// "vcf" (or "vcard") and "csv", in any case.
std::optional<Format> formatNamed(QStringView name);
QString formatName(Format format);
// By the file's extension, else by its first line.
Format guessFormat(const QString &fileName, const QByteArray &data);

struct ReadOptions {
    std::optional<Format> format; // guessed from the file when not given
    QString fileName;             // for the guess
    std::vector<ColumnChoice> columns;
};

class ContactFile {
public:
    ContactFile(const QByteArray &data, const ReadOptions &options);
    ~ContactFile();
    ContactFile(const ContactFile &) = delete;
    ContactFile &operator=(const ContactFile &) = delete;

    Format format() const { return format_; }
    // The next contact; false at the end of the file or after a fault that
    // ends the reading (see problems()).
    bool next(Contact &contact);
    // How far the reading is, from 0 to 1.
    double progress() const;
    // Contacts read so far.
    int count() const { return count_; }

    const Problems &problems() const { return problems_; }
    const MappingReport &mapping() const { return mapping_; }
    // A CSV file's header row.
    const QStringList &columns() const { return header_; }

private:
    bool nextCard(Contact &contact);
    bool nextRecord(Contact &contact);

    Format format_;
    FileText text_;
    Problems problems_;
    MappingReport mapping_;
    std::unique_ptr<VCardReader> vcards_;
    std::unique_ptr<CsvReader> csv_;
    std::optional<CsvColumns> csvColumns_;
    QStringList header_;
    int count_ = 0;
};

} // namespace cmhost::exchange
