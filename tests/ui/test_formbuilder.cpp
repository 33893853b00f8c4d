/*
 * Builds a motor-policy input form with FormBuilder from a list of FieldDecl and checks the
 * widgets, names, limits and options it makes, then loads rows into it, edits them and saves them
 * back. Db creates the schema on an in-memory connection, inserts one motor row from kMotorCols
 * and kMotorRow plus one customer row, and opens a Dataset on each table; Form builds the widget
 * tree with source 1 bound to the customer table and deletes it at the end. Every save needs the
 * dataset in append or edit state first and a post after; Db::row then reads the stored columns by
 * id for exact comparison.
 */
#include "connection.h"
#include "database.h"
#include "dataset.h"
#include "formbuilder.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::FieldOption;

namespace {

// Turns a UTF-8 literal into a QString; captions, column names and items here are Chinese text.
QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// A small motor-policy form with a customer page of another dataset.
std::vector<FieldDecl> sampleFields()
{
    // Tab and group titles shared by several declarations; declarations with the same text share
    // that page or box.
    const QString basic = s("被保险人信息"), covers = s("基本险信息"), customer = s("客户信息");
    const QString insured = s("被保险人资料");
    // The vehicle-kind column is declared twice, the second copy LoadOnly under its own
    // objectName; the two period dates carry the same row; the source 1 entries belong to the
    // customer dataset rather than the motor one.
    return {
        {.caption = s("业务来源："), .kind = FieldKind::Combo, .column = s("业务来源"), .items = {QString(), s("直销"), s("代理")}, .tab = basic},
        {.caption = s("车辆种类："), .kind = FieldKind::Combo, .column = s("车辆种类"), .items = {QString(), s("个人车辆"), s("企业车辆")}, .options = ListOnly, .tab = basic},
        {.caption = s("保单号："), .kind = FieldKind::Numeric, .column = s("保单号"), .maxLength = 20, .tab = basic},
        {.caption = s("被保险人："), .kind = FieldKind::Text, .column = s("被保险人"), .group = insured, .tab = basic},
        {.caption = s("手机号："), .kind = FieldKind::Phone, .column = s("手机"), .group = insured, .tab = basic},
        {.caption = s("初登年月："), .kind = FieldKind::Date, .column = s("初登年月"), .group = insured, .tab = basic},
        {.caption = s("车辆种类："), .kind = FieldKind::Combo, .column = s("车辆种类"), .items = {QString(), s("个人车辆"), s("企业车辆")}, .options = ListOnly | LoadOnly, .group = s("车辆信息"), .tab = basic, .objectName = s("车辆种类2")},
        {.caption = s("保险金额："), .kind = FieldKind::TypedAmount, .column = s("保险金额"), .group = s("车辆损失险"), .tab = covers},
        {.caption = s("后排保险费："), .kind = FieldKind::Text, .column = s("后排保险费"), .group = s("车上人员责任险"), .tab = covers},
        {.caption = s("保险期限：自"), .kind = FieldKind::Date, .column = s("保险起期"), .group = s("保险期限"), .tab = covers, .row = s("period")},
        {.caption = s("零时起至"), .kind = FieldKind::Date, .column = s("保险止期"), .group = s("保险期限"), .tab = covers, .row = s("period"), .suffix = s("零时止")},
        {.caption = s("保险费："), .kind = FieldKind::Amount, .column = s("保险费合计"), .group = s("帐务"), .tab = covers},
        {.caption = s("净保费比例："), .kind = FieldKind::Numeric, .column = s("净保费比例"), .group = s("帐务"), .tab = covers, .suffix = s("%")},
        {.caption = s("净保费："), .kind = FieldKind::Amount, .column = s("净保费"), .options = ReadOnly, .group = s("帐务"), .tab = covers},
        {.caption = s("实收保费方式："), .kind = FieldKind::Combo, .column = s("实收保费方式"), .items = {QString(), s("现金"), s("支票"), s("转账"), s("抵转")}, .options = ListOnly, .group = s("帐务"), .tab = covers},
        {.caption = s("人工审核"), .kind = FieldKind::Check, .column = s("实收保费人工审核"), .group = s("帐务"), .tab = covers},
        {.caption = s("利润："), .kind = FieldKind::Text, .column = s("利润"), .options = KeepOnClear, .group = s("帐务"), .tab = covers},
        {.caption = s("出单日期："), .kind = FieldKind::Date, .column = s("出单日期"), .options = KeepOnClear, .group = s("帐务"), .tab = covers},
        {.caption = s("备注："), .kind = FieldKind::Memo, .column = s("备注"), .tab = covers},
        {.caption = s("客户简称："), .kind = FieldKind::Text, .column = s("khjc"), .group = s("单位信息"), .tab = customer, .source = 1},
        {.caption = s("性别："), .kind = FieldKind::Combo, .column = s("xb"), .items = {QString(), s("男"), s("女")}, .options = ListOnly, .group = s("附加信息"), .tab = customer, .source = 1},
        {.caption = s("锁定客户(禁止删除)"), .kind = FieldKind::Check, .column = s("sdkh"), .group = s("附加信息"), .tab = customer, .source = 1},
        {.caption = s("生日："), .kind = FieldKind::Date, .column = s("sr"), .group = s("附加信息"), .tab = customer, .source = 1},
        {.caption = s("备注："), .kind = FieldKind::Memo, .column = s("bz"), .group = s("附加信息"), .tab = customer, .source = 1},
    };
}

// The motor fixture row: every declared column set, an empty date, a NULL amount.
const QVariantList kMotorRow = {
    s("代理"), s("企业车辆"), s("21700002203010600123"), s("西安某某有限公司"), s("139.15"), s("2019-06-01"),
    qint64(1500005550), QVariant(), s("2024-03-16"), s("1899-12-30"), qint64(35000000), s("12.5"),
    qint64(4375000), s("转账"), qint64(1), qint64(120), s("2024-03-15"), s("备注<b>文字</b>"),
};
// kMotorCols[i] names the column that receives kMotorRow[i], eighteen of each. Amounts are stored
// in units of 1/10000: 1500005550 is 150000.555, 35000000 is 3500 and 4375000 is 437.5, as the
// load test reads them; the end date holds the text an empty date field stores, and the rear-seat
// premium is NULL.
const QStringList kMotorCols = {
    s("业务来源"), s("车辆种类"), s("保单号"), s("被保险人"), s("手机"), s("初登年月"), s("保险金额"),
    s("后排保险费"), s("保险起期"), s("保险止期"), s("保险费合计"), s("净保费比例"), s("净保费"),
    s("实收保费方式"), s("实收保费人工审核"), s("利润"), s("出单日期"), s("备注"),
};

// Members are built in declaration order, so conn exists before both datasets and is destroyed
// after them, while they hold its raw pointer.
struct Db {
    std::unique_ptr<Connection> conn = Connection::openMemory();
    Dataset motor{s("AdoChexian"), Statement(s("select * from 车险投保单"))};
    Dataset customers{s("ADOQuery1"), Statement(s("select * from khgx"))};

