#include "chartview.h"

#include "livefile.h"
#include "values.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLegend>
#include <QPieLegendMarker>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>


namespace tolvaris {

namespace {

const QString kFailed = QStringLiteral("导出失败：");
const QString kNoData = QStringLiteral("无数据");
const QColor kBarColor(0x2b, 0x6c, 0xb0);
// Beside its text an axis label needs the axis's padding on both sides and
// the text's own margins.
constexpr qreal kLabelRoom = 16;
// The chart's frame and margins around the plot, besides the value axis;
// around the title.
constexpr qreal kPlotFrame = 28;
constexpr qreal kTitleFrame = 24;
// A slice's label hangs at the end of an arm this share of the radius long,
// starting this far from the slice (as the pie draws it).
constexpr qreal kArm = 0.15;
constexpr qreal kArmGap = 5;
// Margin kept around a slice's label: its text's margins and a little air.
constexpr qreal kSliceLabelPad = 4;

// Drawing needs a number; every amount shown as text stays exact.
qreal yuan(Money m) { return qreal(m.units()) / qreal(Money::kScale); }

QChart *makeChart()
{
    auto *chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    return chart;
}

QChartView *makeView(QChart *chart, const QString &name, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

QGraphicsSimpleTextItem *makeNote(QChart *chart, const QFont &font)
{
    auto *note = new QGraphicsSimpleTextItem(kNoData, chart);
    QFont f = font;
    f.setPointSizeF(f.pointSizeF() + 3);
    note->setFont(f);
    note->setBrush(QColor(0x80, 0x80, 0x80));
    note->setZValue(1000);
    note->hide();
    return note;
}

void centreIn(QGraphicsSimpleTextItem *item, const QRectF &area)
{
    item->setPos(area.center() - item->boundingRect().center());
}

// The fewest decimals (at most four) that write the ticks from `min`, `step`
// apart, exactly, so that no two read alike.
int tickDecimals(qreal min, qreal step)
{
    for (int d = 0; d < 4; ++d) {
        const qreal scale = std::pow(10.0, d);
        const auto whole = [scale](qreal v) {
            return std::abs(v * scale - std::round(v * scale)) < 1e-6 * std::max<qreal>(1, std::abs(v * scale));
        };
        if (whole(min) && whole(step)) return d;
    }
    return 4;
}

// A point `length` away in direction `degrees`, clockwise from twelve
// o'clock, as the pie measures its angles.
QPointF along(qreal degrees, qreal length)
{
    const qreal r = qDegreesToRadians(degrees);
    return {std::sin(r) * length, -std::cos(r) * length};
}

// Where the pie puts a slice's label of size `text` for a pie of `radius`
// around `centre`: at the end of its arm, to the right of it on the right
// half and to the left on the left half.
QRectF sliceLabelRect(const QPieSlice *slice, const QPointF &centre, qreal radius, const QSizeF &text)
{
    const qreal mid = slice->startAngle() + slice->angleSpan() / 2;
    qreal arm = std::fmod(mid, 360.0);
    if (arm < 0) arm += 360;
    // The pie turns arms that would point straight down aside.
    if (arm > 170 && arm < 180) arm = 170;
    if (arm > 180 && arm < 190) arm = 190;
    const QPointF bend = centre + along(mid, radius + kArmGap) + along(arm, radius * kArm);
    return {arm < 180 ? bend.x() : bend.x() - text.width(), bend.y() - text.height(), text.width(), text.height()};
}

} // namespace

StatChartPane::StatChartPane(QWidget *parent)
    : QWidget(parent), barChart_(makeChart()), pieChart_(makeChart())
{
    setObjectName(QStringLiteral("chartPane"));
    textFont_ = font();
    textFont_.setPointSizeF(std::max(7.0, textFont_.pointSizeF() - 1));
    QFont titleFont = font();
    titleFont.setBold(true);
    barChart_->setTitleFont(titleFont);
    pieChart_->setTitleFont(titleFont);
    barChart_->legend()->hide();
    pieChart_->legend()->setAlignment(Qt::AlignRight);
    pieChart_->legend()->setFont(textFont_);
    barView_ = makeView(barChart_, QStringLiteral("chartMonths"), this);
    pieView_ = makeView(pieChart_, QStringLiteral("chartSources"), this);
    barEmpty_ = makeNote(barChart_, font());
    pieEmpty_ = makeNote(pieChart_, font());
    // The texts the charts do not place themselves follow every new layout;
    // the time axis is chosen again when the width changes.
    connect(barChart_, &QChart::plotAreaChanged, this, &StatChartPane::placeBarTexts);
    connect(pieChart_, &QChart::plotAreaChanged, this, &StatChartPane::placePieTexts);
    barView_->installEventFilter(this);
    pieView_->installEventFilter(this);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lblChartSummary"));
    btnExport_ = new QPushButton(QStringLiteral("导出图表"), this);
    btnExport_->setObjectName(QStringLiteral("btnChartExport"));
    connect(btnExport_, &QPushButton::clicked, this, &StatChartPane::exportRequested);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(btnExport_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(barView_, 1);
    layout->addWidget(pieView_, 1);
    layout->addLayout(bottom);
}

StatChartPane::~StatChartPane() = default;

QBarSet *StatChartPane::barSet() const
{
    const auto series = barChart_->series();
    if (series.isEmpty()) return nullptr;
    const auto sets = static_cast<QBarSeries *>(series.first())->barSets();
    return sets.isEmpty() ? nullptr : sets.first();
}

QPieSeries *StatChartPane::pie() const
{
    const auto series = pieChart_->series();
    return series.isEmpty() ? nullptr : static_cast<QPieSeries *>(series.first());
}

bool StatChartPane::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == barView_ || watched == pieView_) && event->type() == QEvent::Resize) {
        if (watched == barView_ && barSet() && fittingStep() != std::pair(step_, angle_)) drawBars();
        retitle();
    }
    return QWidget::eventFilter(watched, event);
}

