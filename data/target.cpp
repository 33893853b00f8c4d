/*
 * Reads, validates and writes the server connection settings kept in server.ini beside the
 * database file, and turns them into a PostgreSQL URL for a DbTarget. serverSettingsAsWritten
 * parses leniently, and readServerSettings adds validation through problem. writeServerSettings
 * validates first, then fills a private temporary file and renames it over the target. DbTarget
 * holds either a file path or a URL, and display strips the password from a URL.
 */
#include "target.h"

#include "connection.h"
#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <cstdio>

namespace tolvaris {

namespace {
const QString kFileName = QStringLiteral("server.ini");

// Percent-encoding keeps an @, : or / inside a user, password or database name from breaking the
// structure of the URL.
QString encoded(const QString &part) { return QString::fromLatin1(QUrl::toPercentEncoding(part)); }

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }
} // namespace

QString ServerSettings::url() const
{
    QString u = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        u += encoded(user);
        if (!password.isEmpty()) u += QLatin1Char(':') + encoded(password);
        u += QLatin1Char('@');
    }
    // An IPv6 address is written in brackets.
    u += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : encoded(host);
    u += QLatin1Char(':') + QString::number(port) + QLatin1Char('/') + encoded(database);
    u += QStringLiteral("?sslmode=") + encoded(sslMode.isEmpty() ? QStringLiteral("prefer") : sslMode);
    return u;
}

QString ServerSettings::display() const
{
    // Shows only host, port and database, never the credentials.
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

QString ServerSettings::problem() const
{
    if (host.trimmed().isEmpty()) return QStringLiteral("请填写服务器地址。");
    if (port < 1 || port > 65535) return QStringLiteral("端口应在1到65535之间。");
    if (database.trimmed().isEmpty()) return QStringLiteral("请填写数据库名称。");
    if (user.trimmed().isEmpty()) return QStringLiteral("请填写登录服务器的用户名。");
    // The mode is compared as stored. The reader lowercases it, so REQUIRE in the file passes.
    if (sslMode != QLatin1String("prefer") && sslMode != QLatin1String("require"))
        return QStringLiteral("加密方式只能是“prefer”或“require”。");
    // The password is checked as well, because the writer puts every value on a single line.
    for (const QString *s : {&host, &database, &user, &password})
        if (hasLineBreak(*s)) return QStringLiteral("服务器设置中不能有换行。");
    return {};
}

QString serverSettingsPathFor(const QString &databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(kFileName);
}

ServerSettings serverSettingsAsWritten(const QString &iniPath)
{
    QFile f(iniPath);
    ServerSettings s;
    // A missing file gives default settings rather than an error.
    if (!f.exists()) return s;
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("无法读取服务器设置文件%1：%2").arg(iniPath, f.errorString()));
    bool havePort = false;
    // key=value per line; a value is taken as written (a password may hold
    // any character but a line break), so no quoting and no lists.
    for (const QByteArray &raw : f.readAll().split('\n')) {
        QString line = QString::fromUtf8(raw);
        // For CRLF files, the trailing carriage return is dropped first.
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'))
            || trimmed.startsWith(QLatin1Char('[')))
            continue;
        // The line is split at the first =, so a password may itself contain = signs.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        // The password keeps its surrounding spaces, while every other value is trimmed.
        const QString value = line.mid(eq + 1);
        if (key == QLatin1String("host")) s.host = value.trimmed();
        else if (key == QLatin1String("port")) {
            bool ok = false;
            s.port = value.trimmed().toInt(&ok);
            // A non-numeric port becomes 0, which problem then rejects; havePort stays set, so the
            // 5432 fallback does not hide the error.
            if (!ok) s.port = 0;
            havePort = true;
        } else if (key == QLatin1String("database")) s.database = value.trimmed();
        else if (key == QLatin1String("user")) s.user = value.trimmed();
        else if (key == QLatin1String("password")) s.password = value;
        else if (key == QLatin1String("sslmode")) s.sslMode = value.trimmed().toLower();
    }
    if (!havePort) s.port = 5432;
    return s;
}

std::optional<ServerSettings> readServerSettings(const QString &iniPath)
{
    // Returns nullopt only when the file is absent; a file that exists but is invalid throws
    // instead.
    if (!QFile::exists(iniPath)) return std::nullopt;
    ServerSettings s = serverSettingsAsWritten(iniPath);
    const QString why = s.problem();
    if (!why.isEmpty()) throw DbError(QStringLiteral("服务器设置文件%1不完整：%2").arg(iniPath, why));
    return s;
}

void writeServerSettings(const QString &iniPath, const ServerSettings &s)
{
    const QString why = s.problem();
    if (!why.isEmpty()) throw DbError(why);
    const QString dir = QFileInfo(iniPath).absolutePath();
    if (!makePrivateFolder(dir)) throw DbError(QStringLiteral("无法创建文件夹%1").arg(dir));
    QString text = QStringLiteral("# 本机连接的办公室服务器（删除此文件即改回使用本机的数据库文件）\n[server]\n");
    text += QStringLiteral("host=%1\nport=%2\ndatabase=%3\nuser=%4\npassword=%5\nsslmode=%6\n")
                .arg(s.host)
                .arg(s.port)
                .arg(s.database, s.user, s.password, s.sslMode);
    // Beside the target, private from its first byte, then renamed over it.
    const QString tmp = iniPath + QStringLiteral(".new");
    // createPrivateFile refuses an existing file, so a leftover temporary file from an earlier
    // attempt is removed first.
    QFile::remove(tmp);
    if (!createPrivateFile(tmp)) throw DbError(QStringLiteral("无法写入服务器设置文件%1").arg(iniPath));
    QFile f(tmp);
    const QByteArray bytes = text.toUtf8();
    // Success requires every byte to be written and flushed before the rename.
    const bool written = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
    f.close();
    // On any failure the temporary file is removed. The old settings file changes only when the
    // rename succeeds.
    if (!written
        || std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(iniPath).constData()) != 0) {
        QFile::remove(tmp);
        throw DbError(QStringLiteral("无法写入服务器设置文件%1").arg(iniPath));
    }
}

bool isServerUrl(const QString &s)
{
    return s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString urlWithoutPassword(const QString &url)
{
    QUrl u(url);
    // Clears both the password in the user info and any password query item.
    u.setPassword(QString());
    QUrlQuery q(u);
    if (q.hasQueryItem(QStringLiteral("password"))) {
        q.removeAllQueryItems(QStringLiteral("password"));
        u.setQuery(q);
    }
    return u.toString();
}

DbTarget DbTarget::file(QString path)
{
    DbTarget t;
    t.location_ = std::move(path);
    return t;
}

DbTarget DbTarget::server(const ServerSettings &s)
{
    DbTarget t;
    t.location_ = s.url();
    t.server_ = true;
    return t;
}

DbTarget DbTarget::fromArgument(const QString &arg)
{
    DbTarget t;
    t.location_ = arg;
    // Any argument that does not start with a PostgreSQL scheme is taken as a file path.
    t.server_ = isServerUrl(arg);
    return t;
}

QString DbTarget::display() const { return server_ ? urlWithoutPassword(location_) : location_; }

} // namespace tolvaris
