#include "formbuilder.h"
#include "multilineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// What the clipboard holds before the paste.
struct ClipboardCase {
    const char *what;
    std::function<void(QClipboard *)> fill;
    const char *pasted;  // what a paste inserts
};

const ClipboardCase kClipboards[] = {
    // X11 with no clipboard owner hands out data without a single format.
    {"no formats at all", [](QClipboard *c) { c->setMimeData(new QMimeData); }, ""},
    {"cleared", [](QClipboard *c) { c->clear(); }, ""},
    {"an image only", [](QClipboard *c) {
         auto *m = new QMimeData;
         m->setImageData(QImage(2, 2, QImage::Format_RGB32));
         c->setMimeData(m);
     }, ""},
    {"an empty text", [](QClipboard *c) { c->setText(QString()); }, ""},
    {"a text", [](QClipboard *c) { c->setText(s("贴入")); }, "贴入"},
    {"rich text is taken as plain text", [](QClipboard *c) {
         auto *m = new QMimeData;
         m->setHtml(QStringLiteral("<b>bold</b>"));
         m->setText(QStringLiteral("bold"));
         c->setMimeData(m);
     }, "bold"},
};

struct Box {
    const char *what;
    std::function<std::unique_ptr<QPlainTextEdit>()> make;
};

const Box kBoxes[] = {
    {"multi-line box", [] { return std::make_unique<MultiLineEdit>(); }},
    {"form memo with a limit", [] {
         auto m = std::make_unique<MemoEdit>();
         m->setMaxLength(50);
         return m;
     }},
};

} // namespace

// Ctrl+V and Shift+Insert as real key events: whatever the clipboard holds,
// the box keeps its text and takes only plain text; the program goes on.
TEST(MultiLineEdit, PasteKeysTakeOnlyText)
{
    QClipboard *clipboard = QApplication::clipboard();
    for (const Box &b : kBoxes) {
        for (const ClipboardCase &c : kClipboards) {
            for (const auto &[key, modifiers] : {std::pair{Qt::Key_V, Qt::ControlModifier},
                                                 std::pair{Qt::Key_Insert, Qt::ShiftModifier}}) {
                SCOPED_TRACE(std::string(b.what) + ", clipboard: " + c.what
                             + (key == Qt::Key_V ? ", Ctrl+V" : ", Shift+Insert"));
                auto box = b.make();
                box->setPlainText(s("已有"));
                box->moveCursor(QTextCursor::End);
                c.fill(clipboard);
                QTest::keyClick(box.get(), key, modifiers);
                EXPECT_EQ(box->toPlainText(), s("已有") + s(c.pasted));
            }
        }
    }
}

// What Qt's own context menu and drops ask: nothing without text.
TEST(MultiLineEdit, OffersPasteOnlyForText)
{
    QClipboard *clipboard = QApplication::clipboard();
    for (const ClipboardCase &c : kClipboards) {
        SCOPED_TRACE(c.what);
        MultiLineEdit box;
        c.fill(clipboard);
        EXPECT_EQ(box.canPaste(), !QString::fromUtf8(c.pasted).isEmpty());
        box.paste();
        EXPECT_EQ(box.toPlainText(), s(c.pasted));
    }
}

// A read-only box takes nothing, and a limited memo cuts a pasted text
// before a character it cannot hold whole.
TEST(MultiLineEdit, PasteKeepsReadOnlyAndLimits)
{
    QApplication::clipboard()->setText(s("粘贴"));
    MultiLineEdit readOnly;
    readOnly.setReadOnly(true);
    readOnly.setPlainText(s("只读"));
    QTest::keyClick(&readOnly, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(readOnly.toPlainText(), s("只读"));

    MemoEdit memo;
    memo.setMaxLength(5);
    memo.setPlainText(QStringLiteral("abcd"));
    memo.moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(s("😀x"));
    QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("abcd"));
}
