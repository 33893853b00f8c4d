/*
 * Tests the message, file, modal-dialog and clock services in two forms: a scripted fake that
 * records every call in a shared log, and the Qt-backed message and file services shown as real
 * dialogs. The fake's tests check that answers come off per-service queues in order, with a fixed
 * fallback once a queue is empty. The Qt tests schedule a timer action with whenModalOpens before
 * making the blocking call, because exec() does not return until the dialog closes and only the
 * timer can reach it. The remaining helpers find a button by its caption and type into the file
 * dialog's name box. The last tests check that file dialogs reopen in the folder last used for
 * each kind of file, and that browsing the database folder leaves its locks in place.
 */
#include "connection.h"
#include "fakeservices.h"
#include "heldlocks.h"
#include "services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <memory>

using namespace tolvaris;

namespace {

// Runs `act` on the next modal widget that opens (polling, since exec()
// blocks the caller).
void whenModalOpens(std::function<void(QWidget *)> act, int tries = 200)
{
    // Polls every 10 ms, so 200 tries is at least two seconds; if no modal widget shows up by
    // then, `act` never runs and the blocked call under test hangs or times out. `act` is copied
    // into each retry, but anything it captures by reference must outlive the blocking call.
    QTimer::singleShot(10, [act, tries] {
        // Acts on whatever modal widget is active, which need not be the expected one, so each
        // callback checks the type with qobject_cast.
        if (QWidget *w = QApplication::activeModalWidget()) act(w);
        else if (tries > 0) whenModalOpens(act, tries - 1);
    });
}

// Searches every descendant button and returns the first match in findChildren order, or nullptr
// if none matches.
QAbstractButton *buttonWithText(QWidget *root, const QString &text)
{
    // Mnemonic markers are removed before comparing, so a caption "确&定" matches "确定".
    for (auto *b : root->findChildren<QAbstractButton *>())
        if (b->text().remove(QLatin1Char('&')) == text) return b;
    return nullptr;
}

// What the user types into the dialog's file-name box.
void typeFileName(QFileDialog *fd, const QString &name)
{
    // Relies on the object name of the name box in Qt's own (non-native) file dialog.
    auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // An ASSERT in a void helper only returns from the helper, so the calling callback goes on
    // even when the box is missing.
    ASSERT_NE(edit, nullptr);
    // Only fills the box; callers accept the dialog separately.
    edit->setText(name);
}

} // namespace