    Db()
    {
        createSchema(*conn);
        QStringList marks;
        // One placeholder per column, so kMotorRow binds by position.
        for (qsizetype i = 0; i < kMotorCols.size(); ++i) marks << s("?");
        QStringList quoted;
        // Each column name is quoted before it goes into the SQL text.
        for (const auto &c : kMotorCols) quoted << quoteIdent(c);
        conn->exec(s("insert into 车险投保单 (%1) values (%2)").arg(quoted.join(u','), marks.join(u',')), kMotorRow);
        // The customer row holds a leap-day birthday and a two-line memo for the round trip.
        conn->exec(s("insert into khgx (khjc, xb, sdkh, sr, bz) values (?, ?, ?, ?, ?)"),
                   {s("某某公司"), s("女"), qint64(1), s("1980-02-29"), s("第一行\n第二行")});
        // Each dataset gets its connection before open().
        motor.setConnection(conn.get());
        customers.setConnection(conn.get());
        motor.open();
        customers.open();
    }

    // Reads the given columns of one row by id through its own query, apart from the datasets;
    // returns an empty list when no row has that id, so a comparison with kMotorRow then fails.
    QVariantList row(const QString &table, const QStringList &cols, qint64 id)
    {
        QStringList quoted;
        for (const auto &c : cols) quoted << quoteIdent(c);
        Query q(*conn, s("select %1 from %2 where id=?").arg(quoted.join(u','), quoteIdent(table)));
        // Binds the single placeholder, which is numbered from 1.
        q.bind(1, id);
        QVariantList out;
        if (q.step())
            for (int i = 0; i < q.columnCount(); ++i) out << q.value(i);
        return out;
    }
};

// Holds the builder for the motor table and the root of the widgets it builds.
struct Form {
    FormBuilder builder{kMotorTable, sampleFields()};
    QWidget *form;
    Form()
    {
        // Ties source 1 to the customer table; this comes before build().
        builder.setSourceTable(1, s("khgx"));
        // build() hands back the root widget, which the destructor deletes.
        form = builder.build();
    }
    ~Form() { delete form; }
};

} // namespace

