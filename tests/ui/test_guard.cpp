// Commands run through the guard: whatever they throw is logged and shown
// through the message service and never passes into Qt; grids report a
// failed post the same way.
#include "datagrid.h"
#include "fakeservices.h"
#include "grid_fixture.h"
#include "guard.h"
#include "values.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

TEST(Guard, ShowsWhatACommandThrows)
{
    struct Case {
        const char *name;
        std::function<void()> command;
        const char *shown;  // nullptr: runs through, nothing shown
    };
    const Case cases[] = {
        {"none", [] {}, nullptr},
        {"database", [] { throw DbError(QStringLiteral("数据库操作失败：磁盘已满")); }, "数据库操作失败：磁盘已满"},
        {"value", [] { throw ValueError(QStringLiteral("利润：“x”不是整数，无法保存。")); }, "利润：“x”不是整数，无法保存。"},
        {"other", [] { throw std::runtime_error("out of range"); }, "out of range"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeMessages messages;
        QWidget window;
        EXPECT_EQ(runGuarded(messages, &window, c.command), c.shown == nullptr);
        if (!c.shown) {
            EXPECT_TRUE(messages.calls.empty());
            continue;
        }
        ASSERT_EQ(messages.calls.size(), 1u);
        EXPECT_EQ(messages.last()->kind, ServiceCall::Kind::Error);
        EXPECT_EQ(messages.last()->parent, &window);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("提示|") + QString::fromUtf8(c.shown)});
    }
}

TEST(Guard, SlotFormsCatchInsideTheSignal)
{
    FakeMessages messages;
    auto *window = new QWidget;
    QPushButton button;
    int runs = 0;
    QObject::connect(&button, &QPushButton::clicked, window, guarded(messages, window, [&] {
        ++runs;
        // A command may close and delete its own window before it fails.
        delete window;
        throw DbError(QStringLiteral("失败"));
    }));
    button.click();  // an exception escaping here would end the test
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.last()->parent, nullptr);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("提示|失败")});
}

TEST(Guard, GridShowsAPostThatFailsWhenLeavingTheRow)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}};
    FakeMessages messages;
    QWidget window;
    auto *g = new DataGrid(&window);
    g->bind(&f.ds, MotorFixture::columns());
    g->setMessageService(&messages);
    f.ds.edit();
    f.ds.setText(QStringLiteral("被保险人"), QStringLiteral("赵六"));
    f.conn->exec(QStringLiteral("create temp trigger fail before update on 车险投保单 begin select raise(abort, '只读'); end"));
    g->selectRow(1);
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.last()->kind, ServiceCall::Kind::Error);
    EXPECT_EQ(messages.last()->parent, &window);
    EXPECT_TRUE(messages.last()->text.contains(QStringLiteral("只读")));
    EXPECT_EQ(f.ds.currentRow(), 0);
}
