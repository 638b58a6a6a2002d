/*
 * Builds an automatic file's name and steps its number.
 */
#include "ui/AutomaticName.h"

#include <limits>

QString automaticFileName(const QString& saveDir, const QString& defaultFolder, const QString& prefix,
                          const QString& number) {
    QString folderPart = saveDir.isEmpty() ? defaultFolder : saveDir;
    // A chosen folder always gets a "/", even a trailing one: "/a/" gives "/a//vyx3.jpg". The
    // default folder gets one only when it lacks it.
    if (!(saveDir.isEmpty() && folderPart.endsWith(u'/')))
        folderPart += u'/';
    return folderPart + prefix + number + QStringLiteral(".jpg");
}

std::optional<QString> nextNumberText(const QString& number) {
    bool ok = false;
    const qint64 value = number.toLongLong(&ok);
    // Unparsable text, such as an empty box, or 2147483647 and above gives no next number. "-5"
    // gives "-4".
    if (!ok || value >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    return QString::number(value + 1);
}
