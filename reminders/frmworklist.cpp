#include "frmworklist.h"

#include "criteria.h"
#include "gridcolumns.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace tolvaris {

QString reminderRulesText(const ReminderRules &r)
{
    QStringList parts;
    if (r.renewal) parts << QStringLiteral("保单到期前%1天提醒").arg(r.renewalDays);
    if (r.arrears) parts << QStringLiteral("保单签定后%1天未交清保费提醒").arg(r.arrearsDays);
    if (r.birthday) parts << QStringLiteral("客户生日前%1天提醒").arg(r.birthdayDays);
    if (parts.isEmpty()) return QStringLiteral("尚未启用服务提醒消息定制，请在“提醒设置”中设定。");
    return parts.join(QStringLiteral("；"));
}

TFrmXuBaoQingDan::TFrmXuBaoQingDan(const Context &ctx, PolicyEditorOpener openEditor, QWidget *parent)
    : ListWindow(ctx, parent), ADOQuery1(QStringLiteral("ADOQuery1")), openEditor_(std::move(openEditor))
{
    setObjectName(QStringLiteral("TFrmXuBaoQingDan"));
    setWindowTitle(QStringLiteral("续保提醒清单"));
    ADOQuery1.setConnection(&ctx_.db());
    ADOQuery1.setReportColumns(worklistColumnTypes());

    btnRefresh = addToolButton({QStringLiteral("btnRefresh"), QStringLiteral("刷新"), QStringLiteral("刷"),
                                QColor(0x1f, 0x4e, 0x79)},
                               [this] { FormShow(); });
    btnExport = addToolButton(
        {QStringLiteral("btnExport"), QStringLiteral("导出"), QStringLiteral("导"), QColor(0x2e, 0x7d, 0x6b)},
        [this] { exportPage(); });
    addSeparator();
    btnClose = addToolButton(
        {QStringLiteral("btnClose"), QStringLiteral("关闭"), QStringLiteral("关"), QColor(0x6b, 0x6b, 0x6b)},
        [this] { closeWindow(); });

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRules"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 6, 10, 6);
    lblRules = new QLabel(panel);
    lblRules->setObjectName(QStringLiteral("lblRules"));
    row->addWidget(lblRules, 1);
    setPanel(panel);

    GridColumns cols;
    cols.rowNumber(QStringLiteral("共0条"));
    cols.add(worklistFields());
    dxDBGrid1 = addPage({.objectName = QStringLiteral("dxDBGrid1"), .dataset = &ADOQuery1, .columns = cols,
                         .exportStem = QStringLiteral("续保提醒清单")});
    exportRules.whenEmpty = {QStringLiteral("信息"), QStringLiteral("提示：数据为空，无法导出！")};
    connect(dxDBGrid1, &DataGrid::rowDoubleClicked, this,
            [this](int row) { run([this, row] { openPolicyOfRow(row); }); });
    resize(900, 520);
}

TFrmXuBaoQingDan::~TFrmXuBaoQingDan()
{
    // The grid lets go of the window's query before the window goes.
    dxDBGrid1->bind(nullptr);
}

void TFrmXuBaoQingDan::showEvent(QShowEvent *e)
{
    ListWindow::showEvent(e);
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

void TFrmXuBaoQingDan::FormShow()
{
    shown_ = true;
    const ReminderRules rules = loadReminderRules(ctx_.db(), ctx_.state->CurrentUser);
    lblRules->setText(reminderRulesText(rules));
    ADOQuery1.reopen(worklistStatement(rules, *ctx_.state, ctx_.clock().today()));
}

namespace {

// The row of `ds` whose key is `id`; -1 when it holds none.
int rowWithKey(const Dataset &ds, qint64 id)
{
    const int key = ds.isActive() ? ds.columnIndex(QStringLiteral("id")) : -1;
    for (int r = 0; key >= 0 && r < ds.recordCount(); ++r)
        if (!ds.isNull(r, key) && ds.intAt(r, key) == id) return r;
    return -1;
}

} // namespace

void TFrmXuBaoQingDan::openPolicyOfRow(int row)
{
    Dataset &list = ADOQuery1;
    if (!openEditor_ || row < 0 || row >= list.recordCount()) return;
    const int idCol = list.columnIndex(kWorklistPolicyId);
    const KindFacts *kind = kindByPolicyKind(list.displayText(row, list.columnIndex(QStringLiteral("险种"))));
    if (idCol < 0 || list.isNull(row, idCol) || !kind) return;
    const qint64 id = list.intAt(row, idCol);

    // The openers work on the kind's shared dataset, which an open policy
    // list shows: on its row when it holds the policy; otherwise it reads
    // that one policy for the editor and then its own rows again, back on
    // the row that was current.
    Dataset &policies = kind->datasetIn(ctx_.dm());
    if (const int at = rowWithKey(policies, id); at >= 0) {
        policies.moveTo(at);
        openEditor_(kind->kind, ctx_, this);
    } else {
        const Statement before = policies.statement();
        const bool wasActive = policies.isActive();
        const int current = wasActive ? policies.currentRow() : -1;
        const QVariant currentId = current >= 0 ? policies.value(QStringLiteral("id")) : QVariant();
        const auto restore = [&] {
            if (!wasActive) {
                policies.setStatement(before);
                return;
            }
            policies.reopen(before);
            if (const int back = currentId.isValid() ? rowWithKey(policies, currentId.toLongLong()) : -1; back >= 0)
                policies.moveTo(back);
        };
        policies.reopen(
            Select(kind->table).where(QStringLiteral("id"), Match::Equals, QString::number(id)).statement());
        try {
            // A policy deleted meanwhile opens nothing.
            if (policies.recordCount() > 0) openEditor_(kind->kind, ctx_, this);
        } catch (...) {
            restore();
            throw;
        }
        restore();
    }
    // A premium recorded or a cover renewed takes the row off.
    FormShow();
}

} // namespace tolvaris
