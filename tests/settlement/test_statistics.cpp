// The four statistics windows against one small fixture of each kind: the
// rows and totals of a period, the messages, the opening load, the export
// names and failures, and the charts drawn from the grid's rows.
#include "customers/session_fixture.h"
#include "settlement_data.h"
#include "chartview.h"
#include "datagrid.h"
#include "fields.h"
#include "frmtongji.h"
#include "listwindow.h"
#include "progress.h"
#include "values.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QFileInfo>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QPieLegendMarker>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

using settlementdata::yuan;

// The six policies of settlement_data.h in a file, with a window open on them.
class StatFixture : public SessionFixture {
public:
    // Each fixture logs alice in, ordinary by default, and puts the six statistics policies in its
    // own database.
    explicit StatFixture(bool ordinary = true) : SessionFixture(QStringLiteral("alice"), ordinary)
    {
        addStatPolicies(db());
    }

    void open(StatKind kind)
    {
        // The new window is built before the old one is released by the assignment, so two windows
        // briefly exist together.
        w = std::make_unique<TFrmTongji>(ctx, kind);
        w->show();
    }
    // Only fills the two date boxes; nothing is counted until Stat is clicked or the box is
    // toggled.
    void period(const char *from, const char *to)
    {
        w->edtFrom->setText(u8(from));
        w->edtTo->setText(u8(to));
    }
    // Index 0 of the selector means that no kind is chosen; the tests also pass 0 directly for
    // that case.
    static int selectorIndex(Kind k) { return k == Kind::Motor ? 2 : 1; }
    void choose(Kind k) { w->cbKind->setCurrentIndex(selectorIndex(k)); }
    // "3份|合计：1300.00": the grid's count and sum footers.
    QString footers(Kind k) const
    {
        const StatGrid &g = w->definition().grid(k);
        // The count footer sits on the RecID column and the sum footer on the grid's amount
        // column, for example "3份" and "合计：1300.00".
        return w->grid(k)->footerText(QStringLiteral("RecID")) + u'|' + w->grid(k)->footerText(g.amountColumn);
    }

    std::unique_ptr<TFrmTongji> w;
};

const Kind kKinds[] = {Kind::NonMotor, Kind::Motor};

QString kindName(Kind k) { return k == Kind::Motor ? QStringLiteral("motor") : QStringLiteral("non-motor"); }

} // namespace

// ------------------------------------------------------------ the periods

TEST(Statistics, PeriodRowsAndTotalsPerWindowKindAndCase)
{
    using Case = StatCase;
    // One database per kind of user; a fresh window for every case.
    for (const bool ordinary : {true, false}) {
        StatFixture f(ordinary);
        for (const StatPeriodRow &r : kStatPeriodRows) {
            // Advanced rows are run only with the advanced user, and every other row only with the
            // ordinary user.
            if ((r.c != Case::Advanced) != ordinary) continue;
            for (const Kind k : kKinds) {
                f.open(r.window);
                f.period("2024-01-01", "2024-03-31");
                f.choose(k);
                // TickedThenStat ticks the box and then clicks Stat. CancelledShown only ticks the
                // box and relies on the box itself to recount. Every other case clicks Stat with
                // the box unticked.
                if (r.c == Case::TickedThenStat) f.w->chkCancelled->setChecked(true);
                if (r.c != Case::CancelledShown) f.w->btnStat->click();
                else f.w->chkCancelled->setChecked(true);
                const std::string where =
                    (statWindow(r.window).className + u' ' + kindName(k) + u' ' + QString::number(int(r.c))).toStdString();
                EXPECT_EQ(f.footers(k), u8(k == Kind::Motor ? r.motorFooters : r.nonMotorFooters)) << where;
                // After a period the grid of the chosen kind must be the one on view.
                EXPECT_EQ(f.w->visibleKind(), k) << where;
                EXPECT_TRUE(f.messages().isEmpty()) << where << f.messages().join(u'/').toStdString();
            }
        }
    }
}

