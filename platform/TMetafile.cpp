/*
 * Imports SVG drawings from outside the program by rebuilding them through a small element tree
 * before any renderer sees them. parse builds the tree and leaves out the DOCTYPE, entities,
 * processing instructions and comments. collect indexes ids and <use> elements, and includesItself
 * finds each <use> whose reference chain leads back to it; those lose their links. clean then
 * strips external links and style URLs, and write serialises what remains. fromSvg reads the frame
 * from the sanitised root and checks that the renderer accepts it, and draw plays it at that
 * frame.
 */
#include "platform/TMetafile.h"

#include "platform/Exceptions.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

EInvalidGraphic unsupported() {
    return EInvalidGraphic(QStringLiteral("未対応のクリップボード データです"));
}

// A length in CSS pixels; nothing for a missing, relative or unknown one.
std::optional<double> cssPixels(QStringView text) {
    // The number may carry a sign, a fraction and an exponent. A unit outside the list, such as %
    // or em, fails the match. Example: "12pt" gives 12 * 96 / 72 = 16 pixels.
    static const QRegularExpression length(
        QStringLiteral(R"(^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*(px|mm|cm|in|pt|pc)?\s*$)"));
    const auto m = length.match(text.toString());
    if (!m.hasMatch())
        return std::nullopt;
    const double value = m.captured(1).toDouble();
    const QString unit = m.captured(2);
    if (unit.isEmpty() || unit == u"px")
        return value;
    if (unit == u"mm")
        return value * 96.0 / 25.4;
    if (unit == u"cm")
        return value * 96.0 / 2.54;
    if (unit == u"in")
        return value * 96.0;
    if (unit == u"pt")
        return value * 96.0 / 72.0;
    // The pattern allows only pc here, at 16 pixels each.
    return value * 16.0; // pc
}

std::optional<QSizeF> viewBoxSize(QStringView text) {
    // Only the last two of the four numbers, the width and height, are read, so "0 0 100 50" gives
    // 100 x 50. Any other count, or a side that is not a number, gives nothing.
    const auto parts =
        text.toString().split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    bool okW = false, okH = false;
    const double w = parts[2].toDouble(&okW);
    const double h = parts[3].toDouble(&okH);
    if (!okW || !okH)
        return std::nullopt;
    return QSizeF(w, h);
}

int roundedSide(double px) {
    const double r = std::round(px); // half away from zero
    // -1 marks a side that is NaN, infinite or outside int, so it reads as an inverted frame.
    // Example: 2.5 rounds to 3 and -2.5 to -3.
    if (!std::isfinite(r) || r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min())
        return -1;
    return int(r);
}

// --- the document as a small tree, so references can be checked against the whole of it ---

struct Node {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    // Children in order: an element, or text when `element` is null.
    struct Item {
        std::unique_ptr<Node> element;
        QString text;
        bool cdata = false;
    };
    std::vector<Item> items;
    Node* parent = nullptr;

    // Takes the part after the last colon, so "svg:use" and "use" compare alike. With no colon,
    // lastIndexOf gives -1 and the whole name stays.
    QStringView localName() const {
        const qsizetype colon = name.lastIndexOf(u':');
        return QStringView(name).mid(colon + 1);
    }
};

bool isHref(const QString& attribute) {
    // Any prefix counts, so both href and xlink:href match.
    return attribute == u"href" || attribute.endsWith(u":href");
}

// An embedded picture may itself be a drawing, which the renderer would read with no such checks.
bool isEmbeddedRaster(const QString& uri) {
    // Only data: URIs can pass. The part after the first comma is percent-decoded, and then
    // base64-decoded when the header ends in ;base64. The format is sniffed from the bytes rather
    // than taken from the stated media type.
    if (!uri.startsWith(u"data:", Qt::CaseInsensitive))
        return false;
    const qsizetype comma = uri.indexOf(u',');
    if (comma < 0)
        return false;
    const QString header = uri.mid(5, comma - 5);
    QByteArray payload = QByteArray::fromPercentEncoding(uri.mid(comma + 1).toLatin1());
    if (header.endsWith(u";base64", Qt::CaseInsensitive))
        payload = QByteArray::fromBase64(payload);
    QBuffer buffer(&payload);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    // An unrecognised format or any svg variant is refused.
    return !format.isEmpty() && !format.startsWith("svg");
}

