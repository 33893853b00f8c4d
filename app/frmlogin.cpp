/*
 * Builds and runs the login dialog. The user picks a name listed from the admin table and types a
 * password; the dialog checks it against the stored value and, on success, replaces an outdated
 * stored value with a fresh hash. FormShow resets the failure count and blocks closing each time
 * the program shows the dialog. btnLoginClick lifts the block only on a successful login, so
 * Escape and the close box do nothing until then. The exit button, or one wrong attempt beyond
 * kAllowedFailures, ends the dialog with Rejected and loggedIn_ left false.
 */
#include "frmlogin.h"

#include "artwork.h"
#include "criteria.h"
#include "passwordfield.h"
#include "password.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvaris {

namespace {
const QString kNoticeTitle = QStringLiteral("提示");
const QString kInfoTitle = QStringLiteral("信息");
// This is both the picture's size and the dialog's height: the window is exactly as tall as the
// picture.
constexpr QSize kPictureSize(130, 250);

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The title: the same text twice, a dark one over a light one offset by two
// pixels, so it reads as text with a shadow.
QWidget *makeTitle(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pnTitle"));
    QFont f = box->font();
    f.setPixelSize(22);
    f.setBold(true);
    const QString text = QStringLiteral("欢迎使用Tolvaris系统");
    auto *shadow = makeLabel(box, "lbTitleShadow", text);
    auto *front = makeLabel(box, "lbTitle", text);
    for (QLabel *l : {shadow, front}) l->setFont(f);
    shadow->setStyleSheet(QStringLiteral("color: #a9b8c8;"));
    front->setStyleSheet(QStringLiteral("color: #1f4e79;"));
    // The opposite margins shift the two texts two pixels apart on both axes while both labels
    // share one grid cell.
    shadow->setContentsMargins(2, 2, 0, 0);
    front->setContentsMargins(0, 0, 2, 2);

    auto *version = makeLabel(box, "lbVersion", QStringLiteral("------V2.0版"));
    QFont vf = box->font();
    vf.setPixelSize(14);
    vf.setBold(true);
    version->setFont(vf);
    version->setStyleSheet(QStringLiteral("color: #b5651d;"));
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(shadow, 0, 0);
    grid->addWidget(front, 0, 0);  // added last: drawn on top of the shadow
    grid->addWidget(version, 1, 0);
    return box;
}
} // namespace