TEST(Statistics, CancelledRowsComeAndGoWithTheBoxAndAreDrawnGreen)
{
    StatFixture f;
    f.open(StatKind::Business);
    f.period("2024-01-01", "2024-03-31");
    f.choose(Kind::NonMotor);
    f.w->chkCancelled->setChecked(true);
    DataGrid *g = f.w->gridNonMotor;
    const Dataset &ds = *g->dataset();
    int cancelled = -1;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.displayText(r, ds.columnIndex(QStringLiteral("保单号"))) == QStringLiteral("P4")) cancelled = r;
    ASSERT_GE(cancelled, 0);
    // The dataset record is turned into the grid model's row through modelRow, because the model's
    // rows need not follow the dataset's order.
    const QModelIndex cell = g->gridModel()->index(g->gridModel()->modelRow(cancelled), 1);
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(192, 220, 192));
    EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    f.w->chkCancelled->setChecked(false);
    // Unticking counts the period again without P4, leaving two policies totalling 1000.00.
    EXPECT_EQ(f.footers(Kind::NonMotor), QStringLiteral("2份|保费合计：1000.00"));
}

TEST(Statistics, PeriodEdgesAreKeptAsTheyCome)
{
    // A start after the end is not refused: nothing lies between.
    StatFixture f;
    f.open(StatKind::Settlement);
    f.period("2024-03-31", "2024-01-01");
    f.choose(Kind::Motor);
    // A start date after the end date gives zero rows and no message.
    f.w->btnStat->click();
    EXPECT_TRUE(f.messages().isEmpty());
    EXPECT_EQ(f.footers(Kind::Motor), QStringLiteral("0份|合计：0.00"));

    // The box does not check the dates: an empty one leaves the kind's grid
    // empty and says why; the other grid keeps its rows.
    const int nonMotorRows = f.w->gridNonMotor->dataset()->recordCount();
    f.w->edtFrom->clear();
    f.w->chkCancelled->setChecked(true);
    EXPECT_FALSE(f.w->gridMotor->dataset()->isActive());
    EXPECT_EQ(f.w->gridMotor->model()->rowCount(), 0);
    EXPECT_EQ(f.w->visibleKind(), Kind::Motor);
    EXPECT_EQ(f.messages(), QStringList{u8("提示|时间段起期：“”不是有效的日期。")});
    EXPECT_EQ(f.w->gridNonMotor->dataset()->recordCount(), nonMotorRows);

    // With no kind chosen the box does nothing.
    f.w->cbKind->setCurrentIndex(0);
    f.w->chkCancelled->setChecked(false);
    EXPECT_EQ(f.messages().size(), 1);
}

TEST(Statistics, MissingInputsAreToldInOrderWithTheFocusOnTheField)
{
    struct Case {
        int kind;
        const char *from, *to;
        const char *message;
        const char *focus;
    } cases[] = {
        {0, "", "", "统计提示|提示：时间段止期不能为空！", "edtTo"},
        {1, "", "", "信息|提示：时间段起期不能为空！", "edtFrom"},
        {2, "2024-01-01", "", "统计提示|提示：时间段止期不能为空！", "edtTo"},
        {0, "", "2024-03-31", "信息|提示：险种类别不能为空！", "cbKind"},
        {0, "2024-01-01", "2024-03-31", "信息|提示：险种类别不能为空！", "cbKind"},
    };
    StatFixture f;
    for (const Case &c : cases) {
        // Messages are cleared for each case, so each case must produce exactly one.
        f.fake.messages.calls.clear();
        f.open(StatKind::Premium);
        // The window is made active so that focusWidget reports the field that the window focused.
        QApplication::setActiveWindow(f.w.get());
        const int before = f.w->gridNonMotor->dataset()->recordCount();
        f.period(c.from, c.to);
        f.w->cbKind->setCurrentIndex(c.kind);
        f.w->btnStat->click();
        EXPECT_EQ(f.messages(), QStringList{u8(c.message)}) << c.kind << c.from << c.to;
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus)) << c.message;
        EXPECT_EQ(f.fake.messages.last()->icon, QMessageBox::Information);
        // A refused Stat runs nothing, so the grid keeps the row count it opened with.
        EXPECT_EQ(f.w->gridNonMotor->dataset()->recordCount(), before);
    }
}

// ------------------------------------------------------------ opening

