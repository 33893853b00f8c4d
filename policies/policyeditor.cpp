#include "policyeditor.h"

#include "criteria.h"
#include "discardguard.h"
#include "guard.h"
#include "lookup.h"
#include "unitofwork.h"
#include "values.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

const QString kNoticeTitle = QStringLiteral("提示");
const QString kSaveTitle = QStringLiteral("保存提示");

// The text of an accounts-tab field as a save reads it.
QString fieldTextOf(const QWidget *w)
{
    if (auto *a = qobject_cast<const AmountEdit *>(w)) return a->plainText();
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->text();
    return {};
}

} // namespace

// ------------------------------------------------------------- creation

PolicyEditor::PolicyEditor(const Context &ctx, EditorDecl decl, QWidget *parent, Dataset *rows)
    : QDialog(parent), ctx_(ctx), decl_(std::move(decl)), facts_(kindFacts(decl_.kind)),
      rows_(rows ? rows : &facts_.datasetIn(ctx_.dm())), form_(std::make_unique<FormBuilder>(facts_.table, decl_.fields))
{
    setObjectName(decl_.objectName);
    setWindowTitle(decl_.title);

    for (const auto &[source, table] : decl_.sourceTables) form_->setSourceTable(source, table);
    form_->setGroupColumns(decl_.groupColumns);
    QWidget *tabsWidget = form_->build(this);
    accounts_ = new AccountsTab(decl_.accounts);
    accounts_->setMessageService(&ctx_.messages());
    tabs()->addTab(accounts_, QStringLiteral("帐务"));
    // A date field left with a text that is no date: the user hears of it at once.
    connect(form_.get(), &FormBuilder::fieldRefused, this,
            [this](QWidget *, const QString &message) { ctx_.messages().information(this, kNoticeTitle, message); });
    edNumber_ = form_->field<QLineEdit>(decl_.numberKey);
    form_->setMessageNamer([this](const FieldDecl &d) { return messageName(d); });

    QWidget *bannerHost = decl_.bannerGroup.isEmpty() ? form_->page(decl_.bannerTab)
                                                      : form_->group(decl_.bannerGroup, decl_.bannerTab);
    if (!bannerHost) bannerHost = tabs()->widget(0);
    banner_ = new QLabel(QStringLiteral("此保单已注销"), bannerHost);
    banner_->setObjectName(QStringLiteral("lblCancelled"));
    banner_->setAlignment(Qt::AlignCenter);
    banner_->setStyleSheet(QStringLiteral(
        "QLabel { color: #d01010; background: rgba(255, 245, 245, 235); border: 4px double #d01010;"
        " border-radius: 10px; padding: 10px 28px; font-size: 24pt; font-weight: bold; }"));
    banner_->hide();
    bannerHost->installEventFilter(this);

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(tabsWidget, 1);
    buildButtons();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {btnPrior_, btnNext_, btnSaveNew_, btnSave_, btnModify_, btnExit_}) buttons->addWidget(b);
    lay->addLayout(buttons);

    wirePrefixKeys();
    wireEnterChain();
    ctx_.state->PolicyKind = facts_.policyKind;
    newMode_ = ctx_.state->EditMode != QStringLiteral("M");
}

PolicyEditor::~PolicyEditor() = default;

void PolicyEditor::enterInitialMode()
{
    if (newMode_) {
        setNewModeInputs();
        focusField(field(decl_.firstFocus));
    } else {
        const Dataset &pol = policies();
        const bool cancelled = pol.isActive() && pol.currentRow() >= 0 && pol.flag(QStringLiteral("注销"));
        if (cancelled) setCancelledView();
        else setViewModeInputs();
    }
    guard_ = new DiscardGuard(this, ctx_.messages());
    guard_->watch(this);
}

QTabWidget *PolicyEditor::tabs() const { return form_->tabWidget(); }

Dataset &PolicyEditor::policies() const { return *rows_; }

QWidget *PolicyEditor::field(const QString &key) const
{
    if (key.isEmpty()) return nullptr;
    if (QWidget *w = form_->widget(key)) return w;
    return accounts_->field(key);
}

QString PolicyEditor::textOf(const QString &key) const { return form_->fieldText(key); }

int PolicyEditor::tabOf(QWidget *w) const
{
    for (int i = 0; i < tabs()->count(); ++i)
        if (tabs()->widget(i)->isAncestorOf(w)) return i;
    return tabs()->currentIndex();
}

