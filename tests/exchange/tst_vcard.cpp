// vCard files: what each version's writers do (folding, escapes, parameters,
// groups, quoted-printable with a character set, base64, many cards, BOM,
// CRLF or LF, UTF-16), and each fault refused with its line.
#include "exchange/preview.h"
#include "exchange/vcardreader.h"

#include <QStringEncoder>
#include <QTest>

using namespace cmhost::exchange;

namespace {
// Fixes the format to vCard, so inputs that don't begin like a card, such as " FN:A" or "hello",
// still reach the vCard reader and get its errors.
ImportPreview read(const QByteArray &bytes)
{
    ReadOptions options;
    options.format = Format::VCard;
    return previewImport(bytes, options, DuplicateIndex{}, 100);
}

QByteArray card(const QByteArray &version, const QByteArray &body)
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}
} // namespace

class TestVCard : public QObject {
    Q_OBJECT

private slots:
    // Each row is a file with one card, the field to look at and the decoded text expected there.
    void valuesAreDecoded_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // Unfolding removes the line break and one white-space character after it: "Anna Ber" and
        // "gström" join without a gap.
        QTest::newRow("folded with a space") << card("3.0", "FN:Anna Ber\r\n gström\r\n") << "name"
                                             << "Anna Bergström";
        QTest::newRow("folded with a tab") << card("4.0", "NOTE:one\r\n\ttwo\r\n") << "notes"
                                           << "onetwo";
        // Two spaces follow the break: the first marks the fold, the second is text, which gives
        // "one two". The row above has one tab and gives "onetwo".
        QTest::newRow("folded, LF only") << card("4.0", "NOTE:one\n  two\n").replace("\r\n", "\n") << "notes"
                                         << "one two";
        // The bytes read a\, b\; c\\d\ne\Nf once the C++ escapes are resolved. Both \n and \N
        // become a line break, and the double backslash becomes one.
        QTest::newRow("escapes") << card("3.0", "NOTE:a\\, b\\; c\\\\d\\ne\\Nf\r\n") << "notes"
                                 << "a, b; c\\d\ne\nf";
        // A backslash before a character that has no escape, here t, is kept, so a Windows path
        // survives.
        QTest::newRow("a backslash that escapes nothing") << card("3.0", "NOTE:C:\\temp\r\n") << "notes"
                                                          << "C:\\temp";
        QTest::newRow("an escaped colon in a URL")
            << card("3.0", "URL:https\\://a.example/x\r\n") << "web-page"
            << "https://a.example/x";
        // Splitting has to respect the escape: cutting at every semicolon would give "Smith" as
        // last name and "Jones" as first name.
        QTest::newRow("an escaped semicolon in N") << card("3.0", "N:Smith\\;Jones;Ann;;;\r\n") << "last-name"
                                                   << "Smith;Jones";
        // Quoted-printable yields bytes, and the character set then turns them into text. C3 BC is
        // ü in UTF-8; the next row reaches the same ü from the single byte FC in ISO-8859-1.
        QTest::newRow("QP with CHARSET=UTF-8")
            << card("2.1", "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen\r\n") << "name"
            << "Jürgen";
        QTest::newRow("QP with CHARSET=ISO-8859-1")
            << card("2.1", "FN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=FCrgen\r\n") << "name"
            << "Jürgen";
        QTest::newRow("QP, bare parameter") << card("2.1", "NOTE;QUOTED-PRINTABLE:a=3Db\r\n") << "notes"
                                            << "a=b";
        // An = at the end of a line joins it to the next without a break. The spaces before the =
        // are text and keep the words apart.
        QTest::newRow("QP soft line breaks")
            << card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:one =\r\ntwo =\r\nthree\r\n") << "notes"
            << "one two three";
        // The encoded pair 0D 0A ends up as a single line feed in the field.
        QTest::newRow("QP line break CRLF")
            << card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:a=0D=0Ab\r\n") << "notes"
            << "a\nb";
        // Byte 80 is the euro sign in windows-1252. In these literals a hex escape runs on over
        // following hex digits, so what comes after it must not be one.
        QTest::newRow("8-bit CHARSET=windows-1252")
            << card("2.1", "FN;CHARSET=windows-1252:\x80 Caf\xe9\r\n") << "name"
            << "€ Café";
        // E9 followed by a line end is not valid UTF-8, so the value is read as Windows-1252. That
        // is a warning, and the preview stays ok().
        QTest::newRow("not UTF-8, no CHARSET") << card("3.0", "FN:Caf\xe9\r\n") << "name"
                                               << "Café";
        // Found by the fuzzer: a character set whose decoder leaves half a surrogate pair.
        QTest::newRow("UTF-7 that leaves half a pair")
            << card("2.1", "FN;CHARSET=UTF-7:+234 803\r\n") << "name" << QString(QChar(QChar::ReplacementCharacter)) + " 803";
        QTest::newRow("grouped property") << card("3.0", "item1.EMAIL;type=INTERNET:a@b.example\r\n"
                                                         "item1.X-ABLabel:_$!<Other>!$_\r\n")
                                          << "email"
                                          << "a@b.example";
        // The colon inside the quoted LABEL must not end the parameters; if it did, the value
        // would begin in the middle of the label.
        QTest::newRow("quoted parameter with a colon")
            << card("4.0", "ADR;LABEL=\"x: y\";TYPE=work:;;Main St 1;Town;;;\r\n") << "address1"
            << "Main St 1";
        // The lower PREF number is preferred, so the second line in the file supplies the e-mail.
        QTest::newRow("PREF=1 wins over order")
            << card("4.0", "EMAIL;PREF=2:second@x.example\r\nEMAIL;PREF=1:first@x.example\r\n") << "email"
            << "first@x.example";
        QTest::newRow("TYPE=pref wins over order")
            << card("3.0", "EMAIL:other@x.example\r\nEMAIL;TYPE=INTERNET,PREF:pref@x.example\r\n") << "email"
            << "pref@x.example";
        // Found by the fuzzer: an empty extension is none.
        QTest::newRow("tel: URI with an empty extension")
            << card("4.0", "TEL;VALUE=uri:tel:+1-555-0100;ext=\r\n") << "phone" << "+1-555-0100";
        // The quoted list counts as two types, voice and cell, and cell decides the field.
        QTest::newRow("TYPE list in quotes") << card("4.0", "TEL;TYPE=\"voice,cell\":123\r\n") << "mobile"
                                             << "123";
        // Repeated TYPE parameters add up, and FAX outweighs WORK: the number must not land in
        // phone.
        QTest::newRow("fax") << card("3.0", "TEL;TYPE=WORK;TYPE=FAX:555\r\n") << "fax"
                             << "555";
        QTest::newRow("home, not fax") << card("3.0", "TEL;TYPE=HOME:556\r\n") << "home-phone"
                                       << "556";
        // N lists family, given, additional names, prefix and suffix. The display name is put
        // together in the order prefix, given, additional, family, suffix.
        QTest::newRow("name from N when no FN") << card("2.1", "N:Okafor;Adaeze;Ngozi;Dr.;Jr.\r\n") << "name"
                                                << "Dr. Adaeze Ngozi Okafor Jr.";
        // Four street lines meet three address fields, so the last field takes what is left over,
        // joined with a comma.
        QTest::newRow("street with more than three lines")
            << card("3.0", "ADR:;;a\\nb\\nc\\nd;Town;;;\r\n") << "address3"
            << "c, d";
        QTest::newRow("extended address after the street")
            << card("3.0", "ADR:;Suite 5;1 Main St;Town;;;\r\n") << "address2"
            << "Suite 5";
        // Notes can be merged, with a blank line between them, whereas a second address is left
        // out with a warning.
        QTest::newRow("two notes") << card("3.0", "NOTE:one\r\nNOTE:two\r\n") << "notes"
                                   << "one\n\ntwo";
        QTest::newRow("lower-case names")
            << QByteArray("begin:vcard\r\nversion:3.0\r\nfn:Low\r\nend:vcard\r\n") << "name"
            << "Low";
        QTest::newRow("KIND:org is a company") << card("4.0", "KIND:org\r\nFN:Acme\r\n") << "company"
                                               << "Acme";
        QTest::newRow("no VERSION") << QByteArray("BEGIN:VCARD\r\nFN:Anon\r\nEND:VCARD\r\n") << "name"
                                    << "Anon";
    }

    void valuesAreDecoded()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QString, value);
        const ImportPreview p = read(file);
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(p.count, 1);
        // fieldNamed is dereferenced directly, so the field column may hold only names it knows.
        // front() relies on the count checked just above.
        QCOMPARE(p.first.front().value(*fieldNamed(field)), value);
    }

    // A 2.1 base64 photo whose lines are not folded runs to a blank line; what follows it is read.
    void unfoldedBase64IsPassedOver()
    {
        // AwQF and BgcI have no leading space and no colon. Read as ordinary lines they would be
        // faults, so the reader must stay in the photo until the blank line and then take up TEL
        // again.
        const QByteArray file =
            card("2.1", "FN:Before\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:AAEC\r\nAwQF\r\nBgcI\r\n\r\n"
                        "TEL;CELL:777\r\n");
        const ImportPreview p = read(file);
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(p.first.front().value(Field::MobilePhone), QStringLiteral("777"));
    }

    void fileShapes_data()
    {
        // The two cards differ in version, so each shape also shows that one file may mix them.
        const QByteArray two = card("3.0", "FN:One\r\n") + card("4.0", "FN:Two\r\n");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("CRLF") << two;
        // replace changes the array in place, so it works on a copy and leaves two intact for the
        // rows below.
        QTest::newRow("LF") << QByteArray(two).replace("\r\n", "\n");
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + two;
        QTest::newRow("blank lines between cards")
            << card("3.0", "FN:One\r\n") + "\r\n\r\n" + card("4.0", "FN:Two\r\n");
        // An encoder keeps state and writes the mark only at the start of its output, so each byte
        // order gets its own. Its call returns a proxy; QByteArray(...) turns that into the type
        // the column expects.
        QStringEncoder utf16le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 with a byte-order mark") << QByteArray(utf16le(QString::fromUtf8(two)));
        QStringEncoder utf16be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 big-endian") << QByteArray(utf16be(QString::fromUtf8(two)));
    }

    void fileShapes()
    {
        QFETCH(QByteArray, file);
        const ImportPreview p = read(file);
        QVERIFY2(p.ok(), qPrintable(p.problems.firstError()));
        QCOMPARE(p.count, 2);
        QCOMPARE(p.first[0].value(Field::Name), QStringLiteral("One"));
        QCOMPARE(p.first[1].value(Field::Name), QStringLiteral("Two"));
    }

    void faultsAreRefusedWithTheirLine_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("error");
        QTest::newRow("no colon") << card("3.0", "FN:A\r\nBuilding C\r\n")
                                  << "line 4: no colon (':') between a property's name and its value";
        QTest::newRow("text before the card")
            << "hello\r\n" + card("3.0", "FN:A\r\n")
            << "line 1: no colon (':') between a property's name and its value";
        QTest::newRow("a property outside a card")
            << card("3.0", "FN:A\r\n") + "NOTE:loose\r\n"
            << "line 5: a property outside a card (BEGIN:VCARD ... END:VCARD)";
        QTest::newRow("no END") << card("3.0", "FN:A\r\n") + "BEGIN:VCARD\r\nFN:B\r\n"
                                << "line 5: the card that begins here has no END:VCARD";
        QTest::newRow("BEGIN inside a card")
            << QByteArray("BEGIN:VCARD\r\nFN:A\r\n") + card("3.0", "FN:B\r\n")
            << "line 1: the card that begins here has no END:VCARD before the next "
               "BEGIN:VCARD (line 3)";
        QTest::newRow("END with no BEGIN")
            << "END:VCARD\r\n" + card("3.0", "FN:A\r\n") << "line 1: END:VCARD with no BEGIN:VCARD before it";
        QTest::newRow("unknown version")
            << card("5.0", "FN:A\r\n") << "line 2: vCard version \"5.0\": cmhost reads 2.1, 3.0 and 4.0";
        QTest::newRow("bad property name")
            << card("3.0", "F N:A\r\n") << "line 3: \"F N\" is not a property name";
        QTest::newRow("empty group") << card("3.0", ".EMAIL:a@b\r\n")
                                     << "line 3: \".EMAIL\" is not a property name";
        // The fault lies in the value, yet it carries the line of its property and refuses the
        // file, unlike an unknown character set, which is a warning.
        QTest::newRow("broken quoted-printable")
            << card("2.1", "NOTE;ENCODING=QUOTED-PRINTABLE:a=ZZb\r\n")
            << "line 3: \"=ZZ\" is not quoted-printable (an '=' needs two hexadecimal digits)";
        QTest::newRow("a fold with nothing before it")
            << " FN:A\r\n" + card("3.0", "FN:A\r\n")
            << "line 1: a folded line (it begins with a space) with no "
               "property before it";
    }

    void faultsAreRefusedWithTheirLine()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, error);
        const ImportPreview p = read(file);
        QVERIFY(!p.ok());
        QCOMPARE(p.problems.firstError(), error);
    }

    // Every fault of a file is found in one pass, each with its line.
    void everyFaultIsReported()
    {
        // Each card has five lines, so the faults are at 4 and at 5 + 4 = 9.
        const QByteArray file = card("3.0", "FN:A\r\nbad one\r\n") + card("3.0", "FN:B\r\nbad two\r\n");
        const ImportPreview p = read(file);
        // errorCount counts both faults, although the list merges those with the same text into
        // one entry that names both lines.
        QCOMPARE(p.problems.errorCount(), 2);
        QCOMPARE(p.problems.list().front().describe(),
                 QStringLiteral("lines 4 and 9: no colon (':') between a property's name and its value"));
    }

    // What the file says that cmhost has no field for is named, and so is
    // what is read in a way the user should know.
    void warnings_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("warning");
        // This row and the next show the two fallbacks: an unknown character set is read as UTF-8,
        // and bytes that are not UTF-8 as Windows-1252.
        QTest::newRow("unknown character set")
            << card("2.1", "FN;CHARSET=X-NOTHING:Ann\r\n")
            << "line 3: the character set \"X-NOTHING\" is unknown; read as UTF-8";
        QTest::newRow("not UTF-8") << card("3.0", "FN:Caf\xe9\r\n")
                                   << "line 3: not UTF-8; read as Windows-1252";
        QTest::newRow("second address") << card("3.0", "ADR:;;1 A St;X;;;\r\nADR:;;2 B St;Y;;;\r\n")
                                        << "line 4: another address has no field; left out";
        QTest::newRow("second mobile") << card("3.0", "TEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\n")
                                       << "line 4: another mobile phone number has no field; left out";
        // The line given is that of BEGIN:VCARD, since the warning concerns the card as a whole
        // and not its X-FOO property.
        QTest::newRow("nothing kept")
            << card("3.0", "X-FOO:bar\r\n") << "line 1: a card with nothing cmhost keeps; left out";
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
        // The list is searched, not compared whole, so a row may produce further warnings; on
        // failure all that were found are printed.
        QVERIFY2(found.contains(warning), qPrintable(found.join(QLatin1String(" | "))));
    }

    void componentsSplitOnlyAtUnescapedSemicolons()
    {
        QCOMPARE(components(u"a;b\\;c;;d\\\\"), (QStringList{"a", "b;c", "", "d\\"}));
        // A lone backslash at the end has nothing to escape and stays in the text.
        QCOMPARE(components(u"trailing\\"), QStringList{"trailing\\"});
    }
};

QTEST_GUILESS_MAIN(TestVCard)
#include "tst_vcard.moc"
