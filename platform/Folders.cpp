/*
 * Chooses the folder for automatic files, testing the program's folder against the user's write
 * and search rights.
 */
#include "platform/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <unistd.h>

bool isWritableFolder(const QString& folder) {
    // Creating a file needs the right to enter the folder as well as to write in it.
    return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

QString defaultSaveFolder() {
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (isWritableFolder(programFolder))
        return programFolder;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    // A failure to make the folder is ignored, and its path is returned anyway.
    QDir().mkpath(pictures);
    return pictures;
}
