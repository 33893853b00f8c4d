/*
 * Holds the settlement list's fixed tables as function-local statics made on first call: the four
 * steps in enum order, so stepFacts indexes them by the enum's value, and the two kinds in
 * selector order. The statement builders apply the app state's rights rule to the kind's table,
 * optionally with a zero test on the step's amount column. settlementColumns lays out each kind's
 * grid with a row-count footer and a sum footer.
 */
#include "settlementsteps.h"

#include "criteria.h"

namespace tolvaris {

namespace {

// Turns the UTF-8 literals below into QString.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

} // namespace

const std::array<StepFacts, 4> &settlementSteps()
{
    // Order must match SettlementStep: stepFacts() and the window's button array index by it.
    static const std::array<StepFacts, 4> steps{{
        {SettlementStep::Received, u("btnReceived"), u("实收保费"), u("收"), u("实收保费"), u("已收"), u("未收")},
        {SettlementStep::Settled, u("btnSettled"), u("公司结费"), u("结"), u("公司结费"), u("已结"), u("未结")},
        {SettlementStep::FeesPaid, u("btnFeesPaid"), u("费用支付"), u("付"), u("费用支付"), u("已付"), u("未付")},
        {SettlementStep::Refunded, u("btnRefunded"), u("公司退费"), u("退"), u("公司退费"), u("已退"), u("未退")},
    }};
    return steps;
}

const StepFacts &stepFacts(SettlementStep s) { return settlementSteps()[size_t(s)]; }

const std::array<SettlementKind, 2> &settlementKinds()
{
    // Order is the selector order and the settlement window's page order.
    static const std::array<SettlementKind, 2> kinds{{
        {Kind::Motor, u("dxDBGridChexian"), u("车险收付结算")},
        {Kind::NonMotor, u("dxDBGridGedai"), u("非车险收付结算")},
    }};
    return kinds;
}

const SettlementKind *settlementKindAt(int index)
{
    // Rejects -1, the selector with nothing chosen.
    if (index < 0 || index >= int(settlementKinds().size())) return nullptr;
    return &settlementKinds()[size_t(index)];
}

int settlementIndexOf(Kind k)
{
    // Marine is not in the table and gives -1.
    for (size_t i = 0; i < settlementKinds().size(); ++i)
        if (settlementKinds()[i].kind == k) return int(i);
    return -1;
}

Statement settlementStatement(const KindFacts &kind, const AppState &s)
{
    return Select(kind.table).rights(s).statement();
}

Statement settlementStatement(const KindFacts &kind, const AppState &s, const StepFacts &step, bool done)
{
    // Outstanding matches zero and NULL alike, so a 实收保费 of 0 or empty lands under 未收 and any
    // other amount under 已收.
    return Select(kind.table).rights(s).where(step.column, done ? Match::NotZero : Match::ZeroOrNull).statement();
}

QList<GridColumn> settlementColumns(Kind k)
{
    GridColumns g;
    // The fee paid and the refund, then the cancellation: alike in both grids.
    const auto feesAndCancellation = [&g] {
        // An entry "a=b" shows column a under caption b, e.g. 费用支付方式 as 支付方式.
        g.named({"费用支付方式=支付方式", "费用支付日期=支付日期", "公司退费", "公司退费方式=退费方式",
                 "公司退费日期=退费日期", "备注"})
            .named({"注销"}, ColumnKind::CheckBox)
            .named({"注销日期", "注销说明"});
    };
    // Row number column with a footer in the form "0份".
    g.rowNumber(u("0份"));
    switch (k) {
    case Kind::Motor:
        g.named({"业务来源", "险种", "车辆种类", "保单号", "被保险人", "证件类型", "证件号码", "联系人", "行驶证车主",
                 "手机", "通讯地址", "电话总机", "厂牌车型", "座位", "吨位", "牌照号码", "发动机号", "车架号",
                 "行驶区域", "初登年月", "使用性质", "所属性质", "防盗装置", "停放地点", "保险起期", "保险止期",
                 "新车购置价", "保险金额", "车损保险费", "赔偿限额", "三责保险费", "赔付比例", "盗抢保额",
                 "盗抢保险费", "车上赔偿限额", "驾驶员", "前排座位", "前排保险费", "后排座位", "后排保险费",
                 "车上人保险费", "玻璃类别", "玻璃保险费", "自燃保险费", "车身赔偿限额", "车身保险费",
                 "无过错保险费", "不计免赔", "保险费合计"});
        // The footer sums 保险费合计 in the form "合计：0.00".
        g.sum(u("保险费合计"), u("合计：0.00"));
        g.named({"净保费", "费用比例", "自留", "佣金", "实收保费", "实收保费方式=保费方式", "实收保费日期=实收日期",
                 "公司结费", "公司结费方式=结费方式", "公司结费日期=结费日期", "费用支付"});
        feesAndCancellation();
        break;
    case Kind::NonMotor:
        g.named({"业务来源", "保单号", "被保险人", "证件类型", "证件号码", "保险住房详细地址=住房地址", "贷款银行",
                 "受益人", "还贷保证保险赔偿限额=赔偿限额", "保险年费率", "保险费"});
        g.sum(u("保险费"), u("合计：0.00"));
        // The way and date the editor writes, under the older columns'
        // captions: 实收保费支付方式, 收费日期, 公司结费支付方式 and 结费日期
        // are never written.
        g.named({"特别约定", "出单日期", "费用比例", "自留", "佣金", "净保费", "实收保费", "实收保费方式=支付方式",
                 "实收保费日期=收费日期", "公司结费", "公司结费方式=支付方式", "公司结费日期=结费日期", "保险期限",
                 "保险止期", "险种", "费用支付"});
        feesAndCancellation();
        break;
    case Kind::Marine:
        // Marine yields an empty column list.
        return {};  // not listed here
    }
    return g;
}

} // namespace tolvaris
