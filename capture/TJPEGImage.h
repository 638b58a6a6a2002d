#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>

// The JPEG writer: holds one picture and writes it as a baseline JFIF file at a quality from 1 to 100.
class TJPEGImage {
public:
    // How a save treats an existing file of the same name.
    enum class Existing { Replace, Keep };

    TJPEGImage() = default;

    // Takes the picture: the writer keeps its own reference to the pixels, so later changes to the
    // source or its release do not reach it. Replaces any earlier picture and drops encoded data.
    void assign(const QImage& bitmap);
    const QImage& picture() const { return picture_; }

    void setCompressionQuality(std::uint8_t quality) { quality_ = quality; }
    std::uint8_t compressionQuality() const { return quality_; }

    // Writes the file: created under a temporary name in the target's folder first (EFCreateError),
    // encoded once (EJPEG, EOutOfMemory, EStreamError), written and flushed (EWriteError), then moved
    // onto the name. With Existing::Keep an existing file is never replaced: EFileExists instead.
    // On every failure nothing is left behind and an existing file stays as it was.
    void saveToFile(const QString& fileName, Existing existing = Existing::Replace);

    const QByteArray& encodedData() const { return encoded_; }

private:
    void encode();

    QImage picture_;
    std::uint8_t quality_ = 90;
    QByteArray encoded_;
    bool isEncoded_ = false;
};
