// Times the clipboard path on the current X display: the look to the staged bitmap and, when a file
// name is given, the whole path to a written JPEG. Prints one line of facts.
// Usage: bench_clipboard [OUT.jpg] [RUNS]
#include "capture/Staging.h"
#include "platform/Application.h"
#include "platform/Clipboard.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    preferX11Platform();
    Application app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    Clipboard& clip = clipboard();
    TImage image1{75, 89, true};
    TImage image2{150, 105, false};
    std::vector<double> stageMs, totalMs;
    QSize size;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        clip.look();
        auto writer = stageClipboard(clip, image1, image2, 80);
        stageMs.push_back(clock.nsecsElapsed() / 1e6);
        size = writer->picture().size();
        if (!out.isEmpty()) {
            try {
                writer->saveToFile(out);
                totalMs.push_back(clock.nsecsElapsed() / 1e6);
            } catch (const Exception& e) {
                std::fprintf(stderr, "writer: %s\n", e.what());
            }
        }
        writer.reset();
        releaseStaging(image1, image2);
    }
    auto median = [](std::vector<double> v) {
        if (v.empty())
            return -1.0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("size=%dx%d runs=%d stage_ms=%.1f total_ms=%.1f\n", size.width(), size.height(), runs,
                median(stageMs), median(totalMs));
    return 0;
}
