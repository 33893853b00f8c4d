// tolvaris-icon FILE: writes the program's icon as a 256-pixel PNG, for the
// desktop entry. The icon is drawn in code (ui/artwork), so the picture on
// the desktop is the one the program's windows show.
#include "artwork.h"

#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>

int main(int argc, char **argv)
{
    // Drawn in memory: no display is needed, nor used when there is one.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.size() != 1) {
        std::fputs("usage: tolvaris-icon FILE.png\n", stderr);
        return 2;
    }
    const QPixmap icon = tolvaris::artwork::appIcon().pixmap(QSize(256, 256));
    if (!icon.save(args.first(), "PNG")) {
        std::fputs(qPrintable(QStringLiteral("cannot write %1\n").arg(args.first())), stderr);
        return 1;
    }
    return 0;
}
