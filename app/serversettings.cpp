/*
 * Lets a user fill in, test and save the connection to an office PostgreSQL server. probeServer
 * connects through a ServerConnector and sorts what it finds into a ServerProbe, and describeProbe
 * turns that into the sentence shown under the fields. The dialog reads its fields into a
 * ServerSettings through settings(); 测试连接 and OK both run problem() on it first and use fieldOf to
 * put the focus on the field at fault. OK writes the settings file at iniPath_ and 删除服务器设置 deletes
 * it. editOfficeServer opens the dialog on the file as written and reports the result code.
 */
#include "serversettings.h"

#include "context.h"
#include "formbuilder.h"
#include "passwordfield.h"
#include "schema.h"
#include "services.h"
#include "session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace tolvaris {

namespace {
const QString kTitle = QStringLiteral("提示");

// The two ways of encryption, as the drop-down shows them.
const QStringList &sslModes()
{
    // Same order as sslCaptions(): the combo's index picks the mode, so the two lists must stay
    // aligned.
    static const QStringList modes{QStringLiteral("prefer"), QStringLiteral("require")};
    return modes;
}
const QStringList &sslCaptions()
{
    static const QStringList captions{QStringLiteral("服务器支持时加密（prefer）"), QStringLiteral("必须加密（require）")};
    return captions;
}
} // namespace

// ------------------------------------------------------------ the probe

ServerProbe probeServer(const ServerSettings &s, const ServerConnector &connect)
{
    ServerProbe p;
    // The connection is destroyed on every return, so a probe never leaves it open.
    std::unique_ptr<Connection> c;
    try {
        // A DbError here leaves `found` at its default Unreachable, with the driver's message as
        // detail.
        c = connect(s.url());
    } catch (const DbError &e) {
        p.detail = e.message();
        return p;
    }
    try {
        // An empty database is checked before the version, since it has no version of ours to
        // read.
        if (serverDatabaseIsEmpty(*c)) {
            p.found = ServerProbe::Found::Empty;
            return p;
        }
        p.version = c->userVersion();
        if (p.version > kSchemaVersion) {
            p.found = ServerProbe::Found::Newer;
            return p;
        }
        // A version below 1 is reported as not ours without asking whyNotOurs; otherwise an empty
        // answer from whyNotOurs means the tables are ours.
        p.detail = p.version < 1 ? QStringLiteral("未知的数据库版本") : whyNotOurs(*c);
        if (!p.detail.isEmpty()) {
            p.found = ServerProbe::Found::NotOurs;
            return p;
        }
        p.users = c->scalar(QStringLiteral("select count(*) from admin")).toInt();
        p.found = ServerProbe::Found::Ours;
    } catch (const DbError &e) {
        p.found = ServerProbe::Found::Unreadable;
        p.detail = e.message();
    }
    return p;
}

QString describeProbe(const ServerSettings &s, const ServerProbe &p)
{
    const QString where = s.display();
    switch (p.found) {
    case ServerProbe::Found::Empty:
        return QStringLiteral("连接成功：数据库%1是空的，使用时将在其中新建本系统的数据库，并设置第一个用户。").arg(where);
    case ServerProbe::Found::Ours: {
        // For example, with version 3 and 2 users and a schema version of 5, this reads
        // "…（版本3，2个用户），使用时将升级到版本5。".
        QString t = QStringLiteral("连接成功：数据库%1是本系统的数据库（版本%2，%3个用户）").arg(where).arg(p.version).arg(p.users);
        if (p.version < kSchemaVersion) t += QStringLiteral("，使用时将升级到版本%1").arg(kSchemaVersion);
        return t + QStringLiteral("。");
    }
    case ServerProbe::Found::Newer:
        return QStringLiteral("连接成功，但数据库%1来自更新版本的程序（版本%2），本程序只认识版本%3，请升级程序。")
            .arg(where)
            .arg(p.version)
            .arg(kSchemaVersion);
    case ServerProbe::Found::NotOurs:
        // The multi-argument arg() fills %1 and %2 in one pass, so a '%' in the driver's detail is
        // not substituted again.
        return QStringLiteral("连接成功，但数据库%1不是本系统的数据库（%2），请填写另一个数据库。").arg(where, p.detail);
    case ServerProbe::Found::Unreadable:
        return QStringLiteral("连接成功，但无法读取数据库%1：%2").arg(where, p.detail);
    // Unreachable, and any value the switch does not name, ends in the connection-failed text
    // below.
    case ServerProbe::Found::Unreachable: break;
    }
    return QStringLiteral("连接失败，请检查服务器地址、端口、数据库、用户名和密码：\n%1").arg(p.detail);
}

QString serverSettingsPathOf(const Session &session)
{
    // On a server session the path comes from where the application directory's own database file
    // would be, so every server session of this PC finds the same server.ini.
    return serverSettingsPathFor(session.isServer() ? databasePathFor(QCoreApplication::applicationDirPath())
                                                    : session.path());
}

// ------------------------------------------------------------ the dialog

