#pragma once
// What the three policy editors share: the form built from a declaration,
// the accounts tab, the cancelled banner, the six buttons, the modes
// (new, viewing, editing, cancelled), the policy-number prefix keys, the
// Enter chain and the save pipeline: required fields in their order, the
// editor's own checks, the number's length, the duplicate check, and one
// unit of work for the policy row and its companion rows. An editor
// declares its fields and orders in an EditorDecl and overrides the hooks
// where it differs; it writes no pipeline of its own.
#include "accountstab.h"
#include "context.h"
#include "formbuilder.h"
#include "policykind.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tolvaris {

class ComboField;
class DiscardGuard;
class UnitOfWork;

struct RequiredField {
    QString key;      // column or objectName of the field
    QString message;  // shown when it is empty
};

struct EditorDecl {
    Kind kind = Kind::Motor;
    QString objectName;               // "TFrmCheXianBaodan"
    QString title;                    // the window caption
    std::vector<FieldDecl> fields;    // screen order; load fills them in this order
    int groupColumns = 2;
    // Tables of the form's other sources (source 1: the companion customer row).
    std::vector<std::pair<int, QString>> sourceTables;
    AccountsSettings accounts;

    // Enter along these keys ("" breaks the chain); the last one, or
    // `enterToAccounts` when set, leads on to the accounts tab.
    QStringList enterOrder;
    QString enterToAccounts;
    bool accountsEndAtSave = true;    // Enter in the tab's last field moves to "保存"

    QString saveNewCaption = QStringLiteral("保存并新建(&A)");
    QString requiredTitle = QStringLiteral("保存提示");
    std::vector<RequiredField> required;          // in check order
    std::vector<RequiredField> requiredOnNewSave; // "保存" in new mode, when it differs
    QString numberKey = QStringLiteral("保单号");
    QString firstFocus;               // new mode and after "保存并新建"
    // Where the cancelled banner lies: over this group of `bannerTab`, or
    // over the page itself when no group is named.
    QString bannerTab;
    QString bannerGroup;
    bool navigates = true;            // "上一条"/"下一条" step through the kind's dataset
    QStringList enabledWhileViewing;  // inputs that stay enabled in the viewing state
};

class PolicyEditor : public QDialog {
    Q_OBJECT
public:
    ~PolicyEditor() override;

    // The load step: the current row of the kind's dataset into every
    // field, then the companion rows (loadCompanions).
    void load();

    // The buttons, as a click runs them.
    void BitBtnPriorClick();   // "上一条"
    void BitBtnNextClick();    // "下一条"
    void BitBtnSaveNewClick(); // "保存并新建(&A)" / "保存并新增(&A)"
    void BitBtnSaveClick();    // "保存"
    void BitBtnModifyClick();  // "修改"

    FormBuilder &form() const { return *form_; }
    AccountsTab *accounts() const { return accounts_; }
    QTabWidget *tabs() const;
    QLabel *cancelledBanner() const { return banner_; }
    bool isNewMode() const { return newMode_; }
    const KindFacts &facts() const { return facts_; }

protected:
    // Builds the form, the accounts tab, the buttons and the banner, wires
    // the prefix keys and the Enter chain, and sets PolicyKind. The
    // subclass then wires its reactions, fills its lists, presets its dates
    // and calls enterInitialMode(). `rows` is the list the editor loads,
    // saves and steps through: the kind's shared dataset unless another
    // window's own is given.
    PolicyEditor(const Context &ctx, EditorDecl decl, QWidget *parent, Dataset *rows = nullptr);
    // The state EditMode asks for: new, viewing or cancelled.
    void enterInitialMode();

    // Hooks where the editors differ.
    // Checks after the required fields and before the number's length
    // (the motor cover period); false after telling the user.
    virtual bool extraChecks() { return true; }
    // Inside the save's unit of work, before the policy row is posted.
    virtual void insertCompanions(UnitOfWork &) {}
    // `storedNumber`: the policy's number as stored before this edit.
    virtual void updateCompanions(UnitOfWork &, const QVariant &storedNumber) { Q_UNUSED(storedNumber) }
    // After the policy row is loaded: the companion rows' fields.
    virtual void loadCompanions() {}
    // After the form and the accounts tab are cleared for the next policy.
    virtual void afterClearForNext() {}
    // How a refused value names its field.
    virtual QString messageName(const FieldDecl &d) const;

