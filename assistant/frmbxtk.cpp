/*
 * Builds the insurance-clause window (保险条款管理) used as a list window inside the main MDI area. A
 * tool bar with a keyword box sits on top. Below it a horizontal splitter holds a fixed category
 * tree, and beside that a vertical splitter with a grid above an edit panel made of a FormatBar
 * and an EntryArea. The window watches the keyword box so that its prompt comes back when the box
 * is left empty. Closing goes through closeWindow, so the MDI frame is closed when there is one.
 */
#include "frmbxtk.h"

#include "artwork.h"
#include "datagrid.h"
#include "fields.h"
#include "journalparts.h"
#include "toolbar.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tolvaris {

TFrmBXTK::TFrmBXTK(const Context &ctx, QWidget *parent) : QWidget(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmBXTK"));
    setWindowTitle(QStringLiteral("保险条款管理"));

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(20, 20));
    // Makes each tool button from a Latin-1 object name, a UTF-8 caption and a one-character glyph
    // icon drawn in the given colour.
    auto button = [this](const char *name, const char *caption, const char *glyph, QColor color) {
        return addToolButton(ToolBar1, QString::fromLatin1(name), QString::fromUtf8(caption),
                             artwork::glyphIcon(QString::fromUtf8(glyph), color));
    };
    btnNew = button("btnNew", "新增条款", "新", QColor(0x3a, 0x7d, 0x44));
    btnSave = button("btnSave", "保存", "存", QColor(0x1f, 0x4e, 0x79));
    btnModify = button("btnModify", "修改", "改", QColor(0x1f, 0x4e, 0x79));
    btnDelete = button("btnDelete", "删除", "删", QColor(0xb0, 0x3a, 0x2e));
    btnCategories = button("btnCategories", "分类管理", "类", QColor(0x2e, 0x7d, 0x6b));
    ToolBar1->addSeparator();
    edtKeyword = new QLineEdit(kKeywordPrompt, ToolBar1);
    edtKeyword->setObjectName(QStringLiteral("edtKeyword"));
    edtKeyword->setMaximumWidth(180);
    // Lets eventFilter see the box's focus changes.
    edtKeyword->installEventFilter(this);
    ToolBar1->addWidget(edtKeyword);
    btnSearch = button("btnSearch", "搜索", "搜", QColor(0x55, 0x55, 0x88));
    btnPrint = button("btnPrint", "打印", "印", QColor(0x55, 0x55, 0x88));
    ToolBar1->addSeparator();
    btnExit = button("btnExit", "退出", "退", QColor(0x6b, 0x6b, 0x6b));
    // The exit button is the only tool button whose click is connected in this constructor.
    connect(btnExit, &QToolButton::clicked, this, &TFrmBXTK::closeWindow);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    auto *all = new QTreeWidgetItem(TreeView1, {QStringLiteral("所有条款")});
    new QTreeWidgetItem(all, {QStringLiteral("个贷条款")});
    new QTreeWidgetItem(all, {QStringLiteral("车险条款")});
    // The category tree is fixed at three items, all shown expanded.
    TreeView1->expandAll();

    dxDBGrid1 = new DataGrid(this);
    dxDBGrid1->setObjectName(QStringLiteral("dxDBGrid1"));
    formatBar = new FormatBar(this);
    entry = new EntryArea(this);
    entry->fillMoods();
    // The entry date starts at the clock service's today, not the system date, so a test clock
    // controls it.
    entry->dtpDate->setDate(ctx_.clock().today());

    auto *editPanel = new QWidget(this);
    auto *editLayout = new QVBoxLayout(editPanel);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->setSpacing(0);
    editLayout->addWidget(formatBar);
    editLayout->addWidget(entry, 1);
    auto *right = new QSplitter(Qt::Vertical, this);
    right->addWidget(dxDBGrid1);
    right->addWidget(editPanel);
    auto *body = new QSplitter(Qt::Horizontal, this);
    body->addWidget(TreeView1);
    body->addWidget(right);
    // Extra width goes to the grid and editor side, and the tree starts at 200 of 1000 pixels.
    body->setStretchFactor(1, 1);
    body->setSizes({200, 800});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar1);
    layout->addWidget(body, 1);
    // This size applies only when the window is shown on its own; openChild shows it maximised in
    // the MDI area.
    resize(1000, 640);
}

TFrmBXTK::~TFrmBXTK() = default;

bool TFrmBXTK::eventFilter(QObject *watched, QEvent *e)
{
    // Left empty, the keyword box shows its prompt again (as its text).
    if (watched == edtKeyword && e->type() == QEvent::FocusOut && edtKeyword->text().isEmpty())
        edtKeyword->setText(kKeywordPrompt);
    // The base call returns false, so the event still reaches the box and its normal focus
    // handling.
    return QWidget::eventFilter(watched, e);
}

void TFrmBXTK::closeWindow()
{
    // Inside the main window the frame is what closes (and destroys both).
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->close();
    else close();
}

} // namespace tolvaris
