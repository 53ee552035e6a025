#include "windowfixture.h"

#include "automation/qt/convert.h"

#include <QComboBox>
#include <QDir>
#include <QtTest>

namespace testing {

using automation::Variant;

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
    window = std::make_unique<ui::FrmMainWindow>(module);
}

WindowFixture::~WindowFixture()
{
    window.reset();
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
    host.users->handles(u"UniqueID", [users](std::vector<Variant> &args) {
        return automation::Text(users.value(args.at(0).asInt16() - 1).id);
    });
    host.contact->handles(u"GoTo", [this](std::vector<Variant> &args) {
        currentContact = automation::qs(args.at(0).asText());
        return Variant();
    });
    host.contact->handles(u"Data", [this, users](std::vector<Variant> &args) {
        if (args.at(0).type() == automation::VarType::Int16 && args.at(0).asInt16() == 26)
            for (const User &u : users)
                if (u.id == currentContact)
                    return automation::Text(u.name);
        return Variant();
    });
}

void WindowFixture::pick(const QString &activity)
{
    auto *box = find<QComboBox>("lstActivities");
    const int index = box->findText(activity);
    QVERIFY2(index >= 0, qPrintable(activity));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace testing
