/*
 * Turns the bytes of a contact file into contacts, handed out one by one. The constructor settles
 * the format, decodes the bytes and sets up one of two readers; for CSV it also takes the header
 * row, from which the column mapping is built. next() then asks that reader, passes over entries
 * that give no contact and counts the others. Faults and mapping results gather in problems_ and
 * mapping_ along the way, so they are complete once next() has returned false.
 */
#include "exchange/contactfile.h"

#include "exchange/csvreader.h"
#include "exchange/vcardcontact.h"
#include "exchange/vcardreader.h"

#include <QFileInfo>

#include <algorithm>

namespace cmhost::exchange {

std::optional<Format> formatNamed(QStringView name)
{
    if (name.compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("vcard"), Qt::CaseInsensitive) == 0)
        return Format::VCard;
    if (name.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Format::Csv;
    return std::nullopt;
}

QString formatName(Format format)
{
    return format == Format::VCard ? QStringLiteral("vcf") : QStringLiteral("csv");
}

Format guessFormat(const QString &fileName, const QByteArray &data)
{
    const QString suffix = QFileInfo(fileName).suffix();
    if (suffix.compare(QLatin1String("vcf"), Qt::CaseInsensitive) == 0 ||
        suffix.compare(QLatin1String("vcard"), Qt::CaseInsensitive) == 0)
        return Format::VCard;
    if (suffix.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0)
        return Format::Csv;
    // Eleven characters are the length of "BEGIN:VCARD". Blank space before it and its case do not
    // matter; whatever else the file begins with, even nothing, counts as CSV.
    const QByteArray start = fileText(data.left(4096)).bytes.trimmed().left(11).toUpper();
    return start == "BEGIN:VCARD" ? Format::VCard : Format::Csv;
}

ContactFile::ContactFile(const QByteArray &data, const ReadOptions &options)
    : format_(options.format ? *options.format : guessFormat(options.fileName, data)), text_(fileText(data))
{
    if (text_.wasUtf16)
        problems_.warning(0, QStringLiteral("The file is UTF-16; it is read as such."));
    if (format_ == Format::VCard) {
        if (!options.columns.empty())
            problems_.error(0, QStringLiteral("Columns are mapped only in CSV files."));
        vcards_ = std::make_unique<VCardReader>(text_.bytes, problems_);
        return;
    }
    csv_ = std::make_unique<CsvReader>(text_.bytes, problems_);
    CsvRecord header;
    // Without a header csvColumns_ stays unset, and nextRecord() ends at once because of it. The
    // text about an empty file is added only if the reader has not reported an error of its own.
    if (!csv_->next(header)) {
        if (!problems_.hasErrors())
            problems_.error(1, QStringLiteral("the file is empty: a CSV file begins with a header row"));
        return;
    }
    for (const QString &name : std::as_const(header.fields))
        header_ << name.trimmed();
    csvColumns_.emplace(header_, options.columns, problems_);
    csvColumns_->declare(mapping_);
}

// Defined here because the header only declares the two reader classes, and unique_ptr needs their
// full types to delete them.
ContactFile::~ContactFile() = default;

bool ContactFile::next(Contact &contact)
{
    const bool got = vcards_ ? nextCard(contact) : nextRecord(contact);
    if (got)
        ++count_;
    return got;
}

bool ContactFile::nextCard(Contact &contact)
{
    VCard card;
    while (vcards_->next(card)) {
        if (contactFromCard(card, contact, mapping_, problems_))
            return true;
    }
    return false;
}

bool ContactFile::nextRecord(Contact &contact)
{
    if (!csvColumns_)
        return false;
    CsvRecord record;
    while (csv_->next(record)) {
        const qsizetype width = header_.size();
        // Surplus fields pass if they are blank: under 3 columns "a,b,c,," is read, while
        // "a,b,c,d" is an error and the record is skipped. A short record is no fault; its missing
        // fields read as empty.
        if (record.fields.size() > width) {
            const bool extraEmpty = std::all_of(record.fields.begin() + width, record.fields.end(),
                                                [](const QString &f) { return f.trimmed().isEmpty(); });
            if (!extraEmpty) {
                problems_.error(record.line, QStringLiteral("%1 fields, but the header row has %2 columns")
                                                 .arg(record.fields.size())
                                                 .arg(width));
                continue;
            }
        }
        // Has to start blank: fill() leaves a field alone that already holds text, so what the
        // last contact left behind would push out the new values.
        contact = Contact{};
        contact.line = record.line;
        contact.offset = record.offset;
        csvColumns_->fill(record.fields, record.line, contact, mapping_, problems_);
        if (contact.isEmpty()) {
            problems_.warning(record.line, QStringLiteral("a record with nothing cmhost keeps; left out"));
            continue;
        }
        return true;
    }
    return false;
}

double ContactFile::progress() const
{
    const qint64 size = text_.bytes.size();
    if (size == 0)
        return 1.0;
    const qint64 at = vcards_ ? vcards_->position() : csv_ ? csv_->position() : size;
    return double(at) / double(size);
}

} // namespace cmhost::exchange
