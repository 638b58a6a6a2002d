/*
 * Tests the TJPEGImage writer from the outside: the file's head, split by jpegSegments and
 * compared with the Annex K tables scaled by quality; sizes, colours from every pixel layout and
 * orientation, read back through Qt's reader; the writer's state; and how a save replaces, keeps
 * or refuses files. The writer is used as assign, then setCompressionQuality, then saveToFile, and
 * the tests show the encoding is made at the first save and reused until the next assign. Failing
 * saves are provoked with missing folders, devices, bad sizes, a lowered file-size limit and
 * withheld permissions, and each must leave the folder as it was.
 */
#include "capture/TJPEGImage.h"
#include "jpeg_segments.h"
#include "platform/Exceptions.h"
#include "qt_printers.h"
#include "temp_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <jerror.h>
#include <jpeglib.h>
#include <sys/resource.h>

namespace {

// ITU-T T.81 Annex K, Tables K.1 and K.2, in natural (row by row) order.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55, //
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62, //
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92, //
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, //
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, //
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// The natural position of each zigzag position.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The DQT payload the standard scaling gives: table byte, then 64 values in zigzag order.
QByteArray expectedDqt(int table, const std::array<int, 64>& base, int quality) {
    // Scale in percent: quality 80 gives 200 - 160 = 40, quality 25 gives 5000 / 25 = 200, and
    // quality 50 gives 100, which leaves the tables unchanged.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    QByteArray payload(1, char(table));
    for (int natural : kZigzag)
        payload.append(char(std::clamp((base[natural] * scale + 50) / 100, 1, 255)));
    return payload;
}

QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    // Filling in RGB32 and converting afterwards lets Qt's conversion produce each layout from the
    // same colour.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.convertToFormat(format);
}

// A picture with detail everywhere, so that its file is large.
QImage noise(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    // A fixed seed makes the picture the same on every run, so sizes and bytes compare between
    // saves.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the generator's low bits, which repeat quickly; the remaining 24
            // bits fill the red, green and blue bytes.
            picture.setPixel(x, y, state >> 8);
        }
    return picture;
}

QImage decoded(const QByteArray& file) {
    // Reads the file back through Qt's image reader, not through the writer.
    return QImage::fromData(file, "JPEG");
}

// JPEG is lossy, so each channel may differ by up to the tolerance.
bool near(QRgb actual, QColor expected, int tolerance = 8) {
    return qAbs(qRed(actual) - expected.red()) <= tolerance &&
           qAbs(qGreen(actual) - expected.green()) <= tolerance &&
           qAbs(qBlue(actual) - expected.blue()) <= tolerance;
}

// Lowers the largest file this process may write, so that a write fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Exceeding the limit raises SIGXFSZ, whose default action ends the process; while it is
        // ignored, the write fails with an error instead.
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores both the limit and the signal handler, so later tests write normally.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = nullptr;
};

class TJPEGImageTest : public TempFolderTest {
protected:
    // Saves a writer holding `picture` at `quality` and returns the file's bytes.
    QByteArray saved(const QImage& picture, int quality = 80) {
        // Each call writes out.jpg afresh with a new writer, so no encoding is reused between
        // calls.
        TJPEGImage writer;
        writer.assign(picture);
        writer.setCompressionQuality(std::uint8_t(quality));
        writer.saveToFile(path("out.jpg"));
        return read(path("out.jpg"));
    }
};

// --- The file ---

