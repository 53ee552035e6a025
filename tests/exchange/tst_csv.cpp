// CSV files: RFC 4180's quoting (commas, doubled quotes and line breaks in a
// field), byte-order marks and encodings, the column names that map by
// themselves, columns mapped by hand, and each fault refused with its line.
#include "exchange/preview.h"

#include <QTest>

using namespace cmhost::exchange;

namespace {
// Reads a CSV file against an empty duplicate index. The limit of 100 is above the number of
// records in any file here, so p.first holds every contact and tests can index it by record.
ImportPreview read(const QByteArray &bytes, const std::vector<ColumnChoice> &columns = {})
{
    ReadOptions options;
    options.format = Format::Csv;
    options.columns = columns;
    return previewImport(bytes, options, DuplicateIndex{}, 100);
}

// The field is given by its key, such as "postal-code", and must be one that fieldNamed knows,
// since the result is dereferenced at once. A field that no column filled reads as empty text.
QString valueOf(const ImportPreview &p, int contact, const QString &field)
{
    return p.first.at(contact).value(*fieldNamed(field));
}
} // namespace

// Most slots come in pairs: the _data slot lists small files or choices, and its partner runs once
// for each row. Files go through read() into previewImport, and the test then looks at the
// contacts, the problems or the mapping of the preview. The refused choices stop earlier, in
// parseColumnChoice, and need no file.
class TestCsv : public QObject {
    Q_OBJECT

private slots:
    // Every file here must yield exactly one contact, because fieldsAreRead checks the count
    // before it looks at the one named field.
    void fieldsAreRead_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QByteArray("Name,Company\r\nAnn Lee,Acme\r\n") << "company"
                               << "Acme";
        QTest::newRow("LF only") << QByteArray("Name,Company\nAnn Lee,Acme\n") << "name"
                                 << "Ann Lee";
        QTest::newRow("no line break at the end") << QByteArray("Name,Company\r\nAnn Lee,Acme") << "company"
                                                  << "Acme";
        QTest::newRow("comma in quotes") << QByteArray("Name,Company\r\nAnn,\"Fjord, AS\"\r\n") << "company"
                                         << "Fjord, AS";
        // The three quotes at the end are a doubled quote, which stands for one in the text, and
        // then the closing quote.
        QTest::newRow("doubled quotes") << QByteArray("Name,Notes\r\nAnn,\"say \"\"hi\"\"\"\r\n") << "notes"
                                        << "say \"hi\"";
        // Inside quotes a line break belongs to the value and does not end the record. It is kept
        // as a single LF, whatever the file used.
        QTest::newRow("CRLF inside quotes") << QByteArray("Name,Notes\r\nAnn,\"one\r\ntwo\"\r\n") << "notes"
                                            << "one\ntwo";
        // The three bytes must go before the header is read; left in, they would be part of the
        // first column's name and "Name" would not map.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFName,Company\r\nAnn,Acme\r\n") << "name"
                                         << "Ann";
        // A lone E9 before a comma is not valid UTF-8, so the file is read as Windows-1252, where
        // E9 is é and 80 is €. In Latin-1 the 80 would be a control character, so this row tells
        // the two encodings apart.
        QTest::newRow("Windows-1252") << QByteArray("Name,Company\r\nRen\xe9,Caf\xe9 \x80\r\n") << "company"
                                      << "Café €";
        QTest::newRow("blank lines are no records") << QByteArray("Name\r\n\r\nAnn\r\n\r\n") << "name"
                                                    << "Ann";
        // A short record is accepted: the columns it does not reach are simply empty.
        QTest::newRow("fewer fields than columns")
            << QByteArray("Name,Company,Notes\r\nAnn,Acme\r\n") << "company"
            << "Acme";
        // Extra fields are let through only because they are empty; "A,B,C" under two columns is
        // an error in the faults table.
        QTest::newRow("empty fields past the header")
            << QByteArray("Name,Company\r\nAnn,Acme,,\r\n") << "company"
            << "Acme";
        QTest::newRow("spaces around a value are trimmed") << QByteArray("Name\r\n  Ann  \r\n") << "name"
                                                           << "Ann";
        // Column names in any case and spelling.
        QTest::newRow("name from first and last")
            << QByteArray("First Name,Last Name\r\nAnn,Lee\r\n") << "name"
            << "Ann Lee";
        QTest::newRow("surname") << QByteArray("Surname\r\nLee\r\n") << "last-name"
                                 << "Lee";
        QTest::newRow("E-MAIL ADDRESS") << QByteArray("E-MAIL ADDRESS\r\na@b.example\r\n") << "email"
                                        << "a@b.example";
        QTest::newRow("mobile") << QByteArray("Cell phone\r\n123\r\n") << "mobile"
                                << "123";
        QTest::newRow("zip") << QByteArray("ZIP\r\n12345\r\n") << "postal-code"
                             << "12345";
        QTest::newRow("web site") << QByteArray("Web site\r\nhttps://x.example\r\n") << "web-page"
                                  << "https://x.example";
        QTest::newRow("a plain Title") << QByteArray("Title\r\nBuyer\r\n") << "title"
                                       << "Buyer";
        // "Title" alone fills the job title, but beside "Job Title" it is taken for a form of
        // address, so "Mr." must not end up in the field.
        QTest::newRow("Title yields to Job Title")
            << QByteArray("Title,Job Title\r\nMr.,Buyer\r\n") << "title"
            << "Buyer";
        // The first e-mail column is empty in this record, so the value of the second one is
        // taken.
        QTest::newRow("the first of two e-mail columns")
            << QByteArray("E-mail Address,E-mail 2 Address\r\n,second@x.example\r\n") << "email"
            << "second@x.example";
        QTest::newRow("a desktop client's business address")
            << QByteArray("Business Street,Business City,Business Postal Code\r\n1 Main St,Town,999\r\n")
            << "city"
            << "Town";
        // The order of the columns does not decide this: Home City stands first, yet the work
        // address wins.
        QTest::newRow("work address before home address")
            << QByteArray("Home City,Work City\r\nHometown,Worktown\r\n") << "city"
            << "Worktown";
        // Both columns exist, but the work one is empty, so the home value is used.
        QTest::newRow("home address when there is no work one")
            << QByteArray("Home City,Work City\r\nHometown,\r\n") << "city"
            << "Hometown";
        // With Address 1 empty, the value must not move up into the first line.
        QTest::newRow("Address 2 stays the second line")
            << QByteArray("Address 1,Address 2\r\n,Floor 3\r\n") << "address2"
            << "Floor 3";
        // The column name does not say which phone it is. The Type cell of the same record does:
        // "Work Fax" sends 555 to the fax field.
        QTest::newRow("webmail fax by type")
            << QByteArray("Phone 1 - Type,Phone 1 - Value\r\nWork Fax,555\r\n") << "fax"
            << "555";
        // The leading asterisk in the type is ignored, so "* Home" counts as Home.
        QTest::newRow("webmail home by type")
            << QByteArray("Phone 1 - Type,Phone 1 - Value\r\n* Home,556\r\n") << "home-phone"
            << "556";
    }

    void fieldsAreRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const ImportPreview p = read(file);
        // ok() lets warnings pass: the Windows-1252 row raises one and must still get through
        // here.
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(p.count, 1);
        QCOMPARE(valueOf(p, 0, field), value);
    }

    void recordsKnowTheirLines()
    {
        const ImportPreview p = read("Name,Notes\r\nA,\"one\r\ntwo\"\r\n\r\nB,x\r\n");
        QCOMPARE(p.count, 2);
        QCOMPARE(p.first[0].line, 2);
        QCOMPARE(p.first[1].line, 5);
    }

    // All rows run against the same file, whose single record is Ann, K-1, Acme.
    void columnsMappedByHand_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("by key") << "Kundennummer=notes"
                                << "notes"
                                << "K-1";
        QTest::newRow("by label, any case") << "kundennummer=Web Page"
                                            << "web-page"
                                            << "K-1";
        // Two columns now aim at the company field: Name by hand and Company by its own name. The
        // choice made by hand wins, so the value is Ann and not Acme.
        QTest::newRow("over a name that maps by itself") << "Name=company"
                                                         << "company"
                                                         << "Ann";
        // "none" takes a column out of the import even though its name would map by itself.
        QTest::newRow("left out") << "Name=none"
                                  << "name"
                                  << "";
        QTest::newRow("column name in another case") << "NAME=notes"
                                                     << "notes"
                                                     << "Ann";
    }

    void columnsMappedByHand()
    {
        QFETCH(QString, choice);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QString error;
        const auto c = parseColumnChoice(choice, &error);
        // The choice is dereferenced just below, so a refused one has to end the test here, with
        // the parser's message.
        QVERIFY2(c, qPrintable(error));
        const ImportPreview p = read("Name,Kundennummer,Company\r\nAnn,K-1,Acme\r\n", {*c});
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(valueOf(p, 0, field), value);
    }

    void badChoicesAreRefused_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("error");
        QTest::newRow("no equals sign") << "Name"
                                        << "\"Name\" is not COLUMN=FIELD";
        // An empty column name is refused with the same message as a missing equals sign.
        QTest::newRow("no column") << "=notes"
                                   << "\"=notes\" is not COLUMN=FIELD";
        // The expected text is built from fieldKeys(), so adding a field does not break this row.
        QTest::newRow("no such field")
            << "Name=shoe size"
            << "\"shoe size\" is not a field; the fields: " + fieldKeys() + ", or none";
    }

    void badChoicesAreRefused()
    {
        QFETCH(QString, choice);
        QFETCH(QString, error);
        QString message;
        QVERIFY(!parseColumnChoice(choice, &message));
        QCOMPARE(message, error);
    }

    // The line named is the one on which the faulty record begins.
    void faultsAreRefusedWithTheirLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray()
                               << "line 1: the file is empty: a CSV file begins with a header row";
        QTest::newRow("no closing quote")
            << QByteArray("Name,Notes\r\nA,x\r\nB,\"open\r\nC,y\r\n")
            << "line 3: a quoted field in the record that begins here has no closing quote";
        QTest::newRow("a quote inside an unquoted field")
            << QByteArray("Name,Notes\r\nA,x\r\nB,5\" disk\r\n")
            << "line 3: a quote inside a field that does not begin with one (such a field is quoted whole, "
               "with "
               "each quote in it written twice)";
        QTest::newRow("text after a closing quote") << QByteArray("Name,Notes\r\nA,\"x\"y\r\n")
                                                    << "line 2: text after a quoted field's closing quote (a "
                                                       "quote inside a quoted field is written twice: "
                                                       "\"\")";
        QTest::newRow("a fault in the header")
            << QByteArray("Na\"me\r\nA\r\n")
            << "line 1: a quote inside a field that does not begin with one (such "
               "a field is quoted whole, with each quote in it written twice)";
        // The third field has a value that no column could take, so dropping it would lose data;
        // compare the row with empty fields past the header.
        QTest::newRow("more fields than columns") << QByteArray("Name,Company\r\nA,B,C\r\n")
                                                  << "line 2: 3 fields, but the header row has 2 columns";
    }

    void faultsAreRefusedWithTheirLine()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const ImportPreview p = read(file);
        QVERIFY(!p.ok());
        QCOMPARE(p.problems.firstError(), error);
    }

    void aChoiceOfNoColumnIsRefused()
    {
        // The choice is built directly, without parseColumnChoice, which sees no file and so
        // cannot know the columns. A name missing from the header is found only when the file is
        // read, and is reported on the header's line.
        const ImportPreview p =
            read("Name\r\nAnn\r\n", {ColumnChoice{QStringLiteral("Phone"), Field::Phone}});
        QCOMPARE(p.problems.firstError(),
                 QStringLiteral("line 1: there is no column named \"Phone\" to map"));
    }

    // These problems leave the import usable: warnings() requires ok() to hold as well as the text
    // to be found.
    void warnings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("warning");
        // This concerns the whole file, so the text has no "line N:" before it.
        QTest::newRow("not UTF-8") << QByteArray("Name\r\nRen\xe9\r\n")
                                   << "The file is not UTF-8; it is read as Windows-1252.";
        // The work address takes the address fields, and the home address has a value that would
        // be lost without a word.
        QTest::newRow("a second address") << QByteArray("Work City,Home City\r\nA,B\r\n")
                                          << "line 2: another address (home address) has no field; left out";
        // The " ::: " separates two values inside one cell, but a contact has a single e-mail
        // field.
        QTest::newRow("a second value in one cell")
            << QByteArray("E-mail 1 - Value\r\na@x.example ::: b@x.example\r\n")
            << "line 2: another e-mail (column \"E-mail 1 - Value\") has no field; left out";
        QTest::newRow("a record of left-out columns only")
            << QByteArray("Name,Birthday\r\nAnn,\r\n,1990-01-01\r\n")
            << "line 3: a record with nothing cmhost keeps; left out";
    }

    void warnings()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, warning);
        const ImportPreview p = read(file);
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QStringList found;
        for (const Problem &problem : p.problems.list())
            found << problem.describe();
        // The expected warning may be one of several; if it is absent, all those found are
        // printed.
        QVERIFY2(found.contains(warning), qPrintable(found.join(QLatin1String(" | "))));
    }

    // Each column is in the mapping with what it fills, or as left out.
    void theMappingNamesEveryColumn()
    {
        // The counts are of records with a value in the column: Shoe size has 1 although it is
        // left out, and Mobile has 0 although it is mapped.
        const ImportPreview p = read("Name,Shoe size,Mobile\r\nAnn,38,\r\n");
        const auto &rows = p.mapping.rows();
        QCOMPARE(int(rows.size()), 3);
        QCOMPARE(rows[0].source, QStringLiteral("Name"));
        QCOMPARE(rows[0].target, QStringLiteral("Name"));
        QCOMPARE(rows[0].count, 1);
        QCOMPARE(rows[1].source, QStringLiteral("Shoe size"));
        QVERIFY(rows[1].leftOut());
        QCOMPARE(rows[1].count, 1);
        // The target is the field's label, not its key: the column "Mobile" fills "Mobile phone".
        QCOMPARE(rows[2].target, QStringLiteral("Mobile phone"));
        QCOMPARE(rows[2].count, 0);
    }
};

// No window is needed, so this macro creates only a QCoreApplication. The .moc file has to be
// included because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCsv)
#include "tst_csv.moc"
