#pragma once
// "提醒设置": where the agent writes a reminder (its kind, the day or the
// range of policy end dates it is about, a title and a text) and sets his
// standing rules ("服务提醒消息定制"). "保存提醒(&L)" stores both;
// "显示所有提醒信息" lists the stored reminders, from which one is opened
// here to be changed, or deleted.
#include "context.h"
#include "dataset.h"
#include "reminderdata.h"

#include <QDialog>
#include <array>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tolvaris {

class DataGrid;
class DateEdit;

class TFrmSrAlert : public QDialog {
    Q_OBJECT
public:
    explicit TFrmSrAlert(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmSrAlert() override;

    // The kind selector, in the order of reminderKinds().
    QRadioButton *rbBirthday = nullptr;  // 生日提醒
    QRadioButton *rbRenewal = nullptr;   // 续保提醒
    QRadioButton *rbPremium = nullptr;   // 保费催交
    DateEdit *dtpDate = nullptr;         // the day of a birthday reminder
    QWidget *pnlRange = nullptr;         // "保险止期在" dtpFrom "与" dtpTo
    DateEdit *dtpFrom = nullptr;
    DateEdit *dtpTo = nullptr;
    QLineEdit *edtTitle = nullptr;       // 标题：
    QPlainTextEdit *memRemark = nullptr; // 提醒内容：
    // The standing rules: renewal, arrears, birthday.
    QCheckBox *chkRenewal = nullptr, *chkArrears = nullptr, *chkBirthday = nullptr;
    QSpinBox *spinRenewal = nullptr, *spinArrears = nullptr, *spinBirthday = nullptr;
    QPushButton *btnShowAll = nullptr;   // 显示所有提醒信息
    QPushButton *btnSave = nullptr;      // 保存提醒(&L)
    QPushButton *btnCancel = nullptr;    // 取消(&C)

    // The window's own query of alert: the list and the saves use it; the
    // shared AdoAlert of the reminder pop-up is never touched.
    Dataset ADOQuery1;

    QString kind() const;
    ReminderRules rules() const;
    void setRules(const ReminderRules &r);
    // The reminder being changed (opened from the list); invalid for a new one.
    QVariant editingId() const { return editingId_; }

    void KindClick(QRadioButton *button);
    void btnSaveClick();
    void btnShowAllClick();
    // Loads a stored reminder into the form; the next save rewrites it.
    void openReminder(const QVariant &id);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool checkDates();
    void writeReminder();
    void startNew();
    void run(const std::function<void()> &command);

    Context ctx_;
    QVariant editingId_;
    bool centred_ = false;
};

// The stored reminders in a grid ("所有提醒信息"): "打开" chooses one to be
// changed, "已处理" marks one as dealt with (it no longer shows in the
// reminder window), "删除" deletes one. Works on the settings window's query.
class TFrmAlertList : public QDialog {
    Q_OBJECT
public:
    TFrmAlertList(const Context &ctx, Dataset &alerts, QWidget *parent = nullptr);
    ~TFrmAlertList() override;

    DataGrid *dxDBGrid1 = nullptr;
    QPushButton *btnOpen = nullptr;    // 打开
    QPushButton *btnHandled = nullptr; // 已处理
    QPushButton *btnDelete = nullptr;  // 删除
    QPushButton *btnClose = nullptr;   // 关闭

    // The id of the reminder "打开" chose; invalid when none.
    QVariant chosenId() const { return chosenId_; }

    void btnOpenClick();
    void btnHandledClick();
    void btnDeleteClick();

private:
    Context ctx_;
    Dataset &alerts_;
    QVariant chosenId_;
};

} // namespace tolvaris
