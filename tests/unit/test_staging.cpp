/*
 * Tests how clipboard contents become a staged JPEG writer: which form is read, the format, size
 * and pixels of the result, the errors raised, and releasing and emptying afterwards. offer()
 * replaces the clipboard with the given MIME forms. The fixture holds a Clipboard and two TImages
 * with the same sizes as TForm1's Image1 and Image2. stage() calls look() and then stageClipboard
 * at quality 80, the same order the window uses.
 */
#include "capture/Staging.h"
#include "platform/Exceptions.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Produces the bytes a program would place on the clipboard, in the given format such as "PNG" or
// "BMP".
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage filled(int w, int h, QColor color, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// The drawing is 30 x 20 with only a 10 x 10 blue square at its corner. A point such as (20, 15)
// lies outside the square and should come out white.
const QByteArray kDrawing = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20">
    <rect width="10" height="10" fill="#0000ff"/></svg>)x";

// Each call replaces the whole offer, and the clipboard takes ownership of the new mime data.
void offer(const QList<std::pair<QString, QByteArray>>& forms) {
    auto* mime = new QMimeData;
    for (const auto& [type, data] : forms)
        mime->setData(type, data);
    QGuiApplication::clipboard()->setMimeData(mime);
}

class Staging : public ::testing::Test {
protected:
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    std::unique_ptr<TJPEGImage> stage() {
        // look() reads the clipboard's current offer, and stageClipboard works from what it read,
        // so look() must come first.
        clip.look();
        return stageClipboard(clip, image1, image2, 80);
    }
    Clipboard clip;
    // These sizes match TForm1's, so a test can check that Image1 keeps 75 x 89 when nothing is
    // staged.
    TImage image1{75, 89, true};
    TImage image2{150, 105, false};
};

struct FormsCase {
    const char* name;
    QList<std::pair<QString, QByteArray>> forms;
    bool text;
    const char* origin; // "image1", "image2" or "none"
    QSize size;
    QImage::Format format;
};

class StagingForms : public Staging, public ::testing::WithParamInterface<FormsCase> {};

TEST_P(StagingForms, StagedBitmapComesFromTheRightPath) {
    const FormsCase& c = GetParam();
    offer(c.forms);
    clip.look();
    EXPECT_EQ(clip.hasText(), c.text);
    // An unusual quality of 57 shows the value reaches the writer unchanged.
    auto writer = stageClipboard(clip, image1, image2, 57);
    EXPECT_EQ(writer->compressionQuality(), 57);
    const QImage& staged = writer->picture();
    const std::string origin = c.origin;
    if (origin == "none") {
        EXPECT_TRUE(staged.isNull());
        EXPECT_EQ(QSize(image1.width(), image1.height()), QSize(75, 89));
        return;
    }
    EXPECT_EQ(staged.size(), c.size);
    EXPECT_EQ(staged.format(), c.format);
    const TImage& from = origin == "image1" ? image1 : image2;
    // Equal bit pointers show the writer holds the chosen TImage's own pixel data, not a separate
    // copy.
    EXPECT_EQ(staged.constBits(), const_cast<TImage&>(from).bitmap().constBits());
    // Image1 takes the staged size on both paths, including when the drawing was rendered through
    // Image2.
    EXPECT_EQ(QSize(image1.width(), image1.height()), c.size);
    if (origin == "image2") {
        // On the drawing path Image1 is left holding a metafile. (1,1) lies inside the blue square
        // and (20,15) outside it.
        EXPECT_EQ(image1.kind(), TImage::Kind::Metafile);
        EXPECT_EQ(QSize(image2.width(), image2.height()), c.size);
        EXPECT_EQ(staged.pixel(1, 1), qRgb(0, 0, 255));
        EXPECT_EQ(staged.pixel(20, 15), qRgb(255, 255, 255));
    }
}

// A 40 x 30 red PNG, shared by several cases.
const QByteArray kPng = encoded(filled(40, 30, Qt::red), "PNG");

