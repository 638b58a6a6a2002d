#pragma once

#include <QSize>

// A hidden picture holder: it holds at most one picture and has a size of its own. With auto-size it
// takes the size of every new picture whose width and height are both positive.
class TImage {
public:
    TImage(int width, int height, bool autoSize) : size_(width, height), autoSize_(autoSize) {}

    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    void setWidth(int w) { size_.setWidth(w); }
    void setHeight(int h) { size_.setHeight(h); }
    bool autoSize() const { return autoSize_; }

    bool hasPicture() const { return false; }
    void clear() {}

private:
    QSize size_;
    bool autoSize_;
};
