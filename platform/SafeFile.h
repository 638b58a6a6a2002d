#pragma once

#include <QByteArray>
#include <QString>

// A file that appears under its name whole or not at all. It is written under a temporary name in the
// target's folder and moved onto the name only when every byte is on disk; an SafeFile destroyed
// without a commit removes its temporary file, so a failure leaves neither a partial file nor a
// changed one behind.
class SafeFile {
public:
    // How the commit treats a file that already has the name.
    enum class Existing { Replace, Keep };

    // Creates the temporary file (EFCreateError). A name taken by a folder, or by a file that may not be
    // written, cannot be replaced (EFCreateError); with Keep, a name taken by anything is EFileExists.
    // A replaced file's permissions carry over; a symbolic link is followed to the file it names.
    SafeFile(const QString& fileName, Existing existing);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    // Appends the bytes (EWriteError).
    void write(const QByteArray& data);

    // Flushes the bytes to the medium and closes the file (EWriteError), then moves it onto the name:
    // over an existing file with Replace; with Keep, EFileExists when the name was taken meanwhile.
    void commit();

private:
    QString fileName_; // as passed, for the messages
    QByteArray target_;
    QByteArray temporary_;
    Existing existing_;
    int fd_ = -1;
};
