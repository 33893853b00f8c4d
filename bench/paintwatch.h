#pragma once
// For the benchmarks that time a widget up to its paint.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// Waits until the widget has been painted once more.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
    void wait()
    {
        while (!painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
        QApplication::processEvents();  // let the paint finish
        painted = false;
    }
};