// The table shows several rules. A BMP stages like a PNG. An SVG drawing wins over a raster
// offered beside it, even when its type carries parameters. An unknown type or text alone stages
// nothing. Text beside a picture is still staged here, since only the SAVE button refuses text.
INSTANTIATE_TEST_SUITE_P(
    Table, StagingForms,
    ::testing::Values(
        FormsCase{"raster_only", {{"image/png", kPng}}, false, "image1", {40, 30}, QImage::Format_RGB32},
        FormsCase{"bmp_only",
                  {{"image/bmp", encoded(filled(7, 5, Qt::green), "BMP")}},
                  false,
                  "image1",
                  {7, 5},
                  QImage::Format_RGB32},
        FormsCase{
            "drawing_only", {{"image/svg+xml", kDrawing}}, false, "image2", {30, 20}, QImage::Format_RGB32},
        FormsCase{"both_drawing_wins",
                  {{"image/png", kPng}, {"image/svg+xml;windows_formatname=\"image/svg+xml\"", kDrawing}},
                  false,
                  "image2",
                  {30, 20},
                  QImage::Format_RGB32},
        FormsCase{"neither", {{"application/octet-stream", "x"}}, false, "none", {}, QImage::Format_Invalid},
        FormsCase{"text_alone", {{"text/plain", "hello"}}, true, "none", {}, QImage::Format_Invalid},
        FormsCase{"text_with_picture",
                  {{"text/plain;charset=utf-8", "hello"}, {"image/png", kPng}},
                  true,
                  "image1",
                  {40, 30},
                  QImage::Format_RGB32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Staging, LayoutIsKeptForOneBitAndIndexedPictures) {
    // Fill value 1 is white in this two-colour table, and the single pixel set to 0 makes the
    // corner black. Comparing (0,0) and (1,1) therefore checks both colours.
    QImage mono(9, 4, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    mono.setPixel(0, 0, 0);
    QImage indexed(6, 3, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 0), qRgb(1, 2, 3)});
    indexed.fill(1);
    const struct {
        QImage picture;
        QImage::Format format;
    } cases[] = {{mono, QImage::Format_Mono}, {indexed, QImage::Format_Indexed8}};
    for (const auto& c : cases) {
        offer({{"image/png", encoded(c.picture, "PNG")}});
        auto writer = stage();
        const QImage& staged = writer->picture();
        EXPECT_EQ(staged.format(), c.format);
        EXPECT_EQ(staged.size(), c.picture.size());
        EXPECT_EQ(staged.pixel(0, 0), c.picture.pixel(0, 0));
        EXPECT_EQ(staged.pixel(1, 1), c.picture.pixel(1, 1));
    }
}

TEST_F(Staging, TransparencyComesOutWhite) {
    // Fully transparent pixels must become white and opaque red must stay non-white. Black at
    // alpha 128 over white gives 255 × 127/255 = 127 on each channel. The indexed picture's
    // transparent entry 0 must turn white as well.
    QImage argb = filled(4, 4, QColor(0, 0, 0, 0), QImage::Format_ARGB32);
    argb.setPixel(1, 1, qRgba(255, 0, 0, 255));
    argb.setPixel(2, 2, qRgba(0, 0, 0, 128));
    QImage palette(4, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgb(0, 0, 255)});
    palette.fill(0);
    palette.setPixel(1, 1, 1);
    for (const QImage& picture : {argb, palette}) {
        offer({{"image/png", encoded(picture, "PNG")}});
        auto writer = stage();
        const QImage& staged = writer->picture();
        EXPECT_FALSE(staged.hasAlphaChannel());
        EXPECT_EQ(staged.pixel(0, 0), qRgb(255, 255, 255));
        EXPECT_EQ(qAlpha(staged.pixel(1, 1)), 255);
        EXPECT_NE(staged.pixel(1, 1), qRgb(255, 255, 255));
        if (picture.format() == QImage::Format_ARGB32) {
            EXPECT_EQ(staged.pixel(2, 2), qRgb(127, 127, 127));
        }
    }
}

TEST_F(Staging, LosslessTypeIsPreferred) {
    // Non-image types are dropped, and the lossless types come first in the order png, bmp, jpeg,
    // gif.
    EXPECT_EQ(rasterPreference({"image/jpeg", "image/gif", "text/plain", "image/bmp", "image/png"}),
              (QStringList{"image/png", "image/bmp", "image/jpeg", "image/gif"}));
}