void PolicyEditor::buildButtons()
{
    auto make = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter in a field moves along the chain; it must never press a
        // default button. A focused button still takes Enter (below).
        b->setAutoDefault(false);
        return b;
    };
    btnPrior_ = make("btnPrior", QStringLiteral("上一条"));
    btnNext_ = make("btnNext", QStringLiteral("下一条"));
    btnSaveNew_ = make("btnSaveNew", decl_.saveNewCaption);
    btnSave_ = make("btnSave", QStringLiteral("保存"));
    btnModify_ = make("btnModify", QStringLiteral("修改"));
    btnExit_ = make("btnExit", QStringLiteral("退出"));
    MessageService &m = ctx_.messages();
    connect(btnPrior_, &QPushButton::clicked, this, guarded(m, this, &PolicyEditor::BitBtnPriorClick));
    connect(btnNext_, &QPushButton::clicked, this, guarded(m, this, &PolicyEditor::BitBtnNextClick));
    connect(btnSaveNew_, &QPushButton::clicked, this, guarded(m, this, &PolicyEditor::BitBtnSaveNewClick));
    connect(btnSave_, &QPushButton::clicked, this, guarded(m, this, &PolicyEditor::BitBtnSaveClick));
    connect(btnModify_, &QPushButton::clicked, this, guarded(m, this, &PolicyEditor::BitBtnModifyClick));
    connect(btnExit_, &QPushButton::clicked, this, &QDialog::reject);

    // Enter never presses a default button (none is set), but a focused
    // button takes it as a click.
    EnterChain *keys = form_->enterChain();
    for (QPushButton *b : {btnPrior_, btnNext_, btnSaveNew_, btnSave_, btnModify_, btnExit_}) {
        keys->addKeyReaction(b, [b](const KeyStroke &k) {
            if (!k.isEnter() || !b->isEnabled()) return false;
            b->click();
            return true;
        });
    }
}

void PolicyEditor::wirePrefixKeys()
{
    if (!edNumber_) return;
    // The office's common prefixes: the key fills the field and the user
    // types the last digits. The key's own character is not typed.
    form_->enterChain()->addKeyReaction(edNumber_, [this](const KeyStroke &k) {
        if (edNumber_->isReadOnly() || !edNumber_->isEnabled()) return false;
        const QString prefix = facts_.prefixFor(k.key, k.modifiers & Qt::KeypadModifier);
        if (prefix.isEmpty()) return false;
        edNumber_->setText(prefix);
        edNumber_->setCursorPosition(int(prefix.size()));
        return true;
    });
}

void PolicyEditor::wireEnterChain()
{
    form_->wireEnterChain(decl_.enterOrder);
    EnterChain *chain = form_->enterChain();
    const QList<QWidget *> order = accounts_->enterOrder();
    const QString from = decl_.enterToAccounts.isEmpty() && !decl_.enterOrder.isEmpty() ? decl_.enterOrder.last()
                                                                                         : decl_.enterToAccounts;
    if (!order.isEmpty()) {
        if (QWidget *w = form_->widget(from)) chain->add(w, tabs(), accounts_, order.first());
        chain->addSequence(order);
        if (decl_.accountsEndAtSave) chain->add(order.last(), btnSave_);
    }
    // The rest of the accounts tab keeps Enter to itself.
    for (int i = 0; i < accounts_->rowCount(); ++i) {
        chain->addStop(accounts_->row(i).manual);
        chain->addStop(accounts_->row(i).automatic);
    }
    chain->addStop(accounts_->profit());
}

void PolicyEditor::fillSources(ComboField *combo)
{
    // An advanced user sees every user's sources: each title once.
    const Statement st = Select(QStringLiteral("ywly")).rights(*ctx_.state).statement();
    QStringList titles = columnValues(ctx_.db(), st, QStringLiteral("title"));
    titles.removeDuplicates();
    combo->setItems(titles);
    combo->clearText();
}

// ------------------------------------------------------------- modes

void PolicyEditor::setNewModeInputs()
{
    form_->setInputsEnabled(true);
    accounts_->setInputsEnabled(true);
    form_->setListOnlyMode(true);
    accounts_->setModifyMode(false);
    btnModify_->setEnabled(false);
    btnPrior_->setEnabled(false);
    btnNext_->setEnabled(false);
    btnSaveNew_->setEnabled(true);
    btnSave_->setEnabled(true);
}

