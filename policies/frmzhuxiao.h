#pragma once
// "保单注销登记": records the date and reason of a policy's cancellation.
// EditMode ("C", "G" or "S") names the kind; the row is the one the policy
// list had chosen when its command started, passed by key.
#include "context.h"

#include <QDialog>
#include <QVariant>

class QPlainTextEdit;
class QPushButton;

namespace tolvaris {

class DateEdit;

class TFrmZhuXiao : public QDialog {
    Q_OBJECT
public:
    static constexpr int kReasonLength = 50;  // 注销说明 is text(50)

    TFrmZhuXiao(const Context &ctx, const QVariant &rowKey, QWidget *parent = nullptr);

    DateEdit *edtDate = nullptr;        // 注销日期：, today at first
    QPlainTextEdit *memReason = nullptr; // 注销说明：
    QPushButton *btnOk = nullptr;       // 确定
    QPushButton *btnCancel = nullptr;   // 取消

    // "确定": marks the row cancelled and closes. Without a kind letter or a
    // row nothing happens; a date that is no date is told and kept open; a
    // failed write is told, the row stays as stored and the dialog open.
    void btnOkClick();

private:
    void limitReason();

    Context ctx_;
    QVariant key_;
};

} // namespace tolvaris
