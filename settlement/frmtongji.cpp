/*
 * Builds one period statistics dialog from the statWindow row chosen by StatKind: a ListWindow
 * tool bar, a second bar with the period, kind selector, 统计 and the cancelled check box, and the
 * non-motor and motor grid pages in a splitter beside a hidden chart pane. The first programmatic
 * show loads both kinds; 统计 and the check box then reopen one kind's dataset for the typed period
 * through runPeriod, which also records the period for the chart. refreshChart draws from the grid
 * on view only while 图表 is checked, and fitWidth widens the fixed-size window for the pane.
 */
#include "frmtongji.h"

#include "chartview.h"
#include "datagrid.h"
#include "fields.h"
#include "listwindow.h"
#include "values.h"

#include <QCheckBox>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace tolvaris {

namespace {

// Titles of the message boxes.
const QString kInfo = QStringLiteral("信息");
const QString kNotice = QStringLiteral("提示");

// Grid pages in the order of the stack: the non-motor grid is on view first.
constexpr Kind kPages[] = {Kind::NonMotor, Kind::Motor};
// Must follow kPages: non-motor is page 0, motor page 1.
int pageOf(Kind k) { return k == Kind::Motor ? 1 : 0; }

QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setContentsMargins(6, 0, 4, 0);
    return l;
}

} // namespace

// def_ is a reference, so the row statWindow() returns must outlive the window.
TFrmTongji::TFrmTongji(const Context &ctx, StatKind kind, QWidget *parent)
    : QDialog(parent), ctx_(ctx), def_(statWindow(kind)), enter_(new EnterChain(this))
{
    setObjectName(def_.className);
    setWindowTitle(def_.caption);
    // Title, system menu and close button only: no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    list = new ListWindow(ctx_, this);
    list->setObjectName(QStringLiteral("listFrame"));
    list->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnExport = list->addToolButton(
        {QStringLiteral("btnExport"), QStringLiteral("导出"), QStringLiteral("导"), QColor(0x2e, 0x7d, 0x6b)},
        [this] { ExportClick(); });
    btnReport = list->addToolButton(
        {QStringLiteral("btnReport"), QStringLiteral("报表"), QStringLiteral("表"), QColor(0x55, 0x55, 0x88)});
    btnChart = list->addToolButton(
        {QStringLiteral("btnChart"), QStringLiteral("图表"), QStringLiteral("图"), QColor(0x7a, 0x4f, 0xa8)});
    // Checkable: its checked state is what refreshChart tests.
    btnChart->setCheckable(true);
    list->addSeparator();
    btnExit = list->addToolButton(
        {QStringLiteral("btnExit"), QStringLiteral("退出"), QStringLiteral("退"), QColor(0x6b, 0x6b, 0x6b)},
        [this] { reject(); });

    // The period, the kind and the command on a second tool bar.
    ToolBar2 = new QToolBar(list);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setMovable(false);
    edtFrom = new DateEdit(ToolBar2);
    edtFrom->setObjectName(QStringLiteral("edtFrom"));
    edtTo = new DateEdit(ToolBar2);
    edtTo->setObjectName(QStringLiteral("edtTo"));
    // Wide enough for "0000-00-00" in the field's font plus 48 pixels.
    for (DateEdit *d : {edtFrom, edtTo}) d->setFixedWidth(d->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
    cbKind = new ComboField(ToolBar2);
    cbKind->setObjectName(QStringLiteral("cbKind"));
    cbKind->setListOnly(true);
    cbKind->addItems(kStatKindItems);
    cbKind->setCurrentIndex(0);
    cbKind->setMinimumWidth(90);
    btnStat = new QToolButton(ToolBar2);
    btnStat->setObjectName(QStringLiteral("btnStat"));
    btnStat->setText(QStringLiteral("统计"));
    btnStat->setToolTip(QStringLiteral("统计"));
    btnStat->setAutoRaise(true);
    chkCancelled = new QCheckBox(QStringLiteral("是否显示注销保单"), ToolBar2);
    chkCancelled->setObjectName(QStringLiteral("chkCancelled"));
    ToolBar2->addWidget(label(def_.periodLabel, QStringLiteral("lblPeriod"), ToolBar2));
    ToolBar2->addWidget(edtFrom);
    ToolBar2->addWidget(label(QStringLiteral("至"), QStringLiteral("lblTo"), ToolBar2));
    ToolBar2->addWidget(edtTo);
    ToolBar2->addWidget(label(QStringLiteral("险种类别："), QStringLiteral("lblKind"), ToolBar2));
    ToolBar2->addWidget(cbKind);
    ToolBar2->addWidget(btnStat);
    ToolBar2->addWidget(chkCancelled);
    list->setPanel(ToolBar2);
    enter_->add(edtFrom, edtTo);
    enter_->add(edtTo, cbKind);

    // Pages are added in kPages order so pageOf() finds them; each kind gets a private dataset.
    for (const Kind k : kPages) {
        const StatGrid &g = def_.grid(k);
        const KindFacts &f = kindFacts(k);
        DataGrid *grid = list->addPage({.objectName = g.objectName,
                                        .dataset = f.newPrivateDataset(ctx_.db(), this),
                                        .columns = g.columns,
                                        .kind = f.policyKind,
                                        .exportStem = g.exportStem});
        grid->setMessageService(&ctx_.messages());
    }
    gridNonMotor = list->grid(pageOf(Kind::NonMotor));
    gridMotor = list->grid(pageOf(Kind::Motor));
    // The non-motor grid is on view first, matching kPages.
    list->showPage(pageOf(Kind::NonMotor));

    // The chart pane beside the grids, off until "图表".
    chart = new StatChartPane(list);
    chart->hide();
    splitter = new QSplitter(Qt::Horizontal, list);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setChildrenCollapsible(false);
    // The returned layout item is deleted; the stack itself moves into the splitter's left side
    // and the chart pane to its right.
    delete list->layout()->replaceWidget(list->stack(), splitter);
    splitter->addWidget(list->stack());
    splitter->addWidget(chart);
    // Extra width goes 3 to 2 between grids and chart.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list);

    connect(btnStat, &QToolButton::clicked, this, [this] { list->run([this] { StatClick(); }); });
    connect(chkCancelled, &QCheckBox::toggled, this, [this] { list->run([this] { CancelledClick(); }); });
    connect(btnChart, &QToolButton::toggled, this, [this](bool on) { list->run([this, on] { ChartToggle(on); }); });
    connect(chart, &StatChartPane::exportRequested, this, [this] { list->run([this] { ChartExportClick(); }); });
    // The period is what the user types first.
    edtFrom->setFocus();
    // Sets the first fixed size, 900 by 600 within the screen; the window is not yet visible, so
    // it is not moved.
    fitWidth(false);
}

// Unbinding first keeps the grids' models from holding datasets that are destroyed with the
// window.
TFrmTongji::~TFrmTongji()
{
    // The grids' models let go of the datasets before either goes.
    gridNonMotor->bind(nullptr);
    gridMotor->bind(nullptr);
}

// currentPage() below 0 is clamped, so with no page the non-motor kind is reported.
Kind TFrmTongji::visibleKind() const { return kPages[std::max(0, list->currentPage())]; }

void TFrmTongji::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first show the program makes; spontaneous shows from the window system do not load
    // again.
    if (!shown_ && !e->spontaneous()) list->run([this] { FormShow(); });
}