TEST_F(TJPEGImageTest, WritesTheBaselineJfifLayoutForEveryQuality) {
    // The ends 1 and 100 and the midpoint 50 are included, where the scaling changes its form.
    for (int quality : {1, 25, 50, 80, 100}) {
        SCOPED_TRACE(quality);
        const QByteArray file = saved(noise(37, 21), quality);
        const QList<JpegSegment> s = jpegSegments(file);
        // Ten segments: SOI, APP0, a DQT for each table, SOF0, four DHTs and SOS.
        ASSERT_EQ(s.size(), 10);

        const std::array<std::uint8_t, 10> markers = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0,
                                                      0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(s[i].marker, markers[i]) << "segment " << i + 1;
        EXPECT_EQ(s[1].payload, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
        EXPECT_EQ(s[2].payload, expectedDqt(0, kLuminance, quality));
        EXPECT_EQ(s[3].payload, expectedDqt(1, kChrominance, quality));
        EXPECT_EQ(s[4].payload,
                  QByteArray("\x08\x00\x15\x00\x25\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 15));
        const std::array<std::pair<char, int>, 4> huffman = {
            {{0x00, 29}, {0x10, 179}, {0x01, 29}, {0x11, 179}}};
        // Each DHT starts with its class and table byte; the rest is checked by length only.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s[5 + i].payload.front(), huffman[i].first) << "DHT " << i;
            EXPECT_EQ(s[5 + i].payload.size(), huffman[i].second) << "DHT " << i;
        }
        EXPECT_EQ(s[9].payload, QByteArray("\x03\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 10));
        EXPECT_EQ(s[9].end, 623);
        // The file ends with the EOI marker.
        EXPECT_TRUE(file.endsWith("\xFF\xD9"));
    }
}

TEST_F(TJPEGImageTest, UsesTheTypicalHuffmanTables) {
    const QList<JpegSegment> s = jpegSegments(saved(noise(16, 16)));
    ASSERT_EQ(s.size(), 10);
    // Tables K.3 and K.4 whole; of K.5 and K.6 the code counts per length.
    EXPECT_EQ(s[5].payload, QByteArray("\x00\x00\x01\x05\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00"
                                       "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",
                                       29));
    EXPECT_EQ(s[7].payload, QByteArray("\x01\x00\x03\x01\x01\x01\x01\x01\x01\x01\x01\x01\x00\x00\x00\x00\x00"
                                       "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B",
                                       29));
    EXPECT_EQ(s[6].payload.left(17),
              QByteArray("\x10\x00\x02\x01\x03\x03\x02\x04\x03\x05\x05\x04\x04\x00\x00\x01\x7D", 17));
    EXPECT_EQ(s[8].payload.left(17),
              QByteArray("\x11\x00\x02\x01\x02\x04\x04\x03\x04\x07\x05\x04\x04\x00\x01\x02\x77", 17));
}

TEST_F(TJPEGImageTest, QualityFiftyGivesTheAnnexKTablesAndTheEndsAllOnesAndAll255) {
    const auto dqt = [&](int quality, int table) {
        // Index 2 is the luminance DQT and 3 the chrominance one.
        return jpegSegments(saved(noise(8, 8), quality))[2 + table].payload;
    };
    for (int table : {0, 1}) {
        const std::array<int, 64>& base = table == 0 ? kLuminance : kChrominance;
        QByteArray annexK(1, char(table));
        for (int natural : kZigzag)
            annexK.append(char(base[natural]));
        // Scale 100 leaves the tables as printed; quality 100 scales to 0, clamped to 1; quality 1
        // scales by 50, so 99 becomes 4950, clamped to 255.
        EXPECT_EQ(dqt(50, table), annexK);
        EXPECT_EQ(dqt(100, table), QByteArray(1, char(table)) + QByteArray(64, 1));
        EXPECT_EQ(dqt(1, table), QByteArray(1, char(table)) + QByteArray(64, char(255)));
    }
}

TEST_F(TJPEGImageTest, TheHeadDependsOnlyOnQualityAndSize) {
    const QByteArray a = saved(noise(40, 30), 70);
    const QByteArray b = saved(filled(40, 30, Qt::red), 70);
    EXPECT_NE(a, b);
    // Only the coded data after the head differs; 623 is also the head's end in the layout test.
    EXPECT_EQ(a.left(623), b.left(623));
}

TEST_F(TJPEGImageTest, KeepsTheExactSizeFromOnePixelToTheLargest) {
    // 65500 is the largest side the tests accept; a side of 65501 is refused further down.
    const std::array<QSize, 6> sizes = {QSize(1, 1),   QSize(16, 16),   QSize(17, 33),
                                        QSize(333, 7), QSize(65500, 1), QSize(1, 65500)};
    for (QSize size : sizes) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QByteArray file = saved(filled(size.width(), size.height(), Qt::darkCyan));
        const QList<JpegSegment> s = jpegSegments(file);
        ASSERT_EQ(s.size(), 10);
        // The SOF payload holds the height from its second byte and the width from its fourth,
        // both big-endian.
        EXPECT_EQ(bigEndian16(s[4].payload, 1), size.height());
        EXPECT_EQ(bigEndian16(s[4].payload, 3), size.width());
        // Qt's reader must get the same size back.
        EXPECT_EQ(decoded(file).size(), size);
    }
}

TEST_F(TJPEGImageTest, ColoursSurviveFromEveryPixelLayout) {
    const QList<QColor> colours = {Qt::red, Qt::green, Qt::blue, Qt::white};
    const QList<QColor> greys = {Qt::white, QColor(128, 128, 128), Qt::black};
    const QList<QColor> blackAndWhite = {Qt::white, Qt::black};
    struct Layout {
        const char* name;
        QImage::Format format;
        const QList<QColor>& colours; // what the layout can hold
    };
    const Layout layouts[] = {
        {"Mono", QImage::Format_Mono, blackAndWhite},
        {"MonoLSB", QImage::Format_MonoLSB, blackAndWhite},
        {"Indexed8", QImage::Format_Indexed8, colours},
        {"Grayscale8", QImage::Format_Grayscale8, greys},
        {"Grayscale16", QImage::Format_Grayscale16, greys},
        {"RGB32", QImage::Format_RGB32, colours},
        {"ARGB32", QImage::Format_ARGB32, colours},
        {"ARGB32_Premultiplied", QImage::Format_ARGB32_Premultiplied, colours},
        {"RGBX8888", QImage::Format_RGBX8888, colours},
        {"RGBA8888", QImage::Format_RGBA8888, colours},
        {"RGB888", QImage::Format_RGB888, colours},
        {"BGR888", QImage::Format_BGR888, colours},
        {"RGB16", QImage::Format_RGB16, colours},
        {"RGBA64", QImage::Format_RGBA64, colours},
    };
    for (const Layout& layout : layouts) {
        for (QColor colour : layout.colours) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(layout.name, colour.name()).toStdString());
            const QImage picture = filled(33, 17, colour, layout.format);
            // Confirms the conversion kept the layout, so the writer really meets that format.
            ASSERT_EQ(picture.format(), layout.format);
            const QImage out = decoded(saved(picture));
            ASSERT_FALSE(out.isNull());
            // Two corners and the centre of the picture are sampled.
            for (QPoint at : {QPoint(0, 0), QPoint(16, 8), QPoint(32, 16)})
                EXPECT_TRUE(near(out.pixel(at), colour)) << std::hex << out.pixel(at);
        }
    }
}

TEST_F(TJPEGImageTest, TheTopRowComesFirstAndLeftStaysLeft) {
    QImage picture(32, 32, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, x < 16 ? qRgb(255, 0, 0) : qRgb(0, 255, 0));
    for (int y = 16; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));

    // Samples sit at each quadrant's centre, 8 pixels from any border; a flipped or mirrored
    // picture would put the wrong colour there.
    const QImage out = decoded(saved(picture, 95));
    EXPECT_TRUE(near(out.pixel(8, 8), Qt::red, 12));
    EXPECT_TRUE(near(out.pixel(24, 8), Qt::green, 12));
    EXPECT_TRUE(near(out.pixel(8, 24), Qt::blue, 12));
    EXPECT_TRUE(near(out.pixel(24, 24), Qt::white, 12));
}

