#pragma once
// For tests of a database as a whole (made, copied, backed up, restored):
// whole databases of their own on the test server, and every stored value of
// a database as text, to compare two databases whatever their engines.
#include "connection.h"
#include "schema.h"

#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <memory>

namespace tolvaris::testing {

// The server the data suites run against; "" when none is given.
inline QString testServerUrl() { return qEnvironmentVariable("TOLVARIS_TEST_PG_URL"); }
inline const char *kNoServer = "no PostgreSQL server: TOLVARIS_TEST_PG_URL is not set";

// The database `name` on the server of `url`, with the same user and options.
inline QString databaseUrl(const QString &url, const QString &name)
{
    QUrl u(url);
    u.setPath(QLatin1Char('/') + name);
    return u.toString();
}

// A new, empty database on the test server, dropped again at the end
// (connections still open to it included).
class ServerDatabase {
public:
    ServerDatabase()
        : admin_(Connection::openServer(testServerUrl())),
          name_(QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(20))
    {
        admin_->exec(QStringLiteral("CREATE DATABASE %1").arg(name_));
        url_ = databaseUrl(testServerUrl(), name_);
    }
    ~ServerDatabase()
    {
        try {
            admin_->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        } catch (const DbError &e) {
            qWarning("dropping %s failed: %s", qUtf8Printable(name_), qUtf8Printable(e.message()));
        }
    }
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    const QString &url() const { return url_; }
    const QString &name() const { return name_; }

private:
    std::unique_ptr<Connection> admin_;
    QString name_, url_;
};

// Every row of every table of ours in key order, a line each: the table,
// then each value as its stored kind and its text, so that NULL and '' or
// 1 and '1' differ.
inline QStringList allRows(Connection &c)
{
    QStringList out;
    for (const auto &t : allTables()) {
        QStringList cols;
        for (const auto &col : t.columns) cols << quoteIdent(col.name);
        Query q(c, QStringLiteral("select %1 from %2 order by %3")
                       .arg(cols.join(QLatin1String(", ")), quoteIdent(t.name), quoteIdent(t.key().name)));
        while (q.step()) {
            QString line = t.name;
            for (int i = 0; i < q.columnCount(); ++i) {
                const StoredValue::Kind kind = q.columnKind(i);
                line += QLatin1Char('|');
                line += QLatin1Char(kind == StoredValue::Null ? 'n' : char(kind));
                line += q.text(i);
            }
            out << line;
        }
    }
    return out;
}

} // namespace tolvaris::testing
