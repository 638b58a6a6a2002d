/*
 * Holds a per-user lock as an flock on a file in a folder only the user can reach. tryAcquire
 * creates or opens the file and locks it without waiting. It returns false only when another
 * holder has the lock, and any other failure lets the program run. release and the destructor
 * unlock and close the file.
 */
#include "platform/InstanceLock.h"

#include <QDir>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat does not follow a link, so a link placed at the path fails S_ISDIR. The folder must belong
// to the user and grant no rights to group or others.
bool isPrivateFolderOfUser(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

QString InstanceLock::lockFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolderOfUser(runtime))
        return QString::fromLocal8Bit(runtime);
    const QByteArray fallback =
        QFile::encodeName(QDir::tempPath()) + "/dodore-" + QByteArray::number(::getuid());
    // An existing folder is taken only if the check below finds it private.
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolderOfUser(fallback) ? QString::fromLocal8Bit(fallback) : QString();
}

bool InstanceLock::tryAcquire() {
    if (fd_ >= 0)
        return true;
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(folder + u'/' + name_);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    // Only EWOULDBLOCK means another holder has the lock; any other flock failure counts as
    // unguarded and returns true.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::release() {
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}
