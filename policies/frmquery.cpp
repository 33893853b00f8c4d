/*
 * Builds the policy query window: three grids over the shared non-motor, motor and marine
 * datasets, a panel of tickable criteria above them, and the toolbar commands. buildPanel turns
 * each criterion into a Row of check box and field(s); ticking a row enables its fields, and
 * QueryClick gathers the ticked rows through inputs(), builds a statement for the chosen kind's
 * table and reopens that kind's dataset. loaded_ records which pages' datasets this window left
 * open, so reloadRows reopens only those and leaves the grids that "重置" closed empty. FormShow
 * runs once, on the first show the program itself causes, and loads the audited policies and the
 * reference lists.
 */
#include "frmquery.h"

#include "datagrid.h"
#include "fields.h"
#include "gridcolumns.h"
#include "lookup.h"
#include "policykind.h"
#include "policyopeners.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace tolvaris {

namespace {

const QString kNotice = QStringLiteral("提示");
const QString kDeleteTitle = QStringLiteral("删除提示");
const QString kSum = QStringLiteral("0.00");
const QString kTotal = QStringLiteral("合计：0.00");
const QString kCount = QStringLiteral("0份");

// Converts UTF-8 literals to a QStringList, so the Chinese column names can be written inline.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *n : list) out << QString::fromUtf8(n);
    return out;
}

// The settlement amounts every grid sums besides its own.
const QStringList &refundAndFeeAmounts()
{
    // Built once on first call; every grid appends these after its own columns and sums them too.
    static const QStringList a = names({"按保费计算的公司退费", "净保费计算的公司退费", "按保费计算的费用支付", "净保费计算的费用支付"});
    return a;
}

// The non-motor editor keeps its premium-received and settlement ways and
// dates in the columns the other editors use; the grid shows them under the
// older captions.
QList<GridColumn> nonMotorColumns()
{
    // The row-number column carries the count text kCount; the four identity and address columns
    // are added but hidden.
    GridColumns g;
    g.rowNumber(kCount)
        .add(names({"险种", "业务来源", "保单号", "被保险人", "证件类型", "证件号码", "保险住房详细地址", "贷款银行",
                    "财产损失保险保险金额", "还贷保证保险赔偿限额", "保险年费率", "保险费", "特别约定", "出单日期",
                    "费用比例", "自留", "佣金", "净保费", "实收保费", "实收保费方式", "实收保费日期", "公司结费",
                    "公司结费方式", "公司结费日期", "费用支付", "费用支付方式", "费用支付日期", "公司退费",
                    "公司退费方式", "公司退费日期", "备注"}))
        .add(refundAndFeeAmounts())
        .add(names({"利润"}))
        .hide(names({"证件类型", "证件号码", "保险住房详细地址", "贷款银行"}));
    // Stored column name to shown caption; the four payment-way columns all appear as "支付方式" or a
    // near variant.
    const std::pair<const char *, const char *> captions[] = {
        {"保险住房详细地址", "住房地址"}, {"财产损失保险保险金额", "保险金额"}, {"还贷保证保险赔偿限额", "赔偿限额"},
        {"实收保费方式", "支付方式"},     {"实收保费日期", "收费日期"},     {"公司结费方式", "支付方式"},
        {"公司结费日期", "结费日期"},     {"费用支付方式", "支付方式"},     {"费用支付日期", "支付日期"},
        {"公司退费方式", "退费方式"},     {"公司退费日期", "退费日期"},
    };
    for (const auto &[field, caption] : captions) g.caption(QString::fromUtf8(field), QString::fromUtf8(caption));
    // Only the premium gets the "合计：" text; every other summed amount gets the bare "0.00".
    g.sum(QStringLiteral("保险费"), kTotal);
    for (const QString &f : names({"净保费", "实收保费", "公司结费", "费用支付", "公司退费"}) + refundAndFeeAmounts()
                                + names({"利润"}))
        g.sum(f, kSum);
    return g;
}

