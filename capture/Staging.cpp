/*
 * Fills a new JPEG writer from the formats that the clipboard's last look found, staging the
 * pixels in two images that the caller owns; releaseStaging() then empties those images. The bench
 * keeps the needed order on every run: look, stageClipboard, an optional save, the writer's
 * release, then releaseStaging.
 */
#include "capture/Staging.h"

std::unique_ptr<TJPEGImage> stageClipboard(Clipboard& clipboard, TImage& image1, TImage& image2,
                                           int quality) {
    auto writer = std::make_unique<TJPEGImage>();
    if (clipboard.hasFormat(CF_BITMAP)) {
        image1.bitmap();
        image1.setBitmap(clipboard.readBitmap());
        writer->assign(image1.bitmap());
    }
    if (clipboard.hasFormat(CF_METAFILEPICT)) {
        image1.metafile();
        image1.setMetafile(clipboard.readMetafile());
        image2.setWidth(image1.width());
        image2.setHeight(image1.height());
        // A run still waiting for its file keeps its own reference to the pixels of an earlier surface.
        image2.clear();
        image1.metafile().draw(image2.canvas());
        writer->assign(image2.bitmap());
    }
    // The writer is returned even when neither branch ran; its picture is then null, and a later
    // save throws EInvalidGraphic from encode()'s size check.
    writer->setCompressionQuality(static_cast<std::uint8_t>(quality));
    return writer;
}

void releaseStaging(TImage& image1, TImage& image2) {
    image1.clear();
    image2.clear();
}
