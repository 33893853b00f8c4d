#include "statistics.h"

#include "criteria.h"
#include "gridcolumns.h"

namespace tolvaris {

namespace {

QString u(const char *utf8) { return QString::fromUtf8(utf8); }

const QString kCount = QStringLiteral("0份");
const QString kTotal = QStringLiteral("合计：0.00");

// "序号", the fields (a caption after "=": "费用比例=费用比例(%)"), the
// amount summed in `format`.
StatGrid grid(Kind kind, const char *period, const char *amount, std::initializer_list<const char *> fields,
              const char *exportStem, const QString &format = kTotal)
{
    GridColumns g;
    g.rowNumber(kCount).named(fields).kind({u(amount)}, ColumnKind::Currency).sum(u(amount), format);
    return {kind, kind == Kind::Motor ? QStringLiteral("dxDBGridChexian") : QStringLiteral("dxDBGridGedai"), u(period),
            u(amount), g, u(exportStem)};
}

// A settlement amount's list: the policy, the amount, and its way and date
// under their captions.
StatGrid amountGrid(Kind kind, const char *period, const char *amount, const char *wayCaption,
                    const char *dateCaption, const char *exportStem)
{
    const QByteArray a(amount), way = a + "方式=" + wayCaption, date = a + "日期=" + dateCaption;
    if (kind == Kind::Motor)
        return grid(kind, period, amount,
                    {"险种", "车辆种类", "保单号", "被保险人", amount, way.constData(), date.constData()}, exportStem);
    return grid(kind, period, amount, {"险种", "保单号", "被保险人", amount, way.constData(), date.constData()},
                exportStem);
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
         grid(Kind::NonMotor, "出单日期", "保险费",
              {"保单号", "被保险人", "保险费", "险种", "业务来源", "费用比例=费用比例(%)"},
              "非车险统计", u("保费合计：0.00")),
         grid(Kind::Motor, "出单日期", "保险费合计",
              {"险种", "车辆种类", "保单号", "被保险人", "保险费合计", "业务来源", "费用比例=费用比例(%)"},
              "车辆统计")},
        {StatKind::Premium, u("TFrmSjTongji"), u("交费统计"), u("公司结费统计"), u("公司结费时间段："),
         amountGrid(Kind::NonMotor, "公司结费日期", "公司结费", "支付方式", "结费日期", "非车险交保费清单"),
         amountGrid(Kind::Motor, "公司结费日期", "公司结费", "结费方式", "结费日期", "车险交保费清单")},
        {StatKind::Settlement, u("TFrmJztongji"), u("结费统计"), u("结帐统计"), u("公司结费时间段："),
         amountGrid(Kind::NonMotor, "实收保费日期", "实收保费", "支付方式", "收费日期", "非车险结帐清单"),
         amountGrid(Kind::Motor, "实收保费日期", "实收保费", "支付方式", "实收日期", "车辆结帐清单")},
        {StatKind::Refund, u("TFrmTftongji"), u("退费统计"), u("公司退费统计"), u("公司结费时间段："),
         amountGrid(Kind::NonMotor, "出单日期", "公司退费", "退费方式", "退费日期", "非车险公司退费清单"),
         amountGrid(Kind::Motor, "出单日期", "公司退费", "退费方式", "退费日期", "车辆公司退费清单")},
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
