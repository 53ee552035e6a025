/*
 * Reads vCard bytes in layers. nextLine hands out physical lines and can take one back,
 * nextLogical joins those that make up one property, parse splits that into group, name,
 * parameters and raw value, and next gathers properties from BEGIN to END into a card. Values stay
 * undecoded until decodedValue is called, after which unescaped or components must undo the
 * escapes. Faults go to the shared Problems object and reading mostly goes on, so a returned card
 * does not mean that the file had no errors.
 */
#include "exchange/vcardreader.h"

#include <QStringDecoder>

namespace cmhost::exchange {

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isName(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

// Where the property's name and parameters end: the first colon outside
// double quotes; -1 when there is none.
qsizetype colonOf(QByteArrayView text)
{
    // Parameter values may hold colons when quoted: in ADR;LABEL="a:b":;;Street the colon after
    // the closing quote is the one found.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ':' && !quoted)
            return i;
    }
    return -1;
}

// The name and parameters of a line, upper case; the whole line when it has no colon.
QByteArray headOf(QByteArrayView text)
{
    // Upper case lets callers search for encoding names directly. Without a colon the whole line
    // counts, so a head that is folded before its colon is still searched.
    const qsizetype colon = colonOf(text);
    return (colon < 0 ? text : text.first(colon)).toByteArray().toUpper();
}

// Splits at `separator` outside double quotes.
QList<QByteArrayView> splitOutsideQuotes(QByteArrayView text, char separator)
{
    // The result has at least one part, even for empty text, which parse relies on when it takes
    // the first. "a;;b" gives an empty middle part.
    QList<QByteArrayView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            quoted = !quoted;
        } else if (text[i] == separator && !quoted) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

QByteArray unquoted(QByteArrayView text)
{
    text = text.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.sliced(1, text.size() - 2);
    return text.toByteArray();
}

bool isEncodingName(const QByteArray &upper)
{
    // vCard 2.1 allows an encoding without "ENCODING="; a bare word not listed here is taken as a
    // TYPE.
    return upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "B" || upper == "8BIT" ||
           upper == "7BIT";
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Quoted-printable to bytes; false at an '=' that starts no escape.
bool quotedPrintable(QByteArrayView text, QByteArray &out, QByteArray &bad)
{
    // Works on bytes, not characters: "=C3=A9" gives the two bytes C3 A9, which become one letter
    // only when the character set is decoded later.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 1 == text.size())
            break; // a soft line break at the very end
        const int high = hexDigit(text[i + 1]);
        // A missing second digit counts as a bad one, so "=4" at the end fails without reading
        // past the text.
        const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            // At most three bytes are kept for the message, fewer when the text ends sooner.
            bad = text.sliced(i, std::min<qsizetype>(3, text.size() - i)).toByteArray();
            return false;
        }
        out += char(high * 16 + low);
        i += 2;
    }
    return true;
}

} // namespace

bool VCardProperty::hasParam(const char *name) const
{
    for (const auto &p : params) {
        if (p.first == name)
            return true;
    }
    return false;
}

QList<QByteArray> VCardProperty::paramValues(const char *name) const
{
    QList<QByteArray> values;
    for (const auto &p : params) {
        if (p.first == name)
            values << p.second.toUpper();
    }
    return values;
}

bool VCardProperty::hasType(const char *type) const
{
    // Both sides are in upper case, so the comparison ignores case. A PREF parameter alone, such
    // as PREF=1, is enough to count as preferred.
    const QByteArray wanted = QByteArray(type).toUpper();
    if (wanted == "PREF" && hasParam("PREF"))
        return true;
    return paramValues("TYPE").contains(wanted);
}

bool VCardProperty::isBinary() const
{
    const QList<QByteArray> encodings = paramValues("ENCODING");
    // Covers ENCODING=b of 3.0, BASE64 of 2.1 and the data: URIs of 4.0.
    return encodings.contains("B") || encodings.contains("BASE64") || value.startsWith("data:");
}

bool VCardReader::nextLine(Line &line)
{
    // A line put back by nextLogical comes before new ones and keeps its own number and offset.
    if (havePushedBack_) {
        line = pushedBack_;
        havePushedBack_ = false;
        return true;
    }
    return lines_.next(line);
}

