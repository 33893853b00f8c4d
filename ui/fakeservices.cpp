/*
 * Test fakes for the message, file and modal services. Each call is built into a ServiceCall and
 * answered from the front of that fake's scripted queue, or from its default when the queue is
 * empty. It is then passed to record, so tests can read every call afterwards. FakeServices points
 * all three recording fakes at one log, which keeps the order of calls across services.
 */
#include "fakeservices.h"

#include <QDialog>
#include <stdexcept>

namespace tolvaris {

// The order is fixed: own list, then shared log, then the hook. An onCall hook therefore already
// finds the call in both logs.
void FakeBase::record(const ServiceCall &c)
{
    calls.push_back(c);
    if (sharedLog) sharedLog->push_back(c);
    if (onCall) onCall(c);
}

// ------------------------------------------------------------- messages

namespace {
// Icon and buttons come from the message look, so the record shows what the real box would show
// for that kind.
ServiceCall messageCall(ServiceCall::Kind kind, MessageKind look, QWidget *parent, const QString &title,
                        const QString &text)
{
    ServiceCall c;
    c.kind = kind;
    c.parent = parent;
    c.title = title;
    c.text = text;
    c.icon = messageIcon(look);
    c.buttons = messageButtons(look);
    return c;
}
} // namespace

void FakeMessages::information(QWidget *parent, const QString &title, const QString &text)
{
    ServiceCall c = messageCall(ServiceCall::Kind::Information, MessageKind::Information, parent, title, text);
    c.answer = QStringLiteral("OK");
    record(c);
}

// Shared by question and yesNo, so a single queue of bools is consumed in call order across both
// kinds.
bool FakeMessages::nextAnswer()
{
    bool ok = defaultAnswer;
    if (!answers.empty()) {
        ok = answers.front();
        answers.pop_front();
    }
    return ok;
}

bool FakeMessages::question(QWidget *parent, const QString &title, const QString &text)
{
    // The answer is set before record, so an onCall hook already sees it.
    const bool ok = nextAnswer();
    ServiceCall c = messageCall(ServiceCall::Kind::Question, MessageKind::Question, parent, title, text);
    c.answer = ok ? QStringLiteral("OK") : QStringLiteral("Cancel");
    record(c);
    return ok;
}

bool FakeMessages::yesNo(QWidget *parent, const QString &title, const QString &text)
{
    const bool yes = nextAnswer();
    ServiceCall c = messageCall(ServiceCall::Kind::YesNo, MessageKind::YesNo, parent, title, text);
    c.answer = yes ? QStringLiteral("Yes") : QStringLiteral("No");
    record(c);
    return yes;
}

void FakeMessages::error(QWidget *parent, const QString &title, const QString &text)
{
    ServiceCall c = messageCall(ServiceCall::Kind::Error, MessageKind::Error, parent, title, text);
    c.answer = QStringLiteral("OK");
    record(c);
}

int FakeMessages::choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                         const QStringList &buttons)
{
    ServiceCall c;
    c.kind = ServiceCall::Kind::Choice;
    c.parent = parent;
    c.title = title;
    c.text = text;
    c.icon = icon;
    c.choices = buttons;
    // With no scripted caption the result is index 0, the first button.
    int index = 0;
    if (!choiceAnswers.empty()) {
        const QString wanted = choiceAnswers.front();
        choiceAnswers.pop_front();
        // indexOf gives -1 for a caption the box does not offer, e.g. "删除" against buttons 保存, 取消.
        // The exception text then lists "保存,取消".
        index = int(buttons.indexOf(wanted));
        if (index < 0)
            throw std::invalid_argument(
                QStringLiteral("no button \"%1\" in \"%2\"").arg(wanted, buttons.join(u',')).toStdString());
    }
    // value() yields an empty caption rather than failing when `buttons` is empty.
    c.answer = buttons.value(index);
    record(c);
    return index;
}

