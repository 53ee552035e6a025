/*
 * Turns contacts into vCard and CSV bytes. A vCard value is escaped as text, put after its
 * property name, then encoded and folded by appendLine, so escaping works on characters and
 * folding on bytes. A CSV export is assembled by the caller: csvStart once, a csvRecord of
 * contactColumns, then a csvRecord of contactValues for each contact. The functions keep no state
 * between calls.
 */
#include "exchange/writers.h"

#include <csv.h>

namespace cmhost::exchange {

namespace {

QString escapedText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The backslash is escaped too, or a reader would take one in the text for the start of an
        // escape. Carriage returns are dropped, so CRLF becomes one \n escape.
        if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c != QLatin1Char('\r'))
            out += c;
    }
    return out;
}

// A URI keeps its commas and semicolons; only what a reader would take for an escape is escaped.
QString escapedUri(const QString &uri)
{
    QString out = uri;
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    out.remove(QLatin1Char('\r'));
    return out;
}

// Each part is escaped before the join, so the bare semicolons left are separators. Empty parts
// keep their place: Doe, Ann and three empty parts give "Doe;Ann;;;".
QString compound(std::initializer_list<QString> parts)
{
    QStringList escaped;
    for (const QString &p : parts)
        escaped << escapedText(p);
    return escaped.join(QLatin1Char(';'));
}

// Appends a content line folded at 75 bytes, never inside a UTF-8 sequence.
void appendLine(QByteArray &out, const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    qsizetype start = 0, room = 75;
    while (bytes.size() - start > room) {
        qsizetype cut = start + room;
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills bytes 74
        // and 75, the cut moves from 75 back to 74 and the character starts the next line.
        while (cut > start && (uchar(bytes[cut]) & 0xC0) == 0x80)
            --cut;
        out += bytes.mid(start, cut - start);
        out += "\r\n ";
        start = cut;
        room = 74; // the space that begins a folded line counts
    }
    out += bytes.mid(start);
    out += "\r\n";
}

} // namespace

QByteArray vcard(const Contact &c)
{
    QByteArray out;
    auto add = [&](const char *name, const QString &value) {
        if (!value.isEmpty())
            appendLine(out, QLatin1String(name) + QLatin1Char(':') + value);
    };
    // A contact with a company but no personal name takes the company as its FN.
    const bool companyOnly =
        !c.has(Field::Name) && !c.has(Field::FirstName) && !c.has(Field::LastName) && c.has(Field::Company);
    out += "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    if (companyOnly)
        out += "KIND:org\r\n";
    appendLine(out, QLatin1String("FN:") +
                        escapedText(companyOnly ? c.value(Field::Company) : c.value(Field::Name)));
    if (c.has(Field::FirstName) || c.has(Field::LastName))
        add("N", compound({c.value(Field::LastName), c.value(Field::FirstName), {}, {}, {}}));
    if (c.has(Field::Company))
        add("ORG", escapedText(c.value(Field::Company)));
    add("TITLE", escapedText(c.value(Field::Title)));
    add("TEL;TYPE=\"work,voice\"", escapedText(c.value(Field::Phone)));
    add("TEL;TYPE=cell", escapedText(c.value(Field::MobilePhone)));
    add("TEL;TYPE=\"home,voice\"", escapedText(c.value(Field::HomePhone)));
    add("TEL;TYPE=fax", escapedText(c.value(Field::Fax)));
    add("EMAIL", escapedText(c.value(Field::Email)));
    QStringList street{c.value(Field::Address1), c.value(Field::Address2), c.value(Field::Address3)};
    // Only trailing empty lines go; an empty second line before a filled third one stays.
    while (!street.isEmpty() && street.back().isEmpty())
        street.removeLast();
    const QString adr = compound({{},
                                  {},
                                  street.join(QLatin1Char('\n')),
                                  c.value(Field::City),
                                  c.value(Field::State),
                                  c.value(Field::PostalCode),
                                  c.value(Field::Country)});
    // Seven empty parts join to six semicolons, which add would not see as empty.
    if (adr != QLatin1String(";;;;;;"))
        add("ADR", adr);
    add("URL", escapedUri(c.value(Field::WebPage)));
    add("NOTE", escapedText(c.value(Field::Notes)));
    out += "END:VCARD\r\n";
    return out;
}

QByteArray csvStart()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QByteArray csvRecord(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray text = fields[i].toUtf8();
        // Room for the worst case: three quotes become six, plus the two around them, makes eight
        // bytes.
        QByteArray quoted(text.size() * 2 + 2, Qt::Uninitialized);
        const std::size_t written =
            csv_write(quoted.data(), std::size_t(quoted.size()), text.constData(), std::size_t(text.size()));
        out += quoted.left(qsizetype(written));
    }
    out += "\r\n";
    return out;
}

QStringList contactColumns()
{
    QStringList columns;
    for (const FieldInfo &f : fields())
        columns << QString::fromLatin1(f.label);
    return columns;
}

QStringList contactValues(const Contact &contact)
{
    // The order must match contactColumns, since a value is tied to its label by position alone.
    QStringList values;
    for (const QString &v : contact.values)
        values << v;
    return values;
}

} // namespace cmhost::exchange
