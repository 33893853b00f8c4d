#pragma once
// The office server a PC keeps its data on: the settings dialog (used at the
// first start, when the server cannot be reached, and from 系统功能), the
// test connection behind its 测试连接 button, and the 系统功能 command.
#include "database.h"
#include "target.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvaris {

class ComboField;
class FormBuilder;
class MessageService;
class Session;
struct Context;

// How the dialog reaches a server: connectServer, or a stand-in in tests.
using ServerConnector = std::function<std::unique_ptr<Connection>(const QString &url)>;

// What a test connection found.
struct ServerProbe {
    enum class Found {
        Empty,        // connected; no table of ours: it will be set up
        Ours,         // a database of this program, this version or an older one
        Newer,        // of a newer version of the program
        NotOurs,      // another program's database
        Unreachable,  // no connection: the driver's message in `detail`
        Unreadable,   // connected, but reading the database failed
    };
    Found found = Found::Unreachable;
    int version = 0;  // Ours, Newer: the database's schema version
    int users = 0;    // Ours: its login users
    QString detail;   // NotOurs: why; Unreachable, Unreadable: the message
};

ServerProbe probeServer(const ServerSettings &s, const ServerConnector &connect);
// What the dialog says about a probe, in a sentence or two.
QString describeProbe(const ServerSettings &s, const ServerProbe &p);

// server.ini of this PC: beside the session's file, or beside where the file
// would be when the session is on a server.
QString serverSettingsPathOf(const Session &session);

// The fields of ServerSettings, a 测试连接 button and OK, which checks the
// fields and writes them to the settings file; it stays open on a problem.
class ServerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // done() code after 删除服务器设置.
    static constexpr int Removed = 2;

    ServerSettingsDialog(MessageService &messages, QString iniPath, QWidget *parent = nullptr);
    ~ServerSettingsDialog() override;

    void setSettings(const ServerSettings &s);
    // As the fields hold them: names trimmed, the password as typed.
    ServerSettings settings() const;
    void setConnector(ServerConnector connect) { connect_ = std::move(connect); }
    // Offers 删除服务器设置 (the PC goes back to its file) while the settings
    // file exists.
    void setRemovable(bool on);

    // 测试连接: connects (with a wait cursor; the driver's timeout bounds
    // it) and shows what it found below the fields.
    void testConnection();
    QString testResult() const;
    void accept() override;

private:
    void removeSettings();
    QWidget *fieldOf(const ServerSettings &s) const;

    MessageService &messages_;
    QString iniPath_;
    ServerConnector connect_;
    FormBuilder *form_;
    QLineEdit *edHost_, *edPort_, *edDatabase_, *edUser_, *edPassword_;
    ComboField *cbSslMode_;
    QPushButton *btnTest_, *btnRemove_;
    QLabel *lbResult_;
};

// 系统功能 → 办公室服务器设置…: shows this PC's settings (empty on a file);
// saving or removing them takes effect at the next start, and says so.
void editOfficeServer(const Context &ctx, QWidget *parent);

} // namespace tolvaris