QList<GridColumn> motorColumns()
{
    GridColumns g;
    g.rowNumber(kCount)
        .add(names({"险种", "业务来源", "车辆种类", "保单号", "被保险人", "联系人", "保险费合计", "净保费", "费用比例",
                    "自留", "佣金", "实收保费", "实收保费方式", "实收保费日期", "公司结费", "公司结费方式",
                    "公司结费日期", "费用支付", "费用支付方式", "费用支付日期", "公司退费", "公司退费方式",
                    "公司退费日期", "备注", "出单日期"}))
        .add(refundAndFeeAmounts())
        .add(names({"利润"}));
    // These columns are added and then hidden, so they are in the grid without being on view.
    const QStringList hidden = names(
        {"证件类型", "证件号码", "手机", "电话总机", "行驶证车主", "通讯地址", "厂牌车型", "座位", "吨位", "牌照号码",
         "发动机号", "车架号", "行驶区域", "初登年月", "使用性质", "所属性质", "防盗装置", "保险起期", "保险止期",
         "新车购置价", "保险金额", "车损保险费", "赔偿限额", "三责保险费", "赔付比例", "盗抢保额", "盗抢保险费",
         "车上赔偿限额", "驾驶员", "前排座位", "前排保险费", "后排座位", "后排保险费", "玻璃类别", "玻璃保险费",
         "自燃保险费", "车身赔偿限额", "车身保险费", "无过错保险费", "不计免赔"});
    // The motor premium is stored as "保险费合计" but shown as "保险费", matching the other grids'
    // caption.
    g.add(hidden).hide(hidden).caption(QStringLiteral("保险费合计"), QStringLiteral("保险费"));
    g.sum(QStringLiteral("保险费合计"), kTotal);
    // Unlike the non-motor grid, the motor grid also sums "佣金".
    for (const QString &f : names({"净保费", "佣金", "实收保费", "公司结费", "费用支付", "公司退费"}) + refundAndFeeAmounts()
                                + names({"利润"}))
        g.sum(f, kSum);
    return g;
}

QList<GridColumn> marineColumns()
{
    GridColumns g;
    // The marine row-number column gets no count text, unlike the other two grids.
    g.rowNumber()
        .add(names({"险种名称", "保单号", "被保险人", "保单流水号", "保险金额", "保险金额币种", "费率", "保费",
                    "保费币种", "出单日期", "发票已出", "发票未出", "业务来源", "联系人", "联系电话", "净保费比例",
                    "净保费", "费用比例", "按保费计算的费用比例", "按保费计算的费用", "自留比例", "自留",
                    "按净保费计算的费用比例", "按净保费计算的费用", "佣金"}));
    // Each settlement step gets an empty second argument and "方式" as its way caption, except
    // "净保费计算的费用支付", whose way caption is "支付方式".
    for (const QString &step : names({"实收保费", "公司结费", "费用支付", "公司退费"}) + refundAndFeeAmounts())
        g.step(step, {}, step == QStringLiteral("净保费计算的费用支付") ? QStringLiteral("支付方式") : QStringLiteral("方式"));
    // The step stored as "自留1" is captioned "自留".
    g.step(QStringLiteral("自留1"), QStringLiteral("自留"));
    g.add(names({"佣金方式", "佣金日期", "佣金人工审核", "利润", "备注", "注销", "注销日期", "注销说明", "用户", "Flag"}))
        .hide(names({"用户", "Flag"}))
        .caption(QStringLiteral("保险金额币种"), QStringLiteral("币种"))
        .caption(QStringLiteral("保费币种"), QStringLiteral("币种"));
    for (const QString &f : names({"净保费", "按保费计算的费用", "自留", "按净保费计算的费用", "佣金", "实收保费",
                                   "公司结费", "费用支付"})
                                + refundAndFeeAmounts() + names({"利润"}))
        g.sum(f, kSum);
    // Only "公司退费" is summed with a third argument, its date column.
    g.sum(QStringLiteral("公司退费"), kSum, QStringLiteral("公司退费日期"));
    return g;
}

