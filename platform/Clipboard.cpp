/*
 * Reads the clipboard's offered types and data, either directly from the X11 selection or through
 * Qt's clipboard, and turns raster data into an opaque QImage for the JPEG writer. look() fills
 * the cached type list; hasFormat(), readBitmap() and readMetafile() all work from that cache, so
 * each run starts with look(). An owner that did not answer is recorded together with the
 * ownership serial, and later looks and fetches then fail at once until the owner changes. Every
 * query first has the source remember the current ownership, and clear() empties only that
 * ownership.
 */
#include "platform/Clipboard.h"

#include "platform/Exceptions.h"
#include "platform/TImage.h"
#include "platform/X11Selection.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <optional>

namespace {

// The time Qt's own clipboard gives an owner to answer.
constexpr int kAnswerTimeoutMs = 5000;

// Thrown by fetch() while the owner is recorded as silent, or when it stops answering during the
// fetch.
Exception cannotOpen() {
    return Exception(QStringLiteral("クリップボードを開くことができません"));
}
// Thrown when no usable type is offered, when the data is missing or empty, or when the bytes are
// not a raster picture.
EInvalidGraphic unsupported() {
    return EInvalidGraphic(QStringLiteral("未対応のクリップボード データです"));
}

// Compared with the lowercased, parameter-free form from baseMimeType(), so "TEXT/PLAIN;
// charset=utf-8" matches.
bool isText(const QString& base) {
    return base == u"text/plain" || base == u"utf8_string" || base == u"string" || base == u"text";
}

bool isDrawing(const QString& base) {
    return base == u"image/svg+xml";
}

// Built on the first call from the image readers that Qt has at that moment, lowercased, without
// SVG, plus three common aliases that Qt does not list.
const QStringList& rasterTypes() {
    static const QStringList types = [] {
        QStringList t;
        for (const QByteArray& m : QImageReader::supportedMimeTypes())
            if (!m.startsWith("image/svg"))
                t << QString::fromLatin1(m).toLower();
        t << QStringLiteral("image/x-bmp") << QStringLiteral("image/x-ms-bmp") << QStringLiteral("image/jpg");
        return t;
    }();
    return types;
}

// A lower rank is preferred: the listed lossless types take 0 to 7, any other raster type 50, and
// JPEG and GIF come last at 100 and 101.
int rank(const QString& base) {
    static const QStringList order{QStringLiteral("image/png"),
                                   QStringLiteral("image/bmp"),
                                   QStringLiteral("image/x-bmp"),
                                   QStringLiteral("image/x-ms-bmp"),
                                   QStringLiteral("image/tiff"),
                                   QStringLiteral("image/x-portable-pixmap"),
                                   QStringLiteral("image/x-portable-graymap"),
                                   QStringLiteral("image/x-portable-bitmap")};
    const qsizetype i = order.indexOf(base);
    if (i >= 0)
        return int(i);
    if (base == u"image/jpeg" || base == u"image/jpg")
        return 100;
    if (base == u"image/gif")
        return 101;
    return 50;
}

// One colour, not premultiplied, drawn over white.
QRgb overWhite(QRgb c) {
    const unsigned a = qAlpha(c);
    if (a == 255)
        return c;
    // With a = 128, a red of 0 gives (0 + 127 * 255 + 127) / 255 = 127, while 255 gives (32640 +
    // 32385 + 127) / 255 = 255; the added 127 rounds to the nearest value.
    const unsigned w = (255 - a) * 255;
    return qRgb(int((qRed(c) * a + w + 127) / 255), int((qGreen(c) * a + w + 127) / 255),
                int((qBlue(c) * a + w + 127) / 255));
}

// Draws the picture over white in place; a picture that is opaque is left as it is and only relabelled.
QImage overWhite(QImage image) {
    // Straight, not premultiplied, ARGB32, which is what the per-colour overWhite() expects.
    if (image.format() != QImage::Format_ARGB32)
        image.convertTo(QImage::Format_ARGB32);
    const qsizetype width = image.width();
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // ANDing every pixel of a row keeps all alpha bits set only when each pixel has alpha 255;
        // the scan stops at the first row that fails.
        QRgb all = 0xff000000u;
        for (qsizetype x = 0; x < width; ++x)
            all &= line[x];
        opaque = (all & 0xff000000u) == 0xff000000u;
    }
    if (!opaque) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (qsizetype x = 0; x < width; ++x)
                line[x] = overWhite(line[x]);
        }
    }
    // ARGB32 and RGB32 share one layout, and every pixel now has alpha 255, so only the label
    // changes and no pixels are copied.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

