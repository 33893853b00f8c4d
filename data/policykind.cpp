/*
 * Holds one static table of the three policy kinds, built once on first use in the order of Kind.
 * kindFacts indexes that table by enum value, and the kindBy… lookups scan it and return the first
 * matching row or nullptr. The returned references and pointers stay valid for the life of the
 * program. The remaining helpers build datasets and statements from a kind's facts and from the
 * khgx customer table.
 */
#include "policykind.h"

#include "connection.h"
#include "criteria.h"

#include <stdexcept>

namespace tolvaris {

namespace {

std::array<KindFacts, 3> buildKinds()
{
    // keypad defaults to false, so a plain row matches that key anywhere.
    const auto key = [](Qt::Key k, const char *prefix, bool keypad = false) {
        return PrefixKey{k, keypad, QString::fromLatin1(prefix)};
    };
    // Each row in the order of the enum.
    return {{
        {Kind::Motor, kKindMotor, kMotorTable, &TDataModule1::AdoChexian, QStringLiteral("险种"), 20,
         {key(Qt::Key_Down, "21700002203010600")}, QStringLiteral("保险费合计"), QStringLiteral("C"), 1,
         QStringLiteral("车险投保单")},
        {Kind::NonMotor, kKindNonMotor, kNonMotorTable, &TDataModule1::AdoGedai, QStringLiteral("险种"), 19,
         {key(Qt::Key_Up, "2170000170135060"), key(Qt::Key_Down, "2170000220135060"),
          key(Qt::Key_Asterisk, "2171602830135050", true), key(Qt::Key_Minus, "2171602830121050", true),
          key(Qt::Key_Slash, "2170000220121050", true), key(Qt::Key_Plus, "2171602830135050", true)},
         QStringLiteral("保险费"), QStringLiteral("G"), 0, QStringLiteral("非车险投保单")},
        {Kind::Marine, kKindMarine, kMarineTable, &TDataModule1::AdoShuixian, QStringLiteral("险种名称"), 19,
         {key(Qt::Key_Down, "217000022020206")}, QStringLiteral("保费"), QStringLiteral("S"), 2,
         QStringLiteral("水险投保单")},
    }};
}

template <class Pred>
const KindFacts *findKind(Pred pred)
{
    for (const KindFacts &k : policyKinds())
        if (pred(k)) return &k;
    return nullptr;
}

} // namespace

const std::array<KindFacts, 3> &policyKinds()
{
    // A function-local static is initialised on the first call only, so every caller shares the
    // same rows.
    static const std::array<KindFacts, 3> kinds = buildKinds();
    return kinds;
}

// This index is only right while the rows of buildKinds follow the enum's order.
const KindFacts &kindFacts(Kind k) { return policyKinds()[size_t(k)]; }

const KindFacts *kindByLetter(const QString &editMode)
{
    // Exact, case-sensitive match on the cancellation letter.
    return findKind([&](const KindFacts &k) { return k.cancelLetter == editMode; });
}

const KindFacts *kindByPolicyKind(const QString &policyKind)
{
    return findKind([&](const KindFacts &k) { return k.policyKind == policyKind; });
}

const KindFacts *kindByTable(const QString &table)
{
    return findKind([&](const KindFacts &k) { return k.table.compare(table, Qt::CaseInsensitive) == 0; });
}

const KindFacts *kindBySelectorIndex(int index)
{
    return findKind([&](const KindFacts &k) { return k.selectorIndex == index; });
}

const TableDef &KindFacts::tableDef() const
{
    const TableDef *t = findTable(table);
    // A kind whose table is missing from the schema is a programming error, so this throws rather
    // than returning null.
    if (!t) throw std::logic_error("no table for policy kind " + policyKind.toStdString());
    return *t;
}

QString KindFacts::prefixFor(int key, bool keypad) const
{
    // A keypad-only entry matches only when keypad is true. For NonMotor, Key_Minus off the keypad
    // finds nothing and gives "".
    for (const PrefixKey &p : prefixKeys)
        if (p.key == key && (keypad || !p.keypad)) return p.prefix;
    return {};
}

Dataset *KindFacts::newPrivateDataset(Connection &c, QObject *parent) const
{
    // The parent owns the new dataset. Its statement selects every column of the kind's table.
    auto *ds = new Dataset(table, Statement(QStringLiteral("select * from ") + table), parent);
    ds->setConnection(&c);
    return ds;
}

QString policyNaming(const Dataset &ds)
{
    // Reads the dataset's current row, so the caller must position it first.
    return QStringLiteral("保单号：%1  被保险人：%2")
        .arg(ds.text(QStringLiteral("保单号")), ds.text(QStringLiteral("被保险人")));
}

QVariant companionCustomerKey(Connection &c, const KindFacts &kind, const QString &number)
{
    // max over no rows yields SQL NULL, which is why the result can be a null QVariant.
    return c.scalar(QStringLiteral("select max(\"ID\") from khgx where baodanhao=? and xianzhong=?"),
                    {number, kind.policyKind});
}

Statement customerRowStatement(const QVariant &key)
{
    // The key is matched as text through the Equals criterion on the ID column.
    return Select(QStringLiteral("khgx")).where(QStringLiteral("ID"), Match::Equals, key.toString()).statement();
}

} // namespace tolvaris