// The kinds in the order of the grid stack.
const Kind kPages[] = {Kind::NonMotor, Kind::Motor, Kind::Marine};

} // namespace

// enter_ is created in the initialiser list because buildPanel, called further down, adds range
// pairs to it.
TFrmQuery::TFrmQuery(const Context &ctx, QWidget *parent) : ListWindow(ctx, parent), enter_(new EnterChain(this))
{
    setObjectName(QStringLiteral("TFrmQuery"));
    setWindowTitle(QStringLiteral("保单查询"));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

    auto button = [this](const char *name, const char *caption, const char *glyph, QColor color,
                         std::function<void()> action = {}) {
        return addToolButton({QString::fromLatin1(name), QString::fromUtf8(caption), QString::fromUtf8(glyph), color},
                             std::move(action));
    };
    // Each button's action is its command; btnPrint gets none.
    btnModify = button("btnModify", "修改", "改", QColor(0x1f, 0x4e, 0x79), [this] { ModifyClick(); });
    btnDelete = button("btnDelete", "删除", "删", QColor(0xb0, 0x3a, 0x2e), [this] { DeleteClick(); });
    btnShowAll = button("btnShowAll", "显示所有数据", "全", QColor(0x7a, 0x5c, 0x1e), [this] { ShowAllClick(); });
    addSeparator();
    btnPrint = button("btnPrint", "打印", "印", QColor(0x55, 0x55, 0x88));
    btnExport = button("btnExport", "导出", "导", QColor(0x2e, 0x7d, 0x6b), [this] { ExportClick(); });
    addSeparator();
    btnClose = button("btnClose", "退出", "关", QColor(0x6b, 0x6b, 0x6b), [this] { CloseClick(); });

    TDataModule1 &dm = ctx_.dm();
    // Both arrays follow kPages, so page i shows kPages[i]; ModifyClick relies on that order to
    // pick the editor.
    const QList<GridColumn> columns[] = {nonMotorColumns(), motorColumns(), marineColumns()};
    const char *gridNames[] = {"gridNonMotor", "gridMotor", "gridMarine"};
    for (int i = 0; i < 3; ++i) {
        const KindFacts &k = kindFacts(kPages[i]);
        DataGrid *g = addPage({.objectName = QString::fromLatin1(gridNames[i]), .dataset = &k.datasetIn(dm),
                               .columns = columns[i], .kind = k.policyKind});
        // A double-clicked row runs the same command as "修改", through run like the panel buttons.
        connect(g, &DataGrid::rowDoubleClicked, this, [this](int) { run([this] { ModifyClick(); }); });
    }
    gridNonMotor = grid(0);
    gridMotor = grid(1);
    gridMarine = grid(2);
    showPage(pageOf(kKindMarine));

    // The criteria panel and the grids share the window's height; the user
    // drags the boundary.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollCriteria"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildPanel());
    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    // replaceWidget hands back the layout item that held the stack; deleting it frees only that
    // item, and the stack widget then moves into the splitter.
    delete layout()->replaceWidget(stack(), splitter);
    splitter->addWidget(scroll);
    splitter->addWidget(stack());
    // Only the grid side stretches, so extra height goes to the grids and the panel keeps its
    // size.
    splitter->setStretchFactor(1, 1);

    deleteRules.whenEmpty = {kDeleteTitle, QStringLiteral("提示：暂时无记录可删除！")};
    deleteRules.notAllowed = {QStringLiteral("信息"), QStringLiteral("提示：您无权限删除保单信息！")};
    deleteRules.question = {kDeleteTitle, QStringLiteral("您确认要删除该条保单记录吗？\r\r提示：该记录删除后将不可恢复")};
    deleteRules.naming = policyNaming;
    resize(1000, 640);
}

TFrmQuery::~TFrmQuery() = default;

// ------------------------------------------------------------ the panel