void PolicyEditor::setViewModeInputs()
{
    form_->setInputsEnabled(false);
    accounts_->setInputsEnabled(false);
    for (const QString &key : decl_.enabledWhileViewing)
        if (QWidget *w = field(key)) w->setEnabled(true);
    // A stored value outside a list is shown and kept.
    form_->setListOnlyMode(false);
    accounts_->setModifyMode(true);
    btnModify_->setEnabled(true);
    btnPrior_->setEnabled(true);
    btnNext_->setEnabled(true);
    btnSaveNew_->setEnabled(false);
    btnSave_->setEnabled(false);
}

void PolicyEditor::setCancelledView()
{
    setViewModeInputs();
    banner_->show();
    placeBanner();
    tabs()->setEnabled(false);
    for (QPushButton *b : {btnPrior_, btnNext_, btnSaveNew_, btnSave_, btnModify_}) b->setEnabled(false);
}

void PolicyEditor::placeBanner()
{
    QWidget *host = banner_->parentWidget();
    banner_->adjustSize();
    banner_->move((host->width() - banner_->width()) / 2, (host->height() - banner_->height()) / 2);
    banner_->raise();
}

bool PolicyEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (banner_ && watched == banner_->parentWidget()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) placeBanner();
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------- load

void PolicyEditor::load()
{
    const Dataset &pol = policies();
    if (!pol.isActive() || pol.currentRow() < 0) return;
    form_->load(pol);
    accounts_->load(pol);
    loadCompanions();
    if (!newMode_) {
        // A cancelled policy reached by stepping is marked too, and cannot
        // be modified.
        const bool cancelled = pol.flag(QStringLiteral("注销"));
        banner_->setVisible(cancelled);
        if (cancelled) placeBanner();
        if (tabs()->isEnabled() && !btnSave_->isEnabled()) btnModify_->setEnabled(!cancelled);
    }
    if (guard_) guard_->markClean();
}

void PolicyEditor::navigated()
{
    // The row stepped to shows exactly what opening it shows: nothing of
    // the previous row (an amount, a ticked check) survives its load.
    accounts_->clear();
    load();
}

// ------------------------------------------------------------- buttons

void PolicyEditor::BitBtnPriorClick() { step(false); }

void PolicyEditor::BitBtnNextClick() { step(true); }

void PolicyEditor::step(bool forward)
{
    Dataset &pol = policies();
    if (!decl_.navigates || !pol.isActive()) return;
    // Viewing changes nothing: an edit state left by the caller is dropped
    // rather than posted by the move.
    if (pol.state() == Dataset::State::Edit) pol.cancel();
    if (forward) {
        pol.next();
        btnPrior_->setEnabled(true);
        if (pol.eof()) btnNext_->setEnabled(false);
    } else {
        pol.prior();
        btnNext_->setEnabled(true);
        if (pol.bof() && pol.currentRow() <= 0) btnPrior_->setEnabled(false);
    }
    navigated();
}

void PolicyEditor::BitBtnModifyClick()
{
    form_->setInputsEnabled(true);
    accounts_->setInputsEnabled(true);
    newMode_ = false;
    ctx_.state->EditMode = QStringLiteral("M");
    tabs()->setCurrentIndex(0);
    focusField(edNumber_);
    btnModify_->setEnabled(false);
    btnPrior_->setEnabled(false);
    btnNext_->setEnabled(false);
    btnSave_->setEnabled(true);
}

void PolicyEditor::BitBtnSaveClick()
{
    ctx_.state->AuditState = accounts_->auditState();
    if (newMode_) {
        if (!checksPass(true) || !insertPolicy()) return;
        ctx_.messages().information(this, kNoticeTitle, QStringLiteral("友情提示：\r您输入的投保单信息已成功添加！"));
        accept();
        return;
    }
    if (!checksPass(false)) return;
    if (!ctx_.messages().question(this, QStringLiteral("编辑保存提示"), QStringLiteral("您确认要保存编辑后的数据吗？")))
        return;
    if (!updatePolicy()) return;
    accept();
}

void PolicyEditor::BitBtnSaveNewClick()
{
    if (!newMode_) return;
    ctx_.state->AuditState = accounts_->auditState();
    if (!checksPass(false) || !insertPolicy()) return;
    clearForNext();
}

// ------------------------------------------------------------- checks

void PolicyEditor::refuse(const QString &title, const QString &text, int tab, QWidget *focus)
{
    ctx_.messages().information(this, title, text);
    tabs()->setCurrentIndex(tab);
    focusField(focus);
}