// One property's line: folded lines joined (a line that begins with a space
// or tab goes on the line before, without that character), 2.1's
// quoted-printable soft line breaks joined, and 2.1's base64 lines that are
// not folded joined up to the blank line that ends them.
bool VCardReader::nextLogical(Logical &logical)
{
    Line line;
    // Blank lines between properties are skipped, which also means that the line has a first
    // character to look at below.
    do {
        if (!nextLine(line))
            return false;
    } while (line.text.trimmed().isEmpty());
    logical.text = line.text.toByteArray();
    logical.line = line.number;
    logical.offset = line.offset;
    if (line.text.front() == ' ' || line.text.front() == '\t') {
        // Still read as a property of its own after the error, so that faults further on are found
        // in the same pass.
        problems_.error(line.number,
                        QStringLiteral("a folded line (it begins with a space) with no property before it"));
        logical.text = logical.text.trimmed();
    }
    // Only the head is searched, so the word "base64" in the text of a note does not cause lines
    // to be joined.
    const QByteArray head = headOf(logical.text);
    const bool quotedPrintable = head.contains("QUOTED-PRINTABLE");
    const bool base64 = head.contains("BASE64") || head.contains("ENCODING=B");
    Line more;
    while (nextLine(more)) {
        // Exactly one character is removed: "NOTE:ab" followed by a line of two spaces and "cd"
        // gives "NOTE:ab cd".
        if (!more.text.isEmpty() && (more.text.front() == ' ' || more.text.front() == '\t')) {
            logical.text += more.text.sliced(1);
        } else if (quotedPrintable && logical.text.endsWith('=') && colonOf(logical.text) >= 0) {
            // The '=' is the soft break itself and goes away. The colon is required because before
            // it a trailing '=' would belong to a parameter, not to the value.
            logical.text.chop(1);
            logical.text += more.text;
        } else if (base64 && !more.text.trimmed().isEmpty() && !more.text.contains(':')) {
            // Base64 has no colon in its alphabet, so a line with one starts the next property
            // even where the closing blank line is missing.
            logical.text += more.text.trimmed();
        } else {
            // This line belongs to the next property, or is the blank line that ended this one; it
            // is kept for the next call.
            pushedBack_ = more;
            havePushedBack_ = true;
            break;
        }
    }
    return true;
}

bool VCardReader::parse(const Logical &logical, VCardProperty &property)
{
    const qsizetype colon = colonOf(logical.text);
    if (colon < 0) {
        problems_.error(logical.line,
                        QStringLiteral("no colon (':') between a property's name and its value"));
        return false;
    }
    // The head and the parts cut from it are views into logical.text, so what the property keeps
    // is copied out of them.
    const QByteArrayView head(logical.text.constData(), colon);
    QList<QByteArrayView> parts = splitOutsideQuotes(head, ';');
    QByteArrayView name = parts.takeFirst();
    // The last dot separates the group. In "a.b.TEL" the group would be "a.b", which isName then
    // refuses because of its dot.
    const qsizetype dot = name.lastIndexOf('.');
    property = VCardProperty{};
    if (dot >= 0) {
        property.group = name.first(dot).toByteArray();
        name = name.sliced(dot + 1);
    }
    if (!isName(name) || (dot >= 0 && !isName(property.group))) {
        problems_.error(logical.line,
                        QStringLiteral("\"%1\" is not a property name")
                            .arg(QString::fromUtf8(head.first(std::min<qsizetype>(head.size(), 40)))));
        return false;
    }
    property.name = name.toByteArray().toUpper();
    for (QByteArrayView part : parts) {
        const qsizetype equals = part.indexOf('=');
        if (equals < 0) {
            // "TEL;CELL" gives TYPE=CELL, while a bare QUOTED-PRINTABLE gives
            // ENCODING=QUOTED-PRINTABLE, so later code needs to look in one place only.
            const QByteArray bare = part.trimmed().toByteArray().toUpper();
            if (!bare.isEmpty())
                property.params << std::pair(
                    isEncodingName(bare) ? QByteArray("ENCODING") : QByteArray("TYPE"), bare);
            continue;
        }
        const QByteArray paramName = part.first(equals).trimmed().toByteArray().toUpper();
        // Every value of a list gets an entry of its own under the same name: TYPE=home,fax
        // becomes two TYPE entries, which paramValues gathers again.
        for (QByteArrayView v : splitOutsideQuotes(part.sliced(equals + 1), ',')) {
            const QByteArray value = unquoted(v);
            // TYPE="work,voice" is a list in quotes.
            for (const QByteArray &each : paramName == "TYPE" ? value.split(',') : QList<QByteArray>{value})
                property.params << std::pair(paramName, each.trimmed());
        }
    }
    // Not trimmed here, since spaces may be part of the text; callers trim where it suits the
    // field.
    property.value = logical.text.sliced(colon + 1);
    property.line = logical.line;
    return true;
}