TEST(Statistics, OpeningShowsEveryPolicyTheUserMaySeeUnderTheWaitingWindow)
{
    for (const bool ordinary : {true, false}) {
        StatFixture f(ordinary);
        f.open(StatKind::Refund);
        // The waiting window must already be closed once the window is open.
        EXPECT_EQ(Fm_Progress(), nullptr);
        EXPECT_EQ(f.w->windowTitle(), QStringLiteral("公司退费统计"));
        EXPECT_EQ(f.w->visibleKind(), Kind::NonMotor);
        // Cancelled ones included; bob's only for an advanced user.
        const QString expected = ordinary ? QStringLiteral("5份") : QStringLiteral("6份");
        EXPECT_EQ(f.w->gridNonMotor->footerText(QStringLiteral("RecID")), expected);
        EXPECT_EQ(f.w->gridMotor->footerText(QStringLiteral("RecID")), expected);
        // The window opens with no kind chosen, no start date and the box unticked.
        EXPECT_EQ(f.w->cbKind->currentIndex(), 0);
        EXPECT_TRUE(f.w->edtFrom->text().isEmpty());
        EXPECT_FALSE(f.w->chkCancelled->isChecked());
        EXPECT_TRUE(f.messages().isEmpty());
    }
}

TEST(Statistics, AFailedOpeningSaysSoAndClosesTheWaitingWindow)
{
    StatFixture f;
    // Dropping the motor table makes the opening's query fail.
    f.exec("drop table 车险投保单");
    f.open(StatKind::Business);
    EXPECT_EQ(Fm_Progress(), nullptr);
    // After the failure the waiting window is gone and no longer blocks input.
    EXPECT_FALSE(ProgressBlocksInput());
    EXPECT_EQ(f.messages(), QStringList{u8("信息|提示：已生成列表，不能二次生成！")});
}

// ------------------------------------------------------------ export

TEST(Statistics, ExportProposesTheKindsNameAndAFailureLeavesNoFile)
{
    // For each window, the first stem is proposed for the non-motor grid and the second for the
    // motor grid.
    const std::map<StatKind, std::pair<const char *, const char *>> names = {
        {StatKind::Business, {"非车险统计", "车辆统计"}},
        {StatKind::Premium, {"非车险交保费清单", "车险交保费清单"}},
        {StatKind::Settlement, {"非车险结帐清单", "车辆结帐清单"}},
        {StatKind::Refund, {"非车险公司退费清单", "车辆公司退费清单"}},
    };
    StatFixture f;
    for (const auto &[window, stems] : names) {
        f.fake.files.calls.clear();
        f.open(window);
        // Both save dialogs return an empty path, which is taken as a cancel and writes nothing.
        f.fake.files.savePaths = {QString(), QString()};  // the user cancels
        // This export comes straight after opening, when the non-motor grid is on view, so the
        // non-motor stem is proposed. The second export comes after choosing motor, so the motor
        // stem is proposed.
        f.w->btnExport->click();
        f.period("2024-01-01", "2024-03-31");
        f.choose(Kind::Motor);
        f.w->btnStat->click();
        f.w->btnExport->click();
        ASSERT_EQ(f.fake.files.calls.size(), 2u);
        EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8(stems.first) + QStringLiteral(".xlsx"));
        EXPECT_EQ(QFileInfo(f.fake.files.calls[1].proposedName).fileName(), u8(stems.second) + QStringLiteral(".xlsx"));
    }

    f.open(StatKind::Business);
    const QString nowhere = f.dir.filePath(QStringLiteral("no-such-folder/车辆统计.xlsx"));
    // The first path lies in a folder that does not exist, so saving fails. The second path is
    // valid.
    f.fake.files.savePaths = {nowhere, f.dir.filePath(QStringLiteral("车辆统计.xlsx"))};
    f.w->btnExport->click();
    ASSERT_EQ(f.fake.messages.calls.size(), 1u);
    EXPECT_TRUE(f.fake.messages.calls[0].text.startsWith(QStringLiteral("导出失败："))) << f.fake.messages.calls[0].text.toStdString();
    // A failed export reports a single error whose text starts with "导出失败：" and leaves no file
    // behind.
    EXPECT_EQ(f.fake.messages.calls[0].kind, ServiceCall::Kind::Error);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    f.w->btnExport->click();
    EXPECT_TRUE(QFileInfo(f.dir.filePath(QStringLiteral("车辆统计.xlsx"))).size() > 0);
    // The successful save writes a non-empty file and adds no message.
    EXPECT_EQ(f.fake.messages.calls.size(), 1u);
}

// ------------------------------------------------------------ charts

