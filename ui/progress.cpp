#include "progress.h"

#include "artwork.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace tolvaris {

namespace {

QPointer<TFm_Progress> g_progress;
// Counts the openings, so a guard tells its own window from a later one
// (which may well reuse the address of the one it replaced).
quint64 g_serial = 0;

// Drops user input for every object of the application while installed.
class InputBlocker : public QObject {
public:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

InputBlocker *g_blocker = nullptr;

void blockInput(bool on)
{
    if (on == (g_blocker != nullptr)) return;
    if (on) {
        g_blocker = new InputBlocker;
        QCoreApplication::instance()->installEventFilter(g_blocker);
    } else {
        delete g_blocker;  // removes itself from the application's filters
        g_blocker = nullptr;
    }
}

} // namespace

TFm_Progress::TFm_Progress(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Fm_Progress"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Panel1"));
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Plain);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    picture_ = new QLabel(frame);
    picture_->setObjectName(QStringLiteral("Image1"));
    const QSize sz(kPictureWidth, kPictureHeight);
    picture_->setFixedSize(sz);
    picture_->setPixmap(artwork::progressPicture(sz, devicePixelRatioF()));

    tip_ = new QLabel(frame);
    tip_->setObjectName(QStringLiteral("lblTip"));
    tip_->setAlignment(Qt::AlignCenter);

    // Kept for its maximum and position; the window shows the tip instead.
    bar_ = new QProgressBar(frame);
    bar_->setObjectName(QStringLiteral("ProgressBar1"));
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->hide();

    auto *lay = new QVBoxLayout(frame);
    lay->setContentsMargins(1, 1, 1, 8);
    lay->setSpacing(6);
    lay->addWidget(picture_, 0, Qt::AlignHCenter);
    lay->addWidget(tip_);
    lay->addWidget(bar_);
    setFixedSize(sizeHint());
}

void TFm_Progress::setTitle(const QString &title) { setWindowTitle(title); }
void TFm_Progress::setTip(const QString &tip) { tip_->setText(tip); }
QString TFm_Progress::tip() const { return tip_->text(); }
void TFm_Progress::setMaximum(int max) { bar_->setMaximum(std::max(max, bar_->minimum())); }
int TFm_Progress::maximum() const { return bar_->maximum(); }
void TFm_Progress::setPosition(int pos) { bar_->setValue(std::clamp(pos, bar_->minimum(), bar_->maximum())); }
int TFm_Progress::position() const { return bar_->value(); }

void TFm_Progress::centreOnDesktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect r(QPoint(), size());
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
}

TFm_Progress *Fm_Progress() { return g_progress.data(); }

void ProgressOpen(int max, const QString &title, const QString &tip)
{
    ProgressClose();
    auto *w = new TFm_Progress;
    w->setTitle(title);
    w->setTip(tip);
    w->setMaximum(max);
    w->setPosition(0);
    w->centreOnDesktop();
    g_progress = w;
    ++g_serial;
    // However the window goes, input flows again.
    QObject::connect(w, &QObject::destroyed, [] { blockInput(false); });
    blockInput(true);
    w->show();
    w->raise();
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressSetPosition(int pos)
{
    if (!g_progress) return;
    g_progress->setPosition(pos);
    // Repaint while a long load keeps the thread busy. Input from the window
    // system waits until the load is over, and the blocker drops any other:
    // a click must not start another load inside this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressClose()
{
    if (TFm_Progress *w = g_progress.data()) {
        g_progress.clear();
        w->close();
        delete w;
    }
    blockInput(false);
}

bool ProgressBlocksInput() { return g_blocker != nullptr; }

ProgressGuard::ProgressGuard(int max, const QString &title, const QString &tip)
{
    ProgressOpen(max, title, tip);
    serial_ = g_serial;
}

ProgressGuard::~ProgressGuard()
{
    if (window()) ProgressClose();
}

void ProgressGuard::setPosition(int pos)
{
    if (window()) ProgressSetPosition(pos);
}

TFm_Progress *ProgressGuard::window() const { return serial_ == g_serial ? g_progress.data() : nullptr; }

} // namespace tolvaris
