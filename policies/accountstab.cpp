/*
 * Builds and runs the accounts page of a policy editor for three kinds of policy, whose
 * differences come from the AccountsSettings that motor(), marine() or nonMotor() returns. The
 * premium group holds the premium, the issue date, four ratios and the four amounts derived from
 * them through policymath. The settlement group holds ten rows, some with an automatic check that
 * ticks when the row's amount equals a reference amount. Connections made in wireReactions
 * recompute derived amounts as the premium, a ratio or the net premium changes, and re-judge
 * checks as row amounts change. load() fills the widgets from a Dataset in an order that lets the
 * stored amounts win; checkSavable() and save() write them back through column positions cached
 * per dataset layout.
 */
#include "accountstab.h"

#include "dataset.h"
#include "policymath.h"
#include "services.h"
#include "values.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <functional>

namespace tolvaris {

namespace {

// Every caption and column name in this file is a UTF-8 literal passed through here.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// The longest text a text column holds; it bounds the ratio fields and the way combos.
constexpr int kTextColumnLength = 50;

// The automatic check: an indicator whose state follows a rule. A click
// does not toggle it; it sets the box once to what the rule says.
class AutoCheckBox : public QCheckBox {
public:
    AutoCheckBox(const QString &text, std::function<bool()> rule, QWidget *parent)
        : QCheckBox(text, parent), rule_(std::move(rule)) {}

protected:
    // Replaces the toggle, so a click on an unticked box whose rule fails leaves it unticked, and
    // a ticked box whose rule still holds stays ticked.
    void nextCheckState() override { setChecked(rule_()); }

private:
    std::function<bool()> rule_;
};

// A plain holder for one check box. Unticking a box that belongs to no
// button group makes Qt look through every widget under the box's parent
// for exclusive partners; under the settlement group box that is hundreds
// of widgets, on every clear.
QWidget *holderIn(QWidget *parent)
{
    auto *h = new QWidget(parent);
    auto *l = new QHBoxLayout(h);
    l->setContentsMargins(0, 0, 0, 0);
    return h;
}

// Reference of an automatic check: what a settlement row's amount must equal.
enum Ref { NoCheck = -1, RefPremium = -2, RefFeeOnPremium = 1, RefRetained = 2, RefFeeOnNet = 3 };

// caption is what the screen shows. column names the amount's column and is the prefix of the
// row's 方式, 日期 and 人工审核 columns. ref is a Ref: NoCheck for a row without an automatic check,
// RefPremium to compare with the premium, or 1 to 3 as an index into the derived amounts.
struct RowDef {
    const char *caption;
    const char *column;
    int ref;
};

// Screen order of the settlement rows.
const RowDef kRows[] = {
    {"实收保费：", "实收保费", RefPremium},
    {"公司结费：", "公司结费", RefPremium},
    {"公司退费：", "公司退费", NoCheck},
    {"按保费计算的公司退费：", "按保费计算的公司退费", RefFeeOnPremium},
    {"净保费计算的公司退费：", "净保费计算的公司退费", RefFeeOnNet},
    {"费用支付：", "费用支付", NoCheck},
    {"按保费计算的费用支付：", "按保费计算的费用支付", RefFeeOnPremium},
    {"净保费计算的费用支付：", "净保费计算的费用支付", RefFeeOnNet},
    {"自留：", "自留1", RefRetained},
    {"佣金：", "佣金", NoCheck},
};
// Ten rows; rows_, rowRefs_ and needsPremium_ all follow this order.
constexpr int kRowCount = int(std::size(kRows));

// The four arrays run in parallel: index i pairs a ratio with the amount it derives. Index 0 is
// the net premium, which is also the base of formula 3.
const char *const kRatioCaptions[4] = {"净保费比例：", "按保费计算的费用比例：", "自留比例：", "按净保费计算的费用比例："};
const char *const kRatioColumns[4] = {"净保费比例", "按保费计算的费用比例", "自留比例", "按净保费计算的费用比例"};
const char *const kDerivedCaptions[4] = {"净保费：", "按保费计算的费用：", "自留：", "按净保费计算的费用："};
const char *const kDerivedColumns[4] = {"净保费", "按保费计算的费用", "自留", "按净保费计算的费用"};

const QString kIssueDateColumn = QStringLiteral("出单日期");
const QString kProfitColumn = QStringLiteral("利润");

// The non-motor editor loads its settlement rows in its own column order;
// the order matters little (each row's check only reads references loaded
// before it) but follows the table's field map.
const int kNonMotorRowLoadOrder[kRowCount] = {9, 8, 0, 1, 5, 6, 7, 2, 3, 4};
// The other kinds load rows in screen order.
const int kScreenRowOrder[kRowCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Drops the full-width colon so a caption can name its field in messages, e.g. "保险费：" gives "保险费".
QString fieldName(const QString &caption)
{
    QString n = caption;
    if (n.endsWith(u'：')) n.chop(1);
    return n;
}

const QString kTitle = QStringLiteral("提示");

// Red while ticked. Otherwise each group and role takes the parent's colour again, so an unticked
// box matches its neighbours instead of keeping the red.
void paintCaption(QCheckBox *box, bool red)
{
    QPalette pal = box->palette();
    const QPalette base = box->parentWidget() ? box->parentWidget()->palette() : QPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::WindowText, QPalette::ButtonText}) {
            pal.setColor(group, role, red ? QColor(Qt::red) : base.color(group, role));
        }
    }
    box->setPalette(pal);
}

} // namespace

