// cmhost's main window, offscreen, over the real store: what the user does in
// it is what the programs read through the automation objects, and what they
// store shows in it.
#include "faultvfs.h"
#include "hostwindow.h"
#include "testutil.h"

#include "model/errors.h"
#include "window/attachmenttable.h"
#include "window/contacttable.h"
#include "window/historytable.h"
#include "window/hostevents.h"

#include "automation/qt/convert.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <sqlite3.h>

using namespace automation;
using testing::errorOf;
using testing::HostWindow;

namespace {

QString str(const Variant &v)
{
    return qs(v.asText());
}

QString contactOf(HostWindow &f)
{
    return str(f.view().call(u"GetCurrentID"));
}

// A history record stored as a program stores it.
void record(HostWindow &f, const QString &contact, const QString &regarding)
{
    Object history = f.database().getObject(u"NoteHistory");
    std::vector<std::int16_t> fields{25, 26, 27, 29, 6};
    std::vector<std::u16string> values{u"1", us(regarding),
                                       us(dateTimeText(QDate(2024, 3, 9), QTime(10, 30, 0))), us(contact),
                                       us(f.ids.front())};
    history.call(u"Add");
    history.call(u"SetDataEx", Ref(fields), Ref(values));
    history.call(u"Update");
}

// A file attached to the contact the window shows, as a program attaches it.
void attach(HostWindow &f, const QString &name)
{
    QFile file(f.dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.close();
    std::u16string path = us(file.fileName());
    f.view().call(u"AttachFile", Ref(path));
}

QStringList lookupFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList ids;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith("cmhost lookup") && !line.startsWith("database "))
            ids << QString::fromUtf8(line);
    return ids;
}

// The access key of a text ("&File" -> 'F'), 0 when it has none.
QChar accessKey(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return {};
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    // The windows' settings (geometry) of this test's own, apart from other
    // tests' cmhost windows.
    QTemporaryDir config;
private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        // The databases' files, through a disk that a test may make fail.
        std::string error;
        QVERIFY2(faults::installFaultVfs("", &error), error.c_str());
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void selectingARowMakesTheContactCurrent();
    void theWindowFollowsAutomation();
    void lookupMadeInTheWindowIsWhatSaveCurrentLookupWrites_data();
    void lookupMadeInTheWindowIsWhatSaveCurrentLookupWrites();
    void nameSearchWithoutMatchKeepsTheLookup();
    void recordCommittedThroughAutomationAppearsInTheHistoryPane();
    void attachmentAppearsInTheAttachmentsPane();
    void panesKeepTheirPlaceAsRecordsArrive_data();
    void panesKeepTheirPlaceAsRecordsArrive();
    void contactThatCannotBeReadIsNotGone_data();
    void contactThatCannotBeReadIsNotGone();
    void contactFieldsStoredByAProgramShowInTheList();
    void heldContactIsRefusedToAutomationEdits();
    void closeRaisesTheCloseRequest();
    void openAnotherDatabase();
    void datesInTheUsersLocale_data();
    void datesInTheUsersLocale();
    void accessKeysAreUniqueAndAct();
    void geometryIsRemembered();
    void aLargeDatabaseIsReadOnlyAsShown();
};

void TestMainWindow::selectingARowMakesTheContactCurrent()
{
    HostWindow f;
    // The window opens on the user's own record, as the host does.
    QCOMPARE(f.contactList()->currentIndex().row(), 0);
    QCOMPARE(contactOf(f), f.ids[0]);

    f.clickRow(3);
    QCOMPARE(contactOf(f), f.ids[3]);
    QCOMPARE(f.host->currentContact().value_or(QString()), f.ids[3]);

    // The keyboard moves the current contact too.
    f.contactList()->setFocus();
    QTest::keyClick(f.contactList(), Qt::Key_Down);
    QCOMPARE(contactOf(f), f.ids[4]);
    QTest::keyClick(f.contactList(), Qt::Key_End);
    QCOMPARE(contactOf(f), f.ids.back());

    // The panes show the current contact's name.
    QTRY_VERIFY(f.w()
                    .findChild<QLabel *>("currentContact")
                    ->text()
                    .startsWith(f.host->store()->contact(f.ids.back())->name));
}