bool VCardReader::next(VCard &card)
{
    bool inCard = false;
    Logical logical;
    // The count covers everything reported to the shared object, including errors decodedValue
    // adds between two calls.
    while (problems_.errorCount() < errorLimit && nextLogical(logical)) {
        VCardProperty property;
        // The faulty line is dropped and the card it stands in goes on.
        if (!parse(logical, property))
            continue;
        const bool begin = property.name == "BEGIN" && property.value.trimmed().toUpper() == "VCARD";
        const bool end = property.name == "END" && property.value.trimmed().toUpper() == "VCARD";
        if (begin) {
            if (inCard) {
                // Reported at the line of the unfinished card, which is then discarded; reading
                // starts afresh with the new one.
                problems_.error(card.line, QStringLiteral("the card that begins here has no END:VCARD before "
                                                          "the next BEGIN:VCARD (line %1)")
                                               .arg(logical.line));
            }
            card = VCard{};
            card.line = logical.line;
            card.offset = logical.offset;
            inCard = true;
        } else if (!inCard) {
            problems_.error(logical.line, end ? QStringLiteral("END:VCARD with no BEGIN:VCARD before it")
                                              : QStringLiteral("a property outside a card (BEGIN:VCARD ... "
                                                               "END:VCARD)"));
        } else if (end) {
            // BEGIN and END only mark the card's limits and are not stored among its properties.
            return true;
        } else {
            if (property.name == "VERSION") {
                card.version = property.value.trimmed();
                // The card is still read to its end; the error is what gets the file refused.
                if (card.version != "2.1" && card.version != "3.0" && card.version != "4.0") {
                    problems_.error(logical.line,
                                    QStringLiteral("vCard version \"%1\": cmhost reads 2.1, 3.0 and 4.0")
                                        .arg(QString::fromUtf8(card.version.left(20))));
                }
            }
            card.properties.push_back(std::move(property));
        }
    }
    // The input ran out, or the reader stopped, inside a card; what was gathered is not returned
    // as one.
    if (inCard)
        problems_.error(card.line, QStringLiteral("the card that begins here has no END:VCARD"));
    return false;
}

QString decodedValue(const VCardProperty &property, Problems &problems)
{
    QByteArray bytes = property.value;
    if (property.paramValues("ENCODING").contains("QUOTED-PRINTABLE")) {
        QByteArray decoded, bad;
        // On failure decoded holds the text before the bad escape, and that part is still returned
        // along with the error.
        if (!quotedPrintable(property.value, decoded, bad)) {
            problems.error(
                property.line,
                QStringLiteral("\"%1\" is not quoted-printable (an '=' needs two hexadecimal digits)")
                    .arg(QString::fromLatin1(bad)));
        }
        bytes = decoded;
    }
    QString text;
    const QList<QByteArray> charsets = property.paramValues("CHARSET");
    const QByteArray charset = charsets.isEmpty() ? QByteArray() : charsets.front();
    // paramValues gives upper case, so "utf-8" matches too. UTF-8 and an absent character set
    // share the path that can fall back to Windows-1252.
    if (!charset.isEmpty() && charset != "UTF-8") {
        QStringDecoder decode(charset.constData());
        if (decode.isValid()) {
            text = wellFormed(decode(bytes));
        } else {
            problems.warning(property.line,
                             QStringLiteral("the character set \"%1\" is unknown; read as UTF-8")
                                 .arg(QString::fromLatin1(charset.left(40))));
            text = decodeText(bytes);
        }
    } else {
        bool wasUtf8 = true;
        text = decodeText(bytes, &wasUtf8);
        if (!wasUtf8)
            problems.warning(property.line, QStringLiteral("not UTF-8; read as Windows-1252"));
    }
    // Carriage returns can come from quoted-printable "=0D=0A". CRLF is replaced first, or each
    // would become two line breaks.
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and stays as text.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[i + 1];
        if (next == QLatin1Char('n') || next == QLatin1Char('N')) {
            out += QLatin1Char('\n');
        } else if (next == QLatin1Char(',') || next == QLatin1Char(';') || next == QLatin1Char('\\') ||
                   next == QLatin1Char(':')) {
            out += next;
        } else {
            out += c; // not an escape: the backslash stays
            // Only the backslash is used up; the character after it is handled in its own turn.
            continue;
        }
        // Skips the escaped character, so that in "\\n" the second backslash does not start a line
        // break with the n.
        ++i;
    }
    return out;
}

QStringList components(QStringView text)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Steps over the escaped character so an escaped semicolon does not split: "a;b\;c" gives
        // "a" and "b;c". The parts are cut from the raw text and unescaped only afterwards.
        if (text[i] == QLatin1Char('\\')) {
            ++i;
        } else if (text[i] == QLatin1Char(';')) {
            parts << unescaped(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The last part has no semicolon after it. It is added even when empty, so "a;" gives "a" and
    // "", and an empty text gives one empty part.
    parts << unescaped(text.sliced(std::min(start, text.size())));
    return parts;
}

} // namespace cmhost::exchange
