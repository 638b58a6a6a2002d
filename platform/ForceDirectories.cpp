#include "platform/ForceDirectories.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The folder part of a path with its trailing "/": "a/b" gives "a/", "/a" gives "/", "abc" gives "".
QString folderPart(const QString& path) {
    return path.left(path.lastIndexOf(u'/') + 1);
}

} // namespace

bool forceDirectories(const QString& dir) {
    // Reached for an empty text and, by the recursion, for the parent of a relative first component.
    if (dir.isEmpty())
        throw Exception(QStringLiteral("ディレクトリを作成できません"));
    QString path = dir;
    if (path.endsWith(u'/'))
        path.chop(1);
    // Short texts ("/", ".", "..", "ab") count as done; a path whose folder part is itself ("//") has
    // no level left to make.
    if (path.size() < 3 || QFileInfo(path).isDir() || folderPart(path) == path)
        return true;
    return forceDirectories(folderPart(path)) && QDir().mkdir(path);
}
