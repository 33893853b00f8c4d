/*
 * A dialog for one user's reminders. The user picks a kind (birthday takes one date; the other
 * kinds take a date range), writes a title and a text, and sets three standing rules, each a tick
 * with a number of days. Saving writes the rules and, when a title or text is given, a new or
 * edited Alert row, all in one unit of work. "显示所有提醒信息" opens TFrmAlertList on the same ADOQuery1
 * dataset, and a row chosen there is loaded back for editing. editingId_ holds that row's id until
 * a save, or its deletion, starts a new reminder.
 */
#include "frmsralert.h"
#include "multilineedit.h"
#include "unitofwork.h"

#include "artwork.h"
#include "criteria.h"
#include "datagrid.h"
#include "fields.h"
#include "guard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kNoticeTitle = QStringLiteral("提示");
const QString kDeleteTitle = QStringLiteral("删除提示");
const QColor kTeal(0x1f, 0x8a, 0x8a);
// Each rule's day count goes from 0 to 999.
constexpr int kMaxDays = 999;
// A range starts today and ends 30 days later.
constexpr int kRangeDays = 30;

// One row of "服务提醒消息定制": what differs between the three.
struct RuleRow {
    const char *check, *before, *after;
    const char *checkName, *spinName;
    // Member pointers let rules() and setRules() read and write the matching ReminderRules fields
    // in one loop.
    bool ReminderRules::*on;
    int ReminderRules::*days;
};
// The row order (renewal, arrears, birthday) must match the check and spin arrays in the
// constructor, rules() and setRules(); they are paired by index.
const RuleRow kRuleRows[] = {
    {"续保提醒", "保单到期前", "天提醒", "chkRenewal", "spinRenewal", &ReminderRules::renewal,
     &ReminderRules::renewalDays},
    {"欠费提醒", "保单签定后", "天未交清保费提醒", "chkArrears", "spinArrears", &ReminderRules::arrears,
     &ReminderRules::arrearsDays},
    {"生日提醒", "客户生日前", "天提醒", "chkBirthday", "spinBirthday", &ReminderRules::birthday,
     &ReminderRules::birthdayDays},
};

// The window's own statement of alert: the user's reminders, or everybody's
// for an advanced user.
Statement alertListStatement(const AppState &state)
{
    // Only the rights restriction narrows it: every kind is listed, handled or not.
    return Select::spelled(QStringLiteral("select * from Alert")).rights(state).statement();
}

QVariant currentId(const Dataset &ds)
{
    // An invalid QVariant when no row is current, so callers test isValid().
    return ds.currentRow() < 0 ? QVariant() : ds.value(QStringLiteral("id"));
}

} // namespace