void StatChartPane::retitle()
{
    const QString per = step_ == ChartStep::Month     ? QStringLiteral("按月合计")
                        : step_ == ChartStep::Quarter ? QStringLiteral("按季合计")
                                                      : QStringLiteral("按年合计");
    const auto title = [this](QChart *chart, const QString &text) {
        if (!from_.isValid() || !to_.isValid()) return chart->setTitle(text);
        // The period after the title while the line fits, else beneath it.
        const QString period = QStringLiteral("%1 至 %2").arg(dateText(from_), dateText(to_));
        const QString line = QStringLiteral("%1（%2）").arg(text, period);
        const bool fits = QFontMetricsF(chart->titleFont()).horizontalAdvance(line) + kTitleFrame <= chart->size().width();
        chart->setTitle(fits ? line : text + QStringLiteral("<br>") + period);
    };
    title(barChart_, what_ + QLatin1Char(' ') + per);
    title(pieChart_, what_ + QStringLiteral(" 业务来源占比"));
}

void StatChartPane::setSeries(const ChartSeries &series, const QString &what, const QDate &from, const QDate &to)
{
    series_ = series;
    what_ = what;
    from_ = from;
    to_ = to;
    drawBars();
    drawPie();
    retitle();

    bool left = false;
    for (const ChartPoint &p : series.bySource) left = left || p.sum < Money();
    QString text = QStringLiteral("%1份  合计：%2").arg(series.rows).arg(series.total.fixedText());
    if (series.unreadable > 0) text += QStringLiteral("（%1个金额无法识别，未计入）").arg(series.unreadable);
    if (left) text += QStringLiteral("（负数金额不在饼图中）");
    summary_->setText(text);
}

std::pair<ChartStep, int> StatChartPane::fittingStep() const
{
    const QFontMetricsF fm(textFont_);
    for (const ChartStep step : {ChartStep::Month, ChartStep::Quarter, ChartStep::Year}) {
        const std::vector<ChartPoint> points = byStep(series_.byMonth, step);
        // The value axis takes the width of its longest label, a round
        // number above the largest sum.
        Money widest;
        for (const ChartPoint &p : points) widest = std::max({widest, p.sum, Money() - p.sum});
        const qreal values = fm.horizontalAdvance(QStringLiteral("-%1").arg(qint64(yuan(widest) * 1.5) + 1));
        const qreal plot = barView_->width() - kPlotFrame - values;
        const qreal slot = plot / qreal(std::max<size_t>(1, points.size()));
        qreal label = 0;
        for (const ChartPoint &p : points) label = std::max(label, fm.horizontalAdvance(p.label));
        if (label + kLabelRoom <= slot) return {step, 0};
        if (fm.height() + kLabelRoom <= slot) return {step, -90};
    }
    return {ChartStep::Year, -90};
}

