/*
 * Builds the settlement list dialog: a ListWindow tool bar with a drop-down button per money step,
 * then print, export and close, a panel with the kind selector, and the motor and non-motor grids
 * stacked in one column. Choosing a kind or a step menu item builds a statement from
 * settlementsteps and reloads that kind's own dataset through load(), which also hides the other
 * grid. Export and double click find the kind's page with settlementIndexOf, so the pages must be
 * added in settlementKinds() order.
 */
#include "frmshishoubaofei.h"

#include "datagrid.h"
#include "fields.h"
#include "listwindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

// Tints for the tool buttons; kStepColor is shared by the four step buttons.
const QColor kStepColor(0xd0, 0x7a, 0x1e), kTeal(0x2e, 0x7d, 0x6b), kViolet(0x55, 0x55, 0x88),
    kGrey(0x6b, 0x6b, 0x6b);

} // namespace

TFrmShiShouBaoFei::TFrmShiShouBaoFei(const Context &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmShiShouBaoFei"));
    setWindowTitle(QStringLiteral("收付结算列表"));

    list = new ListWindow(ctx_, this);
    list->setObjectName(QStringLiteral("settlementList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(list);

    // Each step gets two menu items whose closures capture the step by value, so the done item
    // calls StepClick(step, true) and the outstanding item StepClick(step, false) for their own
    // step.
    for (const StepFacts &s : settlementSteps()) {
        const SettlementStep step = s.step;
        // Stored at the enum's value, which matches the array's position because settlementSteps()
        // lists the steps in enum order; stepButton() reads it back the same way.
        stepButtons_[size_t(step)] = list->addDropDownButton({s.objectName, s.caption, s.glyph, kStepColor},
                                {{s.objectName + QStringLiteral("Done"), s.doneItem, [this, step] { StepClick(step, true); }},
                                 {s.objectName + QStringLiteral("Outstanding"), s.outstandingItem,
                                  [this, step] { StepClick(step, false); }}});
    }
    list->addSeparator();
    // No slot is given, so clicking 打印 does nothing.
    btnPrint = list->addToolButton({QStringLiteral("btnPrint"), QStringLiteral("打印"), QStringLiteral("印"), kViolet});
    btnExport = list->addToolButton({QStringLiteral("btnExport"), QStringLiteral("导出"), QStringLiteral("导"), kTeal},
                                    [this] { ExportClick(); });
    list->addSeparator();
    btnClose = list->addToolButton({QStringLiteral("btnClose"), QStringLiteral("退出"), QStringLiteral("退"), kGrey},
                                   [this] { reject(); });

    auto *panel = new QFrame(list);
    panel->setObjectName(QStringLiteral("pnlKind"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 6, 10, 6);
    auto *label = new QLabel(QStringLiteral("请选择险种："), panel);
    cbKind = new ComboField(panel);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->setMinimumWidth(140);
    label->setBuddy(cbKind);
    // Items follow settlementKinds() order, so selector index i is settlementKindAt(i): 0 motor, 1
    // non-motor.
    for (const SettlementKind &k : settlementKinds()) cbKind->addItem(kindFacts(k.kind).policyKind);
    // Nothing is chosen at first: selectedKind() gives none and the step items and export do
    // nothing until a kind is picked.
    cbKind->setCurrentIndex(-1);
    row->addWidget(label);
    row->addWidget(cbKind);
    row->addStretch(1);
    list->setPanel(panel);
    // Every pick, also of the kind already chosen: after a step it lists
    // that kind's policies again.
    connect(cbKind, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { list->run([this, i] { KindChange(i); }); });

    // Both grids one above the other, motor on top, until a kind is chosen:
    // they leave the list's stack, which shows one page at a time.
    auto *tiles = new QWidget(list);
    tiles->setObjectName(QStringLiteral("gridTiles"));
    auto *tileLayout = new QVBoxLayout(tiles);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->setSpacing(2);
    // replaceWidget hands back the layout item that held the stack; only that item is deleted, the
    // stack widget stays a child of list and is hidden instead.
    delete list->layout()->replaceWidget(list->stack(), tiles);
    list->stack()->hide();
    for (const SettlementKind &k : settlementKinds()) {
        const KindFacts &f = kindFacts(k.kind);
        // addPage still registers the page, so list->grid(i) and list->page(i) follow
        // settlementKinds() order and match settlementIndexOf().
        DataGrid *g = list->addPage({.objectName = k.gridName,
                                     .dataset = f.newPrivateDataset(ctx_.db(), this),
                                     .columns = settlementColumns(k.kind),
                                     .kind = f.policyKind,
                                     .exportStem = k.exportStem});
        g->setMessageService(&ctx_.messages());
        // Taken out of the stack so both grids can show at once in the column; show() is needed
        // because the stack keeps its non-current pages hidden.
        list->stack()->removeWidget(g);
        tileLayout->addWidget(g, 1);
        g->show();
        const Kind kind = k.kind;
        // The row index is ignored: OpenClick works on the dataset's current row, which the double
        // click has moved to.
        connect(g, &DataGrid::rowDoubleClicked, this,
                [this, kind](int) { list->run([this, kind] { OpenClick(kind); }); });
    }

    // 1000 by 640, cut down to the available area of the parent's screen (this widget's own
    // without a parent), then centred; on a 900 by 600 area the dialog is 900 by 600.
    const QRect screen = (parent ? parent->screen() : QWidget::screen())->availableGeometry();
    setFixedSize(qMin(1000, screen.width()), qMin(640, screen.height()));
    move(screen.center() - rect().center());
}

TFrmShiShouBaoFei::~TFrmShiShouBaoFei() = default;

QToolButton *TFrmShiShouBaoFei::stepButton(SettlementStep s) const
{
    return stepButtons_[size_t(s)];
}

DataGrid *TFrmShiShouBaoFei::grid(Kind k) const
{
    // Marine gives -1 and so nullptr.
    const int i = settlementIndexOf(k);
    return i < 0 ? nullptr : list->grid(i);
}

Dataset *TFrmShiShouBaoFei::dataset(Kind k) const
{
    const int i = settlementIndexOf(k);
    return i < 0 ? nullptr : list->page(i).dataset;
}

std::optional<Kind> TFrmShiShouBaoFei::selectedKind() const
{
    const SettlementKind *k = settlementKindAt(cbKind->currentIndex());
    return k ? std::optional(k->kind) : std::nullopt;
}

void TFrmShiShouBaoFei::showOnly(Kind k)
{
    // grid() cannot be null here because every kind comes from settlementKinds().
    for (const SettlementKind &s : settlementKinds()) grid(s.kind)->setVisible(s.kind == k);
}

void TFrmShiShouBaoFei::load(Kind k, const Statement &st)
{
    // Dereferenced unchecked: k must be motor or non-motor.
    Dataset &ds = *dataset(k);
    showOnly(k);
    // Closed first: a statement that fails leaves the grid empty rather than
    // showing the last choice's rows under this one.
    list->reload([&] {
        ds.close();
        ds.reopen(st);
    });
}

// An index of -1 or out of range leaves the grids as they are.
void TFrmShiShouBaoFei::KindChange(int index)
{
    const SettlementKind *k = settlementKindAt(index);
    if (!k) return;
    load(k->kind, settlementStatement(kindFacts(k->kind), *ctx_.state));
}

void TFrmShiShouBaoFei::StepClick(SettlementStep step, bool done)
{
    const std::optional<Kind> k = selectedKind();
    if (!k) return;
    // stepFacts(step) supplies the amount column tested; done chooses not zero, otherwise zero or
    // NULL.
    load(*k, settlementStatement(kindFacts(*k), *ctx_.state, stepFacts(step), done));
}

void TFrmShiShouBaoFei::ExportClick()
{
    const std::optional<Kind> k = selectedKind();
    if (!k) return;
    // Exports the selector's kind, which is the grid load() last left visible.
    list->exportPage(settlementIndexOf(*k));
}

void TFrmShiShouBaoFei::OpenClick(Kind k)
{
    // Without an opener the double click is ignored.
    if (!opener_) return;
    // modifyCurrent works on the page of the double-clicked grid, found by settlementIndexOf(k).
    list->modifyCurrent(
        [this, k](Dataset &rows) {
            opener_(k, this, rows);
            // The editor posts what it saves; an editor closed unsaved
            // leaves nothing pending that the next move would write.
            if (rows.state() == Dataset::State::Edit) rows.cancel();
        },
        settlementIndexOf(k));
}

} // namespace tolvaris
