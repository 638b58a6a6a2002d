#include "capture/TJPEGImage.h"

#include "platform/Exceptions.h"

void TJPEGImage::assign(const QImage& bitmap) {
    picture_ = bitmap;
    encoded_.clear();
    isEncoded_ = false;
}

void TJPEGImage::encode() {
    throw EInvalidGraphic(QStringLiteral("画像がありません"));
}

void TJPEGImage::saveToFile(const QString& fileName, Existing) {
    encode();
    throw EFCreateError(fileName);
}