// --- The writer's state ---

TEST_F(TJPEGImageTest, StartsAtQuality90AndStoresTheQualityAsIs) {
    TJPEGImage writer;
    EXPECT_EQ(writer.compressionQuality(), 90);
    EXPECT_TRUE(writer.picture().isNull());
    // No clamping: 7 is stored and read back unchanged.
    writer.setCompressionQuality(7);
    EXPECT_EQ(writer.compressionQuality(), 7);
}

TEST_F(TJPEGImageTest, TheQualityInForceAtTheSaveIsUsed) {
    TJPEGImage writer;
    writer.assign(noise(16, 16));
    writer.setCompressionQuality(10);
    // Only the last quality before saveToFile counts.
    writer.setCompressionQuality(60);
    writer.saveToFile(path("a.jpg"));
    EXPECT_EQ(jpegSegments(read(path("a.jpg")))[2].payload, expectedDqt(0, kLuminance, 60));
}

TEST_F(TJPEGImageTest, TheLastPictureHandedOverIsWritten) {
    TJPEGImage writer;
    writer.assign(filled(16, 16, Qt::red));
    // A second assign replaces the first picture entirely, size included.
    writer.assign(filled(24, 8, Qt::blue));
    writer.saveToFile(path("a.jpg"));
    const QImage out = decoded(read(path("a.jpg")));
    EXPECT_EQ(out.size(), QSize(24, 8));
    EXPECT_TRUE(near(out.pixel(4, 4), Qt::blue));
}

