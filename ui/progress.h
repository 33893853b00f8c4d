#pragma once
// The waiting window shown while a list loads: a frameless, always-on-top
// box centred on the desktop with a picture and a tip. One instance at most
// exists in the process, reached through the Progress* functions.
#include <QWidget>

class QLabel;
class QProgressBar;

namespace tolvaris {

class TFm_Progress : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 299;
    static constexpr int kPictureHeight = 109;

    explicit TFm_Progress(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const { return windowTitle(); }
    void setTip(const QString &tip);
    QString tip() const;
    void setMaximum(int max);
    int maximum() const;
    void setPosition(int pos);
    int position() const;

    QLabel *picture() const { return picture_; }
    QLabel *tipLabel() const { return tip_; }
    QProgressBar *bar() const { return bar_; }

    // Centres the window on the desktop (the screen's work area).
    void centreOnDesktop();

private:
    QLabel *picture_;
    QLabel *tip_;
    QProgressBar *bar_;
};

// The open progress window, or nullptr.
TFm_Progress *Fm_Progress();

// Creates and shows the window (a window still open is replaced), with
// position 0, and paints it at once. While it shows, mouse, key and shortcut
// input to every window is dropped, so a click cannot start a second load
// inside the one under way.
void ProgressOpen(int max, const QString &title, const QString &tip);
// Moves the bar and lets pending events run so that the screen repaints.
void ProgressSetPosition(int pos);
// Closes and destroys the window.
void ProgressClose();
// Whether user input is being dropped (a progress window shows).
bool ProgressBlocksInput();

// The progress window for the lifetime of a scope: open on construction,
// closed on every way out of the scope, exceptions included. A guard opened
// inside another replaces the outer window; a guard closes only the window it
// opened, never a later one.
class ProgressGuard {
public:
    ProgressGuard(int max, const QString &title, const QString &tip);
    ~ProgressGuard();
    ProgressGuard(const ProgressGuard &) = delete;
    ProgressGuard &operator=(const ProgressGuard &) = delete;

    void setPosition(int pos);
    // The window this guard opened while it still shows, else nullptr.
    TFm_Progress *window() const;

private:
    quint64 serial_;  // which opening is this guard's
};

} // namespace tolvaris
