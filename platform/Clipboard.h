#pragma once

#include "platform/TMetafile.h"

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <memory>

// The clipboard formats the program asks for, by the clipboard's MIME types: any raster picture type the
// image reader decodes, a drawing (image/svg+xml), any text type.
enum ClipboardFormat { CF_TEXT = 1, CF_BITMAP = 2, CF_METAFILEPICT = 3 };

// The raster types the bitmap read takes, best first: lossless before lossy.
QStringList rasterPreference(const QStringList& offered);
// The type without its parameters, in lower case ("image/svg+xml;windows_formatname=..." -> "image/svg+xml").
QString baseMimeType(const QString& type);

// Decodes one picture from outside the program into the layout the program stages: 1-bit stays 1-bit,
// an indexed picture keeps its palette, everything else is 32-bit RGB; transparent parts become white.
// Throws EOutOfResources for a picture too large for memory and EInvalidGraphic for one that does not
// decode or has no pixels.
QImage decodeClipboardBitmap(const QByteArray& data);

// Sets the platform to X11 (XWayland on a Wayland session) when an X display is there and no platform
// was chosen: only X11 lets a window read the clipboard without focus. Call before the application.
void preferX11Platform();

// The CLIPBOARD selection. One look takes the list of offered types once; the format tests answer from
// it. Reads and the emptying fail with Exception "クリップボードを開くことができません" when the owner does
// not answer; an owner that did not answer counts as offering nothing until another program takes the
// clipboard, so it costs one wait only.
class Clipboard {
public:
    Clipboard();
    ~Clipboard();
    Clipboard(const Clipboard&) = delete;
    Clipboard& operator=(const Clipboard&) = delete;

    // Takes the list of offered types anew.
    void look();

    bool hasFormat(ClipboardFormat format) const;
    bool hasText() const { return hasFormat(CF_TEXT); }
    bool hasBitmap() const { return hasFormat(CF_BITMAP); }
    bool hasMetafile() const { return hasFormat(CF_METAFILEPICT); }

    QImage readBitmap();
    TMetafile readMetafile();

    // Empties the clipboard when it still holds what the last read (or look) saw; content that another
    // program placed since stays for the next look.
    void clear();

    // Whether reads go to the X server directly (else through Qt's clipboard).
    bool usesX11() const;

private:
    struct Source;
    struct QtSource;
    struct X11Source;

    QByteArray fetch(const QString& type);

    std::unique_ptr<Source> source_;
    QStringList types_;
    std::uint64_t silentSerial_ = 0;
    bool ownerSilent_ = false;
};

// The program's clipboard object.
Clipboard& clipboard();