// Per window and kind, after a period with the cancelled policies shown to
// an advanced user: the bars are the period's months with the sums SQL
// gives for the same rows, the pie the sums by source, and both add up to
// the footer.
TEST(Statistics, ChartSeriesEqualTheGridsRows)
{
    // The advanced user, with cancelled policies shown, sees every row in the period. That is why
    // the unfiltered SQL below can serve as the reference.
    StatFixture f(false);
    for (const StatWindow &def : statWindows()) {
        for (const Kind k : kKinds) {
            f.open(def.kind);
            f.period("2024-01-01", "2024-03-31");
            f.choose(k);
            f.w->chkCancelled->setChecked(true);
            // The chart pane stays hidden until its button is clicked.
            EXPECT_TRUE(f.w->chart->isHidden());
            f.w->btnChart->click();
            EXPECT_FALSE(f.w->chart->isHidden());
            const std::string where = (def.className + u' ' + kindName(k)).toStdString();

            const StatGrid &g = def.grid(k);
            const QString table = kindFacts(k).table;
            auto sums = [&](const QString &key) {
                // Groups the kind's table by `key` over the same Q1 2024 period and maps each
                // key's text to the summed stored units.
                Query q(f.db(), QStringLiteral("select %1, sum(%2) from %3 where %4 between '2024-01-01' and "
                                               "'2024-03-31' group by 1")
                                    .arg(key, g.amountColumn, table, g.periodColumn));
                std::map<QString, qint64> out;
                while (q.step()) out[q.text(0)] = q.int64(1);
                return out;
            };
            // The first seven characters of the period date give the month, for example
            // "2024-01-15" becomes "2024-01".
            const auto byMonth = sums(QStringLiteral("substr(%1, 1, 7)").arg(g.periodColumn));
            const auto bySource = sums(QStringLiteral("业务来源"));

            const ChartSeries &s = f.w->chart->series();
            QStringList months;
            for (const ChartPoint &p : s.byMonth) {
                months << p.label;
                // A month with no rows in SQL must still appear in the series with a zero sum.
                EXPECT_EQ(p.sum.units(), byMonth.count(p.label) ? byMonth.at(p.label) : 0) << where << p.label.toStdString();
            }
            EXPECT_EQ(months.join(u','), QStringLiteral("2024-01,2024-02,2024-03")) << where;
            ASSERT_EQ(s.bySource.size(), bySource.size()) << where;
            for (const ChartPoint &p : s.bySource) EXPECT_EQ(p.sum.units(), bySource.at(p.label)) << where << p.label.toStdString();
            const QString footer = f.w->grid(k)->footerText(g.amountColumn);
            // The footer's text after the full-width colon must equal the series total in fixed
            // form.
            EXPECT_TRUE(footer.endsWith(u8("：") + s.total.fixedText())) << where << footer.toStdString();
            EXPECT_EQ(s.rows, f.w->grid(k)->dataset()->recordCount()) << where;

            // What is drawn is those sums.
            QBarSet *bars = f.w->chart->barSet();
            ASSERT_NE(bars, nullptr);
            ASSERT_EQ(bars->count(), int(s.byMonth.size()));
            for (int i = 0; i < bars->count(); ++i)
                EXPECT_DOUBLE_EQ(bars->at(i), double(s.byMonth[size_t(i)].sum.units()) / 10000) << where;
            qint64 positive = 0;
            // Only sources with a positive sum get a pie slice.
            for (const ChartPoint &p : s.bySource) positive += p.sum.units() > 0 ? 1 : 0;
            ASSERT_EQ(f.w->chart->pie()->count(), positive) << where;
            // The legend names the slices.
            for (QLegendMarker *m : f.w->chart->pieView()->chart()->legend()->markers(f.w->chart->pie())) {
                const QPieSlice *slice = static_cast<QPieLegendMarker *>(m)->slice();
                // A legend label starts with the source name; the first space-separated word is
                // compared with the SQL keys.
                const QString source = m->label().section(u' ', 0, 0);
                EXPECT_DOUBLE_EQ(slice->value(), double(bySource.at(source)) / 10000) << where << source.toStdString();
            }
        }
    }
}