TEST_F(Staging, BadPicturesEndInErrors) {
    // A PNG header that announces 40000 x 40000 pixels, and nothing more.
    const QByteArray ihdr = QByteArray::fromHex("49484452"
                                                "00009c40"
                                                "00009c40"
                                                "0802000000");
    // Standard CRC-32, as PNG uses for its chunks, computed over chunk type and data so that only
    // the announced size is out of bounds.
    quint32 crc = 0xffffffffu;
    for (const char byte : ihdr) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    const QByteArray huge = QByteArray::fromHex("89504e470d0a1a0a0000000d") + ihdr +
                            QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0')) +
                            QByteArray::fromHex("000000004944415435af061e");
    const struct {
        const char* name;
        QByteArray data;
        QString message;
    } cases[] = {
        {"truncated", kPng.left(kPng.size() / 2), QStringLiteral("未対応のクリップボード データです")},
        {"not_a_picture", "garbage", QStringLiteral("未対応のクリップボード データです")},
        {"empty", "", QStringLiteral("未対応のクリップボード データです")},
        {"too_large", huge, QStringLiteral("システム リソースが足りません")},
    };
    for (const auto& c : cases) {
        offer({{"image/png", c.data}});
        try {
            stage();
            ADD_FAILURE() << c.name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message) << c.name;
        }
        // Each failed run is released, as StagingRun does in the window, so the next case starts
        // with empty images.
        releaseStaging(image1, image2);
    }
    // Decoding alone already raises the out-of-resources type, without any staging around it.
    EXPECT_THROW(decodeClipboardBitmap(huge), EOutOfResources);
}

TEST_F(Staging, SmallDrawingAfterLargeOneGetsAFreshSurface) {
    offer({{"image/svg+xml", R"x(<svg xmlns="http://www.w3.org/2000/svg" width="50" height="40">
        <rect width="50" height="40" fill="#ff0000"/></svg>)x"}});
    // The first writer stays alive while the second stages. The smaller drawing must not show the
    // first one's red at (20,15), and the first picture must stay unchanged.
    auto first = stage();
    // The earlier run still holds its picture while this one stages (a save waiting in its dialog).
    offer({{"image/svg+xml", kDrawing}});
    auto second = stage();
    EXPECT_EQ(second->picture().size(), QSize(30, 20));
    EXPECT_EQ(second->picture().pixel(20, 15), qRgb(255, 255, 255));
    EXPECT_EQ(first->picture().size(), QSize(50, 40));
    EXPECT_EQ(first->picture().pixel(20, 15), qRgb(255, 0, 0));
}

TEST_F(Staging, OpenDrawingFrameKeepsTheSizeAndStaysWhite) {
    // This drawing has no width or height. It is staged at the 40 x 30 of the PNG beside it and
    // stays white at (5,5) despite its red rectangle.
    offer({{"image/png", kPng}, {"image/svg+xml", R"x(<svg xmlns="http://www.w3.org/2000/svg">
        <rect width="500" height="500" fill="#ff0000"/></svg>)x"}});
    auto writer = stage();
    EXPECT_EQ(writer->picture().size(), QSize(40, 30));
    EXPECT_EQ(writer->picture().pixel(5, 5), qRgb(255, 255, 255));
}

TEST_F(Staging, ReleaseLeavesBothEmptyWithSizesKept) {
    offer({{"image/svg+xml", kDrawing}});
    auto writer = stage();
    // Release empties both images but keeps the last size, 30 x 20, and the writer's own picture
    // stays intact.
    releaseStaging(image1, image2);
    EXPECT_FALSE(image1.hasPicture());
    EXPECT_FALSE(image2.hasPicture());
    EXPECT_EQ(QSize(image1.width(), image1.height()), QSize(30, 20));
    EXPECT_EQ(QSize(image2.width(), image2.height()), QSize(30, 20));
    EXPECT_EQ(writer->picture().pixel(1, 1), qRgb(0, 0, 255));
}

TEST_F(Staging, EmptyingRemovesOnlyWhatWasRead) {
    offer({{"image/png", kPng}, {"text/plain", "with it"}});
    auto writer = stage();
    // Clearing removes both the picture and the text that came with it.
    clip.clear();
    clip.look();
    EXPECT_FALSE(clip.hasBitmap());
    EXPECT_FALSE(clip.hasText());

    offer({{"image/png", kPng}});
    writer = stage();
    // This offer appears after the look(), so clear() leaves the other program's picture in place.
    offer({{"image/bmp", encoded(filled(3, 3, Qt::blue), "BMP")}}); // another program copies meanwhile
    clip.clear();
    clip.look();
    EXPECT_TRUE(clip.hasBitmap());
}

} // namespace