QString withoutExternalUrls(const QString& css) {
    // Quotes are optional but must match. Fragment references such as url(#grad) stay as written;
    // every other reference becomes none. Example: "fill:url(pic.png)" becomes "fill:none".
    static const QRegularExpression url(QStringLiteral(R"(url\(\s*(['"]?)([^'")]*)\1\s*\))"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype from = 0;
    auto it = url.globalMatch(css);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(css).mid(from, m.capturedStart() - from);
        out += m.captured(2).trimmed().startsWith(u'#') ? m.captured(0) : QStringLiteral("none");
        from = m.capturedEnd();
    }
    out += QStringView(css).mid(from);
    return out;
}

QString withoutImports(const QString& css) {
    // Each @import is removed up to and including its semicolon, or to the end of the text when
    // none follows.
    static const QRegularExpression import(QStringLiteral(R"(@import[^;]*;?)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return QString(css).remove(import);
}

std::unique_ptr<Node> parse(const QByteArray& document) {
    QXmlStreamReader xml(document);
    // Namespace processing is off, so qualified names are kept and written back exactly as read.
    xml.setNamespaceProcessing(false);
    std::unique_ptr<Node> root;
    Node* open = nullptr;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto node = std::make_unique<Node>();
            node->name = xml.qualifiedName().toString();
            for (const auto& a : xml.attributes())
                node->attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            node->parent = open;
            Node* raw = node.get();
            // A second root element makes the document unsupported.
            if (open)
                open->items.push_back({std::move(node), {}, false});
            else if (!root)
                root = std::move(node);
            else
                throw unsupported();
            open = raw;
            break;
        }
        case QXmlStreamReader::EndElement:
            // Moving to the parent keeps open on the element whose children come next. The tree
            // owns every node through unique_ptr, so these raw pointers stay valid while root
            // lives.
            open = open ? open->parent : nullptr;
            break;
        case QXmlStreamReader::Characters:
            // Text outside the root is dropped. The CDATA flag is kept so write can reproduce it.
            if (open)
                open->items.push_back({nullptr, xml.text().toString(), xml.isCDATA()});
            break;
        default: // DOCTYPE, entity references, processing instructions and comments stay behind
            break;
        }
    }
    // The root's local name must be svg, whatever its prefix.
    if (xml.hasError() || !root || root->localName() != u"svg")
        throw unsupported();
    return root;
}

void collect(Node* node, QHash<QString, Node*>& ids, std::vector<Node*>& uses) {
    // A later duplicate id replaces an earlier one in the hash.
    for (const auto& [name, value] : node->attributes)
        if (name == u"id" || name == u"xml:id")
            ids.insert(value, node);
    if (node->localName() == u"use")
        uses.push_back(node);
    for (auto& item : node->items)
        if (item.element)
            collect(item.element.get(), ids, uses);
}

QString hrefOf(const Node* node) {
    for (const auto& [name, value] : node->attributes)
        if (isHref(name))
            return value.trimmed();
    return {};
}

void usesWithin(Node* node, std::vector<Node*>& out) {
    if (node->localName() == u"use")
        out.push_back(node);
    for (auto& item : node->items)
        if (item.element)
            usesWithin(item.element.get(), out);
}

// True when following <use> references from `start` comes back to it.
bool includesItself(Node* start, const QHash<QString, Node*>& ids) {
    // Walks depth first from start. Each <use> popped is resolved through its #id, and every <use>
    // inside its target, the target itself included, is queued once; meeting start again gives
    // true. Example: for <g id="g"><use href="#g"/></g>, the use's target g contains that same
    // use, so the result is true.
    std::vector<Node*> todo{start};
    QSet<Node*> seen;
    while (!todo.empty()) {
        Node* use = todo.back();
        todo.pop_back();
        const QString href = hrefOf(use);
        // A link that is not a #fragment, or that names no known id, leads nowhere.
        Node* target = href.startsWith(u'#') ? ids.value(href.mid(1)) : nullptr;
        if (!target)
            continue;
        std::vector<Node*> next;
        usesWithin(target, next);
        for (Node* n : next) {
            if (n == start)
                return true;
            // seen stops cycles that do not pass through start from looping forever.
            if (!seen.contains(n)) {
                seen.insert(n);
                todo.push_back(n);
            }
        }
    }
    return false;
}

void dropHrefs(Node* node) {
    // The <use> stays in the tree but points at nothing.
    std::erase_if(node->attributes, [](const auto& a) { return isHref(a.first); });
}

