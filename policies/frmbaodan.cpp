/*
 * The policy list window: one data grid per policy kind, a filter panel above them, and commands
 * that open a kind's editor, delete, export, cancel a policy or withdraw its cancellation. The
 * first non-spontaneous show opens every kind's dataset with audited rows only; reloadAll reopens
 * them all under the chosen audit filter, while the filter fields reopen just the visible kind's
 * dataset with the rows its current user owns. Toolbar buttons act on the kind of the visible
 * page, and pop-up items and double clicks act on their own grid's kind. The source selector is
 * filled with its signals blocked, so only a pick by the user filters.
 */
#include "frmbaodan.h"

#include "cancellation.h"
#include "criteria.h"
#include "datagrid.h"
#include "fields.h"
#include "frmzhuxiao.h"
#include "gridcolumns.h"
#include "lookup.h"
#include "policyopeners.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>

namespace tolvaris {

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kDeleteTitle = QStringLiteral("删除提示");
const QString kNoRows = QStringLiteral("提示：暂时无记录！");

// Turns a UTF-8 literal into a QString, for the column names below that are given as plain char
// strings.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// The kinds in the order of the "新增投保单" menus, with their item names.
struct NewItem {
    Kind kind;
    const char *suffix;
};
// Each suffix completes two object names, actNew… on the toolbar and mnuNew… in every pop-up, and
// the enabling loop in the constructor finds the actions by those names.
constexpr NewItem kNewItems[] = {{Kind::Motor, "Motor"}, {Kind::Marine, "Marine"}, {Kind::NonMotor, "NonMotor"}};

// What each grid's pop-up does differently.
struct GridDecl {
    Kind kind;
    const char *grid, *menu;
    bool deleteShortcut;  // Ctrl+D
    bool exportShortcut;  // Ctrl+R
};
// In the order of the kind selector.
constexpr GridDecl kGrids[] = {
    {Kind::NonMotor, "dxDBGridGedai", "PopupMenuGedai", true, true},
    {Kind::Motor, "dxDBGridChexian", "PopupMenuChexian", true, false},
    {Kind::Marine, "dxDBGridShuixian", "PopupMenuShuixian", false, false},
};

// All three must hold: a closed dataset, an empty one, or one with no current row counts as having
// no row, so a command tells "暂时无记录" instead of acting.
bool hasRow(const Dataset &ds) { return ds.isActive() && ds.recordCount() > 0 && ds.currentRow() >= 0; }

// A question about the current row, naming its policy after the question.
QString withNaming(const QString &question, const Dataset &ds) { return questionNaming(question, policyNaming(ds)); }

} // namespace

// ------------------------------------------------------------ statements

Statement policyListStatement(const KindFacts &kind, const AppState &s, AuditFilter audit)
{
    // The kind's table, limited by the user's rights; with AuditFilter::Any no 审核 condition is
    // added, otherwise 审核 must equal kAudited or kNotAudited.
    Select q(kind.table);
    q.rights(s);
    if (audit != AuditFilter::Any)
        q.where(QStringLiteral("审核"), Match::Equals, audit == AuditFilter::Audited ? kAudited : kNotAudited);
    return q.statement();
}

// Builds a new statement limited by owner rather than by rights, so an audit filter applied by an
// earlier load does not carry over; number and source must match exactly, while the insured name
// matches as a substring.
Statement policyFilterStatement(const KindFacts &kind, const QString &user, ListFilter f, const QString &text)
{
    Select q(kind.table);
    q.ownedBy(user);
    switch (f) {
    case ListFilter::Source: q.where(QStringLiteral("业务来源"), Match::Equals, text); break;
    case ListFilter::Number: q.where(QStringLiteral("保单号"), Match::Equals, text); break;
    case ListFilter::Insured: q.where(QStringLiteral("被保险人"), Match::Contains, text); break;
    }
    return q.statement();
}

