#include "platform/SafeFile.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Retries a system call that a signal interrupted.
template <class Call> auto retried(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

QByteArray folderOf(const QByteArray& path) {
    return path.left(path.lastIndexOf('/') + 1);
}

// A hidden name beside the target that says whose it is, short enough for any file system's limit.
QByteArray temporaryNameFor(const QByteArray& target, const QByteArray& suffix) {
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1).left(240);
    return folderOf(target) + '.' + name + '.' + suffix;
}

QByteArray randomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, Qt::Uninitialized);
    for (char& c : suffix)
        c = kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return suffix;
}

// Moves `from` onto `to` unless `to` exists: atomically, by the rename that refuses to replace or, on a
// file system without it, by a hard link, which refuses as well.
bool moveUnlessExists(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// Makes the rename itself durable; a file system that cannot sync a folder has nothing more to offer.
void syncFolder(const QByteArray& folder) {
    const int fd = retried([&] {
        return ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

SafeFile::SafeFile(const QString& fileName, Existing existing)
    : fileName_(fileName), target_(QFile::encodeName(fileName)), existing_(existing) {
    if (target_.isEmpty() || target_.endsWith('/'))
        throw EFCreateError(fileName_);

    std::optional<mode_t> keptMode;
    struct stat st {};
    if (::lstat(target_.constData(), &st) == 0) {
        if (existing_ == Existing::Keep)
            throw EFileExists(fileName_);
        if (S_ISLNK(st.st_mode)) {
            // Replacing writes to the file the link names, as writing through the name would; a link
            // that names nothing is replaced itself.
            const QString resolved = QFileInfo(fileName_).canonicalFilePath();
            if (!resolved.isEmpty()) {
                target_ = QFile::encodeName(resolved);
                if (::stat(target_.constData(), &st) != 0)
                    throw EFCreateError(fileName_);
            }
        }
        if (!S_ISLNK(st.st_mode)) {
            // A folder, a device or a pipe is no file to replace, nor is a file the user may not write.
            if (!S_ISREG(st.st_mode) || ::access(target_.constData(), W_OK) != 0)
                throw EFCreateError(fileName_);
            keptMode = st.st_mode & 07777;
        }
    } else if (errno != ENOENT) {
        throw EFCreateError(fileName_);
    }

    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = temporaryNameFor(target_, randomSuffix());
        fd_ = retried([&] {
            return ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        });
        if (fd_ < 0 && (errno != EEXIST || attempt == 100)) {
            temporary_.clear();
            throw EFCreateError(fileName_);
        }
    }
    if (keptMode)
        ::fchmod(fd_, *keptMode); // where the file system keeps no permissions, the defaults stand
}

SafeFile::~SafeFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.isEmpty())
        ::unlink(temporary_.constData());
}

void SafeFile::write(const QByteArray& data) {
    const char* next = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = retried([&] { return ::write(fd_, next, size_t(left)); });
        if (written <= 0)
            throw EWriteError(fileName_);
        next += written;
        left -= written;
    }
}

void SafeFile::commit() {
    const bool synced = retried([&] { return ::fsync(fd_); }) == 0;
    // The descriptor is gone after close() whatever it reports, so it is forgotten first.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || !synced)
        throw EWriteError(fileName_);

    if (existing_ == Existing::Replace) {
        if (::rename(temporary_.constData(), target_.constData()) != 0)
            throw EFCreateError(fileName_);
    } else if (!moveUnlessExists(temporary_, target_)) {
        if (errno == EEXIST)
            throw EFileExists(fileName_);
        throw EFCreateError(fileName_);
    }
    temporary_.clear();
    syncFolder(folderOf(target_));
}
