#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QStringView>

// The drawing's size in pixels at 96 pixels per inch, from the root element's width and height (px or
// none, mm, cm, in, pt, pc) and, where they are missing or relative, from its viewBox. Each side is
// rounded half away from zero; a side that cannot be told, or does not fit an int, is 0 or -1.
QSize svgFrameSize(QStringView width, QStringView height, QStringView viewBox);

// The document with everything removed that could make the renderer read outside it or recurse: links
// to files and URLs, style imports, the DOCTYPE and its entities, and <use> chains that include
// themselves. Throws EInvalidGraphic when the document does not parse or is not a drawing.
QByteArray sanitizeSvg(const QByteArray& document);

// A recorded drawing (SVG) with its frame; empty when it is 0 x 0.
class TMetafile {
public:
    TMetafile() = default;

    // Reads a drawing from outside the program; throws EInvalidGraphic.
    static TMetafile fromSvg(const QByteArray& document);

    int width() const { return size_.width(); }
    int height() const { return size_.height(); }
    bool isEmpty() const { return document_.isEmpty(); }
    const QByteArray& document() const { return document_; }

    // Plays the drawing at its own size with its top-left corner at (0, 0); a frame that is empty or
    // inverted paints nothing.
    void draw(QImage& surface) const;

private:
    QByteArray document_;
    QSize size_{0, 0};
    bool hasViewBox_ = false;
};
