#include "frmgedaibaodan.h"

#include "capital.h"
#include "criteria.h"
#include "lookup.h"
#include "unitofwork.h"

#include <QLineEdit>

namespace tolvaris {

namespace {

const QString kTabPolicy = QStringLiteral("保单基本信息");
const QString kTabCustomer = QStringLiteral("客户信息");

// Column (or object) names of the fields the editor's own rules use.
const QString cNumber = QStringLiteral("保单号");
const QString cInsured = QStringLiteral("被保险人");
const QString cDocKind = QStringLiteral("证件类型");
const QString cAddress = QStringLiteral("保险住房详细地址");
const QString cBank = QStringLiteral("贷款银行");
const QString cBeneficiary = QStringLiteral("受益人");
const QString cHouse = QStringLiteral("财产损失保险保险金额");
const QString cLoan = QStringLiteral("还贷保证保险赔偿限额");
const QString cRate = QStringLiteral("保险年费率");
const QString cAgreement = QStringLiteral("特别约定");
const QString cPremium = QStringLiteral("保险费");
const QString cIssued = QStringLiteral("出单日期");
const QString cSource = QStringLiteral("业务来源");
const QString cCustomerKind = QStringLiteral("khlb");
const QString cIndustry = QStringLiteral("hylb");
const QString cContact = QStringLiteral("zlxr");
const QString cFounded = QStringLiteral("clsj");
const QString cRemark = QStringLiteral("bz");

const QString kCustomerTable = QStringLiteral("khgx");

// The fields in screen order, which is also the order a load fills them in
// (the bank before the beneficiary, an amount before its capital numerals,
// the customer category first on the customer page).
std::vector<FieldDecl> nonMotorFields()
{
    using namespace FieldOption;
    const QStringList docKinds = textList({"", "居民身份证", "护照", "军人证", "港澳通行证及台胞证"});
    std::vector<FieldDecl> out;
    appendFields(out, {.tab = kTabPolicy}, {
        {"", "保单号：", FieldKind::Numeric, "保单号", {}, 0, "", 19},
        {"", "被保险人：", FieldKind::Text, "被保险人"},
        {"", "证件类型：", FieldKind::Combo, "证件类型", docKinds, ListOnly, "doc"},
        {"", "证件号码：", FieldKind::Text, "证件号码", {}, 0, "doc"},
        {"", "保险住房详细地址：", FieldKind::Combo, "保险住房详细地址"},
        {"", "贷款银行：", FieldKind::Combo, "贷款银行", {}, 0, "bank"},
        {"", "受益人：", FieldKind::Text, "受益人", {}, 0, "bank"},
        {"", "保险期限：", FieldKind::Date, "保险期限", {}, 0, "period"},
        {"", "保险止期：", FieldKind::Date, "保险止期", {}, 0, "period"},
        {"", "财产损失保险保险金额：", FieldKind::Amount, "财产损失保险保险金额", {}, 0, "house", 7},
        {"", "金额大写：", FieldKind::Text, "财产损失保险保险金额大写", {}, ReadOnly | KeepOnClear, "house"},
        {"", "还贷保证保险赔偿限额：", FieldKind::Amount, "还贷保证保险赔偿限额", {}, 0, "loan", 7},
        {"", "金额大写：", FieldKind::Text, "还贷保证保险赔偿限额大写", {}, ReadOnly | KeepOnClear, "loan"},
        {"", "保险年费率：", FieldKind::Numeric, "保险年费率"},
        {"", "特别约定：", FieldKind::Memo, "特别约定"},
        {"", "保险费：", FieldKind::Amount, "保险费", {}, 0, "premium"},
        {"", "出单日期：", FieldKind::Date, "出单日期", {}, KeepOnClear, "premium"},
        {"", "业务来源：", FieldKind::Combo, "业务来源"},
    });
    // The customer page: source 1, the policy's row in khgx, which a new
    // policy keeps for the next one.
    appendFields(out, {.tab = kTabCustomer, .options = KeepOnClear, .source = 1}, {
        {"重要程序分类", "客户类别：", FieldKind::Combo, "khlb", {}, ListOnly | LoadOnly},
        {"重要程序分类", "行业类别：", FieldKind::Combo, "hylb", {}, ListOnly | LoadOnly},
        {"单位信息", "客户简称：", FieldKind::Text, "khjc"},
        {"单位信息", "公司名称：", FieldKind::Text, "gsmc"},
        {"单位信息", "单位地址：", FieldKind::Text, "dwdz"},
        {"单位信息", "单位电话：", FieldKind::Text, "dwdh"},
        {"单位信息", "传真：", FieldKind::Text, "cz"},
        {"单位信息", "网址：", FieldKind::Text, "wz"},
        {"主联系人", "主联系人：", FieldKind::Text, "zlxr"},
        {"主联系人", "部门：", FieldKind::Text, "bm", {}, 0, "bm"},
        {"主联系人", "职务：", FieldKind::Text, "zw", {}, 0, "bm"},
        {"主联系人", "称呼：", FieldKind::Text, "ch", {}, 0, "ch"},
        // Digits and any number of points, as long as the column.
        {"主联系人", "手机：", FieldKind::Phone, "sj", {}, AnyPoints, "ch", 50},
        {"主联系人", "电子邮件：", FieldKind::Text, "dzyj", {}, 0, "dzyj"},
        {"主联系人", "QQ/MSN：", FieldKind::Text, "qq", {}, 0, "dzyj"},
        {"主联系人", "生日：", FieldKind::Date, "sr"},
        {"主联系人", "兴趣爱好：", FieldKind::Text, "xqah"},
        {"附加信息", "性别：", FieldKind::Combo, "xb", textList({"", "男", "女"}), ListOnly, "xb"},
        {"附加信息", "锁定客户(禁止删除)", FieldKind::Check, "sdkh", {}, 0, "xb"},
        {"附加信息", "成立时间：", FieldKind::Date, "clsj"},
        {"附加信息", "公司帐户：", FieldKind::Text, "gszh"},
        {"附加信息", "备注：", FieldKind::Memo, "bz"},
    });
    return out;
}

// Enter along the policy page. The two insured amounts and the issue date
// lead on to the next field of the page: their own targets lie elsewhere.
// The business source leads on to the accounts tab.
const QStringList kEnterOrder = {
    cNumber, cInsured, cDocKind, QStringLiteral("证件号码"), cAddress, cBank, QStringLiteral("保险期限"),
    QStringLiteral("保险止期"), cHouse, cLoan, cRate, cPremium, cIssued, cSource,
};

EditorDecl nonMotorDecl()
{
    EditorDecl d;
    d.kind = Kind::NonMotor;
    d.objectName = QStringLiteral("TFrmGeDaiBaoDan");
    d.title = QStringLiteral("非车险保险单");
    d.fields = nonMotorFields();
    d.sourceTables = {{1, kCustomerTable}};
    d.accounts = AccountsSettings::nonMotor();
    d.enterOrder = kEnterOrder;
    d.enterToAccounts = cSource;
    d.accountsEndAtSave = false;
    d.saveNewCaption = QStringLiteral("保存并新增(&A)");
    d.requiredTitle = QStringLiteral("提示");
    d.required = {
        {cNumber, QStringLiteral("提示：保单号不能为空！")},
        {cInsured, QStringLiteral("提示：被保险人不能为空！")},
        {cPremium, QStringLiteral("提示：保费不能为空！")},
        {cSource, QStringLiteral("提示：业务来源不能为空！")},
    };
    d.firstFocus = cNumber;
    d.bannerTab = kTabPolicy;
    return d;
}

} // namespace

// ------------------------------------------------------------- creation

TFrmGeDaiBaoDan::TFrmGeDaiBaoDan(const Context &ctx, QWidget *parent, Dataset *rows)
    : PolicyEditor(ctx, nonMotorDecl(), parent, rows)
{
    form().arrangeGroups(kTabCustomer, textList({"重要程序分类", "单位信息", "主联系人", "附加信息"}), 2);
    // Multi-line texts keep Enter for their line breaks.
    for (const QString &key : {cAgreement, cRemark}) form().enterChain()->remove(field(key));
    capitals_[0] = {form().field<AmountEdit>(cHouse), form().field<QLineEdit>(cHouse + QStringLiteral("大写"))};
    capitals_[1] = {form().field<AmountEdit>(cLoan), form().field<QLineEdit>(cLoan + QStringLiteral("大写"))};
    wireReactions();

    // Creation, in the order the editor has always done it.
    const QDate today = ctx.clock().today();
    form().field<DateEdit>(cIssued)->setDate(today);
    form().field<DateEdit>(cFounded)->setDate(today);
    fillLists();
    form().field<QLineEdit>(cRate)->setText(QStringLiteral("0"));
    refreshCapitals();
    enterInitialMode();
}

TFrmGeDaiBaoDan::~TFrmGeDaiBaoDan() = default;

void TFrmGeDaiBaoDan::wireReactions()
{
    // The insured is usually the customer's contact, and the lending bank
    // the beneficiary: every change is copied.
    connect(form().field<QLineEdit>(cInsured), &QLineEdit::textChanged, form().field<QLineEdit>(cContact),
            &QLineEdit::setText);
    connect(form().field<ComboField>(cBank), &ComboField::textChanged, form().field<QLineEdit>(cBeneficiary),
            &QLineEdit::setText);
    for (const Capital &c : capitals_)
        connect(c.amount, &AmountEdit::valueChanged, this, [c] { refreshCapital(c); });
    // The premium is one value on both pages, the issue date the policy page's.
    accounts()->setPremiumSource(form().field<AmountEdit>(cPremium));
    accounts()->setIssueDateSource(form().field<DateEdit>(cIssued));
}

void TFrmGeDaiBaoDan::fillLists()
{
    // The user's own entries, whatever his rights; customer categories are
    // everyone's.
    struct List {
        QString field, table, column;
        bool owned;
    };
    const List lists[] = {
        {cSource, QStringLiteral("ywly"), QStringLiteral("title"), true},
        {cCustomerKind, QStringLiteral("khlb"), QStringLiteral("name"), false},
        {cBank, QStringLiteral("dkyh"), QStringLiteral("title"), true},
        {cAddress, QStringLiteral("bdlb"), QStringLiteral("title"), true},
        {cIndustry, QStringLiteral("hylb"), QStringLiteral("title"), true},
    };
    for (const List &l : lists) {
        Select sel(l.table);
        if (l.owned) sel.ownedBy(ctx().state->CurrentUser);
        auto *combo = form().field<ComboField>(l.field);
        combo->setItems(columnValues(ctx().db(), sel.statement(), l.column));
        combo->clearText();
    }
}

void TFrmGeDaiBaoDan::refreshCapitals()
{
    for (const Capital &c : capitals_) refreshCapital(c);
}

void TFrmGeDaiBaoDan::refreshCapital(const Capital &c)
{
    // An empty amount reads 零元整, which is also what a save stores. The
    // text follows its amount, so clearing leaves it to this.
    const QString text = capitalAmountOfText(c.amount->plainText());
    if (c.text->text() != text) c.text->setText(text);
}

// ------------------------------------------------------------- hooks

void TFrmGeDaiBaoDan::insertCompanions(UnitOfWork &w)
{
    insertCustomerRow(w, [this](Dataset &cus) { form().save(cus, 1); });
}

void TFrmGeDaiBaoDan::updateCompanions(UnitOfWork &w, const QVariant &storedNumber)
{
    updateCustomerRow(w, storedNumber, [this](Dataset &cus) { form().save(cus, 1); });
}

void TFrmGeDaiBaoDan::loadCompanions()
{
    // The customer page from the loaded policy's own customer row, or empty
    // when it has none, for the opener's load and each step alike.
    const std::unique_ptr<Dataset> row = customerRow(policies().text(cNumber));
    if (row) form().load(*row, 1);
    else form().clearSource(1);
    // The capital numerals always read the amounts beside them.
    refreshCapitals();
}

void TFrmGeDaiBaoDan::afterClearForNext() { refreshCapitals(); }

// ------------------------------------------------------------- callers

void openNonMotorPolicyNew(const Context &ctx, QWidget *parent) { openPolicyNew<TFrmGeDaiBaoDan>(ctx, parent); }

void openNonMotorPolicyModify(const Context &ctx, QWidget *parent, Dataset *rows)
{
    openPolicyModify<TFrmGeDaiBaoDan>(ctx, parent, rows);
}

} // namespace tolvaris