TFrmLogin::TFrmLogin(const Context &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmLogin"));
    setWindowTitle(QStringLiteral("用户登陆"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *picture = makeLabel(this, "imgPen", {});
    // Drawn for this window's device pixel ratio.
    picture->setPixmap(artwork::penPicture(kPictureSize, devicePixelRatioF()));
    picture->setFixedSize(kPictureSize);

    cbUser_ = new QComboBox(this);
    cbUser_->setObjectName(QStringLiteral("cbUser"));
    // Not editable: currentText is always one of the listed names, or empty when the list has
    // none.
    cbUser_->setEditable(false);
    edPassword_ = new QLineEdit(this);
    edPassword_->setObjectName(QStringLiteral("edPassword"));
    setPasswordEcho(edPassword_);
    // The same 50-character limit as the fields of the first-user dialog.
    edPassword_->setMaxLength(50);
    auto *lbUser = makeLabel(this, "lbUser", QStringLiteral("用户名称："));
    auto *lbPassword = makeLabel(this, "lbPassword", QStringLiteral("用户密码："));
    lbUser->setBuddy(cbUser_);
    lbPassword->setBuddy(edPassword_);

    // Looks like a link; registering is done in user management instead.
    lbRegister_ = makeLabel(this, "lbRegister",
                            QStringLiteral("<a href=\"#\" style=\"color:#1f4e79;\">新注册一个用户</a>"));
    lbRegister_->setTextFormat(Qt::RichText);
    lbRegister_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    lbRegister_->setCursor(Qt::PointingHandCursor);

    btnLogin_ = new QPushButton(QStringLiteral("登录(&Q)"), this);
    btnLogin_->setObjectName(QStringLiteral("btnLogin"));
    btnExit_ = new QPushButton(QStringLiteral("退出(&E)"), this);
    btnExit_->setObjectName(QStringLiteral("btnExit"));
    // Enter in the password edit logs in through returnPressed; no default
    // button, or the same key press would log in twice.
    for (QPushButton *b : {btnLogin_, btnExit_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumWidth(84);
    }

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(10);
    fields->addWidget(lbUser, 0, 0);
    fields->addWidget(cbUser_, 0, 1);
    fields->addWidget(lbPassword, 1, 0);
    fields->addWidget(edPassword_, 1, 1);
    fields->addWidget(lbRegister_, 2, 1, Qt::AlignRight);
    fields->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnLogin_);
    buttons->addSpacing(12);
    buttons->addWidget(btnExit_);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(16, 14, 18, 14);
    right->addWidget(makeTitle(this));
    right->addStretch(1);
    right->addLayout(fields);
    right->addStretch(2);
    right->addLayout(buttons);

    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(picture, 0, Qt::AlignTop);
    lay->addLayout(right, 1);
    // 430 pixels wide and kPictureSize's 250 pixels high, and not resizable.
    setFixedSize(430, kPictureSize.height());

    // Enter in the password edit and the login button share one handler.
    connect(edPassword_, &QLineEdit::returnPressed, this, &TFrmLogin::btnLoginClick);
    connect(btnLogin_, &QPushButton::clicked, this, &TFrmLogin::btnLoginClick);
    connect(btnExit_, &QPushButton::clicked, this, &TFrmLogin::btnExitClick);
}

void TFrmLogin::AddlistAdmin()
{
    Dataset &admin = ctx_.dm().AdoAdmin;
    // Reopened on the unfiltered statement each time. This also replaces the one-name statement a
    // previous login attempt left on the dataset.
    admin.reopen(Select(QStringLiteral("admin")).statement());  // in the order they were added
    cbUser_->clear();
    // One entry per row, so duplicate names would each appear.
    for (admin.first(); !admin.eof(); admin.next()) cbUser_->addItem(admin.text(QStringLiteral("name")));
}

void TFrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only show events the program causes reset the form. Events from the window system, which are
    // spontaneous, leave it as it is.
    if (!event->spontaneous()) FormShow();
}

void TFrmLogin::FormShow()
{
    AddlistAdmin();
    // With no users the selector stays empty, and a login attempt stops at the empty-name check.
    if (cbUser_->count() > 0) cbUser_->setCurrentIndex(0);
    edPassword_->setFocus();
    failures_ = 0;
    closeBlocked_ = true;
}

void TFrmLogin::btnLoginClick()
{
    const QString name = cbUser_->currentText();
    if (name.isEmpty()) {
        ctx_.messages().information(this, kInfoTitle, QStringLiteral("提示：用户名称不能为空！"));
        cbUser_->setFocus();
        return;
    }
    if (edPassword_->text().isEmpty()) {
        ctx_.messages().information(this, kInfoTitle, QStringLiteral("提示：用户密码不能为空！"));
        edPassword_->setFocus();
        return;
    }
    ctx_.state->CurrentUser = name;

    Dataset &admin = ctx_.dm().AdoAdmin;
    // The name is a bound parameter, not text spliced into the SQL.
    admin.reopen(Statement(QStringLiteral("select * from admin where name=?"), {name}));
    QString quanxian;
    storedPassword_.clear();
    // With no row for the name, storedPassword_ and quanxian stay empty, and verify below gets the
    // empty stored value.
    if (admin.recordCount() > 0) {
        admin.first();
        storedPassword_ = admin.text(QStringLiteral("pass"));
        quanxian = admin.text(QStringLiteral("quanxian"));
    }
    ctx_.state->logIn(name, quanxian);

    if (password::verify(edPassword_->text(), storedPassword_)) {
        // A plain password of an older file (or a hash made with other
        // limits) is replaced by a new hash as part of this login.
        if (password::needsRehash(storedPassword_)) {
            // Hashed from the typed password that verify has just matched. The hash is written
            // back to the row the dataset is positioned on.
            const QString stored = password::hash(edPassword_->text());
            admin.edit();
            admin.setValue(QStringLiteral("pass"), stored);
            admin.post();
        }
        // Both flags are set before accept(), so loggedIn() is already true when the dialog
        // returns.
        closeBlocked_ = false;
        loggedIn_ = true;
        accept();
        return;
    }
    ++failures_;
    // failures_ counts wrong attempts since the last FormShow. With kAllowedFailures at 3,
    // attempts 1 to 3 get another try and the 4th ends the dialog.
    if (failures_ <= kAllowedFailures) {
        ctx_.messages().information(this, kNoticeTitle, QStringLiteral("用户名或密码不正确，请重新输入！"));
        edPassword_->clear();
        edPassword_->setFocus();
        return;
    }
    ctx_.messages().information(this, kNoticeTitle, QStringLiteral("密码错误已超过三次，程序将自动退出！"));
    // done() is called directly because the overridden reject would refuse while closeBlocked_ is
    // still true.
    QDialog::done(QDialog::Rejected);
}

void TFrmLogin::btnExitClick()
{
    // The close request itself is refused while blocked; the window still
    // returns, and the caller ends the program because nobody logged in.
    close();
    QDialog::done(QDialog::Rejected);
}

void TFrmLogin::reject()
{
    // Escape arrives here; it is ignored until a successful login clears closeBlocked_.
    if (!closeBlocked_) QDialog::reject();
}

void TFrmLogin::closeEvent(QCloseEvent *event)
{
    // The title bar's close box and close() are refused while the block is on.
    if (closeBlocked_) event->ignore();
    else QDialog::closeEvent(event);
}

} // namespace tolvaris
