#pragma once
// Opening the PC's database at start. The first start on a machine: no
// database yet. The program offers to make one, or to connect to the office
// server, and asks for the first (advanced) user of a new database. A file
// that exists but is not a database of ours is reported and left alone.
#include "database.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;

namespace tolvaris {

class MessageService;
class Session;
struct Services;

// Asks for the first user's name and password (twice). OK checks the fields
// and closes only when they are complete and the passwords agree.
class FirstUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirstUserDialog(MessageService &messages, QWidget *parent = nullptr);

    FirstUser user() const;  // always an advanced user
    void accept() override;

private:
    MessageService &messages_;
    QLineEdit *edName_;
    QLineEdit *edPassword_;
    QLineEdit *edPassword2_;
};

enum class DatabaseReady {
    Open,       // the session is open on a database of ours
    Cancelled,  // the user declined or chose 退出: end quietly
    Failed,     // reported to the user: end
};

// What start-up may be given in place of the real thing (tests).
struct StartOptions {
    // The network file system a path lies on, or "" (networkFileSystemName).
    std::function<QString(const QString &)> networkFileSystem;
};

struct StartDatabase {
    DatabaseReady ready = DatabaseReady::Failed;
    std::unique_ptr<Session> session;  // open when ready is Open
};

// Opens the database this PC uses. With a server.ini beside `databasePath`,
// that server, and never the file: an incomplete file, a server that cannot
// be reached or a database that is not ours is reported, with the settings
// dialog and 退出 as ways on (and 重试 for a server out of reach); an empty
// server database gets its first user. Without one, the file: a file on a
// network file system is opened only after a warning; a file that cannot be
// opened or is not ours is reported with the reason and never touched; no
// file at all asks whether to make one, connect to the office server, or
// end.
StartDatabase openStartDatabase(const QString &databasePath, const Services &services,
                                const StartOptions &options = {}, QWidget *parent = nullptr);

} // namespace tolvaris
