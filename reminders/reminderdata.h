#pragma once
// What the reminder windows read and write: the stored reminders of `alert`,
// each user's standing rules ("服务提醒消息定制") and the renewal worklist that
// follows from those rules. No widgets here.
#include "appstate.h"
#include "connection.h"
#include "dataset.h"
#include "lookup.h"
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

// The reminders a user is shown: those due (dated today or earlier) that
// nobody has marked as handled, by date. An ordinary user sees his own; an
// advanced user also those without an owner (stored before reminders had
// one), which only he can list, change or delete.
Statement dueRemindersStatement(const AppState &state, const QDate &today);
// The reminder with key `id`.
Statement reminderByIdStatement(const QVariant &id);
// Marks the current reminder of `alerts` (a dataset over alert) as handled;
// it stays among the dataset's rows. Nothing happens without a current row.
void markReminderHandled(Dataset &alerts);
inline const QString kAlertHandled = QStringLiteral("AlertHandled");
// Every motor policy whose cover ended on or before today, of every user,
// cancelled or not: the renewal count of the reminder window.
Statement dueForRenewalStatement(const QDate &today);

// The standing rules of one user: each on or off, with its days.
struct ReminderRules {
    bool renewal = false;   // "续保提醒": policies ending within renewalDays
    int renewalDays = 0;
    bool arrears = false;   // "欠费提醒": signed more than arrearsDays ago, premium not fully received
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

// The worklist "续保提醒清单" of the user of `state` on `today`, from his rules:
// his live policies of the kinds with a cover period ending from today to
// today + renewal days; his live policies of all three kinds signed more
// than the arrears days ago whose 实收保费 is less than their premium; his
// customers (each once) whose birthday falls within the birthday days from
// today (across the new year; 29 February on 28 February in a common year).
// A rule that is off adds no rows. Besides, each due range reminder he sees
// (see dueRemindersStatement) that is not handled lists his live policies
// ending within its range: "续保提醒" among the renewals, "保费催交" on its
// own. Renewals first, then arrears, premium collection, birthdays, each by
// date. A policy's row carries its key (保单id) and its kind text (险种).
// Spelled for the engine of `d`.
Statement worklistStatement(const Dialect &d, const ReminderRules &rules, const AppState &state, const QDate &today);
// How many rows the user's worklist has today under his saved rules.
qint64 worklistCount(Connection &c, const AppState &state, const QDate &today);
// The worklist's columns and their types, for a report dataset.
const QHash<QString, ColType> &worklistColumnTypes();
// The worklist's column with a policy's key; NULL on a birthday's row.
inline const QString kWorklistPolicyId = QStringLiteral("保单id");
// The columns the worklist shows, in order; each is its own caption.
const QStringList &worklistFields();

} // namespace tolvaris
