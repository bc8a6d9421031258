#include "core/ConfigBackup.h"

#include "core/DurableFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::configbackup {
namespace {

// The file a settings path stands for: the one its links lead to, since
// that is the one QSettings replaces.
QString realPath(const QString& file)
{
    const QString canonical = QFileInfo(file).canonicalFilePath();
    return canonical.isEmpty() ? file : canonical;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Whether a file's text shows a write that stopped part way.
bool looksCutShort(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    return text.isEmpty() || !text.endsWith('\n') || text.contains('\0');
}

} // namespace

bool keep(const QString& file)
{
    const QString real = realPath(file);
    const QString backup = real + QStringLiteral(".bak");
    if (sameFile(real, backup))
        return true;
    // A second name made aside and then moved over the backup, so a kill
    // in between never leaves no backup at all.
    const QByteArray aside = QFile::encodeName(real + QStringLiteral(".bak.new"));
    ::unlink(aside.constData());
    if (::link(QFile::encodeName(real).constData(), aside.constData()) == 0) {
        if (::rename(aside.constData(), QFile::encodeName(backup).constData()) == 0)
            return true;
        ::unlink(aside.constData());
    }
    return copyFile(real, backup).isEmpty();
}

bool restore(const QString& file)
{
    const QString real = realPath(file);
    const QString backup = real + QStringLiteral(".bak");
    if (!QFileInfo::exists(backup) || sameFile(real, backup))
        return false;
    if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(real).constData()) != 0)
        return false;
    keep(file);
    return true;
}

void markWriting(const QString& file, bool underWay)
{
    const QString mark = realPath(file) + QStringLiteral(".writing");
    if (!underWay) {
        QFile::remove(mark);
        return;
    }
    // Through the one writer: a link planted at the mark's name is replaced,
    // never opened (which would empty the file it names).
    replaceFile(mark, QByteArray());
}

bool repairAtStart(const QString& file)
{
    const QString real = realPath(file);
    const QString mark = real + QStringLiteral(".writing");
    if (!QFileInfo::exists(mark))
        return false;
    const bool repaired = QFileInfo::exists(real) && looksCutShort(real) && restore(file);
    QFile::remove(mark);
    return repaired;
}

} // namespace kv::configbackup