TEST(FormBuilder, BuildsCaptionsGroupsTabsAndLimits)
{
    Form f;
    QTabWidget *tabs = f.builder.tabWidget();
    ASSERT_NE(tabs, nullptr);
    // Three tabs, in the order their titles first appear in sampleFields.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), s("被保险人信息"));
    EXPECT_EQ(tabs->tabText(2), s("客户信息"));
    QGroupBox *g = f.builder.group(s("被保险人资料"));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isAncestorOf(f.builder.widget(s("被保险人"))));
    EXPECT_TRUE(f.builder.page(s("基本险信息"))->isAncestorOf(f.builder.widget(s("保险金额"))));
    EXPECT_EQ(f.builder.label(s("被保险人"))->text(), s("被保险人："));
    EXPECT_EQ(f.builder.label(s("被保险人"))->buddy(), f.builder.widget(s("被保险人")));
    // A check box shows its caption as its own text instead of beside a label.
    EXPECT_EQ(f.builder.field<QCheckBox>(s("sdkh"))->text(), s("锁定客户(禁止删除)"));

    // Object names: the column; a repeated column gets its declared name.
    EXPECT_EQ(f.builder.widget(s("车辆种类"))->objectName(), s("车辆种类"));
    EXPECT_EQ(f.builder.widget(s("车辆种类2"))->objectName(), s("车辆种类2"));
    EXPECT_NE(f.builder.widget(s("车辆种类")), f.builder.widget(s("车辆种类2")));
    // The label is named "label_" plus the field's name and is found under the form root.
    EXPECT_EQ(f.form->findChild<QWidget *>(s("label_保单号")), f.builder.label(s("保单号")));

    // Length limits: declared, else the text column's length; none for other types.
    EXPECT_EQ(f.builder.field<QLineEdit>(s("保单号"))->maxLength(), 20);
    EXPECT_EQ(f.builder.field<QLineEdit>(s("被保险人"))->maxLength(), 50);
    EXPECT_EQ(f.builder.field<QLineEdit>(s("手机"))->maxLength(), 11);
    // 32767 is QLineEdit's default maxLength, so no limit was set on this field.
    EXPECT_EQ(f.builder.field<QLineEdit>(s("利润"))->maxLength(), 32767);
    EXPECT_EQ(f.builder.field<MemoEdit>(s("备注"))->maxLength(), 50);
    EXPECT_EQ(f.builder.field<MemoEdit>(s("bz"))->maxLength(), 0);

    // Kinds and options.
    EXPECT_TRUE(f.builder.field<ComboField>(s("车辆种类"))->isListOnly());
    EXPECT_FALSE(f.builder.field<ComboField>(s("业务来源"))->isListOnly());
    EXPECT_TRUE(f.builder.field<AmountEdit>(s("净保费"))->isReadOnly());
    EXPECT_EQ(f.builder.decl(s("保险止期"))->suffix, s("零时止"));
    // A declared suffix becomes a label named "suffix_" plus the field's name.
    EXPECT_NE(f.form->findChild<QLabel *>(s("suffix_净保费比例")), nullptr);
    // With no objectName declared, fieldName() is the column.
    EXPECT_EQ(FormBuilder::fieldName(*f.builder.decl(s("利润"))), s("利润"));
}