// Indexed and mono pictures keep their indices; only the translucent palette entries are replaced
// by their colour over white.
void paletteOverWhite(QImage& image) {
    QList<QRgb> table = image.colorTable();
    bool changed = false;
    for (QRgb& c : table) {
        if (qAlpha(c) != 255) {
            c = overWhite(c);
            changed = true;
        }
    }
    if (changed)
        image.setColorTable(table);
}

} // namespace

// "Image/PNG; foo=bar" becomes "image/png".
QString baseMimeType(const QString& type) {
    return type.section(u';', 0, 0).trimmed().toLower();
}

// Keeps the offered raster types in their original spelling and sorts them by rank(); stable_sort
// keeps the owner's order among equal ranks, so {gif, jpeg, png} becomes {png, jpeg, gif}.
QStringList rasterPreference(const QStringList& offered) {
    QStringList out;
    for (const QString& t : offered)
        if (rasterTypes().contains(baseMimeType(t)))
            out << t;
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        return rank(baseMimeType(a)) < rank(baseMimeType(b));
    });
    return out;
}

QImage decodeClipboardBitmap(const QByteArray& data) {
    // A local copy, because QBuffer needs an array that it could modify.
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is guessed from the bytes themselves; an empty result means no reader recognises
    // them.
    const QByteArray format = reader.format();
    if (format.isEmpty() || format.startsWith("svg"))
        throw unsupported();
    const QSize size = reader.size();
    // A size that the header reveals is checked before any pixels are decoded.
    if (size.isValid()) {
        if (size.width() <= 0 || size.height() <= 0)
            throw unsupported();
        checkPictureMemory(size.width(), size.height());
    }
    // Big screenshots are ordinary input; the program's own limit was checked above.
    QImageReader::setAllocationLimit(2048);
    QImage image;
    try {
        image = reader.read();
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw unsupported();
    // The result is Mono, Indexed8 or RGB32; the writer's RowSource converts the first two row by
    // row.
    switch (image.format()) {
    case QImage::Format_Mono:
        paletteOverWhite(image);
        return image;
    case QImage::Format_MonoLSB:
        image.convertTo(QImage::Format_Mono);
        paletteOverWhite(image);
        return image;
    case QImage::Format_Indexed8:
        paletteOverWhite(image);
        return image;
    case QImage::Format_RGB32:
        return image;
    default:
        if (!image.hasAlphaChannel()) {
            image.convertTo(QImage::Format_RGB32);
            return image;
        }
        return overWhite(std::move(image));
    }
}

void preferX11Platform() {
    // Must run before the Qt application is built, because Qt reads QT_QPA_PLATFORM at that point;
    // a platform the user set is left alone.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// Where the types and the data come from.
struct Clipboard::Source {
    virtual ~Source() = default;
    // Counts changes of the clipboard's owner.
    virtual std::uint64_t serial() = 0;
    // Remembers which ownership the next emptying may remove.
    virtual void remember() = 0;
    // These throw SelectionNoAnswer when the owner is silent.
    virtual QStringList types() = 0;
    virtual std::optional<QByteArray> data(const QString& type) = 0;
    virtual void clear() = 0;
};

// Qt's clipboard, for platforms other than X11; a change counter guards the emptying.
struct Clipboard::QtSource : Clipboard::Source {
    // changes counts owner changes of the clipboard; remembered holds its value at the last look
    // or fetch.
    std::uint64_t changes = 0;
    std::uint64_t remembered = 0;
    QMetaObject::Connection connection;

    QtSource() {
        connection =
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [this](QClipboard::Mode m) {
                if (m == QClipboard::Clipboard)
                    ++changes;
            });
    }
    // The lambda captures this, so the connection has to go before the object does.
    ~QtSource() override { QObject::disconnect(connection); }
    std::uint64_t serial() override { return changes; }
    void remember() override { remembered = changes; }
    QStringList types() override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        return mime ? mime->formats() : QStringList();
    }
    std::optional<QByteArray> data(const QString& type) override {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
        if (!mime || !mime->hasFormat(type))
            return std::nullopt;
        return mime->data(type);
    }
    void clear() override {
        // Only when no change came since the last remember(), so content that another program
        // copied in the meantime stays.
        if (changes == remembered)
            QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
};

struct Clipboard::X11Source : Clipboard::Source {
    std::unique_ptr<X11Selection> selection;
    X11Selection::Stamp remembered;

    explicit X11Source(std::unique_ptr<X11Selection> s) : selection(std::move(s)) {}
    std::uint64_t serial() override { return selection->stamp().serial; }
    void remember() override { remembered = selection->stamp(); }
    QStringList types() override { return selection->targets(); }
    std::optional<QByteArray> data(const QString& type) override { return selection->data(type); }
    void clear() override { selection->clear(remembered); }
};

Clipboard::Clipboard() {
    if (QGuiApplication::platformName() == u"xcb") {
        // Falls back to Qt's clipboard when the X11 selection cannot be opened.
        if (auto selection = X11Selection::open(kAnswerTimeoutMs))
            source_ = std::make_unique<X11Source>(std::move(selection));
    }
    if (!source_)
        source_ = std::make_unique<QtSource>();
}

Clipboard::~Clipboard() = default;

bool Clipboard::usesX11() const {
    return dynamic_cast<X11Source*>(source_.get()) != nullptr;
}

void Clipboard::look() {
    // Cleared first, so that a silent owner leaves no types and hasFormat() answers false.
    types_.clear();
    const std::uint64_t serial = source_->serial();
    // The same silent owner is not asked again, which spares another wait for the answer timeout.
    if (ownerSilent_ && serial == silentSerial_)
        return;
    ownerSilent_ = false;
    source_->remember();
    try {
        types_ = source_->types();
    } catch (const SelectionNoAnswer&) {
        ownerSilent_ = true;
        silentSerial_ = serial;
    }
}

bool Clipboard::hasFormat(ClipboardFormat format) const {
    for (const QString& t : types_) {
        const QString base = baseMimeType(t);
        switch (format) {
        case CF_TEXT:
            if (isText(base))
                return true;
            break;
        case CF_BITMAP:
            if (rasterTypes().contains(base))
                return true;
            break;
        case CF_METAFILEPICT:
            if (isDrawing(base))
                return true;
            break;
        }
    }
    return false;
}

QByteArray Clipboard::fetch(const QString& type) {
    const std::uint64_t serial = source_->serial();
    if (ownerSilent_ && serial == silentSerial_)
        throw cannotOpen();
    source_->remember();
    try {
        auto bytes = source_->data(type);
        if (!bytes || bytes->isEmpty())
            throw unsupported();
        return std::move(*bytes);
    } catch (const SelectionNoAnswer&) {
        ownerSilent_ = true;
        silentSerial_ = serial;
        // Without types, hasFormat() stays false until a look finds a new owner.
        types_.clear();
        throw cannotOpen();
    }
}

QImage Clipboard::readBitmap() {
    // Only the best-ranked type is fetched; if it fails to decode, the others are not tried.
    const QStringList candidates = rasterPreference(types_);
    if (candidates.isEmpty())
        throw unsupported();
    return decodeClipboardBitmap(fetch(candidates.first()));
}

TMetafile Clipboard::readMetafile() {
    // The first drawing type in the owner's order is the one fetched.
    for (const QString& t : types_)
        if (isDrawing(baseMimeType(t)))
            return TMetafile::fromSvg(fetch(t));
    throw unsupported();
}

void Clipboard::clear() {
    source_->clear();
}

Clipboard& clipboard() {
    // Built on the first call and kept for the process, so the source chosen then serves every
    // later use.
    static Clipboard instance;
    return instance;
}
