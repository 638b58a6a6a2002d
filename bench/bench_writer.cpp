// The JPEG writer's save against the bare libjpeg-turbo loop and the encoders a user would pick instead,
// and the save's peak memory. Run through bench/writer.sh; bench/README.md has the figures.
#include "capture/TJPEGImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

// One quality for every peer, so that their sizes and times compare like for like.
constexpr int kQuality = 80;
constexpr QSize kSize(3840, 2160);
// An odd count, so median() picks the one middle value: index 5 of the 11 sorted times.
constexpr int kRounds = 11;

// A busy screenshot: window chrome, lines of text-like strokes, icons and a photograph-like area.
QImage screenshot() {
    const int width = kSize.width();
    const int height = kSize.height();
    QImage picture(kSize, QImage::Format_RGB32);
    picture.fill(QColor(236, 236, 236));
    // A fixed seed, so every call draws the same picture, in this process and in the memory-job
    // child processes alike.
    quint32 state = 2024;
    // A linear congruential step on 32 bits, with the low 8 bits shifted away before use.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    QPainter painter(&picture);
    // Pale coloured bands 22 pixels high every 24 rows, like window title and tool bars.
    for (int y = 0; y < height; y += 24)
        painter.fillRect(0, y, width, 22, QColor::fromRgb(next() | 0xFF000000u).lighter(160));
    // Short black strokes of random height and offset, grouped into words, fill the left half like
    // lines of text 16 rows apart.
    for (int y = 30; y < height; y += 16)
        for (int x = 8; x < width / 2;) {
            const int word = 12 + int(next() % 60);
            for (int i = 0; i < word; i += 2)
                if (next() % 3 != 0)
                    painter.fillRect(x + i, y + int(next() % 4), 1, 2 + int(next() % 6), Qt::black);
            x += word + 6;
        }
    // 200 squares of 32 by 32 pixels in random colours stand in for icons.
    for (int i = 0; i < 200; ++i)
        painter.fillRect(int(next() % uint(width)), int(next() % uint(height)), 32, 32,
                         QColor::fromRgb(next() | 0xFF000000u));
    // Painting ends here, before the loop below writes pixels through scanLine() directly.
    painter.end();
    // The bottom two thirds of the right half become noisy gradients, which compress far worse
    // than the flat areas above.
    for (int y = height / 3; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = width / 2; x < width; ++x) {
            const int n = int(next() % 24);
            row[x] = qRgb((x / 9 + n) & 0xFF, (y / 5 + n) & 0xFF, ((x + y) / 13 + n) & 0xFF);
        }
    }
    return picture;
}

// The limit: libjpeg-turbo with the writer's parameters, the picture's rows as they are, straight into
// the file, synced to the medium when `durable`.
void bareSave(const QImage& picture, const QString& fileName, bool durable) {
    FILE* file = std::fopen(QFile::encodeName(fileName).constData(), "wb");
    if (!file)
        qFatal("cannot create %s", qPrintable(fileName));
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors); // the bench's picture meets no error
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    // Four bytes per pixel as BGRX, the byte order of RGB32 on a little-endian machine, which is
    // also what the writer picks for RGB32 there.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    // The float DCT and the quality call below match the writer's compress(), so both loops run
    // the same encoding.
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // The picture's own scanlines are passed in; nothing is converted or copied.
        JSAMPROW row = const_cast<JSAMPLE*>(picture.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // fflush moves the bytes to the kernel; fsync, only when durable, waits for the medium as
    // well.
    if (std::fflush(file) != 0 || (durable && ::fsync(fileno(file)) != 0))
        qFatal("cannot write %s", qPrintable(fileName));
    std::fclose(file);
}

// A new writer each time, so every timed save includes the encoding and not just the file write.
void writerSave(const QImage& picture, const QString& fileName) {
    TJPEGImage writer;
    writer.assign(picture);
    writer.setCompressionQuality(kQuality);
    writer.saveToFile(fileName);
}

void qtSave(const QImage& picture, const QString& fileName) {
    QImageWriter writer(fileName, "jpeg");
    writer.setQuality(kQuality);
    if (!writer.write(picture))
        qFatal("Qt cannot write %s", qPrintable(fileName));
}

