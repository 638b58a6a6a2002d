// Stages the clipboard the way the program's handlers do and reports what it got, one JSON line per step.
// Usage: stage_tool OUTDIR STEP...; a step is "stage" (look, stage, write OUTDIR/stageN.png), "empty",
// or "wait" (read one line from standard input first).
#include "capture/Staging.h"
#include "platform/Application.h"
#include "platform/Clipboard.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Writes each step's facts as one compact JSON line and flushes at once, so a process reading the
// pipe sees a step's result before it has to answer a "wait" step.
void report(const QJsonObject& facts) {
    std::fputs(QJsonDocument(facts).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    std::fflush(stdout);
}

// Only these three formats get a word; any other format is reported as its enum value.
QString formatName(QImage::Format f) {
    switch (f) {
    case QImage::Format_Mono:
        return QStringLiteral("mono");
    case QImage::Format_Indexed8:
        return QStringLiteral("indexed8");
    case QImage::Format_RGB32:
        return QStringLiteral("rgb32");
    default:
        return QString::number(int(f));
    }
}

} // namespace

int main(int argc, char** argv) {
    preferX11Platform();
    Application app(argc, argv);
    // Fewer than three arguments means there is no output folder or no step, and the exit code is
    // then 2.
    if (argc < 3)
        return 2;
    const QDir out(QString::fromLocal8Bit(argv[1]));
    Clipboard& clip = clipboard();
    TImage image1{75, 89, true};
    TImage image2{150, 105, false};
    // Counts stage steps only, so the pictures are stage1.png, stage2.png and so on, even with
    // other steps between them.
    int run = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        // Every step, an unknown name included, reports at least its name and its time in ms.
        QJsonObject facts{{"step", QString::fromStdString(step)}};
        QElapsedTimer clock;
        clock.start();
        try {
            if (step == "wait") {
                std::string line;
                std::getline(std::cin, line);
            } else if (step == "empty") {
                clip.clear();
            } else if (step == "stage") {
                clip.look();
                // look_ms covers the look alone, while ms at the end covers the whole step.
                facts["look_ms"] = clock.elapsed();
                facts["x11"] = clip.usesX11();
                facts["text"] = clip.hasText();
                facts["bitmap"] = clip.hasBitmap();
                facts["metafile"] = clip.hasMetafile();
                ++run;
                try {
                    auto writer = stageClipboard(clip, image1, image2, 80);
                    const QImage& staged = writer->picture();
                    facts["staged"] = !staged.isNull();
                    if (!staged.isNull()) {
                        // A picture sharing image2's pixel buffer is reported as image2, and any
                        // other as image1.
                        facts["origin"] =
                            staged.constBits() == image2.bitmap().constBits() ? "image2" : "image1";
                        facts["width"] = staged.width();
                        facts["height"] = staged.height();
                        facts["format"] = formatName(staged.format());
                        const QString file = out.filePath(QStringLiteral("stage%1.png").arg(run));
                        staged.save(file);
                        facts["file"] = file;
                    }
                    facts["image1"] = QStringLiteral("%1x%2").arg(image1.width()).arg(image1.height());
                } catch (...) {
                    // releaseStaging runs on the failing path as on the normal one; the rethrown
                    // error then reaches the outer handler, which records an Exception's message
                    // and lets any other throw leave main.
                    releaseStaging(image1, image2);
                    throw;
                }
                releaseStaging(image1, image2);
            }
        } catch (const Exception& e) {
            facts["error"] = e.message();
        }
        facts["ms"] = clock.elapsed();
        report(facts);
    }
    return 0;
}