// Columns are appended in call order, which is their screen order, and each kind ends with the
// same cancellation columns.
QList<GridColumn> policyListColumns(Kind k)
{
    GridColumns g;
    // Shared by all three kinds: the 注销 check box, then its date, its note and the audit state.
    const auto cancellation = [&g] {
        g.named({"注销"}, ColumnKind::CheckBox).named({"注销日期", "注销说明", "审核=审核状态"});
    };
    switch (k) {
    case Kind::NonMotor:
        g.rowNumber(u("0份"));
        g.named({"业务来源", "保单号", "被保险人", "证件类型", "证件号码", "保险住房详细地址", "贷款银行",
                 "财产损失保险保险金额=保险金额", "保险年费率", "保险费"});
        g.sum(u("保险费"), u("合计： 0.00"));
        // The way and date the editor writes, under the older columns' captions:
        // 实收保费支付方式, 收费日期, 公司结费支付方式 and 结费日期 are never written.
        g.named({"特别约定", "出单日期", "费用比例", "自留", "佣金", "净保费", "实收保费", "实收保费方式=支付方式",
                 "实收保费日期=收费日期", "公司结费", "公司结费方式=支付方式", "公司结费日期=结费日期", "费用支付",
                 "费用支付方式=支付方式", "费用支付日期=支付日期", "公司退费", "公司退费方式=退费方式",
                 "公司退费日期=退费日期"});
        cancellation();
        break;
    case Kind::Motor:
        g.rowNumber(u(" 0 份"));
        g.named({"车辆种类", "业务来源", "保单号", "被保险人", "行驶证车主", "证件类型", "证件号码", "联系人", "手机",
                 "通讯地址", "厂牌车型", "座位", "吨位", "牌照号码", "发动机号", "车架号", "行驶区域", "初登年月",
                 "使用性质", "所属性质", "防盗装置", "保险起期", "保险止期", "保险费合计"});
        g.sum(u("保险费合计"), u("合计：0.00"));
        g.named({"净保费", "费用比例=费用比例(%)", "自留", "佣金", "实收保费", "实收保费方式=实收方式",
                 "实收保费日期=实收日期", "公司结费", "公司结费方式=结费方式", "公司结费日期=结费日期", "费用支付",
                 "费用支付方式=支付方式", "费用支付日期=支付日期", "公司退费", "公司退费方式=退费方式",
                 "公司退费日期=退费日期", "备注", "出单日期"});
        cancellation();
        break;
    case Kind::Marine:
        g.rowNumber();
        g.named({"险种名称", "保单号", "被保险人", "保单流水号", "保险金额", "保险金额币种=币种", "费率", "保费",
                 "保费币种=币种", "出单日期"});
        g.named({"发票已出", "发票未出"}, ColumnKind::CheckBox);
        g.named({"业务来源", "联系人", "联系电话", "净保费比例", "净保费", "费用比例", "按保费计算的费用比例",
                 "按保费计算的费用", "自留比例", "自留", "按净保费计算的费用比例", "按净保费计算的费用", "佣金"});
        // Marine shows every settlement step in turn; only the last step and 自留1 pass extra
        // arguments.
        for (const char *step : {"实收保费", "公司结费", "费用支付", "公司退费", "按保费计算的公司退费",
                                 "净保费计算的公司退费", "按保费计算的费用支付"})
            g.step(u(step));
        g.step(u("净保费计算的费用支付"), {}, u("支付方式"));
        g.step(u("自留1"), u("自留"));
        g.named({"佣金方式"});
        g.named({"佣金日期"}, ColumnKind::Date);
        g.named({"佣金人工审核=人工审核"}, ColumnKind::CheckBox);
        g.named({"利润", "备注"});
        cancellation();
        break;
    }
    return g;
}

// ---------------------------------------------------------------- window

