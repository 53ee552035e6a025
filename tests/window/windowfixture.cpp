/*
 * Wires the main window to a scripted contact manager and fake services. The constructor lays out
 * the folders, hands the module its connection objects and builds the window; load() then runs
 * Form_Load. The handlers installed by setUsers and setContacts capture the fixture and share
 * position, historyRecords and currentContact, so calls made by the window change the state that
 * tests read or advance themselves.
 */
#include "windowfixture.h"

#include "automation/qt/convert.h"

#include <QComboBox>
#include <QDir>
#include <QtTest>

namespace testing {

using automation::Variant;

// module takes references into host and fakes, so the header must keep declaring those two before
// it.
WindowFixture::WindowFixture(const texts::StringTable &table) : module(host.factory, fakes.services, table)
{
    actFolder = dir.path() + QStringLiteral("/act");
    programFolder = dir.path() + QStringLiteral("/program");
    QDir().mkpath(actFolder + QStringLiteral("/NetLinks"));
    QDir().mkpath(programFolder);
    host.app->returns(u"GetAppPath", automation::Text(actFolder));
    fakes.facts.programFolder = programFolder;
    // Not a first run unless a test says so.
    fakes.settings.values[FakeSettings::keyOf("Quorvane", "Settings", "Installed")] = QStringLiteral("1");

    module.intResBase = 100;
    module.objActApp = automation::Object(host.app);
    module.objViews = automation::Object(host.views);
    module.objActDB = automation::Object(host.db);
    module.objContact = automation::Object(host.contact);
    module.objFields = automation::Object(host.fields);
    window = std::make_unique<ui::MainWindowWidget>(module);
}

WindowFixture::~WindowFixture()
{
    // Reset by hand because currentContact is declared after window and would otherwise be
    // destroyed first, while a GoTo handler can still write to it.
    window.reset();
    // Step out of the temporary folder before dir removes it.
    QDir::setCurrent(QDir::tempPath());
}

void WindowFixture::load()
{
    form().Form_Load();
}

void WindowFixture::setUsers(const QList<User> &users, const QString &current)
{
    host.users->returns(u"Count", Variant::int16(std::int16_t(users.size())));
    host.users->returns(u"CurrentUserId", automation::Text(current));
    // The host counts from 1: UniqueID(1) gives users[0]. A number out of range gives an empty ID,
    // as value() falls back to a default User.
    host.users->handles(u"UniqueID", [users](std::vector<Variant> &args) {
        return automation::Text(users.value(args.at(0).asInt16() - 1).id);
    });
    host.contact->handles(u"GoTo", [this](std::vector<Variant> &args) {
        currentContact = automation::qs(args.at(0).asText());
        return Variant();
    });
    // Field 26 answers with the name of the user whose record GoTo last reached; other keys give
    // an empty Variant.
    host.contact->handles(u"Data", [this, users](std::vector<Variant> &args) {
        if (args.at(0).type() == automation::VarType::Int16 && args.at(0).asInt16() == 26)
            for (const User &u : users)
                if (u.id == currentContact)
                    return automation::Text(u.name);
        return Variant();
    });
}

void WindowFixture::setContacts(int n, const QList<int> &locked)
{
    position = 0;
    historyRecords = 0;
    auto id = [](int i) { return automation::Text(QStringLiteral("C%1").arg(i + 1)); };
    host.contact->handles(u"MoveFirst", [this](std::vector<Variant> &) {
        position = 0;
        return Variant();
    });
    host.contact->handles(u"MoveNext", [this](std::vector<Variant> &) {
        ++position;
        return Variant();
    });
    host.contact->returns(u"RecordCount", Variant::int32(n));
    // With n = 3 the walk stands on 0, 1 and 2 and ends at 3; with n = 0 it ends at once.
    host.contact->handles(u"isEOF",
                          [this, n](std::vector<Variant> &) { return Variant::boolean(position >= n); });
    host.contact->handles(u"Data", [this, id](std::vector<Variant> &args) {
        const Variant &key = args.at(0);
        if (key.type() == automation::VarType::Int16 && key.asInt16() == 1)
            return id(position);
        if (key.type() == automation::VarType::Int16 && key.asInt16() == 26)
            return automation::Text(QStringLiteral("Contact %1").arg(position + 1));
        return Variant::text(u""); // a date field: empty; or the field being written
    });
    host.contact->handles(u"Islocked", [this, locked](std::vector<Variant> &) {
        return Variant::boolean(locked.contains(position + 1));
    });
    host.contact->returns(u"LockLevel", Variant::int16(1));
    // Counted at Update, so a record whose Add fails is not counted.
    host.history->handles(u"Update", [this](std::vector<Variant> &) {
        ++historyRecords;
        return Variant();
    });
}

void WindowFixture::pick(const QString &activity)
{
    auto *box = find<QComboBox>("lstActivities");
    const int index = box->findText(activity);
    QVERIFY2(index >= 0, qPrintable(activity));
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice.
    emit box->activated(index);
}

} // namespace testing
