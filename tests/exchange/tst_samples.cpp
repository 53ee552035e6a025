// The contact files of the shapes real programs write (samples/: a phone's
// vCard 2.1, a desktop address book's 3.0, a server's 4.0, a webmail's and a
// mail client's CSV): how many contacts each brings, and what lands in which field.
#include "exchange/preview.h"

#include <QFile>
#include <QTest>

using namespace cmhost::exchange;

namespace {
// Loads a whole sample into memory and runs it through previewImport. The tests read the outcome
// from the returned preview: its format, count, first, problems, duplicates and mapping.
ImportPreview previewOf(const QString &name)
{
    // The path is joined by literal concatenation inside QStringLiteral, so EXCHANGE_SAMPLES must
    // be defined by the build as a quoted string, without a trailing slash.
    QFile file(QStringLiteral(EXCHANGE_SAMPLES "/") + name);
    // QVERIFY leaves its function with a plain return, which does not fit one that returns a
    // value. qFatal ends the whole run instead, so an unreadable sample can't pass for an empty
    // one.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    // No format is set here, only the file name. The format column of the first test therefore
    // checks what previewImport settled on by itself.
    ReadOptions options;
    options.fileName = file.fileName();
    // The index is empty, so no contact can match a known one; the check that p.duplicates is
    // empty rests on this.
    return previewImport(file.readAll(), options, DuplicateIndex{}, 100);
}

// Turns each entry of the problem list into its user-facing text, in list order. Warnings are
// included along with errors, so a preview that is ok() can still give a non-empty list.
QStringList problemTexts(const ImportPreview &p)
{
    QStringList texts;
    for (const Problem &problem : p.problems.list())
        texts << problem.describe();
    return texts;
}
} // namespace

