/*
 * Turns CSV bytes into records by pushing one line at a time through libcsv, whose callbacks do
 * the collecting. A call to next() runs feed() until a record is queued or reading is done; during
 * csv_parse or csv_fini, onField appends to current_ and onRecord moves it to ready_. Records
 * finished before a fault are still handed out.
 */
#include "exchange/csvreader.h"

#include <csv.h>

namespace cmhost::exchange {

namespace {
// Spaces around a field are part of it (RFC 4180), not trimmed as libcsv does by default.
int noSpaces(unsigned char)
{
    return 0;
}
} // namespace

CsvReader::CsvReader(QByteArrayView bytes, Problems &problems)
    : lines_(bytes), problems_(problems), parser_(std::make_unique<csv_parser>())
{
    if (csv_init(parser_.get(), CSV_STRICT | CSV_STRICT_FINI) != 0)
        throw std::bad_alloc();
    csv_set_space_func(parser_.get(), noSpaces);
    utf8_ = isUtf8(bytes);
    if (!utf8_) {
        windows_ = QStringDecoder("windows-1252");
        problems_.warning(0, QStringLiteral("The file is not UTF-8; it is read as Windows-1252."));
    }
}

CsvReader::~CsvReader()
{
    csv_free(parser_.get());
}

void CsvReader::onField(void *data, std::size_t size, void *self)
{
    auto *reader = static_cast<CsvReader *>(self);
    const QByteArrayView bytes(static_cast<const char *>(data), qsizetype(size));
    // decodeText keeps a U+FEFF that begins a field (QString::fromUtf8 drops it).
    QString text = reader->utf8_ ? decodeText(bytes) : QString(reader->windows_(bytes));
    // CRLF goes first; replacing lone CRs first would turn each CRLF into two line breaks.
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    reader->current_.fields << text;
}

void CsvReader::onRecord(int, void *self)
{
    auto *reader = static_cast<CsvReader *>(self);
    reader->ready_.push_back(std::move(reader->current_));
    reader->current_ = CsvRecord{};
}

// Hands libcsv one more line, so that each record knows the line it begins
// on and a fault the line it is on.
void CsvReader::feed()
{
    Line line;
    if (!lines_.next(line)) {
        done_ = true;
        // The last record may lack a line break, so csv_fini delivers it; inside an open quote it
        // fails instead.
        if (csv_fini(parser_.get(), onField, onRecord, this) != 0) {
            problems_.error(current_.line,
                            QStringLiteral("a quoted field in the record that begins here has no "
                                           "closing quote"));
        }
        return;
    }
    if (current_.line == 0 && !line.text.isEmpty()) {
        current_.line = line.number;
        current_.offset = line.offset;
    }
    const std::size_t size = std::size_t(line.withEnd.size());
    // Fewer bytes taken than given means libcsv stopped at a fault.
    if (csv_parse(parser_.get(), line.withEnd.data(), size, onField, onRecord, this) != size) {
        done_ = true;
        if (csv_error(parser_.get()) != CSV_EPARSE)
            throw std::bad_alloc();
        problems_.error(
            line.number,
            parser_->quoted
                ? QStringLiteral("text after a quoted field's closing quote (a quote inside a quoted "
                                 "field is written twice: \"\")")
                : QStringLiteral("a quote inside a field that does not begin with one (such a field "
                                 "is quoted whole, with each quote in it written twice)"));
    }
}

bool CsvReader::next(CsvRecord &record)
{
    while (ready_.empty() && !done_)
        feed();
    if (ready_.empty())
        return false;
    record = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

} // namespace cmhost::exchange
