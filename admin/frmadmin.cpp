/*
 * Runs the user-management dialog over the shared AdoAdmin dataset in one of two modes held in the
 * static AdminMode: 1 adds users, 2 changes the password (and, for an advanced user, the role) of
 * the dataset's current row. FormShow picks the starting mode once per dialog from whether the
 * logged-in user is ordinary. List clicks, the tool bar and Cancel switch between the modes, and
 * btnOkClick acts on whichever mode is set. Every handler rechecks the ordinary flag, so disabled
 * buttons are not the only barrier.
 */
#include "frmadmin.h"

#include "artwork.h"
#include "criteria.h"
#include "toolbar.h"
#include "fields.h"
#include "passwordfield.h"
#include "password.h"
#include "guard.h"
#include "listwindow.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kAddPasswordLabel = QStringLiteral("用户密码：");
const QString kAddConfirmLabel = QStringLiteral("确认密码：");
const QString kOldPasswordLabel = QStringLiteral("    旧密码：");
const QString kNewPasswordLabel = QStringLiteral("    新密码：");
const QString kModifyCaption = QStringLiteral("修改");
const QString kCancelCaption = QStringLiteral("取消");
const QString kDeleteTitle = QStringLiteral("删除提示");

// Every user, in the order they were added.
Statement allUsers() { return Select(QStringLiteral("admin")).statement(); }

// Builds a line edit under parent with the given object name and the length limit, and switches it
// to password echo through setPasswordEcho when asked.
QLineEdit *lineEdit(QWidget *parent, const QString &objectName, bool password)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setMaxLength(50);  // the admin columns are text(50)
    if (password) setPasswordEcho(e);
    return e;
}

} // namespace