QWidget *TFrmQuery::makeField(const QueryCriterion &q, QWidget *parent)
{
    switch (q.field) {
    case QueryField::Text: {
        auto *e = new QLineEdit(parent);
        // Text criteria accept at most 50 characters.
        e->setMaxLength(50);
        keepWholeCharacters(e);
        return e;
    }
    case QueryField::Kind:
    case QueryField::PickList: {
        // A kind or pick-list criterion accepts only its listed items and starts on the first.
        auto *c = new ComboField(parent);
        c->setListOnly(true);
        c->addItems(q.items);
        c->setCurrentIndex(0);
        return c;
    }
    // An editable list starts with no items here and takes typed text up to 50 characters.
    case QueryField::EditableList: {
        auto *c = new ComboField(parent);
        c->setListOnly(false);
        c->setMaxTextLength(50);
        return c;
    }
    case QueryField::Date:
    case QueryField::Range: return new DateEdit(parent);
    }
    // Reached only for a value outside QueryField's listed cases.
    return nullptr;
}

QWidget *TFrmQuery::buildPanel()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlCriteria"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);

    // Four criteria a row; each range takes two places.
    constexpr int kPerRow = 4;
    int slot = 0;
    for (const QueryCriterion &q : queryCriteria()) {
        const bool wide = q.field == QueryField::Range;
        // A range cannot start in a row's last place, so it moves to the next row: a range at slot
        // 3 goes to slot 4 (row 1, grid column 0) and slot becomes 6.
        if (wide && slot % kPerRow == kPerRow - 1) ++slot;
        // Each place spans two grid columns, the check box at the even column and its field at the
        // odd one.
        const int r = slot / kPerRow, c = (slot % kPerRow) * 2;
        slot += wide ? 2 : 1;

        auto *box = new QCheckBox(q.caption, panel);
        box->setObjectName(QStringLiteral("chk") + q.key);
        QWidget *first = makeField(q, panel);
        first->setObjectName(QStringLiteral("val") + q.key);
        first->setEnabled(false);
        QWidget *second = nullptr;
        grid->addWidget(box, r, c);
        if (wide) {
            second = makeField(q, panel);
            second->setObjectName(QStringLiteral("val") + q.key + QStringLiteral("To"));
            second->setEnabled(false);
            auto *to = new QLabel(QStringLiteral("至"), panel);
            to->setObjectName(QStringLiteral("lbl") + q.key + QStringLiteral("To"));
            auto *pair = new QHBoxLayout;
            pair->setSpacing(6);
            pair->addWidget(first, 1);
            pair->addWidget(to);
            pair->addWidget(second, 1);
            // The pair covers the range's own field column and the whole next place, three grid
            // columns.
            grid->addLayout(pair, r, c + 1, 1, 3);
            // Enter in the start date moves on to the end date.
            enter_->add(first, second);
        } else {
            grid->addWidget(first, r, c + 1);
        }
        rows_.push_back({&q, box, first, second});
        // The lambda keeps a copy of the Row, because later push_backs may move rows_ and would
        // leave a reference dangling.
        const Row row = rows_.back();
        connect(box, &QCheckBox::toggled, this, [this, row](bool on) { ticked(row, on); });
    }
    // Only the field columns stretch; the check-box columns keep their natural width.
    for (int c = 1; c < kPerRow * 2; c += 2) grid->setColumnStretch(c, 1);
    // The kind list is looked up by the key "Kind" after all rows exist; it is null if no
    // criterion has that key.
    cbKind = static_cast<ComboField *>(field(QStringLiteral("Kind")));

    auto *actions = new QHBoxLayout;
    chkFuzzy = new QCheckBox(QStringLiteral("模糊"), panel);
    chkFuzzy->setObjectName(QStringLiteral("chkFuzzy"));
    btnQuery = new QPushButton(QStringLiteral("查询"), panel);
    btnQuery->setObjectName(QStringLiteral("btnQuery"));
    btnReset = new QPushButton(QStringLiteral("重置"), panel);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    actions->addStretch(1);
    actions->addWidget(chkFuzzy);
    actions->addSpacing(12);
    actions->addWidget(btnQuery);
    actions->addWidget(btnReset);
    // The buttons take the row after the last one used, rounding up: slot 6 gives row 2, slot 8
    // gives row 2 as well.
    grid->addLayout(actions, (slot + kPerRow - 1) / kPerRow, 0, 1, kPerRow * 2);
    connect(btnQuery, &QPushButton::clicked, this, [this] { run([this] { QueryClick(); }); });
    connect(btnReset, &QPushButton::clicked, this, [this] { run([this] { ResetClick(); }); });
    return panel;
}

