/*
 * Keeps a TImage's single picture in a variant that holds a bitmap, a metafile or nothing, and
 * guards each new drawing surface against a fixed memory ceiling. The typed accessors swap any
 * other kind for an empty one. The setters hand the new size to pictureChanged, which applies it
 * only under auto-size. canvas allocates a white bitmap of the current size only while no picture
 * is held.
 */
#include "platform/TImage.h"

#include "platform/Exceptions.h"

namespace {
// Room for one decoded 8K screenshot several times over, and for the JPEG writer's working copy beside it.
constexpr qint64 kPictureMemoryLimit = qint64(1) << 30;
} // namespace

bool pictureFitsMemory(qint64 width, qint64 height, int bytesPerPixel) {
    if (width <= 0 || height <= 0)
        return true;
    // Dividing the limit, instead of multiplying width by height, cannot overflow: at 4 bytes per
    // pixel and a height of 8192, widths up to 2^30 / 4 / 8192 = 32768 pass.
    return width <= kPictureMemoryLimit / bytesPerPixel / height;
}

void checkPictureMemory(qint64 width, qint64 height) {
    if (!pictureFitsMemory(width, height))
        throw EOutOfResources();
}

QImage& TImage::bitmap() {
    if (!std::holds_alternative<QImage>(picture_))
        picture_ = QImage();
    return std::get<QImage>(picture_);
}

TMetafile& TImage::metafile() {
    if (!std::holds_alternative<TMetafile>(picture_))
        picture_ = TMetafile();
    return std::get<TMetafile>(picture_);
}

void TImage::setBitmap(QImage bitmap) {
    // The size is read before the move, because the moved-from value is no longer usable.
    const int w = bitmap.width(), h = bitmap.height();
    picture_ = std::move(bitmap);
    pictureChanged(w, h);
}

void TImage::setMetafile(TMetafile metafile) {
    const int w = metafile.width(), h = metafile.height();
    picture_ = std::move(metafile);
    pictureChanged(w, h);
}

void TImage::pictureChanged(int width, int height) {
    if (autoSize_ && width > 0 && height > 0)
        size_ = QSize(width, height);
}

QImage& TImage::canvas() {
    if (!hasPicture()) {
        checkPictureMemory(width(), height());
        QImage surface(std::max(width(), 0), std::max(height(), 0), QImage::Format_RGB32);
        if (surface.isNull() && width() > 0 && height() > 0)
            throw EOutOfResources();
        surface.fill(Qt::white);
        setBitmap(std::move(surface));
    }
    return bitmap();
}