// ---------------------------------------------------------------- settings

AccountsSettings AccountsSettings::motor()
{
    // Motor keeps its premium in 保险费合计, lets it be typed and saves it, shows and loads the issue
    // date, recomputes fee-on-net when the net premium changes, and limits the ways to the list in
    // new mode. Fields not named here keep the struct's own defaults.
    return {
        .kind = Kind::Motor,
        .premiumColumn = s("保险费合计"),
        .premiumEditable = true,
        .premiumSaved = true,
        .issueDate = IssueDate::Shown,
        .netChangeRecomputes = true,
        .waysListOnlyInNewMode = true,
    };
}

AccountsSettings AccountsSettings::marine()
{
    // Marine takes its premium from 保费, hides the issue date and lets the derived amounts be
    // typed.
    return {
        .kind = Kind::Marine,
        .premiumColumn = s("保费"),
        .issueDate = IssueDate::Hidden,
        .derivedEditable = true,
    };
}

AccountsSettings AccountsSettings::nonMotor()
{
    // Non-motor mirrors the policy page's issue date, empties a derived amount when its ratio is
    // emptied, empties the profit on clear(), and reports no refusal from a recomputation.
    return {
        .kind = Kind::NonMotor,
        .premiumColumn = s("保险费"),
        .premiumEditable = true,
        .issueDate = IssueDate::Mirrored,
        .emptiedRatioEmpties = true,
        .clearEmptiesProfit = true,
        .quietReactions = true,
    };
}

// ------------------------------------------------------------------ build

AccountsTab::AccountsTab(const AccountsSettings &settings, QWidget *parent) : QWidget(parent), s_(settings)
{
    setObjectName(QStringLiteral("tabAccounts"));

    auto *premiumBox = new QGroupBox(this);
    premiumBox->setObjectName(QStringLiteral("grpPremium"));
    auto *settlementBox = new QGroupBox(this);
    settlementBox->setObjectName(QStringLiteral("grpSettlement"));
    buildPremiumGroup(premiumBox);
    buildSettlementGroup(settlementBox);

    // Profit is registered like the other fields, so field() and caption() find it under 利润.
    profit_ = new QLineEdit(this);
    profit_->setObjectName(QStringLiteral("edProfit"));
    profit_->setFixedWidth(100);
    byColumn_.insert(kProfitColumn, profit_);
    auto *profitLabel = new QLabel(s("利润"), this);
    profitLabel->setBuddy(profit_);
    captions_.insert(kProfitColumn, profitLabel);

    auto *groups = new QHBoxLayout;
    groups->setSpacing(8);
    groups->addWidget(premiumBox, 0);
    groups->addWidget(settlementBox, 1);

    auto *profitRow = new QHBoxLayout;
    profitRow->setContentsMargins(10, 0, 0, 0);
    profitRow->addWidget(profitLabel);
    profitRow->addWidget(profit_);
    profitRow->addStretch(1);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(6);
    lay->addLayout(groups);
    lay->addLayout(profitRow);
    lay->addStretch(1);

    // The connections need both groups built first. setModifyMode(false) starts the tab in new
    // mode, which makes the motor ways list-only.
    wireReactions();
    setModifyMode(false);

    // Each row's date field is named by its caption plus 时间 in refusals.
    watchRefusals(premium_, s("保险费"));
    watchRefusals(issueDate_, s("出单日期"));
    for (int i = 0; i < 4; ++i) watchRefusals(derived_[i], fieldName(s(kDerivedCaptions[i])));
    for (const Row &r : rows_) {
        watchRefusals(r.amount, fieldName(r.caption));
        watchRefusals(r.date, fieldName(r.caption) + s("时间"));
    }
}

