/*
 * Declares every table of the database as data, builds the list once, and renders CREATE TABLE,
 * CREATE INDEX and ADD COLUMN statements from it through a Dialect. Small constructors make
 * ColumnDef values, and step appends the columns of one settlement step. The three policy-table
 * builders combine fixed columns, nine steps, a commission step and trailing columns. allTables
 * builds the vector on its first call and returns the same object afterwards, so pointers from
 * findTable and TableDef::column stay valid. Column look-ups go through name hashes, which are
 * rebuilt whenever the column count differs from the count last indexed.
 */
#include "schema.h"

#include "engine/dialect.h"

#include <stdexcept>

namespace tolvaris {

namespace {

// Every table declared here starts with a key column, and TableDef::key relies on that by
// returning columns.front().
ColumnDef key(const char *n) { return {QString::fromUtf8(n), ColType::AutoNumber, 0, {}}; }
// Text defaults to a length of 50; a few columns, such as admin.pass and two alert columns, pass a
// longer one.
ColumnDef txt(const char *n, int len = 50) { return {QString::fromUtf8(n), ColType::Text, len, {}}; }
ColumnDef memo(const char *n) { return {QString::fromUtf8(n), ColType::Memo, 0, {}}; }
// def is copied verbatim into the DEFAULT clause, so it must already be SQL; a null pointer means
// no default.
ColumnDef integer(const char *n, const char *def = nullptr)
{
    return {QString::fromUtf8(n), ColType::Integer, 0, def ? QString::fromUtf8(def) : QString()};
}
ColumnDef yesno(const char *n, const char *def = nullptr)
{
    return {QString::fromUtf8(n), ColType::YesNo, 0, def ? QString::fromUtf8(def) : QString()};
}
ColumnDef date(const char *n) { return {QString::fromUtf8(n), ColType::Date, 0, {}}; }
ColumnDef money(const char *n) { return {QString::fromUtf8(n), ColType::Currency, 0, {}}; }
// An amount the table keeps as text(50).
ColumnDef textAmount(const char *n) { return {QString::fromUtf8(n), ColType::Text, 50, {}, true}; }

// A settlement step: amount, way of payment, date, manual check.
void step(std::vector<ColumnDef> &c, const char *amount, bool withAmount = true, bool amountAsText = false)
{
    // The companion columns are named as the step name plus a suffix. With withAmount false only
    // those three are added, which is how the commission step reuses a money column that the table
    // has already declared.
    const QString a = QString::fromUtf8(amount);
    if (withAmount)
        c.push_back(amountAsText ? textAmount(amount) : ColumnDef{a, ColType::Currency, 0, {}});
    c.push_back({a + QStringLiteral("方式"), ColType::Text, 50, {}});
    c.push_back({a + QStringLiteral("日期"), ColType::Date, 0, {}});
    c.push_back({a + QStringLiteral("人工审核"), ColType::YesNo, 0, {}});
}

// Steps 1 to 9 in the order of the settlement table.
void steps1to9(std::vector<ColumnDef> &c)
{
    // The motor and marine tables share this order. The non-motor table places its general
    // fee-payment step elsewhere, so it lists its steps inline.
    for (const char *s : {"实收保费", "公司结费", "费用支付", "公司退费", "按保费计算的公司退费",
                          "净保费计算的公司退费", "按保费计算的费用支付", "净保费计算的费用支付", "自留1"})
        step(c, s);
}

// Each entry is a single-column index. All three policy tables start from this list, and the motor
// and non-motor tables append their own date columns.
const QStringList kPolicyIndexes = {
    QStringLiteral("保单号"), QStringLiteral("用户"), QStringLiteral("审核"), QStringLiteral("Flag"),
    QStringLiteral("出单日期"), QStringLiteral("实收保费日期"),
    // The query's exact-name lookup and its settlement periods, which the
    // settlement list and the statistics read too.
    QStringLiteral("被保险人"), QStringLiteral("公司结费日期"), QStringLiteral("费用支付日期"),
    QStringLiteral("公司退费日期"),
};

TableDef motorTable()
{
    TableDef t{kMotorTable, {}, {}};
    auto &c = t.columns;
    c = {key("id"), txt("险种"), txt("车辆种类"), txt("保单号"), txt("被保险人"), txt("证件类型"),
         txt("证件号码"), txt("联系人"), txt("电话总机"), txt("手机"), txt("通讯地址"), txt("投被保险人"),
         txt("投证件类型"), txt("投证件号码"), txt("投联系人姓名"), txt("投联系电话"), txt("投通讯地址"),
         txt("行驶证车主"), txt("厂牌车型"), txt("座位"), txt("吨位"), txt("牌照号码"), txt("发动机号"),
         txt("车架号"), txt("行驶区域"), date("初登年月"), txt("使用性质"), txt("所属性质"), txt("防盗装置"),
         txt("停放地点"), date("保险起期"), date("保险止期"), money("新车购置价"), money("保险金额"),
         money("车损保险费"), txt("赔偿限额"), money("三责保险费"), txt("赔付比例"), money("盗抢保额"),
         money("盗抢保险费"), txt("车上赔偿限额"), money("驾驶员"), txt("前排座位"), money("前排保险费"),
         txt("后排座位"), integer("后排保险费"), money("车上人保险费"), txt("玻璃类别"), money("玻璃保险费"),
         money("自燃保险费"), txt("车身赔偿限额"), money("车身保险费"), money("无过错保险费"), txt("不计免赔"),
         money("保险费合计"), txt("业务来源"), txt("净保费比例"), money("净保费"), txt("费用比例"),
         txt("按保费计算的费用比例"), money("按保费计算的费用"), txt("自留比例"), money("自留"),
         txt("按净保费计算的费用比例"), money("按净保费计算的费用"), money("佣金")};
    steps1to9(c);
    step(c, "佣金", false);
    // The full column order is: fixed columns, the nine steps, the commission step without its
    // amount, then these. createTableSql emits the columns in this order.
    c.insert(c.end(), {integer("利润"), txt("备注"), txt("审核"), date("出单日期"), yesno("注销", "0"),
                       txt("注销日期"), txt("注销说明"), txt("用户"), integer("Flag", "0")});
    t.indexes = kPolicyIndexes;
    t.indexes << QStringLiteral("保险止期");
    return t;
}

TableDef marineTable()
{
    TableDef t{kMarineTable, {}, {}};
    auto &c = t.columns;
    c = {key("id"), txt("险种名称"), txt("保单号"), txt("被保险人"), txt("保单流水号"), money("保险金额"),
         txt("保险金额币种"), txt("费率"), money("保费"), txt("保费币种"), date("出单日期"), yesno("发票已出"),
         yesno("发票未出"), txt("业务来源"), txt("联系人"), txt("联系电话"), txt("净保费比例"), money("净保费"),
         txt("费用比例"), txt("按保费计算的费用比例"), money("按保费计算的费用"), txt("自留比例"), money("自留"),
         txt("按净保费计算的费用比例"), money("按净保费计算的费用"), money("佣金")};
    steps1to9(c);
    step(c, "佣金", false);
    // The issue-date column is already among the marine fixed columns, so it is not repeated here,
    // and the shared index on it still resolves.
    c.insert(c.end(), {integer("利润"), txt("备注"), yesno("注销", "0"), txt("注销日期"), txt("注销说明"),
                       txt("用户"), integer("Flag", "0"), txt("审核")});
    t.indexes = kPolicyIndexes;
    return t;
}

TableDef nonMotorTable()
{
    TableDef t{kNonMotorTable, {}, {}};
    auto &c = t.columns;
    c = {key("id"), txt("保单号"), txt("被保险人"), txt("证件类型"), txt("证件号码"), txt("保险住房详细地址"),
         txt("贷款银行"), txt("受益人"), txt("险种"), txt("用户"), date("保险期限"), date("保险止期"),
         money("财产损失保险保险金额"), txt("财产损失保险保险金额大写"), money("还贷保证保险赔偿限额"),
         txt("还贷保证保险赔偿限额大写"), txt("保险年费率"), money("保险费"), txt("保险费大写"), txt("特别约定"),
         date("出单日期"), txt("业务来源"), txt("净保费比例"), money("净保费"), txt("按保费计算的费用比例"),
         money("按保费计算的费用"), txt("自留比例"), textAmount("自留"), txt("按净保费计算的费用比例"),
         money("按净保费计算的费用"), integer("利润")};
    for (const char *s : {"实收保费", "公司结费", "公司退费", "按保费计算的公司退费", "净保费计算的公司退费",
                          "费用支付", "按保费计算的费用支付", "净保费计算的费用支付", "自留1"})
        step(c, s);
    step(c, "佣金", true, true);  // the commission amount is a text column here
    c.insert(c.end(), {txt("审核"), yesno("注销", "0"), txt("注销日期"), txt("注销说明"), integer("Flag", "0"),
                       txt("费用比例"), txt("实收保费支付方式"), date("收费日期"), txt("公司结费支付方式"),
                       date("结费日期"), txt("备注")});
    t.indexes = kPolicyIndexes;
    // Besides the end date, the non-motor table indexes its own fee-date column.
    t.indexes << QStringLiteral("收费日期") << QStringLiteral("保险止期");
    return t;
}

TableDef refTable(const char *name)
{
    // Four lookup tables share this shape, and each indexes only its owner column.
    return {QString::fromUtf8(name), {key("id"), txt("title"), txt("beizhu"), txt("用户")}, {QStringLiteral("用户")}};
}

std::vector<TableDef> buildTables()
{
    std::vector<TableDef> v;
    // pass holds a password hash in its encoded form (under 128 characters).
    v.push_back({QStringLiteral("admin"), {key("id"), txt("name"), txt("pass", 128), txt("quanxian")}, {}});
    // This table indexes both the owner column and the policy-number column.
    v.push_back({QStringLiteral("khgx"),
                 {key("ID"), txt("baodanhao"), txt("xianzhong"), txt("ywly"), txt("khjc"), txt("gsmc"), txt("dwdz"),
                  txt("dwdh"), txt("cz"), txt("wz"), txt("zlxr"), txt("bm"), txt("zw"), txt("ch"), txt("sj"),
                  txt("dzyj"), txt("qq"), txt("xqah"), memo("bz"), txt("clsj"), txt("xb"), yesno("sdkh"), txt("sr"),
                  txt("gszh"), txt("khly"), txt("khlb"), txt("hylb"), txt("用户")},
                 {QStringLiteral("用户"), QStringLiteral("baodanhao")}});
    v.push_back({QStringLiteral("khlb"), {key("id"), txt("name")}, {}});
    v.push_back({QStringLiteral("khly"), {key("id"), txt("title"), txt("beizhu")}, {}});
    for (const char *n : {"ywly", "hylb", "dkyh", "bdlb"}) v.push_back(refTable(n));
    v.push_back({QStringLiteral("rizhi"),
                 {key("id"), txt("riqi"), txt("shijian"), integer("xinqing"), txt("tianqi"), txt("biaoti"),
                  txt("leibie"), memo("neirong"), integer("ParentNodeID"), txt("用户")},
                 {QStringLiteral("用户")}});
    v.push_back({QStringLiteral("rizhileibie"), {key("id"), txt("leibie"), txt("用户")}, {QStringLiteral("用户")}});
    // A reminder's owner and, for one over a range of policy end dates, the
    // range's last day came with version 4; whether the user has dealt with
    // it (it shows from its day until then) with version 6.
    v.push_back({QStringLiteral("alert"),
                 {key("id"), date("AlertDate"), txt("leibie", 255), txt("AlertCaption", 255), memo("Remark"),
                  txt("用户"), date("AlertEndDate"), yesno("AlertHandled", "0")},
                 {QStringLiteral("AlertDate")}});
    // Each user's standing reminder rules: whether each is on and its days.
    v.push_back({QStringLiteral("alertset"),
                 {key("id"), txt("用户"), yesno("续保提醒", "0"), integer("续保天数", "0"), yesno("欠费提醒", "0"),
                  integer("欠费天数", "0"), yesno("生日提醒", "0"), integer("生日天数", "0")},
                 {QStringLiteral("用户")},
                 4});
    // Every table here keeps the default since of 1, except alertset, which passes 4.
    v.push_back(motorTable());
    v.push_back(marineTable());
    v.push_back(nonMotorTable());
    return v;
}

} // namespace

// The returned pointer points into columns and stays valid only while that vector is unchanged.
const ColumnDef *TableDef::column(const QString &n) const
{
    const int i = columnIndex(n);
    return i < 0 ? nullptr : &columns[size_t(i)];
}

int TableDef::columnIndex(const QString &n) const
{
    // The mutable hashes let a const TableDef index itself lazily. Appending columns after a
    // look-up changes the size, and that forces a rebuild.
    if (indexed_ != columns.size()) {
        byName_.clear();
        byFoldedName_.clear();
        // The first of two equal names wins, as a search from the front would find.
        for (size_t i = columns.size(); i-- > 0;) {
            byName_.insert(columns[i].name, int(i));
            byFoldedName_.insert(columns[i].name.toCaseFolded(), int(i));
        }
        indexed_ = columns.size();
    }
    // The exact match is tried first, so a name that differs only in case from another column
    // still finds itself. Otherwise the case-folded look-up returns -1 when the name is absent.
    if (auto it = byName_.constFind(n); it != byName_.cend()) return it.value();
    return byFoldedName_.value(n.toCaseFolded(), -1);
}

const std::vector<TableDef> &allTables()
{
    // This is a function-local static: the language initialises it once, even when first calls run
    // concurrently, and its address never changes.
    static const std::vector<TableDef> tables = buildTables();
    return tables;
}

const TableDef *findTable(const QString &name)
{
    // A linear case-insensitive scan over the fifteen declared tables; it returns the first match.
    for (const auto &t : allTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

QString quoteIdent(const QString &name)
{
    QString q = name;
    // Embedded quotes are doubled, so a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

namespace {

// A column's clause of CREATE TABLE and ADD COLUMN.
QString columnSql(const ColumnDef &c, const Dialect &d)
{
    // Only the type goes to the dialect, and the default text is appended exactly as declared.
    QString s = d.quote(c.name) + QLatin1Char(' ') + d.columnType(c.type);
    if (!c.defaultSql.isEmpty()) s += QLatin1String(" DEFAULT ") + c.defaultSql;
    return s;
}

} // namespace

QString createTableSql(const TableDef &t, const Dialect &d)
{
    QStringList cols;
    for (const auto &c : t.columns) cols << columnSql(c, d);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(d.quote(t.name), cols.join(QLatin1String(", ")));
}

QString indexName(const TableDef &t, const QString &index)
{
    // Commas in a multi-column entry become underscores: entry a,b on table T gives idx_T_a_b.
    return QStringLiteral("idx_%1_%2").arg(t.name, index.split(QLatin1Char(',')).join(QLatin1Char('_')));
}

QString addColumnSql(const TableDef &t, const QString &column, const Dialect &d)
{
    // An undeclared name also throws, so a migration can add only the columns the schema declares.
    const ColumnDef *c = t.column(column);
    // SQLite cannot add a key column to a table.
    if (!c || c->type == ColType::AutoNumber) throw std::logic_error("no column to add: " + column.toStdString());
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(d.quote(t.name), columnSql(*c, d));
}

QStringList createIndexSql(const TableDef &t, const Dialect &d)
{
    QStringList out;
    for (const QString &idx : t.indexes) {
        QStringList quoted;
        // Each name is trimmed before quoting, so the entry "a, b" indexes columns a and b.
        for (const auto &c : idx.split(QLatin1Char(','))) quoted << d.quote(c.trimmed());
        // A migration adds the indexes a file lacks by running them all.
        out << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                   .arg(d.quote(indexName(t, idx)), d.quote(t.name), quoted.join(QLatin1String(", ")));
    }
    return out;
}

} // namespace tolvaris
