// cmhost import, export, recordings and undo from a shell: each sample file
// of the shapes real programs write brings its contacts with the right
// fields, a broken file is refused with its line and nothing written,
// contacts already there are reported and skipped or added, an export imports
// back to the same contacts in both formats, and a recording is taken back.
#include "cmhost.h"

#include "store/store.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace testing;

namespace {

// EXCHANGE_SAMPLES has to be a string literal macro, because it is joined to the "/" at compile
// time inside QStringLiteral.
QString sample(const char *name)
{
    return QStringLiteral(EXCHANGE_SAMPLES "/") + QLatin1String(name);
}

// The contacts of a database by name ("26"), each as its fields by ID.
QMap<QString, QJsonObject> contactsByName(CmHost &host)
{
    // Two contacts with the same name and company share one key, and the later one replaces the
    // earlier. The size of the map therefore counts distinct pairs, not contacts.
    QMap<QString, QJsonObject> byName;
    for (const QJsonValue &v : host.show(QStringLiteral("contacts")).array()) {
        const QJsonObject o = v.toObject();
        // The bar stays even when one side is empty, so a contact with only a company is found as
        // "|Harbour Lights" and one with only a name as "Ann Lee|".
        byName.insert(o.value(QStringLiteral("26")).toString() + QLatin1Char('|') +
                          o.value(QStringLiteral("25")).toString(),
                      o);
    }
    return byName;
}

// What a person keeps of each contact (not its ID, record manager or dates), sorted.
QStringList cards(CmHost &host)
{
    QStringList all;
    for (const QJsonValue &v : host.show(QStringLiteral("contacts")).array()) {
        QJsonObject o = v.toObject();
        // These fields can differ between two databases that hold the same person, so they have to
        // go before cards are compared as text.
        for (const char *drop : {"1", "6", "41", "42", "43", "44", "125"})
            o.remove(QLatin1String(drop));
        // QJsonObject keeps its keys in order, so equal fields give equal text whatever order they
        // were set in.
        all << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // Sorting makes the comparison independent of the order in which contacts were added. Equal
    // cards stay in the list as often as they occur, so a contact imported twice still shows.
    all.sort();
    return all;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name. The tests share no members: they make their own databases with CmHost, so they
// can run alone or in any order.
class TestContactsCommands : public QObject {
    Q_OBJECT

private slots:
    // A row gives a sample file, how many contacts it must bring, the key of one of them as
    // contactsByName() builds it, and one field of that contact by ID with the value expected
    // there.
    void eachSampleImports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("contact"); // name|company
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("phone 2.1") << sample("phone-2.1.vcf") << 3 << "Jürgen Müller|Bäckerei Müller GmbH"
                                   << "82"
                                   << "+49 151 2345678";
        QTest::newRow("address book 3.0") << sample("addressbook-3.0.vcf") << 2 << "|Harbour Lights"
                                          << "33"
                                          << "Ireland";
        QTest::newRow("server 4.0") << sample("server-4.0.vcf") << 2 << "Simone Ferrari|Castellan & Co"
                                    << "81"
                                    << "+39-02-555-0142 ext. 12";
        // The expected value holds both a line break and a comma, the two characters that would
        // split a CSV record if its quoting were not followed.
        QTest::newRow("webmail") << sample("webmail.csv") << 3 << "Farid Petrov|Harbour Lights"
                                 << "87"
                                 << "Two lines:\nfirst, then second";
        QTest::newRow("mail client") << sample("mailclient.csv") << 2 << "Olga Costa|Harbour Lights"
                                     << "85"
                                     << "olga.costa@example.pt";
    }

    void eachSampleImports()
    {
        QFETCH(QString, file);
        QFETCH(int, count);
        QFETCH(QString, contact);
        QFETCH(QString, field);
        QFETCH(QString, value);
        CmHost host;
        QVERIFY2(host.create(2, 1), qPrintable(host.lastError));
        QByteArray out, err;
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), file}, &out, &err), 0);
        // The text stops before the plural ending, so it matches whether the program writes
        // "contact" or "contacts".
        QVERIFY2(out.contains(QStringLiteral("Imported %1 contact").arg(count).toUtf8()), out.constData());
        const auto contacts = contactsByName(host);
        // The database starts with 2 contacts, so a file with 3 must lead to 5. As equal keys fall
        // together in the map, this also requires every name and company pair to be different.
        QCOMPARE(contacts.size(), 2 + count);
        // Checked before the value is read, because value() on a missing key gives an empty object
        // and the failure would then look like a wrong field. The message lists the keys that are
        // there.
        QVERIFY2(contacts.contains(contact), qPrintable(contacts.keys().join(QLatin1String(", "))));
        QCOMPARE(contacts.value(contact).value(field).toString(), value);
    }

    void aBrokenFileIsRefusedWholeWithItsLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("CSV without a closing quote")
            << QByteArray("Name,Notes\r\nA,x\r\nB,\"open\r\nC,y\r\n") << "bad.csv"
            << "line 3: a quoted field in the record that begins here has no closing quote";
        QTest::newRow("vCard without END")
            << QByteArray("BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:B\r\n") << "bad.vcf"
            << "line 4: the card that begins here has no END:VCARD";
        QTest::newRow("CSV with a fault after good records")
            << QByteArray("Name\r\nA\r\nB\r\nC\"\r\n") << "late.csv"
            << "line 4: a quote inside a field";
    }

    void aBrokenFileIsRefusedWholeWithItsLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, message);
        CmHost host;
        QVERIFY2(host.create(3, 1), qPrintable(host.lastError));
        const QString path = host.folder() + QLatin1Char('/') + name;
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        // Closing flushes the buffered bytes, so the import below reads the whole file.
        f.close();
        const QStringList before = cards(host);
        QByteArray out, err;
        // Contacts that are already there also end an import with exit code 1 when no choice is
        // given. Passing "add" rules that out, so the code here comes from the broken file.
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), path, QStringLiteral("--duplicates"),
                            QStringLiteral("add")},
                           &out, &err),
                 1);
        QVERIFY2(err.contains(message.toUtf8()), err.constData());
        QVERIFY2(err.contains("nothing was written"), err.constData());
        QCOMPARE(cards(host), before);
    }

    void contactsAlreadyThereAreReported()
    {
        CmHost host;
        QVERIFY2(host.create(2, 1), qPrintable(host.lastError));
        const QString file = sample("webmail.csv");
        // The first import finds none of its contacts there and brings 3, which makes 5 with the 2
        // of the new database.
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), file}), 0);
        QByteArray out, err;
        // Without a choice nothing is written, and the user is told which are there.
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), file}, &out, &err), 1);
        QVERIFY2(out.contains("Already there (3):"), out.constData());
        QVERIFY2(out.contains("line 7  Blue Heron Ltd: same e-mail address (orders@bluheron.example)"),
                 out.constData());
        QVERIFY2(err.contains("3 contacts are there already"), err.constData());
        QCOMPARE(cards(host).size(), 5);
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), file, QStringLiteral("--duplicates"),
                            QStringLiteral("skip")},
                           &out),
                 0);
        QVERIFY2(out.contains("Imported 0 contacts") && out.contains("3 already there skipped"),
                 out.constData());
        QCOMPARE(cards(host).size(), 5);
        // With "add" the same 3 contacts are written a second time, so 5 become 8.
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), file, QStringLiteral("--duplicates"),
                            QStringLiteral("add")}),
                 0);
        QCOMPARE(cards(host).size(), 8);
    }

    void aColumnMappedByHand()
    {
        CmHost host;
        QVERIFY2(host.create(1, 1), qPrintable(host.lastError));
        const QString path = host.folder() + QStringLiteral("/k.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,Kundennummer,Birthday\r\nAnn Lee,K-1,1990\r\n");
        f.close();
        QByteArray out;
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), path, QStringLiteral("--map"),
                            QStringLiteral("Kundennummer=notes"), QStringLiteral("--preview")},
                           &out),
                 0);
        // The preview must name the mapped column with its target and also the column that no
        // field takes, so that a user sees what would be lost.
        QVERIFY2(out.contains("Kundennummer -> Notes (1)") && out.contains("Birthday -> left out (1)"),
                 out.constData());
        QCOMPARE(cards(host).size(), 1); // a preview writes nothing
        QCOMPARE(host.exec({QStringLiteral("import"), host.file(), path, QStringLiteral("--map"),
                            QStringLiteral("Kundennummer=notes")}),
                 0);
        // The file has no company column, so the key ends with the bar. Field 87 is the notes
        // field that the mapping names.
        QCOMPARE(
            contactsByName(host).value(QStringLiteral("Ann Lee|")).value(QStringLiteral("87")).toString(),
            QStringLiteral("K-1"));
    }

    // Export then import gives the same contacts, in both formats, from each
    // kind of source.
    void exportImportsBack_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("source");
        // Each of the 2 formats gets 6 rows: one with an empty source, which exports the demo
        // contacts alone, and one for each of the 5 sample files.
        for (const char *format : {"vcf", "csv"}) {
            QTest::addRow("%s, demo contacts", format) << format << QString();
            for (const char *file :
                 {"phone-2.1.vcf", "addressbook-3.0.vcf", "server-4.0.vcf", "webmail.csv", "mailclient.csv"})
                QTest::addRow("%s, from %s", format, file) << format << sample(file);
        }
    }

    void exportImportsBack()
    {
        QFETCH(QString, format);
        QFETCH(QString, source);
        CmHost from, to;
        QVERIFY2(from.create(6, 1), qPrintable(from.lastError));
        QVERIFY2(to.create(1, 1), qPrintable(to.lastError));
        if (!source.isEmpty()) // (a demo contact has a sample's name and company)
            QCOMPARE(from.exec({QStringLiteral("import"), from.file(), source, QStringLiteral("--duplicates"),
                                QStringLiteral("add")}),
                     0);
        // No --format is passed to the export, so the ending of the file name is all that tells
        // the command which format to write.
        const QString file = from.folder() + QStringLiteral("/export.") + format;
        QCOMPARE(from.exec({QStringLiteral("export"), from.file(), QStringLiteral("contacts"),
                            QStringLiteral("-o"), file}),
                 0);
        // The one contact of the new database is one of the demo contacts: added all the same.
        QByteArray out, err;
        QCOMPARE(to.exec({QStringLiteral("import"), to.file(), file, QStringLiteral("--duplicates"),
                          QStringLiteral("add")},
                         &out, &err),
                 0);
        QStringList expected = cards(from), got = cards(to);
        // The new database's own demo contact is there besides them.
        const QStringList own = [&] {
            // A database created with the same arguments as the target gives the contact that the
            // target held before the import, which can no longer be told apart there.
            CmHost fresh;
            fresh.create(1, 1);
            return cards(fresh);
        }();
        // Only one copy may go, since the export can bring an equal card. Without a source the
        // target holds 1 + 6 = 7 cards, and the 6 left must equal the 6 exported.
        QVERIFY(got.removeOne(own.front()));
        QCOMPARE(got, expected);
        // Matching cards are not enough: the import must also read the program's own export
        // without reporting a problem.
        QVERIFY2(!out.contains("Problems:"), out.constData());
    }

    void historyIsExportedWithItsIsoDate()
    {
        CmHost host;
        QVERIFY2(host.create(3, 1), qPrintable(host.lastError));
        const QString contact = host.contactIds().at(2);
        {
            // The block ends the store's lifetime before the command opens the same file.
            auto store = cmhost::Store::open(host.file());
            cmhost::HistoryRow row;
            row.type = QStringLiteral("1");
            // The quotes and the comma make the export quote this field and double the quotes
            // inside it, which is the form checked below.
            row.regarding = QStringLiteral("Said \"yes\", then left");
            // The same moment as `when` below, written as month/day/year text. The export must
            // give both forms, side by side in their own columns.
            row.dateText = QStringLiteral("3/9/2024 10:30:00 AM");
            row.contactId = contact;
            row.manager = host.userIds().at(0);
            row.when = QStringLiteral("2024-03-09T10:30:00");
            store->addHistory(row);
        }
        QByteArray out;
        QCOMPARE(host.exec({QStringLiteral("export"), host.file(), QStringLiteral("history")}, &out), 0);
        const QList<QByteArray> lines = out.split('\n');
        // Guards the two index accesses that follow, the header line and the one record.
        QVERIFY(lines.size() >= 2);
        QVERIFY2(lines[0].contains(
                     "\"Contact ID\",\"Contact\",\"Type\",\"Regarding\",\"Date and time\",\"Date (ISO "
                     "8601)\""),
                 lines[0].constData());
        QVERIFY2(lines[1].contains(("\"" + contact + "\"").toUtf8()) &&
                     lines[1].contains("\"Said \"\"yes\"\", then left\"") &&
                     lines[1].contains("\"3/9/2024 10:30:00 AM\",\"2024-03-09T10:30:00\""),
                 lines[1].constData());
        QByteArray err;
        // History has no vCard form, so asking for one is refused as wrong usage with exit code 2.
        QCOMPARE(host.exec({QStringLiteral("export"), host.file(), QStringLiteral("history"),
                            QStringLiteral("--format"), QStringLiteral("vcf")},
                           &out, &err),
                 2);
    }

    void aRecordingIsListedAndTakenBack()
    {
        CmHost host;
        QVERIFY2(host.create(4, 1), qPrintable(host.lastError));
        const QStringList ids = host.contactIds();
        qint64 recording = 0;
        {
            auto store = cmhost::Store::open(host.file());
            // Written before the recording begins, so the undo has a known earlier value to return
            // to for this contact.
            store->setFields(ids[2], {{cmhost::field::LastReach, QStringLiteral("2024-01-01")}});
            recording = store->beginRecording(QStringLiteral("quorvane"), ids[0]);
            for (const QString &c : {ids[1], ids[2], ids[3]}) {
                // Passing the recording's number ties the write to it. The history row below
                // carries the same number, which is how the undo knows what to take back.
                store->setFields(c, {{cmhost::field::LastReach, QStringLiteral("2025-05-05")}}, cmhost::DateWrite::AsGiven, recording);
                cmhost::HistoryRow row;
                row.type = QStringLiteral("1");
                row.contactId = c;
                row.when = QStringLiteral("2025-05-05T10:00:00");
                row.recording = recording;
                store->addHistory(row);
            }
            store->endRecording(recording);
            // Changed again after the recording ended and without its number, so the undo must
            // leave this newer date alone.
            store->setFields(ids[3], {{cmhost::field::LastReach, QStringLiteral("2025-07-07")}});
        }
        QByteArray out;
        QCOMPARE(host.exec({QStringLiteral("recordings"), host.file(), QStringLiteral("--json")}, &out), 0);
        const QJsonArray list = QJsonDocument::fromJson(out).array();
        QCOMPARE(list.size(), 1);
        const QJsonObject r = list.at(0).toObject();
        // The number is a qint64, so it is read with toInteger() and not with toInt().
        QCOMPARE(r.value(QStringLiteral("id")).toInteger(), recording);
        QCOMPARE(r.value(QStringLiteral("program")).toString(), QStringLiteral("quorvane"));
        QCOMPARE(r.value(QStringLiteral("records")).toInt(), 3);
        QCOMPARE(r.value(QStringLiteral("advanced")).toInt(), 3);

        QCOMPARE(host.exec({QStringLiteral("undo"), host.file(), QString::number(recording)}, &out), 0);
        // Three dates were advanced but only two are put back, those of ids[1] and ids[2]. The
        // date of ids[3] no longer holds what the recording wrote.
        QVERIFY2(out.contains("3 history records and 0 attachments removed, 2 date fields put back"),
                 out.constData());
        // The field that was left as it is must be named to the user. Field 42 is the one written
        // above as LastReach.
        QVERIFY2(out.contains(QStringLiteral("contact %1  field 42").arg(ids[3]).toUtf8()), out.constData());
        QVERIFY(host.show(QStringLiteral("history")).array().isEmpty());
        const auto contacts = host.show(QStringLiteral("contacts")).array();
        // Reading by position relies on show listing the contacts in the same order as
        // contactIds().
        QCOMPARE(contacts.at(2).toObject().value(QStringLiteral("42")).toString(),
                 QStringLiteral("2024-01-01"));
        QCOMPARE(contacts.at(3).toObject().value(QStringLiteral("42")).toString(),
                 QStringLiteral("2025-07-07"));

        QByteArray err;
        // A recording can be taken back once. A repeat is a failure with exit code 1, while an
        // argument that is no number is wrong usage with exit code 2.
        QCOMPARE(host.exec({QStringLiteral("undo"), host.file(), QString::number(recording)}, &out, &err), 1);
        QVERIFY2(err.contains("taken back already"), err.constData());
        QCOMPARE(host.exec({QStringLiteral("undo"), host.file(), QStringLiteral("x")}, &out, &err), 2);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestContactsCommands)
#include "tst_contacts.moc"