// ------------------------------------------------------------ loading

void TFrmTongji::FormShow()
{
    // Set before loading so a failed load is not repeated on a later show.
    shown_ = true;
    try {
        // Both datasets are reopened inside one reload.
        list->reload([this] {
            for (const Kind k : kPages)
                grid(k)->dataset()->reopen(statOpeningStatement(kindFacts(k), *ctx_.state));
        });
    } catch (const std::exception &e) {
        // The waiting window has closed with the load; the user hears only
        // that the list was not made.
        qWarning("%s", e.what());
        ctx_.messages().information(this, kInfo, QStringLiteral("提示：已生成列表，不能二次生成！"));
        return;
    }
    // Reached only after a successful load; from_ and to_ are still invalid, so the titles carry
    // no period.
    refreshChart();
}

QString TFrmTongji::periodDate(const DateEdit *field, const QString &name) const
{
    const QString t = field->text().trimmed();
    // Empty or unreadable text throws ValueError naming the field; a readable date comes back in
    // storage form.
    if (t.isEmpty() || !field->textIsDate()) throw ValueError(invalidDateMessage(name, t));
    return dateToStorage(field->typedDate());
}

void TFrmTongji::runPeriod(const KindFacts &kind, bool withCancelled)
{
    // Both dates are checked before any statement is built, so a bad date leaves the dataset
    // untouched.
    const StatGrid &g = def_.grid(kind.kind);
    const QString from = periodDate(edtFrom, QStringLiteral("时间段起期"));
    const QString to = periodDate(edtTo, QStringLiteral("时间段止期"));
    // Built before the dataset is touched: a refusal leaves its rows.
    const Statement st = statPeriodStatement(g, *ctx_.state, from, to, withCancelled);
    grid(kind.kind)->dataset()->reopen(st);
    list->showPage(pageOf(kind.kind));
    // Parsed only after reopen succeeds, so the chart's period is the one the rows were read for.
    from_ = parseDateText(from);
    to_ = parseDateText(to);
    refreshChart();
}

// ------------------------------------------------------------ commands