TEST(FormBuilder, LoadThenSaveCopiesTheRowExactly)
{
    Db db;
    Form f;
    // Spies are in place before loading, so they see what load emits.
    QSignalSpy premium(f.builder.field<AmountEdit>(s("保险费合计")), &AmountEdit::valueChanged);
    QSignalSpy category(f.builder.field<ComboField>(s("车辆种类")), &ComboField::textChanged);
    f.builder.setListOnlyMode(false);  // modify mode: stored texts outside the lists show

    f.builder.load(db.motor);
    // Index 1 loads only the source 1 fields, from the customer dataset.
    f.builder.load(db.customers, 1);
    EXPECT_EQ(premium.count(), 1);  // loading reacts as typing does
    EXPECT_GE(category.count(), 1);
    EXPECT_EQ(f.builder.field<QLineEdit>(s("保单号"))->text(), s("21700002203010600123"));
    EXPECT_EQ(f.builder.field<ComboField>(s("车辆种类2"))->text(), s("企业车辆"));
    // 35000000 stored units load as "3500"; the next line shows 4375000 as "437.5".
    EXPECT_EQ(f.builder.field<AmountEdit>(s("保险费合计"))->plainText(), s("3500"));
    EXPECT_EQ(f.builder.field<AmountEdit>(s("净保费"))->plainText(), s("437.5"));
    EXPECT_EQ(f.builder.field<QLineEdit>(s("保险金额"))->text(), s("150000.555"));  // as typed, four decimals
    // The stored empty-date text loads as an empty field.
    EXPECT_TRUE(f.builder.field<DateEdit>(s("保险止期"))->isEmpty());
    EXPECT_EQ(f.builder.field<DateEdit>(s("sr"))->date(), QDate(1980, 2, 29));
    EXPECT_TRUE(f.builder.field<QCheckBox>(s("实收保费人工审核"))->isChecked());
    // A checked box reads back as "1".
    EXPECT_EQ(f.builder.fieldText(s("sdkh")), s("1"));
    EXPECT_EQ(f.builder.fieldText(s("保险止期")), QString());

    // Saved as a new row: every declared column equals the fixture's.
    db.motor.append();
    f.builder.save(db.motor);
    db.motor.post();
    const qint64 copyId = db.motor.value(s("id")).toLongLong();
    // The copy equals kMotorRow in all eighteen columns, the NULL amount and the empty-date text
    // included.
    EXPECT_EQ(db.row(kMotorTable, kMotorCols, copyId), kMotorRow);

    // Saved over the row it came from: the row stays as it was.
    ASSERT_TRUE(db.motor.moveTo(0));
    const QVariantList before = db.row(kMotorTable, kMotorCols, 1);
    db.motor.edit();
    f.builder.save(db.motor);
    db.motor.post();
    EXPECT_EQ(db.row(kMotorTable, kMotorCols, 1), before);

    const QStringList custCols = {s("khjc"), s("xb"), s("sdkh"), s("sr"), s("bz")};
    const QVariantList custBefore = db.row(s("khgx"), custCols, 1);
    db.customers.edit();
    // Saves only the source 1 fields into the customer dataset.
    f.builder.save(db.customers, 1);
    db.customers.post();
    EXPECT_EQ(db.row(s("khgx"), custCols, 1), custBefore);
}

