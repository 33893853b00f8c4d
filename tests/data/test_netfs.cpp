// Which file systems count as network shares for the database file.
#include "netfs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvaris;

TEST(NetworkFileSystem, SharesAreNamedByTheirKernelTypeAndLocalOnesAreNot)
{
    const struct {
        quint32 type;
        const char *name;  // "" for a local file system
    } cases[] = {
        {0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42, "CIFS"}, {0xFE534D42, "SMB2"}, {0x01021997, "9p"},
        {0x65735546, "FUSE"}, {0x5346414F, "AFS"}, {0x73757245, "Coda"}, {0x00C36400, "Ceph"},
        // ext4, tmpfs, btrfs, xfs, overlay, proc
        {0xEF53, ""}, {0x01021994, ""}, {0x9123683E, ""}, {0x58465342, ""}, {0x794C7630, ""}, {0x9FA0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(networkFileSystemForType(c.type), QString::fromLatin1(c.name)) << std::hex << c.type;
    // statfs's f_type is signed: CIFS's number comes negative where it is 32 bits.
    EXPECT_EQ(networkFileSystemForType(quint32(qint32(0xFF534D42))), QStringLiteral("CIFS"));
}

TEST(NetworkFileSystem, ALocalFileAndOneNotYetMadeAreLocal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A first start: neither Data nor data.dat exists yet.
    for (const QString &path : {dir.path(), dir.filePath(QStringLiteral("Data/data.dat")),
                                QStringLiteral("/proc/self/status"), QStringLiteral("/proc/no/such/folder/data.dat")})
        EXPECT_EQ(networkFileSystemName(path), QString()) << path.toStdString();
}
