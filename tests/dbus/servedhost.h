// What the tests of a served cmhost share: a database of 8 contacts (the
// first 3 its users) made for each test, served unless the test serves it
// itself, and the program's way to the host's objects.
#pragma once

#include "cmhost.h"

#include "automation/dbus/transport.h"
#include "automation/factory.h"
#include "automation/qt/convert.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <memory>

namespace testing {

struct ServedHost {
    std::unique_ptr<CmHost> host;
    automation::ObjectFactory factory;
    QStringList ids, users;

    ServedHost() { automation::dbus::registerTransport(factory); }

    // Makes the database; what went wrong, or nothing.
    QString make()
    {
        if (hostRunning())
            return QStringLiteral("a contact manager is running already");
        host = std::make_unique<CmHost>();
        if (!host->create(8, 3))
            return QStringLiteral("cmhost create failed");
        ids = host->contactIds();
        users = host->userIds();
        if (ids.size() != 8 || users != ids.mid(0, 3))
            return QStringLiteral("the database holds %1 contacts, users %2")
                .arg(ids.size())
                .arg(users.join(QLatin1Char(' ')));
        return {};
    }

    // Closes the host as its user would, or kills it when it does not end.
    void stop()
    {
        if (host && host->running()) {
            host->ctl({QStringLiteral("close")});
            if (host->waitForExit() != 0)
                host->kill();
        }
        host.reset();
    }

    automation::Object app() { return factory.create(u"ACTOLE.APPOBJECT"); }
    automation::Object contactView()
    {
        using namespace automation;
        return app().getObject(u"Views").getObject(u"Create", I2(1), Text(u"CV"));
    }
    automation::Object openDatabase()
    {
        automation::Object db = factory.create(u"ACTOLE.DATABASE");
        db.call(u"OpenEx", automation::Text(u""));
        return db;
    }
    // `cmhost ctl status`.
    QJsonObject status()
    {
        return QJsonDocument::fromJson(host->run({QStringLiteral("ctl"), QStringLiteral("status")})).object();
    }
};

// A contact as `cmhost show contacts` lists it, by its ID; empty when none.
inline QJsonObject contactById(const QJsonArray &contacts, const QString &id)
{
    for (const auto &c : contacts)
        if (c.toObject().value(QStringLiteral("1")).toString() == id)
            return c.toObject();
    return {};
}

// The tests of a served cmhost: each makes its database in its own init()
// (served.make(), then serves it as that test needs) and closes the host
// after each test.
class ServedHostTest : public QObject {
    Q_OBJECT

protected:
    ServedHost served;
    std::unique_ptr<CmHost> &host = served.host;
    automation::ObjectFactory &factory = served.factory;
    QStringList &ids = served.ids, &users = served.users;

    automation::Object app() { return served.app(); }
    automation::Object contactView() { return served.contactView(); }
    automation::Object openDatabase() { return served.openDatabase(); }
    QJsonObject status() { return served.status(); }

private slots:
    void initTestCase() { QVERIFY2(!CmHost::executable().isEmpty(), "CMHOST is not set"); }
    void cleanup() { served.stop(); }
};

inline QString str(const automation::Variant &v)
{
    return automation::qs(v.asText());
}

} // namespace testing