void AccountsTab::setMessageService(MessageService *messages) { messages_ = messages; }

void AccountsTab::tell(const QString &message) const
{
    // information() takes a non-const parent widget.
    if (messages_) messages_->information(const_cast<AccountsTab *>(this), kTitle, message);
    else qWarning("%s", qPrintable(message));
}

void AccountsTab::watchRefusals(AmountEdit *amount, const QString &name)
{
    connect(amount, &AmountEdit::inputRefused, this, [this, name](const QString &t) { tell(amountInputRefusal(name, t)); });
}

void AccountsTab::watchRefusals(DateEdit *date, const QString &name)
{
    connect(date, &DateEdit::invalidDate, this, [this, name](const QString &t) { tell(invalidDateMessage(name, t)); });
}

AccountsTab::~AccountsTab() = default;

void AccountsTab::buildPremiumGroup(QWidget *box)
{
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(9);
    int r = 0;
    issueDate_ = new DateEdit(box);
    issueDate_->setObjectName(QStringLiteral("edIssueDate"));
    // One width for the column, wide enough for a date and its button.
    const int fieldWidth = std::max(100, issueDate_->minimumWidth());
    // Registers the field under its column in byColumn_ and captions_, fixes its width, and lays
    // label, field and an optional % sign on the next grid row.
    auto addRow = [&](const QString &caption, const QString &column, QWidget *w, bool percent) {
        auto *label = new QLabel(caption, box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(w);
        captions_.insert(column, label);
        byColumn_.insert(column, w);
        w->setFixedWidth(fieldWidth);
        grid->addWidget(label, r, 0);
        grid->addWidget(w, r, 1);
        if (percent) grid->addWidget(new QLabel(QStringLiteral("%"), box), r, 2);
        ++r;
        return label;
    };

    premium_ = new AmountEdit(box);
    premium_->setObjectName(QStringLiteral("edPremium"));
    premium_->setEnabled(s_.premiumEditable);
    addRow(s("保险费："), s_.premiumColumn, premium_, false);

    QLabel *dateLabel = addRow(s("出单日期："), kIssueDateColumn, issueDate_, false);
    // A hidden issue date is still created and registered, only not shown.
    if (s_.issueDate == AccountsSettings::IssueDate::Hidden) {
        dateLabel->hide();
        issueDate_->hide();
    }

    for (int i = 0; i < 4; ++i) {
        ratios_[i] = new QLineEdit(box);
        ratios_[i]->setObjectName(QStringLiteral("edRatio%1").arg(i + 1));
        ratios_[i]->setMaxLength(kTextColumnLength);
        installNumericFilter(ratios_[i]);
        addRow(s(kRatioCaptions[i]), s(kRatioColumns[i]), ratios_[i], true);

        derived_[i] = new AmountEdit(box);
        derived_[i]->setObjectName(QStringLiteral("edDerived%1").arg(i + 1));
        // The derived amounts can only be typed into when the settings allow it, as marine's do.
        derived_[i]->setReadOnly(!s_.derivedEditable);
        addRow(s(kDerivedCaptions[i]), s(kDerivedColumns[i]), derived_[i], false);
    }
    // The stretch below the last row keeps the rows at the top of the box.
    grid->setRowStretch(r, 1);
}

void AccountsTab::buildSettlementGroup(QWidget *box)
{
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(9);
    // The first, empty item lets a row have no way chosen.
    const QStringList ways = {QString(), s("现金"), s("支票"), s("转账"), s("抵转")};

    rows_.reserve(kRowCount);
    for (int r = 0; r < kRowCount; ++r) {
        const RowDef &d = kRows[r];
        const QString col = s(d.column);
        Row row;
        row.caption = s(d.caption);
        row.amountColumn = col;

        row.amount = new AmountEdit(box);
        row.amount->setObjectName(QStringLiteral("edAmount_") + col);
        row.amount->setFixedWidth(90);

        row.way = new ComboField(box);
        row.way->setObjectName(QStringLiteral("cbWay_") + col);
        row.way->setItems(ways);
        row.way->setMaxTextLength(kTextColumnLength);
        row.way->setMinimumContentsLength(3);

        row.date = new DateEdit(box);
        row.date->setObjectName(QStringLiteral("edDate_") + col);

        // Each check box gets its own holder, as holderIn explains.
        QWidget *manualHolder = holderIn(box);
        row.manual = new QCheckBox(s("人工审核"), manualHolder);
        row.manual->setObjectName(QStringLiteral("chkManual_") + col);
        manualHolder->layout()->addWidget(row.manual);

        row.automatic = nullptr;
        QWidget *automaticHolder = nullptr;
        if (d.ref != NoCheck) {
            automaticHolder = holderIn(box);
            // The rule is captured by row index and judged at click time through ruleHolds(r).
            row.automatic = new AutoCheckBox(s("自动审核"), [this, r] { return ruleHolds(r); }, automaticHolder);
            row.automatic->setObjectName(QStringLiteral("chkAuto_") + col);
            automaticHolder->layout()->addWidget(row.automatic);
        }

        auto *label = new QLabel(row.caption, box);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(row.amount);
        captions_.insert(col, label);
        // A row fills four columns: the amount under its own name, the others under that name plus
        // a suffix. The automatic check has no column and is never saved.
        byColumn_.insert(col, row.amount);
        byColumn_.insert(col + s("方式"), row.way);
        byColumn_.insert(col + s("日期"), row.date);
        byColumn_.insert(col + s("人工审核"), row.manual);

        grid->addWidget(label, r, 0);
        grid->addWidget(row.amount, r, 1);
        grid->addWidget(new QLabel(s("方式："), box), r, 2);
        grid->addWidget(row.way, r, 3);
        grid->addWidget(new QLabel(s("时间："), box), r, 4);
        grid->addWidget(row.date, r, 5);
        grid->addWidget(manualHolder, r, 6);
        if (automaticHolder) grid->addWidget(automaticHolder, r, 7);

        rows_.push_back(row);
        // rowRefs_ and needsPremium_ grow with rows_ so the same index r reaches them. ref is
        // premium_ for RefPremium, derived_[ref] for 1 to 3, and null for a row without a check.
        AmountEdit *ref = nullptr;
        if (d.ref == RefPremium) ref = premium_;
        else if (d.ref >= 0) ref = derived_[d.ref];
        rowRefs_.push_back(ref);
        // Received and settled premium: an amount or a premium not yet
        // entered leaves the box as it is.
        needsPremium_.push_back(d.ref == RefPremium);
    }
    // Column 8, right of the last check, takes the spare width.
    grid->setColumnStretch(8, 1);
    grid->setRowStretch(kRowCount, 1);
}

void AccountsTab::wireReactions()
{
    connect(premium_, &AmountEdit::valueChanged, this, &AccountsTab::onPremiumChanged);
    for (int i = 0; i < 4; ++i) connect(ratios_[i], &QLineEdit::textChanged, this, [this, i] { onRatioChanged(i); });
    // A derived amount that changes (computed, typed, loaded) is no longer
    // the result that went beyond the bound.
    for (int i = 0; i < 4; ++i) connect(derived_[i], &AmountEdit::valueChanged, this, [this, i] { overflowed_[i] = false; });
    // Qt runs slots in the order they were connected, so the overflow flag of the net premium is
    // already cleared when onNetChanged recomputes from it.
    connect(derived_[0], &AmountEdit::valueChanged, this, &AccountsTab::onNetChanged);
    for (int r = 0; r < kRowCount; ++r) {
        connect(rows_[size_t(r)].amount, &AmountEdit::valueChanged, this, [this, r] { onRowAmountChanged(r); });
        if (QCheckBox *box = rows_[size_t(r)].automatic)
            connect(box, &QCheckBox::toggled, box, [box](bool on) { paintCaption(box, on); });
    }

    // Mirrored issue date: whatever is typed or picked here gives way to the
    // policy page's date at once.
    auto followSource = [this] {
        // Only a mirrored date with a source follows; otherwise typing stands.
        if (s_.issueDate != AccountsSettings::IssueDate::Mirrored || !issueSource_) return;
        // Both date and text are compared, so a typed text that means the same date is still
        // replaced by the source's own text.
        if (issueDate_->text() != issueSource_->dateText() || issueDate_->date() != issueSource_->date())
            issueDate_->setDate(issueSource_->date());
        if (issueDate_->text() != issueSource_->dateText()) issueDate_->setText(issueSource_->dateText());
    };
    connect(issueDate_, &QLineEdit::textEdited, this, followSource);
    connect(issueDate_, &DateEdit::dateChanged, this, followSource);
}

// ------------------------------------------------------------- accessors

const AccountsSettings &AccountsTab::settings() const { return s_; }
AmountEdit *AccountsTab::premium() const { return premium_; }
DateEdit *AccountsTab::issueDate() const { return issueDate_; }
QLineEdit *AccountsTab::ratio(int i) const { return ratios_[i]; }
AmountEdit *AccountsTab::derived(int i) const { return derived_[i]; }
int AccountsTab::rowCount() const { return int(rows_.size()); }
const AccountsTab::Row &AccountsTab::row(int i) const { return rows_[size_t(i)]; }
QLineEdit *AccountsTab::profit() const { return profit_; }
QWidget *AccountsTab::field(const QString &column) const { return byColumn_.value(column); }
QLabel *AccountsTab::caption(const QString &column) const { return captions_.value(column); }

const AccountsTab::Row &AccountsTab::autoRow(int i) const
{
    // i counts only rows with an automatic check. Row 2 has none, so i = 2 gives row 3.
    int seen = 0;
    for (const Row &r : rows_) {
        if (!r.automatic) continue;
        if (seen++ == i) return r;
    }
    // An index past the last check asserts in debug builds and falls back to the first row
    // otherwise.
    Q_ASSERT(false);
    return rows_.front();
}

AmountEdit *AccountsTab::autoReference(int i) const
{
    int seen = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (!rows_[r].automatic) continue;
        if (seen++ == i) return rowRefs_[r];
    }
    return nullptr;
}