bool PolicyEditor::checksPass(bool newSave)
{
    const auto &order = newSave && !decl_.requiredOnNewSave.empty() ? decl_.requiredOnNewSave : decl_.required;
    // A new policy's number is checked inside its save's transaction.
    return requiredFieldsFilled(order) && extraChecks() && numberLengthValid() && (newMode_ || numberUnique());
}

bool PolicyEditor::requiredFieldsFilled(const std::vector<RequiredField> &order)
{
    for (const RequiredField &r : order) {
        QWidget *w = field(r.key);
        // Amount fields read "" for zero: an amount of zero counts as empty.
        const QString text = form_->widget(r.key) ? textOf(r.key) : fieldTextOf(w);
        if (!text.isEmpty()) continue;
        refuse(decl_.requiredTitle, r.message, tabOf(w), w);
        return false;
    }
    return true;
}

bool PolicyEditor::numberLengthValid()
{
    if (edNumber_->text().size() == facts_.numberLength) return true;
    refuse(kNoticeTitle, QStringLiteral("提示：您输入的保单号位数不符！"), tabOf(edNumber_), edNumber_);
    return false;
}

bool PolicyEditor::numberTaken()
{
    const QString number = edNumber_->text();
    // Whether any other stored policy has the number; one indexed probe.
    const QVariant found = newMode_
        ? ctx_.db().scalar(QStringLiteral("select 1 from %1 where 保单号=? limit 1").arg(facts_.table), {number})
        : ctx_.db().scalar(QStringLiteral("select 1 from %1 where id <>? and 保单号=? limit 1").arg(facts_.table),
                           {policies().value(QStringLiteral("id")), number});
    return !found.isNull();
}

void PolicyEditor::refuseDuplicate()
{
    refuse(kNoticeTitle,
           newMode_ ? QStringLiteral("您输入的保单号在数据库中已存在！\r\r请检查后重新输入")
                    : QStringLiteral("您输入的保单号在数据库中已存在！\r\r请检查后重新修改"),
           tabOf(edNumber_), edNumber_);
}

bool PolicyEditor::numberUnique()
{
    if (!numberTaken()) return true;
    refuseDuplicate();
    return false;
}

QString PolicyEditor::messageName(const FieldDecl &d) const
{
    // Fields off the first page are named with their group: several read
    // alike ("保险费：").
    const QString name = FormBuilder::fieldName(d);
    return d.group.isEmpty() || tabs()->indexOf(form_->page(d.tab)) <= 0 ? name : d.group + QStringLiteral("—") + name;
}

bool PolicyEditor::valuesStorable()
{
    // The form's own values are converted (and refused, naming the field)
    // by its save inside the unit of work; the profit is the accounts tab's.
    const ColumnDef *profit = facts_.tableDef().column(QStringLiteral("利润"));
    try {
        storageFromText(*profit, accounts_->profit()->text(), QStringLiteral("利润"));
    } catch (const ValueError &e) {
        refuse(kSaveTitle, e.message(), tabs()->indexOf(accounts_), accounts_->profit());
        return false;
    }
    return true;
}

bool PolicyEditor::guardedSave(const std::function<void()> &write)
{
    // A value the columns refuse, or a failed write: the unit of work inside
    // `write` has left the file and the datasets as they were, and the user
    // is told why.
    try {
        write();
        return true;
    } catch (const FieldValueError &e) {
        refuse(kSaveTitle, e.message(), tabOf(e.field()), e.field());
    } catch (const ValueError &e) {
        ctx_.messages().information(this, kSaveTitle, e.message());
    } catch (const DbError &e) {
        if (e.isConstraint()) {
            // A unique index on the number answers like the duplicate check.
            refuseDuplicate();
        } else {
            ctx_.messages().error(this, kNoticeTitle, e.message());
        }
    }
    return false;
}

// ------------------------------------------------------------- writes

// Every saved column of the editor into the policy row's buffer. The
// accounts tab goes first: its one refusable value (the profit) is set
// before anything else, and the form converts all its values before it
// sets any. The owner is whoever entered the policy: a modify save keeps
// it, or an advanced user's save would take a policy away from the
// ordinary user who owns it.
void PolicyEditor::writePolicy(Dataset &pol, bool newRow) const
{
    accounts_->save(pol);
    form_->save(pol);
    pol.setText(facts_.kindColumn, ctx_.state->PolicyKind);
    pol.setText(QStringLiteral("审核"), ctx_.state->AuditState);
    if (newRow) pol.setText(QStringLiteral("用户"), ctx_.state->CurrentUser);
}