TFrmSrAlert::TFrmSrAlert(const Context &ctx, QWidget *parent)
    : QDialog(parent), ADOQuery1(QStringLiteral("ADOQuery1")), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmSrAlert"));
    setWindowTitle(QStringLiteral("提醒设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // ADOQuery1 starts on the list statement; later it is reopened on single reminders and lent to
    // the list window.
    ADOQuery1.setConnection(&ctx_.db());
    ADOQuery1.setStatement(alertListStatement(*ctx_.state));
    // Today is read once, so the single date and the range start on the same day.
    const QDate today = ctx_.clock().today();

    // 1. Banner.
    auto *banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("pnlBanner"));
    banner->setAutoFillBackground(true);
    QPalette bp = banner->palette();
    bp.setColor(QPalette::Window, Qt::white);
    banner->setPalette(bp);
    auto *picture = new QLabel(banner);
    picture->setObjectName(QStringLiteral("imgBanner"));
    picture->setPixmap(artwork::glyphIcon(QStringLiteral("醒"), kTeal).pixmap(40, 40));
    auto *heading = new QLabel(QStringLiteral("提醒设置"), banner);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont hf = heading->font();
    hf.setBold(true);
    hf.setPointSizeF(hf.pointSizeF() * 1.2);
    heading->setFont(hf);
    auto *line = new QLabel(QStringLiteral("根据需要选择不同的提醒设置，如生日提醒、续保提醒等。"), banner);
    line->setObjectName(QStringLiteral("lblBanner"));
    auto *bannerText = new QVBoxLayout;
    bannerText->addWidget(heading);
    bannerText->addWidget(line);
    auto *bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(12, 8, 12, 8);
    bannerRow->addWidget(picture);
    bannerRow->addLayout(bannerText, 1);

    // 2. Kind.
    auto *kinds = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    // The buttons are filled by index in reminderKinds() order: birthday, renewal, premium.
    QRadioButton **radios[] = {&rbBirthday, &rbRenewal, &rbPremium};
    const char *radioNames[] = {"rbBirthday", "rbRenewal", "rbPremium"};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(reminderKinds()[i], this);
        r->setObjectName(QString::fromLatin1(radioNames[i]));
        group->addButton(r);
        kinds->addWidget(r);
        *radios[i] = r;
        // Only the button being turned on calls KindClick, so each change of kind runs it once.
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            if (on) KindClick(r);
        });
    }
    kinds->addStretch();

    // 3. The reminder.
    dtpDate = new DateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setDate(today);
    pnlRange = new QWidget(this);
    pnlRange->setObjectName(QStringLiteral("pnlRange"));
    dtpFrom = new DateEdit(pnlRange);
    dtpFrom->setObjectName(QStringLiteral("dtpFrom"));
    dtpTo = new DateEdit(pnlRange);
    dtpTo->setObjectName(QStringLiteral("dtpTo"));
    dtpFrom->setDate(today);
    dtpTo->setDate(today.addDays(kRangeDays));
    auto *range = new QHBoxLayout(pnlRange);
    range->setContentsMargins(0, 0, 0, 0);
    range->addWidget(new QLabel(QStringLiteral("保险止期在"), pnlRange));
    range->addWidget(dtpFrom);
    range->addWidget(new QLabel(QStringLiteral("与"), pnlRange));
    range->addWidget(dtpTo);
    range->addStretch();
    // The range starts hidden; checking birthday at the end of the constructor confirms the single
    // date.
    pnlRange->hide();
    auto *condition = new QHBoxLayout;
    condition->addWidget(dtpDate);
    condition->addWidget(pnlRange);
    condition->addStretch();

    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    // The title is limited to the AlertCaption column's length in the table description, so typing
    // cannot exceed the column.
    edtTitle->setMaxLength(findTable(kAlertTable)->column(QStringLiteral("AlertCaption"))->length);
    memRemark = new MultiLineEdit(this);
    memRemark->setObjectName(QStringLiteral("memRemark"));
    memRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    memRemark->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memRemark->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab is typed into the text instead of moving the focus.
    memRemark->setTabChangesFocus(false);
    memRemark->setFixedSize(380, 110);
    auto *chain = new EnterChain(this);
    chain->add(edtTitle, memRemark);

    auto *panel = new QGridLayout;
    panel->addWidget(new QLabel(QStringLiteral("提醒条件："), this), 0, 0, Qt::AlignRight);
    panel->addLayout(condition, 0, 1);
    auto *titleLabel = new QLabel(QStringLiteral("标题："), this);
    titleLabel->setBuddy(edtTitle);
    panel->addWidget(titleLabel, 1, 0, Qt::AlignRight);
    panel->addWidget(edtTitle, 1, 1);
    auto *remarkLabel = new QLabel(QStringLiteral("提醒内容："), this);
    remarkLabel->setBuddy(memRemark);
    panel->addWidget(remarkLabel, 2, 0, Qt::AlignRight | Qt::AlignTop);
    panel->addWidget(memRemark, 2, 1);

    // 4. The standing rules.
    auto *rulesBox = new QGroupBox(QStringLiteral("服务提醒消息定制"), this);
    rulesBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *rulesGrid = new QGridLayout(rulesBox);
    QCheckBox **checks[] = {&chkRenewal, &chkArrears, &chkBirthday};
    QSpinBox **spins[] = {&spinRenewal, &spinArrears, &spinBirthday};
    for (int i = 0; i < 3; ++i) {
        const RuleRow &row = kRuleRows[i];
        auto *check = new QCheckBox(QString::fromUtf8(row.check), rulesBox);
        check->setObjectName(QString::fromLatin1(row.checkName));
        auto *spin = new QSpinBox(rulesBox);
        spin->setObjectName(QString::fromLatin1(row.spinName));
        spin->setRange(0, kMaxDays);
        spin->setSingleStep(1);
        spin->setEnabled(false);
        // Unticking also zeroes the days, so a rule that is off shows 0; rules() saves 0 for it
        // either way.
        connect(check, &QCheckBox::toggled, spin, [spin](bool on) {
            spin->setEnabled(on);
            if (!on) spin->setValue(0);
        });
        rulesGrid->addWidget(check, i, 0);
        rulesGrid->addWidget(new QLabel(QString::fromUtf8(row.before), rulesBox), i, 1, Qt::AlignRight);
        rulesGrid->addWidget(spin, i, 2);
        rulesGrid->addWidget(new QLabel(QString::fromUtf8(row.after), rulesBox), i, 3);
        *checks[i] = check;
        *spins[i] = spin;
    }
    rulesGrid->setColumnStretch(4, 1);

    // 5. Buttons.
    btnShowAll = new QPushButton(QStringLiteral("显示所有提醒信息"), this);
    btnShowAll->setObjectName(QStringLiteral("btnShowAll"));
    btnSave = new QPushButton(QStringLiteral("保存提醒(&L)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // No button is auto-default, so Enter in a field neither saves nor cancels.
    for (QPushButton *b : {btnShowAll, btnSave, btnCancel}) b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnShowAll);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 8, 12, 10);
    body->addLayout(kinds);
    body->addLayout(panel);
    body->addWidget(rulesBox);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(banner);
    layout->addLayout(body);
    // SetFixedSize fixes the dialog to its layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The day (or range) first, then what the reminder says, then the rules.
    QWidget *order[] = {rbBirthday, rbRenewal,   rbPremium,  dtpDate,     dtpFrom,     dtpTo,
                        edtTitle,   memRemark,   chkRenewal, spinRenewal, chkArrears,  spinArrears,
                        chkBirthday, spinBirthday, btnShowAll, btnSave,   btnCancel};
    // Links each widget to the next one in the array.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Save and show-all run through run(), inside runGuarded with this window.
    connect(btnSave, &QPushButton::clicked, this, [this] { run([this] { btnSaveClick(); }); });
    connect(btnShowAll, &QPushButton::clicked, this, [this] { run([this] { btnShowAllClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Checking this fires toggled and so KindClick, which sets which date fields show.
    rbBirthday->setChecked(true);
    // The current user's stored rules fill the checks and spins, guarded like the buttons.
    run([this] { setRules(loadReminderRules(ctx_.db(), ctx_.state->CurrentUser)); });
    edtTitle->setFocus();
}

TFrmSrAlert::~TFrmSrAlert() = default;

void TFrmSrAlert::run(const std::function<void()> &command) { runGuarded(ctx_.messages(), this, command); }

void TFrmSrAlert::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Centres only once, on the first programmatic show; later shows keep any position the user
    // chose.
    if (centred_ || e->spontaneous()) return;
    centred_ = true;
    if (QScreen *s = screen()) {
        QRect r = frameGeometry();
        // frameGeometry includes the title bar, so the whole window is centred on the screen's
        // available area.
        r.moveCenter(s->availableGeometry().center());
        move(r.topLeft());
    }
}

QString TFrmSrAlert::kind() const
{
    // Birthday whenever neither range kind is checked.
    if (rbRenewal->isChecked()) return kRenewalReminder;
    if (rbPremium->isChecked()) return kPremiumReminder;
    return kBirthdayReminder;
}

ReminderRules TFrmSrAlert::rules() const
{
    ReminderRules r;
    const QCheckBox *checks[] = {chkRenewal, chkArrears, chkBirthday};
    const QSpinBox *spins[] = {spinRenewal, spinArrears, spinBirthday};
    for (int i = 0; i < 3; ++i) {
        r.*kRuleRows[i].on = checks[i]->isChecked();
        // An unticked rule is saved with 0 days, whatever its spin box holds.
        r.*kRuleRows[i].days = checks[i]->isChecked() ? spins[i]->value() : 0;
    }
    return r;
}

void TFrmSrAlert::setRules(const ReminderRules &r)
{
    QCheckBox *checks[] = {chkRenewal, chkArrears, chkBirthday};
    QSpinBox *spins[] = {spinRenewal, spinArrears, spinBirthday};
    for (int i = 0; i < 3; ++i) {
        checks[i]->setChecked(r.*kRuleRows[i].on);
        // Each check is set before its spin's value, so its toggled handler has already enabled or
        // zeroed the spin; a rule that is off shows 0 days.
        spins[i]->setValue(r.*kRuleRows[i].on ? r.*kRuleRows[i].days : 0);
    }
}

void TFrmSrAlert::KindClick(QRadioButton *button)
{
    // Every kind except birthday uses the range panel.
    const bool range = button != rbBirthday;
    dtpDate->setVisible(!range);
    pnlRange->setVisible(range);
    if (range) {
        // Every choice of a range kind starts the range anew.
        const QDate today = ctx_.clock().today();
        dtpFrom->setDate(today);
        dtpTo->setDate(today.addDays(kRangeDays));
    }
    // The focus goes back to the title after each change of kind.
    edtTitle->setFocus();
}

bool TFrmSrAlert::checkDates()
{
    auto refuse = [this](DateEdit *field, const QString &text) {
        ctx_.messages().information(this, kNoticeTitle, text);
        focusField(field);
        return false;
    };
    // A single-date kind needs only dtpDate. A range kind needs both ends, and a start later than
    // its end is refused with the focus on dtpTo.
    if (!reminderKindHasRange(kind()))
        return dtpDate->isEmpty() ? refuse(dtpDate, QStringLiteral("提醒日期不能为空！")) : true;
    for (DateEdit *d : {dtpFrom, dtpTo})
        if (d->isEmpty()) return refuse(d, QStringLiteral("提醒日期不能为空！"));
    if (dtpFrom->date() > dtpTo->date()) return refuse(dtpTo, QStringLiteral("起始日期不能晚于终止日期！"));
    return true;
}

void TFrmSrAlert::btnSaveClick()
{
    // Without a title or a text there is no reminder: only the rules are saved.
    const bool hasReminder = !edtTitle->text().isEmpty() || !memRemark->toPlainText().isEmpty();
    // Clearing both title and text of a reminder being edited is refused; a new, blank reminder
    // saves only the rules.
    if (!hasReminder && editingId_.isValid()) {
        ctx_.messages().information(this, kNoticeTitle, QStringLiteral("提醒标题和内容不能为空！"));
        focusField(edtTitle);
        return;
    }
    // Dates are checked only when a reminder is to be written.
    if (hasReminder && !checkDates()) return;
    {
        // The rules and the reminder are written together; if either write throws, commit is never
        // reached.
        UnitOfWork tx(ctx_.db());
        saveReminderRules(ctx_.db(), ctx_.state->CurrentUser, rules());
        if (hasReminder) writeReminder();
        tx.commit();
    }
    ctx_.messages().information(this, kNoticeTitle,
                                hasReminder ? QStringLiteral("提醒信息已保存！")
                                            : QStringLiteral("服务提醒消息定制已保存！"));
    // After a reminder is saved the fields clear for the next one; a save of the rules alone
    // leaves them as they are.
    if (hasReminder) startNew();
}

void TFrmSrAlert::writeReminder()
{
    Dataset &q = ADOQuery1;
    if (editingId_.isValid()) {
        // Re-reads the row by id so the edit goes to the stored row; a row deleted since it was
        // opened stops the save with DbError.
        q.reopen(reminderByIdStatement(editingId_));
        if (q.recordCount() == 0) throw DbError(QStringLiteral("该提醒信息已被删除，无法保存。"));
        q.edit();
    } else {
        q.append();
        // A new row belongs to the current user; an edited row keeps its 用户.
        q.setValue(QStringLiteral("用户"), ctx_.state->CurrentUser);
    }
    const bool range = reminderKindHasRange(kind());
    const QDate day = range ? dtpFrom->date() : dtpDate->date();
    const QDate end = range ? dtpTo->date() : QDate();
    // A new reminder, or one moved to other days, is to be dealt with anew.
    if (!editingId_.isValid() || q.date(QStringLiteral("AlertDate")) != day
        || q.date(QStringLiteral("AlertEndDate")) != end)
        q.setFlag(kAlertHandled, false);
    q.setValue(QStringLiteral("leibie"), kind());
    q.setDate(QStringLiteral("AlertDate"), day);
    q.setDate(QStringLiteral("AlertEndDate"), end);
    q.setText(QStringLiteral("AlertCaption"), edtTitle->text());
    q.setText(QStringLiteral("Remark"), memRemark->toPlainText());
    q.post();
}

void TFrmSrAlert::startNew()
{
    editingId_ = QVariant();
    edtTitle->clear();
    memRemark->clear();
    focusField(edtTitle);
}

void TFrmSrAlert::btnShowAllClick()
{
    // The list uses ADOQuery1 itself and reopens it on the full list; openReminder later narrows
    // it to one row.
    TFrmAlertList list(ctx_, ADOQuery1, this);
    // Opens a reminder only when the list was accepted with a valid id; Close and the window's
    // close button go to the other branch.
    const bool opened = ctx_.modal().run(list) == QDialog::Accepted && list.chosenId().isValid();
    if (opened) {
        openReminder(list.chosenId());
    } else if (editingId_.isValid() && countRows(ctx_.db(), reminderByIdStatement(editingId_)) == 0) {
        startNew();  // the reminder being changed was deleted from the list
    }
}

void TFrmSrAlert::openReminder(const QVariant &id)
{
    Dataset &q = ADOQuery1;
    q.reopen(reminderByIdStatement(id));
    // If the row is gone by now, the form stays unchanged.
    if (q.recordCount() == 0) return;
    const QString stored = q.text(QStringLiteral("leibie"));
    // Any stored kind other than renewal or premium loads as birthday.
    QRadioButton *radio = stored == kRenewalReminder ? rbRenewal : stored == kPremiumReminder ? rbPremium : rbBirthday;
    radio->setChecked(true);
    KindClick(radio);  // also when it was checked already: the fields follow the kind
    if (reminderKindHasRange(kind())) {
        dtpFrom->setDate(q.date(QStringLiteral("AlertDate")));
        dtpTo->setDate(q.date(QStringLiteral("AlertEndDate")));
    } else {
        dtpDate->setDate(q.date(QStringLiteral("AlertDate")));
    }
    edtTitle->setText(q.text(QStringLiteral("AlertCaption")));
    memRemark->setPlainText(q.text(QStringLiteral("Remark")));
    // Set last: from here on, a save edits this row instead of appending a new one.
    editingId_ = id;
    focusField(edtTitle);
}

// ------------------------------------------------------------- the list

TFrmAlertList::TFrmAlertList(const Context &ctx, Dataset &alerts, QWidget *parent)
    : QDialog(parent), ctx_(ctx), alerts_(alerts)
{
    setObjectName(QStringLiteral("TFrmAlertList"));
    setWindowTitle(QStringLiteral("所有提醒信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    dxDBGrid1 = new DataGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    // The grid is bound to the caller's dataset itself, which is why the destructor unbinds it.
    dxDBGrid1->bind(&alerts_, {
                                  {.field = QStringLiteral("RecID"), .caption = QStringLiteral("序号")},
                                  {.field = QStringLiteral("leibie"), .caption = QStringLiteral("提醒类别")},
                                  {.field = QStringLiteral("AlertDate"), .caption = QStringLiteral("提醒日期")},
                                  {.field = QStringLiteral("AlertEndDate"), .caption = QStringLiteral("截止日期")},
                                  {.field = QStringLiteral("AlertCaption"), .caption = QStringLiteral("标题")},
                                  {.field = QStringLiteral("Remark"), .caption = QStringLiteral("提醒内容")},
                                  {.field = kAlertHandled, .caption = QStringLiteral("已处理"),
                                   .kind = ColumnKind::CheckBox},
                              });
    dxDBGrid1->horizontalHeader()->setStretchLastSection(true);

    btnOpen = new QPushButton(QStringLiteral("打开"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnHandled = new QPushButton(QStringLiteral("已处理"), this);
    btnHandled->setObjectName(QStringLiteral("btnHandled"));
    btnDelete = new QPushButton(QStringLiteral("删除"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnOpen, btnHandled, btnDelete, btnClose}) b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnHandled);
    buttons->addWidget(btnDelete);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(dxDBGrid1, 1);
    layout->addLayout(buttons);
    resize(640, 360);

    auto guarded = [this](void (TFrmAlertList::*slot)()) {
        return [this, slot] { runGuarded(ctx_.messages(), this, [this, slot] { (this->*slot)(); }); };
    };
    connect(btnOpen, &QPushButton::clicked, this, guarded(&TFrmAlertList::btnOpenClick));
    connect(btnHandled, &QPushButton::clicked, this, guarded(&TFrmAlertList::btnHandledClick));
    connect(btnDelete, &QPushButton::clicked, this, guarded(&TFrmAlertList::btnDeleteClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // A double-click does the same as Open.
    connect(dxDBGrid1, &DataGrid::rowDoubleClicked, this, guarded(&TFrmAlertList::btnOpenClick));

    // Reopens the dataset on the user's full list, replacing whatever it held before.
    runGuarded(ctx_.messages(), this, [this] { alerts_.reopen(alertListStatement(*ctx_.state)); });
}

TFrmAlertList::~TFrmAlertList()
{
    // The grid lets go of the window's query before the window goes.
    dxDBGrid1->bind(nullptr);
}

void TFrmAlertList::btnOpenClick()
{
    if (!alerts_.isActive() || alerts_.recordCount() == 0) return;
    // Records the current row's id; accept ends the modal run so the caller can read chosenId.
    chosenId_ = currentId(alerts_);
    accept();
}

// Marks the current row handled in place; the list stays open.
void TFrmAlertList::btnHandledClick() { markReminderHandled(alerts_); }

void TFrmAlertList::btnDeleteClick()
{
    if (!alerts_.isActive() || alerts_.recordCount() == 0) {
        ctx_.messages().information(this, kDeleteTitle, QStringLiteral("提示：暂时无记录可删除！"));
        return;
    }
    // The id is taken before the question, while the chosen row is still current.
    const QVariant id = currentId(alerts_);
    if (!ctx_.messages().question(this, kDeleteTitle, QStringLiteral("您确认要删除此提醒信息吗？"))) return;
    // The row chosen when the command started, wherever the current row is now.
    const int idCol = alerts_.columnIndex(QStringLiteral("id"));
    // Searches the rows for that id; if none matches, nothing is deleted.
    for (int r = 0; r < alerts_.recordCount(); ++r)
        if (alerts_.cell(r, idCol) == id) {
            // Moves to the matching row first, so remove() deletes that row and not whatever row
            // is current.
            alerts_.moveTo(r);
            alerts_.remove();
            return;
        }
}

} // namespace tolvaris