// QProcess::execute also returns a nonzero value when the program cannot start or crashes, so any
// of these ends the bench.
void run(const QString& program, const QStringList& arguments) {
    if (QProcess::execute(program, arguments) != 0)
        qFatal("%s failed", qPrintable(program));
}

// The PPM that the command-line encoders read: the same pixels.
void writePpm(const QImage& picture, const QString& fileName) {
    // The converted picture has 3 bytes per pixel; it can stay alive alongside the original only
    // because the bench has memory to spare.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(fileName));
    file.write(QByteArrayLiteral("P6\n") + QByteArray::number(rgb.width()) + ' ' +
               QByteArray::number(rgb.height()) + "\n255\n");
    for (int y = 0; y < rgb.height(); ++y)
        file.write(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
}

QByteArray contentOf(const QString& fileName) {
    QFile file(fileName);
    // An unreadable file yields an empty array, which then shows as 0 bytes and never as "same
    // bytes" unless the writer's file is also empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's peak resident memory so far, in KiB.
qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

// One encoder being timed: its label, the save into a given file name, and its times in
// milliseconds, one for each counted round.
struct Peer {
    const char* name;
    std::function<void(const QString& fileName)> save;
    std::vector<double> ms;
};

// The values must not be empty; every peer gets kRounds values from the loop in timeSaves().
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int timeSaves(const QString& folder) {
    // The folder chooses the file system being measured; the temporary folder and everything in it
    // is removed when dir goes out of scope.
    QTemporaryDir dir(folder + QStringLiteral("/bench-writer-XXXXXX"));
    if (!dir.isValid())
        qFatal("cannot make a folder under %s", qPrintable(folder));
    // One picture, captured by reference, serves every peer, so the drawing is not timed.
    const QImage picture = screenshot();
    const QString ppm = dir.filePath(QStringLiteral("shot.ppm"));
    writePpm(picture, ppm);
    const QString cjpeg = QStringLiteral("/usr/bin/cjpeg");
    const QString convert = QStringLiteral("/usr/bin/convert");

    // The order matters: peers[0] is the writer and peers[1] the bare loop with fsync, both read
    // later by index. The optional tools are appended after them.
    std::vector<Peer> peers = {
        {"TJPEGImage::saveToFile (safe save)", [&](const QString& f) { writerSave(picture, f); }, {}},
        {"bare libjpeg-turbo loop + fsync", [&](const QString& f) { bareSave(picture, f, true); }, {}},
        {"bare libjpeg-turbo loop, no fsync", [&](const QString& f) { bareSave(picture, f, false); }, {}},
        {"Qt QImageWriter, quality 80", [&](const QString& f) { qtSave(picture, f); }, {}},
    };
    if (QFile::exists(cjpeg))
        peers.push_back({"cjpeg -dct float -quality 80 (PPM)",
                         [&](const QString& f) {
                             run(cjpeg,
                                 {QStringLiteral("-dct"), QStringLiteral("float"), QStringLiteral("-quality"),
                                  QString::number(kQuality), QStringLiteral("-outfile"), f, ppm});
                         },
                         {}});
    if (QFile::exists(convert))
        peers.push_back({"ImageMagick convert -quality 80 (PPM)",
                         [&](const QString& f) {
                             run(convert, {ppm, QStringLiteral("-quality"), QStringLiteral("80"), f});
                         },
                         {}});

    // Rounds take every peer in turn, so that a busy neighbour slows them alike.
    for (int round = -1; round < kRounds; ++round)
        for (Peer& peer : peers) {
            // Each peer writes its own file, named after its index: "0.jpg" for the writer,
            // "1.jpg" for the next.
            const QString fileName = dir.filePath(QStringLiteral("%1.jpg").arg(&peer - peers.data()));
            // Removed first, so that no peer's save replaces a file left by its previous round.
            QFile::remove(fileName);
            QElapsedTimer timer;
            timer.start();
            peer.save(fileName);
            if (round >= 0) // round -1 warms up caches and loads plugins
                peer.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }

    std::printf("%dx%d RGB32 screenshot-like picture, quality %d, files in %s, median of %d rounds\n",
                kSize.width(), kSize.height(), kQuality, qPrintable(folder), kRounds);
    const double writer = median(peers[0].ms);
    // Each peer's last file is compared with the writer's; the bare loops share its parameters, so
    // identical output shows as "(same bytes)".
    const QByteArray ours = contentOf(dir.filePath(QStringLiteral("0.jpg")));
    for (Peer& peer : peers) {
        const QString fileName = dir.filePath(QStringLiteral("%1.jpg").arg(&peer - peers.data()));
        const QByteArray bytes = contentOf(fileName);
        std::printf("  %-40s %7.1f ms  %5.2fx the writer  %8lld bytes%s\n", peer.name, median(peer.ms),
                    median(peer.ms) / writer, (long long)bytes.size(), bytes == ours ? "  (same bytes)" : "");
    }
    // Compared with the loop that waits for the medium, the closest like-for-like peer.
    std::printf("  writer / bare loop with fsync: %.3f (target at most 1.05)\n",
                writer / median(peers[1].ms));
    return 0;
}

// One process per figure, so that each peak belongs to one job: the picture alone, or the picture saved.
int measureMemory(const QString& job, const QString& folder) {
    // Both jobs build the same picture, so the difference in their peaks is what the save costs.
    const QImage picture = screenshot();
    qint64 fileBytes = 0;
    if (job == QLatin1String("save")) {
        QTemporaryDir dir(folder + QStringLiteral("/bench-writer-XXXXXX"));
        const QString fileName = dir.filePath(QStringLiteral("a.jpg"));
        writerSave(picture, fileName);
        fileBytes = QFile(fileName).size();
    }
    // Three numbers, separated by spaces: peak KiB, the picture's KiB and the file's KiB;
    // compareMemory() accepts nothing but exactly three.
    std::printf("%lld %lld %lld\n", (long long)peakResidentKiB(), (long long)picture.sizeInBytes() / 1024,
                (long long)fileBytes / 1024);
    return 0;
}

int compareMemory(const QString& self, const QString& folder) {
    // Runs this same program as a child with "memory-job", waits with no time limit, and splits
    // what it printed.
    const auto peak = [&](const QString& job) {
        QProcess process;
        process.start(self, {QStringLiteral("memory-job"), job, folder});
        process.waitForFinished(-1);
        return process.readAllStandardOutput().trimmed().split(' ');
    };
    const QList<QByteArray> alone = peak(QStringLiteral("picture"));
    const QList<QByteArray> saved = peak(QStringLiteral("save"));
    // Fewer than three fields means the child printed nothing usable, for example because it
    // crashed.
    if (alone.size() != 3 || saved.size() != 3)
        qFatal("the memory jobs failed");
    const qint64 extra = saved[0].toLongLong() - alone[0].toLongLong();
    // The budget is the file itself plus 8 MiB: a file of 1500 KiB allows 1500 + 8192 = 9692 KiB
    // on top of the picture alone.
    const qint64 allowed = saved[2].toLongLong() + 8 * 1024;
    std::printf("peak memory: picture alone %lld KiB (the picture %lld KiB), picture and save %lld KiB\n",
                alone[0].toLongLong(), alone[1].toLongLong(), saved[0].toLongLong());
    std::printf("  the save adds %lld KiB; allowed: the file (%lld KiB) + 8 MiB = %lld KiB: %s\n", extra,
                saved[2].toLongLong(), allowed, extra <= allowed ? "met" : "MISSED");
    return extra <= allowed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    // memory-job receives the job at index 2 and the folder at 3; the other modes take the folder
    // at 2. Without one, the current folder is used.
    const QString folder = args.value(mode == QLatin1String("memory-job") ? 3 : 2, QDir::currentPath());
    if (mode == QLatin1String("time"))
        return timeSaves(folder);
    if (mode == QLatin1String("memory"))
        return compareMemory(QCoreApplication::applicationFilePath(), folder);
    if (mode == QLatin1String("memory-job"))
        return measureMemory(args.value(2), folder);
    // memory-job is left out: only compareMemory() starts it.
    std::fprintf(stderr, "usage: %s time|memory [FOLDER]\n", argv[0]);
    return 2;
}
