/*
 * Runs the reminder popup. On its first programmatic show it loads the user's due reminders into
 * the shared AdoAlert dataset, counts the renewals due and shows a summary page. Next goes from
 * the summary to the first reminder and then row by row; Prior steps back; Handled marks the
 * current row, re-reads the list and shows the row that takes its place. onSummary_ tells the
 * summary from a reminder and gates every button. PopupRiser grows a window upward from a thin
 * strip, one step per call.
 */
#include "frmalert.h"

#include "artwork.h"
#include "guard.h"
#include "multilineedit.h"
#include "reminderdata.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace tolvaris {

TFrmAlert::TFrmAlert(const Context &ctx, QWidget *parent) : QDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("TFrmAlert"));
    setWindowTitle(QStringLiteral("提醒消息"));
    // A fixed-size dialog with a title, a system menu and a close button only: no minimise or
    // maximise.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnlMessage"));
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, Qt::white);
    p.setColor(QPalette::Base, Qt::white);
    panel->setPalette(p);
    imgIcon = new QLabel(panel);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setFixedSize(32, 32);
    // The icon is drawn from a glyph; 32x32 matches the label's fixed size.
    imgIcon->setPixmap(artwork::glyphIcon(QStringLiteral("醒"), QColor(0xd0, 0x7a, 0x1e)).pixmap(32, 32));
    lblTitle = new QLabel(panel);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    QFont tf = lblTitle->font();
    tf.setBold(true);
    lblTitle->setFont(tf);
    memText = new MultiLineEdit(panel);
    memText->setObjectName(QStringLiteral("memText"));
    // Read-only, frameless and with an arrow cursor, the text reads as a label. The filters sit on
    // both the edit and its viewport because mouse events reach the viewport.
    memText->setReadOnly(true);
    memText->setFrameShape(QFrame::NoFrame);
    memText->viewport()->setCursor(Qt::ArrowCursor);
    memText->installEventFilter(this);
    memText->viewport()->installEventFilter(this);
    // setPlainText emits textChanged, so each new text also sends the focus back to the OK button.
    connect(memText, &QPlainTextEdit::textChanged, this, &TFrmAlert::keepFocusOff);

    // "已处理" acts on the reminder shown, so it stands beside its title;
    // the row of buttons below is full at the designed width.
    btnHandled = new QPushButton(QStringLiteral("已处理"), panel);
    btnHandled->setObjectName(QStringLiteral("btnHandled"));
    // Stays disabled until a reminder, not the summary, is showing.
    btnHandled->setEnabled(false);
    auto *head = new QHBoxLayout;
    head->addWidget(imgIcon, 0, Qt::AlignTop);
    head->addWidget(lblTitle, 1);
    head->addWidget(btnHandled, 0, Qt::AlignTop);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 8, 10, 6);
    panelLayout->addLayout(head);
    panelLayout->addWidget(memText, 1);

    btnPrior = new QPushButton(QStringLiteral("上一条"), this);
    btnPrior->setObjectName(QStringLiteral("btnPrior"));
    btnNext = new QPushButton(QStringLiteral("下一条"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    btnWorklist = new QPushButton(QStringLiteral("续保提醒清单"), this);
    btnWorklist->setObjectName(QStringLiteral("btnWorklist"));
    btnOk = new QPushButton(QStringLiteral("我知道了"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    // OK is the only default button, so Enter closes the window instead of stepping.
    btnOk->setDefault(true);
    for (QPushButton *b : {btnPrior, btnNext, btnHandled, btnWorklist}) b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 8);
    buttons->addWidget(btnPrior);
    buttons->addWidget(btnNext);
    buttons->addStretch();
    buttons->addWidget(btnWorklist);
    buttons->addWidget(btnOk);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    // The window rises from a strip 16 pixels high: no minimum from the layout.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // Together with SetNoConstraint, this lets PopupRiser shrink the window to its 16-pixel
    // starting strip.
    setMinimumSize(0, 0);
    resize(kDesignedWidth, kDesignedHeight);

    // Wraps a member slot so it runs inside runGuarded, with this window as parent.
    auto guarded = [this](void (TFrmAlert::*slot)()) {
        return [this, slot] { runGuarded(ctx_.messages(), this, [this, slot] { (this->*slot)(); }); };
    };
    connect(btnNext, &QPushButton::clicked, this, guarded(&TFrmAlert::btnNextClick));
    connect(btnPrior, &QPushButton::clicked, this, guarded(&TFrmAlert::btnPriorClick));
    connect(btnHandled, &QPushButton::clicked, this, guarded(&TFrmAlert::btnHandledClick));
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnWorklist, &QPushButton::clicked, this, [this] {
        // Set before accept so the opener can read it after the modal run; OK leaves it false.
        worklistRequested_ = true;
        accept();
    });
    // "已处理" after "我知道了", which keeps the focus: stepping is a step
    // back from it, whichever reminder shows.
    setTabOrder(btnPrior, btnNext);
    setTabOrder(btnNext, btnWorklist);
    setTabOrder(btnWorklist, btnOk);
    setTabOrder(btnOk, btnHandled);
    btnOk->setFocus();
}

TFrmAlert::~TFrmAlert() = default;

void TFrmAlert::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only the first show that does not come from the window system loads data. A restore after
    // minimising, or any later show, keeps the list and the position in it.
    if (shown_ || e->spontaneous()) return;
    runGuarded(ctx_.messages(), this, [this] { FormShow(); });
}