// ------------------------------------------------------------- mirrors

void AccountsTab::setIssueDateSource(DateEdit *policyPageDate)
{
    // Drops every connection from the old source to this tab, so two sources never drive the date.
    if (issueSource_) disconnect(issueSource_, nullptr, this, nullptr);
    issueSource_ = policyPageDate;
    if (!issueSource_) return;
    // The tab's date follows the source in every mode; followSource only adds the correction of
    // typed text.
    connect(issueSource_, &DateEdit::dateChanged, this, [this](const QDate &d) { issueDate_->setDate(d); });
    issueDate_->setDate(issueSource_->date());
}

void AccountsTab::setPremiumSource(AmountEdit *policyPagePremium)
{
    // Motor keeps its own premium column and never mirrors the policy page.
    if (s_.kind == AccountsSettings::Kind::Motor) return;
    if (premiumSource_) disconnect(premiumSource_, nullptr, this, nullptr);
    premiumSource_ = policyPagePremium;
    if (!premiumSource_) return;
    // The copy into "保险费：" runs the premium rule through its change.
    // Equal values are not copied: setValue re-renders the text, which
    // would cut a half-typed "100." in the field being typed into.
    auto copy = [this](Money m) {
        if (premium_->value() != m) premium_->setValue(m);
    };
    connect(premiumSource_, &AmountEdit::valueChanged, this, copy);
    // Copied once at once, so the field matches the source before its first change.
    copy(premiumSource_->value());
}