void StatChartPane::drawBars()
{
    barChart_->removeAllSeries();
    for (QAbstractAxis *a : barChart_->axes()) {
        barChart_->removeAxis(a);
        delete a;
    }
    for (QGraphicsSimpleTextItem *item : amounts_) delete item;
    amounts_.clear();
    barSums_.clear();

    // Nothing to draw: no axis numbered from nothing, only the note.
    const bool empty = std::all_of(series_.byMonth.begin(), series_.byMonth.end(),
                                   [](const ChartPoint &p) { return p.sum.isZero(); });
    std::tie(step_, angle_) = empty ? std::pair(ChartStep::Month, 0) : fittingStep();
    barEmpty_->setVisible(empty);
    if (empty) {
        placeBarTexts();
        return;
    }

    auto *set = new QBarSet(what_);
    set->setColor(kBarColor);
    QStringList labels;
    qreal top = 0, bottom = 0;
    for (const ChartPoint &p : byStep(series_.byMonth, step_)) {
        labels << p.label;
        *set << yuan(p.sum);
        top = std::max(top, yuan(p.sum));
        bottom = std::min(bottom, yuan(p.sum));
        barSums_.push_back(p.sum);
        // Written from the exact sum, as the footer writes it.
        auto *amount = new QGraphicsSimpleTextItem(p.sum.fixedText(), barChart_);
        amount->setFont(textFont_);
        amount->setZValue(1000);
        amount->hide();
        amounts_.push_back(amount);
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    bars->setLabelsVisible(false);
    barChart_->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsFont(textFont_);
    x->setLabelsAngle(angle_);
    auto *y = new QValueAxis;
    y->setLabelsFont(textFont_);
    // Headroom for the amounts written beyond the bars' ends.
    const qreal room = (top - bottom) * 0.12;
    y->setRange(bottom < 0 ? bottom - room : 0, top > 0 ? top + room : 0);
    y->applyNiceNumbers();
    const int ticks = std::max(2, y->tickCount());
    y->setLabelFormat(QStringLiteral("%.%1f").arg(tickDecimals(y->min(), (y->max() - y->min()) / (ticks - 1))));
    barChart_->addAxis(x, Qt::AlignBottom);
    barChart_->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    placeBarTexts();
}

void StatChartPane::placeBarTexts()
{
    const QRectF area = barChart_->plotArea();
    centreIn(barEmpty_, area);
    QAbstractSeries *bars = barChart_->series().value(0);
    if (amounts_.empty() || !bars || !area.isValid()) return;
    // Over the bars while every amount fits its bar's width.
    const qreal slot = area.width() / qreal(amounts_.size());
    qreal widest = 0;
    for (const QGraphicsSimpleTextItem *a : amounts_) widest = std::max(widest, a->boundingRect().width());
    const bool room = widest + 4 <= slot;
    for (size_t i = 0; i < amounts_.size(); ++i) {
        QGraphicsSimpleTextItem *a = amounts_[i];
        a->setVisible(room);
        if (!room) continue;
        const QRectF text = a->boundingRect();
        const QPointF end = barChart_->mapToPosition(QPointF(qreal(i), yuan(barSums_[i])), bars);
        const qreal y = barSums_[i] < Money() ? end.y() + 2 : end.y() - text.height() - 2;
        a->setPos(end.x() - text.width() / 2, std::clamp(y, area.top(), std::max(area.top(), area.bottom() - text.height())));
    }
}

void StatChartPane::drawPie()
{
    pieChart_->removeAllSeries();

    // The share of each source in the positive sums; the smallest are
    // folded into one slice.
    std::vector<const ChartPoint *> positive;
    for (const ChartPoint &p : series_.bySource)
        if (p.sum > Money()) positive.push_back(&p);
    pieEmpty_->setVisible(positive.empty());
    if (positive.empty()) {
        placePieTexts();
        return;
    }
    auto *pie = new QPieSeries;
    const size_t own = positive.size() <= size_t(kMaxSlices) ? positive.size() : size_t(kMaxSlices - 1);
    Money rest;
    for (size_t i = 0; i < positive.size(); ++i) {
        if (i < own) pie->append(positive[i]->label, yuan(positive[i]->sum));
        else rest += positive[i]->sum;
    }
    if (own < positive.size()) pie->append(QStringLiteral("其他"), yuan(rest));
    pieChart_->addSeries(pie);
    // The legend names every slice with its share; the slice itself shows
    // the share alone, which finds room beside the pie far more often.
    for (QLegendMarker *m : pieChart_->legend()->markers(pie)) {
        QPieSlice *s = static_cast<QPieLegendMarker *>(m)->slice();
        const QString share = QStringLiteral("%1%").arg(100 * s->percentage(), 0, 'f', 1);
        m->setLabel(s->label() + QLatin1Char(' ') + share);
        s->setLabel(share);
        s->setLabelFont(textFont_);
        s->setLabelArmLengthFactor(kArm);
    }
    pieChart_->legend()->setFont(textFont_);
    placePieTexts();
}

void StatChartPane::placePieTexts()
{
    const QRectF area = pieChart_->plotArea();
    centreIn(pieEmpty_, area);
    QPieSeries *p = pie();
    if (!p || !area.isValid()) return;
    const QFontMetricsF fm(textFont_);
    const QRectF inside = area.adjusted(1, 1, -1, -1);
    const qreal half = std::min(area.width(), area.height()) / 2;
    // A label shows only whole, inside the plot and clear of the labels of
    // larger slices; without its label a slice has no arm either. The pie
    // takes the size that leaves the most labels room (the largest of equals).
    struct Choice {
        qreal size = 0;
        std::vector<bool> shown;
        int count = -1;
    } best;
    for (qreal size = 0.8; size > 0.34; size -= 0.05) {
        Choice c{size, {}, 0};
        std::vector<QRectF> taken;
        for (const QPieSlice *s : p->slices()) {
            const QSizeF text(fm.horizontalAdvance(s->label()) + 2 * kSliceLabelPad, fm.height() + kSliceLabelPad);
            const QRectF r = sliceLabelRect(s, area.center(), half * size, text);
            const bool fits = inside.contains(r) && std::none_of(taken.begin(), taken.end(),
                                                                 [&r](const QRectF &t) { return t.intersects(r); });
            c.shown.push_back(fits);
            if (fits) {
                taken.push_back(r);
                ++c.count;
            }
        }
        if (c.count > best.count) best = std::move(c);
    }
    p->setPieSize(best.size);
    for (int i = 0; i < p->count(); ++i) p->slices().at(i)->setLabelVisible(best.shown[size_t(i)]);
}

QImage StatChartPane::picture()
{
    // Both charts, one above the other, without the button row.
    QSize size(std::max(barView_->width(), 640), std::max(barView_->height(), 360));
    QImage img(size.width(), size.height() * 2, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    barView_->render(&p, QRectF(0, 0, size.width(), size.height()));
    pieView_->render(&p, QRectF(0, size.height(), size.width(), size.height()));
    return img;
}

QString StatChartPane::savePng(const QString &path, const QString &databasePath)
{
    const QFileInfo target(path);
    // Renaming the picture over the open database would replace the data.
    if (!databasePath.isEmpty() && isDatabaseFile(path, databasePath))
        return kFailed + QStringLiteral("“%1”是本系统正在使用的数据库文件。").arg(QDir::toNativeSeparators(path));
    if (!QFileInfo(target.absolutePath()).isDir())
        return kFailed + QStringLiteral("文件夹“%1”不存在。").arg(QDir::toNativeSeparators(target.absolutePath()));
    if (target.isDir()) return kFailed + QStringLiteral("“%1”是一个文件夹。").arg(QDir::toNativeSeparators(path));
    const QImage img = picture();
    // Written under a temporary name and renamed only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return kFailed + QStringLiteral("无法写入“%1”（%2）。").arg(QDir::toNativeSeparators(path), file.errorString());
    QImageWriter writer(&file, "png");
    if (!writer.write(img)) {
        file.cancelWriting();
        return kFailed + QStringLiteral("无法写入“%1”（%2）。").arg(QDir::toNativeSeparators(path), writer.errorString());
    }
    if (!file.commit())
        return kFailed + QStringLiteral("无法保存为“%1”（%2）。").arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}

} // namespace tolvaris