TEST_F(TJPEGImageTest, ChangingOrReleasingTheSourceDoesNotReachTheWriter) {
    TJPEGImage writer;
    {
        QImage source = filled(16, 16, Qt::red);
        writer.assign(source);
        // The writer must not see this change, nor the release of source at the end of the block.
        source.fill(Qt::blue);
    }
    writer.saveToFile(path("a.jpg"));
    EXPECT_TRUE(near(decoded(read(path("a.jpg"))).pixel(8, 8), Qt::red));
}

TEST_F(TJPEGImageTest, EncodesOnceUntilANewPictureArrives) {
    TJPEGImage writer;
    writer.assign(noise(16, 16));
    writer.setCompressionQuality(30);
    writer.saveToFile(path("a.jpg"));
    writer.setCompressionQuality(95);
    writer.saveToFile(path("b.jpg"));
    // The second save ignores the new quality 95 and writes the bytes kept from the first
    // encoding.
    EXPECT_EQ(read(path("a.jpg")), read(path("b.jpg")));
    EXPECT_EQ(writer.encodedData(), read(path("a.jpg")));

    writer.assign(noise(16, 16));
    // A new picture drops the kept encoding; the next save encodes at the quality now in force,
    // 95.
    EXPECT_TRUE(writer.encodedData().isEmpty());
    writer.saveToFile(path("c.jpg"));
    EXPECT_EQ(jpegSegments(read(path("c.jpg")))[2].payload, expectedDqt(0, kLuminance, 95));
}

// --- The safe save ---

TEST_F(TJPEGImageTest, ReplacesAnExistingFileWhole) {
    // An old file far larger than the new one checks that no tail of it remains.
    write(path("a.jpg"), QByteArray(100000, 'x'));
    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    writer.saveToFile(path("a.jpg"));
    EXPECT_EQ(read(path("a.jpg")), writer.encodedData());
    // No temporary file is left beside the result.
    EXPECT_EQ(entries(), QStringList{"a.jpg"});
}

