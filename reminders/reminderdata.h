#pragma once
// What the reminder windows read and write: the stored reminders of `alert`,
// each user's standing rules ("服务提醒消息定制") and the renewal worklist that
// follows from those rules. No widgets here.
#include "connection.h"
#include "schema.h"
#include "statement.h"

#include <QDate>
#include <QHash>
#include <QStringList>

namespace tolvaris {

inline const QString kAlertTable = QStringLiteral("alert");
inline const QString kAlertRulesTable = QStringLiteral("alertset");

// The kinds of a stored reminder (its `leibie`), as the settings window's
// radio buttons name them.
inline const QString kBirthdayReminder = QStringLiteral("生日提醒");
inline const QString kRenewalReminder = QStringLiteral("续保提醒");
inline const QString kPremiumReminder = QStringLiteral("保费催交");
const QStringList &reminderKinds();
// Whether a kind applies to a range of policy end dates (else to one day).
bool reminderKindHasRange(const QString &kind);

// The reminders a user is shown: his own and those without an owner (stored
// before reminders had one). Today's, and those dated after today in the
// order they were stored.
Statement todaysRemindersStatement(const QString &user, const QDate &today);
Statement laterRemindersStatement(const QString &user, const QDate &today);
// Every motor policy whose cover ended on or before today, of every user,
// cancelled or not: the renewal count of the reminder window.
Statement dueForRenewalStatement(const QDate &today);
// The number of rows `st` selects.
qint64 countRows(Connection &c, const Statement &st);

// The standing rules of one user: each on or off, with its days.
struct ReminderRules {
    bool renewal = false;   // "续保提醒": policies ending within renewalDays
    int renewalDays = 0;
    bool arrears = false;   // "欠费提醒": signed more than arrearsDays ago, premium not received
    int arrearsDays = 0;
    bool birthday = false;  // "生日提醒": customers whose birthday is within birthdayDays
    int birthdayDays = 0;

    bool anyOn() const { return renewal || arrears || birthday; }
    bool operator==(const ReminderRules &) const = default;
};

// The user's rules; all off when he has saved none.
ReminderRules loadReminderRules(Connection &c, const QString &user);
// Stores the user's rules (his one row of alertset, added when missing).
void saveReminderRules(Connection &c, const QString &user, const ReminderRules &rules);

// The worklist "续保提醒清单" of `user` on `today`: his live policies of the
// kinds with a cover period ending from today to today + renewal days; his
// live policies of all three kinds signed more than the arrears days ago
// whose 实收保费 is still empty; his customers whose birthday falls within
// the birthday days from today (across the new year). A rule that is off
// adds no rows. Renewals first, then arrears, then birthdays, each by date.
Statement worklistStatement(const ReminderRules &rules, const QString &user, const QDate &today);
// How many rows the user's worklist has today under his saved rules.
qint64 worklistCount(Connection &c, const QString &user, const QDate &today);
// The worklist's columns and their types, for a report dataset.
const QHash<QString, ColType> &worklistColumnTypes();
// The columns the worklist shows, in order; each is its own caption.
const QStringList &worklistFields();

} // namespace tolvaris
