/*
 * Builds the "续保提醒清单" window: toolbar buttons for refresh, export and close, a panel line naming
 * the user's reminder rules, and a grid bound to the window's own ADOQuery1. FormShow is the
 * single reload path: it reads the current user's rules, writes them into lblRules and reopens
 * ADOQuery1 with the worklist for today. It runs on the first show and on each refresh. A
 * double-click on a row loads that row's policy and opens it in the editor handed in at
 * construction, then reloads so settled rows drop off.
 */
#include "frmworklist.h"

#include "criteria.h"
#include "gridcolumns.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>

namespace tolvaris {

// Joins only the rules that are switched on, in the order renewal, arrears, birthday; e.g. renewal
// on with 30 days and birthday on with 7 gives "保单到期前30天提醒；客户生日前7天提醒".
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
    // Export of an empty list shows this message instead of writing a file.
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
    // FormShow sets shown_, so only the first show that the program itself causes loads the list;
    // spontaneous shows, such as restoring from minimized, and later shows keep the rows.
    if (!shown_ && !e->spontaneous()) run([this] { FormShow(); });
}

void TFrmXuBaoQingDan::FormShow()
{
    shown_ = true;
    const ReminderRules rules = loadReminderRules(ctx_.db(), ctx_.state->CurrentUser);
    lblRules->setText(reminderRulesText(rules));
    ADOQuery1.reopen(worklistStatement(ctx_.db().dialect(), rules, *ctx_.state, ctx_.clock().today()));
}

void TFrmXuBaoQingDan::openPolicyOfRow(int row)
{
    Dataset &list = ADOQuery1;
    // Without an opener, or for a row outside the loaded records, a double-click does nothing.
    if (!openEditor_ || row < 0 || row >= list.recordCount()) return;
    const int idCol = list.columnIndex(kWorklistPolicyId);
    const KindFacts *kind = kindByPolicyKind(list.displayText(row, list.columnIndex(QStringLiteral("险种"))));
    // Birthday rows carry a null policy id, and a 险种 text that kindByPolicyKind does not know
    // gives no kind; either way nothing opens.
    if (idCol < 0 || list.isNull(row, idCol) || !kind) return;
    const qint64 id = list.intAt(row, idCol);

    // The editor works on rows of the worklist's own, so an open policy list
    // keeps its rows and current row; a save there reaches that list as any
    // committed change does.
    std::unique_ptr<Dataset> policy(kind->newPrivateDataset(ctx_.db(), nullptr));
    policy->reopen(Select(kind->table).where(QStringLiteral("id"), Match::Equals, QString::number(id)).statement());
    // A policy deleted meanwhile opens nothing.
    if (policy->recordCount() > 0) openEditor_(kind->kind, ctx_, this, policy.get());
    // A premium recorded or a cover renewed takes the row off.
    FormShow();
}

} // namespace tolvaris
