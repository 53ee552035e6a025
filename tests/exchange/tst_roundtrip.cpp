// An export imports back to the same contacts, in both formats: a table of
// contacts with what tends to break a writer (commas, semicolons, quotes,
// backslashes, line breaks, long lines, other scripts, empty fields).
#include "exchange/preview.h"
#include "exchange/writers.h"

#include <QTest>

using namespace cmhost::exchange;

// Lets QTest carry a Contact in a table column and QFETCH take it out again. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Contact)

namespace {
// The texts are read as UTF-8 and set in the order given; fields not named stay unset.
Contact make(std::initializer_list<std::pair<Field, const char *>> values)
{
    Contact c;
    for (const auto &[field, text] : values)
        c.set(field, QString::fromUtf8(text));
    return c;
}

// Used in failure messages: lists only the fields that have a value, as key=value.
QString describe(const Contact &c)
{
    QStringList parts;
    for (const FieldInfo &f : fields()) {
        if (c.has(f.field))
            parts << QStringLiteral("%1=%2").arg(QLatin1String(f.key), c.value(f.field));
    }
    return parts.join(QLatin1String(" | "));
}
} // namespace

// Each contact is written by the export functions, read back by previewImport and compared with
// the original, so a writer and its reader are tested against each other. Line folding is checked
// apart, on the raw bytes, because a reader might accept lines that are too long.
class TestRoundTrip : public QObject {
    Q_OBJECT

private slots:
    void exportImportsBack_data()
    {
        QTest::addColumn<Contact>("contact");
        // Far longer than a 75-byte line, so the vCard writer has to fold it several times.
        const QByteArray longNote(300, 'x');
        QTest::newRow("every field") << make({{Field::Name, "Ann Lee"},
                                              {Field::FirstName, "Ann"},
                                              {Field::LastName, "Lee"},
                                              {Field::Company, "Acme"},
                                              {Field::Title, "Buyer"},
                                              {Field::Address1, "1 Main St"},
                                              {Field::Address2, "Floor 2"},
                                              {Field::Address3, "Room 3"},
                                              {Field::City, "Town"},
                                              {Field::State, "CA"},
                                              {Field::PostalCode, "90210"},
                                              {Field::Country, "USA"},
                                              {Field::Phone, "+1 555 0100"},
                                              {Field::MobilePhone, "+1 555 0101"},
                                              {Field::HomePhone, "+1 555 0102"},
                                              {Field::Fax, "+1 555 0103"},
                                              {Field::Email, "ann@acme.example"},
                                              {Field::WebPage, "https://acme.example/a?b=c,d"},
                                              {Field::Notes, "Note"}});
        // The notes end in a backslash: written without an escape, it would join with whatever
        // follows the value.
        QTest::newRow("separators in values") << make({{Field::Name, "Lee, Ann; Jr."},
                                                       {Field::Company, "A;B,C\\D"},
                                                       {Field::City, "Semi;colon"},
                                                       {Field::Notes, "He said \"no\", then; left\\"}});
        // The empty line between "two" and "four" has to survive as well.
        QTest::newRow("line breaks") << make({{Field::Name, "Bo"}, {Field::Notes, "one\ntwo\n\nfour"}});
        QTest::newRow("a long line, other scripts")
            << make({{Field::Name, "Светлана Кузнецова 王小明 🙂"},
                     {Field::Notes, longNote.constData()}});
        // Folding counts bytes, and é takes two of them in UTF-8, so a careless fold could cut one
        // in half. The temporary byte array lives until the whole statement ends, so make() can
        // still read its pointer.
        QTest::newRow("a long line of multibyte characters") << make(
            {{Field::Name, "Ω"},
             {Field::Notes, QByteArray(200, 'a').append(QString(100, QChar(0x00E9)).toUtf8()).constData()}});
        // A vCard must carry a formatted name even when the contact has none; whatever the writer
        // puts there must not come back as a Name.
        QTest::newRow("a company alone") << make({{Field::Company, "Harbour Lights"}, {Field::Phone, "1"}});
        QTest::newRow("an e-mail alone") << make({{Field::Email, "x@y.example"}});
        // The empty first line has to keep its place, or "Building 2" would return as Address1.
        QTest::newRow("second address line alone")
            << make({{Field::Name, "C"}, {Field::Address2, "Building 2"}, {Field::City, "X"}});
        // In CSV a leading quote opens a quoted field, so the value has to be written as """Q""
        // Smith".
        QTest::newRow("a name that begins with a quote") << make({{Field::Name, "\"Q\" Smith"}});
        // Found by the fuzzer: U+FEFF at a value's start is text, not a byte-order mark.
        Contact feff = make({{Field::City, "D"}});
        feff.set(Field::Title, QChar(0xFEFF) + QStringLiteral("First")); // (QString::fromUtf8 would drop it)
        QTest::newRow("a title that begins with U+FEFF") << feff;
    }

    void exportImportsBack()
    {
        QFETCH(Contact, contact);
        for (const Format format : {Format::VCard, Format::Csv}) {
            QByteArray file;
            if (format == Format::VCard) {
                // Two cards back to back also test that the reader finds where one ends and the
                // next begins.
                file = vcard(contact) + vcard(contact);
            } else {
                // Values are matched to the header by position, so contactColumns() and
                // contactValues() must keep the same order.
                file = csvStart() + csvRecord(contactColumns()) + csvRecord(contactValues(contact)) +
                       csvRecord(contactValues(contact));
            }
            ReadOptions options;
            options.format = format;
            const ImportPreview p = previewImport(file, options, {}, 10);
            QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
            // Even warnings are refused here. The second copy repeats the first, but duplicates
            // are kept in a list of their own and not among the problems.
            QVERIFY2(
                p.problems.list().empty(),
                qPrintable(p.problems.list().empty() ? QString() : p.problems.list().front().describe()));
            QCOMPARE(p.count, 2);
            // The limit of 10 is above the two contacts written, so both copies are compared.
            for (const Contact &back : p.first)
                QVERIFY2(back == contact,
                         qPrintable(formatName(format) + QLatin1String(": ") + describe(back)));
        }
    }

    void vcardLinesAreFoldedAt75Bytes()
    {
        Contact c;
        c.set(Field::Name, QStringLiteral("N"));
        // The é part alone is 200 bytes in 100 characters; a writer that counted characters would
        // make lines far over the limit.
        c.set(Field::Notes, QString(100, QChar(0x00E9)) + QString(100, QLatin1Char('x')));
        const QByteArray card = vcard(c);
        for (const QByteArray &line : card.split('\n')) {
            QVERIFY2(line.size() <= 76, line.constData()); // 75 and the CR
            // Splitting at LF leaves the CR on each line, and an empty piece after the last line
            // break.
            QVERIFY(line.isEmpty() || line.endsWith('\r'));
        }
        // A fold is a line break followed by a space. Finding one proves that the long note really
        // was folded.
        QVERIFY(card.contains("\r\n "));
    }
};

QTEST_GUILESS_MAIN(TestRoundTrip)
#include "tst_roundtrip.moc"