TFrmAdmin::TFrmAdmin(const Context &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmAdmin"));
    setWindowTitle(QStringLiteral("用户管理"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(20, 20));
    ToolBar1->setMovable(false);
    btnNewUser = addToolButton(ToolBar1, QStringLiteral("btnNewUser"), QStringLiteral("新添用户"),
                            artwork::glyphIcon(QStringLiteral("新"), QColor(0x3a, 0x7d, 0x44)));
    btnModify = addToolButton(ToolBar1, QStringLiteral("btnModify"), kModifyCaption,
                           artwork::glyphIcon(QStringLiteral("改"), QColor(0x1f, 0x4e, 0x79)));
    btnDelete = addToolButton(ToolBar1, QStringLiteral("btnDelete"), QStringLiteral("删除"),
                           artwork::glyphIcon(QStringLiteral("删"), QColor(0xb0, 0x3a, 0x2e)));
    ToolBar1->addSeparator();
    btnExit = addToolButton(ToolBar1, QStringLiteral("btnExit"), QStringLiteral("退出"),
                         artwork::glyphIcon(QStringLiteral("退"), QColor(0x6b, 0x6b, 0x6b)));

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlFields"));
    panel->setFrameShape(QFrame::StyledPanel);
    lblName = new QLabel(QStringLiteral("用户名称："), panel);
    lblName->setObjectName(QStringLiteral("lblName"));
    lblPassword = new QLabel(kAddPasswordLabel, panel);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    lblConfirm = new QLabel(kAddConfirmLabel, panel);
    lblConfirm->setObjectName(QStringLiteral("lblConfirm"));
    lblRole = new QLabel(QStringLiteral("用户角色："), panel);
    lblRole->setObjectName(QStringLiteral("lblRole"));
    edtName = lineEdit(panel, QStringLiteral("edtName"), false);
    edtPassword = lineEdit(panel, QStringLiteral("edtPassword"), true);
    edtConfirm = lineEdit(panel, QStringLiteral("edtConfirm"), true);
    cbRole = new QComboBox(panel);  // not editable: the list only
    cbRole->setObjectName(QStringLiteral("cbRole"));
    cbRole->addItems({QStringLiteral("普通用户"), QStringLiteral("高级用户")});
    cbRole->setCurrentIndex(0);
    lblName->setBuddy(edtName);
    lblPassword->setBuddy(edtPassword);
    lblConfirm->setBuddy(edtConfirm);
    lblRole->setBuddy(cbRole);

    btnOk = new QPushButton(QStringLiteral("确定"), panel);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("取消"), panel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // A button that is not auto-default does not become the dialog's default when focused, so
    // Enter in a field does not click OK.
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(10);
    const QList<QPair<QLabel *, QWidget *>> rows = {
        {lblName, edtName}, {lblPassword, edtPassword}, {lblConfirm, edtConfirm}, {lblRole, cbRole}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r].first, r, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(rows[r].second, r, 1);
    }
    grid->setColumnMinimumWidth(1, 170);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(14, 14, 14, 12);
    panelLayout->addLayout(grid);
    panelLayout->addStretch();
    panelLayout->addLayout(buttons);

    lvUsers = new QListWidget(this);
    lvUsers->setObjectName(QStringLiteral("lvUsers"));
    lvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    lvUsers->setIconSize(QSize(16, 16));
    lvUsers->setFixedWidth(150);
    // Grid lines between the entries. An item rule with a border leaves the
    // chosen entry unpainted (white text on white): it says how to paint it.
    lvUsers->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid palette(midlight); "
                                          "padding: 2px; }"
                                          "QListWidget::item:selected { background: palette(highlight); "
                                          "color: palette(highlighted-text); }"));

    auto *body = new QHBoxLayout;
    body->setContentsMargins(8, 6, 8, 8);
    body->setSpacing(8);
    body->addWidget(panel, 1);
    body->addWidget(lvUsers);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addLayout(body, 1);
    resize(480, 250);

    // Hands the three fields and OK to an EnterChain in the same order as the grid rows.
    auto *chain = new EnterChain(this);
    chain->addSequence({edtName, edtPassword, edtConfirm, btnOk});

    MessageService &m = ctx_.messages();
    // Each handler is wrapped by guarded, or by runGuarded for the list's item signals, with the
    // dialog's message service; Exit is connected straight to reject.
    connect(btnNewUser, &QToolButton::clicked, this, guarded(m, this, &TFrmAdmin::btnNewUserClick));
    connect(btnModify, &QToolButton::clicked, this, guarded(m, this, &TFrmAdmin::btnModifyClick));
    connect(btnDelete, &QToolButton::clicked, this, guarded(m, this, &TFrmAdmin::btnDeleteClick));
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(btnOk, &QPushButton::clicked, this, guarded(m, this, &TFrmAdmin::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(m, this, &TFrmAdmin::btnCancelClick));
    connect(lvUsers, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *i) { runGuarded(ctx_.messages(), this, [&] { lvUsersClick(i); }); });
    connect(lvUsers, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *i) { runGuarded(ctx_.messages(), this, [&] { lvUsersDblClick(i); }); });

    // Fills AdoAdmin with every user as soon as the dialog is built; the first program-driven show
    // reloads it through ListUser.
    admin().reopen(allUsers());
}

Dataset &TFrmAdmin::admin() const { return ctx_.dm().AdoAdmin; }
bool TFrmAdmin::ordinary() const { return ctx_.state->IsOrdinaryUser; }

void TFrmAdmin::info(const QString &text) { ctx_.messages().information(this, QStringLiteral("信息"), text); }

// Example: with a name typed and both password fields empty, only the password message shows, the
// password field gets the focus and the result is false; the confirmation is not reached.
bool TFrmAdmin::allFilled(std::initializer_list<std::pair<QLineEdit *, QString>> checks)
{
    // In order: the first empty field says its message and takes the focus.
    for (const auto &[edit, message] : checks) {
        if (!edit->text().isEmpty()) continue;
        info(message);
        edit->setFocus();
        return false;
    }
    return true;
}

// So "" and "2" both give 1, and only the exact text "0" maps to the first combo entry; the result
// always indexes one of cbRole's two items.
int TFrmAdmin::roleIndex(const QString &quanxian)
{
    // The rights rule: ordinary exactly when the stored text is "0".
    return quanxian == QLatin1String("0") ? 0 : 1;
}

// Counts matching rows in the database itself, not in AdoAdmin, so rows outside the loaded set
// still count.
bool TFrmAdmin::nameTaken(const QString &name) const
{
    // The same comparison as the login's lookup of a name.
    return ctx_.db().scalar(QStringLiteral("select count(*) from admin where name=?"), {name}).toInt() > 0;
}

