#include "datagrid.h"
#include "grid_fixture.h"
#include "selection_contrast.h"

#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvaris;
using namespace tolvaris::testing;

// A chosen row reads as well as the others whether its window is active or
// not: in the grid of every list window (a cancelled row, painted in its
// own colours when not chosen, too), in plain lists and in trees, under the
// program's style.
TEST(Selection, ChosenRowsStayReadable)
{
    MotorFixture f{{"A1", "张三", 1000, "2024-01-05", 0, 0}, {"A2", "李四", 2000, "2024-02-06", 1, 0}};
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *grid = new DataGrid;
    grid->bind(&f.ds, MotorFixture::columns());
    auto *list = new QListWidget;
    list->addItems({QStringLiteral("admin"), QStringLiteral("张三")});
    auto *tree = new QTreeWidget;
    tree->setHeaderHidden(true);
    auto *node = new QTreeWidgetItem(tree, {QStringLiteral("所有条款")});
    new QTreeWidgetItem(node, {QStringLiteral("车险条款")});
    tree->expandAll();
    for (QWidget *w : {static_cast<QWidget *>(grid), static_cast<QWidget *>(list), static_cast<QWidget *>(tree)})
        layout->addWidget(w);
    window.resize(600, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    Activation activation;
    for (bool active : {true, false}) {
        ASSERT_TRUE(activation.set(window, active));
        for (int row : {0, 1}) {
            SCOPED_TRACE(std::string(active ? "active" : "inactive") + ", grid row " + std::to_string(row));
            f.ds.moveTo(row);
            EXPECT_GE(shownTextContrast(*grid, grid->gridModel()->index(row, 2)), kReadableContrast);
        }
        SCOPED_TRACE(active ? "active" : "inactive");
        list->setCurrentRow(1);
        EXPECT_GE(shownTextContrast(*list, list->model()->index(1, 0)), kReadableContrast);
        tree->setCurrentItem(node->child(0));
        EXPECT_GE(shownTextContrast(*tree, tree->currentIndex()), kReadableContrast);
    }
}