void TestMainWindow::theWindowFollowsAutomation()
{
    HostWindow f;
    Object view = f.view();
    std::u16string id = us(f.ids[5]);
    view.call(u"GoTo", Ref(id));
    QTRY_COMPARE(f.contactList()->currentIndex().row(), 5);

    // A lookup set through automation (as `ctl lookup` does) becomes the list.
    f.host->setLookup({f.ids[2], f.ids[7], f.ids[9]});
    QTRY_COMPARE(f.shownIds(), (QStringList{f.ids[2], f.ids[7], f.ids[9]}));
    QCOMPARE(f.contactList()->currentIndex().row(), 0);
    QCOMPARE(f.w().findChild<QLabel *>("lookupStatus")->text(), QStringLiteral("3 of 12 contacts"));

    view.call(u"MoveNext");
    QTRY_COMPARE(f.contactList()->currentIndex().row(), 1);
    view.call(u"LookupAll");
    QTRY_COMPARE(f.shownIds().size(), 12);
    QCOMPARE(f.contactList()->currentIndex().row(), 7); // LookupAll keeps the current contact
}

void TestMainWindow::lookupMadeInTheWindowIsWhatSaveCurrentLookupWrites_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("name");        // the name search's text
    QTest::addColumn<QList<int>>("expected"); // contact positions in database order
    QTest::newRow("selected rows, picked out of order") << "selected"
                                                        << "" << QList<int>{1, 4, 6};
    QTest::newRow("by name, in another case") << "name"
                                              << "AR" << QList<int>{};
    QTest::newRow("by name, accented") << "name"
                                       << "CHLOÉ" << QList<int>{};
    QTest::newRow("all contacts after a lookup") << "all"
                                                 << "" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    QTest::newRow("the previous lookup") << "previous"
                                         << "" << QList<int>{1, 4, 6};
}

void TestMainWindow::lookupMadeInTheWindowIsWhatSaveCurrentLookupWrites()
{
    QFETCH(QString, how);
    QFETCH(QString, name);
    QFETCH(QList<int>, expected);
    HostWindow f;
    QStringList want;
    for (int i : expected)
        want << f.ids[std::size_t(i)];

    if (how == QLatin1String("name")) {
        // The contacts whose name holds the text, in any case.
        for (const auto &c : f.host->store()->contacts())
            if (c.name.toLower().contains(name.toLower()))
                want << c.id;
        QVERIFY2(!want.isEmpty() && want.size() < 12, qPrintable(want.join(' ')));
        f.nameToFind = name;
        f.action("actionLookupByName")->trigger();
    } else {
        f.clickRow(6);
        f.clickRow(1, Qt::ControlModifier);
        f.clickRow(4, Qt::ControlModifier);
        QVERIFY(f.action("actionLookupSelected")->isEnabled());
        f.action("actionLookupSelected")->trigger();
        if (how == QLatin1String("all")) {
            f.action("actionLookupAll")->trigger();
        } else if (how == QLatin1String("previous")) {
            f.action("actionLookupAll")->trigger();
            QVERIFY(f.action("actionLookupPrevious")->isEnabled());
            f.action("actionLookupPrevious")->trigger();
        }
    }
    QCOMPARE(f.told, QStringList());
    QCOMPARE(f.shownIds(), want);
    QCOMPARE(f.w().findChild<QLabel *>("lookupStatus")->text(),
             QStringLiteral("%1 of 12 contacts").arg(want.size()));

    const QString path = f.dir.filePath(QStringLiteral("~currentLU.lku"));
    std::u16string p = us(path);
    f.app().call(u"SaveCurrentLookup", Text(p));
    QCOMPARE(lookupFile(path), want);
}

void TestMainWindow::nameSearchWithoutMatchKeepsTheLookup()
{
    HostWindow f;
    f.nameToFind = QStringLiteral("Zebedee");
    f.action("actionLookupByName")->trigger();
    QCOMPARE(f.told.size(), 1);
    QVERIFY2(f.told[0].contains(QStringLiteral("Zebedee")), qPrintable(f.told[0]));
    QCOMPARE(f.shownIds().size(), 12);
    QCOMPARE(f.host->lookup().ids.size(), std::size_t(12));

    f.nameToFind.reset(); // cancelled
    f.action("actionLookupByName")->trigger();
    QCOMPARE(f.told.size(), 1);
    QVERIFY(!f.host->hasPreviousLookup());
}

