#include "progress.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace tolvaris;

TEST(ProgressWindow, OpenSetClose)
{
    ProgressSetPosition(1);  // nothing open: nothing happens
    EXPECT_EQ(Fm_Progress(), nullptr);

    ProgressOpen(5, QStringLiteral("数据生成"), QStringLiteral("保单列表信息生成中，请稍候。。。"));
    QPointer<TFm_Progress> w = Fm_Progress();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->title(), QStringLiteral("数据生成"));
    EXPECT_EQ(w->tipLabel()->text(), QStringLiteral("保单列表信息生成中，请稍候。。。"));
    EXPECT_TRUE(w->tipLabel()->isVisible());
    EXPECT_EQ(w->maximum(), 5);
    EXPECT_EQ(w->position(), 0);
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->picture()->size(), QSize(299, 109));
    EXPECT_FALSE(w->picture()->pixmap().isNull());
    EXPECT_EQ(w->frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());

    // Setting the position lets pending events run (so the screen repaints).
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    ProgressSetPosition(3);
    EXPECT_TRUE(ran);
    EXPECT_EQ(w->position(), 3);
    EXPECT_EQ(w->bar()->value(), 3);
    ProgressSetPosition(9);  // beyond the maximum: the bar stops at its end
    EXPECT_EQ(w->position(), 5);

    // A second open replaces the window: one instance at most.
    ProgressOpen(1, QStringLiteral("数据生成"), QStringLiteral("另一条提示"));
    EXPECT_FALSE(w);
    ASSERT_NE(Fm_Progress(), nullptr);
    EXPECT_EQ(Fm_Progress()->tip(), QStringLiteral("另一条提示"));
    EXPECT_EQ(Fm_Progress()->position(), 0);

    QPointer<TFm_Progress> w2 = Fm_Progress();
    ProgressClose();
    EXPECT_EQ(Fm_Progress(), nullptr);
    EXPECT_FALSE(w2);
    ProgressClose();  // closing twice is harmless
}

namespace {

// A mouse click as a posted event: what pending events that run during a
// load may hold (posted events are not held back as window-system input is).
void postClick(QWidget *w)
{
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

} // namespace

TEST(ProgressGuard, ClosesOnEveryWayOut)
{
    QPointer<TFm_Progress> w;
    auto load = [&](bool fail) {
        ProgressGuard g(1, QStringLiteral("数据生成"), QStringLiteral("保单列表信息生成中，请稍候。。。"));
        w = g.window();
        EXPECT_TRUE(w && w->isVisible());
        EXPECT_TRUE(ProgressBlocksInput());
        g.setPosition(1);
        EXPECT_EQ(w->position(), 1);
        if (fail) throw std::runtime_error("load failed");
    };
    load(false);
    EXPECT_FALSE(w);
    EXPECT_FALSE(ProgressBlocksInput());
    EXPECT_THROW(load(true), std::runtime_error);
    EXPECT_FALSE(w);
    EXPECT_EQ(Fm_Progress(), nullptr);
    EXPECT_FALSE(ProgressBlocksInput());
}

TEST(ProgressGuard, ASecondOpenClosesTheFirstAndAGuardClosesOnlyItsOwn)
{
    auto outer = std::make_unique<ProgressGuard>(1, QStringLiteral("数据生成"), QStringLiteral("外层"));
    QPointer<TFm_Progress> first = outer->window();
    ASSERT_TRUE(first);
    {
        ProgressGuard inner(1, QStringLiteral("数据生成"), QStringLiteral("内层"));
        EXPECT_FALSE(first);
        EXPECT_EQ(outer->window(), nullptr);
        ASSERT_EQ(Fm_Progress(), inner.window());
        EXPECT_EQ(Fm_Progress()->tip(), QStringLiteral("内层"));
    }
    EXPECT_EQ(Fm_Progress(), nullptr);
    // A window opened after the inner one closed is not the outer guard's.
    ProgressOpen(1, QStringLiteral("数据生成"), QStringLiteral("之后"));
    QPointer<TFm_Progress> later = Fm_Progress();
    outer->setPosition(1);
    EXPECT_EQ(later->position(), 0);
    outer.reset();
    EXPECT_TRUE(later);
    EXPECT_TRUE(ProgressBlocksInput());
    ProgressClose();
    EXPECT_FALSE(ProgressBlocksInput());
}

TEST(ProgressGuard, UserInputIsDroppedWhileItShows)
{
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("显示所有保单"), &window);
    auto *shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
    window.addAction(shortcut);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    // Each click reloads under the progress window, which lets pending events
    // run while it works: a click waiting there must not start a reload inside.
    int reloads = 0, depth = 0, deepest = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        ++reloads;
        deepest = std::max(deepest, ++depth);
        ProgressGuard g(1, QStringLiteral("数据生成"), QStringLiteral("保单列表信息生成中，请稍候。。。"));
        if (reloads == 1) postClick(button);
        g.setPosition(1);
        --depth;
    });
    int triggered = 0;
    QObject::connect(shortcut, &QAction::triggered, [&] { ++triggered; });

    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(deepest, 1);

    // The offscreen platform activates the progress window, which a desktop
    // would not do: the list window is made active again for its shortcut.
    auto activate = [&window] {
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    };
    {
        ProgressGuard g(1, QStringLiteral("数据生成"), QStringLiteral("保单列表信息生成中，请稍候。。。"));
        ASSERT_TRUE(activate());
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(reloads, 1);
        EXPECT_EQ(edit->text(), QString());
        EXPECT_EQ(triggered, 0);
    }
    // Afterwards input flows again.
    ASSERT_TRUE(activate());
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
    QTest::keyClick(edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(reloads, 2);
}
