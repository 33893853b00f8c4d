/*
 * Builds the modal customer editor on a FormBuilder from one field list, then writes the form into
 * the shared ADOQuery1 dataset. In mode "N" it appends a row stamped with the current user; in
 * mode "M" it edits the row the caller already filled in through fillFrom. Both save buttons first
 * require a source value and no date refusal, then run the column writes inside postOrCancel, so a
 * thrown error cancels the pending row. fillFrom, writeColumns and btnSaveNewClick share
 * loadedDates_, so unchanged date texts are written back exactly. A DiscardGuard watches the
 * dialog, and markClean resets it after each save-and-new.
 */
#include "frmaddkh.h"

#include "criteria.h"
#include "dataset.h"
#include "discardguard.h"
#include "formbuilder.h"
#include "guard.h"
#include "lookup.h"
#include "values.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace tolvaris {

namespace {

const QString kTitle = QStringLiteral("提示");
const QString kSourceColumn = QStringLiteral("khly");
const QString kShortNameColumn = QStringLiteral("khjc");
const QString kRemarkColumn = QStringLiteral("bz");
// Every declared field is placed on this one tab page, because the text lambda below sets tab to
// it for all of them.
const QString kPage = QStringLiteral("客户基本信息");

// The fields in the order their columns are written.
std::vector<FieldDecl> customerFields()
{
    const QString unit = QStringLiteral("单位信息");
    const QString contact = QStringLiteral("主联系人");
    const QString extra = QStringLiteral("附加信息");
    const QString kinds = QStringLiteral("重要程序分类");
    // The row argument is a key that several fields pass alike, as "bm" for both the bm and zw
    // fields. The empty default gives the field no shared key.
    auto text = [&](const char *caption, const char *column, const QString &group, const char *row = "") {
        return FieldDecl{.caption = QString::fromUtf8(caption), .column = QString::fromUtf8(column),
                         .group = group, .tab = kPage, .row = QString::fromUtf8(row)};
    };
    auto typed = [&](FieldDecl d, FieldKind k) {
        d.kind = k;
        return d;
    };
    // A list-only combo in the kinds group. It is used for khlb, khly and hylb, and as the base
    // for sex, which is then moved into the extra group.
    auto selector = [&](const char *caption, const char *column) {
        FieldDecl d = text(caption, column, kinds);
        d.kind = FieldKind::Combo;
        d.options = FieldOption::ListOnly;
        return d;
    };
    FieldDecl sex = selector("性别：", "xb");
    sex.group = extra;
    sex.row = QStringLiteral("xb");
    // The leading empty item lets the sex be left unset.
    sex.items = {QString(), QStringLiteral("男"), QStringLiteral("女")};
    // KeepOnClear is added to ListOnly rather than replacing it. The form_->clear() in
    // btnSaveNewClick is meant to leave the sex choice in place.
    sex.options |= FieldOption::KeepOnClear;
    // The lock check passes the same "xb" row key as sex.
    FieldDecl locked = typed(text("锁定客户(禁止删除)", "sdkh", extra, "xb"), FieldKind::Check);
    // writeColumns walks form_->fields() in this order, so the order here is also the order in
    // which the columns are written.
    return {
        text("客户简称：", "khjc", unit),
        text("公司名称：", "gsmc", unit),
        text("单位地址：", "dwdz", unit),
        text("单位电话：", "dwdh", unit),
        text("传真：", "cz", unit),
        text("网址：", "wz", unit),
        text("主联系人：", "zlxr", contact),
        text("部门：", "bm", contact, "bm"),
        text("职务：", "zw", contact, "bm"),
        text("称呼：", "ch", contact, "ch"),
        typed(text("手机：", "sj", contact, "ch"), FieldKind::Phone),
        text("电子邮件：", "dzyj", contact, "dzyj"),
        text("QQ/MSN：", "qq", contact, "dzyj"),
        typed(text("生日：", "sr", contact), FieldKind::Date),
        text("兴趣爱好：", "xqah", contact),
        sex,
        locked,
        typed(text("成立时间：", "clsj", extra), FieldKind::Date),
        text("公司帐户：", "gszh", extra),
        typed(text("备注：", "bz", extra), FieldKind::Memo),
        selector("客户类别：", "khlb"),
        selector("来源：", "khly"),
        selector("行业类别：", "hylb"),
    };
}

QPushButton *button(QWidget *parent, const QString &objectName, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    // With autoDefault off, a button that gets focus in this QDialog does not become the default
    // button that Enter presses.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFrmAddkh::TFrmAddkh(const Context &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmAddkh"));
    setWindowTitle(QStringLiteral("新增客户"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    form_ = new FormBuilder(QStringLiteral("khgx"), customerFields(), this);
    form_->setGroupColumns(2);
    QWidget *tabs = form_->build(this);
    // The chain must be wired before the remark can be taken out of it on the next line.
    form_->wireEnterChain();
    // The remark keeps Enter for its line breaks.
    form_->enterChain()->remove(field(kRemarkColumn));

    btnHelp = button(this, QStringLiteral("btnHelp"), QStringLiteral("帮助(&H)"));
    btnSaveNew = button(this, QStringLiteral("btnSaveNew"), QStringLiteral("保存并新添"));
    btnSave = button(this, QStringLiteral("btnSave"), QStringLiteral("保存"));
    btnModify = button(this, QStringLiteral("btnModify"), QStringLiteral("修改"));
    btnExit = button(this, QStringLiteral("btnExit"), QStringLiteral("退出"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    for (QPushButton *b : {btnSaveNew, btnSave, btnModify, btnExit}) buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // SetFixedSize sizes the dialog to its contents and keeps the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    MessageService &m = ctx_.messages();
    connect(btnSaveNew, &QPushButton::clicked, this, guarded(m, this, &TFrmAddkh::btnSaveNewClick));
    connect(btnSave, &QPushButton::clicked, this, guarded(m, this, &TFrmAddkh::btnSaveClick));
    connect(btnModify, &QPushButton::clicked, this, guarded(m, this, &TFrmAddkh::btnModifyClick));
    // Exit rejects directly, not through guarded like the three save and modify handlers.
    connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

    // Creation. The birthday and the founding date start empty: a default
    // of today would make every new customer's birthday today.
    connect(form_, &FormBuilder::fieldRefused, this,
            [this](QWidget *, const QString &message) { ctx_.messages().information(this, kTitle, message); });
    // This fills the lists in both modes. In mode "M" the caller runs fillFrom only after
    // construction, so the items are already present when the stored values load.
    fillSelectors();
    // Any mode other than "N" or "M" leaves the buttons in their default enabled state and does
    // not call setListOnlyMode.
    const QString mode = ctx_.state->EditMode;
    if (mode == QLatin1String("M")) {
        // Modify mode opens read-only. btnModifyClick later enables the inputs and Save.
        jinyong();
        btnSaveNew->setEnabled(false);
        btnSave->setEnabled(false);
        btnModify->setEnabled(true);
        // A stored category, source, industry or sex outside the lists must
        // still show and be saved unchanged.
        form_->setListOnlyMode(false);
    } else if (mode == QLatin1String("N")) {
        btnSaveNew->setEnabled(true);
        btnSave->setEnabled(true);
        btnModify->setEnabled(false);
        form_->setListOnlyMode(true);
    }
    field(kShortNameColumn)->setFocus();
    // The guard is created after the lists, the mode and the focus are set up.
    guard_ = new DiscardGuard(this, ctx_.messages());
    guard_->watch(this);
}

TFrmAddkh::~TFrmAddkh() = default;

QWidget *TFrmAddkh::field(const QString &column) const { return form_->widget(column); }

void TFrmAddkh::fillSelectors()
{
    // Every user's entries: the editor's lists are not narrowed to the user.
    // Users keep their own rows, often with the same titles: each title once.
    Connection &db = ctx_.db();
    // khlb names come from the whole khlb table. hylb and ywly use distinctValues on title, so a
    // title shared by several users' rows appears once.
    form_->field<ComboField>(QStringLiteral("khlb"))
        ->setItems(columnValues(db, Select(QStringLiteral("khlb")).statement(), QStringLiteral("name")));
    form_->field<ComboField>(QStringLiteral("hylb"))
        ->setItems(distinctValues(db, QStringLiteral("hylb"), QStringLiteral("title")));
    form_->field<ComboField>(kSourceColumn)
        ->setItems(distinctValues(db, QStringLiteral("ywly"), QStringLiteral("title")));
    // All three selectors start with empty text after filling.
    for (const char *c : {"khlb", "hylb", "khly"}) form_->field<ComboField>(QString::fromLatin1(c))->clearText();
}

void TFrmAddkh::fillFrom(const Dataset &ds)
{
    form_->load(ds);
    // Rebuilt on each load, so stored texts from an earlier row are never compared against this
    // one.
    loadedDates_.clear();
    // Only Date fields are remembered, keyed by column, with the raw stored text.
    for (const FieldDecl &d : form_->fields())
        if (d.kind == FieldKind::Date) loadedDates_.insert(d.column, ds.text(d.column));
}

void TFrmAddkh::jinyong() { form_->setInputsEnabled(false); }

void TFrmAddkh::jieyong()
{
    form_->setInputsEnabled(true);
    focusField(field(kShortNameColumn));
}

void TFrmAddkh::writeColumns(Dataset &ds) const
{
    for (const FieldDecl &d : form_->fields()) {
        // Fields without a column have nothing to write and are skipped.
        if (d.column.isEmpty()) continue;
        QString text = form_->fieldText(d.column);
        // Example: if the stored sr text is read by dateFromStorage as the same date the edit now
        // shows, the stored text itself is written and not the editor's formatting. Once the user
        // picks another day, the form text is written.
        if (d.kind == FieldKind::Date) {
            const auto loaded = loadedDates_.constFind(d.column);
            if (loaded != loadedDates_.constEnd()
                && dateFromStorage(*loaded) == form_->field<DateEdit>(d.column)->typedDate())
                text = *loaded;
        }
        ds.setText(d.column, text, FormBuilder::fieldName(d));
    }
}

bool TFrmAddkh::sourceGiven()
{
    // Only khly is required. An empty source shows a notice and moves the focus to that field.
    if (!form_->fieldText(kSourceColumn).isEmpty()) return true;
    ctx_.messages().information(this, kTitle, QStringLiteral("提示：客户来源不能为空！"));
    focusField(field(kSourceColumn));
    return false;
}

namespace {
// A refused or failed write (a value the column refuses, a file another
// program keeps locked) takes the row's changes out of the dataset again:
// the editor stays open with the user's input, and saving once more writes
// the row once, not a left-over copy first.
void postOrCancel(Dataset &q, const std::function<void()> &fill)
{
    try {
        fill();
        q.post();
    } catch (...) {
        // cancel drops the pending appended or edited row before the exception is rethrown
        // unchanged.
        q.cancel();
        throw;
    }
}
} // namespace

bool TFrmAddkh::datesGiven()
{
    // A date field with a text that is no date is never saved as an empty date.
    const FormBuilder::Refusal r = form_->refusal();
    // An empty Refusal means no field was refused. Otherwise its message is shown and its field
    // gets the focus.
    if (!r) return true;
    ctx_.messages().information(this, kTitle, r.message);
    focusField(r.field);
    return false;
}

void TFrmAddkh::insertRow()
{
    Dataset &q = ctx_.dm().ADOQuery1;
    q.open();
    q.append();
    postOrCancel(q, [&] {
        writeColumns(q);
        // The user column is stamped inside the same fill, so a failed post cancels it together
        // with the form columns.
        q.setText(QStringLiteral("用户"), ctx_.state->CurrentUser);
    });
}

void TFrmAddkh::btnSaveClick()
{
    // The source is checked first, so a date refusal is only reported once a source is given.
    if (!sourceGiven() || !datesGiven()) return;
    const QString mode = ctx_.state->EditMode;
    if (mode == QLatin1String("N")) {
        insertRow();
        ctx_.messages().information(this, kTitle, QStringLiteral("您输入的资料已成功添加"));
        accept();
    } else if (mode == QLatin1String("M")) {
        // Declining the question returns and leaves the dialog open with the user's input.
        if (!ctx_.messages().question(this, QStringLiteral("编辑保存提示"),
                                      QStringLiteral("您确认要保存编辑后的数据吗？")))
            return;
        Dataset &q = ctx_.dm().ADOQuery1;
        q.open();
        q.edit();
        postOrCancel(q, [&] { writeColumns(q); });
        accept();
    }
}

void TFrmAddkh::btnSaveNewClick()
{
    if (!sourceGiven() || !datesGiven()) return;
    // Only mode "N" inserts a row. In any other mode the form is cleared without writing anything.
    if (ctx_.state->EditMode == QLatin1String("N")) insertRow();
    // Ready for the next customer; the sex choice stays.
    form_->clear();
    // Once the form is cleared, the next customer's dates must not be matched against the previous
    // row's stored texts.
    loadedDates_.clear();
    // The cleared form is marked clean so the guard does not ask about it on Esc or close.
    guard_->markClean();
    focusField(field(kShortNameColumn));
}

void TFrmAddkh::btnModifyClick()
{
    // Modify switches the dialog from read-only to editing, leaving Save as the only save button
    // enabled.
    jieyong();
    btnSaveNew->setEnabled(false);
    btnSave->setEnabled(true);
    btnModify->setEnabled(false);
}

void openNewCustomer(const Context &ctx, QWidget *parent)
{
    // EditMode must be set before construction, because the constructor reads it to choose the
    // buttons and the list-only mode.
    ctx.state->EditMode = QStringLiteral("N");
    TFrmAddkh editor(ctx, parent);
    ctx.modal().run(editor);
}

} // namespace tolvaris