TEST_F(TJPEGImageTest, KeepNeverReplacesAnExistingFileAndAnotherNameNeedsNoNewEncoding) {
    write(path("a.jpg"), "old");
    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    writer.saveToFile(path("first.jpg"), TJPEGImage::Existing::Keep);
    const QByteArray encoded = writer.encodedData();
    ASSERT_EQ(read(path("first.jpg")), encoded);

    writer.setCompressionQuality(10); // an encoding anew would show in the file
    try {
        writer.saveToFile(path("a.jpg"), TJPEGImage::Existing::Keep);
        FAIL() << "no exception";
    } catch (const EFileExists& e) {
        EXPECT_EQ(e.message(), QStringLiteral("ファイル %1 は既に存在します").arg(path("a.jpg")));
    }
    // Keep refuses before writing, so the old content stays.
    EXPECT_EQ(read(path("a.jpg")), "old");

    writer.saveToFile(path("b.jpg"), TJPEGImage::Existing::Keep);
    // The same bytes as the first save despite quality 10, so the encoding was reused.
    EXPECT_EQ(read(path("b.jpg")), encoded);
    EXPECT_EQ(entries(), (QStringList{"a.jpg", "b.jpg", "first.jpg"}));
}

TEST_F(TJPEGImageTest, ANameThatCannotBeCreatedNamesTheFileAsPassed) {
    write(path("plain"), "x");
    QDir(dir_.path()).mkdir("folder");
    // A missing folder, a plain file used as a folder, a folder as the target, and an empty name.
    const QString names[] = {path("missing/a.jpg"), path("plain/a.jpg"), path("folder"), QString()};
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        TJPEGImage writer;
        writer.assign(filled(8, 8, Qt::red));
        try {
            writer.saveToFile(name);
            FAIL() << "no exception";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("ファイル %1 を作成できません").arg(name));
        }
        // Nothing is left behind, not even inside the folder named as the target.
        EXPECT_EQ(entries(), (QStringList{"folder", "plain"}));
        EXPECT_TRUE(QDir(path("folder")).isEmpty());
    }
}

TEST_F(TJPEGImageTest, ADeviceIsNeverReplaced) {
    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    EXPECT_THROW(writer.saveToFile(QStringLiteral("/dev/null")), EFCreateError);
    // /dev/null must remain a device and not become a regular file.
    EXPECT_FALSE(QFileInfo(QStringLiteral("/dev/null")).isFile());
}

TEST_F(TJPEGImageTest, NoPictureIsAnErrorAndWritesNothing) {
    // A null picture and pictures with zero width or zero height.
    const QImage pictures[] = {QImage(), QImage(0, 10, QImage::Format_RGB32),
                               QImage(10, 0, QImage::Format_RGB32)};
    write(path("a.jpg"), "old");
    for (const QImage& picture : pictures) {
        TJPEGImage writer;
        writer.assign(picture);
        // EJPEG is caught first, so a JPEG error fails the test even if EInvalidGraphic would also
        // catch it.
        try {
            writer.saveToFile(path("a.jpg"));
            FAIL() << "no exception";
        } catch (const EJPEG&) {
            FAIL() << "a missing picture is no JPEG error";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.message(), QStringLiteral("画像がありません"));
        }
        // A second save to another name fails the same way.
        EXPECT_THROW(writer.saveToFile(path("b.jpg")), EInvalidGraphic);
        EXPECT_EQ(read(path("a.jpg")), "old");
        EXPECT_EQ(entries(), QStringList{"a.jpg"});
    }
}

TEST_F(TJPEGImageTest, APictureTooLargeForJpegIsAJpegErrorAndWritesNothing) {
    write(path("a.jpg"), "old");
    // One pixel past the 65500 accepted above, on each side.
    for (QSize size : {QSize(65501, 1), QSize(1, 65501)}) {
        TJPEGImage writer;
        writer.assign(filled(size.width(), size.height(), Qt::red));
        try {
            writer.saveToFile(path("a.jpg"));
            FAIL() << "no exception";
        } catch (const EJPEG& e) {
            // The code is libjpeg's own error number, and the message shows it after "#".
            EXPECT_EQ(e.code(), JERR_IMAGE_TOO_BIG);
            EXPECT_EQ(e.message(), QStringLiteral("JPEG エラー #%1").arg(int(JERR_IMAGE_TOO_BIG)));
        }
        // A failed encoding keeps nothing.
        EXPECT_TRUE(writer.encodedData().isEmpty());
        EXPECT_EQ(read(path("a.jpg")), "old");
        EXPECT_EQ(entries(), QStringList{"a.jpg"});
    }
}

