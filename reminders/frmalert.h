#pragma once
// "提醒消息": the small window that rises from the lower right corner of the
// screen. It opens on the renewal summary (how many motor policies are due)
// and steps through the user's due reminders (from their day on, until he
// marks them "已处理"); a button opens the renewal worklist.
#include "context.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tolvaris {

class TFrmAlert : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDesignedWidth = 348;
    static constexpr int kDesignedHeight = 218;

    explicit TFrmAlert(const Context &ctx, QWidget *parent = nullptr);
    ~TFrmAlert() override;

    QLabel *imgIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QPlainTextEdit *memText = nullptr;  // never keeps the focus
    QPushButton *btnPrior = nullptr;    // 上一条
    QPushButton *btnNext = nullptr;     // 下一条
    QPushButton *btnHandled = nullptr;  // 已处理: the reminder shown is dealt with
    QPushButton *btnWorklist = nullptr; // 续保提醒清单
    QPushButton *btnOk = nullptr;       // 我知道了

    // The first show: loads the due reminders into AdoAlert and shows the
    // renewal summary.
    void FormShow();
    void btnNextClick();
    void btnPriorClick();
    // Marks the reminder shown as handled; the next one shows in its place
    // (the one before when it was the last, the summary when none is left).
    void btnHandledClick();
    bool onSummary() const { return onSummary_; }
    // "续保提醒清单" closed the window: its opener shows the worklist.
    bool worklistRequested() const { return worklistRequested_; }

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void showCurrent();
    void showSummary();
    void keepFocusOff();

    Context ctx_;
    bool shown_ = false;
    bool onSummary_ = true;
    qint64 dueForRenewal_ = 0;
    bool worklistRequested_ = false;
};

// The rise of a window from the lower right corner of its screen: it starts
// 16 pixels high, its top 59 pixels above the screen's bottom edge and its
// right edge 3 pixels in from the screen's right edge, and each step grows
// it upwards by 5 pixels (its bottom stays) until it has its designed height.
class PopupRiser {
public:
    static constexpr int kStartHeight = 16;
    static constexpr int kBottomGap = 59;
    static constexpr int kRightGap = 3;
    static constexpr int kStep = 5;

    // Remembers the window's height as designed and puts it at the start.
    PopupRiser(QWidget *window, const QRect &screen);
    // One step up; false once the designed height is reached.
    bool step();
    int designedHeight() const { return designed_; }

private:
    QWidget *window_;
    int designed_;
};

} // namespace tolvaris