// Linear scan of the loaded rows comparing the id cell; -1 when no loaded row has that id.
int TFrmAdmin::rowOfId(const QVariant &id) const
{
    const Dataset &d = admin();
    const int col = d.columnIndex(QStringLiteral("id"));
    for (int r = 0; r < d.recordCount(); ++r)
        if (d.cell(r, col) == id) return r;
    return -1;
}

// Rebuilds the list from scratch after reopening the dataset, one item per row in dataset order,
// so list entry r and dataset row r are the same user until the next reload.
void TFrmAdmin::ListUser()
{
    Dataset &d = admin();
    d.reopen(allUsers());
    lvUsers->clear();
    const int nameCol = d.columnIndex(QStringLiteral("name"));
    const int rightsCol = d.columnIndex(QStringLiteral("quanxian"));
    for (int r = 0; r < d.recordCount(); ++r) {
        const QString quanxian = d.cell(r, rightsCol).toString();
        bool isNumber = false;
        // Example: " 1 " trims to 1 and shows as advanced, "2" is a number other than 1 and shows
        // as ordinary, and a non-number such as "x" goes through roleIndex and shows as advanced.
        const int n = quanxian.trimmed().toInt(&isNumber);
        // A number shows the advanced picture only for 1; any other text
        // shows what its rights make the user (advanced unless "0").
        const bool advanced = isNumber ? n == 1 : roleIndex(quanxian) == 1;
        auto *item = new QListWidgetItem(artwork::userIcon(advanced), d.cell(r, nameCol).toString(), lvUsers);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    d.last();
    // The rebuilt list has no selection, so no pick survives a reload; btnDeleteClick then deletes
    // nothing until the user picks again.
    pickedId_ = QVariant();
}

void TFrmAdmin::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only the first show the program triggers runs FormShow, and shown_ keeps later shows from
    // resetting the fields.
    if (!e->spontaneous() && !shown_) {
        shown_ = true;
        FormShow();
    }
}

void TFrmAdmin::loadOwnRow()
{
    // Replaces the dataset's rows with only the logged-in user's row, so the current row is his,
    // or there is none when no row has that name.
    admin().reopen(Statement(QStringLiteral("select * from admin where name=?"), {ctx_.state->CurrentUser}));
}

void TFrmAdmin::setAddLabels()
{
    lblPassword->setText(kAddPasswordLabel);
    lblConfirm->setText(kAddConfirmLabel);
}

void TFrmAdmin::setChangeLabels()
{
    lblPassword->setText(kOldPasswordLabel);
    lblConfirm->setText(kNewPasswordLabel);
}

void TFrmAdmin::clearEdits()
{
    edtName->clear();
    edtPassword->clear();
    edtConfirm->clear();
}

// Sets AdminMode on every opening, so a value left by an earlier dialog in the same run never
// decides the first OK. Advanced users start adding with the full list; ordinary users go straight
// to changing their own password with name, role, New and Delete locked.
void TFrmAdmin::FormShow()
{
    ListUser();
    if (!ordinary()) {
        AdminMode = 1;
        setAddLabels();
        return;
    }
    // Runs after ListUser, so the list still shows every user while the dataset now holds only his
    // row.
    loadOwnRow();
    // The list shows everyone, but it is not his to pick from.
    lvUsers->setSelectionMode(QAbstractItemView::NoSelection);
    edtName->setText(ctx_.state->CurrentUser);
    edtName->setEnabled(false);
    cbRole->setCurrentIndex(roleIndex(admin().text(QStringLiteral("quanxian"))));
    cbRole->setEnabled(false);
    btnNewUser->setEnabled(false);
    btnDelete->setEnabled(false);
    setChangeLabels();
    edtPassword->clear();
    edtConfirm->clear();
    edtPassword->setEnabled(true);
    edtConfirm->setEnabled(true);
    edtPassword->setFocus();
    AdminMode = 2;
}