// ------------------------------------------------------------- reactions

void AccountsTab::applyFormula(int f)
{
    const QString ratio = ratios_[f]->text();
    std::optional<Money> m;
    AmountProblem why = AmountProblem::None;
    switch (f) {
    // Formulas 0 to 2 work from the premium; formula 3 works from the net premium in derived_[0].
    case 0: m = netPremium(premium_->value(), ratio, &why); break;
    case 1: m = feeOnPremium(premium_->value(), ratio, &why); break;
    case 2: m = retainedShare(premium_->value(), ratio, &why); break;
    default: m = feeOnNetPremium(derived_[0]->value(), ratio, &why); break;
    }
    if (m) {
        overflowed_[f] = false;
        // setValue emits valueChanged, which clears the flag again and, for f = 0, lets
        // onNetChanged recompute formula 3.
        derived_[f]->setValue(*m);
        return;
    }
    // A ratio that is no number (a lone ".") or a result beyond the bound:
    // the amount stays as it is, and the user hears why unless the tab
    // keeps quiet.
    if (why == AmountProblem::OutOfRange) overflowed_[f] = true;  // keeps the save refused until the formula applies again
    // Quiet tabs still mark an overflow, so the save is refused even without a word here.
    if (s_.quietReactions) return;
    if (why == AmountProblem::OutOfRange) {
        tell(QStringLiteral("%1：计算结果超出允许的金额范围（%2），未能计算。")
                 .arg(fieldName(s(kDerivedCaptions[f])), Money::boundText()));
    } else {
        tell(notANumberMessage(fieldName(s(kRatioCaptions[f])), ratio));
    }
}

