#pragma once
// A PostgreSQL server of a test's own, for what the shared one must never
// see: being stopped and started again, password logins. A new cluster in a
// temporary folder on a free port of 127.0.0.1, its superuser logging in
// over TCP with a password. As scripts/common.sh does, under root the
// cluster belongs to the postgres system user (nobody when there is none).
//
//   PrivateServer server;
//   if (!server.ready()) GTEST_SKIP() << server.whyNot();
//   server.url(PrivateServer::kPassword) ... server.stop(); server.start();
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvaris::test {

class PrivateServer {
public:
    static constexpr const char *kUser = "tvowner";
    static inline const QString kPassword = QStringLiteral("Pw-s3cret!#");

    PrivateServer()
    {
        bin_ = qEnvironmentVariable("TOLVARIS_PG_BIN", QStringLiteral("/usr/lib/postgresql/15/bin"));
        if (!QFile::exists(bin_ + QStringLiteral("/initdb"))) {
            why_ = QStringLiteral("no PostgreSQL server programs in %1").arg(bin_);
            return;
        }
        if (!dir_.isValid()) {
            why_ = QStringLiteral("no temporary folder");
            return;
        }
        if (::geteuid() == 0) {
            const passwd *pw = ::getpwnam("postgres");
            if (!pw) pw = ::getpwnam("nobody");
            if (!pw || ::chown(qPrintable(dir_.path()), pw->pw_uid, pw->pw_gid) != 0) {
                why_ = QStringLiteral("no user to run the server as");
                return;
            }
            runAs_ = QString::fromLocal8Bit(pw->pw_name);
            owner_ = pw->pw_uid;
            group_ = pw->pw_gid;
        }
        port_ = freePort();
        if (port_ == 0) {
            why_ = QStringLiteral("no free port");
            return;
        }
        const QString pwfile = dir_.filePath(QStringLiteral("pw"));
        QFile f(pwfile);
        f.open(QIODevice::WriteOnly);
        f.write(kPassword.toUtf8() + '\n');
        f.close();
        if (!runAs_.isEmpty() && ::chown(qPrintable(pwfile), owner_, group_) != 0) return;
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QString::fromLatin1(kUser),
                                            QStringLiteral("--pwfile=") + pwfile, QStringLiteral("--auth-local=trust"),
                                            QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
                                            QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8")})) {
            why_ = QStringLiteral("initdb failed: ") + output_;
            return;
        }
        if (!start()) why_ = QStringLiteral("the server did not start: ") + output_;
    }

    ~PrivateServer()
    {
        if (QFile::exists(data() + QStringLiteral("/postmaster.pid")))
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                           QStringLiteral("-w"), QStringLiteral("stop")});
    }

    bool ready() const { return why_.isEmpty(); }
    const QString &whyNot() const { return why_; }
    int port() const { return port_; }

    // The URL of `database` as the superuser with `password`.
    QString url(const QString &password, const QString &database = QStringLiteral("postgres")) const
    {
        return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
            .arg(QString::fromLatin1(kUser), QString::fromUtf8(QUrl::toPercentEncoding(password)))
            .arg(port_)
            .arg(database);
    }

    bool start()
    {
        return run(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), data(), QStringLiteral("-l"), dir_.filePath(QStringLiteral("server.log")),
                    QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                    QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(port_).arg(dir_.path()),
                    QStringLiteral("start")});
    }

    // As an administrator stops it: every connection is ended.
    bool stop()
    {
        return run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("fast"),
                                              QStringLiteral("-w"), QStringLiteral("stop")});
    }

private:
    // A port of 127.0.0.1 nothing listens on now.
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        if (fd >= 0) ::close(fd);
        return port;
    }

    QString data() const { return dir_.filePath(QStringLiteral("data")); }

    bool run(const QString &program, const QStringList &args)
    {
        QProcess p;
        // The server's user may not enter the folder the test started in.
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString exe = bin_ + QLatin1Char('/') + program;
        if (runAs_.isEmpty()) p.start(exe, args);
        else p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), runAs_, QStringLiteral("--"), exe} + args);
        const bool done = p.waitForFinished(120000);
        output_ = QString::fromLocal8Bit(p.readAll());
        return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString bin_, runAs_, why_, output_;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    int port_ = 0;
};

} // namespace tolvaris::test