void clean(Node* node) {
    const QStringView local = node->localName();
    const bool picture = local == u"image" || local == u"feImage";
    // On image and feImage, a data: URI stays only when it is an embedded raster. On every
    // element, any link that is not a #fragment goes. On image, even a #fragment goes.
    std::erase_if(node->attributes, [&](const auto& a) {
        if (!isHref(a.first))
            return false;
        const QString v = a.second.trimmed();
        if (picture && v.startsWith(u"data:", Qt::CaseInsensitive))
            return !isEmbeddedRaster(v);
        return !v.startsWith(u'#') || local == u"image";
    });
    // Any attribute holding url( is filtered, so style and presentation attributes are covered
    // alike.
    for (auto& [name, value] : node->attributes)
        if (value.contains(u"url(", Qt::CaseInsensitive))
            value = withoutExternalUrls(value);
    for (auto& item : node->items) {
        if (item.element)
            clean(item.element.get());
        else if (local == u"style")
            item.text = withoutExternalUrls(withoutImports(item.text));
    }
}

void write(QXmlStreamWriter& out, const Node* node) {
    // Names and values go out as stored. Anything parse skipped is absent, since the tree never
    // held it.
    out.writeStartElement(node->name);
    for (const auto& [name, value] : node->attributes)
        out.writeAttribute(name, value);
    for (const auto& item : node->items) {
        if (item.element)
            write(out, item.element.get());
        else if (item.cdata)
            out.writeCDATA(item.text);
        else
            out.writeCharacters(item.text);
    }
    out.writeEndElement();
}

} // namespace

QSize svgFrameSize(QStringView width, QStringView height, QStringView viewBox) {
    // Each side comes from its own length when that parses, otherwise from the viewBox, otherwise
    // 0. Example: width "10cm", no height and viewBox "0 0 400 300" give 378 x 300, since 10 * 96
    // / 2.54 is about 377.95.
    const auto box = viewBoxSize(viewBox);
    auto side = [&](QStringView length, bool horizontal) {
        if (const auto px = cssPixels(length))
            return roundedSide(*px);
        if (box)
            return roundedSide(horizontal ? box->width() : box->height());
        return 0;
    };
    return QSize(side(width, true), side(height, false));
}

QByteArray sanitizeSvg(const QByteArray& document) {
    // Every use is checked on the unchanged tree before any link is dropped, so each member of a
    // cycle is found, not only the first.
    auto root = parse(document);
    QHash<QString, Node*> ids;
    std::vector<Node*> uses;
    collect(root.get(), ids, uses);
    std::vector<Node*> recursive;
    for (Node* use : uses)
        if (includesItself(use, ids))
            recursive.push_back(use);
    for (Node* use : recursive)
        dropHrefs(use);
    clean(root.get());

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    write(xml, root.get());
    xml.writeEndDocument();
    return out;
}

TMetafile TMetafile::fromSvg(const QByteArray& document) {
    TMetafile m;
    m.document_ = sanitizeSvg(document);
    // The first start element of the sanitised output is the svg root that parse insisted on.
    QXmlStreamReader xml(m.document_);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    }
    const auto a = xml.attributes();
    // Records only whether the viewBox parses into four numbers; draw depends on this.
    m.hasViewBox_ = viewBoxSize(a.value(QStringLiteral("viewBox"))).has_value();
    m.size_ = svgFrameSize(a.value(QStringLiteral("width")), a.value(QStringLiteral("height")),
                           a.value(QStringLiteral("viewBox")));
    // Building a renderer here refuses a document the renderer rejects before it is ever stored.
    QSvgRenderer probe(m.document_);
    if (!probe.isValid())
        throw unsupported();
    return m;
}

void TMetafile::draw(QImage& surface) const {
    // An empty document paints nothing, and so does a frame with a zero or negative side,
    // including the -1 of an unrepresentable side.
    if (document_.isEmpty() || size_.width() <= 0 || size_.height() <= 0)
        return;
    QSvgRenderer renderer(document_);
    if (!renderer.isValid())
        throw unsupported();
    // Without a viewBox one user unit is one CSS pixel; the renderer's own guess is wrong for pt, pc and %.
    if (!hasViewBox_)
        renderer.setViewBox(QRectF(0, 0, size_.width(), size_.height()));
    QPainter painter(&surface);
    // The target is the frame itself, so the drawing is not scaled to fit the surface; QPainter
    // does not paint beyond the image.
    renderer.render(&painter, QRectF(0, 0, size_.width(), size_.height()));
}