void TFrmAdmin::btnNewUserClick()
{
    if (ordinary()) return;
    AdminMode = 1;
    setAddLabels();
    for (QLineEdit *e : {edtName, edtPassword, edtConfirm}) {
        e->setEnabled(true);
        e->clear();
    }
    edtName->setFocus();
}

// Makes the first loaded row whose name equals the item's text, ignoring case, the current row and
// remembers its id for Delete; with no match the current row and pickedId_ stay as they were. Mode
// 2 makes the next OK change that row's password.
void TFrmAdmin::lvUsersClick(QListWidgetItem *item)
{
    if (ordinary() || !item) return;
    AdminMode = 2;
    Dataset &d = admin();
    const QString name = item->text();
    const int nameCol = d.columnIndex(QStringLiteral("name"));
    for (int r = 0; r < d.recordCount(); ++r) {
        if (d.cell(r, nameCol).toString().compare(name, Qt::CaseInsensitive) == 0) {
            d.moveTo(r);
            pickedId_ = d.value(QStringLiteral("id"));
            break;
        }
    }
    edtName->setText(name);
    edtName->setEnabled(false);
    btnModify->setEnabled(true);
}

// Does everything a single click does, then readies the change: role from the picked row, change
// labels, empty password fields, Modify captioned as cancel, and New and Delete disabled until
// backToAdding.
void TFrmAdmin::lvUsersDblClick(QListWidgetItem *item)
{
    if (ordinary() || !item) return;
    lvUsersClick(item);
    cbRole->setCurrentIndex(roleIndex(admin().text(QStringLiteral("quanxian"))));
    setChangeLabels();
    edtPassword->clear();
    edtConfirm->clear();
    btnModify->setText(kCancelCaption);
    btnNewUser->setEnabled(false);
    btnDelete->setEnabled(false);
    edtPassword->setEnabled(true);
    edtConfirm->setEnabled(true);
    edtPassword->setFocus();
}

// Undoes what a double-click changed on the tool bar and name field; the password fields and
// AdminMode are left to the callers.
void TFrmAdmin::backToAdding()
{
    btnNewUser->setEnabled(true);
    btnDelete->setEnabled(true);
    btnModify->setText(kModifyCaption);
    edtName->setEnabled(true);
    edtName->clear();
    setAddLabels();
    edtName->setFocus();
}

// For an ordinary user the first block reloads his own row and prepares the change fields. Then
// the caption decides: after a double-click Modify reads as cancel and leads back to adding;
// otherwise, in mode 2, it opens the change fields for the current row and fills name and role
// from it.
void TFrmAdmin::btnModifyClick()
{
    if (ordinary()) {
        loadOwnRow();
        setChangeLabels();
        edtPassword->clear();
        edtConfirm->clear();
        edtPassword->setEnabled(true);
        edtConfirm->setEnabled(true);
        edtName->setEnabled(false);
        edtPassword->setFocus();
    }
    if (btnModify->text() == kCancelCaption) {
        // Leaves the change chosen by a double-click; the mode stays.
        backToAdding();
        btnModify->setEnabled(false);
    } else if (AdminMode == 2) {
        setChangeLabels();
        edtPassword->clear();
        edtConfirm->clear();
        edtPassword->setEnabled(true);
        edtConfirm->setEnabled(true);
        edtName->setEnabled(false);
        edtPassword->setFocus();
        edtName->setText(admin().text(QStringLiteral("name")));
        cbRole->setCurrentIndex(roleIndex(admin().text(QStringLiteral("quanxian"))));
    }
}

