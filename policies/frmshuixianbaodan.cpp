#include "frmshuixianbaodan.h"

#include <QRadioButton>
#include <QTabWidget>

namespace tolvaris {

namespace {

const QString kTabBasic = QStringLiteral("基本信息");

// Column names of the fields the editor's own rules use.
const QString cSource = QStringLiteral("业务来源");
const QString cNumber = QStringLiteral("保单号");
const QString cInsured = QStringLiteral("被保险人");
const QString cSum = QStringLiteral("保险金额");
const QString cSumCurrency = QStringLiteral("保险金额币种");
const QString cPremium = QStringLiteral("保费");
const QString cPremiumCurrency = QStringLiteral("保费币种");
const QString cInvoice = QStringLiteral("发票已出");

const QString kYuan = QStringLiteral("人民币");

// The first tab's fields in screen order; load fills them in this order,
// so the premium (copied into the accounts tab) is in place before the
// accounts tab loads its settlement rows.
std::vector<FieldDecl> marineFields()
{
    using namespace FieldOption;
    const QStringList currencies = {QString(), kYuan, QStringLiteral("美元")};
    std::vector<FieldDecl> out;
    appendFields(out, {.tab = kTabBasic}, {
        {"", "业务来源：", FieldKind::Combo, "业务来源"},
        {"", "保单流水号：", FieldKind::Text, "保单流水号"},
        {"", "保单号：", FieldKind::Numeric, "保单号", {}, 0, "", 19},

        {"保单信息", "被保险人：", FieldKind::Text, "被保险人"},
        {"保单信息", "保险金额：", FieldKind::Amount, "保险金额", {}, 0, "sum"},
        {"保单信息", "币种：", FieldKind::Combo, "保险金额币种", currencies, ListOnly, "sum"},
        {"保单信息", "保费：", FieldKind::Amount, "保费", {}, 0, "premium"},
        {"保单信息", "币种：", FieldKind::Combo, "保费币种", currencies, ListOnly, "premium"},
        {"保单信息", "费率：", FieldKind::Numeric, "费率"},
        {.group = "保单信息", .caption = "发票：", .kind = FieldKind::Choice, .column = "发票已出",
         .items = textList({"已出", "未出"}), .column2 = "发票未出"},
        {"保单信息", "出单日期：", FieldKind::Date, "出单日期"},

        {"联系人信息", "联系人：", FieldKind::Text, "联系人"},
        {"联系人信息", "联系电话：", FieldKind::Text, "联系电话"},
        // Takes what its column stores, like every text field.
        {"联系人信息", "备注：", FieldKind::Memo, "备注"},
    });
    return out;
}

EditorDecl marineDecl()
{
    EditorDecl d;
    d.kind = Kind::Marine;
    d.objectName = QStringLiteral("TFrmShuiXianBaoDan");
    d.title = QStringLiteral("水险投保单");
    d.fields = marineFields();
    d.accounts = AccountsSettings::marine();
    // Enter stops at "已出" (the invoice choices keep it); "出单日期" starts
    // the chain again, and "备注" leads on to the accounts tab.
    d.enterOrder = {cSource, QStringLiteral("保单流水号"), cNumber, cInsured, cSum, cSumCurrency, cPremium,
                    cPremiumCurrency, QStringLiteral("费率"), cInvoice, QString(), QStringLiteral("出单日期"),
                    QStringLiteral("联系人"), QStringLiteral("联系电话"), QStringLiteral("备注")};
    d.required = {
        {cSource, QStringLiteral("提示：业务来源不能为空！")},
        {cNumber, QStringLiteral("提示：保单号不能为空！")},
        {cInsured, QStringLiteral("提示：被保险人不能为空！")},
    };
    d.firstFocus = cSource;
    d.bannerTab = kTabBasic;
    // Viewing steps nowhere: the two buttons are enabled and do nothing.
    d.navigates = false;
    d.enabledWhileViewing = {cSum, cPremium};
    return d;
}

bool isModifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}

} // namespace

// ------------------------------------------------------------- creation

TFrmShuiXianBaoDan::TFrmShuiXianBaoDan(const Context &ctx, QWidget *parent, Dataset *rows)
    : PolicyEditor(ctx, marineDecl(), parent, rows)
{
    cbSource_ = form().field<ComboField>(cSource);
    // "保险费：" on the accounts tab is a copy of the first tab's premium.
    accounts()->setPremiumSource(form().field<AmountEdit>(cPremium));
    switchCurrencyOnKeys(form().field<AmountEdit>(cSum), form().field<ComboField>(cSumCurrency));
    switchCurrencyOnKeys(form().field<AmountEdit>(cPremium), form().field<ComboField>(cPremiumCurrency));
    // Enter from the rate lands on the choice "已出" itself.
    form().enterChain()->add(form().widget(QStringLiteral("费率")), form().field<ChoicePair>(cInvoice)->button(0));

    fillSources(cbSource_);
    enterInitialMode();
}

TFrmShuiXianBaoDan::~TFrmShuiXianBaoDan() = default;

void TFrmShuiXianBaoDan::switchCurrencyOnKeys(AmountEdit *amount, ComboField *currency)
{
    // Through the form's one key dispatcher, ahead of the Enter step; a key
    // asked again on its way to the parent sets the same entry again.
    form().enterChain()->addKeyReaction(amount, [amount, currency](const KeyStroke &k) {
        if (!amount->isEnabled() || isModifierOnly(k.key) || k.key == Qt::Key_Tab || k.key == Qt::Key_Backtab)
            return false;
        if (currency->text() != kYuan) currency->setText(kYuan);
        return false;
    });
}

// ------------------------------------------------------------- hooks

void TFrmShuiXianBaoDan::afterClearForNext()
{
    // The next policy starts on the list's first source, not on an empty one.
    if (cbSource_->count() > 0) cbSource_->setText(cbSource_->itemText(0));
}

// ------------------------------------------------------------- callers

void openMarinePolicyNew(const Context &ctx, QWidget *parent) { openPolicyNew<TFrmShuiXianBaoDan>(ctx, parent); }

void openMarinePolicyModify(const Context &ctx, QWidget *parent, Dataset *rows)
{
    openPolicyModify<TFrmShuiXianBaoDan>(ctx, parent, rows);
}

} // namespace tolvaris