// A save keeps the columns it found until the dataset's columns change: a
// dataset reopened with the same columns in another order gets every value
// in its own column still.
TEST(FormBuilder, SaveFollowsADatasetWhoseColumnsMoved)
{
    Db db;
    Form f;
    f.builder.setListOnlyMode(false);
    // Loaded once; the same form values are saved into each dataset state below.
    f.builder.load(db.motor);
    db.motor.append();
    f.builder.save(db.motor);
    db.motor.post();
    EXPECT_EQ(db.row(kMotorTable, kMotorCols, db.motor.value(s("id")).toLongLong()), kMotorRow);

    QStringList reversed;
    // The same columns in reverse order, with id last.
    for (auto it = kMotorCols.crbegin(); it != kMotorCols.crend(); ++it) reversed << quoteIdent(*it);
    db.motor.reopen(Statement(s("select %1, id from 车险投保单").arg(reversed.join(u','))));
    db.motor.append();
    f.builder.save(db.motor);
    db.motor.post();
    // Still equal to kMotorRow, so each value went to its column by name, not by position.
    EXPECT_EQ(db.row(kMotorTable, kMotorCols, db.motor.value(s("id")).toLongLong()), kMotorRow);

    // A dataset without one of the form's columns is refused by name.
    db.motor.reopen(Statement(s("select id, 保单号 from 车险投保单")));
    db.motor.append();
    try {
        f.builder.save(db.motor);
        ADD_FAILURE() << "saved into a dataset without the form's columns";
    } catch (const DbError &e) {
        // The DbError must name a form column the dataset lacks.
        EXPECT_TRUE(e.message().contains(s("业务来源"))) << e.message().toStdString();
    }
    // Leaves the append state the failed save left behind.
    db.motor.cancel();
}

TEST(FormBuilder, ABadValueNamesTheCaptionAndWritesNothing)
{
    Db db;
    Form f;
    f.builder.setListOnlyMode(false);
    f.builder.load(db.motor);
    const QVariantList before = db.row(kMotorTable, kMotorCols, 1);

    struct Case { const char *column, *text, *name; };
    // Texts that cannot be stored: a decimal in one column, a word, a unit suffix, five decimals,
    // a misplaced separator, an amount past the bound, an impossible day and a missing day. The
    // message must begin with the caption without its trailing colon, then a colon; the start
    // date's caption has no trailing colon and appears whole.
    const Case cases[] = {
        {"利润", "12.5", "利润"},
        {"后排保险费", "两百", "后排保险费"},
        {"保险金额", "15万", "保险金额"},
        {"保险金额", "100.55555", "保险金额"},
        {"保险金额", "1,00", "保险金额"},
        {"保险金额", "1000000000000.01", "保险金额"},
        {"初登年月", "2026-02-30", "初登年月"},
        {"保险起期", "2026-1", "保险期限：自"},
    };
    for (const auto &c : cases) {
        // Reloaded each time so every case starts from the stored row.
        f.builder.load(db.motor);
        db.motor.edit();
        // A valid change alongside the bad one; had anything reached the edit buffer, this column
        // would show it.
        f.builder.field<QLineEdit>(s("被保险人"))->setText(s("改过的名字"));
        // field<QLineEdit> reaches the amount and date fields here too.
        f.builder.field<QLineEdit>(s(c.column))->setText(s(c.text));
        try {
            f.builder.save(db.motor);
            ADD_FAILURE() << "no error for " << c.column;
        } catch (const ValueError &e) {
            EXPECT_TRUE(e.message().startsWith(s(c.name) + s("："))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(s(c.text))) << e.message().toStdString();
        }
        // Nothing reached the edit buffer, so posting writes nothing either.
        EXPECT_EQ(db.motor.text(s("被保险人")), s("西安某某有限公司"));
        db.motor.post();
        EXPECT_EQ(db.row(kMotorTable, kMotorCols, 1), before) << c.column;
    }
}