void AccountsTab::onPremiumChanged()
{
    const Money p = premium_->value();
    // Non-motor writes the premium back to the policy page. The inequality, like the one in
    // setPremiumSource's copy, keeps the two fields from echoing each other.
    if (s_.kind == AccountsSettings::Kind::NonMotor && premiumSource_ && premiumSource_->value() != p)
        premiumSource_->setValue(p);

    auto filled = [this](int i) { return !ratios_[i]->text().isEmpty(); };
    // Without both the net ratio and the fee-on-net ratio a new premium
    // leaves the split alone; the user retypes a ratio to recompute.
    if (filled(3) && filled(0)) {
        applyFormula(0);
        if (filled(1)) {
            applyFormula(1);
            if (filled(2)) applyFormula(2);
        }
    }
    // Emitted whether or not anything was recomputed.
    emit premiumChanged(p);
}

void AccountsTab::onRatioChanged(int i)
{
    const bool ratioSet = !ratios_[i]->text().isEmpty();
    const bool premiumSet = !premium_->isEmpty();
    // Non-motor: formulas 0 and 1 need a premium even to empty their amount. Formulas 2 and 3
    // empty their amount on an empty ratio whatever the premium, and compute only with a premium,
    // even formula 3 whose base is the net premium.
    if (s_.emptiedRatioEmpties) {
        switch (i) {
        case 0:
        case 1:
            if (!premiumSet) return;
            if (ratioSet) applyFormula(i);
            else clearDerived(i);
            return;
        default:
            if (!ratioSet) clearDerived(i);
            else if (premiumSet) applyFormula(i);
            return;
        }
    }
    // The other kinds leave the amount as it is when its ratio is emptied. Formula 3 waits for a
    // net premium, the others for a premium.
    const bool baseSet = i == 3 ? !derived_[0]->isEmpty() : premiumSet;
    if (ratioSet && baseSet) applyFormula(i);
}

void AccountsTab::onNetChanged()
{
    if (s_.netChangeRecomputes && !ratios_[3]->text().isEmpty()) applyFormula(3);
}

bool AccountsTab::ruleHolds(int r) const
{
    const AmountEdit *ref = rowRefs_[size_t(r)];
    // A row without a reference never passes.
    return ref && amountsMatch(rows_[size_t(r)].amount->value(), ref->value());
}

void AccountsTab::onRowAmountChanged(int r)
{
    const Row &row = rows_[size_t(r)];
    // clear() sets clearing_ so that emptying amounts ticks nothing on the way.
    if (!row.automatic || clearing_) return;
    if (needsPremium_[size_t(r)] && (row.amount->isEmpty() || premium_->isEmpty())) return;
    row.automatic->setChecked(ruleHolds(r));
}

// ------------------------------------------------------------- checks

bool AccountsTab::allChecksTicked() const
{
    for (const Row &r : rows_)
        if (r.automatic && !r.automatic->isChecked()) return false;
    return true;
}

QString AccountsTab::auditState() const
{
    std::array<bool, kAutoCheckCount> ticked{};
    // The array follows autoRow's numbering: the checks in row order.
    for (int i = 0; i < kAutoCheckCount; ++i) ticked[size_t(i)] = autoRow(i).automatic->isChecked();
    return tolvaris::auditState(ticked);
}

// ------------------------------------------------------------- load/save

void AccountsTab::load(const Dataset &ds)
{
    // A fresh record has no overflowed result.
    for (bool &o : overflowed_) o = false;
    premium_->setValue(loadMoney(ds, s_.premiumColumn, s("保险费")));
    // A mirrored date comes from the policy page and a hidden one is not used, so only a shown
    // date is read from the record.
    if (s_.issueDate == AccountsSettings::IssueDate::Shown) issueDate_->setDate(ds.date(kIssueDateColumn));

    // Each stored amount goes in after the ratio that would recompute it, so
    // the stored amounts are what shows. The non-motor table loads 自留
    // before its ratio: there the ratio's reaction has the last word.
    auto ratio = [&](int i) { ratios_[i]->setText(ds.text(s(kRatioColumns[i]))); };
    auto amount = [&](int i) {
        derived_[i]->setValue(loadMoney(ds, s(kDerivedColumns[i]), fieldName(s(kDerivedCaptions[i]))));
    };
    // The comma operator keeps the calls in order: each ratio before its amount.
    ratio(0), amount(0), ratio(1), amount(1);
    if (s_.kind == AccountsSettings::Kind::NonMotor) amount(2), ratio(2);
    else ratio(2), amount(2);
    ratio(3), amount(3);

    const int *order = s_.kind == AccountsSettings::Kind::NonMotor ? kNonMotorRowLoadOrder : kScreenRowOrder;
    for (int k = 0; k < kRowCount; ++k) {
        const Row &r = rows_[size_t(order[k])];
        const QString &col = r.amountColumn;
        // An unreadable stored amount is reported by loadMoney and loads as zero.
        r.amount->setValue(loadMoney(ds, col, fieldName(r.caption)));
        r.way->setText(ds.text(col + s("方式")));
        r.date->setDate(ds.date(col + s("日期")));
        // The automatic boxes ticked along the way are set again below, so the load order does not
        // decide them.
        r.manual->setChecked(ds.flag(col + s("人工审核")));
    }
    profit_->setText(ds.text(kProfitColumn));

    // The automatic checks as the stored audit state was derived: each by
    // its rule on the loaded amounts (two empty amounts are equal), not by
    // which amounts happened to change on the way. Otherwise a load and an
    // unchanged save would turn an audited policy into an unaudited one.
    for (int r = 0; r < kRowCount; ++r)
        if (QCheckBox *box = rows_[size_t(r)].automatic) box->setChecked(ruleHolds(r));
}

