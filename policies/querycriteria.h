#pragma once
// What the policy query asks of each policy table: its criteria (the check
// boxes of the criteria panel with their value fields, and the column each
// reads in each table) and the statements it loads into the shared policy
// datasets. No widgets: the window reads the user's input into a
// QueryInputs and gets the statement from here.
#include "criteria.h"

#include <QHash>
#include <QStringList>
#include <vector>

namespace tolvaris {

enum class QueryField {
    Text,          // a line edit
    Kind,          // the policy-kind list ("险种名称"), which picks the table
    PickList,      // a list of fixed items, "" first
    EditableList,  // a list of the user's reference rows that takes any text
    Date,          // one date
    Range,         // two dates, "至" between them
};

struct QueryCriterion {
    QString key;      // names its widgets: "chk" + key, "val" + key, "val" + key + "To"
    QString caption;  // of its check box
    QueryField field;
    QStringList items = {};         // PickList and Kind items
    Criterion criterion = {};       // none for the kind list
    bool keepsDateUnticked = false; // unticking only disables the date
    bool keptByReset = false;       // "重置" leaves it as it is
    QString listTable = {};         // EditableList: the reference table of its items
};

// The criteria in the order of the panel.
const std::vector<QueryCriterion> &queryCriteria();
const QueryCriterion &queryCriterion(const QString &key);  // std::logic_error when unknown
// Keys in the order their conditions join a statement.
const QStringList &queryConditionOrder();

// The policy tables by their place in the kind list (1 motor, 2 non-motor,
// 3 marine); "" for any other index.
QString queryTableOf(int kindIndex);

// What the user gave for every ticked criterion, by key ("模糊" in each input).
using QueryInputs = QHash<QString, CriterionInput>;

// "select * from T where 用户=? (an ordinary user's) and ..." with the
// conditions of the ticked criteria that apply to T, in the condition order.
// Throws ValueError naming the criterion when a value cannot be compared
// with its column (an amount or a date that is none).
Statement queryStatement(const QString &table, const AppState &st, const QueryInputs &ticked);
// The window's opening: the audited policies the user may see.
Statement auditedPoliciesStatement(const QString &table, const AppState &st);
// "显示所有数据": every policy the user may see.
Statement allPoliciesStatement(const QString &table, const AppState &st);

} // namespace tolvaris
