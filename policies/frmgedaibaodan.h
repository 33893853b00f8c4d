#pragma once
// The non-motor policy editor ("非车险保险单"): the housing-loan cover with
// its property and loan-guarantee amounts. It enters a new policy, views
// and steps through stored ones, and modifies one, writing through the
// shared dataset AdoGedai. Its customer page is the policy's row in the
// customer register: added through ADOQuery1 with a new policy, updated
// and loaded from the row that save added.
#include "policyeditor.h"

class QLineEdit;

namespace tolvaris {

class AmountEdit;

class TFrmGeDaiBaoDan : public PolicyEditor {
    Q_OBJECT
public:
    static constexpr Kind kKind = Kind::NonMotor;
    // Reads EditMode: "N" opens empty for a new policy; "M" shows the
    // current row of AdoGedai once load() has run (read-only when the
    // policy is cancelled).
    // `rows`: the list it works on; AdoGedai unless given.
    explicit TFrmGeDaiBaoDan(const Context &ctx, QWidget *parent = nullptr, Dataset *rows = nullptr);
    ~TFrmGeDaiBaoDan() override;

protected:
    void insertCompanions(UnitOfWork &w) override;
    void updateCompanions(UnitOfWork &w, const QVariant &storedNumber) override;
    void loadCompanions() override;
    void afterClearForNext() override;

private:
    void wireReactions();
    void fillLists();
    void refreshCapitals();

    struct Capital {
        AmountEdit *amount;
        QLineEdit *text;  // 金额大写
    };
    Capital capitals_[2] = {};
    static void refreshCapital(const Capital &c);
};

void openNonMotorPolicyNew(const Context &ctx, QWidget *parent);
void openNonMotorPolicyModify(const Context &ctx, QWidget *parent, Dataset *rows = nullptr);

} // namespace tolvaris
