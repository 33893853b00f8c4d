/*
 * Decides at start-up which database this PC opens and leads the user through any dialogs needed
 * on the way. openStartDatabase builds an Opener that holds the database path, the server.ini path
 * derived from it, the services and the options. Its run() loops: readable server settings lead to
 * openServer; failing that, an existing file leads to openFile; failing that, the user chooses
 * between creating a file, entering server settings or quitting. Each route returns a
 * StartDatabase whose session is set only when ready is Open. FirstUserDialog collects the first
 * user both for a new file and for an empty server database.
 */
#include "firstrun.h"

#include "netfs.h"
#include "passwordfield.h"
#include "serversettings.h"
#include "services.h"
#include "session.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace tolvaris {

namespace {
const QString kInfoTitle = QStringLiteral("信息");
const QString kNoticeTitle = QStringLiteral("提示");
constexpr int kMaxText = 50;  // names and passwords: at most 50 characters

// Builds one of the dialog's line edits with the shared 50-character limit. Password edits also
// get the masked echo from setPasswordEcho.
QLineEdit *makeEdit(QWidget *parent, const char *name, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(kMaxText);
    if (password) setPasswordEcho(e);
    return e;
}
} // namespace

// OK goes through the overridden accept below, so the dialog ends with Accepted only once those
// checks pass. Each widget gets an object name so it can be found by name.
FirstUserDialog::FirstUserDialog(MessageService &messages, QWidget *parent)
    : QDialog(parent), messages_(messages)
{
    setObjectName(QStringLiteral("FirstUserDialog"));
    setWindowTitle(QStringLiteral("新建数据库"));

    auto *note = new QLabel(QStringLiteral("这是第一次使用本系统。请设置第一个用户的名称和密码，\n"
                                           "该用户为高级用户，可以管理其他用户。"),
                            this);
    note->setObjectName(QStringLiteral("lbNote"));

    edName_ = makeEdit(this, "edName", false);
    edPassword_ = makeEdit(this, "edPassword", true);
    edPassword2_ = makeEdit(this, "edPassword2", true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用户名称："), edName_);
    form->addRow(QStringLiteral("用户密码："), edPassword_);
    form->addRow(QStringLiteral("确认密码："), edPassword2_);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstUserDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FirstUserDialog::reject);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(note);
    lay->addLayout(form);
    lay->addWidget(buttons);
    edName_->setFocus();
}

// The name is trimmed, as accept checked it. The password is kept exactly as typed, spaces
// included. The third field is always passed as true.
FirstUser FirstUserDialog::user() const
{
    return FirstUser{edName_->text().trimmed(), edPassword_->text(), true};
}

// The checks run in order: name, password, then confirmation. Each failure reports, moves the
// focus to that field and returns without closing. A name of only spaces counts as empty because
// it is trimmed first.
void FirstUserDialog::accept()
{
    if (edName_->text().trimmed().isEmpty()) {
        messages_.information(this, kInfoTitle, QStringLiteral("提示：用户名称不能为空！"));
        edName_->setFocus();
        return;
    }
    if (edPassword_->text().isEmpty()) {
        messages_.information(this, kInfoTitle, QStringLiteral("提示：用户密码不能为空！"));
        edPassword_->setFocus();
        return;
    }
    if (edPassword_->text() != edPassword2_->text()) {
        messages_.information(this, kInfoTitle, QStringLiteral("提示：两次输入的密码不一致，请重新输入！"));
        // Only the confirmation is cleared: typing abc and then abd keeps abc in the first field
        // and asks for the second entry again.
        edPassword2_->clear();
        edPassword2_->setFocus();
        return;
    }
    QDialog::accept();
}

namespace {
const QString kCreate = QStringLiteral("新建数据库");
const QString kConnect = QStringLiteral("连接到办公室服务器");
const QString kQuit = QStringLiteral("退出");
const QString kRetry = QStringLiteral("重试");
const QString kSettings = QStringLiteral("服务器设置…");
const QString kContinue = QStringLiteral("继续");

// The steps of opening, with what they share.
class Opener {
public:
    // ini_ is fixed for the whole run. When the options give no file-system probe,
    // networkFileSystemName is used, so acceptFileSystem always has one to call.
    Opener(const QString &path, const Services &services, const StartOptions &options, QWidget *parent)
        : path_(path), ini_(serverSettingsPathFor(path)), services_(services), options_(options), parent_(parent)
    {
        if (!options_.networkFileSystem) options_.networkFileSystem = networkFileSystemName;
    }