const TFrmQuery::Row *TFrmQuery::row(const QString &key) const
{
    // Linear search returning the first row with the key.
    for (const Row &r : rows_)
        if (r.criterion->key == key) return &r;
    return nullptr;
}

QCheckBox *TFrmQuery::box(const QString &key) const
{
    const Row *r = row(key);
    return r ? r->box : nullptr;
}

QWidget *TFrmQuery::field(const QString &key, bool second) const
{
    const Row *r = row(key);
    return r ? (second ? r->second : r->first) : nullptr;
}

void TFrmQuery::ticked(const Row &r, bool on)
{
    // A non-range row has no second field, so its null entry is skipped.
    for (QWidget *w : {r.first, r.second})
        if (w) w->setEnabled(on);
    if (on) {
        focusField(r.first);
        return;
    }
    // Unticking empties the fields unless the criterion is marked to keep its date.
    if (!r.criterion->keepsDateUnticked) clearFields(r);
}

void TFrmQuery::clearFields(const Row &r)
{
    for (QWidget *w : {r.first, r.second}) {
        // A null field passes through, since qobject_cast of null yields null for every branch.
        if (auto *d = qobject_cast<DateEdit *>(w)) d->clearDate();
        else if (auto *c = qobject_cast<ComboField *>(w)) c->clearText();
        else if (auto *e = qobject_cast<QLineEdit *>(w)) e->clear();
    }
}

QString TFrmQuery::valueOf(QWidget *w) const
{
    if (auto *d = qobject_cast<DateEdit *>(w)) {
        // A date in any everyday form is bound as stored; any other text is
        // passed on as typed so that the refusal names it.
        const QString t = d->text().trimmed();
        return !t.isEmpty() && d->textIsDate() ? dateToStorage(d->typedDate()) : t;
    }
    if (auto *c = qobject_cast<ComboField *>(w)) return c->text();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    return {};
}

QueryInputs TFrmQuery::inputs() const
{
    QueryInputs in;
    for (const Row &r : rows_) {
        // Unticked rows give nothing; the kind criterion is skipped because it chooses the table
        // rather than filtering it.
        if (!r.box->isChecked() || r.criterion->field == QueryField::Kind) continue;
        in.insert(r.criterion->key,
                  CriterionInput{valueOf(r.first), r.second ? valueOf(r.second) : QString(), chkFuzzy->isChecked()});
    }
    return in;
}

// ------------------------------------------------------------ loading