void TFrmAdmin::btnOkClick()
{
    if (AdminMode == 1) {
        if (ordinary()) return;  // adding is for advanced users only
        if (!allFilled({{edtName, QStringLiteral("提示：用户名称不能为空！")},
                        {edtPassword, QStringLiteral("提示：用户密码不能为空！")},
                        {edtConfirm, QStringLiteral("提示：确认密码不能为空！")}}))
            return;
        if (edtConfirm->text() != edtPassword->text()) {
            info(QStringLiteral("提示：您两次输入的密码不一致！"));
            edtConfirm->selectAll();
            edtPassword->setFocus();
            return;
        }
        // Two users of one name would leave the login to pick either row.
        if (nameTaken(edtName->text())) {
            ctx_.messages().information(this, QStringLiteral("提示"), QStringLiteral("提示：该用户名已存在"));
            edtName->selectAll();
            edtName->setFocus();
            return;
        }
        // Only the result of password::hash goes into pass; the typed text is not written to the
        // dataset.
        const QString stored = password::hash(edtPassword->text());
        Dataset &d = admin();
        d.append();
        d.setText(QStringLiteral("name"), edtName->text());
        d.setText(QStringLiteral("pass"), stored);
        // The combo index is stored as the text "0" or "1", which roleIndex and ListUser read back
        // as ordinary or advanced.
        d.setText(QStringLiteral("quanxian"), QString::number(cbRole->currentIndex()));
        d.post();
        // Reloading shows the new user, moves the current row to the last user and clears any
        // pick.
        ListUser();
        clearEdits();
        cbRole->setCurrentIndex(0);
        info(QStringLiteral("提示：用户添加成功！"));
        return;
    }
    if (AdminMode != 2) return;

    // In mode 2 the password field holds the old password and the confirmation field the new one,
    // matching the change labels.
    if (!allFilled({{edtPassword, QStringLiteral("提示：旧密码不能为空！")},
                    {edtConfirm, QStringLiteral("提示：新密码不能为空！")}}))
        return;
    Dataset &d = admin();
    // No current row (an ordinary user whose row has gone) matches no password.
    if (d.currentRow() < 0 || !password::verify(edtPassword->text(), d.text(QStringLiteral("pass")))) {
        info(QStringLiteral("提示：旧密码输入不正确！"));
        edtPassword->selectAll();
        edtPassword->setFocus();
        return;
    }
    // The row changed is the dataset's current row: normally the clicked user for an advanced
    // user, and his own loaded row for an ordinary one.
    const QString stored = password::hash(edtConfirm->text());
    d.edit();
    d.setText(QStringLiteral("pass"), stored);
    // An ordinary user's role is not written, so it stays as stored.
    if (!ordinary()) d.setText(QStringLiteral("quanxian"), QString::number(cbRole->currentIndex()));
    d.post();
    ctx_.messages().information(this, QStringLiteral("提示"), QStringLiteral("提示:您的密码已修改成功!"));
    // An ordinary user stays in mode 2 with empty fields, ready for another change.
    if (ordinary()) {
        edtPassword->clear();
        edtConfirm->clear();
        edtPassword->setFocus();
    } else {
        // Back to adding, with the fields and tool bar of that state.
        clearEdits();
        backToAdding();
        AdminMode = 1;
    }
}

// For an ordinary user, or while adding, Cancel closes the dialog; while an advanced user changes
// a password it only returns to adding.
void TFrmAdmin::btnCancelClick()
{
    if (ordinary() || AdminMode != 2) {
        reject();
        return;
    }
    backToAdding();
    AdminMode = 1;
}

void TFrmAdmin::btnDeleteClick()
{
    if (ordinary()) return;
    Dataset &d = admin();
    // A single loaded row is refused so the last user cannot be deleted here; after ListUser
    // AdoAdmin holds every user, so this counts them all.
    if (d.recordCount() == 1) {
        ctx_.messages().information(this, kDeleteTitle, QStringLiteral("提示：请保留一位用户！"));
        return;
    }
    // Only a user picked in the list goes; the dataset's current row alone
    // (the last row after a reload) is nobody's choice.
    const int row = pickedId_.isValid() ? rowOfId(pickedId_) : -1;
    // The question names the user, so the administrator sees whom it means.
    const auto ask = [&] {
        const QString name = d.displayText(row, d.columnIndex(QStringLiteral("name")));
        return ctx_.messages().question(this, kDeleteTitle,
                                        questionNaming(QStringLiteral("您确认要删除该用户吗？"),
                                                       QStringLiteral("用户名称：") + name));
    };
    // The question is asked only when a row was found, and the current row moves there just before
    // remove, so where the dataset stood before does not matter.
    if (row >= 0 && ask()) {
        d.moveTo(row);
        d.remove();
        ListUser();
    }
    clearEdits();
}

} // namespace tolvaris
