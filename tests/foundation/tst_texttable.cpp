// The string table built into the executable, and text(k).
#include "automation/error.h"
#include "texts/maker.h"
#include "texts/texttable.h"

#include <QtTest>

using automation::AutomationError;
using texts::StringTable;

// Checks the built-in string table entry by entry, then the lookup that adds a base and an offset
// to get an entry's id, then the parser on a small text of its own. Qt Test runs the private slots
// in the order they are declared. A slot whose name ends in _data fills the rows for the slot of
// the same name without that ending, which then runs once for each row. The tests of the built-in
// table only read it, so none depends on another having run.
class TestTextTable : public QObject {
    Q_OBJECT
private slots:
    void entries_data();
    void entries();
    void holdsExactlyTheTwoBlocks();
    void supportAddressInTextZero();
    void sumIsSixteenBitSigned_data();
    void sumIsSixteenBitSigned();
    void parseKeepsTextsAsStored();
};

// Every entry of both blocks, by id, exactly as stored: spaces before "?",
// "!" and ":", the "&" of access keys, quotation marks, the empty text 37.
void TestTextTable::entries_data()
{
    // Each row streams its values in the order of these columns, and QFETCH in entries() asks for
    // them by the same names and types. Renaming a column or changing its type here has to be
    // matched there, or the fetch fails when the test runs.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");
    // Rows 100 and 200 take the address from this constant, so they follow a change of it without
    // an edit here.
    const QString mail = QString::fromStdU16String(maker::supportEmail);
    // clang-format off
    QTest::newRow("100") << 100 << "Please contact " + mail + " with this error message.";
    // The row's name is the id as text, so a failure names the entry, and one row can be run alone
    // by adding it to the slot's name, as in entries:101.
    QTest::newRow("101") << 101 << QStringLiteral("&OK");
    QTest::newRow("102") << 102 << QStringLiteral("&Cancel");
    QTest::newRow("103") << 103 << QStringLiteral("&Options");
    QTest::newRow("104") << 104 << QStringLiteral("&Help");
    QTest::newRow("105") << 105 << QStringLiteral("About");
    QTest::newRow("106") << 106 << QStringLiteral("Acti&vity type");
    QTest::newRow("107") << 107 << QStringLiteral("Regarding");
    QTest::newRow("108") << 108 << QStringLiteral("Completed");
    QTest::newRow("109") << 109 << QStringLiteral("Attempted");
    QTest::newRow("110") << 110 << QStringLiteral("Received call");
    QTest::newRow("111") << 111 << QStringLiteral("Left message");
    QTest::newRow("112") << 112 << QStringLiteral("&Date");
    QTest::newRow("113") << 113 << QStringLiteral("&Time");
    QTest::newRow("114") << 114 << QStringLiteral("Record History for");
    QTest::newRow("115") << 115 << QStringLiteral("Current contact");
    QTest::newRow("116") << 116 << QStringLiteral("Current lookup");
    QTest::newRow("117") << 117 << QStringLiteral("All contacts");
    QTest::newRow("118") << 118 << QStringLiteral("Record manager");
    QTest::newRow("119") << 119 << QStringLiteral("Browse");
    QTest::newRow("120") << 120 << QStringLiteral("Location of the attachment");
    QTest::newRow("121") << 121 << QStringLiteral("Received calls");
    QTest::newRow("122") << 122 << QStringLiteral("Integrate with ACT!");
    QTest::newRow("123") << 123 << QStringLiteral("Call");
    QTest::newRow("124") << 124 << QStringLiteral("Meeting");
    QTest::newRow("125") << 125 << QStringLiteral("To-do");
    QTest::newRow("126") << 126 << QStringLiteral("Note");
    QTest::newRow("127") << 127 << QStringLiteral("Letter");
    QTest::newRow("128") << 128 << QStringLiteral("Fax");
    QTest::newRow("129") << 129 << QStringLiteral("Attachment");
    QTest::newRow("130") << 130 << QStringLiteral("Results");
    QTest::newRow("131") << 131 << QStringLiteral("Held");
    QTest::newRow("132") << 132 << QStringLiteral("Not held");
    QTest::newRow("133") << 133 << QStringLiteral("Done");
    QTest::newRow("134") << 134 << QStringLiteral("Not done");
    QTest::newRow("135") << 135 << QStringLiteral("Sent");
    QTest::newRow("136") << 136 << QStringLiteral("More at");
    QTest::newRow("137") << 137 << QStringLiteral("");
    QTest::newRow("138") << 138 << QStringLiteral("Problem ? Suggestion ? E-mail us at :");
    QTest::newRow("139") << 139 << QStringLiteral("Please run ACT! before running");
    QTest::newRow("140") << 140 << QStringLiteral("Problem registering ACT! event.");
    QTest::newRow("141") << 141 << QStringLiteral("Please run actreg.exe in your ACT! folder and try again.");
    QTest::newRow("142") << 142 << QStringLiteral("Please open a database BEFORE running");
    QTest::newRow("143") << 143 << QStringLiteral("Please note that");
    QTest::newRow("144") << 144 << QStringLiteral("record is locked and cannot be processed at this time");
    QTest::newRow("145") << 145 << QStringLiteral("Contact locked");
    QTest::newRow("146") << 146 << QStringLiteral("B&renlow Free Add-Ons for ACT!");
    QTest::newRow("147") << 147 << QStringLiteral("You need to select an Attachment!");
    QTest::newRow("148") << 148 << QStringLiteral("No attachment selected");
    QTest::newRow("149") << 149 << QStringLiteral("You are trying to record History in the future! Please change the date or time.");
    QTest::newRow("150") << 150 << QStringLiteral("Problem with Date/Time");
    QTest::newRow("151") << 151 << QStringLiteral("Launch options");
    QTest::newRow("152") << 152 << QStringLiteral("Remove icon from the Contact Toolbars");
    QTest::newRow("153") << 153 << QStringLiteral("Add icon to the Contact Toolbars");
    QTest::newRow("154") << 154 << QStringLiteral("&Close");
    QTest::newRow("155") << 155 << QStringLiteral("Remove item from the Tools menu");
    QTest::newRow("156") << 156 << QStringLiteral("Add item to the Tools menu");
    QTest::newRow("157") << 157 << QStringLiteral("You need to re-start ACT! for the changes to take effect!");
    QTest::newRow("158") << 158 << QStringLiteral("Do you want to re-start it now?");
    QTest::newRow("159") << 159 << QStringLiteral("Operation failed. You will have to add/remove the command manually.");
    QTest::newRow("160") << 160 << QStringLiteral("Click to launch");
    QTest::newRow("161") << 161 << QStringLiteral("If you enter a Received Call in ACT!, the \"Last Reach\" field, under the Status tab, does not get updated.");
    QTest::newRow("162") << 162 << QStringLiteral("If you wish to have the \"Last Reach\" field be automatically updated for Received Calls (so that it becomes more like a \"Last Contact\" field), check the box below.");
    QTest::newRow("163") << 163 << QStringLiteral("Received Calls should update the \"Last Reach\" system field.");
    QTest::newRow("164") << 164 << QStringLiteral("An instance of this program is already running !");
    QTest::newRow("165") << 165 << QStringLiteral("E-mail");
    // The second block numbers its texts 100 higher than the first: "&Cancel" is 102 and
    // "&Annuler" is 202, both at offset 2. Rows with accented letters go through fromUtf8, which
    // reads the literal as UTF-8 bytes, so this file has to stay saved in that encoding.
    QTest::newRow("200") << 200 << QString::fromUtf8("Merci d'envoyer ce message d'erreur à ") + mail;
    QTest::newRow("201") << 201 << QStringLiteral("&OK");
    QTest::newRow("202") << 202 << QStringLiteral("&Annuler");
    QTest::newRow("203") << 203 << QStringLiteral("&Options");
    QTest::newRow("204") << 204 << QStringLiteral("&Aide");
    QTest::newRow("205") << 205 << QString::fromUtf8("&À propos de...");
    QTest::newRow("206") << 206 << QString::fromUtf8("Type d'activité");
    QTest::newRow("207") << 207 << QStringLiteral("Concernant");
    QTest::newRow("208") << 208 << QString::fromUtf8("Achevé");
    QTest::newRow("209") << 209 << QString::fromUtf8("Tenté");
    QTest::newRow("210") << 210 << QString::fromUtf8("Appel reçu");
    QTest::newRow("211") << 211 << QString::fromUtf8("Laissé un message");
    QTest::newRow("212") << 212 << QStringLiteral("&Date");
    QTest::newRow("213") << 213 << QStringLiteral("&Heure");
    QTest::newRow("214") << 214 << QStringLiteral("Enregistrer pour");
    QTest::newRow("215") << 215 << QStringLiteral("Contact actif");
    QTest::newRow("216") << 216 << QStringLiteral("Consultation active");
    QTest::newRow("217") << 217 << QStringLiteral("Tous les contacts");
    QTest::newRow("218") << 218 << QStringLiteral("Resp. de l'enregistrement");
    QTest::newRow("219") << 219 << QStringLiteral("Parcourir");
    QTest::newRow("220") << 220 << QString::fromUtf8("Chemin d'accès de la pièce jointe");
    QTest::newRow("221") << 221 << QString::fromUtf8("Appels reçus");
    QTest::newRow("222") << 222 << QString::fromUtf8("Intégrer à ACT!");
    QTest::newRow("223") << 223 << QStringLiteral("Appel");
    QTest::newRow("224") << 224 << QStringLiteral("Rendez-vous");
    QTest::newRow("225") << 225 << QString::fromUtf8("Chose à faire");
    QTest::newRow("226") << 226 << QStringLiteral("Note");
    QTest::newRow("227") << 227 << QStringLiteral("Lettre");
    QTest::newRow("228") << 228 << QString::fromUtf8("Télécopie");
    QTest::newRow("229") << 229 << QString::fromUtf8("Pièce jointe");
    QTest::newRow("230") << 230 << QString::fromUtf8("Résultats");
    QTest::newRow("231") << 231 << QString::fromUtf8("Honoré");
    QTest::newRow("232") << 232 << QString::fromUtf8("Non honoré");
    QTest::newRow("233") << 233 << QStringLiteral("Fait");
    QTest::newRow("234") << 234 << QStringLiteral("Pas fait");
    QTest::newRow("235") << 235 << QString::fromUtf8("Envoyé");
    QTest::newRow("236") << 236 << QStringLiteral("Autres utilitaires sur");
    QTest::newRow("237") << 237 << QStringLiteral("");
    QTest::newRow("238") << 238 << QString::fromUtf8("Problème ? Suggestion ? Contactez-nous à :");
    QTest::newRow("239") << 239 << QString::fromUtf8("S.V.P. démarrez ACT! avant de lancer");
    QTest::newRow("240") << 240 << QString::fromUtf8("Problème d'enregistrement d'événements ACT!");
    QTest::newRow("241") << 241 << QString::fromUtf8("S.V.P. lancez actreg.exe qui se trouve dans le répertoire de ACT! et essayer de nouveau.");
    QTest::newRow("242") << 242 << QString::fromUtf8("S.V.P. ouvrez une base de données avant de lancer");
    QTest::newRow("243") << 243 << QStringLiteral("Veuillez notez que");
    QTest::newRow("244") << 244 << QString::fromUtf8("l'enregistrement est verrouillé et ne peut être modifié tout de suite.");
    QTest::newRow("245") << 245 << QString::fromUtf8("Enregistrement verrouillé");
    QTest::newRow("246") << 246 << QStringLiteral("Utilitaires B&renlow gratuits");
    QTest::newRow("247") << 247 << QString::fromUtf8("Vous devez sélectionner une pièce jointe!");
    QTest::newRow("248") << 248 << QString::fromUtf8("Aucun pièce jointe sélectionnée");
    QTest::newRow("249") << 249 << QStringLiteral("Vous essayez d'enregistrer dans le futur!");
    QTest::newRow("250") << 250 << QString::fromUtf8("Problème de date ou d'heure");
    QTest::newRow("251") << 251 << QStringLiteral("Options de lancement");
    QTest::newRow("252") << 252 << QString::fromUtf8("Enlever l'icône des barres d'outils");
    QTest::newRow("253") << 253 << QString::fromUtf8("Ajouter une icône aux barres d'outils");
    QTest::newRow("254") << 254 << QStringLiteral("&Fermer");
    QTest::newRow("255") << 255 << QString::fromUtf8("Enlever l'entrée dans le menu Outils");
    QTest::newRow("256") << 256 << QString::fromUtf8("Ajouter une entrée au menu Outils");
    QTest::newRow("257") << 257 << QString::fromUtf8("Vous devez redémarrer ACT! pour que les changements soient pris en compte.");
    QTest::newRow("258") << 258 << QString::fromUtf8("Voulez-vous redémarrer maintenant?");
    QTest::newRow("259") << 259 << QString::fromUtf8("Échec de l'opération. Vous devrez ajouter ou enlever l'élément manuellement.");
    QTest::newRow("260") << 260 << QString::fromUtf8("Cliquez pour démarrer");
    QTest::newRow("261") << 261 << QString::fromUtf8("Si vous entrez un appel reçu dans ACT!, le champ \"Dernier contact\" sous l'onglet \"Etat\" n'est pas mis à jour.");
    QTest::newRow("262") << 262 << QString::fromUtf8("Si vous désirez que le champ soit mis à jour pour les appels reçus, cochez la case ci-dessous.");
    QTest::newRow("263") << 263 << QString::fromUtf8("Champ \"Dernier contact\" mis à jour lors d'un appel reçu");
    QTest::newRow("264") << 264 << QString::fromUtf8("Une copie de ce programme est déjà en marche !");
    QTest::newRow("265") << 265 << QStringLiteral("E-mail");
    // clang-format on
}

