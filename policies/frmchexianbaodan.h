#pragma once
// The motor policy editor ("机动车辆保险投保单"): enters a new motor policy,
// views and steps through stored ones, and modifies one. It writes through
// the shared dataset AdoChexian and, for a new policy, adds the policy's
// customer-register row through ADOQuery1.
#include "policyeditor.h"

namespace tolvaris {

class ComboField;
class DateEdit;

class TFrmCheXianBaodan : public PolicyEditor {
    Q_OBJECT
public:
    static constexpr Kind kKind = Kind::Motor;
    // Reads EditMode: "N" opens empty for a new policy; "M" shows the
    // current row of AdoChexian once load() has run (read-only when the
    // policy is cancelled).
    // `rows`: the list it works on; AdoChexian unless given.
    explicit TFrmCheXianBaodan(const Context &ctx, QWidget *parent = nullptr, Dataset *rows = nullptr);
    ~TFrmCheXianBaodan() override;

protected:
    // The cover period: the start before the end.
    bool extraChecks() override;
    void insertCompanions(UnitOfWork &w) override;
    void updateCompanions(UnitOfWork &w, const QVariant &storedNumber) override;
    void afterClearForNext() override;
    QString messageName(const FieldDecl &d) const override;

private:
    void wireReactions();
    void onCarKindChanged(const QString &kind);

    ComboField *cbSource_ = nullptr;   // 业务来源
    ComboField *cbCarKind_ = nullptr;  // 车辆种类 (the saved one)
    ComboField *cbDocKind_ = nullptr;  // 证件类型
    DateEdit *edStart_ = nullptr;      // 保险起期
    DateEdit *edEnd_ = nullptr;        // 保险止期
};

// The main window's new motor policy: EditMode "N", the editor run modally.
void openMotorPolicyNew(const Context &ctx, QWidget *parent);
// A list's modify command: the current row of AdoChexian is put into edit
// state, EditMode "M", the editor created and loaded, then run modally.
// Nothing happens when AdoChexian holds no row.
void openMotorPolicyModify(const Context &ctx, QWidget *parent, Dataset *rows = nullptr);

} // namespace tolvaris