void TestMainWindow::recordCommittedThroughAutomationAppearsInTheHistoryPane()
{
    HostWindow f;
    f.clickRow(2);
    cmhost::HistoryTable *history = f.w().historyTable();
    QCOMPARE(history->rowCount(), 0);

    record(f, f.ids[2], QStringLiteral("Quarterly review\nwith the board"));
    QTRY_COMPARE(history->rowCount(), 1);
    QCOMPARE(history->data(history->index(0, cmhost::HistoryTable::Type)).toString(),
             QStringLiteral("Call completed"));
    QCOMPARE(history->data(history->index(0, cmhost::HistoryTable::Regarding)).toString(),
             QStringLiteral("Quarterly review / with the board"));
    QCOMPARE(history->data(history->index(0, cmhost::HistoryTable::Regarding), Qt::ToolTipRole).toString(),
             QStringLiteral("Quarterly review\nwith the board"));
    // The record manager by name.
    QCOMPARE(history->data(history->index(0, cmhost::HistoryTable::RecordManager)).toString(),
             f.host->store()->users().front().name);

    // Another contact's record is not this contact's history.
    record(f, f.ids[3], QStringLiteral("Elsewhere"));
    f.w().showHostNow();
    QCOMPARE(history->rowCount(), 1);
    f.clickRow(3);
    QCOMPARE(history->rowCount(), 1);
    QCOMPARE(history->data(history->index(0, cmhost::HistoryTable::Regarding)).toString(),
             QStringLiteral("Elsewhere"));
}

