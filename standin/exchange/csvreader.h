// CSV files (RFC 4180: quoted fields with commas, doubled quotes and line
// breaks inside) as records with the line each begins on. The tokenizing is
// libcsv's, in its strict mode, with spaces kept as they are.
#pragma once

#include "exchange/problems.h"
#include "exchange/text.h"

#include <QStringDecoder>
#include <QStringList>

#include <deque>
#include <memory>

struct csv_parser;

namespace cmhost::exchange {

struct CsvRecord {
    QStringList fields;
    int line = 0; // where the record begins
    qint64 offset = 0;
};

class CsvReader {
public:
    // `bytes` without a byte-order mark (see fileText). Text that is not
    // UTF-8 is read as Windows-1252, which `problems` notes once.
    CsvReader(QByteArrayView bytes, Problems &problems);
    ~CsvReader();
    CsvReader(const CsvReader &) = delete;
    CsvReader &operator=(const CsvReader &) = delete;

    // The next record; false at the end, or at a fault (in `problems`), after
    // which nothing more is read.
    bool next(CsvRecord &record);
    qint64 position() const { return lines_.position(); }

private:
    static void onField(void *data, std::size_t size, void *self);
    static void onRecord(int terminator, void *self);
    void feed();

    LineReader lines_;
    Problems &problems_;
    std::unique_ptr<csv_parser> parser_;
    bool utf8_ = true;
    QStringDecoder windows_;
    bool done_ = false;
    CsvRecord current_;
    std::deque<CsvRecord> ready_;
};

} // namespace cmhost::exchange