Money AccountsTab::loadMoney(const Dataset &ds, const QString &column, const QString &name) const
{
    const QVariant stored = ds.value(column);
    const auto m = readStoredMoney(stored);
    // Not taken as zero without a word: the field stays empty and the user knows why.
    if (!m) tell(QStringLiteral("%1：存储的值“%2”不是金额，未能读入。").arg(name, stored.toString()));
    return m.value_or(Money());
}

void AccountsTab::clearDerived(int f)
{
    overflowed_[f] = false;
    // clearValue leaves the field empty, not at zero.
    derived_[f]->clearValue();
}

void AccountsTab::checkSavable() const
{
    // A remembered overflow refuses the save before any field is checked.
    for (int f = 0; f < 4; ++f)
        if (overflowed_[f])
            throw ValueError(QStringLiteral("%1：计算结果超出允许的金额范围（%2），无法保存。")
                                 .arg(fieldName(s(kDerivedCaptions[f])), Money::boundText()));
    // The names are made only for a refusal: a save passes here every time.
    auto amount = [](const AmountEdit *a, const auto &name) {
        if (!a->value().inRange()) throw ValueError(amountRefusal(AmountProblem::OutOfRange, name(), a->text()));
    };
    auto date = [](const DateEdit *d, const auto &name) {
        if (!d->textIsDate()) throw ValueError(invalidDateMessage(name(), d->text()));
    };
    amount(premium_, [] { return s("保险费"); });
    // Only a shown date is saved, so only a shown date is checked.
    if (s_.issueDate == AccountsSettings::IssueDate::Shown) date(issueDate_, [] { return s("出单日期"); });
    for (int i = 0; i < 4; ++i) amount(derived_[i], [i] { return fieldName(s(kDerivedCaptions[i])); });
    for (const Row &r : rows_) {
        amount(r.amount, [&r] { return fieldName(r.caption); });
        date(r.date, [&r] { return fieldName(r.caption) + s("时间"); });
    }
}

// The columns in the order save() writes them, with their positions in
// `ds`, found by name once per column layout.
const AccountsTab::SaveTargets &AccountsTab::saveTargets(const Dataset &ds) const
{
    // The cache lives in a member changed from a const method, so it survives between saves.
    SaveTargets &t = saveTargets_;
    // Built once: the list depends only on the settings and rows_, which are fixed after
    // construction.
    if (t.all.empty()) {
        // field is the name given in a refusal where one is passed, and empty otherwise.
        auto add = [&t](const QString &column, const QString &field = {}) { t.all.push_back({column, field, -1}); };
        add(kProfitColumn, s("利润"));
        if (s_.premiumSaved) add(s_.premiumColumn);
        if (s_.issueDate == AccountsSettings::IssueDate::Shown) add(kIssueDateColumn);
        for (int i = 0; i < 4; ++i) {
            add(s(kRatioColumns[i]), fieldName(s(kRatioCaptions[i])));
            add(s(kDerivedColumns[i]));
        }
        for (const Row &r : rows_) {
            add(r.amountColumn);
            add(r.amountColumn + s("方式"), fieldName(r.caption) + s("方式"));
            add(r.amountColumn + s("日期"));
            add(r.amountColumn + s("人工审核"));
        }
    }
    // A stamp of 0 means the positions were never found. A new layout stamp looks every column up
    // again by name.
    if (t.stamp == 0 || t.stamp != ds.layoutStamp()) {
        for (SaveTarget &x : t.all) {
            const int c = ds.columnIndex(x.column);
            // A column the dataset does not have comes back as kRecId and becomes -1, which sends
            // the write by name.
            x.index = c == Dataset::kRecId ? -1 : c;
        }
        t.stamp = ds.layoutStamp();
    }
    return t;
}