TEST(FormBuilder, ClearEnableListModeAndLongStoredTexts)
{
    Db db;
    Form f;
    f.builder.setListOnlyMode(false);
    f.builder.load(db.motor);
    f.builder.load(db.customers, 1);

    // clear() empties every field except those declared KeepOnClear.
    f.builder.clear();
    EXPECT_EQ(f.builder.field<QLineEdit>(s("保单号"))->text(), QString());
    EXPECT_TRUE(f.builder.field<AmountEdit>(s("保险费合计"))->isEmpty());
    EXPECT_TRUE(f.builder.field<DateEdit>(s("初登年月"))->isEmpty());
    EXPECT_EQ(f.builder.field<ComboField>(s("实收保费方式"))->text(), QString());
    EXPECT_FALSE(f.builder.field<QCheckBox>(s("实收保费人工审核"))->isChecked());
    EXPECT_FALSE(f.builder.field<QCheckBox>(s("sdkh"))->isChecked());
    EXPECT_EQ(f.builder.field<MemoEdit>(s("bz"))->text(), QString());
    // Declared to keep their values.
    EXPECT_EQ(f.builder.field<QLineEdit>(s("利润"))->text(), s("120"));
    EXPECT_EQ(f.builder.field<DateEdit>(s("出单日期"))->date(), QDate(2024, 3, 15));

    f.builder.setInputsEnabled(false);
    // fields() lists the declarations; each widget is looked up by its declaration's objectName.
    for (const auto &d : f.builder.fields()) EXPECT_FALSE(f.builder.widget(d.objectName)->isEnabled()) << d.objectName.toStdString();
    f.builder.setInputsEnabled(true);
    for (const auto &d : f.builder.fields()) EXPECT_TRUE(f.builder.widget(d.objectName)->isEnabled()) << d.objectName.toStdString();

    // List-only mode reaches only the combos declared ListOnly; the business-source combo stays
    // typed.
    f.builder.setListOnlyMode(true);
    EXPECT_TRUE(f.builder.field<ComboField>(s("xb"))->isListOnly());
    EXPECT_FALSE(f.builder.field<ComboField>(s("业务来源"))->isListOnly());
    f.builder.setListOnlyMode(false);
    EXPECT_FALSE(f.builder.field<ComboField>(s("xb"))->isListOnly());

    // A stored text longer than the field's limit is shown whole, not cut.
    const QString longNo = s("2170000220301060012345");
    db.motor.edit();
    db.motor.setText(s("保单号"), longNo);
    db.motor.post();
    f.builder.load(db.motor);
    EXPECT_EQ(f.builder.fieldText(s("保单号")), longNo);
    // After the longer text was shown, clearing brings back the declared limit of 20.
    f.builder.clear();
    EXPECT_EQ(f.builder.field<QLineEdit>(s("保单号"))->maxLength(), 20);
}