void TFrmQuery::showEvent(QShowEvent *e)
{
    ListWindow::showEvent(e);
    // Non-spontaneous means shown by the program, not re-exposed by the window system; shown_
    // keeps FormShow to the first such show.
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

void TFrmQuery::loadAll(bool auditedOnly)
{
    for (const Kind kind : kPages) {
        const QString &table = kindFacts(kind).table;
        // Each kind's own table gets either the audited-only or the all-policies statement.
        load(kind, auditedOnly ? auditedPoliciesStatement(table, *ctx_.state) : allPoliciesStatement(table, *ctx_.state));
    }
}

void TFrmQuery::load(Kind kind, const Statement &st)
{
    const int page = pageOf(kindFacts(kind).policyKind);
    // The flag is lowered while reopening, so if reopen throws the page stays marked closed and
    // reloadRows will not reopen it.
    loaded_[page] = false;
    kindFacts(kind).datasetIn(ctx_.dm()).reopen(st);
    loaded_[page] = true;
}

void TFrmQuery::FormShow()
{
    shown_ = true;
    reload([this] {
        loadAll(true);
        // An advanced user's customer rows stay as another window left them.
        if (ctx_.state->IsOrdinaryUser)
            ctx_.dm().ADOQuery1.reopen(Select(QStringLiteral("khgx")).ownedBy(ctx_.state->CurrentUser).statement());
        fillLists();
    });
    showPage(pageOf(kKindMarine));
}

void TFrmQuery::reloadRows()
{
    if (!shown_) return;  // the first show loads them
    // Each dataset with the statement it holds, unless "重置" left it closed.
    for (int i = 0; i < pageCount(); ++i)
        if (loaded_[i]) page(i).dataset->open();
    fillLists();
}

void TFrmQuery::fillLists()
{
    // In the order 业务来源, 贷款银行, 标的类别, each the user's own titles.
    for (const char *key : {"Source", "LoanBank", "Subject"}) {
        // Each of these keys is taken to have a criterion row; its first field is treated as a
        // combo list.
        const Row *r = row(QString::fromLatin1(key));
        auto *list = static_cast<ComboField *>(r->first);
        // Signals are blocked while the list is emptied and refilled, and the typed text is put
        // back afterwards, so the user's entry survives the refill.
        const QSignalBlocker block(list);
        const QString text = list->text();
        list->clear();
        list->addItems(columnValues(ctx_.db(), Select(r->criterion->listTable).ownedBy(ctx_.state->CurrentUser).statement(),
                                    QStringLiteral("title")));
        list->setText(text);
    }
}

// ------------------------------------------------------------ commands

void TFrmQuery::QueryClick()
{
    QCheckBox *kindBox = box(QStringLiteral("Kind"));
    // With the kind unticked and its text empty, the user is told, the box is ticked and focus
    // goes to the list; unticked with some text, the check below returns without a query.
    if (!kindBox->isChecked() && cbKind->text().isEmpty()) {
        ctx_.messages().information(this, kNotice, QStringLiteral("提示：请先选择险种！"));
        kindBox->setChecked(true);
        focusField(cbKind);
        return;
    }
    // The table follows the kind list's index; an index with no table ends the query silently.
    const QString table = queryTableOf(cbKind->currentIndex());
    if (!kindBox->isChecked() || table.isEmpty()) return;
    // The table is taken to belong to a known kind, so the result is dereferenced unchecked.
    const KindFacts &k = *kindByTable(table);
    // Built first: a value that cannot be compared is refused before the
    // dataset is touched, so it keeps its rows.
    load(k.kind, queryStatement(table, *ctx_.state, inputs()));
    // The result's page is brought into view, whatever page was showing before.
    showPage(pageOf(k.policyKind));
}

void TFrmQuery::ResetClick()
{
    chkFuzzy->setChecked(false);
    for (const Row &r : rows_) {
        // Criteria marked as kept by reset keep their tick and values.
        if (r.criterion->keptByReset) continue;
        r.box->setChecked(false);
        clearFields(r);
    }
    // Their grids empty; the next save into either opens it for appending.
    for (const Kind kind : {Kind::NonMotor, Kind::Motor}) {
        // The marine dataset stays open, so its grid keeps its rows after a reset.
        kindFacts(kind).datasetIn(ctx_.dm()).close();
        loaded_[pageOf(kindFacts(kind).policyKind)] = false;
    }
}

void TFrmQuery::ShowAllClick()
{
    // Reloads every kind with no audit filter, reopening grids a reset had closed.
    reload([this] { loadAll(false); });
}

void TFrmQuery::ModifyClick()
{
    const int page = currentPage();
    // A negative page means no grid page is current, and nothing opens.
    if (page < 0) return;
    const Kind kind = kPages[page];
    // Every kind in its own editor, as the policy list opens them.
    modifyCurrent([this, kind](Dataset &rows) { PolicyOpeners::openModify(kind, ctx_, this, &rows); });
}

void TFrmQuery::DeleteClick() { deleteCurrent(); }

void TFrmQuery::ExportClick() { exportPage(); }

void TFrmQuery::CloseClick() { closeWindow(); }

} // namespace tolvaris