TFrmBaodan::TFrmBaodan(const Context &ctx, QWidget *parent) : ListWindow(ctx, parent)
{
    setObjectName(QStringLiteral("TFrmBaodan"));
    setWindowTitle(QStringLiteral("投保单列表"));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    const QColor green(0x3a, 0x7d, 0x44), blue(0x1f, 0x4e, 0x79), red(0xb0, 0x3a, 0x2e), brown(0x7a, 0x5c, 0x1e),
        teal(0x2e, 0x7d, 0x6b), grey(0x6b, 0x6b, 0x6b), violet(0x55, 0x55, 0x88);

    // Builds one item per kind, in kNewItems order. The object name is the prefix plus the kind's
    // suffix, and each item captures its kind by value, so a click opens that kind's editor. It is
    // called once for the toolbar and once per pop-up, so each menu gets its own actions.
    const auto newItems = [this](const QString &prefix) {
        std::vector<MenuItem> items;
        for (const NewItem &n : kNewItems) {
            const Kind k = n.kind;
            items.push_back({prefix + QString::fromLatin1(n.suffix), kindFacts(k).newItemText, [this, k] { NewClick(k); }});
        }
        return items;
    };

    btnNew = addDropDownButton({QStringLiteral("btnNew"), QStringLiteral("新增投保单"), QStringLiteral("新"), green},
                               newItems(QStringLiteral("actNew")));
    btnModify = addToolButton({QStringLiteral("btnModify"), QStringLiteral("修改"), QStringLiteral("改"), blue},
                              [this] { ModifyClick(visibleKind()); });
    btnDelete = addToolButton({QStringLiteral("btnDelete"), QStringLiteral("删除"), QStringLiteral("删"), red},
                              [this] { DeleteClick(visibleKind()); });
    btnShowAll = addToolButton(
        {QStringLiteral("btnShowAll"), QStringLiteral("显示所有保单"), QStringLiteral("全"), brown},
        [this] { ShowAllClick(); });
    addSeparator();
    btnAudit = addDropDownButton(
        {QStringLiteral("btnAudit"), QStringLiteral("保单审核状态"), QStringLiteral("审"), violet},
        {{QStringLiteral("actAudited"), QStringLiteral("已审核的保单"), [this] { AuditClick(AuditFilter::Audited); }},
         menuSeparator(),
         {QStringLiteral("actUnaudited"), QStringLiteral("未审核的保单"),
          [this] { AuditClick(AuditFilter::NotAudited); }}});
    addSeparator();
    btnReport = addToolButton({QStringLiteral("btnReport"), QStringLiteral("报表"), QStringLiteral("表"), violet});
    btnExport = addToolButton({QStringLiteral("btnExport"), QStringLiteral("导出"), QStringLiteral("导"), teal},
                              [this] { ExportClick(visibleKind()); });
    addSeparator();
    btnClose = addToolButton({QStringLiteral("btnClose"), QStringLiteral("退出"), QStringLiteral("退"), grey},
                             [this] { closeWindow(); });

    // Filter panel: four fields in a row.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlFilter"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    // The buddy lets the caption's mnemonic focus its field, and a stretch factor of 1 makes the
    // four fields share any extra width.
    const auto place = [&](const QString &caption, QWidget *w, const QString &name, int width) {
        w->setObjectName(name);
        w->setMinimumWidth(width);
        auto *label = new QLabel(caption, panel);
        label->setObjectName(QStringLiteral("label_") + name);
        label->setBuddy(w);
        row->addWidget(label);
        row->addWidget(w, 1);
        row->addSpacing(6);
    };
    // Filled with signals blocked, so choosing index 0 does not run KindChange before the grids
    // exist. The loop stops at the first index that has no kind.
    cbKind = new ComboField(panel);
    {
        const QSignalBlocker block(cbKind);
        for (int i = 0; const KindFacts *k = kindBySelectorIndex(i); ++i) cbKind->addItem(k->policyKind);
        cbKind->setCurrentIndex(0);
    }
    cbSource = new ComboField(panel);
    edtNumber = new QLineEdit(panel);
    // Starts with the non-motor length because index 0 of the selector, and the page shown first,
    // is non-motor; KindChange changes the length later.
    edtNumber->setMaxLength(kindFacts(Kind::NonMotor).numberLength);
    // Lets eventFilter turn Up and Down into number prefixes.
    edtNumber->installEventFilter(this);
    edtInsured = new QLineEdit(panel);
    edtInsured->setMaxLength(50);
    // Narrow enough for the list beside the side bar on a 1024-pixel screen;
    // the number field shows a whole 20-digit number.
    place(QStringLiteral("保险险种："), cbKind, QStringLiteral("cbKind"), 110);
    place(QStringLiteral("业务来源："), cbSource, QStringLiteral("cbSource"), 100);
    // Wide enough for twenty '0' characters in the field's font, plus 16 pixels.
    place(QStringLiteral("保单号："), edtNumber, QStringLiteral("edtNumber"),
          edtNumber->fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))) + 16);
    place(QStringLiteral("被保险人："), edtInsured, QStringLiteral("edtInsured"), 100);
    row->addStretch(1);
    setPanel(panel);

    // Every handler is passed through run, as the menu and grid handlers below are.
    connect(cbKind, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { run([this, i] { KindChange(i); }); });
    // Only a pick by the user filters; clearing the selector does not.
    connect(cbSource, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { run([this, i] { filter(ListFilter::Source, cbSource->itemText(i)); }); });
    // textChanged also fires on changes made by the program, such as the prefix from eventFilter
    // or the clearing in KindChange, so those changes filter too.
    connect(edtNumber, &QLineEdit::textChanged, this,
            [this](const QString &t) { run([this, t] { filter(ListFilter::Number, t); }); });
    connect(edtInsured, &QLineEdit::textChanged, this,
            [this](const QString &t) { run([this, t] { filter(ListFilter::Insured, t); }); });

    // The grids, one per kind in selector order, and their pop-ups.
    for (const GridDecl &d : kGrids) {
        const Kind k = d.kind;
        const KindFacts &f = kindFacts(k);
        DataGrid *g = addPage({.objectName = QString::fromLatin1(d.grid),
                               .dataset = &f.datasetIn(ctx_.dm()),
                               .columns = policyListColumns(k),
                               .kind = f.policyKind});
        const int page = pageOfKind(k);
        // Only the non-motor and motor menus bind Ctrl+D to delete, and only the non-motor menu
        // binds Ctrl+R to export.
        setPopupMenu(page, QString::fromLatin1(d.menu),
                     {{QStringLiteral("mnuNew"), QStringLiteral("新增投保单"), {}, {}, newItems(QStringLiteral("mnuNew"))},
                      {QStringLiteral("mnuModify"), QStringLiteral("修改"), [this, k] { ModifyClick(k); }},
                      {QStringLiteral("mnuDelete"), QStringLiteral("删除"), [this, k] { DeleteClick(k); },
                       d.deleteShortcut ? QKeySequence(Qt::CTRL | Qt::Key_D) : QKeySequence()},
                      menuSeparator(),
                      {QStringLiteral("mnuCancel"), QStringLiteral("注销该保单"), [this, k] { CancelClick(k); }},
                      {QStringLiteral("mnuWithdraw"), QStringLiteral("取消注销"), [this, k] { WithdrawClick(k); }},
                      menuSeparator(),
                      {QStringLiteral("mnuPrint"), QStringLiteral("打印")},
                      {QStringLiteral("mnuExport"), QStringLiteral("导出"), [this, k] { ExportClick(k); },
                       d.exportShortcut ? QKeySequence(Qt::CTRL | Qt::Key_R) : QKeySequence()}});
        // A double click opens the row in its own grid's kind, whichever page is visible.
        connect(g, &DataGrid::rowDoubleClicked, this, [this, k](int) { run([this, k] { ModifyClick(k); }); });
    }
    // Matches selector index 0, which the blocked fill above left chosen.
    showPage(pageOfKind(Kind::NonMotor));

    // A kind whose editor is not part of the program offers no new policy.
    for (const NewItem &n : kNewItems) {
        // findChildren collects the toolbar action and the same-named action in every pop-up, so a
        // kind without an editor has all its new-policy items disabled.
        const bool on = PolicyOpeners::has(n.kind);
        for (const QString &name : {QStringLiteral("actNew"), QStringLiteral("mnuNew")})
            for (QAction *a : findChildren<QAction *>(name + QString::fromLatin1(n.suffix))) a->setEnabled(on);
    }

    // The texts and naming deleteCurrent uses for an empty list, a user without delete rights, and
    // the confirmation question.
    deleteRules.whenEmpty = {kDeleteTitle, QStringLiteral("提示：暂时无记录可删除！")};
    deleteRules.notAllowed = {QStringLiteral("信息"), QStringLiteral("提示：您无权限删除保单信息！")};
    deleteRules.question = {kDeleteTitle, QStringLiteral("您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复")};
    deleteRules.naming = policyNaming;
    exportRules.whenEmpty = {QStringLiteral("信息"), QStringLiteral("提示：数据为空，无法导出！")};
    resize(1000, 600);
}

