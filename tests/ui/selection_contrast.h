#pragma once
// How readable a selected row is as a view paints it: the contrast ratio
// between its text and its background, measured on the painted pixels, with
// the view's window active or not.
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <map>

namespace tolvaris::testing {

// Relative luminance and contrast ratio (1 to 21) as the usual accessibility
// rules define them.
inline double luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The item's text area as `view` paints it now (its icon and edges left
// out): the background is the colour most of it shows, the text the colour
// that stands out most from that background.
inline double shownTextContrast(QAbstractItemView &view, const QModelIndex &index)
{
    const QImage img = view.viewport()->grab().toImage();
    QRect r = view.visualRect(index).adjusted(2, 2, -2, -2);
    if (!index.data(Qt::DecorationRole).isNull()) r.setLeft(r.left() + view.iconSize().width() + 4);
    r &= img.rect();
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y) | 0xff000000u];
    QRgb background = 0;
    int most = 0;
    for (const auto &[c, n] : counts)
        if (n > most) most = n, background = c;
    double best = 1.0;
    for (const auto &[c, n] : counts) best = std::max(best, contrast(c, background));
    return best;
}

// Makes `window` the active window, or another window active instead;
// false when that could not be done.
class Activation {
public:
    bool set(QWidget &window, bool active)
    {
        QWidget &target = active ? window : other_;
        if (!active) other_.show();
        target.raise();
        target.activateWindow();
        return QTest::qWaitForWindowActive(&target) && window.isActiveWindow() == active;
    }

private:
    QWidget other_;
};

// Readable: what the usual rules ask of large text and of controls.
constexpr double kReadableContrast = 3.0;

} // namespace tolvaris::testing