// Looks up each row's text twice, once directly by id and once through base and offset, so the two
// ways into the table cannot drift apart unnoticed.
void TestTextTable::entries()
{
    QFETCH(int, id);
    QFETCH(QString, expected);
    const auto text = StringTable::builtIn().find(id);
    // Presence is checked apart from content, because an entry may hold an empty text. A failing
    // QVERIFY leaves the function, so the dereference below is not reached for an id that is not
    // found.
    QVERIFY(text);
    // The comparison is exact, with no trimming or folding of case: a text changed in the table,
    // even by one space, has to be changed in its row as well.
    QCOMPARE(*text, expected);
    // text(k) with the base of its block gives the same text.
    const int base = id < 200 ? 100 : 200;
    // The base chosen above leaves an offset of 0 to 65: id 165 becomes 100 and 65, id 237 becomes
    // 200 and 37. All these values fit in sixteen bits, so the casts lose nothing.
    QCOMPARE(texts::lookup(StringTable::builtIn(), std::int16_t(base), std::int16_t(id - base)), expected);
}

// Catches what entries() cannot: an entry added to the table without a row there. The closing loop
// passes base 0, so that the offset is the id itself, and expects an error for the ids just below
// and just above each block.
void TestTextTable::holdsExactlyTheTwoBlocks()
{
    const auto &entries = StringTable::builtIn().entries();
    QList<int> ids;
    // The ids are gathered in the order the table yields them and are not sorted here, so the
    // comparison below depends on that order too.
    for (const auto &[id, text] : entries)
        ids << id;
    QList<int> expected;
    // The bound is inclusive: 66 ids from 100 to 165, and the next loop adds 200 to 265 in the
    // same way. Adding a text at offset 66 means raising both bounds and changing the neighbours
    // 166 and 266 tested below.
    for (int k = 0; k <= 65; ++k)
        expected << 100 + k;
    for (int k = 0; k <= 65; ++k)
        expected << 200 + k;
    // Lists compare element by element, so a missing id, an extra one or one out of ascending
    // order fails here.
    QCOMPARE(ids, expected);
    // Neighbours of the blocks are absent, so text(k) outside 0..65 fails.
    for (int id : {99, 166, 199, 266})
        QVERIFY_THROWS_EXCEPTION(AutomationError, texts::lookup(StringTable::builtIn(), 0, std::int16_t(id)));
}