void TestMainWindow::attachmentAppearsInTheAttachmentsPane()
{
    HostWindow f;
    f.clickRow(1);
    QFile file(f.dir.filePath(QStringLiteral("price list.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(2048, 'x'));
    file.close();
    std::u16string path = us(file.fileName());
    f.view().call(u"AttachFile", Ref(path));
    cmhost::AttachmentTable *attachments = f.w().attachmentTable();
    QTRY_COMPARE(attachments->rowCount(), 1);
    QCOMPARE(attachments->data(attachments->index(0, cmhost::AttachmentTable::Name)).toString(),
             QStringLiteral("price list.pdf"));
    QCOMPARE(attachments->pathAt(0), file.fileName());

    // Opening a file that has gone since says so.
    QVERIFY(QFile::remove(file.fileName()));
    auto *pane = f.w().findChild<QTableView *>(QStringLiteral("attachmentList"));
    pane->setCurrentIndex(attachments->index(0, 0));
    QTest::keyClick(pane, Qt::Key_Return);
    QCOMPARE(f.told.size(), 1);
    QVERIFY2(f.told[0].contains(file.fileName()) && f.told[0].contains(QStringLiteral("no longer there")),
             qPrintable(f.told[0]));
}

void TestMainWindow::panesKeepTheirPlaceAsRecordsArrive_data()
{
    QTest::addColumn<QString>("pane");
    QTest::addColumn<int>("column"); // where a record's own text shows
    QTest::newRow("history") << "historyList" << int(cmhost::HistoryTable::Regarding);
    QTest::newRow("attachments") << "attachmentList" << int(cmhost::AttachmentTable::Name);
}

// A program stores records for the contact shown while its user reads one of
// them further down: the pane keeps the record picked and where it was
// scrolled to, and the new record comes in at the end.
void TestMainWindow::panesKeepTheirPlaceAsRecordsArrive()
{
    QFETCH(QString, pane);
    QFETCH(int, column);
    HostWindow f;
    f.clickRow(2);
    auto *view = f.w().findChild<QTableView *>(pane);
    QVERIFY(view);
    f.w().findChild<QTabWidget *>(QStringLiteral("panes"))->setCurrentWidget(view);
    auto add = [&](int i) {
        if (pane == QLatin1String("historyList"))
            record(f, f.ids[2], QStringLiteral("record %1").arg(i));
        else
            attach(f, QStringLiteral("record %1.txt").arg(i));
    };
    for (int i = 0; i < 40; ++i)
        add(i);
    f.w().showHostNow();
    QAbstractItemModel *model = view->model();
    QCOMPARE(model->rowCount(), 40);

    view->setCurrentIndex(model->index(20, column));
    view->scrollToBottom();
    const int scrolled = view->verticalScrollBar()->value();
    QVERIFY(scrolled > 0);

    add(40);
    f.w().showHostNow();
    QCOMPARE(model->rowCount(), 41);
    QVERIFY(model->data(model->index(40, column)).toString().startsWith(QStringLiteral("record 40")));
    QCOMPARE(view->currentIndex(), model->index(20, column));
    QVERIFY(model->data(view->currentIndex()).toString().startsWith(QStringLiteral("record 20")));
    QCOMPARE(view->selectionModel()->selectedRows(), QModelIndexList{model->index(20, 0)});
    QCOMPARE(view->verticalScrollBar()->value(), scrolled);

    // Another contact's records are a list of their own.
    f.clickRow(3);
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(!view->currentIndex().isValid());
}

void TestMainWindow::contactThatCannotBeReadIsNotGone_data()
{
    QTest::addColumn<bool>("gone"); // the contact was deleted; else the disk failed for a moment
    QTest::newRow("deleted by another program") << true;
    QTest::newRow("the disk fails for a moment") << false;
}

// A contact the list cannot read at the moment is not shown as gone, and is
// read again; one that was deleted is shown as gone.
void TestMainWindow::contactThatCannotBeReadIsNotGone()
{
    QFETCH(bool, gone);
    HostWindow f;
    cmhost::ContactTable *table = f.w().contactTable();
    const QModelIndex name = table->index(5, cmhost::ContactTable::Name);
    QCOMPARE(table->data(name).toString(), f.host->store()->contact(f.ids[5])->name);

    // Another program changes the file (which empties the store's cache).
    sqlite3 *other = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(f.file).constData(), &other), SQLITE_OK);
    sqlite3_stmt *change = nullptr;
    QCOMPARE(sqlite3_prepare_v2(other,
                                gone ? "DELETE FROM contacts WHERE id = ?1"
                                     : "UPDATE contacts SET name = 'Renamed Contact' WHERE id = ?1",
                                -1, &change, nullptr),
             SQLITE_OK);
    const QByteArray id = f.ids[5].toUtf8();
    sqlite3_bind_text(change, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(change), SQLITE_DONE);
    sqlite3_finalize(change);
    sqlite3_close(other);

    if (!gone)
        faults::failReads(true);
    f.host->changed(cmhost::Change::Contact, f.ids[5]);
    f.w().showHostNow();
    const QString shown = table->data(name).toString();
    const QString tip = table->data(name, Qt::ToolTipRole).toString();
    faults::failReads(false);
    if (gone) {
        QCOMPARE(shown, QStringLiteral("(no longer in the database)"));
        return;
    }
    QVERIFY2(!shown.contains(QStringLiteral("no longer")), qPrintable(shown));
    QVERIFY2(tip.contains(QStringLiteral("I/O error"), Qt::CaseInsensitive), qPrintable(tip));
    // The other rows of the list are not taken for gone either.
    QVERIFY(!table->data(table->index(4, cmhost::ContactTable::Name))
                 .toString()
                 .contains(QStringLiteral("no longer")));
    // Once the disk answers again, the list reads the contact anew.
    QTRY_COMPARE(table->data(name).toString(), QStringLiteral("Renamed Contact"));
    QCOMPARE(table->data(name, Qt::ToolTipRole), QVariant());
}

void TestMainWindow::contactFieldsStoredByAProgramShowInTheList()
{
    HostWindow f;
    cmhost::ContactTable *table = f.w().contactTable();
    const QModelIndex reach = table->index(5, cmhost::ContactTable::LastReach);
    // Read once (as the view shows it), then changed through the program's
    // own connection: Edit, Data, Update.
    table->data(reach);
    Object contact = f.database().getObject(u"Contact");
    std::u16string id = us(f.ids[5]);
    contact.call(u"GoTo", Ref(id));
    contact.call(u"Edit");
    std::u16string field = u"42";
    contact.put(u"Data", Ref(field), Variant::date(toAutomationDate(QDate(2031, 7, 4))));
    contact.call(u"Update");
    QTRY_COMPARE(table->data(reach).toString(), QLocale().toString(QDate(2031, 7, 4), QLocale::ShortFormat));
}

void TestMainWindow::heldContactIsRefusedToAutomationEdits()
{
    HostWindow f;
    f.clickRow(4);
    QVERIFY(f.action("actionHold")->isEnabled());
    QVERIFY(!f.action("actionRelease")->isEnabled());
    f.action("actionHold")->trigger();
    QVERIFY(!f.action("actionHold")->isEnabled());
    QVERIFY(f.action("actionRelease")->isEnabled());
    QCOMPARE(f.w().contactTable()->data(f.w().contactTable()->index(4, 0), Qt::ToolTipRole).toString(),
             QStringLiteral("Held by another user"));

    // The program's walk: Islocked, then Edit leaves it read-only.
    Object contact = f.database().getObject(u"Contact");
    std::u16string id = us(f.ids[4]);
    contact.call(u"GoTo", Ref(id));
    QVERIFY(contact.get(u"Islocked").asBool());
    contact.call(u"Edit");
    QCOMPARE(contact.get(u"LockLevel").toInt32(), 2);
    QCOMPARE(errorOf([&] { contact.call(u"Update"); }), cmhost::hosterr::NotEditing);
    // The contact view's SetField is refused as well.
    std::u16string field = u"42";
    QCOMPARE(errorOf([&] {
                 f.view().call(u"SetField", Ref(field), Variant::date(toAutomationDate(QDate(2030, 1, 1))));
             }),
             cmhost::hosterr::ContactLocked);
    QCOMPARE(f.host->store()->field(f.ids[4], 42).value_or(QStringLiteral("?")),
             f.host->store()->contact(f.ids[4])->dates[1]);

    f.action("actionRelease")->trigger();
    QVERIFY(!contact.get(u"Islocked").asBool());
    contact.call(u"Edit");
    QCOMPARE(contact.get(u"LockLevel").toInt32(), 1);

    // While a program edits the contact, the user cannot hold it: told why.
    f.action("actionHold")->trigger();
    QCOMPARE(f.told.size(), 1);
    QVERIFY(!f.host->heldByOtherUser(f.ids[4]));
}

void TestMainWindow::closeRaisesTheCloseRequest()
{
    HostWindow f;
    f.action("actionClose")->trigger();
    QCOMPARE(f.closes, std::vector<cmhost::CloseReason>{cmhost::CloseReason::User});
    QTRY_VERIFY(f.w().isHidden());

    // The window's close box is the same as File > Close.
    HostWindow g;
    g.w().close();
    QCOMPARE(g.closes, std::vector<cmhost::CloseReason>{cmhost::CloseReason::User});
}

void TestMainWindow::openAnotherDatabase()
{
    HostWindow f;
    // Not a contact database: told so, the open one stays.
    const QString bogus = f.dir.filePath(QStringLiteral("notes.cmdb"));
    QFile b(bogus);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("just some text");
    b.close();
    f.databaseToOpen = bogus;
    f.action("actionOpen")->trigger();
    QCOMPARE(f.told.size(), 1);
    QVERIFY2(f.told[0].contains(QStringLiteral("notes.cmdb")), qPrintable(f.told[0]));
    QCOMPARE(f.host->store()->path(), QFileInfo(f.file).canonicalFilePath());

    const QString other = f.dir.filePath(QStringLiteral("other.cmdb"));
    cmhost::Store::create(other, cmhost::DemoOptions{5, 1});
    f.databaseToOpen = other;
    // As cmhost serve does it: handed over, the host keeps its own.
    QString handedOver;
    f.w().openAnother = [&](const QString &path) { handedOver = path; };
    f.action("actionOpen")->trigger();
    QCOMPARE(handedOver, other);
    QCOMPARE(f.shownIds().size(), 12);

    // Without a hand-over the host opens it itself.
    f.w().openAnother = nullptr;
    f.action("actionOpen")->trigger();
    QCOMPARE(f.shownIds().size(), 5);
    QCOMPARE(f.w().windowTitle(), QStringLiteral("other.cmdb — cmhost"));
    QCOMPARE(f.w().findChild<QLabel *>("lookupStatus")->text(), QStringLiteral("5 of 5 contacts"));
    QCOMPARE(f.told.size(), 1);
}

void TestMainWindow::datesInTheUsersLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected"); // 4 July 2031
    QTest::newRow("English (United States)") << "en_US"
                                             << "7/4/31";
    QTest::newRow("German (Germany)") << "de_DE"
                                      << "04.07.31";
    QTest::newRow("French (France)") << "fr_FR"
                                     << "04/07/2031";
}

