#pragma once

#include "platform/TMetafile.h"

#include <QImage>
#include <QSize>
#include <variant>

// A hidden picture holder: it holds at most one picture and has a size of its own. With auto-size it
// takes the size of every new picture whose width and height are both positive.
class TImage {
public:
    enum class Kind { None, Bitmap, Metafile };

    TImage(int width, int height, bool autoSize) : size_(width, height), autoSize_(autoSize) {}

    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    void setWidth(int w) { size_.setWidth(w); }
    void setHeight(int h) { size_.setHeight(h); }
    bool autoSize() const { return autoSize_; }

    Kind kind() const { return Kind(picture_.index()); }
    bool hasPicture() const { return kind() != Kind::None; }
    // The picture becomes none; the size stays.
    void clear() { picture_ = std::monostate{}; }

    // The bitmap held; when another kind or none is held, a new empty bitmap takes its place first.
    QImage& bitmap();
    // The same for the metafile.
    TMetafile& metafile();

    void setBitmap(QImage bitmap);
    void setMetafile(TMetafile metafile);

    // The drawing surface: when the image holds no picture, a new white bitmap of the image's size first
    // becomes its picture. Throws EOutOfResources when that bitmap cannot be made.
    QImage& canvas();

private:
    void pictureChanged(int width, int height);

    QSize size_;
    bool autoSize_;
    std::variant<std::monostate, QImage, TMetafile> picture_;
};

// Whether a picture of this size fits the memory the program allows itself for one picture.
bool pictureFitsMemory(qint64 width, qint64 height, int bytesPerPixel = 4);
// Throws EOutOfResources when a 32-bit picture of this size would not fit.
void checkPictureMemory(qint64 width, qint64 height);