ServerSettingsDialog::ServerSettingsDialog(MessageService &messages, QString iniPath, QWidget *parent)
    : QDialog(parent), messages_(messages), iniPath_(std::move(iniPath)), connect_(connectServer)
{
    setObjectName(QStringLiteral("ServerSettingsDialog"));
    setWindowTitle(QStringLiteral("办公室服务器设置"));

    auto *note = new QLabel(QStringLiteral("本机的数据存放在办公室的PostgreSQL服务器上，与其他电脑共用。\n"
                                           "请填写服务器管理员告诉您的连接信息。"),
                            this);
    note->setObjectName(QStringLiteral("lbNote"));

    std::vector<FieldDecl> fields;
    // PostgreSQL's names are at most 63 bytes; a host name at most 253.
    appendFields(fields, {},
                 {
                     {"", "服务器地址：", FieldKind::Text, "", {}, 0, "", 253, "", "edHost"},
                     {"", "端口：", FieldKind::Numeric, "", {}, 0, "", 5, "", "edPort"},
                     {"", "数据库：", FieldKind::Text, "", {}, 0, "", 63, "", "edDatabase"},
                     {"", "用户名：", FieldKind::Text, "", {}, 0, "", 63, "", "edUser"},
                     {"", "密码：", FieldKind::Text, "", {}, 0, "", 0, "", "edPassword"},
                     {"", "加密：", FieldKind::Combo, "", sslCaptions(), FieldOption::ListOnly, "", 0, "", "cbSslMode"},
                 });
    form_ = new FormBuilder(QString(), std::move(fields), this);
    QWidget *formWidget = form_->build(this);
    edHost_ = form_->field<QLineEdit>(QStringLiteral("edHost"));
    edPort_ = form_->field<QLineEdit>(QStringLiteral("edPort"));
    edDatabase_ = form_->field<QLineEdit>(QStringLiteral("edDatabase"));
    edUser_ = form_->field<QLineEdit>(QStringLiteral("edUser"));
    edPassword_ = form_->field<QLineEdit>(QStringLiteral("edPassword"));
    cbSslMode_ = form_->field<ComboField>(QStringLiteral("cbSslMode"));
    setPasswordEcho(edPassword_);

    btnTest_ = new QPushButton(QStringLiteral("测试连接"), this);
    btnTest_->setObjectName(QStringLiteral("btnTest"));
    // Without auto-default, focusing these buttons cannot make Enter press them; Enter stays with
    // OK.
    btnTest_->setAutoDefault(false);
    connect(btnTest_, &QPushButton::clicked, this, &ServerSettingsDialog::testConnection);
    lbResult_ = new QLabel(this);
    lbResult_->setObjectName(QStringLiteral("lbTestResult"));
    lbResult_->setWordWrap(true);
    // Plain text keeps a driver message that contains '<' from being read as rich text.
    lbResult_->setTextFormat(Qt::PlainText);
    lbResult_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbResult_->setMinimumWidth(360);

    btnRemove_ = new QPushButton(QStringLiteral("删除服务器设置"), this);
    btnRemove_->setObjectName(QStringLiteral("btnRemove"));
    btnRemove_->setAutoDefault(false);
    // Stays hidden until setRemovable finds the settings file.
    btnRemove_->hide();
    connect(btnRemove_, &QPushButton::clicked, this, &ServerSettingsDialog::removeSettings);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ServerSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ServerSettingsDialog::reject);

    auto *testRow = new QHBoxLayout;
    testRow->addWidget(btnTest_, 0, Qt::AlignTop);
    testRow->addWidget(lbResult_, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnRemove_);
    bottom->addStretch(1);
    bottom->addWidget(buttons);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(note);
    lay->addWidget(formWidget);
    lay->addLayout(testRow);
    lay->addLayout(bottom);

    // Starts from default settings, so the fields and the result line are in a known state before
    // any caller's setSettings.
    setSettings(ServerSettings{});
    edHost_->setFocus();
}

ServerSettingsDialog::~ServerSettingsDialog() = default;

void ServerSettingsDialog::setSettings(const ServerSettings &s)
{
    edHost_->setText(s.host);
    edPort_->setText(s.port > 0 ? QString::number(s.port) : QString());
    edDatabase_->setText(s.database);
    edUser_->setText(s.user);
    edPassword_->setText(s.password);
    // A mode the program does not offer shows as none: OK then asks for one.
    const qsizetype mode = sslModes().indexOf(s.sslMode);
    cbSslMode_->setCurrentIndex(int(mode));
    lbResult_->clear();
}

ServerSettings ServerSettingsDialog::settings() const
{
    ServerSettings s;
    s.host = edHost_->text().trimmed();
    bool ok = false;
    // The port is 0 both for an empty field and for text that is not a number, such as "abc"; "
    // 5432 " gives 5432.
    s.port = edPort_->text().trimmed().toInt(&ok);
    if (!ok) s.port = 0;
    s.database = edDatabase_->text().trimmed();
    s.user = edUser_->text().trimmed();
    s.password = edPassword_->text();
    const int mode = cbSslMode_->currentIndex();
    // An index outside the mode list, such as none selected, gives an empty mode for problem() to
    // report.
    s.sslMode = mode >= 0 && mode < sslModes().size() ? sslModes()[mode] : QString();
    return s;
}

