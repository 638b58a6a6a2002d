#pragma once

#include "capture/TJPEGImage.h"
#include "platform/Clipboard.h"
#include "platform/TImage.h"

#include <memory>

// Stages the clipboard's picture for one save, from the formats of the clipboard's last look: a raster
// picture is read into `image1` and handed over; a drawing, asked after it and winning when both are
// offered, is read into `image1` and played onto a new white bitmap of `image1`'s size in `image2`, which
// is handed over instead. Returns the writer with the picture (none when neither is offered) and the
// quality set. Whatever happens, the caller ends the run with releaseStaging().
std::unique_ptr<TJPEGImage> stageClipboard(Clipboard& clipboard, TImage& image1, TImage& image2, int quality);

// Leaves both staging images without a picture; their sizes stay.
void releaseStaging(TImage& image1, TImage& image2);