void AccountsTab::save(Dataset &ds) const
{
    checkSavable();
    // A column the dataset lacks goes by its name, which says so.
    auto next = [it = saveTargets(ds).all.cbegin()]() mutable -> const SaveTarget & { return *it++; };
    auto text = [&](const QString &value) {
        const SaveTarget &x = next();
        if (x.index >= 0) ds.setTextAt(x.index, value, x.field);
        else ds.setText(x.column, value, x.field);
    };
    auto money = [&](Money m) {
        const SaveTarget &x = next();
        if (x.index >= 0) ds.setMoneyAt(x.index, m);
        else ds.setMoney(x.column, m);
    };
    auto date = [&](const QDate &d) {
        const SaveTarget &x = next();
        if (x.index >= 0) ds.setDateAt(x.index, d);
        else ds.setDate(x.column, d);
    };
    auto flag = [&](bool on) {
        const SaveTarget &x = next();
        if (x.index >= 0) ds.setFlagAt(x.index, on);
        else ds.setFlag(x.column, on);
    };
    // The only value that can be refused goes first, so a refusal leaves
    // the buffer as it was.
    text(profit_->text());
    if (s_.premiumSaved) money(premium_->value());
    // typedDate() is what is written, so the text checked by checkSavable is what is saved.
    if (s_.issueDate == AccountsSettings::IssueDate::Shown) date(issueDate_->typedDate());
    for (int i = 0; i < 4; ++i) {
        text(ratios_[i]->text());
        money(derived_[i]->value());
    }
    for (const Row &r : rows_) {
        money(r.amount->value());
        text(r.way->text());
        date(r.date->typedDate());
        flag(r.manual->isChecked());
    }
}

// ------------------------------------------------------------- modes

void AccountsTab::clear()
{
    // clearing_ goes back to its old value on leaving, even when an exception is thrown.
    const QScopedValueRollback clearing(clearing_, true);
    // Ratios first: with them empty, emptying the amounts recomputes nothing.
    for (QLineEdit *r : ratios_) r->clear();
    for (int i = 0; i < 4; ++i) clearDerived(i);
    for (const Row &r : rows_) {
        r.amount->clearValue();
        r.way->clearText();
        r.date->clearDate();
        r.manual->setChecked(false);
    }
    // Clearing leaves every box unticked (emptied amounts tick none on
    // the way: two empty amounts would be equal).
    for (const Row &r : rows_)
        if (r.automatic) r.automatic->setChecked(false);
    // Other kinds keep the profit on clear().
    if (s_.clearEmptiesProfit) profit_->clear();
}

void AccountsTab::setInputsEnabled(bool on)
{
    // The premium stays disabled wherever the settings make it not editable, even when inputs are
    // enabled.
    premium_->setEnabled(on && s_.premiumEditable);
    issueDate_->setEnabled(on);
    for (int i = 0; i < 4; ++i) {
        ratios_[i]->setEnabled(on);
        derived_[i]->setEnabled(on);
    }
    for (const Row &r : rows_) {
        r.amount->setEnabled(on);
        r.way->setEnabled(on);
        r.date->setEnabled(on);
        r.manual->setEnabled(on);
        if (r.automatic) r.automatic->setEnabled(on);
    }
    profit_->setEnabled(on);
}

void AccountsTab::setModifyMode(bool modify)
{
    modify_ = modify;
    // Only motor in new mode limits the ways to the list; in modify mode any text may be typed.
    const bool listOnly = s_.waysListOnlyInNewMode && !modify;
    for (const Row &r : rows_) r.way->setListOnly(listOnly);
}

QList<QWidget *> AccountsTab::enterOrder() const
{
    // Only motor puts the premium (and a shown issue date) in the Enter order; the other kinds
    // start at the first ratio. Manual and automatic checks are never in it.
    QList<QWidget *> order;
    if (s_.kind == AccountsSettings::Kind::Motor) {
        order << premium_;
        if (s_.issueDate == AccountsSettings::IssueDate::Shown) order << issueDate_;
    }
    for (int i = 0; i < 4; ++i) order << ratios_[i] << derived_[i];
    for (const Row &r : rows_) order << r.amount << r.way << r.date;
    return order;
}

} // namespace tolvaris
