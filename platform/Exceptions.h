#pragma once

#include <QString>
#include <exception>

// The program's exception classes. Every failure is thrown as one of these where it arises and shown
// only where an event entered the program (Application::showException).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// The silent exception: it ends a handler and shows nothing.
class EAbort : public Exception {
public:
    EAbort() : Exception(QString()) {}
};

class EOutOfMemory : public Exception {
public:
    using Exception::Exception;
    EOutOfMemory() : Exception(QStringLiteral("メモリが足りません")) {}
};

class EOutOfResources : public EOutOfMemory {
public:
    using EOutOfMemory::EOutOfMemory;
    EOutOfResources() : EOutOfMemory(QStringLiteral("システム リソースが足りません")) {}
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EJPEG : public EInvalidGraphic {
public:
    explicit EJPEG(int messageCode)
        : EInvalidGraphic(QStringLiteral("JPEG エラー #%1").arg(messageCode)), code_(messageCode) {}
    int code() const { return code_; }

private:
    int code_;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFileStreamError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The file named cannot be created; the message names the file as it was passed.
class EFCreateError : public EFileStreamError {
public:
    explicit EFCreateError(const QString& fileName)
        : EFCreateError(QStringLiteral("ファイル %1 を作成できません"), fileName) {}

protected:
    EFCreateError(const QString& text, const QString& fileName) : EFileStreamError(text.arg(fileName)) {}
};

// The file was created but its bytes could not all be written (a full disk, a failing medium).
class EWriteError : public EFileStreamError {
public:
    explicit EWriteError(const QString& fileName)
        : EFileStreamError(QStringLiteral("ファイル %1 に書き込めません").arg(fileName)) {}
};

// A save that must not replace a file found the name taken.
class EFileExists : public EFCreateError {
public:
    explicit EFileExists(const QString& fileName)
        : EFCreateError(QStringLiteral("ファイル %1 は既に存在します"), fileName) {}
};