void TestTextTable::supportAddressInTextZero()
{
    const QString mail = QString::fromStdU16String(maker::supportEmail);
    // This comes before the table is searched for a reason: contains() and endsWith() are true for
    // an empty string, so an empty address would otherwise pass both checks below.
    QVERIFY(mail.endsWith(QLatin1String(".example")));
    QVERIFY(StringTable::builtIn().find(100)->contains(mail));
    // In text 200 the address comes last, while in text 100 more words follow it, hence endsWith()
    // here and only contains() above.
    QVERIFY(StringTable::builtIn().find(200)->endsWith(mail));
}

// Rows for sums at the edges of a signed sixteen-bit integer, whose range is -32768 to 32767, and
// for a sum within range that has no entry.
void TestTextTable::sumIsSixteenBitSigned_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("number"); // 0: no failure
    // 100 + 65 = 165, the last entry of the first block. The test compares a successful lookup
    // with the fixed text "E-mail", so another row with number 0 must lead to that same text or
    // bring a column for its own.
    QTest::newRow("english") << 100 << 65 << 0;
    // Each operand fits, but the sum 32768 is one above the largest value. The error must be
    // Overflow, not the one for an id without an entry.
    QTest::newRow("overflow above") << 32767 << 1 << int(automation::err::Overflow);
    // The same at the other end: -32768 - 1 = -32769, one below the smallest value.
    QTest::newRow("overflow below") << -32768 << -1 << int(automation::err::Overflow);
    // The sum 5 is in range but lies in neither block, so the lookup fails with error number 326
    // and not with Overflow.
    QTest::newRow("no entry at the base 0") << 0 << 5 << 326;
}

