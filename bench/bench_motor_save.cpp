// bench_motor_save: one motor policy save through the motor editor and
// ADOQuery1 with AdoChexian, against bare prepared inserts of the same two
// rows (what is measured, and how: savebench.h).
//
//   bench_motor_save DATABASE [SAVES]
#include "accountstab.h"
#include "formbuilder.h"
#include "frmchexianbaodan.h"
#include "savebench.h"

using namespace tolvaris;
using namespace tolvaris::bench;

namespace {

// What a user types for one policy: the required fields, the insured's
// and the vehicle's details, the cover period and premiums, the accounts.
void fill(TFrmCheXianBaodan &e, const QString &number, int i)
{
    FormBuilder &f = e.form();
    f.field<ComboField>(u8("业务来源"))->setText(u8("直销"));
    f.field<ComboField>(u8("车辆种类"))->setText(u8("个人车辆"));
    f.field<QLineEdit>(u8("保单号"))->setText(number);
    f.field<QLineEdit>(u8("被保险人"))->setText(u8("王五") + QString::number(i));
    f.field<ComboField>(u8("证件类型"))->setText(u8("居民身份证"));
    f.field<QLineEdit>(u8("证件号码"))->setText(u8("61010219800101") + QString::number(1000 + i % 9000));
    f.field<QLineEdit>(u8("联系人"))->setText(u8("王小五"));
    f.field<QLineEdit>(u8("手机"))->setText(u8("139") + QString::number(10000000 + i));
    f.field<QLineEdit>(u8("通讯地址"))->setText(u8("西安市雁塔区科技路") + QString::number(i % 300) + u8("号"));
    f.field<QLineEdit>(u8("牌照号码"))->setText(u8("陕A") + QString::number(10000 + i % 90000));
    f.field<QLineEdit>(u8("厂牌车型"))->setText(u8("大众朗逸1.6"));
    f.field<QLineEdit>(u8("发动机号"))->setText(u8("EA211") + QString::number(100000 + i));
    f.field<QLineEdit>(u8("车架号"))->setText(u8("LSVAA4180E2") + QString::number(100000 + i));
    f.field<ComboField>(u8("使用性质"))->setText(u8("非营业"));
    f.field<ComboField>(u8("行驶区域"))->setText(u8("陕西境内"));
    f.field<QLineEdit>(u8("座位"))->setText(u8("5"));
    f.field<QLineEdit>(u8("新车购置价"))->setText(u8("128000"));
    f.field<QLineEdit>(u8("保险金额"))->setText(u8("128000"));
    f.field<QLineEdit>(u8("车损保险费"))->setText(u8("2150.40"));
    f.field<ComboField>(u8("赔偿限额"))->setText(u8("20万元"));
    f.field<QLineEdit>(u8("三责保险费"))->setText(u8("1010"));
    const QDate start(2024, 3, 16);
    f.field<DateEdit>(u8("保险起期"))->setDate(start);
    f.field<DateEdit>(u8("保险止期"))->setDate(start.addYears(1).addDays(-1));
    e.accounts()->premium()->setPlainText(u8("3160.40"));
    e.accounts()->ratio(0)->setText(u8("85"));
}

} // namespace

int main(int argc, char **argv)
{
    return runSaveBench<TFrmCheXianBaodan>(argc, argv, {"bench_motor_save", "motor policy save", "保存并新建", fill});
}
