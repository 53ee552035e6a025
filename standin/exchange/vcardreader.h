// vCard files (2.1, 3.0 and 4.0) as cards of properties: lines unfolded,
// parameters read, values decoded (quoted-printable, character sets, escapes).
// Which field a property fills is vcardcontact's business.
#pragma once

#include "exchange/problems.h"
#include "exchange/text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace cmhost::exchange {

struct VCardProperty {
    QByteArray group; // "item1" of "item1.EMAIL", or empty
    QByteArray name;  // in upper case
    // Parameters in upper case with their values as written (quotes taken
    // off, lists split at commas). 2.1's bare parameters ("TEL;CELL") are
    // TYPE values, or ENCODING for an encoding's name.
    QList<std::pair<QByteArray, QByteArray>> params;
    QByteArray value; // as written, after unfolding
    int line = 0;

    bool hasParam(const char *name) const;
    // The values of one parameter, in upper case.
    QList<QByteArray> paramValues(const char *name) const;
    // TYPE=type in any case, or (for "pref") a PREF parameter.
    bool hasType(const char *type) const;
    bool isBinary() const;
};

struct VCard {
    int line = 0; // of BEGIN:VCARD
    qint64 offset = 0;
    QByteArray version;
    std::vector<VCardProperty> properties;
};

// Reads the cards of a file one after another. Every fault goes to `problems`
// with its line; the reader goes on after it where it can, so that one pass
// finds them all.
class VCardReader {
public:
    VCardReader(QByteArrayView bytes, Problems &problems) : lines_(bytes), problems_(problems) {}
    bool next(VCard &card);
    qint64 position() const { return lines_.position(); }

    // Past this many errors the reader stops: the file is refused anyway.
    static constexpr int errorLimit = 100;

private:
    struct Logical {
        QByteArray text;
        int line = 0;
        qint64 offset = 0;
    };
    bool nextLine(Line &line);
    bool nextLogical(Logical &logical);
    bool parse(const Logical &logical, VCardProperty &property);

    LineReader lines_;
    Problems &problems_;
    Line pushedBack_;
    bool havePushedBack_ = false;
};

// The value as text: quoted-printable and the character set undone, line
// breaks as "\n"; escapes are left for `unescaped` or `components`.
QString decodedValue(const VCardProperty &property, Problems &problems);
// A text value with its escapes undone (\n, \, \; \\ \:).
QString unescaped(QStringView text);
// A structured value (N, ADR, ORG) split at its unescaped semicolons, each part unescaped.
QStringList components(QStringView text);

} // namespace cmhost::exchange
