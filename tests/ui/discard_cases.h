#pragma once
// The cases every editor with a DiscardGuard passes, run on a real editor:
// Esc in an open drop-down, calendar or input-method composition closes only
// that; Esc or the close box with typed input asks "是否放弃本次输入的内容？"
// and stays open on 否; with nothing typed (or everything saved) the editor
// closes at once; "退出" closes without asking. Nothing is ever written.
#include "discardguard.h"
#include "fakeservices.h"
#include "fields.h"

#include <QApplication>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace tolvaris::testing {

struct DiscardHarness {
    FakeMessages *messages = nullptr;
    // A new editor for a new row, shown, nothing typed yet.
    std::function<std::unique_ptr<QDialog>()> openNew;
    // An editor on a stored row, shown, after "修改".
    std::function<std::unique_ptr<QDialog>()> openModify;
    // A text field the user types into.
    std::function<QLineEdit *(QDialog &)> textField;
    std::function<QComboBox *(QDialog &)> dropDown;
    std::function<DateEdit *(QDialog &)> dateField;
    // Fills what a save needs and clicks the editor's save-and-new button.
    std::function<void(QDialog &)> saveAndNew;
    // Rows the editor's table holds.
    std::function<int()> storedRows;
};

namespace discard {

inline void pressEsc(QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); }

// Esc goes where a real key press would: the open popup's focused part.
inline void pressEscInPopup()
{
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "no drop-down open";
    pressEsc(popup->focusWidget() ? popup->focusWidget() : popup);
}

} // namespace discard

inline void runDiscardCases(const DiscardHarness &h)
{
    using namespace discard;
    enum class Opened { New, Modify };
    struct Case {
        const char *name;
        Opened opened;
        std::function<void(QDialog &)> act;  // what the user does
        std::deque<bool> answers;            // to the question; true = 是
        bool asks;
        bool staysOpen;
        int saved;                           // rows written on the way
    };
    auto type = [&h](QDialog &d) { QTest::keyClicks(h.textField(d), QStringLiteral("Wang")); };
    auto escInField = [&h](QDialog &d) { pressEsc(h.textField(d)); };
    const Case cases[] = {
        {"nothing typed, Esc", Opened::New, escInField, {}, false, false, 0},
        {"typed, Esc, 否", Opened::New, [&](QDialog &d) { type(d); escInField(d); }, {false}, true, true, 0},
        {"typed, Esc, 是", Opened::New, [&](QDialog &d) { type(d); escInField(d); }, {true}, true, false, 0},
        {"typed, close box, 否", Opened::New, [&](QDialog &d) { type(d); d.close(); }, {false}, true, true, 0},
        {"typed, close box, 是", Opened::New, [&](QDialog &d) { type(d); d.close(); }, {true}, true, false, 0},
        {"typed, 退出", Opened::New,
         [&](QDialog &d) {
             type(d);
             d.findChild<QPushButton *>(QStringLiteral("btnExit"))->click();
         },
         {}, false, false, 0},
        {"typed, Esc in an open drop-down", Opened::New,
         [&](QDialog &d) {
             type(d);
             QComboBox *box = h.dropDown(d);
             box->showPopup();
             pressEscInPopup();
             EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the drop-down stayed open";
         },
         {}, false, true, 0},
        {"typed, Esc in the calendar", Opened::New,
         [&](QDialog &d) {
             type(d);
             DateEdit *date = h.dateField(d);
             date->openCalendar();
             QPointer<QDialog> calendar = date->calendarDialog();
             ASSERT_TRUE(calendar && calendar->isVisible());
             pressEsc(calendar->focusWidget() ? calendar->focusWidget() : calendar.data());
             EXPECT_TRUE(!calendar || !calendar->isVisible()) << "the calendar stayed open";
         },
         {}, false, true, 0},
        {"composing, Esc", Opened::New,
         [&](QDialog &d) {
             QInputMethodEvent compose(QStringLiteral("wang"), {});
             QCoreApplication::sendEvent(h.textField(d), &compose);
             escInField(d);
         },
         {}, false, true, 0},
        {"saved with save-and-new, Esc", Opened::New,
         [&](QDialog &d) {
             type(d);
             h.saveAndNew(d);
             escInField(d);
         },
         {}, false, false, 1},
        {"stored row after 修改, close box", Opened::Modify, [](QDialog &d) { d.close(); }, {}, false, false, 0},
        {"stored row after 修改, typed, Esc, 否", Opened::Modify, [&](QDialog &d) { type(d); escInField(d); }, {false},
         true, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        h.messages->calls.clear();
        h.messages->answers = c.answers;
        const int before = h.storedRows();
        auto editor = c.opened == Opened::New ? h.openNew() : h.openModify();
        ASSERT_TRUE(editor && editor->isVisible());
        c.act(*editor);
        QCoreApplication::processEvents();

        const auto shown = h.messages->messages();
        if (c.asks) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].kind, ServiceCall::Kind::YesNo);
            EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
            EXPECT_EQ(shown[0].text, QStringLiteral("是否放弃本次输入的内容？"));
            EXPECT_EQ(shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(shown[0].icon, QMessageBox::Question);
            EXPECT_EQ(shown[0].parent, editor.get());
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front().text.toStdString();
        }
        EXPECT_EQ(editor->isVisible(), c.staysOpen);
        if (!c.staysOpen) {
            EXPECT_EQ(editor->result(), int(QDialog::Rejected));
        }
        EXPECT_EQ(h.storedRows(), before + c.saved);
    }
}

} // namespace tolvaris::testing
