#pragma once
// The marine cargo policy editor ("水险投保单"): enters a new marine policy,
// views a stored one and modifies it. It writes through the shared dataset
// AdoShuixian and keeps no companion rows.
#include "policyeditor.h"

namespace tolvaris {

class AmountEdit;
class ComboField;

class TFrmShuiXianBaoDan : public PolicyEditor {
    Q_OBJECT
public:
    static constexpr Kind kKind = Kind::Marine;
    // Reads EditMode: "N" opens empty for a new policy; "M" shows the
    // current row of AdoShuixian once load() has run (read-only when the
    // policy is cancelled).
    // `rows`: the list it works on; AdoShuixian unless given.
    explicit TFrmShuiXianBaoDan(const Context &ctx, QWidget *parent = nullptr, Dataset *rows = nullptr);
    ~TFrmShuiXianBaoDan() override;

protected:
    void afterClearForNext() override;

private:
    // A key pressed in `amount` (never a value loaded or cleared) says the
    // amount is in yuan.
    void switchCurrencyOnKeys(AmountEdit *amount, ComboField *currency);

    ComboField *cbSource_ = nullptr;  // 业务来源
};

// The main window's new marine policy: EditMode "N", the editor run modally.
void openMarinePolicyNew(const Context &ctx, QWidget *parent);
// A list's modify command: the current row of AdoShuixian is put into edit
// state, EditMode "M", the editor created and loaded, then run modally.
// Nothing happens when AdoShuixian holds no row.
void openMarinePolicyModify(const Context &ctx, QWidget *parent, Dataset *rows = nullptr);

} // namespace tolvaris
