/*
 * Decides whether a database text is a file path or a PostgreSQL connection, and answers questions
 * about it. Location::parse makes that choice once through namesConnection and keeps the kind and
 * the text; for a connection, the methods that need its settings read them out of the text again
 * through optionsOf. libpq does that reading, so a connection text it refuses is refused by parse.
 * Nothing here connects to a server.
 */
#include "store/location.h"

#include "store/error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <libpq-fe.h>

#include <map>
#include <memory>
#include <set>

namespace cmhost {

namespace {

bool isUri(const QString &text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

// libpq's own keywords (host, dbname, service, sslmode, ...).
bool isConnectionKeyword(const QString &word)
{
    // Asked of libpq once per process. PQconndefaults gives null when memory runs out, which the
    // loop and PQconninfoFree both accept.
    static const std::set<QString> keywords = [] {
        std::set<QString> k;
        PQconninfoOption *options = PQconndefaults();
        for (PQconninfoOption *o = options; o && o->keyword; ++o)
            k.insert(QString::fromLatin1(o->keyword));
        PQconninfoFree(options);
        return k;
    }();
    return keywords.count(word) > 0;
}

using Options = std::map<std::string, std::string>;

// The connection text's settings, as libpq reads them.
Options optionsOf(const QString &text)
{
    char *error = nullptr;
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption *)> parsed(
        PQconninfoParse(utf8.constData(), &error), PQconninfoFree);
    if (!parsed) {
        std::string message = error ? error : "out of memory";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        throw StoreError("cannot read the connection text: " + message);
    }
    // PQconninfoParse fills in only what the text gives, not defaults or environment variables.
    // Empty settings are dropped, so value treats an empty and an absent one alike.
    Options options;
    for (PQconninfoOption *o = parsed.get(); o->keyword; ++o)
        if (o->val && *o->val)
            options[o->keyword] = o->val;
    return options;
}

std::string value(const Options &options, const char *key)
{
    auto it = options.find(key);
    return it == options.end() ? std::string() : it->second;
}

} // namespace

bool namesConnection(const QString &text)
{
    if (isUri(text))
        return true;
    // Matches a first word followed by =, which must also be a libpq keyword: host=db1 is a
    // connection, mine=1.db a file. A file called port=1.db can be given as ./port=1.db, since the
    // pattern allows only blanks before the word.
    static const QRegularExpression keyword(QStringLiteral("^\\s*([A-Za-z_]+)\\s*="));
    const auto match = keyword.match(text);
    return match.hasMatch() && isConnectionKeyword(match.captured(1));
}

Location Location::parse(const QString &text)
{
    Location l;
    if (namesConnection(text)) {
        const Options options = optionsOf(text);
        if (!value(options, "password").empty())
            throw StoreError("the connection text holds a password: cmhost takes none on its command line or "
                             "in its settings. Put it in the password file (~/.pgpass), a service file "
                             "(~/.pg_service.conf) or the PGPASSWORD variable instead");
        l.kind_ = Kind::PostgreSQL;
        l.target_ = text;
        return l;
    }
    l.kind_ = Kind::File;
    l.target_ = text.startsWith(QLatin1String("file://")) ? QUrl(text).toLocalFile() : text;
    return l;
}

QString Location::display() const
{
    if (isFile()) {
        const QFileInfo info(target_);
        const QString canonical = info.canonicalFilePath();
        return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    }
    const Options o = optionsOf(target_);
    const std::string service = value(o, "service");
    if (value(o, "host").empty() && value(o, "dbname").empty() && !service.empty())
        return QStringLiteral("service=") + QString::fromStdString(service);
    std::string shown = "postgresql://";
    if (const auto user = value(o, "user"); !user.empty()) {
        shown += user;
        shown += '@';
    }
    // A socket's folder, as a URI writes it (percent-encoded).
    const std::string host = value(o, "host");
    // A host that begins with a slash is a socket's folder: /run/pg becomes %2Frun%2Fpg, so its
    // slashes are not taken for the one before the database name.
    shown +=
        host.rfind('/', 0) == 0 ? QUrl::toPercentEncoding(QString::fromStdString(host)).toStdString() : host;
    if (const auto port = value(o, "port"); !port.empty()) {
        shown += ':';
        shown += port;
    }
    shown += '/';
    shown += value(o, "dbname");
    if (!service.empty()) {
        shown += " (service=";
        shown += service;
        shown += ')';
    }
    return QString::fromStdString(shown);
}

QString Location::shortName() const
{
    if (isFile())
        return QFileInfo(target_).fileName();
    const Options o = optionsOf(target_);
    if (const auto db = value(o, "dbname"); !db.empty())
        return QString::fromStdString(db);
    return QString::fromStdString(value(o, "service"));
}

bool Location::sameDatabase(const Location &other) const
{
    if (kind_ != other.kind_)
        return false;
    if (isFile()) {
        // Resolves links and relative parts. The path is empty for a missing file, and two missing
        // files must not count as the same.
        const QString a = QFileInfo(target_).canonicalFilePath();
        return !a.isEmpty() && a == QFileInfo(other.target_).canonicalFilePath();
    }
    // Compares the settings as written, looking nothing up: a URI and a keyword text with equal
    // settings match, while host=db1 and host=db1 port=5432 do not.
    const Options a = optionsOf(target_), b = optionsOf(other.target_);
    for (const char *key : {"host", "hostaddr", "port", "dbname", "user", "service"})
        if (value(a, key) != value(b, key))
            return false;
    return true;
}

} // namespace cmhost
