/*
 * Pins down the SVG graphic path: svgFrameSize turns width, height and viewBox strings into a
 * pixel frame at 96 per inch, TMetafile::fromSvg parses a document and draw paints it onto an
 * image, and sanitizeSvg strips references. Rendering tests paint onto white RGB32 images and read
 * single pixels. The OutsideFile fixture writes a red PNG into a temporary directory. Documents
 * that point at it by path, file URL, nested data URL, external entity or CSS url() must render
 * with no red pixel, while embedded base64 images and in-document references still draw. Documents
 * that do not parse as one svg drawing must raise EInvalidGraphic.
 */
#include "platform/Exceptions.h"
#include "platform/TMetafile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// name becomes the generated test's name through the lambda at the end of the instantiation.
struct FrameCase {
    const char* name;
    const char* width;
    const char* height;
    const char* viewBox;
    QSize expected;
};

class SvgFrameSize : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SvgFrameSize, FollowsUnitsAt96Dpi) {
    const FrameCase& c = GetParam();
    EXPECT_EQ(
        svgFrameSize(QString::fromUtf8(c.width), QString::fromUtf8(c.height), QString::fromUtf8(c.viewBox)),
        c.expected);
}

// Units convert at 96 px per inch: 100mm gives 100 / 25.4 * 96 = 377.95, which rounds to 378, and
// 10pt gives 13.33, which rounds to 13. Halves round away from zero (2.5 to 3, -2.5 to -3).
// Percentages and missing sides fall back to the viewBox size, whose numbers may be separated by
// commas or spaces. An unknown unit gives 0 and an overflowing value gives -1.
INSTANTIATE_TEST_SUITE_P(
    Table, SvgFrameSize,
    ::testing::Values(
        FrameCase{"px", "120px", "80px", "", {120, 80}}, FrameCase{"unitless", "120", "80", "", {120, 80}},
        FrameCase{"mm", "100mm", "50mm", "", {378, 189}},
        FrameCase{"mm_one_inch", "25.4mm", "10mm", "", {96, 38}},
        FrameCase{"cm", "2.54cm", "1cm", "", {96, 38}}, FrameCase{"in", "1in", "0.5in", "", {96, 48}},
        FrameCase{"pt", "72pt", "10pt", "", {96, 13}}, FrameCase{"pc", "6pc", "1pc", "", {96, 16}},
        FrameCase{"viewBox_only", "", "", "0 0 300 150", {300, 150}},
        FrameCase{"percent_uses_viewBox", "100%", "50%", "10,10 640 480", {640, 480}},
        FrameCase{"one_side_missing", "200", "", "0 0 300 150", {200, 150}},
        FrameCase{"none", "", "", "", {0, 0}}, FrameCase{"half_rounds_up", "2.5", "0.5", "", {3, 1}},
        FrameCase{"negative_is_open", "-2.5", "10", "", {-3, 10}},
        FrameCase{"unknown_unit", "10em", "10", "", {0, 10}},
        FrameCase{"too_large", "1e12in", "10", "", {-1, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// RGB32 pixels read back with full alpha, so they compare directly with qRgb values.
QImage whiteSurface(int w, int h) {
    QImage surface(w, h, QImage::Format_RGB32);
    surface.fill(Qt::white);
    return surface;
}

TEST(Metafile, PlaysAtItsOwnSizeAndLeavesTheRestWhite) {
    // A 10 x 10 frame in pt (13 x 13 pixels) painting only its top-left 6 x 6 user units red.
    const QByteArray svg = R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10pt" height="10pt">
        <rect x="0" y="0" width="6" height="6" fill="#ff0000"/></svg>)x";
    const TMetafile m = TMetafile::fromSvg(svg);
    // 10pt is 13.33 pixels, which rounds to 13.
    ASSERT_EQ(QSize(m.width(), m.height()), QSize(13, 13));
    QImage surface = whiteSurface(20, 20);
    // The surface is larger than the 13 x 13 frame, so (19, 19) shows that nothing is painted
    // outside the frame.
    m.draw(surface);
    EXPECT_EQ(surface.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(surface.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(surface.pixel(7, 7), qRgb(255, 255, 255));
    EXPECT_EQ(surface.pixel(19, 19), qRgb(255, 255, 255));
}

// The 4 x 2 viewBox is stretched by 10 onto the 40 x 20 frame, so the rect reaches both far
// corners.
TEST(Metafile, ViewBoxIsScaledOntoTheFrame) {
    const QByteArray svg =
        R"x(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" viewBox="0 0 4 2">
        <rect x="0" y="0" width="4" height="2" fill="#0000ff"/></svg>)x";
    const TMetafile m = TMetafile::fromSvg(svg);
    QImage surface = whiteSurface(40, 20);
    m.draw(surface);
    EXPECT_EQ(surface.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(surface.pixel(39, 19), qRgb(0, 0, 255));
}

// With no width, height or viewBox the frame is 0 x 0, and draw leaves the surface untouched.
TEST(Metafile, OpenFramePaintsNothing) {
    const TMetafile m =
        TMetafile::fromSvg(R"x(<svg xmlns="http://www.w3.org/2000/svg"><rect width="5" height="5"/></svg>)x");
    EXPECT_EQ(m.width(), 0);
    QImage surface = whiteSurface(8, 8);
    m.draw(surface);
    EXPECT_EQ(surface.pixel(0, 0), qRgb(255, 255, 255));
}

// The cases are an unterminated tag, text that is not XML, a non-svg root, and two root elements.
// Every one must throw with the same message.
TEST(Metafile, DocumentsThatAreNotDrawingsAreUnsupported) {
    for (const QByteArray& doc : {QByteArray("<svg"), QByteArray("not xml at all"), QByteArray("<html/>"),
                                  QByteArray("<svg xmlns='http://www.w3.org/2000/svg'></svg><svg/>")}) {
        try {
            TMetafile::fromSvg(doc);
            // Reached only when fromSvg returned instead of throwing.
            ADD_FAILURE() << doc.constData();
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(e.message(), QStringLiteral("未対応のクリップボード データです"));
        }
    }
}

// A red picture in a file the drawing must never reach.
class OutsideFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("secret.png"));
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        ASSERT_TRUE(red.save(path));
    }
    // The surface is sized to the metafile's own frame, so every pixel scanned belongs to the
    // drawing.
    QImage render(const QString& svg) {
        const TMetafile m = TMetafile::fromSvg(svg.toUtf8());
        QImage surface = whiteSurface(m.width(), m.height());
        m.draw(surface);
        return surface;
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(OutsideFile, NoReferenceReachesAFile) {
    const QString url = QUrl::fromLocalFile(path).toString();
    const QStringList docs{
        QString::fromUtf8(
            R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10"><image width="10" height="10" xlink:href="%1"/></svg>)x")
            .arg(path),
        QString::fromUtf8(
            R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><image width="10" height="10" href="%1"/></svg>)x")
            .arg(url),
        QString::fromUtf8(
            R"x(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><image width="10" height="10" href="data:image/svg+xml;utf8,&lt;svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='10' height='10'&gt;&lt;image width='10' height='10' xlink:href='%1'/&gt;&lt;/svg&gt;"/></svg>)x")
            .arg(path),
        QString::fromUtf8(
            R"x(<!DOCTYPE svg [<!ENTITY x SYSTEM "%1">]><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><text>&x;</text></svg>)x")
            .arg(url),
        QString::fromUtf8(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><style>@import "
            "url(%1); rect { fill: url(%1) }</style><rect width=\"10\" height=\"10\" "
            "style=\"fill:url('%1')\"/></svg>")
            .arg(url),
    };
    // Every pixel of every document is scanned. The ASSERT stops at the first red one and names
    // the document that let it through.
    for (const QString& doc : docs) {
        const QImage out = render(doc);
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                ASSERT_NE(out.pixel(x, y), qRgb(255, 0, 0)) << doc.toStdString();
    }
}

TEST_F(OutsideFile, EmbeddedRasterAndLocalReferencesStay) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Embeds the same red PNG inline as base64, so no file reference is involved.
    const QString data = QString::fromLatin1(f.readAll().toBase64());
    const QImage out = render(
        QString::fromUtf8(
            R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="20" height="10">
        <defs><rect id="b" width="5" height="5" fill="#00ff00"/></defs>
        <image width="10" height="10" xlink:href="data:image/png;base64,%1"/>
        <use xlink:href="#b" x="12" y="0"/></svg>)x")
            .arg(data));
    // Red at (2, 2) comes from the embedded image. Green at (13, 2) comes from the use of #b moved
    // to x = 12.
    EXPECT_EQ(out.pixel(2, 2), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(13, 2), qRgb(0, 255, 0));
}

// Group a uses itself, p and r use each other, and the last two elements point back at this very
// file.
TEST_F(OutsideFile, DocumentIncludingItselfRendersWithoutRecursion) {
    const QString self = dir.filePath(QStringLiteral("self.svg"));
    const QString doc =
        QString::fromUtf8(
            R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
        <g id="a"><rect width="4" height="4" fill="#0000ff"/><use xlink:href="#a" x="1"/></g>
        <g id="p"><use id="q" xlink:href="#r"/></g><g id="r"><use xlink:href="#p"/></g>
        <use xlink:href="%1#a"/><image width="10" height="10" xlink:href="%1"/></svg>)x")
            .arg(self);
    // The file is written to disk so that its self-references would really resolve if the renderer
    // followed them.
    QFile f(self);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc.toUtf8());
    f.close();
    // Both the external path and the cyclic local hrefs must be gone after sanitizing, while the
    // blue rect itself is still drawn.
    const QByteArray clean = sanitizeSvg(doc.toUtf8());
    EXPECT_FALSE(clean.contains("self.svg"));
    EXPECT_FALSE(clean.contains("href=\"#a\""));
    EXPECT_FALSE(clean.contains("href=\"#p\""));
    const QImage out = render(doc);
    EXPECT_EQ(out.pixel(1, 1), qRgb(0, 0, 255));
}

} // namespace