TEST(Statistics, ChartFollowsTheGridOnViewAndItsRowsWithoutAPeriod)
{
    StatFixture f;
    // P6 gets the date '1899-12-30' and an empty source. The expectations below show these as
    // "无日期" and "未填来源".
    f.exec("update 个贷投保单 set 出单日期='1899-12-30', 业务来源='' where 保单号='P6'");
    f.open(StatKind::Business);
    // A fixed border: the user cannot resize; the chart pane alone widens
    // the window, as far as the screen allows.
    const QSize plain = f.w->size();
    // Equal minimum and maximum sizes mean the user cannot resize the window. This still holds
    // after the chart pane widens it.
    EXPECT_EQ(f.w->minimumSize(), f.w->maximumSize());
    f.w->btnChart->click();
    // Showing the chart widens the window to 1240 pixels, or to the screen's available width if
    // that is smaller.
    EXPECT_EQ(f.w->width(), std::min(1240, f.w->screen()->availableGeometry().width()));
    EXPECT_EQ(f.w->minimumSize(), f.w->maximumSize());
    // The opening rows: their own months, the undated last; no source named.
    const ChartSeries &s = f.w->chart->series();
    QStringList months;
    for (const ChartPoint &p : s.byMonth) months << p.label + u'=' + p.sum.fixedText();
    // Months come in date order with the undated ones last. 2024-03 shows 0.00 because P2's
    // premium is empty.
    EXPECT_EQ(months.join(u','), u8("2023-12=300.00,2024-01=1000.00,2024-02=700.00,2024-03=0.00,无日期=400.00"));
    QStringList sources;
    for (const ChartPoint &p : s.bySource) sources << p.label + u'=' + p.sum.fixedText();
    // Sources come in descending order of their sums, so a source with zero still appears, last.
    EXPECT_EQ(sources.join(u','), u8("直销=2000.00,未填来源=400.00,代理=0.00"));
    EXPECT_EQ(s.total, Money::fromUnits(yuan(2400)));

    // Another kind's period: the chart draws the motor rows.
    f.period("2024-02-01", "2024-02-29");
    f.choose(Kind::Motor);
    f.w->btnStat->click();
    QStringList motor;
    for (const ChartPoint &p : f.w->chart->series().byMonth) motor << p.label + u'=' + p.sum.fixedText();
    // Only one month is listed, with a zero sum, and no rows are counted.
    EXPECT_EQ(motor.join(u','), QStringLiteral("2024-02=0.00"));  // P4 is cancelled, P5 is bob's
    EXPECT_EQ(f.w->chart->series().rows, 0);

    f.w->btnChart->click();
    EXPECT_TRUE(f.w->chart->isHidden());
    // Hiding the chart pane restores the window's size from before the chart was shown.
    EXPECT_EQ(f.w->size(), plain);
}

TEST(Statistics, ChartExportsAsPngOrSaysWhyNot)
{
    StatFixture f;
    f.open(StatKind::Business);
    f.w->btnChart->click();
    const QString good = f.dir.filePath(QStringLiteral("chart.png"));
    const QString nowhere = f.dir.filePath(QStringLiteral("no-such-folder/chart.png"));
    // Three save paths are given: a valid file, a path in a missing folder, and the session's own
    // database file. The test expects the last two to fail.
    f.fake.files.savePaths = {good, nowhere, f.session.path()};
    for (int i = 0; i < 3; ++i) f.w->chart->exportButton()->click();

    ASSERT_EQ(f.fake.files.calls.size(), 3u);
    EXPECT_EQ(QFileInfo(f.fake.files.calls[0].proposedName).fileName(), u8("非车险统计图表.png"));
    EXPECT_EQ(f.fake.files.calls[0].filter, u8("PNG图片(*.png)"));
    const QImage img(good);
    EXPECT_FALSE(img.isNull());
    // The saved image must be at least 640 pixels wide.
    EXPECT_GE(img.width(), 640);
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    const std::vector<ServiceCall> msgs = f.fake.messages.messages();
    ASSERT_EQ(msgs.size(), 2u);
    for (const ServiceCall &m : msgs) {
        EXPECT_EQ(m.kind, ServiceCall::Kind::Error);
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("导出失败："))) << m.text.toStdString();
    }
    // The database is untouched.
    EXPECT_EQ(f.column("select count(*) from 个贷投保单"), QStringLiteral("6"));
}

// ------------------------------------------------------------ what the charts draw

