// The statements of the stored reminders and the renewal count on every
// engine.
#include "data/engines.h"
#include "reminderdata.h"
#include "values.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// Turns UTF-8 literals into QString.
QString u8(const char *s) { return QString::fromUtf8(s); }

// A fixed today, so stored dates are offsets from a known day.
const QDate kToday(2024, 3, 15);

struct ReminderStatements : test::EngineTest {
    // A reminder `days` from today; `owner` as stored (a null QVariant for none).
    void add(int days, const char *caption, const QVariant &owner = u8("alice"), int handled = 0)
    {
        // The mixed-case columns are quoted so every engine keeps their case.
        db().exec(u8(R"(insert into alert ("AlertDate", leibie, "AlertCaption", 用户, "AlertHandled") )"
                     "values (?, '生日提醒', ?, ?, ?)"),
                  {dateToStorage(kToday.addDays(days)), u8(caption), owner, handled});
    }
    QString captions(Dataset &d)
    {
        QStringList out;
        for (int r = 0; r < d.recordCount(); ++r) out << d.displayText(r, d.columnIndex(u8("AlertCaption")));
        return out.join(u'|');
    }
    static AppState alice(bool ordinary)
    {
        AppState s;
        // The second argument is "0" for an ordinary user and "1" for an advanced one.
        s.logIn(u8("alice"), ordinary ? QStringLiteral("0") : QStringLiteral("1"));
        return s;
    }
};

} // namespace

TEST_P(ReminderStatements, DueRemindersComeByDateUntilHandled)
{
    schemaDb();
    add(0, "今天的");
    add(-30, "上月的");
    add(1, "明天的");
    add(-1, "昨天的");
    add(-30, "上月的第二条");
    add(-2, "别人的", u8("bob"));
    add(-3, "处理过的", u8("alice"), 1);
    add(-4, "无主的", QVariant());
    add(-5, "空主的", u8(""));
    Dataset d(QStringLiteral("AdoAlert"));
    d.setConnection(&db());
    d.reopen(dueRemindersStatement(alice(true), kToday));
    // Only the user's own reminders dated today or earlier and not handled are listed, oldest
    // first. The two from 30 days ago keep their order of insertion.
    EXPECT_EQ(captions(d), u8("上月的|上月的第二条|昨天的|今天的"));
    d.reopen(dueRemindersStatement(alice(false), kToday));
    // An advanced user also gets reminders whose owner is null or empty, but still not another
    // user's.
    EXPECT_EQ(captions(d), u8("上月的|上月的第二条|空主的|无主的|昨天的|今天的"));

    // Marked as handled it stays among the rows until they are read again.
    d.moveTo(2);
    // Row 2 is 空主的. Marking it writes it as handled but leaves the open rows as they are, six of
    // them, until the statement is run again.
    markReminderHandled(d);
    EXPECT_EQ(d.recordCount(), 6);
    d.reopen(dueRemindersStatement(alice(false), kToday));
    EXPECT_EQ(captions(d), u8("上月的|上月的第二条|无主的|昨天的|今天的"));

    const QVariant id = db().scalar(u8(R"(select id from alert where "AlertCaption"=?)"), {u8("明天的")});
    // The lookup by id finds a reminder whatever its date, even one not yet due.
    d.reopen(reminderByIdStatement(id));
    EXPECT_EQ(captions(d), u8("明天的"));
}

TEST_P(ReminderStatements, RenewalCountTakesEveryUsersMotorPoliciesEndedByToday)
{
    schemaDb();
    for (int days : {-1, 0, 1, -400})
        db().exec(u8(R"(insert into 车险投保单 (保险止期, 用户, "Flag") values (?, ?, ?))"),
                  {dateToStorage(kToday.addDays(days)), days ? u8("bob") : u8("alice"), days == -1 ? 1 : 0});
    // Policies ended by today count whoever owns them and whatever their Flag: yesterday's,
    // today's and the one 400 days back make 3.
    EXPECT_EQ(countRows(db(), dueForRenewalStatement(kToday)), 3);
}

TOLVARIS_ON_EVERY_ENGINE(ReminderStatements);
