/*
 * Builds, once, the table of query criteria: each has a key, a caption, a field kind, items, and
 * the column it reads in the non-motor, motor and marine tables. It also turns the user's ticked
 * inputs into a select statement. queryStatement walks queryConditionOrder, looks each ticked key
 * up through queryCriterion and adds that criterion's condition to a Select already limited by the
 * user's rights. The panel order (queryCriteria) and the condition order are two separate lists.
 */
#include "querycriteria.h"

#include <stdexcept>

namespace tolvaris {

namespace {

// Short aliases keep the table below at one criterion per line.
const Match Eq = Match::Equals, Has = Match::Contains, Day = Match::DateEquals, Span = Match::DateBetween;

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// The same column in all three tables.
std::vector<CriterionColumn> inAll(const char *column, Match m = Eq, std::optional<Match> fuzzy = {})
{
    std::vector<CriterionColumn> out;
    // Tables go in the order non-motor, motor, marine, each with the same column, match and fuzzy
    // match.
    for (const QString &t : {kNonMotorTable, kMotorTable, kMarineTable}) out.push_back({t, u(column), m, fuzzy});
    return out;
}

// A settlement amount recorded or outstanding. An empty amount is stored as
// NULL, so outstanding is zero or empty.
Criterion settled(const char *field, const char *done, const char *open)
{
    // The amount's column in all three tables, plus two named choices whose names are the pick
    // list's items: the done text maps to NotZero and the open text to ZeroOrNull. For example
    // "已收" finds rows whose 实收保费 is not zero.
    return {u(field), inAll(field), {{u(done), Match::NotZero}, {u(open), Match::ZeroOrNull}}};
}

std::vector<QueryCriterion> build()
{
    // Short names for the three tables, for the criteria whose column differs from table to table.
    const QString G = kNonMotorTable, C = kMotorTable, S = kMarineTable;
    using F = QueryField;
    auto text = [](const char *key, const char *caption, std::vector<CriterionColumn> cols) {
        return QueryCriterion{u(key), u(caption), F::Text, {}, {u(caption), std::move(cols)}};
    };
    auto date = [](const char *key, const char *caption, std::vector<CriterionColumn> cols) {
        return QueryCriterion{u(key), u(caption), F::Date, {}, {u(caption), std::move(cols)}};
    };
    auto range = [](const char *key, const char *caption, const char *column) {
        // A range always compares the same column in all three tables with DateBetween.
        QueryCriterion q{u(key), u(caption), F::Range, {}, {u(caption), inAll(column, Span)}};
        return q;
    };
    auto list = [](const char *key, const char *caption, QStringList items, Criterion c) {
        return QueryCriterion{u(key), u(caption), F::PickList, std::move(items), std::move(c)};
    };
    auto refList = [](const char *key, const char *caption, const char *table, std::vector<CriterionColumn> cols) {
        QueryCriterion q{u(key), u(caption), F::EditableList, {}, {u(caption), std::move(cols)}};
        // listTable names the reference table whose rows fill the editable list.
        q.listTable = u(table);
        return q;
    };

    std::vector<QueryCriterion> v = {
        text("Insured", "被保险人", inAll("被保险人", Eq, Has)),
        // Motor and marine numbers match whole, with or without "模糊".
        text("PolicyNo", "保单号", {{G, u("保单号"), Eq, Has}, {C, u("保单号")}, {S, u("保单号")}}),
        {u("Kind"), u("险种名称"), F::Kind, {QString(), kKindMotor, kKindNonMotor, kKindMarine}},
        text("Premium", "保险费", {{G, u("保险费")}, {C, u("保险费合计")}, {S, u("保费")}}),
        text("FeeRatio", "费用比例", inAll("费用比例")),
        text("NetPremium", "净保费", inAll("净保费")),
        text("Vin", "车架号", {{C, u("车架号")}}),
        text("Plate", "车牌号", {{C, u("牌照号码"), Eq, Has}}),
        text("EngineNo", "发动机号", {{C, u("发动机号")}}),
        refList("Subject", "标的类别", "bdlb", {{G, u("保险住房详细地址"), Eq, Has}}),
        refList("LoanBank", "贷款银行", "dkyh", {{G, u("贷款银行"), Eq, Has}}),
        refList("Source", "业务来源", "ywly", inAll("业务来源", Eq, Has)),
        list("Received", "实收保费", {QString(), u("已收"), u("未收")}, settled("实收保费", "已收", "未收")),
        list("Settled", "公司结费", {QString(), u("已结"), u("未结")}, settled("公司结费", "已结", "未结")),
        list("Refunded", "公司退费", {QString(), u("已退"), u("未退")}, settled("公司退费", "已退", "未退")),
        list("FeesPaid", "费用支付", {QString(), u("已付"), u("未付")}, settled("费用支付", "已付", "未付")),
        // Applies as soon as it is ticked: an empty choice finds policies without a category.
        list("VehicleKind", "车辆种类", {QString(), u("个人车辆"), u("企业车辆")},
             {u("车辆种类"), {{C, u("车辆种类"), Eq, {}, true}}}),
        list("Audit", "审核状态", {QString(), kAudited, kNotAudited}, {u("审核状态"), inAll("审核")}),
        // The non-motor editor writes its settlement dates where the other
        // two editors do.
        date("SettledDate", "结费日期", inAll("公司结费日期", Day)),
        date("RefundDate", "退费日期", inAll("公司退费日期", Day)),
        date("ReceivedDate", "收款日期", inAll("实收保费日期", Day)),
        date("PaidDate", "支付日期", inAll("费用支付日期", Day)),
        // Motor: applies ticked with an empty date, which finds the policies without one.
        date("StartDate", "保险起期", {{G, u("保险期限"), Day}, {C, u("保险起期"), Day, {}, true}}),
        range("IssuedRange", "出单日期按时间段", "出单日期"),
        range("ReceivedRange", "实收保费按时间段", "实收保费日期"),
        range("SettledRange", "公司结费按时间段", "公司结费日期"),
        range("PaidRange", "费用支付按时间段", "费用支付日期"),
        range("RefundedRange", "公司退费按时间段", "公司退费日期"),
    };
    // The flags are set here rather than in the helpers. StartDate keeps its date field when
    // unticked, and "重置" leaves alone every range except IssuedRange.
    for (auto &q : v) {
        if (q.key == QLatin1String("StartDate")) q.keepsDateUnticked = true;
        if (q.field == F::Range && q.key != QLatin1String("IssuedRange")) q.keptByReset = true;
    }
    return v;
}

} // namespace

const std::vector<QueryCriterion> &queryCriteria()
{
    // Built on the first call; the references handed out stay valid for the rest of the program.
    static const std::vector<QueryCriterion> criteria = build();
    return criteria;
}

const QueryCriterion &queryCriterion(const QString &key)
{
    // A linear search. An unknown key throws logic_error rather than returning an empty criterion.
    for (const auto &q : queryCriteria())
        if (q.key == key) return q;
    throw std::logic_error("no query criterion " + key.toStdString());
}

const QStringList &queryConditionOrder()
{
    // Kind is not in this list: it picks the table and adds no condition, so a Kind entry in the
    // inputs is never looked up.
    static const QStringList order = {
        QStringLiteral("Insured"),      QStringLiteral("PolicyNo"),     QStringLiteral("Premium"),
        QStringLiteral("FeeRatio"),     QStringLiteral("NetPremium"),   QStringLiteral("Subject"),
        QStringLiteral("LoanBank"),     QStringLiteral("Audit"),        QStringLiteral("Source"),
        QStringLiteral("Received"),     QStringLiteral("Settled"),      QStringLiteral("Refunded"),
        QStringLiteral("FeesPaid"),     QStringLiteral("StartDate"),    QStringLiteral("ReceivedDate"),
        QStringLiteral("SettledDate"),  QStringLiteral("RefundDate"),   QStringLiteral("PaidDate"),
        QStringLiteral("IssuedRange"),  QStringLiteral("Vin"),          QStringLiteral("Plate"),
        QStringLiteral("EngineNo"),     QStringLiteral("VehicleKind"),  QStringLiteral("ReceivedRange"),
        QStringLiteral("SettledRange"), QStringLiteral("PaidRange"),    QStringLiteral("RefundedRange"),
    };
    return order;
}

QString queryTableOf(int kindIndex)
{
    // Index 0 is the kind list's empty first item, so it gives "", as does any index out of range.
    switch (kindIndex) {
    case 1: return kMotorTable;
    case 2: return kNonMotorTable;
    case 3: return kMarineTable;
    default: return {};
    }
}

Statement queryStatement(const QString &table, const AppState &st, const QueryInputs &ticked)
{
    // rights(st) comes first, so the user restriction precedes every criterion condition.
    Select q(table);
    q.rights(st);
    for (const QString &key : queryConditionOrder()) {
        const auto it = ticked.constFind(key);
        // Ticked keys that are not in the order list are ignored. By the header, a criterion with
        // no column in this table (Vin in the marine table, say) adds no condition.
        if (it != ticked.cend()) q.where(queryCriterion(key).criterion, *it);
    }
    return q.statement();
}

Statement auditedPoliciesStatement(const QString &table, const AppState &st)
{
    // The same rights restriction, then only rows whose 审核 equals kAudited.
    return Select(table).rights(st).where(QStringLiteral("审核"), Match::Equals, kAudited).statement();
}

Statement allPoliciesStatement(const QString &table, const AppState &st)
{
    return Select(table).rights(st).statement();
}

} // namespace tolvaris
