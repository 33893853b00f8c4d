#pragma once
// The tolvaris-db command-line tool, run as a separate process.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tolvaris::testing {

struct ToolRun {
    int code = -1;  // -1: it crashed or did not end within two minutes
    QString out, err;
};

inline ToolRun tool(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromUtf8(TOLVARIS_DB_TOOL), args);
    ToolRun r;
    if (!p.waitForFinished(120000)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace tolvaris::testing
