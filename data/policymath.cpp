/*
 * Computes the premium split from typed percentage ratios, compares settlement amounts with their
 * references, and turns the results of those comparisons into an audit state. The four split
 * formulas all delegate to Money::percentOf. splitPremium chains them, so the fee on the net
 * premium is computed from the net amount it has just produced. The pair overload of auditState
 * runs amountsMatch on each of the seven checks and passes the results to the boolean overload.
 * autoCheckColumns names the two columns each check compares, taking the premium column of the
 * table from premiumColumn.
 */
#include "policymath.h"

#include "schema.h"

namespace tolvaris {

std::optional<Money> netPremium(Money premium, const QString &netRatio, AmountProblem *problem)
{
    return premium.percentOf(netRatio, problem);
}
std::optional<Money> feeOnPremium(Money premium, const QString &feeRatio, AmountProblem *problem)
{
    return premium.percentOf(feeRatio, problem);
}
std::optional<Money> retainedShare(Money premium, const QString &retainedRatio, AmountProblem *problem)
{
    return premium.percentOf(retainedRatio, problem);
}
std::optional<Money> feeOnNetPremium(Money net, const QString &feeOnNetRatio, AmountProblem *problem)
{
    return net.percentOf(feeOnNetRatio, problem);
}

std::optional<PremiumSplit> splitPremium(Money premium, const QString &r1, const QString &r2, const QString &r3,
                                         const QString &r4)
{
    bool ok = true;
    // Each formula gets a null problem pointer, so the reason for a failure is dropped. A failing
    // ratio still puts a zero amount into the split, but it clears ok, and that turns the whole
    // result into nullopt. A blank or whitespace-only ratio skips the formula and gives zero
    // without touching ok.
    auto apply = [&ok](auto formula, Money base, const QString &ratio) {
        if (ratio.trimmed().isEmpty()) return Money();
        const auto m = formula(base, ratio, nullptr);
        if (!m) ok = false;
        return m.value_or(Money());
    };
    PremiumSplit s;
    s.net = apply(netPremium, premium, r1);
    s.feeOnPremium = apply(feeOnPremium, premium, r2);
    s.retained = apply(retainedShare, premium, r3);
    // This must run after s.net is set. With a premium of 1000.00 and r1 "80", net is 800.00, so
    // r4 "5" gives 40.00, taken on the net and not on the premium.
    s.feeOnNet = apply(feeOnNetPremium, s.net, r4);
    if (!ok) return std::nullopt;
    return s;
}

// Amounts count as equal when their two-decimal texts agree, whatever lies below the cent.
bool amountsMatch(Money amount, Money reference) { return amount.plainText() == reference.plainText(); }

QString auditState(const std::array<bool, kAutoCheckCount> &ticked)
{
    // One unticked check is enough to give the not-audited state; the audited state needs all
    // seven.
    for (bool t : ticked)
        if (!t) return kNotAudited;
    return kAudited;
}

QString auditState(const AutoCheckPairs &pairs)
{
    std::array<bool, kAutoCheckCount> ticked{};
    // Index i follows AutoCheck order, so callers must fill pairs in the order of the enum.
    for (int i = 0; i < kAutoCheckCount; ++i) ticked[size_t(i)] = amountsMatch(pairs[size_t(i)].amount, pairs[size_t(i)].reference);
    return auditState(ticked);
}

QString premiumColumn(const QString &policyTable)
{
    if (policyTable == kMotorTable) return QStringLiteral("保险费合计");
    if (policyTable == kMarineTable) return QStringLiteral("保费");
    if (policyTable == kNonMotorTable) return QStringLiteral("保险费");
    return {};
}

std::array<CheckColumns, kAutoCheckCount> autoCheckColumns(const QString &policyTable)
{
    const QString p = premiumColumn(policyTable);
    // For an unknown table, the empty braces value-initialise all seven entries to empty column
    // names.
    if (p.isEmpty()) return {};
    const QString onPremium = QStringLiteral("按保费计算的费用");
    const QString onNet = QStringLiteral("按净保费计算的费用");
    // Entries follow AutoCheck order. The first two compare against the premium column of the
    // table, and each refund or fee-payment step compares against its computed fee column.
    return {{
        {QStringLiteral("实收保费"), p},
        {QStringLiteral("公司结费"), p},
        {QStringLiteral("按保费计算的公司退费"), onPremium},
        {QStringLiteral("净保费计算的公司退费"), onNet},
        {QStringLiteral("按保费计算的费用支付"), onPremium},
        {QStringLiteral("净保费计算的费用支付"), onNet},
        {QStringLiteral("自留1"), QStringLiteral("自留")},
    }};
}

} // namespace tolvaris
