#pragma once
// The three policy kinds and what the program knows of each without a
// window: its table, shared dataset, kind column, policy-number length and
// prefix keys, premium column, cancellation letter and place in the policy
// list's kind selector. Windows look a kind up here instead of repeating
// these facts.
#include "appstate.h"
#include "datamodule.h"
#include "schema.h"

#include <QString>
#include <Qt>
#include <array>
#include <vector>

namespace tolvaris {

enum class Kind { Motor, NonMotor, Marine };

// A key that fills the policy-number field with an office's common prefix.
struct PrefixKey {
    int key;          // Qt::Key
    bool keypad;      // only on the numeric keypad; otherwise the key anywhere
    QString prefix;
};

struct KindFacts {
    Kind kind;
    QString policyKind;      // the PolicyKind text: "机动车辆保险"
    QString table;           // 车险投保单
    Dataset TDataModule1::*dataset;
    QString kindColumn;      // where a saved policy keeps its PolicyKind
    int numberLength;        // characters of a whole policy number
    std::vector<PrefixKey> prefixKeys;
    QString premiumColumn;   // the base of every ratio
    QString cancelLetter;    // EditMode of the cancellation dialog
    int selectorIndex;       // position in the policy list's "保险险种："
    QString newItemText;     // the "新增投保单" menus' item: "车险投保单"

    Dataset &datasetIn(TDataModule1 &dm) const { return dm.*dataset; }
    // A dataset over the kind's table that no other window sees, owned by
    // `parent`: for a window that lists policies by statements of its own
    // (statistics, the settlement list) and must leave the shared dataset,
    // its rows and its current row as the user left them.
    Dataset *newPrivateDataset(Connection &c, QObject *parent) const;
    const TableDef &tableDef() const;
    // The prefix for a key pressed in the number field, or "" when it has none.
    QString prefixFor(int key, bool keypad) const;
};

// The kinds in the order of the enum.
const std::array<KindFacts, 3> &policyKinds();
const KindFacts &kindFacts(Kind k);
// nullptr when nothing matches.
const KindFacts *kindByLetter(const QString &editMode);
const KindFacts *kindByPolicyKind(const QString &policyKind);
const KindFacts *kindByTable(const QString &table);  // case-insensitive, as table names are
const KindFacts *kindBySelectorIndex(int index);

// The chosen policy as a confirmation names it: "保单号：… 被保险人：…",
// from the current row of a policy dataset.
QString policyNaming(const Dataset &ds);

// The customer row that the new-policy save of a policy with `number` added:
// the newest khgx row with that number and the kind's text; a null
// QVariant when there is none.
QVariant companionCustomerKey(Connection &c, const KindFacts &kind, const QString &number);
// The customer row with `key` (such as companionCustomerKey's).
Statement customerRowStatement(const QVariant &key);

} // namespace tolvaris