void TestMainWindow::datesInTheUsersLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QLocale::setDefault(QLocale(locale));
    HostWindow f;
    f.host->store()->setFields(f.ids[2], {{43, QStringLiteral("2031-07-04")}});
    f.host->changed(cmhost::Change::Contact, f.ids[2]);
    cmhost::ContactTable *table = f.w().contactTable();
    QTRY_COMPARE(table->data(table->index(2, cmhost::ContactTable::LastAttempt)).toString(), expected);
    // A column is wide enough for the locale's dates.
    QTableView *list = f.contactList();
    QVERIFY(list->columnWidth(cmhost::ContactTable::LastAttempt) >
            list->fontMetrics().horizontalAdvance(expected));
}

void TestMainWindow::accessKeysAreUniqueAndAct()
{
    HostWindow f;
    // The window's own keys: the menu bar's and the panes' tabs.
    QSet<QChar> windowKeys;
    for (QAction *menu : f.w().menuBar()->actions()) {
        const QChar key = accessKey(menu->text());
        QVERIFY2(!key.isNull(), qPrintable(menu->text()));
        QVERIFY2(!windowKeys.contains(key), qPrintable(menu->text()));
        windowKeys.insert(key);
        // Within each menu, each item its own key.
        QSet<QChar> itemKeys;
        for (QAction *item : menu->menu()->actions()) {
            if (item->isSeparator() || !item->isVisible() || !item->isEnabled())
                continue;
            const QChar k = accessKey(item->text());
            QVERIFY2(!k.isNull(), qPrintable(item->text()));
            QVERIFY2(!itemKeys.contains(k), qPrintable(item->text()));
            itemKeys.insert(k);
        }
    }
    auto *panes = f.w().findChild<QTabWidget *>(QStringLiteral("panes"));
    for (int i = 0; i < panes->count(); ++i) {
        const QChar key = accessKey(panes->tabText(i));
        QVERIFY2(!key.isNull() && !windowKeys.contains(key), qPrintable(panes->tabText(i)));
        windowKeys.insert(key);
    }

    // Alt+M shows the attachments, Alt+I the history.
    QTest::keyClick(&f.w(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(panes->currentIndex(), 1);
    QTest::keyClick(&f.w(), Qt::Key_I, Qt::AltModifier);
    QCOMPARE(panes->currentIndex(), 0);
    // Alt+L opens the Lookup menu.
    QTest::keyClick(&f.w(), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(QApplication::activePopupWidget(), f.w().findChild<QMenu *>(QStringLiteral("lookupMenu")));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

void TestMainWindow::geometryIsRemembered()
{
    QSize size;
    {
        HostWindow f;
        size = f.w().size() + QSize(37, 23);
        f.w().resize(size);
    }
    HostWindow g;
    QCOMPARE(g.w().size(), size);
}

void TestMainWindow::aLargeDatabaseIsReadOnlyAsShown()
{
    HostWindow f(20000, 3);
    QCOMPARE(f.w().contactTable()->rowCount(), 20000);
    const std::size_t shown = f.w().contactTable()->rowsRead();
    QVERIFY2(shown > 0 && shown <= 2 * cmhost::ContactTable::block, qPrintable(QString::number(shown)));
    // The last page: only its rows are read.
    QTest::keyClick(f.contactList(), Qt::Key_End);
    QCOMPARE(contactOf(f), f.ids.back());
    QVERIFY(f.w().contactTable()->rowsRead() <= shown + 2 * cmhost::ContactTable::block);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
