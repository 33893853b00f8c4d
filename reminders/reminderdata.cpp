#include "reminderdata.h"

#include "appstate.h"
#include "criteria.h"
#include "dataset.h"
#include "values.h"

namespace tolvaris {

const QStringList &reminderKinds()
{
    static const QStringList kinds = {kBirthdayReminder, kRenewalReminder, kPremiumReminder};
    return kinds;
}

bool reminderKindHasRange(const QString &kind) { return kind == kRenewalReminder || kind == kPremiumReminder; }

namespace {

// Rows stored before reminders had an owner belong to everybody.
const QString kOwnReminders = QStringLiteral(" and (用户=? or 用户 is null or 用户='')");

} // namespace

Statement todaysRemindersStatement(const QString &user, const QDate &today)
{
    return {QStringLiteral("Select * from Alert where AlertDate=?") + kOwnReminders, {dateToStorage(today), user}};
}

Statement laterRemindersStatement(const QString &user, const QDate &today)
{
    // In the order they were stored, whatever index the engine reads by.
    return {QStringLiteral("Select * from Alert where AlertDate>?") + kOwnReminders + QStringLiteral(" order by id"),
            {dateToStorage(today), user}};
}

Statement dueForRenewalStatement(const QDate &today)
{
    return {QStringLiteral("select * from 车险投保单 where 保险止期<=?"), {dateToStorage(today)}};
}

qint64 countRows(Connection &c, const Statement &st)
{
    return c.scalar(QStringLiteral("select count(*) from (%1)").arg(st.text), st.params).toLongLong();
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

// What differs between the policy tables in the worklist.
struct PolicySource {
    QString table;
    QString kind;       // shown as 险种
    QString premium;    // the premium column
    QString phone;      // the phone, an expression over the row (alias p)
    QString endDate;    // the cover's end column; empty: no cover period
};

const std::vector<PolicySource> &policySources()
{
    static const std::vector<PolicySource> sources = {
        {kMotorTable, kKindMotor, QStringLiteral("保险费合计"), QStringLiteral("coalesce(nullif(p.手机, ''), p.电话总机)"),
         QStringLiteral("保险止期")},
        // A non-motor policy keeps its customer's phone in its companion
        // customer row, found by the policy number and kind.
        {kNonMotorTable, kKindNonMotor, QStringLiteral("保险费"),
         QStringLiteral("(select k.sj from khgx k where k.baodanhao=p.保单号 and k.xianzhong=? order by k.ID limit 1)"),
         QStringLiteral("保险止期")},
        // A marine policy has no cover period: it can only be in arrears.
        {kMarineTable, kKindMarine, QStringLiteral("保费"), QStringLiteral("p.联系电话"), {}},
    };
    return sources;
}

enum Rank { RenewalRank = 1, ArrearsRank = 2, BirthdayRank = 3 };

// Parts of a union with their bound values, in text order.
struct Union {
    QStringList parts;
    QVariantList params;
};

const QString kLive = QStringLiteral(" and (p.Flag is null or p.Flag<>1) and (p.注销 is null or p.注销=0)");

void addPolicyPart(Union &u, const PolicySource &s, Rank rank, bool on, const QString &user, const QString &rule,
                   const QVariantList &ruleParams)
{
    const QString end = s.endDate.isEmpty() ? QStringLiteral("null") : QStringLiteral("p.") + s.endDate;
    const QString dateKey = rank == RenewalRank ? end : QStringLiteral("p.出单日期");
    u.parts << QStringLiteral("select ? as 提醒, ? as 险种, p.被保险人 as 客户, p.保单号 as 保单号, %1 as 保险止期, "
                              "p.出单日期 as 出单日期, p.%2 as 保险费, %3 as 电话, null as 生日, %4 as 排序, %5 as 日期 "
                              "from %6 p where ?<>0 and p.用户=?%7 and %8")
                   .arg(end, s.premium, s.phone, QString::number(rank), dateKey, s.table, kLive, rule);
    u.params << (rank == RenewalRank ? kRenewalReminder : QStringLiteral("欠费提醒")) << s.kind;
    if (s.table == kNonMotorTable) u.params << kKindNonMotor;  // the phone's companion row
    u.params << (on ? 1 : 0) << user;
    u.params += ruleParams;
}

} // namespace

Statement worklistStatement(const ReminderRules &rules, const QString &user, const QDate &today)
{
    Union u;
    for (const PolicySource &s : policySources()) {
        if (s.endDate.isEmpty()) continue;
        addPolicyPart(u, s, RenewalRank, rules.renewal, user, QStringLiteral("p.%1 between ? and ?").arg(s.endDate),
                      {dateToStorage(today), dateToStorage(today.addDays(rules.renewalDays))});
    }
    // Signed more than the days ago: an empty issue date (the zero date) says nothing.
    for (const PolicySource &s : policySources())
        addPolicyPart(u, s, ArrearsRank, rules.arrears, user,
                      QStringLiteral("p.出单日期>? and p.出单日期<? and (p.实收保费=0 or p.实收保费 is null)"),
                      {kZeroDateText, dateToStorage(today.addDays(-rules.arrearsDays))});

    // The next birthday as text: this year's when its day is still to come,
    // else next year's. Texts compare as dates do, 29 February included.
    u.parts << QStringLiteral(
        "select ?, xianzhong, coalesce(nullif(khjc, ''), zlxr), baodanhao, null, null, null, sj, sr, %1, 下次生日 "
        "from (select *, (case when substr(sr, 6, 5)>=? then ? else ? end) || '-' || substr(sr, 6, 5) as 下次生日 "
        "from khgx where ?<>0 and 用户=? and sr glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' and sr<>?) "
        "where 下次生日<=?")
                   .arg(int(BirthdayRank));
    u.params << kBirthdayReminder << today.toString(QStringLiteral("MM-dd")) << QString::number(today.year())
             << QString::number(today.year() + 1) << (rules.birthday ? 1 : 0) << user << kZeroDateText
             << dateToStorage(today.addDays(rules.birthdayDays));

    return {u.parts.join(QStringLiteral(" union all ")) + QStringLiteral(" order by 排序, 日期, 客户"), u.params};
}

qint64 worklistCount(Connection &c, const QString &user, const QDate &today)
{
    return countRows(c, worklistStatement(loadReminderRules(c, user), user, today));
}

const QHash<QString, ColType> &worklistColumnTypes()
{
    static const QHash<QString, ColType> types = {
        {QStringLiteral("保险止期"), ColType::Date}, {QStringLiteral("出单日期"), ColType::Date},
        {QStringLiteral("保险费"), ColType::Currency}, {QStringLiteral("生日"), ColType::Date},
        {QStringLiteral("排序"), ColType::Integer},  {QStringLiteral("日期"), ColType::Text},
    };
    return types;
}

const QStringList &worklistFields()
{
    static const QStringList fields = {
        QStringLiteral("提醒"), QStringLiteral("客户"),     QStringLiteral("保单号"), QStringLiteral("保险止期"),
        QStringLiteral("保险费"), QStringLiteral("电话"), QStringLiteral("出单日期"), QStringLiteral("生日"),
        QStringLiteral("险种"),
    };
    return fields;
}

} // namespace tolvaris
