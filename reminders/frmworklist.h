#pragma once
// "续保提醒清单": the current user's worklist from his standing reminder rules
// (policies to renew, premiums not received, customers' birthdays), a child
// window of the main window that can be exported like the other lists.
#include "listwindow.h"
#include "reminderdata.h"

class QLabel;
class QToolButton;

namespace tolvaris {

class TFrmXuBaoQingDan : public ListWindow {
    Q_OBJECT
public:
    explicit TFrmXuBaoQingDan(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmXuBaoQingDan() override;

    // The worklist's own report query.
    Dataset ADOQuery1;

    QToolButton *btnRefresh = nullptr;  // 刷新
    QToolButton *btnExport = nullptr;   // 导出
    QToolButton *btnClose = nullptr;    // 关闭
    QLabel *lblRules = nullptr;         // the rules in force
    DataGrid *dxDBGrid1 = nullptr;

    // Reads the user's rules and loads the worklist of today.
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool shown_ = false;
};

// The rules in force as one line ("保单到期前30天提醒；..."), or a hint
// where they are set when none is.
QString reminderRulesText(const ReminderRules &r);

} // namespace tolvaris