    StartDatabase run()
    {
        // Each round re-reads server.ini, so settings saved in a dialog take effect on the next
        // pass. Server settings, when present, win even if the database file exists.
        for (;;) {
            std::optional<ServerSettings> server;
            try {
                // An empty optional means no server is configured; an exception means the file is
                // there but cannot be used.
                server = readServerSettings(ini_);
            } catch (const DbError &e) {
                // Incomplete or unreadable: this PC is meant for a server, so
                // the file is no way on.
                if (ask(QMessageBox::Warning, e.message() + QStringLiteral("\r请更正服务器设置，或退出。"),
                        {kSettings, kQuit})
                    != 0)
                    return {DatabaseReady::Cancelled, nullptr};
                // The dialog starts from whatever serverSettingsAsWritten can still read from the
                // file, so the user can correct the values rather than retype them all.
                ServerSettings shown;
                try {
                    shown = serverSettingsAsWritten(ini_);
                } catch (const DbError &) {
                    // Unreadable: the fields start empty.
                }
                // Nothing is passed back here: continue re-reads the file. After a Cancel, the
                // same warning comes back.
                editSettings(shown);
                continue;
            }
            if (server) return openServer(*server);
            if (QFileInfo::exists(path_)) return openFile();
            // Button results follow the list order: 0 creates a file, 1 asks for server settings,
            // and any other result cancels.
            switch (ask(QMessageBox::Question,
                        QStringLiteral("没有找到数据库文件：\r%1\r是否新建一个数据库？").arg(path_),
                        {kCreate, kConnect, kQuit})) {
            case 0: return createFile();
            case 1:
                // Saved: server.ini names the server now. Cancelled: the
                // question again.
                editSettings(ServerSettings{});
                continue;
            default: return {DatabaseReady::Cancelled, nullptr};
            }
        }
    }

private:
    // Callers treat the result as the index of the chosen label in `buttons`.
    int ask(QMessageBox::Icon icon, const QString &text, const QStringList &buttons)
    {
        return services_.messages->choice(parent_, icon, kNoticeTitle, text, buttons);
    }

    // The dialog on `shown`; OK writes server.ini, and the settings into
    // `saved` when given.
    void editSettings(const ServerSettings &shown, ServerSettings *saved = nullptr)
    {
        ServerSettingsDialog dialog(*services_.messages, ini_, parent_);
        dialog.setSettings(shown);
        // offerRetry and offerSettings pass the same object as `shown` and `saved`, so their
        // settings change in place only on OK; a Cancel leaves them as they were.
        if (services_.modal->run(dialog) == QDialog::Accepted && saved) *saved = dialog.settings();
    }

    // Several PCs on one file damage it: said before the file is made or opened.
    bool acceptFileSystem()
    {
        // An empty name means the path is not on a network file system, and no question is asked.
        // Otherwise only 继续 (index 0) goes on.
        const QString fs = options_.networkFileSystem(path_);
        if (fs.isEmpty()) return true;
        return ask(QMessageBox::Warning,
                   QStringLiteral("数据库文件%1在网络文件系统（%2）上。\r"
                                  "几台电脑同时使用同一个数据库文件会损坏它。几台电脑共用数据时，"
                                  "请改用办公室服务器（系统功能中的“办公室服务器设置…”）。\r"
                                  "只有这一台电脑使用这个文件时，可以继续。")
                       .arg(path_, fs),
                   {kContinue, kQuit})
            == 0;
    }

    StartDatabase createFile()
    {
        // The order is warning, first user, then creation. Declining either step returns before
        // createDatabase runs.
        if (!acceptFileSystem()) return {DatabaseReady::Cancelled, nullptr};
        FirstUserDialog dialog(*services_.messages, parent_);
        if (services_.modal->run(dialog) != QDialog::Accepted) return {DatabaseReady::Cancelled, nullptr};
        try {
            createDatabase(path_, dialog.user());
        } catch (const DbError &e) {
            services_.messages->error(parent_, kNoticeTitle, QStringLiteral("无法新建数据库：\r%1").arg(e.message()));
            // A creation failure gives Failed rather than Cancelled, because the reason has
            // already been shown.
            return {DatabaseReady::Failed, nullptr};
        }
        // The new file opens through the same step as an existing one, without repeating the
        // network warning already given.
        return open(DbTarget::file(path_));
    }