TFrmBaodan::~TFrmBaodan() = default;

DataGrid *TFrmBaodan::grid(Kind k) const { return ListWindow::grid(pageOfKind(k)); }

QMenu *TFrmBaodan::popup(Kind k) const { return grid(k)->popupMenu(); }

Kind TFrmBaodan::visibleKind() const
{
    // A page index with no kind falls back to non-motor.
    const KindFacts *k = kindBySelectorIndex(currentPage());
    return k ? k->kind : Kind::NonMotor;
}

Dataset &TFrmBaodan::dataset(Kind k) const { return kindFacts(k).datasetIn(ctx_.dm()); }

void TFrmBaodan::showEvent(QShowEvent *e)
{
    ListWindow::showEvent(e);
    // Spontaneous show events come from the window system, for example when a window is restored,
    // so only the first show the program causes loads the data.
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

// ----------------------------------------------------------------- loads

void TFrmBaodan::FormShow()
{
    // Set first, so from now on reloadRows reopens rows instead of leaving them to this load.
    shown_ = true;
    reload([this] {
        for (const KindFacts &k : policyKinds())
            k.datasetIn(ctx_.dm()).reopen(policyListStatement(k, *ctx_.state, AuditFilter::Audited));
        // Also reopens the khgx rows under the user's rights, beside the policy datasets.
        ctx_.dm().ADOQuery1.reopen(Select(QStringLiteral("khgx")).rights(*ctx_.state).statement());
        AddlistYwly();
    });
}

void TFrmBaodan::reloadRows()
{
    // Unlike FormShow and reloadAll, this builds no statement: each dataset is only opened again.
    if (!shown_) return;  // the first show loads them
    reload([this] {
        for (const KindFacts &k : policyKinds()) k.datasetIn(ctx_.dm()).open();
        AddlistYwly();
    });
}

void TFrmBaodan::AddlistYwly()
{
    // The titles of the ywly rows that the current user owns.
    const QStringList titles = columnValues(
        ctx_.db(), Select(QStringLiteral("ywly")).ownedBy(ctx_.state->CurrentUser).statement(), QStringLiteral("title"));
    // Filling is no pick: nothing is chosen until the user picks.
    const QSignalBlocker block(cbSource);
    cbSource->clear();
    cbSource->addItems(titles);
    // Index -1 leaves the selector with nothing chosen after each refill.
    cbSource->setCurrentIndex(-1);
}

void TFrmBaodan::reloadAll(AuditFilter audit)
{
    reload([this, audit] {
        for (const KindFacts &k : policyKinds())
            k.datasetIn(ctx_.dm()).reopen(policyListStatement(k, *ctx_.state, audit));
        // Filtered audit loads keep the source list as it is; only the full load refills it.
        if (audit == AuditFilter::Any) AddlistYwly();
    });
}

void TFrmBaodan::ShowAllClick() { reloadAll(AuditFilter::Any); }

void TFrmBaodan::AuditClick(AuditFilter audit) { reloadAll(audit); }

void TFrmBaodan::filter(ListFilter f, const QString &text)
{
    // Only the visible kind's dataset is reopened, so the other pages keep whatever rows they last
    // had.
    const KindFacts &k = kindFacts(visibleKind());
    // Run on every keystroke: no progress window, which would flicker and
    // hold back the keys typed meanwhile.
    k.datasetIn(ctx_.dm()).reopen(policyFilterStatement(k, ctx_.state->CurrentUser, f, text));
}

void TFrmBaodan::KindChange(int index)
{
    const KindFacts *k = kindBySelectorIndex(index);
    // An index with no kind, such as -1, changes nothing.
    if (!k) return;
    showPage(index);
    {
        const QSignalBlocker block(cbSource);
        // Drops the source pick without reopening anything.
        cbSource->setCurrentIndex(-1);
    }
    // Emptying a field that held text runs its filter, on the new kind.
    edtNumber->clear();
    // Set after the clear, so the new kind's number length limits what is typed next.
    edtNumber->setMaxLength(k->numberLength);
    edtInsured->clear();
}

bool TFrmBaodan::eventFilter(QObject *watched, QEvent *e)
{
    // Up and Down put a prefix in place of the text and move the cursor to the end without
    // selecting; returning true keeps the line edit from handling the key. With an empty prefix
    // the key passes on.
    if (watched == edtNumber && e->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(e);
        // The office's common non-motor prefixes, whichever kind is on view.
        if (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) {
            const QString prefix = kindFacts(Kind::NonMotor).prefixFor(ke->key(), false);
            if (!prefix.isEmpty()) {
                edtNumber->setText(prefix);
                edtNumber->end(false);
                return true;
            }
        }
    }
    return ListWindow::eventFilter(watched, e);
}

// -------------------------------------------------------------- commands

void TFrmBaodan::NewClick(Kind k) { PolicyOpeners::openNew(k, ctx_, this); }

void TFrmBaodan::ModifyClick(Kind k)
{
    // A non-motor policy's customer row is the editor's to find (the newest
    // khgx row of its number and kind): no current row of ADOQuery1, which
    // any list may have moved, is put into edit state here.
    modifyCurrent([this, k](Dataset &rows) { PolicyOpeners::openModify(k, ctx_, this, &rows); }, pageOfKind(k));
}

void TFrmBaodan::DeleteClick(Kind k) { deleteCurrent(pageOfKind(k)); }

void TFrmBaodan::ExportClick(Kind k) { exportPage(pageOfKind(k)); }

// The key of the row chosen when a command starts: the row it writes,
// whatever happens to the dataset while its questions are up. Invalid, after
// telling the user, when there is no row.
QVariant TFrmBaodan::chosenRow(Dataset &ds)
{
    // The key is taken before any question is asked, so the command works on this row even if the
    // dataset moves meanwhile.
    if (hasRow(ds)) return currentRowKey(ds);
    ctx_.messages().information(this, kNotice, kNoRows);
    return {};
}

void TFrmBaodan::CancelClick(Kind k)
{
    Dataset &ds = dataset(k);
    const QVariant key = chosenRow(ds);
    if (!key.isValid()) return;
    // A policy that is already cancelled is refused before the question is asked.
    if (ds.flag(QStringLiteral("注销"))) {
        ctx_.messages().information(this, kNotice, QStringLiteral("此保单已处于注销状态！"));
        return;
    }
    if (!ctx_.messages().question(this, QStringLiteral("注销提示"), withNaming(QStringLiteral("您确认要注销该保单吗？"), ds)))
        return;
    // EditMode is set to the kind's cancel letter before the dialog opens; the dialog is given the
    // chosen key and runs modally.
    ctx_.state->EditMode = kindFacts(k).cancelLetter;
    TFrmZhuXiao dlg(ctx_, key, this);
    ctx_.modal().run(dlg);
}

void TFrmBaodan::WithdrawClick(Kind k)
{
    Dataset &ds = dataset(k);
    const QVariant key = chosenRow(ds);
    if (!key.isValid()) return;
    if (!ctx_.messages().question(this, kNotice, withNaming(QStringLiteral("您确认要取消该保单的注销吗？"), ds))) return;
    // Writes the chosen row by key with a cancellation whose flag is false and whose other two
    // parts are empty.
    markCancellation(ctx_.dm(), kindFacts(k), key, {false, {}, {}});
}

} // namespace tolvaris