void TFrmTongji::StatClick()
{
    // The start date is checked only when a kind is chosen, the end date always, the kind last:
    // with no kind and both dates empty, the user is told about the end date.
    const KindFacts *kind = statKindAt(cbKind->currentIndex());
    if (kind && edtFrom->text().trimmed().isEmpty()) {
        ctx_.messages().information(this, kInfo, QStringLiteral("提示：时间段起期不能为空！"));
        focusField(edtFrom);
        return;
    }
    if (edtTo->text().trimmed().isEmpty()) {
        ctx_.messages().information(this, QStringLiteral("统计提示"), QStringLiteral("提示：时间段止期不能为空！"));
        focusField(edtTo);
        return;
    }
    if (!kind) {
        ctx_.messages().information(this, kInfo, QStringLiteral("提示：险种类别不能为空！"));
        focusField(cbKind);
        return;
    }
    // Cancelled policies stay out whatever the check box shows.
    runPeriod(*kind, false);
}

// Runs on every toggle, on or off, with the check box's present state.
void TFrmTongji::CancelledClick()
{
    const KindFacts *kind = statKindAt(cbKind->currentIndex());
    if (!kind) return;
    // The dates are not checked first: a period that cannot be read leaves
    // the kind's grid empty, and the user is told why.
    Dataset &ds = *grid(kind->kind)->dataset();
    try {
        runPeriod(*kind, chkCancelled->isChecked());
    } catch (const ValueError &) {
        // The kind's grid is emptied, put on view and charted empty before the error is rethrown
        // to the caller.
        ds.close();
        list->showPage(pageOf(kind->kind));
        refreshChart();
        throw;
    }
}

// Exports whichever grid is on view, not the selector's kind.
void TFrmTongji::ExportClick() { list->exportPage(pageOf(visibleKind())); }

void TFrmTongji::ChartToggle(bool on)
{
    chart->setVisible(on);
    fitWidth(on);
    // Drawn only when turned on; the pane hidden keeps its last chart.
    if (on) refreshChart();
}

// The border is fixed: only the chart pane beside the grid widens the
// window, within the screen, and hiding it gives the width back.
void TFrmTongji::fitWidth(bool chartShown)
{
    // Without a screen, a 1280 by 800 area is assumed.
    const QScreen *s = screen();
    const QRect avail = s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
    // With the chart on a 1024 by 768 area the window is 1024 by 600; with it off, 900 by 600.
    setFixedSize(std::min(chartShown ? 1240 : 900, avail.width()), std::min(600, avail.height()));
    // Wider to the right: moved back onto the screen when it left it.
    if (isVisible()) {
        // If the frame's right edge is at 1100 and the area's at 1023, over is 77 and the window
        // moves 77 left, never past the area's left edge.
        const int over = frameGeometry().right() - avail.right();
        if (over > 0) move(std::max(avail.left(), x() - over), y());
    }
}

void TFrmTongji::refreshChart()
{
    if (!btnChart->isChecked()) return;
    const Kind k = visibleKind();
    const StatGrid &g = def_.grid(k);
    // kStatKindItems index 2 names motor and 1 non-motor, followed by the amount column, e.g. "非车险
    // 保险费".
    const QString what = kStatKindItems[k == Kind::Motor ? 2 : 1] + QLatin1Char(' ') + g.amountColumn;
    // from_ and to_ stay invalid until a period has been run, so the titles name a period only
    // then.
    chart->setSeries(chartSeries(*grid(k)->dataset(), g.periodColumn, g.amountColumn, from_, to_), what, from_, to_);
}

void TFrmTongji::ChartExportClick()
{
    const QString name = def_.grid(visibleKind()).exportStem + QStringLiteral("图表.png");
    const QString path =
        ctx_.files().saveFile(this, QStringLiteral("导出图表"), QStringLiteral("PNG图片(*.png)"), name,
                              QStringLiteral("png"));
    // An empty path means the user cancelled.
    if (path.isEmpty()) return;
    // The database path is passed so savePng never writes over it; a non-empty result is shown as
    // an error.
    const QString failure = chart->savePng(path, ctx_.db().path());
    if (!failure.isEmpty()) ctx_.messages().error(this, kNotice, failure);
}

// ------------------------------------------------------------ opening

void openStatisticsWindow(const Context &ctx, QWidget *parent, StatKind kind)
{
    // The switch covers the four kinds; the unique_ptr destroys the dialog once run() returns.
    std::unique_ptr<TFrmTongji> w;
    switch (kind) {
    case StatKind::Business: w = std::make_unique<TFrmBFTongji>(ctx, parent); break;
    case StatKind::Premium: w = std::make_unique<TFrmSjTongji>(ctx, parent); break;
    case StatKind::Settlement: w = std::make_unique<TFrmJztongji>(ctx, parent); break;
    case StatKind::Refund: w = std::make_unique<TFrmTftongji>(ctx, parent); break;
    }
    ctx.modal().run(*w);
}

} // namespace tolvaris