TEST(FakeServices, RecordMessagesWithTheirLookAndScriptedAnswers)
{
    FakeServices fake;
    Services s = fake.services();
    QWidget owner;
    // Scripted answers are used in order, front first; once the queue is empty, defaultAnswer is
    // given.
    fake.messages.answers = {false, true};
    fake.messages.defaultAnswer = false;

    // Records the call with an Ok button and the owner as parent; the '\r' is kept as given in the
    // recorded text.
    s.messages->information(&owner, QStringLiteral("提示"), QStringLiteral("友情提示：\r您输入的投保单信息已成功添加！"));
    // Takes the first queued answer, false, which is recorded as "Cancel".
    EXPECT_FALSE(s.messages->question(&owner, QStringLiteral("编辑保存提示"), QStringLiteral("您确认要保存编辑后的数据吗？")));
    // Takes the second queued answer, true ("OK"); a null parent is recorded as such.
    EXPECT_TRUE(s.messages->question(nullptr, QStringLiteral("删除提示"), QStringLiteral("确认删除？")));
    // The queue is used up: the configured default answers, and the call is still recorded.
    EXPECT_FALSE(s.messages->question(nullptr, QStringLiteral("删除提示"), QStringLiteral("再次确认？")));
    // An error is recorded with the Critical icon.
    s.messages->error(nullptr, QStringLiteral("提示"), QStringLiteral("利润：“x”不是整数，无法保存。"));
    // Yes/no questions take their answers from the same queue.
    fake.messages.answers = {true};
    // Assigning a new list refills the queue: this call takes true ("Yes"), and the next finds the
    // queue empty and falls back to the default false ("No").
    EXPECT_TRUE(s.messages->yesNo(&owner, QStringLiteral("提示"), QStringLiteral("是否放弃本次输入的内容？")));
    EXPECT_FALSE(s.messages->yesNo(&owner, QStringLiteral("提示"), QStringLiteral("是否放弃本次输入的内容？")));

    const auto calls = fake.messages.messages();
    // Seven calls: one information, three questions, one error and two yes/no questions.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0].kind, ServiceCall::Kind::Information);
    EXPECT_EQ(calls[0].title, QStringLiteral("提示"));
    EXPECT_EQ(calls[0].text, QStringLiteral("友情提示：\r您输入的投保单信息已成功添加！"));
    EXPECT_EQ(calls[0].icon, QMessageBox::Information);
    EXPECT_EQ(calls[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(calls[0].parent, &owner);

    EXPECT_EQ(calls[1].kind, ServiceCall::Kind::Question);
    EXPECT_EQ(calls[1].icon, QMessageBox::Question);
    // Answers are recorded as the names of the standard buttons they stand for.
    EXPECT_EQ(calls[1].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(calls[1].answer, QStringLiteral("Cancel"));
    EXPECT_EQ(calls[2].answer, QStringLiteral("OK"));
    EXPECT_EQ(calls[3].text, QStringLiteral("再次确认？"));
    EXPECT_EQ(calls[3].answer, QStringLiteral("Cancel"));
    EXPECT_EQ(calls[4].icon, QMessageBox::Critical);
    EXPECT_EQ(calls[5].kind, ServiceCall::Kind::YesNo);
    EXPECT_EQ(calls[5].icon, QMessageBox::Question);
    EXPECT_EQ(calls[5].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(calls[5].answer, QStringLiteral("Yes"));
    EXPECT_EQ(calls[6].answer, QStringLiteral("No"));
    // texts() joins each call's title and text with a '|'.
    EXPECT_EQ(fake.messages.texts().last(), QStringLiteral("提示|是否放弃本次输入的内容？"));
    // The log is shared by all the fakes, so here it counts only the seven message calls.
    EXPECT_EQ(fake.log.size(), 7u);
}

TEST(FakeServices, FilesModalAndClockFollowTheirScripts)
{
    FakeServices fake;
    Services s = fake.services();
    // Each save takes the next path from the queue; an empty string stands for a cancel, as does
    // an empty queue.
    fake.files.savePaths = {QStringLiteral("/tmp/客户列表"), QString()};
    fake.files.openPaths = {QStringLiteral("/tmp/backup.dat")};

    // Scripted answers get the extension rule of the real dialog; "" is a cancel.
    EXPECT_EQ(s.files->saveFile(nullptr, QStringLiteral("导出"), QStringLiteral("Excel文件(*.xlsx)"),
                                QStringLiteral("客户列表.xlsx"), QStringLiteral("xlsx")),
              QStringLiteral("/tmp/客户列表.xlsx"));
    // This takes the scripted empty string and returns "" without adding an extension.
    EXPECT_EQ(s.files->saveFile(nullptr, QStringLiteral("导出"), {}, {}, QStringLiteral("xlsx")), QString());
    // The queue is now empty, so the call answers "" as a cancel.
    EXPECT_EQ(s.files->saveFile(nullptr, QStringLiteral("导出"), {}, {}, QStringLiteral("xlsx")), QString());
    EXPECT_EQ(s.files->openFile(nullptr, QStringLiteral("数据恢复"), QStringLiteral("*.dat")), QStringLiteral("/tmp/backup.dat"));
    EXPECT_EQ(s.files->openFile(nullptr, QStringLiteral("数据恢复"), QStringLiteral("*.dat")), QString());
    // Two saves answered with paths or cancels plus one more save and two opens make five calls;
    // the first open is at index 3.
    ASSERT_EQ(fake.files.calls.size(), 5u);
    EXPECT_EQ(fake.files.calls[0].kind, ServiceCall::Kind::SaveFile);
    EXPECT_EQ(fake.files.calls[0].filter, QStringLiteral("Excel文件(*.xlsx)"));
    EXPECT_EQ(fake.files.calls[0].proposedName, QStringLiteral("客户列表.xlsx"));
    EXPECT_EQ(fake.files.calls[3].kind, ServiceCall::Kind::OpenFile);

    QDialog dlg;
    dlg.setObjectName(QStringLiteral("TFrmAddkh"));
    dlg.setWindowTitle(QStringLiteral("新增客户"));
    auto *edit = new QLineEdit(&dlg);
    // acceptAfter makes a script that runs the callback on the dialog and then accepts it; scripts
    // are used once each, in order.
    fake.modal.scripts.push_back(FakeModalRunner::acceptAfter([edit](QDialog &) { edit->setText(QStringLiteral("张三")); }));
    EXPECT_EQ(s.modal->run(dlg), int(QDialog::Accepted));
    EXPECT_EQ(edit->text(), QStringLiteral("张三"));
    EXPECT_EQ(dlg.result(), int(QDialog::Accepted));
    // With no script left the fake rejects instead of showing the dialog.
    EXPECT_EQ(s.modal->run(dlg), int(QDialog::Rejected));  // no script left
    ASSERT_EQ(fake.modal.calls.size(), 2u);
    // A modal call records the window title as its title and the object name as its text; its
    // answer is the result code as a number.
    EXPECT_EQ(fake.modal.calls[0].title, QStringLiteral("新增客户"));
    EXPECT_EQ(fake.modal.calls[0].text, QStringLiteral("TFrmAddkh"));
    EXPECT_EQ(fake.modal.calls[0].answer, QString::number(QDialog::Accepted));
    // Five file calls plus two modal calls: the shared log again holds seven entries.
    EXPECT_EQ(fake.log.size(), 7u);

    EXPECT_EQ(s.clock->today(), QDate(2024, 3, 15));
    // Thirty seconds before a year ends, plus sixty seconds, lands thirty seconds into the first
    // day of the next year, so both the day and the year roll over.
    fake.clock.set(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 30)));
    fake.clock.advanceSecs(60);
    EXPECT_EQ(s.clock->today(), QDate(2024, 1, 1));
    EXPECT_EQ(s.clock->now().time(), QTime(0, 0, 30));
}

TEST(QtMessageService, BoxesReadChineseAndBreakLinesAtCarriageReturn)
{
    // makeBox builds the box without running it, so its settings can be read without any modal
    // loop.
    auto q = QtMessageService::makeBox(MessageKind::Question, nullptr, QStringLiteral("编辑保存提示"),
                                       QStringLiteral("您输入的保单号在数据库中已存在！\r\r请检查后重新输入"));
    EXPECT_EQ(q->windowTitle(), QStringLiteral("编辑保存提示"));
    EXPECT_EQ(q->icon(), QMessageBox::Question);
    // Each '\r' becomes a line break: "\r\r" gives one blank line.
    EXPECT_EQ(q->text(), QStringLiteral("您输入的保单号在数据库中已存在！\n\n请检查后重新输入"));
    // Plain text, so markup in a message is shown as typed.
    EXPECT_EQ(q->textFormat(), Qt::PlainText);
    EXPECT_EQ(q->standardButtons(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(q->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(q->button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    auto yesNo = QtMessageService::makeBox(MessageKind::YesNo, nullptr, QStringLiteral("提示"),
                                           QStringLiteral("是否放弃本次输入的内容？"));
    EXPECT_EQ(yesNo->icon(), QMessageBox::Question);
    EXPECT_EQ(yesNo->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(yesNo->button(QMessageBox::Yes)->text(), QStringLiteral("是"));
    EXPECT_EQ(yesNo->button(QMessageBox::No)->text(), QStringLiteral("否"));
    // Enter picks 是 and Esc picks 否.
    EXPECT_EQ(yesNo->defaultButton(), yesNo->button(QMessageBox::Yes));
    EXPECT_EQ(yesNo->escapeButton(), yesNo->button(QMessageBox::No));

    auto info = QtMessageService::makeBox(MessageKind::Information, nullptr, QStringLiteral("提示"), QStringLiteral("a\r\nb"));
    EXPECT_EQ(info->icon(), QMessageBox::Information);
    EXPECT_EQ(info->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // A "\r\n" pair becomes a single '\n', not two breaks.
    EXPECT_EQ(info->text(), QStringLiteral("a\nb"));
}

TEST(QtMessageService, AChoiceKeepsItsButtonsInOrderEnterTakesTheFirstAndEscTheLast)
{
    const QStringList captions{QStringLiteral("重试"), QStringLiteral("服务器设置…"), QStringLiteral("退出")};
    // The "<b>" checks that a choice's text is also kept as plain text.
    auto box = QtMessageService::makeChoiceBox(QMessageBox::Warning, nullptr, QStringLiteral("提示"),
                                               QStringLiteral("无法连接<b>\r重试？"), captions);
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->text(), QStringLiteral("无法连接<b>\n重试？"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // The box must be shown before the layout gives its buttons their positions, which the
    // left-to-right sort depends on.
    box->show();
    // As laid out, left to right.
    QList<QAbstractButton *> shown = box->buttons();
    std::sort(shown.begin(), shown.end(), [](auto *a, auto *b) { return a->x() < b->x(); });
    QStringList order;
    for (auto *b : shown) order << b->text();
    EXPECT_EQ(order, captions);
    // Enter takes the leftmost caption, the first one given.
    EXPECT_EQ(box->defaultButton(), shown.first());
    EXPECT_EQ(box->escapeButton(), shown.last());
    // Hidden again so it is not taken for the modal box that choice() opens.
    box->hide();

    QtMessageService m;
    struct Case { const char *what; std::function<void(QMessageBox *)> act; int index; };
    // Each case gives the action that closes the box and the caption index choice() must return.
    const Case cases[] = {
        {"second clicked", [](QMessageBox *b) { buttonWithText(b, QStringLiteral("服务器设置…"))->click(); }, 1},
        {"Enter", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Return); }, 0},
        {"Esc", [](QMessageBox *b) { QTest::keyClick(b, Qt::Key_Escape); }, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Scheduled before choice() blocks; the reference to the array element stays valid until
        // choice() returns.
        whenModalOpens([&c](QWidget *w) {
            auto *b = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(b, nullptr);
            c.act(b);
        });
        // Clicking the second caption gives 1, Enter gives 0 and Esc gives 2, the last caption's
        // index.
        EXPECT_EQ(m.choice(nullptr, QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"), captions), c.index);
    }
}

TEST(FakeServices, ChoicesAreAnsweredByCaptionAndTheFirstWhenUnscripted)
{
    FakeMessages messages;
    const QStringList captions{QStringLiteral("新建数据库"), QStringLiteral("连接到办公室服务器"), QStringLiteral("退出")};
    // Choices are scripted by caption, not by index, and matched exactly.
    messages.choiceAnswers = {QStringLiteral("退出"), QStringLiteral("新建")};
    // "退出" is the third caption, so the answer is index 2.
    EXPECT_EQ(messages.choice(nullptr, QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("a"), captions), 2);
    // A caption the box does not offer is the script's fault, not an answer.
    EXPECT_THROW(messages.choice(nullptr, QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("b"), captions),
                 std::invalid_argument);
    // With the scripted captions used up (the rejected "新建" included), the first caption, index 0,
    // is the answer.
    EXPECT_EQ(messages.choice(nullptr, QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("c"), captions), 0);
    const auto calls = messages.messages();
    // The call that threw was not recorded, so two calls remain.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, ServiceCall::Kind::Choice);
    EXPECT_EQ(calls[0].choices, captions);
    EXPECT_EQ(calls[0].answer, QStringLiteral("退出"));
    EXPECT_EQ(calls[1].icon, QMessageBox::Warning);
    EXPECT_EQ(calls[1].answer, QStringLiteral("新建数据库"));
    EXPECT_EQ(messages.texts(), QStringList({QStringLiteral("提示|a"), QStringLiteral("提示|c")}));
}

TEST(QtMessageService, QuestionIsTrueOnlyForOk)
{
    QtMessageService m;
    // The Ok button must map to true and Cancel to false.
    for (const bool pressOk : {true, false}) {
        whenModalOpens([pressOk](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            box->button(pressOk ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        });
        EXPECT_EQ(m.question(nullptr, QStringLiteral("删除提示"), QStringLiteral("确认？")), pressOk);
    }
    // 是 is true; 否 and Esc are false.
    for (const int answer : {int(QMessageBox::Yes), int(QMessageBox::No), -1}) {
        whenModalOpens([answer](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr);
            if (answer < 0) QTest::keyClick(box, Qt::Key_Escape);
            else box->button(QMessageBox::StandardButton(answer))->click();
        });
        // Only Yes gives true; the answer code is printed on failure to tell the cases apart.
        EXPECT_EQ(m.yesNo(nullptr, QStringLiteral("提示"), QStringLiteral("是否放弃本次输入的内容？")),
                  answer == int(QMessageBox::Yes))
            << answer;
    }
}

TEST(QtFileService, DefaultExtensionRule)
{
    struct Case { const char *path, *ext, *out; };
    // A leading dot in the extension is ignored; any existing extension, even a different one, is
    // kept; a dot in a folder name does not count as an extension; an empty extension leaves the
    // path alone; and an empty path stays empty, so a cancel stays a cancel.
    const Case cases[] = {
        {"/tmp/a", "xlsx", "/tmp/a.xlsx"},
        {"/tmp/a", ".xlsx", "/tmp/a.xlsx"},
        {"/tmp/a.xlsx", "xlsx", "/tmp/a.xlsx"},
        {"/tmp/a.csv", "xlsx", "/tmp/a.csv"},
        {"/tmp/dir.v2/a", "xlsx", "/tmp/dir.v2/a.xlsx"},
        {"/tmp/a", "", "/tmp/a"},
        {"", "xlsx", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(withDefaultExtension(QString::fromUtf8(c.path), QString::fromUtf8(c.ext)), QString::fromUtf8(c.out))
            << c.path << " " << c.ext;
}

TEST(QtFileService, SaveAppendsTheExtensionAndAsksBeforeOverwriting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // An existing file, so that choosing its name later triggers the overwrite question.
        QFile f(dir.filePath(QStringLiteral("old.xlsx")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QtFileService files;
    const QString filter = QStringLiteral("Excel文件(*.xlsx)");

    // The extension is given here with a leading dot, yet the dialog's default suffix comes out
    // without it.
    auto d = files.makeSaveDialog(nullptr, QStringLiteral("导出"), filter, QStringLiteral("保单列表.xlsx"),
                                  QStringLiteral(".xlsx"));
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(d->defaultSuffix(), QStringLiteral("xlsx"));
    // The overwrite confirmation stays on, because the next steps depend on it.
    EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("导出"));

    // A new name without extension: accepted at once, ".xlsx" appended.
    whenModalOpens([&dir](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(dir.path());
        typeFileName(fd, QStringLiteral("新报表"));
        QMetaObject::invokeMethod(fd, "accept");
    });
    EXPECT_EQ(files.saveFile(nullptr, QStringLiteral("导出"), filter, QStringLiteral("保单列表.xlsx"), QStringLiteral("xlsx")),
              dir.filePath(QStringLiteral("新报表.xlsx")));

    // An existing file: a question comes first; answering No keeps the
    // dialog open, and cancelling it then returns "".
    bool asked = false;
    // "old" becomes old.xlsx, which exists, so accepting opens a question box over the file
    // dialog.
    whenModalOpens([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(dir.path());
        typeFileName(fd, QStringLiteral("old"));
        // Scheduled before accept is invoked so that polling is already waiting when the question
        // box appears.
        whenModalOpens([&, fd](QWidget *box) {
            // Counts as asked only if the second modal widget is a message box and not the file
            // dialog itself.
            asked = box != fd && qobject_cast<QMessageBox *>(box);
            // Answering 否 should leave the file dialog open; if no button reads 否, the box is
            // rejected instead.
            if (QAbstractButton *no = buttonWithText(box, QStringLiteral("否"))) no->click();
            else if (auto *mb = qobject_cast<QMessageBox *>(box)) mb->reject();
            // Checked a little later, once the question has closed; rejecting then makes saveFile
            // return "".
            QTimer::singleShot(10, fd, [fd] {
                EXPECT_TRUE(fd->isVisible());
                fd->reject();
            });
        });
        QMetaObject::invokeMethod(fd, "accept");
    });
    EXPECT_EQ(files.saveFile(nullptr, QStringLiteral("导出"), filter, {}, QStringLiteral("xlsx")), QString());
    EXPECT_TRUE(asked);
}

TEST(QtFileService, KindsOfFileFromFilters)
{
    // Kinds are lowercased extensions, with duplicates removed; several kinds are sorted and
    // joined by commas; an "all files (*)" part is ignored when other patterns exist; and "*"
    // alone or an empty filter gives the kind "*".
    const std::pair<const char *, const char *> cases[] = {
        {"Excel文件(*.xlsx)", "xlsx"},
        {"*.XLSX|*.xlsx", "xlsx"},
        {"数据库文件 (*.bck)", "bck"},
        {"PNG图片(*.png)", "png"},
        {"图片 (*.png *.jpg);;所有文件 (*)", "jpg,png"},
        {"所有文件 (*)", "*"},
        {"", "*"},
    };
    for (const auto &[filter, kind] : cases)
        EXPECT_EQ(fileKindOf(QString::fromUtf8(filter)), QString::fromUtf8(kind)) << filter;
}

// Each kind of file has its own folder: a dialog starts where that kind was
// last saved or opened (also after the program started again), in the folder
// of a proposed path, and the first time in the user's documents or home,
// never in the program's folder or wherever the program was started.
TEST(QtFileService, DialogsStartWhereTheirKindOfFileWentLast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *sub : {"exports", "backups", "other"}) ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    const QString exports = dir.filePath(QStringLiteral("exports")), backups = dir.filePath(QStringLiteral("backups"));
    const QString excel = QStringLiteral("Excel文件(*.xlsx)"), bck = QStringLiteral("数据库文件 (*.bck)");
    {
        QFile f(backups + QStringLiteral("/2024-03-01.bck"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Remembered folders live in this settings file, so a second SettingsFolders on the same path
    // can stand for a restart.
    const QString settings = dir.filePath(QStringLiteral("config/folders.ini"));
    SettingsFolders folders(settings);
    QtFileService files(&folders);

    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The first-time folder is the documents folder if it exists, otherwise the home folder.
    const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    auto startsIn = [](const std::unique_ptr<QFileDialog> &d) { return QDir(d->directory()).absolutePath(); };
    // Nothing is remembered yet, so both kinds start in the first-time folder.
    EXPECT_EQ(startsIn(files.makeSaveDialog(nullptr, {}, excel, QStringLiteral("a.xlsx"), {})), first);
    EXPECT_EQ(startsIn(files.makeOpenDialog(nullptr, {}, bck)), first);

    // A workbook saved in one folder, a backup opened from another.
    whenModalOpens([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(exports);
        typeFileName(fd, QStringLiteral("报表"));
        QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_EQ(files.saveFile(nullptr, {}, excel, QStringLiteral("a.xlsx"), QStringLiteral("xlsx")),
              exports + QStringLiteral("/报表.xlsx"));
    // Opening a .bck file from backups makes that the remembered folder for the bck kind.
    whenModalOpens([&](QWidget *w) {
        auto *fd = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(fd, nullptr);
        fd->setDirectory(backups);
        typeFileName(fd, QStringLiteral("2024-03-01.bck"));
        QMetaObject::invokeMethod(fd, "accept");
    });
    ASSERT_EQ(files.openFile(nullptr, {}, bck), backups + QStringLiteral("/2024-03-01.bck"));

    struct Case {
        const char *what;
        QString filter;
        bool save;
        QString proposed;
        QString folder;
    };
    // A save and an open share one folder per kind; a proposed bare name such as "x" keeps the
    // remembered folder, while a proposed full path uses its own folder; an unused kind gets the
    // first-time folder.
    const Case cases[] = {
        {"the next export", excel, true, QStringLiteral("b.xlsx"), exports},
        {"an export without a proposed name", excel, true, {}, exports},
        {"a backup, where the last restore came from", bck, true, QStringLiteral("x"), backups},
        {"a restore", bck, false, {}, backups},
        {"another kind of file", QStringLiteral("PNG图片(*.png)"), false, {}, first},
        {"a proposed path", excel, true, dir.filePath(QStringLiteral("other/c.xlsx")), dir.filePath(QStringLiteral("other"))},
    };
    auto dialogFor = [](const QtFileService &s, const Case &c) {
        return c.save ? s.makeSaveDialog(nullptr, {}, c.filter, c.proposed, {}) : s.makeOpenDialog(nullptr, {}, c.filter);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(startsIn(dialogFor(files, c)), c.folder);
        SettingsFolders again(settings);
        // A fresh SettingsFolders reading the same file shows the folders survive a restart.
        EXPECT_EQ(startsIn(dialogFor(QtFileService(&again), c)), c.folder) << "after a restart";
    }

    // A folder that is gone no longer counts.
    ASSERT_TRUE(QDir(exports).removeRecursively());
    // With exports deleted, the xlsx kind falls back to the first-time folder.
    EXPECT_EQ(startsIn(files.makeSaveDialog(nullptr, {}, excel, {}, {})), first);
}

// Folders read "文件夹" in the type column, as files read their kind.
TEST(QtFileService, FolderTypeReadsInChinese)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("子文件夹")));
    QtFileService files;
    for (bool save : {true, false}) {
        SCOPED_TRACE(save ? "save dialog" : "open dialog");
        auto d = save ? files.makeSaveDialog(nullptr, {}, QStringLiteral("Excel文件(*.xlsx)"), {}, {})
                      : files.makeOpenDialog(nullptr, {}, QStringLiteral("数据库文件 (*.bck)"));
        d->setDirectory(dir.path());
        auto *model = d->findChild<QFileSystemModel *>();
        ASSERT_NE(model, nullptr);
        const QString sub = dir.filePath(QStringLiteral("子文件夹"));
        // The file-system model fills in the background, so both the entry and its type name are
        // waited for, up to five seconds each.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->index(sub).isValid(); }, 5000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->type(model->index(sub)).isEmpty(); }, 5000));
        EXPECT_EQ(model->type(model->index(sub)), QStringLiteral("文件夹"));
    }
}

// The program's Data folder as it is while the program runs: a WAL database
// with saved rows still in its WAL, held open. Browsing the folder in either
// dialog lists the files without opening them, so the process keeps the
// POSIX locks that stop any other program from deleting the WAL.
TEST(QtFileService, BrowsingTheDatabaseFolderKeepsItsLocks)
{
    using tolvaris::testing::othersSeeOurLock;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("data.dat"));
    // Creating the table and inserting a row leaves the saved data in the -wal file while the
    // connection stays open.
    auto conn = Connection::open(db, Connection::Mode::Create);
    conn->exec(QStringLiteral("create table t (x text)"));
    conn->exec(QStringLiteral("insert into t values ('saved')"));
    ASSERT_TRUE(QFile::exists(db + QStringLiteral("-wal")));
    const QStringList guarded = {db, db + QStringLiteral("-shm")};
    // othersSeeOurLock tells whether another process would see this process's lock on the file;
    // both files must start out locked.
    for (const QString &f : guarded) ASSERT_TRUE(othersSeeOurLock(f)) << f.toStdString();
    const QString marker = dir.filePath(QStringLiteral("older.bck"));
    // The temporary QFile is closed at the end of the statement, leaving an empty file that every
    // filter in the cases below shows.
    QFile(marker).open(QIODevice::WriteOnly);

    QtFileService files;
    const QString bck = QStringLiteral("数据库文件 (*.bck)"), all = QStringLiteral("所有文件 (*)");
    struct Case {
        const char *what;
        bool listsDatabase;  // the filter shows data.dat itself
        std::function<QString()> run;
    };
    const Case cases[] = {
        {"backup's save dialog", false,
         [&] { return files.saveFile(nullptr, QStringLiteral("数据备份"), bck, QStringLiteral("x"), QStringLiteral("bck")); }},
        {"restore's open dialog", false, [&] { return files.openFile(nullptr, QStringLiteral("数据恢复"), bck); }},
        {"open dialog listing every file", true, [&] { return files.openFile(nullptr, QStringLiteral("打开"), all); }},
        {"save dialog listing every file", true,
         [&] { return files.saveFile(nullptr, QStringLiteral("导出"), all, {}, QStringLiteral("xlsx")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool loaded = false;
        QStringList listed;
        whenModalOpens([&](QWidget *w) {
            auto *fd = qobject_cast<QFileDialog *>(w);
            auto *model = fd ? fd->findChild<QFileSystemModel *>() : nullptr;
            // If anything other than a file dialog with a model opened, the failure is recorded
            // and the widget is closed so the blocked call can return.
            if (!model) {
                ADD_FAILURE() << "no file dialog with a file-system model";
                if (w) w->close();
                return;
            }
            // A dialog may open in the folder the last one left, already
            // listed: wait for a file that every filter shows.
            fd->setDirectory(dir.path());
            // The marker's appearance shows that this folder's listing has arrived, not a stale
            // one from an earlier dialog.
            loaded = QTest::qWaitFor([&] { return model->index(marker).isValid(); }, 5000);
            // A short pause after the marker appears, before the rows are read.
            QTest::qWait(100);
            // Icons and type names of every row, as the view asks for them.
            const QModelIndex root = model->index(dir.path());
            // Icons and type names are asked for every row, as a view would do, since these are
            // the requests that could touch the files.
            for (int r = 0; r < model->rowCount(root); ++r) {
                const QModelIndex i = model->index(r, 0, root);
                model->fileIcon(i);
                model->type(i);
                listed << model->fileName(i);
            }
            // Rejecting makes each case's call return "".
            fd->reject();
        });
        EXPECT_EQ(c.run(), QString());
        EXPECT_TRUE(loaded);
        EXPECT_EQ(listed.contains(QStringLiteral("data.dat")), c.listsDatabase) << listed.join(u' ').toStdString();
        // Locks are checked after every dialog, and the WAL must still exist at the end.
        for (const QString &f : guarded) EXPECT_TRUE(othersSeeOurLock(f)) << f.toStdString();
    }
    EXPECT_TRUE(QFile::exists(db + QStringLiteral("-wal")));
}