// One body serves rows that succeed and rows that fail: the number column tells which outcome is
// right, and each branch checks that it was the one expected.
void TestTextTable::sumIsSixteenBitSigned()
{
    QFETCH(int, base);
    QFETCH(int, k);
    QFETCH(int, number);
    try {
        // The casts come before the addition, so base and offset must each fit in sixteen bits by
        // themselves. A base of 40000 would wrap to -25536 here and test a different sum from the
        // one written in its row.
        const QString text = texts::lookup(StringTable::builtIn(), std::int16_t(base), std::int16_t(k));
        // Reached only when the lookup did not throw, so a row that expects an error fails here
        // instead of passing silently.
        QCOMPARE(number, 0);
        QCOMPARE(text, QStringLiteral("E-mail"));
    } catch (const AutomationError &e) {
        QCOMPARE(e.number(), number);
        // A failure must also carry a description, whichever error it is.
        QVERIFY(!e.description().empty());
    }
}

// Uses a table parsed from a literal, so the rules of the format are tested apart from the
// built-in texts.
void TestTextTable::parseKeepsTextsAsStored()
{
    // Four lines: a comment, an entry with spaces and a second tab in its text, an entry with
    // nothing after its tab, and a line that starts with a number but has no tab.
    const auto table = StringTable::parse("# a comment\n100\t  two spaces, a\ttab ?\n101\t\n102 no tab\n");
    // Only the first tab separates id from text. The two leading spaces, the later tab and the
    // space before the question mark all belong to the text.
    QCOMPARE(*table.find(100), QStringLiteral("  two spaces, a\ttab ?"));
    // QString() is a null string, which Qt compares equal to an empty one, so the check holds
    // whichever of the two the parser stores.
    QCOMPARE(*table.find(101), QString());
    // A number alone does not make an entry: without a tab the line yields none, and parsing still
    // returns the entries before it.
    QVERIFY(!table.find(102));
}

// Supplies main() with a QCoreApplication, so the test needs no display. The include below brings
// in the meta-object code that Q_OBJECT requires for a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTextTable)
#include "tst_texttable.moc"