void ServerSettingsDialog::setRemovable(bool on)
{
    // The button is offered only when the file exists, whatever the caller asks.
    btnRemove_->setVisible(on && QFile::exists(iniPath_));
}

QWidget *ServerSettingsDialog::fieldOf(const ServerSettings &s) const
{
    // The field a problem is about: the first whose own value, in settings
    // complete otherwise, still has one. The rule stays in problem().
    const ServerSettings fine{QStringLiteral("h"), 5432, QStringLiteral("d"), QStringLiteral("u"), QString(),
                              QStringLiteral("prefer")};
    // Each entry copies one field of `s` into a copy of `fine` and names the widget to focus, in
    // form order.
    const std::pair<std::function<void(ServerSettings &)>, QWidget *> fields[] = {
        {[&](ServerSettings &t) { t.host = s.host; }, edHost_},
        {[&](ServerSettings &t) { t.port = s.port; }, edPort_},
        {[&](ServerSettings &t) { t.database = s.database; }, edDatabase_},
        {[&](ServerSettings &t) { t.user = s.user; }, edUser_},
        {[&](ServerSettings &t) { t.password = s.password; }, edPassword_},
        {[&](ServerSettings &t) { t.sslMode = s.sslMode; }, cbSslMode_},
    };
    for (const auto &[set, widget] : fields) {
        ServerSettings t = fine;
        set(t);
        // For example, if only the port is wrong, the host step leaves `t` without a problem and
        // the port step is the first to have one, so edPort_ gets the focus.
        if (!t.problem().isEmpty()) return widget;
    }
    // No single field explains the problem, so the first field gets the focus.
    return edHost_;
}

void ServerSettingsDialog::testConnection()
{
    const ServerSettings s = settings();
    const QString why = s.problem();
    if (!why.isEmpty()) {
        lbResult_->setText(why);
        fieldOf(s)->setFocus();
        return;
    }
    lbResult_->setText(QStringLiteral("正在连接%1…").arg(s.display()));
    btnTest_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard runs on every way out, including an exception from the probe, so the cursor and
    // the button always come back.
    const auto restore = qScopeGuard([this] {
        QApplication::restoreOverrideCursor();
        btnTest_->setEnabled(true);
    });
    // The probe blocks the event loop, so the "正在连接" text is painted now or it would never be
    // seen.
    lbResult_->repaint();
    lbResult_->setText(describeProbe(s, probeServer(s, connect_)));
}

QString ServerSettingsDialog::testResult() const { return lbResult_->text(); }

void ServerSettingsDialog::accept()
{
    const ServerSettings s = settings();
    const QString why = s.problem();
    if (!why.isEmpty()) {
        messages_.information(this, kTitle, why);
        fieldOf(s)->setFocus();
        return;
    }
    try {
        writeServerSettings(iniPath_, s);
    } catch (const DbError &e) {
        messages_.error(this, kTitle, e.message());
        // When the file cannot be written the dialog stays open with the entries kept.
        return;
    }
    QDialog::accept();
}

void ServerSettingsDialog::removeSettings()
{
    if (!messages_.question(this, kTitle,
                            QStringLiteral("删除服务器设置后，本机下次启动时将使用本机的数据库文件，不再连接办公室服务器。\r"
                                           "确定要删除服务器设置吗？")))
        return;
    // A failed remove counts only while the file still exists; a file that is already gone is
    // taken as removed.
    if (!QFile::remove(iniPath_) && QFile::exists(iniPath_)) {
        messages_.error(this, kTitle, QStringLiteral("无法删除服务器设置文件%1").arg(iniPath_));
        return;
    }
    // exec() and the modal runner return Removed (2), so a caller can tell it from Accepted and
    // Rejected.
    done(Removed);
}

// ------------------------------------------------------------ 系统功能

void editOfficeServer(const Context &ctx, QWidget *parent)
{
    const QString ini = serverSettingsPathOf(*ctx.session);
    ServerSettingsDialog dialog(ctx.messages(), ini, parent);
    // An incomplete file is shown as it is, to be put right.
    dialog.setSettings(serverSettingsAsWritten(ini));
    // The remove button is still shown only while the settings file exists.
    dialog.setRemovable(true);
    switch (ctx.modal().run(dialog)) {
    case QDialog::Accepted:
        ctx.messages().information(parent, kTitle, QStringLiteral("服务器设置已保存，将在下次启动本系统时生效。"));
        break;
    case ServerSettingsDialog::Removed:
        ctx.messages().information(parent, kTitle,
                                   QStringLiteral("服务器设置已删除，下次启动本系统时将使用本机的数据库文件。"));
        break;
    // Cancel changes nothing and needs no message.
    default: break;
    }
}

} // namespace tolvaris