// ------------------------------------------------------------- customer row

namespace {

void writeCustomerLinks(Dataset &cus, const QString &number, const QString &kind, const QString &source)
{
    cus.setText(QStringLiteral("baodanhao"), number);
    cus.setText(QStringLiteral("xianzhong"), kind);
    cus.setText(QStringLiteral("khly"), source);
}

} // namespace

void PolicyEditor::insertCustomerRow(UnitOfWork &w, const std::function<void(Dataset &)> &fill)
{
    Dataset &cus = ctx_.dm().ADOQuery1;
    if (!cus.isActive()) cus.openForAppend();
    cus.append();
    fill(cus);
    writeCustomerLinks(cus, textOf(decl_.numberKey), ctx_.state->PolicyKind, textOf(QStringLiteral("业务来源")));
    cus.setText(QStringLiteral("用户"), ctx_.state->CurrentUser);
    w.post(cus);
}

std::unique_ptr<Dataset> PolicyEditor::customerRow(const QString &policyNumber)
{
    // Should older rows carry the same number (a policy deleted and entered
    // again), the newest is this policy's.
    const QVariant key = companionCustomerKey(ctx_.db(), facts_, policyNumber);
    if (key.isNull()) return nullptr;
    auto row = std::make_unique<Dataset>(QStringLiteral("khgxCompanion"));
    row->setConnection(&ctx_.db());
    row->reopen(customerRowStatement(key));
    if (row->recordCount() == 0) return nullptr;
    row->first();
    return row;
}

void PolicyEditor::updateCustomerRow(UnitOfWork &w, const QVariant &storedNumber,
                                     const std::function<void(Dataset &)> &fill)
{
    // An open list that holds the row reads it again after the commit.
    const std::unique_ptr<Dataset> row = customerRow(storedNumber.toString());
    if (!row) return;
    row->edit();
    fill(*row);
    writeCustomerLinks(*row, textOf(decl_.numberKey), ctx_.state->PolicyKind, textOf(QStringLiteral("业务来源")));
    w.post(*row);
}

bool PolicyEditor::insertPolicy()
{
    if (!valuesStorable()) return false;
    Dataset &pol = policies();
    bool duplicate = false;
    const bool saved = guardedSave([&] {
        UnitOfWork w(ctx_.db());
        // Under the write lock: no other writer can store the number between
        // this check and the insert. A duplicate ends the unit unwritten.
        if (numberTaken()) {
            duplicate = true;
            return;
        }
        // A dataset no window shows need not load its rows to take one more.
        if (!pol.isActive()) pol.openForAppend();
        pol.append();
        writePolicy(pol, true);
        // Companion rows first, then the policy: all or nothing.
        insertCompanions(w);
        w.post(pol);
        w.commit();
    });
    // Told once the lock is given up.
    if (duplicate) refuseDuplicate();
    return saved && !duplicate;
}

bool PolicyEditor::updatePolicy()
{
    if (!valuesStorable()) return false;
    Dataset &pol = policies();
    Connection &db = ctx_.db();
    // A refused or failed save leaves the row's edit buffer as it was
    // loaded (the unit of work puts it back), so that nothing half-set can
    // be posted later by a move.
    return guardedSave([&] {
        UnitOfWork w(db);
        if (pol.state() != Dataset::State::Edit) pol.edit();
        writePolicy(pol, false);
        const QVariant id = pol.value(QStringLiteral("id"));
        const QVariant storedNumber =
            db.scalar(QStringLiteral("select 保单号 from %1 where id=?").arg(facts_.table), {id});
        updateCompanions(w, storedNumber);
        w.post(pol);
        w.commit();
    });
}

void PolicyEditor::clearForNext()
{
    form_->clear();
    accounts_->clear();
    afterClearForNext();
    tabs()->setCurrentIndex(0);
    focusField(field(decl_.firstFocus));
    guard_->markClean();
}

// ------------------------------------------------------------- callers

bool prepareModify(const Context &ctx, Dataset &pol)
{
    if (!pol.isActive() || pol.currentRow() < 0) return false;
    pol.edit();
    ctx.state->EditMode = QStringLiteral("M");
    return true;
}

} // namespace tolvaris