// Each amount column declares how its field keeps what is typed.
TEST(FormBuilder, AmountColumnsNeedAnAmountField)
{
    // Each case: column, kind, and whether build() accepts the pair. The amount column takes
    // TypedAmount or Amount but not Text or Numeric; the whole-number column and the text column
    // refuse TypedAmount.
    struct Case { const char *column; FieldKind kind; bool accepted; };
    const Case cases[] = {
        {"保险金额", FieldKind::TypedAmount, true},
        {"保险金额", FieldKind::Amount, true},
        {"保险金额", FieldKind::Text, false},
        {"保险金额", FieldKind::Numeric, false},
        {"后排保险费", FieldKind::TypedAmount, false},  // a whole-number column
        {"被保险人", FieldKind::TypedAmount, false},
        {"被保险人", FieldKind::Text, true},
    };
    for (const auto &c : cases) {
        // A one-field form with no tab declared.
        FormBuilder b(kMotorTable, {{.caption = s("字段："), .kind = c.kind, .column = s(c.column)}});
        if (c.accepted) {
            // The unique_ptr deletes the form at the end of the iteration.
            std::unique_ptr<QWidget> form(b.build());
            EXPECT_NE(b.widget(s(c.column)), nullptr) << c.column;
        } else {
            // A kind that does not fit its column makes build() throw std::invalid_argument.
            EXPECT_THROW(b.build(), std::invalid_argument) << c.column << " " << int(c.kind);
        }
    }
    // A text column holding an amount is an amount column too.
    FormBuilder nonMotor(kNonMotorTable, {{.caption = s("自留："), .kind = FieldKind::Text, .column = s("自留")}});
    EXPECT_THROW(nonMotor.build(), std::invalid_argument);
}

TEST(FormBuilder, DatesAndAmountsTheFieldsRefuseAreTold)
{
    Form f;
    // Shown and active, so the focus changes below deliver focus events.
    f.form->show();
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form));
    // fieldRefused carries the refused widget and its message.
    QSignalSpy refused(&f.builder, &FormBuilder::fieldRefused);
    auto *first = f.builder.field<DateEdit>(s("初登年月"));
    auto *insured = f.builder.widget(s("被保险人"));

    // An everyday date is what the field saves, also before it is left.
    first->setFocus();
    QTest::keyClicks(first, QLatin1String("1990/5/3"));
    // fieldText already gives the normalised date before the field is left.
    EXPECT_EQ(f.builder.fieldText(s("初登年月")), s("1990-05-03"));
    // refusal() tests false when no field is refused.
    EXPECT_FALSE(f.builder.refusal());

    // A text that is no date is saved as nothing: it is told when the user
    // moves on, and a save refuses it.
    first->selectAll();
    QTest::keyClicks(first, QLatin1String("2026-02-30"));
    insured->setFocus();
    // Pending events run before counting, as for DateEdit's own signal.
    QApplication::processEvents();
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused.at(0).at(0).value<QWidget *>(), first);
    // The message names the caption without its trailing colon and quotes the refused text.
    EXPECT_EQ(refused.at(0).at(1).toString(), s("初登年月：“2026-02-30”不是有效的日期。"));
    EXPECT_EQ(f.builder.fieldText(s("初登年月")), s("2026-02-30"));
    // refusal() returns the refused field and its message; refusal(1) asks the same of the
    // customer page's fields.
    const FormBuilder::Refusal r = f.builder.refusal();
    EXPECT_EQ(r.field, first);
    EXPECT_EQ(r.message, s("初登年月：“2026-02-30”不是有效的日期。"));
    EXPECT_FALSE(f.builder.refusal(1));  // the customer page's dates are in order

    // An amount beyond the bound.
    auto *premium = f.builder.field<AmountEdit>(s("保险费合计"));
    // The amount is on the second tab; making it current lets the field be shown and take focus.
    f.builder.tabWidget()->setCurrentWidget(f.builder.page(s("基本险信息")));
    premium->setFocus();
    // Thirteen digits make exactly the bound; the fourteenth is refused, which is the second
    // signal.
    QTest::keyClicks(premium, QLatin1String("10000000000000"));
    ASSERT_EQ(refused.count(), 2);
    EXPECT_EQ(refused.at(1).at(0).value<QWidget *>(), premium);
    EXPECT_EQ(refused.at(1).at(1).toString(),
              s("保险费：“10000000000000”超出允许的金额范围（±1,000,000,000,000.00），未被接受。"));
}