    StartDatabase openFile()
    {
        if (!acceptFileSystem()) return {DatabaseReady::Cancelled, nullptr};
        return open(DbTarget::file(path_));
    }

    StartDatabase open(const DbTarget &target)
    {
        // If open() throws, the unique_ptr destroys the session here and the caller gets no
        // session.
        auto session = std::make_unique<Session>(target);
        try {
            session->open();
        } catch (const DbError &e) {
            services_.messages->error(parent_, kNoticeTitle, e.message());
            return {DatabaseReady::Failed, nullptr};
        }
        return {DatabaseReady::Open, std::move(session)};
    }

    // Until the server's database is open or the user ends; the file is
    // never a way out.
    StartDatabase openServer(ServerSettings settings)
    {
        for (;;) {
            // The target is rebuilt on every pass from `settings`, which offerRetry and
            // offerSettings may have changed in place.
            const DbTarget target = DbTarget::server(settings);
            bool empty = false;
            try {
                empty = serverDatabaseIsEmpty(*connectServer(target.location()));
            } catch (const DbError &e) {
                // A lost connection offers 重试 as well. Any other error offers only the settings
                // dialog or 退出.
                if (!e.isConnectionLost()) {
                    if (!offerSettings(settings, e.message())) return {DatabaseReady::Cancelled, nullptr};
                    continue;
                }
                if (!offerRetry(settings, e.message())) return {DatabaseReady::Cancelled, nullptr};
                continue;
            }
            if (empty) {
                // The office's first user.
                FirstUserDialog dialog(*services_.messages, parent_);
                if (services_.modal->run(dialog) != QDialog::Accepted) return {DatabaseReady::Cancelled, nullptr};
                try {
                    createServerDatabase(target.location(), dialog.user());
                } catch (const DbError &e) {
                    // Another PC may have made it meanwhile: look again.
                    services_.messages->error(parent_, kNoticeTitle,
                                              QStringLiteral("无法新建数据库：\r%1").arg(e.message()));
                    continue;
                }
            }
            // This is also reached right after the first user was created. A failure to open takes
            // the same two routes as the check above, then loops.
            auto session = std::make_unique<Session>(target);
            try {
                session->open();
                return {DatabaseReady::Open, std::move(session)};
            } catch (const DbError &e) {
                const bool on = e.isConnectionLost() ? offerRetry(settings, e.message())
                                                     : offerSettings(settings, e.message());
                if (!on) return {DatabaseReady::Cancelled, nullptr};
            }
        }
    }

    // Out of reach: 重试, 服务器设置… or 退出; false for 退出.
    bool offerRetry(ServerSettings &settings, const QString &why)
    {
        switch (ask(QMessageBox::Warning,
                    QStringLiteral("无法连接到办公室服务器%1。\r%2\r请检查网络和服务器后重试。").arg(settings.display(), why),
                    {kRetry, kSettings, kQuit})) {
        // 0 retries with unchanged settings. 1 opens the dialog on the current settings and
        // retries with whatever it left in them. Anything else quits.
        case 0: return true;
        case 1: editSettings(settings, &settings); return true;
        default: return false;
        }
    }

    // Reached, but the database is not one to use: 服务器设置… or 退出.
    bool offerSettings(ServerSettings &settings, const QString &why)
    {
        if (ask(QMessageBox::Warning, why + QStringLiteral("\r请在服务器设置中填写另一个数据库，或退出。"),
                {kSettings, kQuit})
            != 0)
            return false;
        // Retried even when the dialog was cancelled; the same error then leads back here.
        editSettings(settings, &settings);
        return true;
    }

    QString path_;
    QString ini_;
    // Held by reference. This holds because the Opener lives only inside openStartDatabase, whose
    // caller holds the services.
    const Services &services_;
    // Held as a copy, so the default probe is filled in without touching the caller's options.
    StartOptions options_;
    QWidget *parent_;
};
} // namespace

StartDatabase openStartDatabase(const QString &databasePath, const Services &services, const StartOptions &options,
                                QWidget *parent)
{
    return Opener(databasePath, services, options, parent).run();
}

} // namespace tolvaris