    // Shared pieces for the hooks.
    Context &ctx() { return ctx_; }
    Dataset &policies() const;
    QWidget *field(const QString &key) const;  // form field or accounts-tab field
    QString textOf(const QString &key) const;
    // The message, then the page `tab` to the front and the focus on `focus`.
    void refuse(const QString &title, const QString &text, int tab, QWidget *focus);
    int tabOf(QWidget *w) const;
    // The business sources of the rights (each title once), into `combo`.
    void fillSources(ComboField *combo);
    // The policy's row in the customer register, for the editors that keep
    // one: `fill` sets the editor's own columns, then the links to the
    // policy (number, kind, source) are written. Appended through ADOQuery1
    // and posted in `w`.
    void insertCustomerRow(UnitOfWork &w, const std::function<void(Dataset &)> &fill);
    // The customer row this policy's new-policy save added, found by the
    // policy's stored number and kind in the table (not wherever ADOQuery1
    // stands), updated the same way in `w`. No other row is touched, and
    // nothing is written when there is none.
    void updateCustomerRow(UnitOfWork &w, const QVariant &storedNumber,
                           const std::function<void(Dataset &)> &fill);
    // That row read into a dataset of its own; nullptr when there is none.
    std::unique_ptr<Dataset> customerRow(const QString &policyNumber);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildButtons();
    void wirePrefixKeys();
    void wireEnterChain();
    void setNewModeInputs();
    void setViewModeInputs();
    void setCancelledView();
    void placeBanner();
    void step(bool forward);  // "下一条" / "上一条"
    void navigated();

    bool checksPass(bool newSave);
    bool requiredFieldsFilled(const std::vector<RequiredField> &order);
    bool numberLengthValid();
    bool numberUnique();
    bool numberTaken();
    void refuseDuplicate();
    bool valuesStorable();
    bool insertPolicy();
    bool updatePolicy();
    bool guardedSave(const std::function<void()> &write);
    void clearForNext();
    void writePolicy(Dataset &pol, bool newRow) const;

    Context ctx_;
    EditorDecl decl_;
    const KindFacts &facts_;
    Dataset *rows_;
    std::unique_ptr<FormBuilder> form_;
    AccountsTab *accounts_ = nullptr;
    QLabel *banner_ = nullptr;
    QLineEdit *edNumber_ = nullptr;
    QPushButton *btnPrior_ = nullptr;
    QPushButton *btnNext_ = nullptr;
    QPushButton *btnSaveNew_ = nullptr;
    QPushButton *btnSave_ = nullptr;
    QPushButton *btnModify_ = nullptr;
    QPushButton *btnExit_ = nullptr;
    bool newMode_ = true;
    DiscardGuard *guard_ = nullptr;
};

// Opening an editor the way every caller does.
// New policy: EditMode "N", the editor run modally.
template <class Editor>
void openPolicyNew(const Context &ctx, QWidget *parent)
{
    ctx.state->EditMode = QStringLiteral("N");
    Editor dlg(ctx, parent);
    ctx.modal().run(dlg);
}

// A list's modify command: the list's dataset (`rows`, or the kind's shared
// one) on the chosen row is put into edit state, EditMode "M", the editor
// created on it and loaded, then run modally. Nothing happens when the
// dataset holds no row.
bool prepareModify(const Context &ctx, Dataset &rows);
template <class Editor>
void openPolicyModify(const Context &ctx, QWidget *parent, Dataset *rows = nullptr)
{
    if (!prepareModify(ctx, rows ? *rows : kindFacts(Editor::kKind).datasetIn(ctx.dm()))) return;
    Editor dlg(ctx, parent, rows);
    dlg.load();
    ctx.modal().run(dlg);
}

} // namespace tolvaris
