/*
 * Shows the current user's khgx customers in a ListWindow grid bound to the shared ADOQuery1
 * dataset, with a toolbar, a pop-up menu and a six-field search panel. A change of text in any
 * search field reopens the dataset with a statement from customerSearchStatement; ShowAllClick and
 * the first show reopen it with userCustomersStatement instead. New and modify open TFrmAddkh
 * modally on that same dataset, setting EditMode first; modify puts the current row into edit
 * state and fills the editor from it. The selectors are refilled and reset under signal blockers,
 * so that work never starts a search. shown_ holds off loading until the first non-spontaneous
 * show.
 */
#include "frmmykh.h"

#include "datagrid.h"
#include "fields.h"
#include "frmaddkh.h"
#include "guard.h"
#include "lookup.h"

#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

namespace tolvaris {

namespace {

const QString kDeleteTitle = QStringLiteral("删除提示");

QList<GridColumn> customerColumns()
{
    auto col = [](const char *caption, const char *field, ColumnKind kind = ColumnKind::Plain) {
        return GridColumn{.field = QString::fromUtf8(field), .caption = QString::fromUtf8(caption), .kind = kind};
    };
    // The grid's column order. RecID comes first and is the only Number column; sr and clsj are
    // shown as dates.
    return {
        col("序号", "RecID", ColumnKind::Number),
        col("客户来源", "khly"),
        col("保单号", "baodanhao"),
        col("险种", "xianzhong"),
        col("主联系人", "zlxr"),
        col("客户简称", "khjc"),
        col("性别", "xb"),
        col("生日", "sr", ColumnKind::Date),
        col("客户类别", "khlb"),
        col("公司名称", "gsmc"),
        col("单位电话", "dwdh"),
        col("单位地址", "dwdz"),
        col("传真", "cz"),
        col("网址", "wz"),
        col("部门", "bm"),
        col("职务", "zw"),
        col("称呼", "ch"),
        col("手机", "sj"),
        col("电子邮件", "dzyj"),
        col("QQ/MSN", "qq"),
        col("兴趣爱好", "xqah"),
        col("备注", "bz"),
        col("成立时间", "clsj", ColumnKind::Date),
        col("锁定客户", "sdkh", ColumnKind::CheckBox),
        col("公司帐户", "gszh"),
        col("行业类别", "hylb"),
    };
}

} // namespace

// Each entry gives an object name, a caption, whether the field is a selector, whether the search
// spans all users' rows (true only for cbKhlb), and a criterion.
const std::array<CustomerSearch, 6> &customerSearches()
{
    // A search of a khgx column for the text anywhere in it; `onEmpty`: an
    // emptied field searches too (for "" every row with a value).
    auto contains = [](const char *field, const char *column, bool onEmpty) {
        // onEmpty is true for the four selectors and false for the two text fields.
        return Criterion{QString::fromUtf8(field),
                         {{kCustomerTable, QString::fromUtf8(column), Match::Contains, {}, onEmpty}}};
    };
    // Two rows of three, as they stand in the search panel.
    static const std::array<CustomerSearch, 6> searches = {{
        {QStringLiteral("edtKhjc"), QStringLiteral("客户简称："), false, false, contains("客户简称", "khjc", false)},
        {QStringLiteral("cbHylb"), QStringLiteral("行业类别："), true, false, contains("行业类别", "hylb", true)},
        {QStringLiteral("cbKhlb"), QStringLiteral("客户类别："), true, true, contains("客户类别", "khlb", true)},
        {QStringLiteral("edtZlxr"), QStringLiteral("主联系人："), false, false, contains("主联系人", "zlxr", false)},
        {QStringLiteral("cbXianzhong"), QStringLiteral("险种名称："), true, false,
         contains("险种名称", "xianzhong", true)},
        {QStringLiteral("cbKhly"), QStringLiteral("业务来源："), true, false, contains("业务来源", "khly", true)},
    }};
    // The array is static, so the constructor's lambdas can keep references to its entries for the
    // window's lifetime.
    return searches;
}

Statement userCustomersStatement(const QString &user)
{
    // The unfiltered list holds only the rows owned by the user.
    return Select(kCustomerTable).ownedBy(user).statement();
}

Statement customerSearchStatement(const CustomerSearch &s, const QString &user, const QString &text)
{
    Select q(kCustomerTable);
    // Only cbKhlb's search drops the owner filter and searches every user's rows.
    if (!s.allUsers) q.ownedBy(user);
    return q.where(s.criterion, text).statement();
}

TFrmMyKh::TFrmMyKh(const Context &ctx, QWidget *parent) : ListWindow(ctx, parent)
{
    setObjectName(QStringLiteral("TFrmMyKh"));
    setWindowTitle(QStringLiteral("我的客户"));

    ToolBar1 = toolBar();
    btnNew = addToolButton({QStringLiteral("btnNew"), QStringLiteral("新增客户"), QStringLiteral("新"),
                            QColor(0x3a, 0x7d, 0x44), QStringLiteral("添加新客户")},
                           [this] { NewClick(); });
    btnModify = addToolButton(
        {QStringLiteral("btnModify"), QStringLiteral("修改"), QStringLiteral("改"), QColor(0x1f, 0x4e, 0x79)},
        [this] { ModifyClick(); });
    btnDelete = addToolButton(
        {QStringLiteral("btnDelete"), QStringLiteral("删除"), QStringLiteral("删"), QColor(0xb0, 0x3a, 0x2e)},
        [this] { DeleteClick(); });
    btnShowAll = addToolButton({QStringLiteral("btnShowAll"), QStringLiteral("显示所有客户"), QStringLiteral("全"),
                                QColor(0x7a, 0x5c, 0x1e)},
                               [this] { ShowAllClick(); });
    addSeparator();
    btnExport = addToolButton(
        {QStringLiteral("btnExport"), QStringLiteral("导出"), QStringLiteral("导"), QColor(0x2e, 0x7d, 0x6b)},
        [this] { ExportClick(); });
    btnPrint = addToolButton(
        {QStringLiteral("btnPrint"), QStringLiteral("打印"), QStringLiteral("印"), QColor(0x55, 0x55, 0x88)});
    addSeparator();
    btnClose = addToolButton(
        {QStringLiteral("btnClose"), QStringLiteral("关闭"), QStringLiteral("关"), QColor(0x6b, 0x6b, 0x6b)},
        [this] { CloseClick(); });

    // Search panel: two rows of three fields.
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlSearch"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const auto &searches = customerSearches();
    for (size_t i = 0; i < searches.size(); ++i) {
        const CustomerSearch &s = searches[i];
        QWidget *w = nullptr;
        if (s.selector) {
            auto *c = new ComboField(panel);
            // Free text is allowed, so the user can type part of a value to search for.
            c->setListOnly(false);
            c->setMaxTextLength(50);
            // The text is set before textChanged is connected, so the starting text triggers no
            // search.
            c->setText(kAllEntries);
            // The filter lets eventFilter restore the starting text when an emptied selector loses
            // focus.
            c->installEventFilter(this);
            // s refers into the static array, so capturing it by reference stays valid after this
            // loop ends.
            connect(c, &ComboField::textChanged, this, [this, &s](const QString &t) { run([&] { search(s, t); }); });
            w = c;
        } else {
            auto *e = new QLineEdit(panel);
            e->setMaxLength(50);
            connect(e, &QLineEdit::textChanged, this, [this, &s](const QString &t) { run([&] { search(s, t); }); });
            w = e;
        }
        w->setObjectName(s.objectName);
        w->setMinimumWidth(160);
        w->setMaximumWidth(260);
        auto *label = new QLabel(s.caption, panel);
        label->setObjectName(QStringLiteral("label_") + s.objectName);
        label->setBuddy(w);
        // Index i goes to row i/3 and column i%3. For example, index 4 (cbXianzhong) lands in row
        // 1, column 1, with its label in grid column 2 and the field in grid column 3.
        const int row = int(i) / 3, col = int(i) % 3;
        grid->addWidget(label, row, col * 2, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(w, row, col * 2 + 1);
        grid->setColumnStretch(col * 2 + 1, 1);
        // A minimum width for the label columns 2 and 4, which separate the field pairs.
        if (col > 0) grid->setColumnMinimumWidth(col * 2, 90);
        searchFields_[i] = w;
    }
    grid->setColumnStretch(6, 2);  // beyond the fields on a wide window
    // These casts depend on the order in customerSearches(): indices 1, 2, 4 and 5 are selectors,
    // and 0 and 3 are line edits.
    edtKhjc = static_cast<QLineEdit *>(searchFields_[0]);
    cbHylb = static_cast<ComboField *>(searchFields_[1]);
    cbKhlb = static_cast<ComboField *>(searchFields_[2]);
    edtZlxr = static_cast<QLineEdit *>(searchFields_[3]);
    cbXianzhong = static_cast<ComboField *>(searchFields_[4]);
    cbKhly = static_cast<ComboField *>(searchFields_[5]);
    {
        // This blocks signals so that adding the fixed items and setting the text start no search.
        // fillSelectors never refills this box.
        const QSignalBlocker block(cbXianzhong);
        cbXianzhong->addItems({kKindNonMotor, kKindMotor});
        cbXianzhong->setText(kAllEntries);
    }

    setPanel(panel);

    // Grid and its pop-up menu.
    dxDBGrid1 = addPage({.objectName = QStringLiteral("dxDBGrid1"), .dataset = &customers(),
                         .columns = customerColumns()});
    PopupMenu1 = setPopupMenu(0, QStringLiteral("PopupMenu1"),
                              {{QStringLiteral("mnuNew"), QStringLiteral("新增客户信息"), [this] { NewClick(); }},
                               {QStringLiteral("mnuModify"), QStringLiteral("修改此客户信息"), [this] { ModifyClick(); }},
                               {QStringLiteral("mnuDelete"), QStringLiteral("删除此客户信息"), [this] { DeleteClick(); }},
                               menuSeparator(),
                               {QStringLiteral("mnuRefresh"), QStringLiteral("刷新")},
                               menuSeparator(),
                               {QStringLiteral("mnuPrint"), QStringLiteral("打印")},
                               {QStringLiteral("mnuExport"), QStringLiteral("导出Excel表"), [this] { ExportClick(); }}});
    // A double-click on a row runs the same path as the modify button.
    connect(dxDBGrid1, &DataGrid::rowDoubleClicked, this, [this](int) { run([this] { ModifyClick(); }); });
    resize(900, 560);

    // A locked customer stays until he is unlocked; anyone may delete the others.
    deleteRules.refusal = [](const Dataset &q) {
        // An unlocked row gives an empty Notice, so deletion goes on to the question.
        if (!q.flag(QStringLiteral("sdkh"))) return Notice{};
        return Notice{kDeleteTitle,
                      QStringLiteral("提示：您无法对已锁定的客户进行删除！\r\r            请先解除对此客户的锁定.")};
    };
    deleteRules.question = {kDeleteTitle, QStringLiteral("您确认要删除该条客户记录吗？\r\r提示：该记录删除后将不可恢复")};
    exportRules.whenEmpty = {QStringLiteral("信息"), QStringLiteral("提示：数据为空，无法导出！")};
}

TFrmMyKh::~TFrmMyKh() = default;

// This is the same dataset TFrmAddkh writes through, so its saves appear in this grid.
Dataset &TFrmMyKh::customers() const { return ctx_.dm().ADOQuery1; }

void TFrmMyKh::showEvent(QShowEvent *e)
{
    ListWindow::showEvent(e);
    // Only the first non-spontaneous show loads the rows. Later shows, and shows that come from
    // the window system, do not reload.
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

void TFrmMyKh::FormShow()
{
    // shown_ is set first, so it stays true and lets reloadRows work even if the reopen below
    // throws.
    shown_ = true;
    customers().reopen(userCustomersStatement(ctx_.state->CurrentUser));
    fillSelectors();
}

void TFrmMyKh::reloadRows()
{
    if (!shown_) return;  // the first show loads them
    customers().open();
    fillSelectors();
}

void TFrmMyKh::fillSelectors()
{
    Connection &db = ctx_.db();
    const QString &user = ctx_.state->CurrentUser;
    struct Fill {
        ComboField *box;
        Statement st;
        const char *column;
    };
    // cbKhlb lists every user's khlb names, while the hylb and ywly lists hold only the current
    // user's rows.
    const Fill fills[] = {
        {cbKhlb, Select(QStringLiteral("khlb")).statement(), "name"},
        {cbHylb, Select(QStringLiteral("hylb")).ownedBy(user).statement(), "title"},
        {cbKhly, Select(QStringLiteral("ywly")).ownedBy(user).statement(), "title"},
    };
    for (const Fill &f : fills) {
        // Filling is no search: the text stays as it was.
        const QSignalBlocker block(f.box);
        // The text is saved before clear and restored after it, so a typed search text or
        // kAllEntries survives the refill.
        const QString text = f.box->text();
        f.box->clear();
        f.box->addItems(columnValues(db, f.st, QString::fromLatin1(f.column)));
        f.box->setText(text);
    }
}

void TFrmMyKh::search(const CustomerSearch &s, const QString &text)
{
    // When appliesTo rejects the text, the dataset keeps its current rows.
    if (!s.criterion.appliesTo(kCustomerTable, {text})) return;
    customers().reopen(customerSearchStatement(s, ctx_.state->CurrentUser, text));
}

bool TFrmMyKh::eventFilter(QObject *watched, QEvent *e)
{
    // Leaving an emptied selector shows "(全部)" again, without a search.
    if (e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        auto *box = qobject_cast<ComboField *>(watched);
        // Popup and window-activation focus changes are ignored, because focus then leaves only
        // for the box's own list or another window.
        if (box && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason
            && box->text().isEmpty()) {
            // Blocked so that restoring kAllEntries does not run a search.
            const QSignalBlocker block(box);
            box->setText(kAllEntries);
        }
    }
    return ListWindow::eventFilter(watched, e);
}

// This undoes any search on the dataset but leaves the texts in the search fields as they are.
void TFrmMyKh::ShowAllClick() { customers().reopen(userCustomersStatement(ctx_.state->CurrentUser)); }

void TFrmMyKh::NewClick()
{
    // EditMode is set before construction, because the editor's constructor reads it.
    ctx_.state->EditMode = QStringLiteral("N");
    TFrmAddkh editor(ctx_, this);
    ctx_.modal().run(editor);
}

void TFrmMyKh::ModifyClick()
{
    modifyCurrent([this](Dataset &q) {
        // The row goes into edit state before the editor is filled. The editor's Save then edits
        // and posts this same row of ADOQuery1.
        q.edit();
        ctx_.state->EditMode = QStringLiteral("M");
        TFrmAddkh editor(ctx_, this);
        editor.fillFrom(q);
        ctx_.modal().run(editor);
    });
}

void TFrmMyKh::DeleteClick() { deleteCurrent(); }

void TFrmMyKh::ExportClick() { exportPage(); }

void TFrmMyKh::CloseClick() { closeWindow(); }

} // namespace tolvaris
