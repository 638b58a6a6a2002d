#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>

// The marker segments of a JPEG file up to and including SOS, as the tests read them.
struct JpegSegment {
    std::uint8_t marker; // the byte after 0xFF
    QByteArray payload;  // the bytes after the length field
    qsizetype end;       // offset just past the segment
};

// Splits the file's head into segments; an empty list when the head is not well formed.
inline QList<JpegSegment> jpegSegments(const QByteArray& file) {
    QList<JpegSegment> segments;
    if (!file.startsWith("\xFF\xD8"))
        return {};
    segments.append({0xD8, {}, 2});
    qsizetype at = 2;
    while (segments.back().marker != 0xDA) {
        if (at + 4 > file.size() || std::uint8_t(file[at]) != 0xFF)
            return {};
        const int length = std::uint8_t(file[at + 2]) << 8 | std::uint8_t(file[at + 3]);
        if (length < 2 || at + 2 + length > file.size())
            return {};
        segments.append({std::uint8_t(file[at + 1]), file.mid(at + 4, length - 2), at + 2 + length});
        at += 2 + length;
    }
    return segments;
}

inline int bigEndian16(const QByteArray& bytes, qsizetype at) {
    return std::uint8_t(bytes[at]) << 8 | std::uint8_t(bytes[at + 1]);
}
