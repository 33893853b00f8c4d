#include "netfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/vfs.h>

namespace tolvaris {

QString networkFileSystemForType(quint32 type)
{
    // The kernel's magic numbers (linux/magic.h and the file systems' own
    // sources). FUSE counts: sshfs, GlusterFS and the like come through it,
    // and a local FUSE file system is rare for a data folder.
    static const struct {
        quint32 type;
        const char *name;
    } kNetwork[] = {
        {0x00006969u, "NFS"},     {0x0000517Bu, "SMB"},      {0xFF534D42u, "CIFS"},
        {0xFE534D42u, "SMB2"},    {0x01021997u, "9p"},       {0x65735546u, "FUSE"},
        {0x5346414Fu, "AFS"},     {0x6B414653u, "AFS"},      {0x73757245u, "Coda"},
        {0x00C36400u, "Ceph"},    {0x0000564Cu, "NCP"},      {0x01161970u, "GFS2"},
        {0x7461636Fu, "OCFS2"},   {0x0BD00BD0u, "Lustre"},   {0x47504653u, "GPFS"},
        {0x786F4256u, "vboxsf"},  {0xBACBACBCu, "vmhgfs"},
    };
    for (const auto &fs : kNetwork)
        if (fs.type == type) return QString::fromLatin1(fs.name);
    return {};
}

QString networkFileSystemName(const QString &path)
{
    QString at = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(at)) {
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at) return {};
        at = parent;
    }
    struct statfs st {};
    if (::statfs(QFile::encodeName(at).constData(), &st) != 0) return {};
    // f_type is a signed word: CIFS's number would be negative where it is 32 bits.
    return networkFileSystemForType(static_cast<quint32>(st.f_type));
}

} // namespace tolvaris
