/*
 * Maintains the work log's categories in one dialog: ADOQuery1 holds the rizhileibie rows, the
 * grid shows them, and "名称：" is the only field that is written. Clicking a row copies its name
 * into the field. "增加" and "编辑" only set mode_ and editingId_, and "保存" reads them either to
 * append a row with the current user or to rewrite the row whose id "编辑" took. Every button
 * command goes through run, so a DbError thrown by a command propagates into runGuarded and not
 * out of the slot. The query is opened once, in the constructor.
 */
#include "frmflgl.h"

#include "artwork.h"
#include "criteria.h"
#include "datagrid.h"
#include "fields.h"
#include "guard.h"
#include "toolbar.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kDeleteTitle = QStringLiteral("删除提示");

// Returns the id column of a dataset row, or an invalid QVariant for a negative row such as a
// currentRow() below zero.
QVariant idOf(const Dataset &q, int row)
{
    return row < 0 ? QVariant() : q.cell(row, q.columnIndex(QStringLiteral("id")));
}

// Makes the row with `id` current; false when the dataset has no such row.
bool moveToId(Dataset &q, const QVariant &id)
{
    // A linear scan by id. A null id matches no row, so an invalid editingId_ makes the caller
    // fail instead of landing on some row whose id is also null.
    for (int r = 0; r < q.recordCount(); ++r)
        if (!id.isNull() && idOf(q, r) == id) return q.moveTo(r);
    return false;
}

} // namespace