std::vector<ServiceCall> FakeMessages::messages() const
{
    std::vector<ServiceCall> out;
    // Keeps only the five message kinds.
    for (const auto &c : calls)
        if (c.kind == ServiceCall::Kind::Information || c.kind == ServiceCall::Kind::Question
            || c.kind == ServiceCall::Kind::YesNo || c.kind == ServiceCall::Kind::Error
            || c.kind == ServiceCall::Kind::Choice)
            out.push_back(c);
    return out;
}

QStringList FakeMessages::texts() const
{
    QStringList out;
    // E.g. title "提示" with text "是否放弃本次输入的内容？" gives "提示|是否放弃本次输入的内容？".
    for (const auto &m : messages()) out << m.title + QLatin1Char('|') + m.text;
    return out;
}

// ---------------------------------------------------------------- files

QString FakeFiles::saveFile(QWidget *parent, const QString &title, const QString &filter,
                            const QString &proposedName, const QString &defaultExtension)
{
    QString path = defaultSavePath;
    if (!savePaths.empty()) {
        path = savePaths.front();
        savePaths.pop_front();
    }
    // Scripted and default paths alike pass through withDefaultExtension before being recorded and
    // returned.
    path = withDefaultExtension(path, defaultExtension);
    ServiceCall c;
    c.kind = ServiceCall::Kind::SaveFile;
    c.parent = parent;
    c.title = title;
    c.filter = filter;
    c.proposedName = proposedName;
    c.defaultExtension = defaultExtension;
    c.answer = path;
    record(c);
    return path;
}

QString FakeFiles::openFile(QWidget *parent, const QString &title, const QString &filter)
{
    QString path = defaultOpenPath;
    if (!openPaths.empty()) {
        path = openPaths.front();
        openPaths.pop_front();
    }
    ServiceCall c;
    c.kind = ServiceCall::Kind::OpenFile;
    c.parent = parent;
    c.title = title;
    c.filter = filter;
    c.answer = path;
    record(c);
    return path;
}

// ---------------------------------------------------------------- modal

int FakeModalRunner::run(QDialog &dialog)
{
    ServiceCall c;
    c.kind = ServiceCall::Kind::Modal;
    c.parent = dialog.parentWidget();
    c.title = dialog.windowTitle();
    c.text = dialog.objectName();
    // Recorded before the script runs, so onCall sees the dialog as opened.
    Script script;
    if (!scripts.empty()) {
        script = std::move(scripts.front());
        scripts.pop_front();
    }
    // Positions are kept rather than using back(), because the script may open further dialogs or
    // messages that append after this entry. The result is then written back to the right entry in
    // both logs.
    const size_t at = calls.size();
    const size_t sharedAt = sharedLog ? sharedLog->size() : 0;
    record(c);
    const int result = script ? script(dialog) : defaultResult;
    // The dialog's result() matches the returned code even when the script returned without
    // calling accept or reject.
    dialog.setResult(result);
    calls[at].answer = QString::number(result);
    if (sharedLog && sharedAt < sharedLog->size()) (*sharedLog)[sharedAt].answer = calls[at].answer;
    return result;
}

FakeModalRunner::Script FakeModalRunner::acceptAfter(std::function<void(QDialog &)> fill)
{
    // `fill` is copied into the script and may be empty, in which case the dialog is only
    // accepted.
    return [fill](QDialog &d) {
        if (fill) fill(d);
        d.accept();
        return int(QDialog::Accepted);
    };
}

FakeModalRunner::Script FakeModalRunner::rejectAfter(std::function<void(QDialog &)> fill)
{
    return [fill](QDialog &d) {
        if (fill) fill(d);
        d.reject();
        return int(QDialog::Rejected);
    };
}

FakeServices::FakeServices()
{
    // The fakes hold pointers into this object's own log. Copying is deleted so they never point
    // into another instance.
    messages.sharedLog = &log;
    files.sharedLog = &log;
    modal.sharedLog = &log;
}

} // namespace tolvaris
