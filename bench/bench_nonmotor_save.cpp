// bench_nonmotor_save: one non-motor policy save through its editor and
// ADOQuery1 with AdoGedai, against bare prepared inserts of the same two
// rows (what is measured, and how: savebench.h).
//
//   bench_nonmotor_save DATABASE [SAVES]
#include "accountstab.h"
#include "formbuilder.h"
#include "frmgedaibaodan.h"
#include "savebench.h"

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

// What a user types for one policy: the policy page, a few customer
// fields, the premium split and the received premium.
void fill(TFrmGeDaiBaoDan &e, const QString &number, int i)
{
    FormBuilder &f = e.form();
    f.field<QLineEdit>(u8("保单号"))->setText(number);
    f.field<QLineEdit>(u8("被保险人"))->setText(u8("王五") + QString::number(i));
    f.field<ComboField>(u8("证件类型"))->setText(u8("居民身份证"));
    f.field<QLineEdit>(u8("证件号码"))->setText(u8("61010219800101") + QString::number(1000 + i % 9000));
    f.field<ComboField>(u8("保险住房详细地址"))->setText(u8("西安市雁塔区科技路") + QString::number(i % 300) + u8("号"));
    f.field<ComboField>(u8("贷款银行"))->setText(u8("中国建设银行西安分行"));
    f.field<DateEdit>(u8("保险期限"))->setDate(QDate(2024, 3, 16));
    f.field<DateEdit>(u8("保险止期"))->setDate(QDate(2034, 3, 15));
    f.field<AmountEdit>(u8("财产损失保险保险金额"))->setPlainText(u8("500000"));
    f.field<AmountEdit>(u8("还贷保证保险赔偿限额"))->setPlainText(u8("350000"));
    f.field<QLineEdit>(u8("保险年费率"))->setText(u8("0.8"));
    f.field<AmountEdit>(u8("保险费"))->setPlainText(u8("1280.50"));
    f.field<ComboField>(u8("业务来源"))->setText(u8("直销"));
    f.field<QLineEdit>(u8("khjc"))->setText(u8("王五家"));
    f.field<QLineEdit>(u8("sj"))->setText(u8("139") + QString::number(10000000 + i));
    e.accounts()->ratio(0)->setText(u8("85"));
    e.accounts()->row(0).amount->setPlainText(u8("1280.50"));
}

} // namespace

int main(int argc, char **argv)
{
    return runSaveBench<TFrmGeDaiBaoDan>(argc, argv, {"bench_nonmotor_save", "non-motor policy save", "保存并新增", fill});
}
