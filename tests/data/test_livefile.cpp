// Telling the files of an open database by what they are, not by their names.
#include "livefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvaris;

TEST(LiveFile, NamesOfTheDatabaseAndItsSideFiles)
{
    // db/data.dat with its WAL; "up" links to db/sub, so "up/.." is db to
    // the system although the text folds it to the temporary folder.
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath(QStringLiteral("db/sub"));
    const QString db = root.filePath(QStringLiteral("db/data.dat"));
    for (const QString &f : {db, db + QStringLiteral("-wal"), root.filePath(QStringLiteral("data.dat"))}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("db/sub")), root.filePath(QStringLiteral("up"))));
    ASSERT_TRUE(QFile::link(db, root.filePath(QStringLiteral("alias"))));

    struct Case {
        const char *path;  // relative to the temporary folder
        bool same, side;
    };
    const Case cases[] = {
        {"db/data.dat", true, false},
        {"db/sub/../data.dat", true, false},
        {"up/../data.dat", true, false},
        {"alias", true, false},
        {"data.dat", false, false},          // another file of the same name
        {"db/data.dat-wal", false, true},
        {"up/../data.dat-wal", false, true},
        {"db/data.dat-shm", false, true},    // not there yet, but would be
        {"up/../data.dat-journal", false, true},
        {"data.dat-shm", false, false},      // beside the other data.dat
        {"db/data.dat-old", false, false},
        {"missing/data.dat-wal", false, false},
    };
    for (const Case &c : cases) {
        const QString path = root.filePath(QString::fromUtf8(c.path));
        EXPECT_EQ(isSameFile(path, db), c.same) << c.path;
        EXPECT_EQ(isDatabaseSideFile(path, db), c.side) << c.path;
        EXPECT_EQ(isDatabaseFile(path, db), c.same || c.side) << c.path;
    }
}

TEST(LiveFile, ResolvedPathFollowsTheSystemNotTheText)
{
    QTemporaryDir tmp;
    QDir root(tmp.path());
    root.mkpath(QStringLiteral("far/inner"));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("far/inner")), root.filePath(QStringLiteral("box"))));
    const QString base = QFileInfo(tmp.path()).canonicalFilePath();
    struct Case {
        const char *path, *resolved;  // relative to the temporary folder; "" for none
    };
    const Case cases[] = {
        {"box/../x.bck", "far/x.bck"},
        {"box/x.bck", "far/inner/x.bck"},
        {"far/./inner/../x.bck", "far/x.bck"},
        {"box", "box"},  // the last name stays as it is, link or not
        {"missing/x.bck", ""},
        {"far/..", ""},
    };
    for (const Case &c : cases) {
        const QString want = *c.resolved ? base + QLatin1Char('/') + QString::fromUtf8(c.resolved) : QString();
        EXPECT_EQ(resolvedPath(root.filePath(QString::fromUtf8(c.path))), want) << c.path;
    }
}

TEST(LiveFile, AProcessHoldsTheFilesItHasOpen)
{
    QTemporaryDir tmp;
    const QString db = QDir(tmp.path()).filePath(QStringLiteral("data.dat"));
    const QString shm = db + QStringLiteral("-shm");
    QFile side(shm);
    ASSERT_TRUE(side.open(QIODevice::WriteOnly));  // only a side file open
    { QFile f(db); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    EXPECT_TRUE(processHoldsDatabase(QCoreApplication::applicationPid(), db));
    side.close();
    EXPECT_FALSE(processHoldsDatabase(QCoreApplication::applicationPid(), db));
    EXPECT_FALSE(processHoldsDatabase(0, db));
}