TEST_F(TJPEGImageTest, AFailedWriteLeavesTheOldFileAsItWas) {
    write(path("a.jpg"), "old");
    TJPEGImage writer;
    writer.assign(noise(64, 64));
    {
        // The limit lasts only for this block; the noise picture encodes to more than 1000 bytes,
        // as the last check confirms.
        FileSizeLimit limit(1000);
        try {
            writer.saveToFile(path("a.jpg"));
            FAIL() << "no exception";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("ファイル %1 に書き込めません").arg(path("a.jpg")));
        }
    }
    // The old file and the folder are unchanged, while the encoding itself survived the failed
    // write.
    EXPECT_EQ(read(path("a.jpg")), "old");
    EXPECT_EQ(entries(), QStringList{"a.jpg"});
    EXPECT_GT(writer.encodedData().size(), 1000);
}

TEST_F(TJPEGImageTest, AReplacedFileKeepsItsPermissionsAndANewFileGetsTheUsualOnes) {
    write(path("usual"), "x");
    write(path("a.jpg"), "old");
    // A mode unlike the usual one, so keeping it can be told apart from a new file's mode.
    const auto restricted = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path("a.jpg"), restricted));
    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    writer.saveToFile(path("a.jpg"));
    writer.saveToFile(path("b.jpg"));
    // Owner, group and others; Qt's "user" bits describe whoever runs the test.
    const auto mode = [&](const QString& name) { return QFile::permissions(path(name)).toInt() & 0x7077; };
    EXPECT_EQ(mode("a.jpg"), restricted.toInt());
    // b.jpg must get the same mode as a file created by QFile in the same folder.
    EXPECT_EQ(mode("b.jpg"), mode("usual"));
}

TEST_F(TJPEGImageTest, ASymbolicLinkIsFollowedToItsFile) {
    write(path("real.jpg"), "old");
    ASSERT_TRUE(QFile::link(path("real.jpg"), path("link.jpg")));
    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    writer.saveToFile(path("link.jpg"));
    // The link remains a link; the data goes into the file it points to.
    EXPECT_TRUE(QFileInfo(path("link.jpg")).isSymLink());
    EXPECT_EQ(read(path("real.jpg")), writer.encodedData());
    EXPECT_EQ(entries(), (QStringList{"link.jpg", "real.jpg"}));
}

TEST_F(TJPEGImageTest, AFileOrFolderTheUserMayNotWriteIsLeftAlone) {
    write(path("a.jpg"), "old");
    ASSERT_TRUE(QFile::setPermissions(path("a.jpg"), QFile::ReadOwner));
    // If the read-only file can still be opened for writing, the user ignores permissions and the
    // case cannot be made.
    if (QFile file(path("a.jpg")); file.open(QIODevice::WriteOnly | QIODevice::Append))
        GTEST_SKIP() << "this user may write any file (root)";
    QDir(dir_.path()).mkdir("locked");
    ASSERT_TRUE(QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::ExeOwner));

    TJPEGImage writer;
    writer.assign(filled(8, 8, Qt::red));
    EXPECT_THROW(writer.saveToFile(path("a.jpg")), EFCreateError);
    // A folder without write permission refuses the file, and nothing is created in it.
    EXPECT_THROW(writer.saveToFile(path("locked/a.jpg")), EFCreateError);
    EXPECT_EQ(read(path("a.jpg")), "old");
    EXPECT_EQ(entries(), (QStringList{"a.jpg", "locked"}));
    EXPECT_TRUE(QDir(path("locked")).isEmpty());
    // Write permission comes back so the temporary folder can be deleted.
    QFile::setPermissions(path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