void TFrmAlert::FormShow()
{
    shown_ = true;
    // Today is read once, so the due reminders and the renewal count use the same day.
    const QDate today = ctx_.clock().today();
    ctx_.dm().AdoAlert.reopen(dueRemindersStatement(*ctx_.state, today));
    // Kept so showSummary can show the count again whenever handling empties the list.
    dueForRenewal_ = countRows(ctx_.db(), dueForRenewalStatement(today));
    showSummary();
}

void TFrmAlert::showSummary()
{
    // The summary stands before the first reminder.
    onSummary_ = true;
    // There is nothing to mark on the summary page.
    btnHandled->setEnabled(false);
    setWindowTitle(QStringLiteral("续保提醒"));
    lblTitle->setText(QStringLiteral("有 [ %1 ] 个客户该续保了").arg(dueForRenewal_));
    memText->setPlainText(QStringLiteral("共有 %1 人该续保了").arg(dueForRenewal_));
}

void TFrmAlert::showCurrent()
{
    const Dataset &q = ctx_.dm().AdoAlert;
    btnHandled->setEnabled(true);
    // The title shows the reminder's kind (leibie), the label its caption and the text its remark,
    // all from AdoAlert's current row.
    setWindowTitle(q.text(QStringLiteral("leibie")));
    lblTitle->setText(q.text(QStringLiteral("AlertCaption")));
    memText->setPlainText(q.text(QStringLiteral("Remark")));
}

void TFrmAlert::btnNextClick()
{
    Dataset &q = ctx_.dm().AdoAlert;
    // When the dataset is not open or is empty, the summary stays.
    if (!q.isActive() || q.recordCount() == 0) return;
    if (onSummary_) {
        // From the summary the first reminder comes next.
        q.first();
        onSummary_ = false;
    } else if (q.currentRow() + 1 >= q.recordCount()) {
        return;
    } else {
        q.next();
    }
    showCurrent();
}

void TFrmAlert::btnPriorClick()
{
    Dataset &q = ctx_.dm().AdoAlert;
    // Prior never returns to the summary: on row 0 it stays where it is.
    if (onSummary_ || !q.isActive() || q.currentRow() <= 0) return;
    q.prior();
    showCurrent();
}

void TFrmAlert::btnHandledClick()
{
    Dataset &q = ctx_.dm().AdoAlert;
    // The position is remembered so the same index can be shown again after the reopen.
    if (onSummary_ || !q.isActive() || q.currentRow() < 0) return;
    const int row = q.currentRow();
    markReminderHandled(q);
    // Read again: the handled one is no longer due, and others may have come
    // or gone meanwhile.
    const Statement due = q.statement();
    q.reopen(due);
    if (q.recordCount() == 0) {
        showSummary();
        return;
    }
    // Clamps the position. With rows 0 to 4 and row 4 handled, four rows remain and row 3, the one
    // before, shows; otherwise the next reminder moves into the same index.
    q.moveTo(std::min(row, q.recordCount() - 1));
    showCurrent();
}

void TFrmAlert::keepFocusOff()
{
    // The focus moves only when OK can take it, so nothing happens during construction or while
    // the window is hidden.
    if (btnOk->isEnabled() && btnOk->isVisible()) btnOk->setFocus(Qt::OtherFocusReason);
}

bool TFrmAlert::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == memText || watched == memText->viewport()) {
        switch (e->type()) {
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Enter:
        case QEvent::Leave:
            keepFocusOff();
            break;
        case QEvent::Wheel:
            // Only a wheel turned upward (positive y delta) sends the focus away.
            if (static_cast<QWheelEvent *>(e)->angleDelta().y() > 0) keepFocusOff();
            break;
        default:
            break;
        }
    }
    // The filter only watches: the base class's answer decides whether the event still reaches the
    // edit.
    return QDialog::eventFilter(watched, e);
}

// ----------------------------------------------------------------- rise

PopupRiser::PopupRiser(QWidget *window, const QRect &screen) : window_(window), designed_(window->height())
{
    // The right edge sits kRightGap in from the screen's right edge and the top kBottomGap above
    // its bottom. On a 1080-high screen at y 0 the strip spans rows 1021 to 1036, its bottom 43
    // pixels above the screen's edge.
    const int left = screen.x() + screen.width() - window->width() - kRightGap;
    const int top = screen.y() + screen.height() - kBottomGap;
    window_->setGeometry(left, top, window->width(), kStartHeight);
}

bool PopupRiser::step()
{
    const QRect g = window_->geometry();
    // The height grows by kStep but never past the designed height. From 16 toward 218 it goes 21,
    // 26, … 216, then 218 on the 41st step.
    const int height = std::min(g.height() + kStep, designed_);
    // bottom() is y + height − 1, so top = bottom + 1 − height keeps the bottom edge still while
    // the top moves up.
    window_->setGeometry(g.x(), g.bottom() + 1 - height, g.width(), height);
    // repaint draws at once rather than queueing, so each step shows even when the caller does not
    // return to the event loop between steps.
    window_->repaint();
    // Returns false on the step that reaches the designed height, so a loop on step() ends with
    // the full window.
    return height < designed_;
}

} // namespace tolvaris
