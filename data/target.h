#pragma once
// Where a PC's data lives: the database file (the default), or a database on
// the office's PostgreSQL server, named by a small settings file beside where
// the file would be.
#include <QString>
#include <optional>

namespace tolvaris {

// How to reach the office server. Written by the program into server.ini
// (mode 0600: it holds the password), readable by a person.
struct ServerSettings {
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
    QString sslMode = QStringLiteral("prefer");  // "prefer" (TLS when offered) or "require"

    // A postgresql:// URL for the connection; every part percent-encoded.
    QString url() const;
    // host:port/database, for messages: never the password.
    QString display() const;
    // "" when complete, else what is wrong, for the user.
    QString problem() const;
    bool operator==(const ServerSettings &) const = default;
};

// server.ini in the folder of `databasePath`.
QString serverSettingsPathFor(const QString &databasePath);
// The settings in `iniPath`, or none when there is no such file. A file that
// is there but incomplete throws DbError with the reason, so that a PC meant
// for the server never quietly falls back to a local file.
std::optional<ServerSettings> readServerSettings(const QString &iniPath);
// What `iniPath` holds as written, complete or not (to show an incomplete
// file for correction), with the defaults for what it lacks; the defaults
// alone when there is no such file. Throws DbError when it cannot be read.
ServerSettings serverSettingsAsWritten(const QString &iniPath);
// Replaces the file as a whole (written beside it, then renamed), mode 0600.
// Throws DbError when it cannot be written.
void writeServerSettings(const QString &iniPath, const ServerSettings &s);

// A file path or a postgresql:// (or postgres://) URL, as the command-line
// tool and the tests name a database.
class DbTarget {
public:
    DbTarget() = default;
    static DbTarget file(QString path);
    static DbTarget server(const ServerSettings &s);
    // A URL names a server; anything else a file.
    static DbTarget fromArgument(const QString &arg);

    bool isServer() const { return server_; }
    bool isFile() const { return !server_; }
    // The file's path, or the server's URL (with its password, if any).
    const QString &location() const { return location_; }
    // For messages: the path, or the URL without its password.
    QString display() const;

private:
    QString location_;
    bool server_ = false;
};

bool isServerUrl(const QString &s);
// The URL with any password (user info or parameter) left out.
QString urlWithoutPassword(const QString &url);

} // namespace tolvaris