TFrmFLGL::TFrmFLGL(const Context &ctx, QWidget *parent)
    : QDialog(parent), ADOQuery1(QStringLiteral("ADOQuery1")), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmFLGL"));
    setWindowTitle(QStringLiteral("分类管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ADOQuery1.setConnection(&ctx_.db());

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(24, 24));
    // Each tool button shows its caption under a 24×24 icon drawn from one character in the given
    // colour.
    auto button = [this](const char *name, const char *caption, const char *glyph, QColor color) {
        return addToolButton(ToolBar1, QString::fromLatin1(name), QString::fromUtf8(caption),
                             artwork::glyphIcon(QString::fromUtf8(glyph), color), Qt::ToolButtonTextUnderIcon);
    };
    btnSave = button("btnSave", "保存", "存", QColor(0x1f, 0x4e, 0x79));
    btnAdd = button("btnAdd", "增加", "增", QColor(0x3a, 0x7d, 0x44));
    btnEdit = button("btnEdit", "编辑", "编", QColor(0x7a, 0x5c, 0x1e));
    btnDelete = button("btnDelete", "删除", "删", QColor(0xb0, 0x3a, 0x2e));
    ToolBar1->addSeparator();
    btnExit = button("btnExit", "退出", "退", QColor(0x6b, 0x6b, 0x6b));

    dxDBGrid1 = new DataGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    dxDBGrid1->bind(&ADOQuery1, {
                                    {.field = QStringLiteral("RecID"), .caption = QStringLiteral("序号")},
                                    {.field = QStringLiteral("leibie"), .caption = QStringLiteral("名称")},
                                });
    dxDBGrid1->horizontalHeader()->setStretchLastSection(true);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(50);
    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(10, 6, 10, 10);
    auto *label = new QLabel(QStringLiteral("名称："), this);
    label->setBuddy(edtName);
    nameRow->addWidget(label);
    nameRow->addWidget(edtName, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(dxDBGrid1, 1);
    layout->addLayout(nameRow);
    resize(380, 360);

    // The name first, then the commands that act on it.
    QWidget *order[] = {edtName, btnSave, btnAdd, btnEdit, btnDelete, btnExit, dxDBGrid1};
    // Chains each widget to the next, so Tab goes 名称 → 保存 → 增加 → 编辑 → 删除 → 退出 → grid.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    // Connects a button to a member command through run, so each click is guarded the same way.
    auto on = [this](QToolButton *b, void (TFrmFLGL::*slot)()) {
        connect(b, &QToolButton::clicked, this, [this, slot] { run([this, slot] { (this->*slot)(); }); });
    };
    on(btnSave, &TFrmFLGL::btnSaveClick);
    on(btnAdd, &TFrmFLGL::btnAddClick);
    on(btnEdit, &TFrmFLGL::btnEditClick);
    on(btnDelete, &TFrmFLGL::btnDeleteClick);
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(dxDBGrid1, &DataGrid::clicked, this, [this](const QModelIndex &index) {
        // The grid's view row is translated to the dataset's row before RowClick, which then
        // checks it against recordCount.
        const int row = dxDBGrid1->gridModel()->datasetRow(index.row());
        run([this, row] { RowClick(row); });
    });

    run([this] {
        // rights narrows the select by the user state held in ctx_.
        ADOQuery1.reopen(Select::spelled(QStringLiteral("Select * from rizhileibie")).rights(*ctx_.state).statement());
    });
    edtName->setFocus();
}

TFrmFLGL::~TFrmFLGL()
{
    // The grid lets go of the dialog's query before the dialog goes.
    dxDBGrid1->bind(nullptr);
}

void TFrmFLGL::run(const std::function<void()> &command) { runGuarded(ctx_.messages(), this, command); }

void TFrmFLGL::RowClick(int datasetRow)
{
    // A row outside 0..recordCount()-1 leaves the field as it is.
    if (datasetRow < 0 || datasetRow >= ADOQuery1.recordCount()) return;
    // Only the name is shown. mode_ is not changed, so clicking a row does not by itself start a
    // modify save.
    edtName->setText(ADOQuery1.displayText(datasetRow, ADOQuery1.columnIndex(QStringLiteral("leibie"))));
}

void TFrmFLGL::btnAddClick()
{
    // The appended row stays in Insert state: btnSaveClick fills it and btnDeleteClick cancels it.
    ADOQuery1.append();
    edtName->clear();
    edtName->setFocus();
    // What follows "增加" is a new category, whatever "编辑" chose before.
    mode_ = Mode::New;
    editingId_ = QVariant();
}

void TFrmFLGL::btnEditClick()
{
    Dataset &q = ADOQuery1;
    // Only a stored category can be changed: not the empty row of "增加".
    if (!q.isActive() || q.currentRow() < 0 || q.state() == Dataset::State::Insert) return;
    mode_ = Mode::Modify;
    // The id is kept rather than the row number, so the save still finds the category after the
    // current row has moved.
    editingId_ = idOf(q, q.currentRow());
}

void TFrmFLGL::btnSaveClick()
{
    const QString name = edtName->text();
    // An empty name is refused with a message and the field gets the focus again; nothing is
    // appended.
    if (name.isEmpty()) {
        ctx_.messages().information(this, QStringLiteral("提示"), QStringLiteral("分类名称不能为空！"));
        focusField(edtName);
        return;
    }
    Dataset &q = ADOQuery1;
    if (mode_ == Mode::New) {
        // The empty row "增加" started takes the name; otherwise a new one.
        if (q.state() != Dataset::State::Insert) q.append();
        q.setText(QStringLiteral("leibie"), name);
        // Only a new category records its user. A modify save leaves the stored 用户 as it was.
        q.setText(QStringLiteral("用户"), ctx_.state->CurrentUser);
        q.post();
        // The dialog stays in new mode after the post, so a second save with a newly typed name
        // appends another category.
        edtName->clear();
        return;
    }
    // In modify mode the current row is first moved back to the remembered id, since clicks on
    // other rows may have moved it. If that row is gone, the DbError ends the save before edit.
    if (!moveToId(q, editingId_)) throw DbError(QStringLiteral("该分类已被删除，无法保存。"));
    q.edit();
    q.setText(QStringLiteral("leibie"), name);
    // mode_ stays Modify, so further saves keep rewriting the same category until "增加" is clicked
    // or the category is deleted.
    q.post();
}

void TFrmFLGL::btnDeleteClick()
{
    Dataset &q = ADOQuery1;
    if (!q.isActive() || q.recordCount() == 0) {
        ctx_.messages().information(this, kDeleteTitle, QStringLiteral("提示：暂时无记录可删除！"));
        return;
    }
    // The empty row of "增加" was never stored: it is only dropped.
    if (q.state() == Dataset::State::Insert) {
        q.cancel();
        return;
    }
    // The id is taken before the confirmation and looked up again after it, so the category
    // removed is the one that was current when "删除" was clicked.
    const QVariant id = idOf(q, q.currentRow());
    if (!ctx_.messages().question(this, kDeleteTitle, QStringLiteral("您确认要删除此分类吗？"))) return;
    // When no row has that id, nothing is removed.
    if (!moveToId(q, id)) return;
    q.remove();
    // Deleting the category being edited returns the dialog to new mode, so the next save does not
    // throw for a missing id.
    if (editingId_ == id) {
        mode_ = Mode::New;
        editingId_ = QVariant();
    }
}

} // namespace tolvaris
