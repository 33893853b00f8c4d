/*
 * Records a policy's cancellation: a date preset to the clock's today and a reason held to
 * kReasonLength characters. On "确定", the kind comes from the EditMode letter, and the row key,
 * date text and reason go to markCancellation. The dialog accepts only when that call returns.
 * DbError and ValueError are logged, shown as errors, and leave the dialog open; "取消" rejects
 * without writing.
 */
#include "frmzhuxiao.h"

#include "cancellation.h"
#include "fields.h"
#include "multilineedit.h"
#include "values.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tolvaris {

namespace {
const QString kNoticeTitle = QStringLiteral("提示");
}

TFrmZhuXiao::TFrmZhuXiao(const Context &ctx, const QVariant &rowKey, QWidget *parent)
    : QDialog(parent), ctx_(ctx), key_(rowKey)
{
    setObjectName(QStringLiteral("TFrmZhuXiao"));
    setWindowTitle(QStringLiteral("保单注销登记"));

    edtDate = new DateEdit(this);
    edtDate->setObjectName(QStringLiteral("edtDate"));
    edtDate->setDate(ctx_.clock().today());
    memReason = new MultiLineEdit(this);
    memReason->setObjectName(QStringLiteral("memReason"));
    memReason->setTabChangesFocus(true);
    memReason->setFixedHeight(90);
    // Runs on every change, so typed or pasted text over the column length is cut at once rather
    // than at save.
    connect(memReason, &QPlainTextEdit::textChanged, this, &TFrmZhuXiao::limitReason);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // With auto-default off, Enter in the date or reason field presses neither button.
    btnOk->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TFrmZhuXiao::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QFormLayout;
    auto *dateLabel = new QLabel(QStringLiteral("注销日期："), this);
    dateLabel->setBuddy(edtDate);
    auto *reasonLabel = new QLabel(QStringLiteral("注销说明："), this);
    reasonLabel->setBuddy(memReason);
    form->addRow(dateLabel, edtDate);
    form->addRow(reasonLabel, memReason);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons);
    // The height comes from the size hint, so it is taken only after both layouts are filled.
    setFixedSize(360, sizeHint().height());
}

void TFrmZhuXiao::limitReason()
{
    const QString text = memReason->toPlainText();
    if (text.size() <= kReasonLength) return;
    // What does not fit the column is not taken, as a line edit's limit does.
    const QSignalBlocker block(memReason);
    memReason->setPlainText(cutToLength(text, kReasonLength));
    memReason->moveCursor(QTextCursor::End);
}

void TFrmZhuXiao::btnOkClick()
{
    const KindFacts *kind = kindByLetter(ctx_.state->EditMode);
    // These checks come before the date check, so with no kind or no key even a bad date stays
    // silent.
    if (!kind || key_.isNull()) return;
    if (!edtDate->textIsDate()) {
        ctx_.messages().information(this, kNoticeTitle, invalidDateMessage(QStringLiteral("注销日期"), edtDate->text()));
        focusField(edtDate);
        return;
    }
    try {
        markCancellation(ctx_.dm(), *kind, key_,
                         {true, dateText(edtDate->typedDate()), memReason->toPlainText()});
    } catch (const DbError &e) {
        qWarning("TFrmZhuXiao: %s", qUtf8Printable(e.message()));
        ctx_.messages().error(this, kNoticeTitle, e.message());
        return;
    } catch (const ValueError &e) {
        qWarning("TFrmZhuXiao: %s", qUtf8Printable(e.message()));
        ctx_.messages().error(this, kNoticeTitle, e.message());
        return;
    }
    // Reached only when markCancellation threw neither error type.
    accept();
}

} // namespace tolvaris
