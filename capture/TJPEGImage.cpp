#include "capture/TJPEGImage.h"

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <csetjmp>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <optional>

#ifndef JCS_EXTENSIONS
#error "The JPEG writer needs libjpeg-turbo's extended colour spaces (JCS_EXT_BGRX and the like)"
#endif

namespace {

// One encoding's libjpeg state, released on every path. libjpeg is C: an error leaves its frames by
// longjmp back to compress(), never by a C++ exception, so no frame between the two owns anything with a
// destructor.
struct Encoder {
    explicit Encoder(QByteArray& output);
    ~Encoder() { jpeg_destroy_compress(&cinfo); } // does nothing before jpeg_create_compress has run
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    QByteArray* output;
    bool outputFull = false; // the output could not grow: memory ran out
};

Encoder& encoderOf(j_common_ptr cinfo) {
    return *static_cast<Encoder*>(cinfo->client_data);
}

// Warnings and trace messages are dropped; an error ends the encoding with its message code.
void errorExit(j_common_ptr cinfo) {
    std::longjmp(encoderOf(cinfo).jump, 1);
}
void emitMessage(j_common_ptr, int) {}
void outputMessage(j_common_ptr) {}
void formatMessage(j_common_ptr, char*) {}
void resetErrorManager(j_common_ptr cinfo) {
    cinfo->err->num_warnings = 0;
    cinfo->err->msg_code = 0;
}

// The destination lends libjpeg the unused tail of the output array itself, which doubles when it is
// full, so the encoded bytes are never copied from block to block.
void initDestination(j_compress_ptr cinfo) {
    Encoder& e = encoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    e.destination.next_output_byte = reinterpret_cast<JOCTET*>(e.output->data());
    e.destination.free_in_buffer = size_t(e.output->size());
}

boolean emptyOutputBuffer(j_compress_ptr cinfo) {
    Encoder& e = encoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    const qsizetype used = e.output->size();
    try {
        e.output->resize(used * 2);
    } catch (...) {
        e.outputFull = true;
    }
    if (e.outputFull)
        errorExit(reinterpret_cast<j_common_ptr>(cinfo));
    e.destination.next_output_byte = reinterpret_cast<JOCTET*>(e.output->data() + used);
    e.destination.free_in_buffer = size_t(e.output->size() - used);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
    Encoder& e = encoderOf(reinterpret_cast<j_common_ptr>(cinfo));
    e.output->resize(e.output->size() - qsizetype(e.destination.free_in_buffer));
}

Encoder::Encoder(QByteArray& output) : output(&output) {
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = errorExit;
    errors.emit_message = emitMessage;
    errors.output_message = outputMessage;
    errors.format_message = formatMessage;
    errors.reset_error_mgr = resetErrorManager;
    cinfo.client_data = this;
    destination.init_destination = initDestination;
    destination.empty_output_buffer = emptyOutputBuffer;
    destination.term_destination = termDestination;
}

// How libjpeg reads a picture's rows as they are.
struct RowLayout {
    J_COLOR_SPACE space;
    int components;
};

std::optional<RowLayout> rowLayoutOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 32-bit words 0xAARRGGBB; the fourth byte is dropped, as pictures with alpha arrive drawn over
        // white.
        return RowLayout{Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB, 4};
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return RowLayout{JCS_EXT_RGBX, 4};
    case QImage::Format_RGB888:
        return RowLayout{JCS_EXT_RGB, 3};
    case QImage::Format_BGR888:
        return RowLayout{JCS_EXT_BGR, 3};
    default:
        return std::nullopt;
    }
}

constexpr QImage::Format kConvertedFormat = QImage::Format_RGB32;

// The picture's rows for libjpeg: the scanlines themselves where libjpeg reads the layout, otherwise each
// row converted on its own, so that no second copy of the whole picture is ever made.
class RowSource {
public:
    explicit RowSource(const QImage& picture)
        : picture_(picture), direct_(rowLayoutOf(picture.format())),
          layout_(direct_ ? *direct_ : *rowLayoutOf(kConvertedFormat)) {}

    RowLayout layout() const { return layout_; }

    // The row, or null when memory ran out converting it; valid until the next call.
    const JSAMPLE* row(int y) noexcept {
        if (direct_)
            return picture_.constScanLine(y);
        try {
            QImage line(picture_.constScanLine(y), picture_.width(), 1, picture_.bytesPerLine(),
                        picture_.format());
            line.setColorTable(picture_.colorTable());
            converted_ = line.convertToFormat(kConvertedFormat);
        } catch (...) {
            converted_ = QImage();
        }
        return converted_.isNull() ? nullptr : converted_.constBits();
    }

private:
    const QImage& picture_;
    std::optional<RowLayout> direct_;
    RowLayout layout_;
    QImage converted_;
};

enum class Outcome { Done, LibraryError, RowOutOfMemory };

// Encodes the picture into the encoder's output.
Outcome compress(Encoder& e, RowSource& rows, int width, int height, int quality) {
    if (setjmp(e.jump) != 0)
        return Outcome::LibraryError;
    jpeg_create_compress(&e.cinfo);
    e.cinfo.dest = &e.destination;
    e.cinfo.image_width = JDIMENSION(width);
    e.cinfo.image_height = JDIMENSION(height);
    e.cinfo.input_components = rows.layout().components;
    e.cinfo.in_color_space = rows.layout().space;
    jpeg_set_defaults(&e.cinfo);
    e.cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        const JSAMPLE* next = rows.row(int(e.cinfo.next_scanline));
        if (!next)
            return Outcome::RowOutOfMemory;
        // libjpeg only reads the rows; its interface is older than const.
        JSAMPROW row = const_cast<JSAMPLE*>(next);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return Outcome::Done;
}

} // namespace

void TJPEGImage::assign(const QImage& bitmap) {
    picture_ = bitmap;
    encoded_.clear();
    isEncoded_ = false;
}

void TJPEGImage::encode() {
    if (picture_.width() <= 0 || picture_.height() <= 0)
        throw EInvalidGraphic(QStringLiteral("画像がありません"));

    // A first guess at the size, large enough for most pictures at most qualities; pages never written
    // to cost no memory.
    QByteArray output(qMax<qsizetype>(4096, qsizetype(picture_.width()) * picture_.height() / 2),
                      Qt::Uninitialized);
    RowSource rows(picture_);
    Encoder e(output);

    switch (compress(e, rows, picture_.width(), picture_.height(), quality_)) {
    case Outcome::Done:
        break;
    case Outcome::RowOutOfMemory:
        throw EOutOfMemory();
    case Outcome::LibraryError:
        if (e.outputFull)
            throw EStreamError(QStringLiteral("メモリストリームの拡大中にメモリが足りなくなりました"));
        if (e.errors.msg_code == JERR_OUT_OF_MEMORY)
            throw EOutOfMemory();
        throw EJPEG(e.errors.msg_code);
    }
    encoded_ = std::move(output);
    isEncoded_ = true;
}

void TJPEGImage::saveToFile(const QString& fileName, Existing existing) {
    SafeFile file(fileName,
                  existing == Existing::Keep ? SafeFile::Existing::Keep : SafeFile::Existing::Replace);
    if (!isEncoded_)
        encode();
    file.write(encoded_);
    file.commit();
}
