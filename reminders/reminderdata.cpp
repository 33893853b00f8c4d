#include "reminderdata.h"

#include "appstate.h"
#include "criteria.h"
#include "dataset.h"
#include "engine/dialect.h"
#include "policykind.h"
#include "values.h"

namespace tolvaris {

const QStringList &reminderKinds()
{
    static const QStringList kinds = {kBirthdayReminder, kRenewalReminder, kPremiumReminder};
    return kinds;
}

bool reminderKindHasRange(const QString &kind) { return kind == kRenewalReminder || kind == kPremiumReminder; }

namespace {

// The reminders of alert `a` that the user of `state` sees: his own, and for
// an advanced user those stored before reminders had an owner.
QString reminderOwners(const QString &a, const AppState &state)
{
    return state.IsOrdinaryUser ? QStringLiteral("%1用户=?").arg(a)
                                : QStringLiteral("(%1用户=? or %1用户 is null or %1用户='')").arg(a);
}

// Dated on or before the bound day and not handled yet (older rows read as
// not handled). Mixed-case names are quoted as the schema creates them, so a
// server that folds unquoted names finds them too.
QString dueAndOpen(const QString &a)
{
    return QStringLiteral("%1\"AlertDate\"<=? and (%1\"AlertHandled\" is null or %1\"AlertHandled\"=0)").arg(a);
}

} // namespace

Statement dueRemindersStatement(const AppState &state, const QDate &today)
{
    return {QStringLiteral("Select * from Alert where ") + dueAndOpen({}) + QStringLiteral(" and ")
                + reminderOwners({}, state) + QStringLiteral(" order by \"AlertDate\", id"),
            {dateToStorage(today), state.CurrentUser}};
}

Statement reminderByIdStatement(const QVariant &id)
{
    return Select(kAlertTable).where(QStringLiteral("id"), Match::Equals, id.toString()).statement();
}

void markReminderHandled(Dataset &alerts)
{
    if (!alerts.isActive() || alerts.currentRow() < 0) return;
    alerts.edit();
    alerts.setFlag(kAlertHandled, true);
    alerts.post();
}

Statement dueForRenewalStatement(const QDate &today)
{
    return {QStringLiteral("select * from 车险投保单 where 保险止期<=?"), {dateToStorage(today)}};
}

// ------------------------------------------------------------------ rules

namespace {

// The columns of a rule: on/off and its days.
struct RuleColumns {
    const char *on, *days;
    bool ReminderRules::*flag;
    int ReminderRules::*count;
};
const RuleColumns kRuleColumns[] = {
    {"续保提醒", "续保天数", &ReminderRules::renewal, &ReminderRules::renewalDays},
    {"欠费提醒", "欠费天数", &ReminderRules::arrears, &ReminderRules::arrearsDays},
    {"生日提醒", "生日天数", &ReminderRules::birthday, &ReminderRules::birthdayDays},
};

Statement rulesOf(const QString &user)
{
    return Select(kAlertRulesTable).ownedBy(user).orderBy(QStringLiteral("id")).statement();
}

} // namespace

ReminderRules loadReminderRules(Connection &c, const QString &user)
{
    Dataset q(QStringLiteral("AdoAlertSet"), rulesOf(user));
    q.setConnection(&c);
    q.open();
    ReminderRules r;
    if (q.recordCount() == 0) return r;
    for (const RuleColumns &k : kRuleColumns) {
        r.*k.flag = q.flag(QString::fromUtf8(k.on));
        r.*k.count = int(q.value(QString::fromUtf8(k.days)).toLongLong());
    }
    return r;
}

void saveReminderRules(Connection &c, const QString &user, const ReminderRules &rules)
{
    Dataset q(QStringLiteral("AdoAlertSet"), rulesOf(user));
    q.setConnection(&c);
    q.open();
    if (q.recordCount() == 0) {
        q.append();
        q.setValue(QStringLiteral("用户"), user);
    } else {
        q.edit();
    }
    for (const RuleColumns &k : kRuleColumns) {
        q.setFlag(QString::fromUtf8(k.on), rules.*k.flag);
        q.setValue(QString::fromUtf8(k.days), qint64(rules.*k.count));
    }
    q.post();
}

// --------------------------------------------------------------- worklist

namespace {

// What the worklist needs of a policy kind beyond its facts.
struct PolicySource {
    Kind kind;
    QString phone;    // the phone, an expression over the row (alias p)
    bool hasEnd;      // has a cover period ending on 保险止期
};

const std::vector<PolicySource> &policySources()
{
    static const std::vector<PolicySource> sources = {
        {Kind::Motor, QStringLiteral("coalesce(nullif(p.手机, ''), p.电话总机)"), true},
        // A non-motor policy keeps its customer's phone in its companion
        // customer row, found by the policy number and kind.
        {Kind::NonMotor,
         QStringLiteral("(select k.sj from khgx k where k.baodanhao=p.保单号 and k.xianzhong=? order by k.\"ID\" limit 1)"),
         true},
        // A marine policy has no cover period: it can only be in arrears.
        {Kind::Marine, QStringLiteral("p.联系电话"), false},
    };
    return sources;
}

enum Rank { RenewalRank = 1, ArrearsRank = 2, CollectionRank = 3, BirthdayRank = 4 };

// A statement put together from its parts, each part's text with its bound
// values in text order.
struct Builder {
    QString text;
    QVariantList params;
    Builder &add(const QString &t, const QVariantList &p = {})
    {
        text += t;
        params += p;
        return *this;
    }
};

// The policy `p` of the kind is not paid in full: less received than its
// premium (an empty amount counts as none).
QString owes(Kind kind)
{
    return QStringLiteral("coalesce(p.实收保费, 0)<p.") + kindFacts(kind).premiumColumn;
}

const QString kLive = QStringLiteral(" and (p.\"Flag\" is null or p.\"Flag\"<>1) and (p.注销 is null or p.注销=0)");

// One kind's policies of the user under `rank`; the caller adds the
// condition that picks them.
void policyHead(Builder &b, const PolicySource &s, Rank rank, const QString &reminder, const QString &user)
{
    const KindFacts &k = kindFacts(s.kind);
    const QString end = s.hasEnd ? QStringLiteral("p.保险止期") : QStringLiteral("null");
    const QString premium = QStringLiteral("p.") + k.premiumColumn;
    // Amounts are whole ten-thousandths: the difference is exact.
    const QString owed = QStringLiteral("(case when %1 then %2-coalesce(p.实收保费, 0) end)").arg(owes(s.kind), premium);
    b.add(QStringLiteral("select ? as 提醒, ? as 险种, p.被保险人 as 客户, p.保单号 as 保单号, %1 as 保险止期, "
                         "p.出单日期 as 出单日期, %2 as 保险费, %3 as 欠费金额, ")
              .arg(end, premium, owed),
          {reminder, k.policyKind});
    b.add(s.phone + QStringLiteral(" as 电话"),
          s.kind == Kind::NonMotor ? QVariantList{kKindNonMotor} : QVariantList{});
    b.add(QStringLiteral(", null as 生日, %1 as 排序, %2 as 日期, p.id as %3 from %4 p where p.用户=?")
              .arg(QString::number(rank), rank == ArrearsRank ? QStringLiteral("p.出单日期") : end,
                   kWorklistPolicyId, quoteIdent(k.table)),
          {user});
    b.add(kLive);
}

// A due, unhandled range reminder of `kind` that the user sees covers the
// policy's end date.
void inDueRange(Builder &b, const QString &kind, const AppState &state, const QDate &today)
{
    b.add(QStringLiteral("exists (select * from alert a where a.leibie=? and ") + dueAndOpen(QStringLiteral("a."))
              + QStringLiteral(" and ") + reminderOwners(QStringLiteral("a."), state)
              + QStringLiteral(" and p.保险止期 between a.\"AlertDate\" and a.\"AlertEndDate\")"),
          {kind, dateToStorage(today), state.CurrentUser});
}

// The customers of the user whose next birthday is within `days` of today,
// each once: his customer rows (one per policy) are one customer when name
// and birthday agree, shown from the newest row.
void birthdays(Builder &b, const Dialect &d, bool on, int days, const QString &user, const QDate &today)
{
    // 29 February falls on 28 February in a common year.
    const auto monthDay = [](int year) {
        return QDate::isLeapYear(year) ? QStringLiteral("substr(sr, 6, 5)")
                                       : QStringLiteral("replace(substr(sr, 6, 5), '02-29', '02-28')");
    };
    const int y = today.year();
    // The next birthday as text: this year's when its day is still to come,
    // else next year's. Texts compare as dates do.
    b.add(QStringLiteral(
              "select ?, xianzhong, coalesce(nullif(khjc, ''), zlxr), baodanhao, null, null, null, null, sj, sr, %1, "
              "下次生日, null from (select *, (case when %2>=? then ? || '-' || %2 else ? || '-' || %3 end) as 下次生日 "
              "from khgx where ?<>0 and 用户=? and %4 and sr<>? "
              "and \"ID\" in (select max(\"ID\") from khgx where 用户=? group by coalesce(nullif(khjc, ''), zlxr), sr)) "
              "as customers where 下次生日<=?")
              .arg(QString::number(BirthdayRank), monthDay(y), monthDay(y + 1), d.isDateText(QStringLiteral("sr"))),
          {kBirthdayReminder, today.toString(QStringLiteral("MM-dd")), QString::number(y), QString::number(y + 1),
           on ? 1 : 0, user, kZeroDateText, user, dateToStorage(today.addDays(days))});
}

} // namespace

Statement worklistStatement(const Dialect &d, const ReminderRules &rules, const AppState &state, const QDate &today)
{
    const QString &user = state.CurrentUser;
    QList<Builder> parts;
    for (const PolicySource &s : policySources()) {
        if (!s.hasEnd) continue;
        Builder &b = parts.emplace_back();
        policyHead(b, s, RenewalRank, kRenewalReminder, user);
        b.add(QStringLiteral(" and ((?<>0 and p.保险止期 between ? and ?) or "),
              {rules.renewal ? 1 : 0, dateToStorage(today), dateToStorage(today.addDays(rules.renewalDays))});
        inDueRange(b, kRenewalReminder, state, today);
        b.add(QStringLiteral(")"));
    }
    // Signed more than the days ago and not paid in full: an empty issue
    // date (the zero date) says nothing, nor does an empty premium.
    for (const PolicySource &s : policySources()) {
        Builder &b = parts.emplace_back();
        policyHead(b, s, ArrearsRank, QStringLiteral("欠费提醒"), user);
        b.add(QStringLiteral(" and ?<>0 and p.出单日期>? and p.出单日期<? and ") + owes(s.kind),
              {rules.arrears ? 1 : 0, kZeroDateText, dateToStorage(today.addDays(-rules.arrearsDays))});
    }
    for (const PolicySource &s : policySources()) {
        if (!s.hasEnd) continue;
        Builder &b = parts.emplace_back();
        // Premium collection: only the policies of the range that still owe.
        policyHead(b, s, CollectionRank, kPremiumReminder, user);
        b.add(QStringLiteral(" and ") + owes(s.kind) + QStringLiteral(" and "));
        inDueRange(b, kPremiumReminder, state, today);
    }
    birthdays(parts.emplace_back(), d, rules.birthday, rules.birthdayDays, user, today);

    Builder all;
    for (const Builder &b : parts)
        all.add(all.text.isEmpty() ? b.text : QStringLiteral(" union all ") + b.text, b.params);
    all.add(QStringLiteral(" order by 排序, 日期, 客户"));
    return {all.text, all.params};
}

qint64 worklistCount(Connection &c, const AppState &state, const QDate &today)
{
    return countRows(c, worklistStatement(c.dialect(), loadReminderRules(c, state.CurrentUser), state, today));
}

const QHash<QString, ColType> &worklistColumnTypes()
{
    static const QHash<QString, ColType> types = {
        {QStringLiteral("保险止期"), ColType::Date}, {QStringLiteral("出单日期"), ColType::Date},
        {QStringLiteral("保险费"), ColType::Currency}, {QStringLiteral("欠费金额"), ColType::Currency},
        {QStringLiteral("生日"), ColType::Date},      {QStringLiteral("排序"), ColType::Integer},
        {QStringLiteral("日期"), ColType::Text},      {kWorklistPolicyId, ColType::Integer},
    };
    return types;
}

const QStringList &worklistFields()
{
    static const QStringList fields = {
        QStringLiteral("提醒"),   QStringLiteral("客户"),     QStringLiteral("保单号"), QStringLiteral("保险止期"),
        QStringLiteral("保险费"), QStringLiteral("欠费金额"), QStringLiteral("电话"),   QStringLiteral("出单日期"),
        QStringLiteral("生日"),   QStringLiteral("险种"),
    };
    return fields;
}

} // namespace tolvaris
