#include "chartview.h"

#include "livefile.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QSaveFile>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>


namespace tolvaris {

namespace {

const QString kFailed = QStringLiteral("导出失败：");
const QColor kBarColor(0x2b, 0x6c, 0xb0);

// Drawing needs a number; every sum shown as text stays exact.
qreal yuan(Money m) { return qreal(m.units()) / qreal(Money::kScale); }

QChartView *makeView(QChart *chart, const QString &name, QWidget *parent)
{
    auto *view = new QChartView(chart, parent);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(320, 220);
    return view;
}

} // namespace

StatChartPane::StatChartPane(QWidget *parent)
    : QWidget(parent), barChart_(new QChart), pieChart_(new QChart)
{
    setObjectName(QStringLiteral("chartPane"));
    barChart_->legend()->hide();
    barChart_->setAnimationOptions(QChart::NoAnimation);
    pieChart_->setAnimationOptions(QChart::NoAnimation);
    pieChart_->legend()->setAlignment(Qt::AlignRight);
    barView_ = makeView(barChart_, QStringLiteral("chartMonths"), this);
    pieView_ = makeView(pieChart_, QStringLiteral("chartSources"), this);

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
    layout->addWidget(barView_, 3);
    layout->addWidget(pieView_, 2);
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

void StatChartPane::setSeries(const ChartSeries &series, const QString &what)
{
    series_ = series;
    barChart_->removeAllSeries();
    for (QAbstractAxis *a : barChart_->axes()) {
        barChart_->removeAxis(a);
        delete a;
    }
    pieChart_->removeAllSeries();

    // Bars: one per month.
    auto *set = new QBarSet(what);
    set->setColor(kBarColor);
    QStringList months;
    qreal top = 0, bottom = 0;
    for (const ChartPoint &p : series.byMonth) {
        months << p.label;
        *set << yuan(p.sum);
        top = std::max(top, yuan(p.sum));
        bottom = std::min(bottom, yuan(p.sum));
    }
    auto *bars = new QBarSeries;
    bars->append(set);
    // Values over the bars while there is room to read them.
    bars->setLabelsVisible(months.size() <= 12);
    bars->setLabelsFormat(QStringLiteral("@value"));
    barChart_->addSeries(bars);
    auto *x = new QBarCategoryAxis;
    x->append(months);
    if (months.size() > 12) {
        // Many months: upright and smaller, so every label keeps its place.
        x->setLabelsAngle(-90);
        QFont f = x->labelsFont();
        f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
        x->setLabelsFont(f);
    }
    auto *y = new QValueAxis;
    y->setRange(bottom, top > bottom ? top : bottom + 1);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%.0f"));
    barChart_->addAxis(x, Qt::AlignBottom);
    barChart_->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    barChart_->setTitle(QStringLiteral("%1 按月合计").arg(what));

    // Pie: the share of each source in the positive sums; the smallest are
    // folded into one slice.
    auto *pie = new QPieSeries;
    std::vector<const ChartPoint *> positive;
    bool left = false;
    for (const ChartPoint &p : series.bySource) {
        if (p.sum > Money()) positive.push_back(&p);
        else left = left || !p.sum.isZero();
    }
    const size_t own = positive.size() <= size_t(kMaxSlices) ? positive.size() : size_t(kMaxSlices - 1);
    Money rest;
    for (size_t i = 0; i < positive.size(); ++i) {
        if (i < own) pie->append(positive[i]->label, yuan(positive[i]->sum));
        else rest += positive[i]->sum;
    }
    if (own < positive.size()) pie->append(QStringLiteral("其他"), yuan(rest));
    for (QPieSlice *s : pie->slices()) s->setLabel(QStringLiteral("%1 %2%").arg(s->label()).arg(100 * s->percentage(), 0, 'f', 1));
    pie->setLabelsVisible(true);
    pieChart_->addSeries(pie);
    pieChart_->setTitle(QStringLiteral("%1 业务来源占比").arg(what));

    QString text = QStringLiteral("%1份  合计：%2").arg(series.rows).arg(series.total.fixedText());
    if (series.unreadable > 0) text += QStringLiteral("（%1个金额无法识别，未计入）").arg(series.unreadable);
    if (left) text += QStringLiteral("（负数金额不在饼图中）");
    summary_->setText(text);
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