TEST(FormBuilder, LimitedMemoKeepsWholeCharacters)
{
    Form f;
    auto *memo = f.builder.field<MemoEdit>(s("备注"));
    ASSERT_EQ(memo->maxLength(), 50);
    // 49 letters plus an emoji of two UTF-16 units would make 51 against a limit of 50, so the
    // emoji is left out whole.
    memo->insertPlainText(QString(49, QLatin1Char('a')) + s("😀"));
    EXPECT_EQ(memo->text(), QString(49, QLatin1Char('a')));
    memo->clear();
    // The accented letter is kept whole and the x after it, which would pass 50, is left out.
    memo->insertPlainText(QString(48, QLatin1Char('a')) + s("éx"));
    EXPECT_EQ(memo->text(), QString(48, QLatin1Char('a')) + s("é"));
}

TEST(FormBuilder, ChoicePairWritesBothColumns)
{
    auto conn = Connection::openMemory();
    createSchema(*conn);
    // The row stores the pair as 0 in the first column and 1 in the second.
    conn->exec(s("insert into 水险投保单 (发票已出, 发票未出) values (0, 1)"));
    Dataset ds(s("AdoShuixian"), Statement(s("select * from 水险投保单")));
    ds.setConnection(conn.get());
    ds.open();
    // A Choice field of two items writes column and column2.
    FormBuilder b(kMarineTable, {{.caption = s("发票："), .kind = FieldKind::Choice, .column = s("发票已出"),
                                  .items = {s("已出"), s("未出")}, .column2 = s("发票未出")}});
    std::unique_ptr<QWidget> form(b.build());
    auto *pair = b.field<ChoicePair>(s("发票已出"));
    ASSERT_NE(pair, nullptr);
    // Before load neither button is chosen: -1.
    EXPECT_EQ(pair->choice(), -1);  // neither at first
    b.load(ds);
    // The stored 0 and 1 load as choice 1, the second item.
    EXPECT_EQ(pair->choice(), 1);
    pair->button(0)->click();
    // Choice 0 is saved as 1 in the first column and 0 in the second.
    EXPECT_EQ(pair->choice(), 0);
    ds.edit();
    b.save(ds);
    ds.post();
    // Both columns are read in one query, joined by a comma.
    EXPECT_EQ(conn->scalar(s("select 发票已出 || ',' || 发票未出 from 水险投保单")).toString(), s("1,0"));
    b.clear();
    // clear() goes back to neither button.
    EXPECT_EQ(pair->choice(), -1);
}

TEST(FormBuilder, EnterChainFromDeclaredOrderCrossesTabs)
{
    Form f;
    // The empty name breaks the chain, so Enter after the amount goes nowhere; each name is a
    // field's name as fieldName() gives it.
    f.builder.wireEnterChain({s("业务来源"), s("车辆种类"), s("保单号"), s("被保险人"), s("初登年月"), s("保险金额"), QString(),
                              s("保险费合计"), s("净保费比例")});
    f.form->show();
    f.form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.form));
    QTabWidget *tabs = f.builder.tabWidget();

    QWidget *w = f.builder.widget(s("保单号"));
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(f.builder.widget(s("被保险人"))->hasFocus());
    w = f.builder.widget(s("初登年月"));
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    // The date field is on the first tab and the amount on the second; the chain makes that tab
    // current before moving the focus.
    EXPECT_EQ(tabs->currentWidget(), f.builder.page(s("基本险信息")));
    EXPECT_TRUE(f.builder.widget(s("保险金额"))->hasFocus());
    // After a break in the chain, and in a field left out of it: Enter stays.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(f.builder.widget(s("保险金额"))->hasFocus());
    // The memo is not in the chain.
    w = f.builder.widget(s("备注"));
    w->setFocus();
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_TRUE(w->hasFocus());
    EXPECT_EQ(f.builder.field<MemoEdit>(s("备注"))->text(), QString());  // no line break typed either

    // An unknown name is a programming error, reported at once.
    EXPECT_THROW(f.builder.wireEnterChain({s("保单号"), s("没有这个字段")}), std::invalid_argument);
}