namespace {

// A text a chart view draws, where it lands in the scene.
struct DrawnText {
    QString text;
    QRectF rect;
};

// Every visible, non-empty text of a chart view's scene once the charts
// have laid themselves out (they do so on posted events).
std::vector<DrawnText> drawnTexts(QChartView *view)
{
    // Charts lay themselves out on posted events, so several rounds of event processing run before
    // the scene is read.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    std::vector<DrawnText> out;
    for (QGraphicsItem *item : view->scene()->items()) {
        if (!item->isVisible()) continue;
        QString text;
        if (const auto *t = dynamic_cast<QGraphicsTextItem *>(item)) text = t->toPlainText();
        else if (const auto *st = dynamic_cast<QGraphicsSimpleTextItem *>(item)) text = st->text();
        // Texts made only of whitespace are skipped.
        if (!text.trimmed().isEmpty()) out.push_back({text, item->sceneBoundingRect()});
    }
    return out;
}

// The drawn text equal to `text` lying wholly inside `area`, if any.
const DrawnText *drawnIn(const std::vector<DrawnText> &drawn, const QString &text, const QRectF &area)
{
    // The area is widened by one pixel on each side so that rounding in the scene geometry does
    // not push a text outside it.
    const QRectF within = area.adjusted(-1, -1, 1, 1);
    for (const DrawnText &d : drawn)
        if (d.text == text && within.contains(d.rect)) return &d;
    return nullptr;
}

QRectF sceneRectOf(const QGraphicsWidget *w) { return w->mapRectToScene(w->rect()); }
// The plot area is given in chart coordinates and is mapped into the scene so it can be compared
// with the drawn rects.
QRectF plotAreaOf(const QChart *c) { return c->mapRectToScene(c->plotArea()); }

void addNonMotor(StatFixture &f, const QString &no, qint64 units, const QDate &issued, const QString &source)
{
    // `units` is stored directly in 保险费. The row belongs to alice, with Flag and 注销 both set to 0.
    f.exec("insert into 个贷投保单 (保单号, 保险费, 出单日期, 业务来源, 用户, \"Flag\", 注销) values (?,?,?,?,'alice',0,0)",
           {no, units, dateToStorage(issued), source});
}

// The non-motor statistics of a period with the chart pane on.
void chartOfPeriod(StatFixture &f, const char *from, const char *to)
{
    f.open(StatKind::Business);
    // The chart pane is opened before Stat, so the chart must redraw from the counted rows.
    f.w->btnChart->click();
    f.period(from, to);
    f.choose(Kind::NonMotor);
    f.w->btnStat->click();
}

} // namespace

TEST(Statistics, MonthsSumIntoQuartersAndYearsWithTheUndatedLast)
{
    // Quarters and years add up their months. For example, 2024-11=1 and 2024-12=2 give 2024Q4=3,
    // and 2025 is 4+0+8=12. A month with a zero sum still counts toward its quarter, and the
    // undated entry stays last under every step.
    const auto money = [](qint64 y) { return Money::fromUnits(yuan(y)); };
    const std::vector<ChartPoint> months = {{u8("2024-11"), money(1)}, {u8("2024-12"), money(2)}, {u8("2025-01"), money(4)},
                                            {u8("2025-02"), Money()},   {u8("2025-04"), money(8)}, {kNoDate, money(16)}};
    const auto text = [](const std::vector<ChartPoint> &points) {
        QStringList out;
        for (const ChartPoint &p : points) out << p.label + u'=' + p.sum.plainText();
        return out.join(u',');
    };
    EXPECT_EQ(text(byStep(months, ChartStep::Month)), text(months));
    EXPECT_EQ(text(byStep(months, ChartStep::Quarter)), u8("2024Q4=3,2025Q1=4,2025Q2=8,无日期=16"));
    EXPECT_EQ(text(byStep(months, ChartStep::Year)), u8("2024=3,2025=12,无日期=16"));
    // An empty list of months gives an empty result.
    EXPECT_TRUE(byStep({}, ChartStep::Quarter).empty());
}

