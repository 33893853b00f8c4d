#include "statistics.h"

#include "criteria.h"
#include "gridcolumns.h"

namespace tolvaris {

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kCount = QStringLiteral("0份");
const QString kTotal = QStringLiteral("合计：0.00");

// "序号", then the fields (a caption after "=": "费用比例=费用比例(%)"),
// the amount summed in `format`.
QList<GridColumn> columns(std::initializer_list<const char *> fields, const QString &amount, const QString &format)
{
    GridColumns g;
    g.rowNumber(kCount);
    for (const char *f : fields) {
        const QStringList parts = u(f).split(QLatin1Char('='));
        g.add({.field = parts[0], .caption = parts.value(1)});
    }
    g.kind({amount}, ColumnKind::Currency).sum(amount, format);
    return g;
}

StatGrid nonMotor(const char *period, const char *amount, std::initializer_list<const char *> fields,
                  const char *exportStem, const QString &format = kTotal)
{
    return {Kind::NonMotor, QStringLiteral("dxDBGridGedai"), u(period), u(amount), columns(fields, u(amount), format),
            u(exportStem)};
}

StatGrid motor(const char *period, const char *amount, std::initializer_list<const char *> fields,
               const char *exportStem)
{
    return {Kind::Motor, QStringLiteral("dxDBGridChexian"), u(period), u(amount), columns(fields, u(amount), kTotal),
            u(exportStem)};
}

std::array<StatWindow, 4> build()
{
    // The non-motor editor keeps the received and settled ways and dates in
    // 实收保费方式/实收保费日期 and 公司结费方式/公司结费日期; the older
    // columns named after them are never written, so the periods and grids
    // read these under the older captions. 交费统计 sums the company
    // settlement and so counts it by its own date.
    // clang-format off
    return {{
        {StatKind::Business, u("TFrmBFTongji"), u("业务统计"), u("本月业务统计"), u("出单日期时间段："),
         nonMotor("出单日期", "保险费",
                  {"保单号", "被保险人", "保险费", "险种", "业务来源", "费用比例=费用比例(%)"},
                  "非车险统计", u("保费合计：0.00")),
         motor("出单日期", "保险费合计",
               {"险种", "车辆种类", "保单号", "被保险人", "保险费合计", "业务来源", "费用比例=费用比例(%)"},
               "车辆统计")},
        {StatKind::Premium, u("TFrmSjTongji"), u("交费统计"), u("公司结费统计"), u("公司结费时间段："),
         nonMotor("公司结费日期", "公司结费",
                  {"险种", "保单号", "被保险人", "公司结费", "公司结费方式=支付方式", "公司结费日期=结费日期"},
                  "非车险交保费清单"),
         motor("公司结费日期", "公司结费",
               {"险种", "车辆种类", "保单号", "被保险人", "公司结费", "公司结费方式=结费方式", "公司结费日期=结费日期"},
               "车险交保费清单")},
        {StatKind::Settlement, u("TFrmJztongji"), u("结费统计"), u("结帐统计"), u("公司结费时间段："),
         nonMotor("实收保费日期", "实收保费",
                  {"险种", "保单号", "被保险人", "实收保费", "实收保费方式=支付方式", "实收保费日期=收费日期"},
                  "非车险结帐清单"),
         motor("实收保费日期", "实收保费",
               {"险种", "车辆种类", "保单号", "被保险人", "实收保费", "实收保费方式=支付方式", "实收保费日期=实收日期"},
               "车辆结帐清单")},
        {StatKind::Refund, u("TFrmTftongji"), u("退费统计"), u("公司退费统计"), u("公司结费时间段："),
         nonMotor("出单日期", "公司退费",
                  {"险种", "保单号", "被保险人", "公司退费", "公司退费方式=退费方式", "公司退费日期=退费日期"},
                  "非车险公司退费清单"),
         motor("出单日期", "公司退费",
               {"险种", "车辆种类", "保单号", "被保险人", "公司退费", "公司退费方式=退费方式", "公司退费日期=退费日期"},
               "车辆公司退费清单")},
    }};
    // clang-format on
}

} // namespace

const std::array<StatWindow, 4> &statWindows()
{
    static const std::array<StatWindow, 4> windows = build();
    return windows;
}

const StatWindow &statWindow(StatKind kind) { return statWindows()[size_t(kind)]; }

const KindFacts *statKindAt(int selectorIndex)
{
    switch (selectorIndex) {
    case 1: return &kindFacts(Kind::NonMotor);
    case 2: return &kindFacts(Kind::Motor);
    default: return nullptr;
    }
}

Statement statOpeningStatement(const KindFacts &kind, const AppState &s)
{
    return Select(kind.table).rights(s).statement();
}

Statement statPeriodStatement(const StatGrid &grid, const AppState &s, const QString &from, const QString &to,
                              bool withCancelled)
{
    Select q(kindFacts(grid.kind).table);
    q.rights(s).where(grid.periodColumn, Match::DateBetween, from, to);
    if (!withCancelled) q.where(QStringLiteral("Flag"), Match::Equals, QStringLiteral("0"));
    return q.statement();
}

} // namespace tolvaris