// Qt Test runs each slot once for every row that the slot of the same name plus _data has filled
// in. The names and types given to addColumn must agree with the QFETCH lines, or the row fails at
// run time.
class TestSamples : public QObject {
    Q_OBJECT

private slots:
    // The problems column holds every text the preview should report, so an empty list demands
    // that nothing is reported at all.
    void eachFileBringsItsContacts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("problems");
        // Format goes into the table as an int, a type QTest can store and print without further
        // registration; the test casts p.format in the same way before comparing.
        QTest::newRow("phone 2.1") << "phone-2.1.vcf" << int(Format::VCard) << 3 << QStringList{};
        QTest::newRow("address book 3.0")
            << "addressbook-3.0.vcf" << int(Format::VCard) << 2
            << QStringList{"line 10: another e-mail address has no field; left out"};
        // The count of 2 leaves out the group card: it is reported as a problem and brings no
        // contact.
        QTest::newRow("server 4.0") << "server-4.0.vcf" << int(Format::VCard) << 2
                                    << QStringList{
                                           "line 24: a card of kind \"group\" is no contact; left out"};
        // One CSV line carries many columns, so the expected text names the column as well as the
        // line.
        QTest::newRow("webmail") << "webmail.csv" << int(Format::Csv) << 3
                                 << QStringList{
                                        "line 6: another e-mail (column \"E-mail 1 - Value\") has no field; "
                                        "left out"};
        QTest::newRow("mail client") << "mailclient.csv" << int(Format::Csv) << 2 << QStringList{};
    }

    void eachFileBringsItsContacts()
    {
        QFETCH(QString, file);
        QFETCH(int, format);
        QFETCH(int, count);
        QFETCH(QStringList, problems);
        const ImportPreview p = previewOf(file);
        // ok() has to hold even for the rows that expect a problem: leaving something out is a
        // warning and does not refuse the file.
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(int(p.format), format);
        // count and the size of first are checked separately against the same number, so a contact
        // that is counted but missing from first is noticed.
        QCOMPARE(p.count, count);
        QCOMPARE(int(p.first.size()), count);
        // The lists are compared whole, so a changed word, another order or one extra warning
        // fails the row.
        QCOMPARE(problemTexts(p), problems);
        QVERIFY(p.duplicates.empty());
    }

    // contact is a zero-based index into p.first, field is a name that fieldNamed knows, and value
    // must match exactly. Rows on the same contact check its fields one at a time, so a failure
    // names the field that went wrong.
    void fieldsLandWhereTheyBelong_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("contact");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // Quoted-printable UTF-8 with CHARSET, a soft line break, a base64 photo passed over.
        QTest::newRow("2.1 name in QP") << "phone-2.1.vcf" << 0 << "name"
                                        << "Jürgen Müller";
        QTest::newRow("2.1 last name") << "phone-2.1.vcf" << 0 << "last-name"
                                       << "Müller";
        QTest::newRow("2.1 company in QP") << "phone-2.1.vcf" << 0 << "company"
                                           << "Bäckerei Müller GmbH";
        // The semicolon in the expected note is plain text: a note is one value and isn't split
        // into components as a name or an address is.
        QTest::newRow("2.1 note, soft break")
            << "phone-2.1.vcf" << 0 << "notes"
            << "Met at the trade fair\nCall back in spring; bring the price list";
        // In 2.1 the type may stand bare, without TYPE=. CELL sends the number to mobile, while
        // WORK with VOICE in the next row sends it to phone.
        QTest::newRow("2.1 TEL;CELL") << "phone-2.1.vcf" << 0 << "mobile"
                                      << "+49 151 2345678";
        QTest::newRow("2.1 TEL;WORK;VOICE") << "phone-2.1.vcf" << 0 << "phone"
                                            << "+49 30 1234567";
        QTest::newRow("2.1 e-mail") << "phone-2.1.vcf" << 0 << "email"
                                    << "juergen.mueller@example.de";
        // This contact follows the photo. If skipping the base64 data stopped too early or ran on
        // too far, its name would be missing or wrong.
        QTest::newRow("2.1 after the photo") << "phone-2.1.vcf" << 1 << "name"
                                             << "Adaeze Okafor";
        QTest::newRow("2.1 address street") << "phone-2.1.vcf" << 1 << "address1"
                                            << "12 Marina Road";
        QTest::newRow("2.1 address city") << "phone-2.1.vcf" << 1 << "city"
                                          << "Lagos";
        QTest::newRow("2.1 address code") << "phone-2.1.vcf" << 1 << "postal-code"
                                          << "101001";
        QTest::newRow("2.1 address country") << "phone-2.1.vcf" << 1 << "country"
                                             << "Nigeria";
        QTest::newRow("2.1 CHARSET, no QP") << "phone-2.1.vcf" << 2 << "first-name"
                                            << "Wing Kei";
        // Grouped properties, escapes, folding, the preferred e-mail.
        QTest::newRow("3.0 name") << "addressbook-3.0.vcf" << 0 << "name"
                                  << "Dr. Grace M. Lindqvist";
        // The same contact's full name is "Dr. Grace M. Lindqvist"; the title and the middle
        // initial must stay out of the first name.
        QTest::newRow("3.0 first name") << "addressbook-3.0.vcf" << 0 << "first-name"
                                        << "Grace";
        // The department that ORG also carries must not be appended to the company. It gets its
        // own left-out row in the mapping, which whatHasNoFieldIsLeftOut checks.
        QTest::newRow("3.0 company, no unit") << "addressbook-3.0.vcf" << 0 << "company"
                                              << "Delta Optics";
        QTest::newRow("3.0 title") << "addressbook-3.0.vcf" << 0 << "title"
                                   << "Head of Lens Design";
        QTest::newRow("3.0 item1.EMAIL pref") << "addressbook-3.0.vcf" << 0 << "email"
                                              << "grace@deltaoptics.example";
        QTest::newRow("3.0 work phone") << "addressbook-3.0.vcf" << 0 << "phone"
                                        << "+46 8 123 45 67";
        QTest::newRow("3.0 cell") << "addressbook-3.0.vcf" << 0 << "mobile"
                                  << "+46 70 123 45 67";
        QTest::newRow("3.0 street line 1") << "addressbook-3.0.vcf" << 0 << "address1"
                                           << "Optikvägen 4";
        // One street component holds an escaped line break and is spread over two fields:
        // "Optikvägen 4" in address1, "Building C" in address2.
        QTest::newRow("3.0 street line 2 (\\n)") << "addressbook-3.0.vcf" << 0 << "address2"
                                                 << "Building C";
        QTest::newRow("3.0 escapes, folding")
            << "addressbook-3.0.vcf" << 0 << "notes"
            << "Prefers e-mail, not calls. Budget review in Q3; send the catalogue before June.";
        QTest::newRow("3.0 web page") << "addressbook-3.0.vcf" << 0 << "web-page"
                                      << "https://deltaoptics.example";
        // A card for a company alone still counts as a contact. Its name stays empty and is not
        // filled from the company, which the next row finds in its own field.
        QTest::newRow("3.0 company card: no name") << "addressbook-3.0.vcf" << 1 << "name"
                                                   << "";
        QTest::newRow("3.0 company card") << "addressbook-3.0.vcf" << 1 << "company"
                                          << "Harbour Lights";
        QTest::newRow("3.0 company card phone") << "addressbook-3.0.vcf" << 1 << "phone"
                                                << "+353 1 555 0199";
        QTest::newRow("3.0 company card address") << "addressbook-3.0.vcf" << 1 << "postal-code"
                                                  << "H91 XXXX";
        // tel: URIs with PREF, an address with a LABEL parameter, Cyrillic.
        QTest::newRow("4.0 tel URI, extension") << "server-4.0.vcf" << 0 << "phone"
                                                << "+39-02-555-0142 ext. 12";
        // The tel: scheme is removed but the hyphens stay: the number is kept as written and not
        // brought into another form.
        QTest::newRow("4.0 cell URI") << "server-4.0.vcf" << 0 << "mobile"
                                      << "+39-333-555-0177";
        QTest::newRow("4.0 company with &") << "server-4.0.vcf" << 0 << "company"
                                            << "Castellan & Co";
        // LABEL carries address text of its own as a parameter; the street has to come from the
        // components of the value.
        QTest::newRow("4.0 address under LABEL") << "server-4.0.vcf" << 0 << "address1"
                                                 << "Via Roma 10";
        QTest::newRow("4.0 city") << "server-4.0.vcf" << 0 << "city"
                                  << "Milano";
        // The colon that ends the property's name is the first one outside quotes. Later colons,
        // as in 11:00, belong to the value.
        QTest::newRow("4.0 note with a colon") << "server-4.0.vcf" << 0 << "notes"
                                               << "Ordina ogni trimestre. Contattare prima delle 11:00.";
        QTest::newRow("4.0 Cyrillic name") << "server-4.0.vcf" << 1 << "name"
                                           << "Светлана Кузнецова";
        QTest::newRow("4.0 home phone") << "server-4.0.vcf" << 1 << "home-phone"
                                        << "+7 495 555-01-23";
        // A wide header of type/value pairs, line breaks inside quotes, " ::: ", a comma in a company.
        QTest::newRow("webmail name") << "webmail.csv" << 0 << "name"
                                      << "Farid Petrov";
        // The quoted value runs over two lines of the file, so records can't be found by splitting
        // at line ends: that would cut this contact in half.
        QTest::newRow("webmail note, two lines") << "webmail.csv" << 0 << "notes"
                                                 << "Two lines:\nfirst, then second";
        // The field depends on two columns of the same row: one gives the type and its partner the
        // number.
        QTest::newRow("webmail mobile by type") << "webmail.csv" << 0 << "mobile"
                                                << "+44 7700 900123";
        // The address comes both as one formatted text and in parts. The parts are used, and the
        // formatted column is expected as left out further down.
        QTest::newRow("webmail street, not formatted") << "webmail.csv" << 0 << "address1"
                                                       << "5 Dock Lane";
        QTest::newRow("webmail postal code") << "webmail.csv" << 0 << "postal-code"
                                             << "BS1 4RN";
        QTest::newRow("webmail title") << "webmail.csv" << 0 << "title"
                                       << "Skipper";
        // With two addresses in one contact the first is kept; one that finds no field is
        // reported, as in the problem text expected of this file.
        QTest::newRow("webmail first of two e-mails") << "webmail.csv" << 1 << "email"
                                                      << "keiko.s@example.jp";
        // Taking the comma for a separator would cut the company short and also shift the columns
        // after it.
        QTest::newRow("webmail company with comma") << "webmail.csv" << 1 << "company"
                                                    << "Fjord Shipping, AS";
        QTest::newRow("webmail website") << "webmail.csv" << 1 << "web-page"
                                         << "https://fjord.example";
        QTest::newRow("webmail no person: no name") << "webmail.csv" << 2 << "name"
                                                    << "";
        QTest::newRow("webmail no person: company") << "webmail.csv" << 2 << "company"
                                                    << "Blue Heron Ltd";
        // A byte-order mark, trailing commas, doubled quotes.
        QTest::newRow("mail client first name after BOM") << "mailclient.csv" << 0 << "first-name"
                                                          << "Olga";
        // Inside a quoted CSV value two quotes stand for one, so the result has single quotes
        // around hello.
        QTest::newRow("mail client doubled quotes") << "mailclient.csv" << 0 << "notes"
                                                    << "Says \"hello\" to everyone";
        QTest::newRow("mail client work address") << "mailclient.csv" << 0 << "address1"
                                                  << "Rua Augusta 100";
        QTest::newRow("mail client work city") << "mailclient.csv" << 0 << "city"
                                               << "Lisboa";
        QTest::newRow("mail client job title") << "mailclient.csv" << 0 << "title"
                                               << "Office manager";
        QTest::newRow("mail client organization") << "mailclient.csv" << 0 << "company"
                                                  << "Harbour Lights";
        QTest::newRow("mail client mobile") << "mailclient.csv" << 1 << "mobile"
                                            << "555-0188";
        QTest::newRow("mail client display name") << "mailclient.csv" << 1 << "name"
                                                  << "Hugo Nakamura";
    }

    void fieldsLandWhereTheyBelong()
    {
        QFETCH(QString, file);
        QFETCH(int, contact);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const ImportPreview p = previewOf(file);
        // The index is checked first because operator[] does not check it; QVERIFY returns from
        // the slot when a sample brings fewer contacts than the row needs.
        QVERIFY(contact < int(p.first.size()));
        // fieldNamed may find nothing, so the result is tested before it is dereferenced; a
        // mistyped name in the table fails here.
        const auto f = fieldNamed(field);
        QVERIFY(f);
        QCOMPARE(p.first[contact].value(*f), value);
    }

    // What has no field is named in the mapping as left out.
    void whatHasNoFieldIsLeftOut_data()
    {
        // source is compared as a whole with MappingRow::source: a property name for vCards, a
        // column heading for CSV.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("source");
        QTest::newRow("2.1 photo") << "phone-2.1.vcf"
                                   << "PHOTO";
        QTest::newRow("3.0 categories") << "addressbook-3.0.vcf"
                                        << "CATEGORIES";
        // ORG is mapped in parts, so the department has a row with a name of its own and can be
        // left out while the company is kept.
        QTest::newRow("3.0 department") << "addressbook-3.0.vcf"
                                        << "ORG (department)";
        QTest::newRow("4.0 UID") << "server-4.0.vcf"
                                 << "UID";
        QTest::newRow("webmail groups") << "webmail.csv"
                                        << "Group Membership";
        QTest::newRow("webmail formatted address") << "webmail.csv"
                                                   << "Address 1 - Formatted";
        QTest::newRow("mail client nickname") << "mailclient.csv"
                                              << "Nickname";
    }

    void whatHasNoFieldIsLeftOut()
    {
        QFETCH(QString, file);
        QFETCH(QString, source);
        const ImportPreview p = previewOf(file);
        // The rows are bound once, so begin(), end() and the loop below all walk the same
        // container.
        const auto &rows = p.mapping.rows();
        const auto row =
            std::find_if(rows.begin(), rows.end(), [&](const MappingRow &r) { return r.source == source; });
        // A source missing from the mapping fails here with its name, before the end iterator
        // could be dereferenced.
        QVERIFY2(row != rows.end(), qPrintable(source));
        QVERIFY(row->leftOut());
        // Nothing that maps is reported left out.
        for (const MappingRow &r : rows) {
            // These two sources have a field, so they must not be marked as left out. A file that
            // has neither of them passes through the loop unchecked.
            if (r.source == QLatin1String("FN") || r.source == QLatin1String("Primary Email"))
                QVERIFY2(!r.leftOut(), qPrintable(r.source));
        }
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSamples)
#include "tst_samples.moc"