// Twenty-six months of eight sources, one of them far smaller than the
// others, at the window's own size.
TEST(Statistics, ALongPeriodOfEightSourcesIsDrawnReadably)
{
    StatFixture f;
    const char *const sources[] = {"直销", "代理", "电话", "网络销售", "银行代理", "经纪公司", "车商", "交叉销售"};
    const qint64 perPolicy[] = {5000, 2000, 1000, 800, 500, 400, 200, 60};
    // Twenty-six months from 2024-05-15 to 2026-06-15, cycling through the eight sources. Adding
    // m*100 units gives each policy a distinct amount, and 交叉销售 is far smaller than the rest.
    for (int m = 0; m < 26; ++m)
        addNonMotor(f, QStringLiteral("L%1").arg(m), yuan(perPolicy[m % 8]) + m * 100, QDate(2024, 5, 15).addMonths(m),
                    u8(sources[m % 8]));
    f.open(StatKind::Business);
    f.w->btnChart->click();
    QChart *bars = f.w->chart->barView()->chart();
    QChart *pie = f.w->chart->pieView()->chart();
    // No period yet: the titles name none.
    EXPECT_FALSE(bars->title().contains(u8(" 至 "))) << bars->title().toStdString();
    f.period("2024-05-01", "2026-06-30");
    f.choose(Kind::NonMotor);
    f.w->btnStat->click();
    for (const QChart *c : {bars, pie}) EXPECT_TRUE(c->title().contains(u8("2024-05-01 至 2026-06-30"))) << c->title().toStdString();

    // Every category of the time axis is drawn whole, and the bars still
    // add up to the footer.
    const std::vector<DrawnText> barTexts = drawnTexts(f.w->chart->barView());
    auto *x = qobject_cast<QBarCategoryAxis *>(bars->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    const QRectF barArea = sceneRectOf(bars);
    // Every category of the time axis must be drawn inside the bar chart, and no drawn text may be
    // cut short with "...".
    for (const QString &c : x->categories()) EXPECT_NE(drawnIn(barTexts, c, barArea), nullptr) << c.toStdString();
    for (const DrawnText &d : barTexts) EXPECT_FALSE(d.text.contains(QStringLiteral("..."))) << d.text.toStdString();
    EXPECT_TRUE(x->categories().first().startsWith(QStringLiteral("2024"))) << x->categories().join(u',').toStdString();
    EXPECT_TRUE(x->categories().last().startsWith(QStringLiteral("2026"))) << x->categories().join(u',').toStdString();
    double drawn = 0;
    for (int i = 0; i < f.w->chart->barSet()->count(); ++i) drawn += f.w->chart->barSet()->at(i);
    // The bar heights, in yuan, must add up to the series total.
    EXPECT_DOUBLE_EQ(drawn, double(f.w->chart->series().total.units()) / 10000);

    // Every slice whose label has a pointer line shows that label, whole and
    // inside the chart; the legend shows all eight sources.
    const std::vector<DrawnText> pieTexts = drawnTexts(f.w->chart->pieView());
    QPieSeries *slices = f.w->chart->pie();
    ASSERT_EQ(slices->count(), 8);
    int labelled = 0;
    for (QPieSlice *s : slices->slices()) {
        // Slices that hide their label are not checked. Those that show a label must draw it whole
        // inside the pie's plot area.
        if (!s->isLabelVisible()) continue;
        ++labelled;
        EXPECT_NE(drawnIn(pieTexts, s->label(), plotAreaOf(pie)), nullptr) << s->label().toStdString();
    }
    // The largest slice, and half of them at least, have the room.
    EXPECT_TRUE(slices->slices().first()->isLabelVisible());
    EXPECT_GE(labelled, 4);
    const QList<QLegendMarker *> markers = pie->legend()->markers();
    ASSERT_EQ(markers.size(), 8);
    const QRectF legendArea = sceneRectOf(pie->legend());
    QStringList named;
    for (const QLegendMarker *m : markers) {
        EXPECT_TRUE(m->isVisible()) << m->label().toStdString();
        EXPECT_NE(drawnIn(pieTexts, m->label(), legendArea), nullptr) << m->label().toStdString();
        // The legend order must match the sources array, which is listed from the largest amount
        // per policy down.
        named << m->label().section(u' ', 0, 0);
    }
    QStringList expected;
    for (const char *s : sources) expected << u8(s);
    EXPECT_EQ(named, expected);  // largest first
    for (const DrawnText &d : pieTexts) EXPECT_FALSE(d.text.contains(QStringLiteral("..."))) << d.text.toStdString();
}

// The amount over each bar reads as the footer does: two decimals, from the
// exact sum.
TEST(Statistics, BarLabelsAreExactAmountsWithTwoDecimals)
{
    struct Case {
        std::vector<qint64> units;  // one policy a month
        std::vector<const char *> labels;
    } const cases[] = {
        {{274255600, 5000, 1000000}, {"27425.56", "0.50", "100.00"}},
        {{5000}, {"0.50"}},
        {{10000050, 1250}, {"1000.01", "0.13"}},  // halves away from zero, as printf of a double does not
    };
    StatFixture f;
    // Each case uses its own year, starting at 2030, so the periods never overlap earlier cases'
    // policies.
    int year = 2030;
    for (const Case &c : cases) {
        for (size_t i = 0; i < c.units.size(); ++i)
            addNonMotor(f, QStringLiteral("B%1-%2").arg(year).arg(i), c.units[i], QDate(year, int(i) + 1, 10), u8("直销"));
        const QByteArray from = QStringLiteral("%1-01-01").arg(year).toUtf8();
        // The period ends on the 28th of the last month, zero-padded. For example, three policies
        // in 2030 give 2030-01-01 to 2030-03-28, which covers each policy's 10th.
        const QByteArray to = QStringLiteral("%1-%2-28").arg(year).arg(c.units.size(), 2, 10, QLatin1Char('0')).toUtf8();
        chartOfPeriod(f, from.constData(), to.constData());
        ++year;
        QStringList expected;
        for (const char *l : c.labels) expected << u8(l);
        const std::string where = expected.join(u',').toStdString();

        // Inside the plot only the amounts are written, left to right.
        QChart *bars = f.w->chart->barView()->chart();
        std::vector<DrawnText> inside;
        std::vector<DrawnText> axis;
        for (const DrawnText &d : drawnTexts(f.w->chart->barView()))
            (plotAreaOf(bars).contains(d.rect.center()) ? inside : axis).push_back(d);
        // Labels are sorted by their left edge, so they compare left to right with the months.
        std::sort(inside.begin(), inside.end(), [](const DrawnText &a, const DrawnText &b) { return a.rect.x() < b.rect.x(); });
        QStringList labels;
        for (const DrawnText &d : inside) labels << d.text;
        EXPECT_EQ(labels, expected) << where;

        // The value axis tells its ticks apart, however small the amounts.
        QStringList ticks;
        for (const DrawnText &d : axis)
            if (d.rect.center().x() < plotAreaOf(bars).left()) ticks << d.text;
        EXPECT_GE(ticks.size(), 2) << where;
        EXPECT_EQ(QSet<QString>(ticks.begin(), ticks.end()).size(), ticks.size()) << ticks.join(u',').toStdString();
    }
}

// Nothing to draw, whether no policy or only zero amounts: each chart says
// "无数据" and writes no numbers beside an empty axis.
TEST(Statistics, AnEmptyPeriodSaysNoData)
{
    const struct {
        const char *from, *to;
        int rows;
    } cases[] = {
        {"2030-01-01", "2030-12-31", 0},
        {"2024-03-31", "2024-03-31", 1},  // P2, whose premium is empty
    };
    // Matches drawn texts that are plain numbers such as "1,000.00" or "-3". No such text may
    // appear when there is nothing to draw.
    const QRegularExpression number(QStringLiteral("^[-+]?[0-9][0-9,]*(\\.[0-9]+)?$"));
    StatFixture f;
    for (const auto &c : cases) {
        chartOfPeriod(f, c.from, c.to);
        EXPECT_EQ(f.w->chart->series().rows, c.rows);
        const QString period = u8(c.from) + u8(" 至 ") + u8(c.to);
        for (QChartView *view : {f.w->chart->barView(), f.w->chart->pieView()}) {
            const std::vector<DrawnText> drawn = drawnTexts(view);
            // Each chart must draw "无数据" inside itself.
            EXPECT_NE(drawnIn(drawn, u8("无数据"), sceneRectOf(view->chart())), nullptr) << view->objectName().toStdString() << c.from;
            for (const DrawnText &d : drawn)
                EXPECT_FALSE(number.match(d.text).hasMatch()) << view->objectName().toStdString() << ' ' << d.text.toStdString() << ' ' << c.from;
            // The title names the period even when that period has no data.
            EXPECT_TRUE(view->chart()->title().contains(period)) << view->chart()->title().toStdString();
        }
    }
}
