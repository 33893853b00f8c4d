/*
 * Builds and runs the motor policy editor on top of PolicyEditor. A declaration assembled here
 * (fields on two tabs, the Enter chain, the required fields with their messages) goes to the base
 * constructor, which builds the form. The constructor then arranges the groups, caches the fields
 * the editor's own rules touch, wires the reactions and sets the creation defaults. The rules are
 * these: the vehicle category picks the document kinds, the insured's name is copied to the
 * licence owner, and a key in the business source empties the category. Overridden hooks check the
 * cover period, name the two seat premiums apart, keep the contact in the customer register and
 * clear the accounts premium after a clear-for-next.
 */
#include "frmchexianbaodan.h"

#include "unitofwork.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QTabWidget>

namespace tolvaris {

namespace {

// These captions also serve as keys: the constructor and extraChecks find pages and groups by
// them, and they name the banner's tab and group.
const QString kTabInsured = QStringLiteral("被保险人信息");
const QString kTabCovers = QStringLiteral("基本险信息");
const QString kTabAccounts = QStringLiteral("帐务");
const QString kGroupInsured = QStringLiteral("被保险人资料");
const QString kGroupVehicle = QStringLiteral("车辆信息");

// The only two category values onCarKindChanged recognises; any other non-empty text leaves the
// document kinds as they are.
const QString kPrivateCar = QStringLiteral("个人车辆");
const QString kCompanyCar = QStringLiteral("企业车辆");

// Title of the refusals raised by extraChecks.
const QString kSaveTitle = QStringLiteral("保存提示");

// Column (or object) names of the fields the editor's own rules use.
const QString cSource = QStringLiteral("业务来源");
const QString cCarKind = QStringLiteral("车辆种类");
const QString cCarKind2 = QStringLiteral("车辆种类2");  // the vehicle group's copy, never saved
const QString cNumber = QStringLiteral("保单号");
const QString cInsured = QStringLiteral("被保险人");
const QString cOwner = QStringLiteral("行驶证车主");
const QString cDocKind = QStringLiteral("证件类型");
const QString cContact = QStringLiteral("联系人");
const QString cFirstReg = QStringLiteral("初登年月");
const QString cStart = QStringLiteral("保险起期");
const QString cEnd = QStringLiteral("保险止期");

// The editor's fields in screen order; load fills them in this order (the
// vehicle category before the document kind, the insured before the licence
// owner, so the stored owner is what shows).
std::vector<FieldDecl> motorFields()
{
    using namespace FieldOption;
    // A leading empty item lets the category be blank. The saved category and the vehicle group's
    // copy offer this same list.
    const QStringList cars = {QString(), kPrivateCar, kCompanyCar};
    std::vector<FieldDecl> out;
    // First tab: three ungrouped header fields, then the insured and vehicle groups.
    appendFields(out, {.tab = kTabInsured}, {
        {"", "业务来源：", FieldKind::Combo, "业务来源", {}, 0, "top"},
        {"", "车辆种类：", FieldKind::Combo, "车辆种类", cars, ListOnly, "top"},
        {"", "保单号：", FieldKind::Numeric, "保单号", {}, 0, "top", 20},

        {"被保险人资料", "被保险人：", FieldKind::Text, "被保险人"},
        {"被保险人资料", "行驶证车主：", FieldKind::Text, "行驶证车主"},
        {"被保险人资料", "证件类型：", FieldKind::Combo, "证件类型", {}, ListOnly},
        {"被保险人资料", "证件号码：", FieldKind::Text, "证件号码"},
        {"被保险人资料", "联系人：", FieldKind::Text, "联系人"},
        {"被保险人资料", "电话总机：", FieldKind::Text, "电话总机"},
        {"被保险人资料", "手机号：", FieldKind::Phone, "手机", {}, 0, "", 11},
        {"被保险人资料", "通讯地址：", FieldKind::Text, "通讯地址"},

        {"车辆信息", "牌照号码：", FieldKind::Text, "牌照号码"},
        {"车辆信息", "厂牌车型：", FieldKind::Text, "厂牌车型"},
        {"车辆信息", "发动机号：", FieldKind::Text, "发动机号"},
        {"车辆信息", "车架号：", FieldKind::Text, "车架号"},
        {"车辆信息", "使用性质：", FieldKind::Combo, "使用性质", textList({"", "非营业", "营业"}), ListOnly, "use"},
        {"车辆信息", "所属性质：", FieldKind::Combo, "所属性质", textList({"", "企业", "个人"}), ListOnly, "use"},
        {.group = "车辆信息", .caption = "车辆种类：", .kind = FieldKind::Combo, .column = "车辆种类", .items = cars,
         .options = ListOnly | LoadOnly, .row = "kind", .objectName = "车辆种类2"},
        {"车辆信息", "行驶区域：", FieldKind::Combo, "行驶区域", textList({"", "中国境内", "陕西境内"}), ListOnly, "kind"},
        {"车辆信息", "防盗装置：", FieldKind::Combo, "防盗装置", textList({"", "防盗器", "无"}), ListOnly, "guard"},
        {"车辆信息", "初登年月：", FieldKind::Date, "初登年月", {}, 0, "guard"},
        {"车辆信息", "座位：", FieldKind::Text, "座位", {}, 0, "seats"},
        {"车辆信息", "吨位：", FieldKind::Text, "吨位", {}, 0, "seats"},
    });
    // Second tab: one group per cover, plus the cover period, whose two dates carry the trailing
    // texts 零时起至 and 零时止.
    appendFields(out, {.tab = kTabCovers}, {
        {"车辆损失险", "新车购置价：", FieldKind::TypedAmount, "新车购置价"},
        {"车辆损失险", "保险金额：", FieldKind::TypedAmount, "保险金额"},
        {"车辆损失险", "保险费：", FieldKind::TypedAmount, "车损保险费"},
        {"第三者责任险", "赔偿限额：", FieldKind::Combo, "赔偿限额",
         textList({"", "2万元", "5万元", "10万元", "20万元", "30万元", "40万元", "50万元", "100万元"})},
        {"第三者责任险", "保险费：", FieldKind::TypedAmount, "三责保险费"},
        {"盗抢险", "赔付比例：", FieldKind::Combo, "赔付比例", textList({"", "100%", "90%", "80%", "50%"})},
        {"盗抢险", "保额：", FieldKind::TypedAmount, "盗抢保额"},
        {"盗抢险", "保险费：", FieldKind::TypedAmount, "盗抢保险费"},
        {"车上人员责任险", "赔偿限额：", FieldKind::Combo, "车上赔偿限额",
         textList({"", "5000元", "1万元", "2万元", "5万元", "10万元", "20万元", "30万元", "40万元", "50万元", "100万元"})},
        {"车上人员责任险", "驾驶员：", FieldKind::TypedAmount, "驾驶员"},
        {"车上人员责任险", "前排座位：", FieldKind::Combo, "前排座位", textList({"", "1座", "2座", "3座"}), 0, "front"},
        {"车上人员责任险", "保险费：", FieldKind::TypedAmount, "前排保险费", {}, 0, "front"},
        {"车上人员责任险", "后排座位：", FieldKind::Combo, "后排座位",
         textList({"", "1座", "2座", "3座", "4座", "5座", "6座", "7座", "8座"}), 0, "rear"},
        {"车上人员责任险", "保险费：", FieldKind::Text, "后排保险费", {}, 0, "rear"},
        {"车身划痕损失险", "赔偿限额：", FieldKind::Combo, "车身赔偿限额", textList({"", "2000元", "5000元", "10000元"})},
        {"车身划痕损失险", "保险费：", FieldKind::TypedAmount, "车身保险费"},
        {"玻璃单独破碎险", "玻璃类别：", FieldKind::Combo, "玻璃类别", textList({"", "国产", "进口"})},
        {"玻璃单独破碎险", "保险费：", FieldKind::TypedAmount, "玻璃保险费"},
        {"自燃损失险", "保险费：", FieldKind::TypedAmount, "自燃保险费"},
        {"无过错损失补偿险", "保险费：", FieldKind::TypedAmount, "无过错保险费"},
        {"不计免赔", "风险水平：", FieldKind::Combo, "不计免赔", textList({"", "A", "B", "不计免赔率"}), ListOnly},
        {"保险期限", "自", FieldKind::Date, "保险起期", {}, 0, "period", -1, "零时起至"},
        {"保险期限", "", FieldKind::Date, "保险止期", {}, 0, "period", -1, "零时止"},
    });
    return out;
}

// The Enter chain of the first two tabs; the end date leads on to the
// accounts tab.
const QStringList kEnterOrder = {
    cSource, cCarKind, cNumber, cInsured, cOwner, cDocKind, QStringLiteral("证件号码"), cContact,
    QStringLiteral("电话总机"), QStringLiteral("手机"), QStringLiteral("通讯地址"), QStringLiteral("牌照号码"),
    QStringLiteral("厂牌车型"), QStringLiteral("发动机号"), QStringLiteral("车架号"), QStringLiteral("使用性质"),
    QStringLiteral("所属性质"), cCarKind2, QStringLiteral("行驶区域"), QStringLiteral("防盗装置"), cFirstReg,
    QStringLiteral("座位"), QStringLiteral("吨位"),
    QStringLiteral("新车购置价"), QStringLiteral("保险金额"), QStringLiteral("车损保险费"),
    QStringLiteral("赔偿限额"), QStringLiteral("三责保险费"),
    QStringLiteral("赔付比例"), QStringLiteral("盗抢保额"), QStringLiteral("盗抢保险费"),
    QStringLiteral("车上赔偿限额"), QStringLiteral("驾驶员"), QStringLiteral("前排座位"), QStringLiteral("前排保险费"),
    QStringLiteral("后排座位"), QStringLiteral("后排保险费"),
    QStringLiteral("车身赔偿限额"), QStringLiteral("车身保险费"),
    QStringLiteral("玻璃类别"), QStringLiteral("玻璃保险费"),
    QStringLiteral("自燃保险费"), QStringLiteral("无过错保险费"), QStringLiteral("不计免赔"), cStart, cEnd,
};

} // namespace

// ------------------------------------------------------------- creation

namespace {

// Runs in the constructor's initializer list, so it may use only namespace constants, never
// members of the editor.
EditorDecl motorDecl()
{
    EditorDecl d;
    d.kind = Kind::Motor;
    d.objectName = QStringLiteral("TFrmCheXianBaodan");
    d.title = QStringLiteral("机动车辆保险投保单");
    d.fields = motorFields();
    d.accounts = AccountsSettings::motor();
    d.enterOrder = kEnterOrder;
    // The swap below works by position: insured sits at index 3 and contact at index 4. Adding or
    // reordering entries changes which pair is swapped.
    d.required = {
        {cSource, QStringLiteral("提示：业务来源不能为空！")},
        {cCarKind, QStringLiteral("提示：车辆种类不能为空！")},
        {cNumber, QStringLiteral("提示：保单号不能为空！")},
        {cInsured, QStringLiteral("提示：被保险人不能为空！")},
        {cContact, QStringLiteral("提示：联系人姓名不能为空！")},
    };
    // The contact is checked before the insured in a new policy's "保存",
    // unlike the other saves.
    d.requiredOnNewSave = d.required;
    // The result is checked as source, car kind, number, contact, insured. The plain required list
    // keeps insured before contact.
    std::swap(d.requiredOnNewSave[3], d.requiredOnNewSave[4]);
    // New-policy focus starts on the business source, which is also the first link of the Enter
    // chain.
    d.firstFocus = cSource;
    d.bannerTab = kTabInsured;
    d.bannerGroup = kGroupInsured;
    return d;
}

} // namespace

TFrmCheXianBaodan::TFrmCheXianBaodan(const Context &ctx, QWidget *parent, Dataset *rows)
    : PolicyEditor(ctx, motorDecl(), parent, rows)
{
    // The second argument lists the groups in the order they are arranged; the cover tab gets all
    // ten of its groups.
    form().arrangeGroups(kTabInsured, {kGroupInsured, kGroupVehicle}, 2);
    form().arrangeGroups(kTabCovers,
                         textList({"车辆损失险", "第三者责任险", "盗抢险", "车上人员责任险", "车身划痕损失险",
                                   "玻璃单独破碎险", "自燃损失险", "无过错损失补偿险", "不计免赔", "保险期限"}),
                         3);
    // The base constructor has already built the form, so these lookups succeed here.
    // wireReactions and the hooks rely on these pointers, so they must be set before wireReactions
    // runs.
    cbSource_ = form().field<ComboField>(cSource);
    cbCarKind_ = form().field<ComboField>(cCarKind);
    cbDocKind_ = form().field<ComboField>(cDocKind);
    edStart_ = form().field<DateEdit>(cStart);
    edEnd_ = form().field<DateEdit>(cEnd);
    wireReactions();

    // Creation, in the order the editor has always done it.
    fillSources(cbSource_);
    // One reading of the clock feeds all four dates, so they agree even across midnight. Start and
    // end are therefore equal at first, and extraChecks refuses a save until the end date is
    // moved.
    const QDate today = ctx.clock().today();
    accounts()->issueDate()->setDate(today);
    edStart_->setDate(today);
    edEnd_->setDate(today);
    form().field<DateEdit>(cFirstReg)->setDate(today);
    enterInitialMode();
}

TFrmCheXianBaodan::~TFrmCheXianBaodan() = default;

void TFrmCheXianBaodan::wireReactions()
{
    // Each change of the saved category refills the document kind list through onCarKindChanged.
    connect(cbCarKind_, &ComboField::textChanged, this, &TFrmCheXianBaodan::onCarKindChanged);
    // The licence owner is usually the insured: every change is copied.
    connect(form().field<QLineEdit>(cInsured), &QLineEdit::textChanged, form().field<QLineEdit>(cOwner),
            &QLineEdit::setText);
    // Every key reaction goes through the form's one dispatcher, ahead of
    // the Enter step, so Enter in the source also empties the category.
    form().enterChain()->addKeyReaction(cbSource_, [this](const KeyStroke &k) {
        // Any key in the business source empties the vehicle category (a new
        // source, a new check of the category); the document kinds stay as
        // they are. Bare modifiers and focus moves are no keys typed here.
        const int key = k.key;
        // Bare modifier presses and Tab/Backtab focus moves leave the category alone.
        const bool modifierOnly = key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt
            || key == Qt::Key_Meta || key == Qt::Key_AltGr;
        if (!modifierOnly && key != Qt::Key_Tab && key != Qt::Key_Backtab) {
            // The blocker keeps clearText from emitting textChanged. Otherwise onCarKindChanged
            // would run with an empty text and empty the document kind list as well.
            const QSignalBlocker block(cbCarKind_);
            cbCarKind_->clearText();
        }
        // False reports the stroke as not handled here, so it still reaches the Enter step.
        return false;
    });
}

// Example: choosing 企业车辆 gives the document kind four items (blank, 组织机构代码证, 税务登记证, 其他) and an
// empty text. An empty category leaves it with no items at all.
void TFrmCheXianBaodan::onCarKindChanged(const QString &kind)
{
    if (kind.isEmpty()) {
        cbDocKind_->setItems({});
    } else if (kind == kPrivateCar) {
        cbDocKind_->setItems(textList({"", "居民身份证", "护照", "军人证", "港澳通行证及台胞证", "其他"}));
    } else if (kind == kCompanyCar) {
        cbDocKind_->setItems(textList({"", "组织机构代码证", "税务登记证", "其他"}));
    } else {
        return;  // a text still being typed (modify mode)
    }
    // Runs only on the three recognised cases; a stale document kind is dropped whenever its list
    // changes.
    cbDocKind_->clearText();
}

// ------------------------------------------------------------- hooks

bool TFrmCheXianBaodan::extraChecks()
{
    // An empty date counts as the zero date.
    auto asShown = [](const DateEdit *e) { return e->isEmpty() ? QDate::fromString(kZeroDateText, kDateFormat) : e->date(); };
    // With the zero-date substitution, an empty date sorts before any real one, so an empty end
    // date with a filled start is refused as "起期大于止期".
    const QDate start = asShown(edStart_), end = asShown(edEnd_);
    // The refusal switches to the covers tab and focuses the start date, whichever of the two
    // dates is wrong.
    const int covers = tabs()->indexOf(form().page(kTabCovers));
    // Example: start 2 March, end 1 March gives the first message. Both today, as a new editor
    // starts, gives the second. Only an end after the start passes.
    if (end < start) {
        refuse(kSaveTitle, QStringLiteral("提示：保险起期不能大于保险止期！"), covers, edStart_);
        return false;
    }
    if (end == start) {
        refuse(kSaveTitle, QStringLiteral("提示：保险起期不能等于保险止期！"), covers, edStart_);
        return false;
    }
    return true;
}

// Both seat premium fields carry the caption 保险费：. The field's name is suffixed with （前排） or （后排）
// wherever it occurs in the base message name.
QString TFrmCheXianBaodan::messageName(const FieldDecl &d) const
{
    // The seat premiums read alike even within their group.
    QString name = PolicyEditor::messageName(d);
    const QString field = FormBuilder::fieldName(d);
    if (d.column == QStringLiteral("前排保险费")) name.replace(field, field + QStringLiteral("（前排）"));
    if (d.column == QStringLiteral("后排保险费")) name.replace(field, field + QStringLiteral("（后排）"));
    return name;
}

// A new policy's customer row gets the contact in its zlxr column.
void TFrmCheXianBaodan::insertCompanions(UnitOfWork &w)
{
    // The customer register keeps the policy's contact.
    insertCustomerRow(w, [this](Dataset &cus) { cus.setText(QStringLiteral("zlxr"), textOf(cContact)); });
}

// Same column written on the customer row found by the policy's stored number, so a renumbered
// policy still reaches its row.
void TFrmCheXianBaodan::updateCompanions(UnitOfWork &w, const QVariant &storedNumber)
{
    updateCustomerRow(w, storedNumber, [this](Dataset &cus) { cus.setText(QStringLiteral("zlxr"), textOf(cContact)); });
}

// The accounts premium is cleared after a clear-for-next.
void TFrmCheXianBaodan::afterClearForNext() { accounts()->premium()->clearValue(); }

// ------------------------------------------------------------- callers

void openMotorPolicyNew(const Context &ctx, QWidget *parent) { openPolicyNew<TFrmCheXianBaodan>(ctx, parent); }

// rows defaults to null; the header gives AdoChexian as the list used then.
void openMotorPolicyModify(const Context &ctx, QWidget *parent, Dataset *rows)
{
    openPolicyModify<TFrmCheXianBaodan>(ctx, parent, rows);
}

} // namespace tolvaris
