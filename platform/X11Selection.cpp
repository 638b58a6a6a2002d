/*
 * Reads the CLIPBOARD selection over its own X connection, apart from the toolkit's event loop.
 * open connects, requires XFixes and creates a hidden input-only window that receives property
 * changes and ownership notices. convert asks the owner to write a target into that window's
 * property and waits, with a timeout, for the answer, collecting INCR transfers piece by piece.
 * targets, data and clear build on convert. Every event read along the way passes through note,
 * which advances a serial on each ownership change, so clear can tell whether the clipboard
 * changed since a stamp was taken.
 */
#include "platform/X11Selection.h"

#include <QElapsedTimer>
#include <QHash>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace {

// xcb replies and events are allocated with malloc and must be released with free, which this
// deleter does.
template <class T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

// Passed as the length, in 32-bit units, of every property read.
constexpr std::uint32_t kWholeProperty = 0x1fffffff;

} // namespace

struct X11Selection::Impl {
    xcb_connection_t* conn = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE;
    xcb_atom_t targets = XCB_NONE;
    xcb_atom_t incr = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    std::uint8_t xfixesEvent = 0;
    int timeoutMs = 5000;
    Stamp current;
    // Caches in both directions. A name that failed to intern is stored as XCB_NONE.
    QHash<QString, xcb_atom_t> atoms;
    QHash<xcb_atom_t, QString> names;

    ~Impl() {
        if (conn)
            xcb_disconnect(conn);
    }

    // Interns once per name; a failed request caches XCB_NONE, so later calls return it without
    // asking again.
    xcb_atom_t atom(const QString& name) {
        auto it = atoms.constFind(name);
        if (it != atoms.constEnd())
            return *it;
        const QByteArray bytes = name.toUtf8();
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, bytes.size(), bytes.constData()), nullptr));
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        atoms.insert(name, a);
        names.insert(a, name);
        return a;
    }

    void note(const xcb_generic_event_t* ev) {
        // Masking the top bit lets events sent by other clients match as well. XFixes event codes
        // are counted from the extension's first event code.
        if ((ev->response_type & 0x7f) != xfixesEvent + XCB_XFIXES_SELECTION_NOTIFY)
            return;
        auto* n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(ev);
        if (n->selection != clipboard)
            return;
        // Every notice counts, even when the owner stays the same, so a new copy from the same
        // application still changes the serial.
        current.owner = n->owner;
        current.time = n->selection_timestamp;
        current.timeKnown = true;
        ++current.serial;
    }

    // Every event the server sent before answering this round trip is then in our queue.
    void sync() {
        // get_input_focus serves only as a cheap round trip; its reply is discarded.
        Reply<xcb_get_input_focus_reply_t>(
            xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
        while (auto* ev = xcb_poll_for_event(conn)) {
            note(ev);
            std::free(ev);
        }
    }

    // Waits for the first event that `wanted` accepts; ownership changes on the way are noted.
    template <class Pred> Reply<xcb_generic_event_t> waitFor(Pred wanted) {
        QElapsedTimer clock;
        clock.start();
        xcb_flush(conn);
        for (;;) {
            // An event that is not wanted is noted and then freed, so it is not kept for a later
            // wait.
            while (auto* raw = xcb_poll_for_event(conn)) {
                Reply<xcb_generic_event_t> ev(raw);
                note(raw);
                if (wanted(raw))
                    return ev;
            }
            if (xcb_connection_has_error(conn))
                throw SelectionNoAnswer{};
            // The timeout covers the whole wait, not each poll. Example: with 5000 ms allowed and
            // 4200 ms gone, the next poll waits at most 800 ms.
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0)
                throw SelectionNoAnswer{};
            pollfd pfd{xcb_get_file_descriptor(conn), POLLIN, 0};
            // Whether poll returns on data, timeout or error, the next pass of the loop checks
            // again.
            poll(&pfd, 1, int(left));
        }
    }

    Reply<xcb_get_property_reply_t> takeProperty() {
        // delete=1 removes the property once read; in an INCR transfer, that removal tells the
        // owner to write the next piece.
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            conn, xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kWholeProperty),
            nullptr));
    }

    static void append(QByteArray& out, const xcb_get_property_reply_t* r) {
        // The value length counts items of the property's format, so 32-bit items give four bytes
        // each.
        const int bytes = xcb_get_property_value_length(r) * (r->format / 8);
        out.append(static_cast<const char*>(xcb_get_property_value(r)), bytes);
    }

    std::optional<QByteArray> convert(xcb_atom_t target, xcb_atom_t* type = nullptr) {
        // The property is cleared before the request, so only what the owner writes for this
        // request is read.
        xcb_delete_property(conn, window, property);
        xcb_convert_selection(conn, window, clipboard, target, property, XCB_CURRENT_TIME);
        auto ev = waitFor([&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            // The target too: a late answer to an earlier request that timed out must not pass for this one.
            auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(e);
            return n->requestor == window && n->selection == clipboard && n->target == target;
        });
        auto* n = reinterpret_cast<const xcb_selection_notify_event_t*>(ev.get());
        // An owner that refuses the target answers with no property, which gives nothing rather
        // than an error.
        if (n->property == XCB_NONE)
            return std::nullopt;
        auto first = takeProperty();
        if (!first)
            return std::nullopt;
        if (type)
            *type = first->type;
        QByteArray out;
        // Any type other than INCR is the whole answer at once.
        if (first->type != incr) {
            append(out, first.get());
            return out;
        }
        // The owner hands over large data in pieces, each announced by a new value of our property.
        if (xcb_get_property_value_length(first.get()) >= 4)
            out.reserve(qsizetype(*static_cast<const std::uint32_t*>(xcb_get_property_value(first.get()))));
        for (;;) {
            waitFor([&](const xcb_generic_event_t* e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                return p->window == window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
            });
            auto piece = takeProperty();
            if (!piece)
                return std::nullopt;
            // A piece of length zero ends the transfer.
            if (xcb_get_property_value_length(piece.get()) == 0)
                return out;
            append(out, piece.get());
        }
    }
};

// Returns null when there is no display, no XFixes or no owner reply; the Impl destructor then
// disconnects.
std::unique_ptr<X11Selection> X11Selection::open(int timeoutMs) {
    auto d = std::make_unique<Impl>();
    d->timeoutMs = timeoutMs;
    d->conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(d->conn))
        return nullptr;
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(d->conn, &xcb_xfixes_id);
    if (!ext || !ext->present)
        return nullptr;
    d->xfixesEvent = ext->first_event;
    // XFixes requires this version query before its other requests; the reply only confirms it.
    Reply<xcb_xfixes_query_version_reply_t>(xcb_xfixes_query_version_reply(
        d->conn, xcb_xfixes_query_version(d->conn, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));

    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(d->conn)).data;
    d->window = xcb_generate_id(d->conn);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // The 1x1 input-only window is never mapped. It exists to hold the property and to receive
    // PropertyNotify events.
    xcb_create_window(d->conn, XCB_COPY_FROM_PARENT, d->window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    d->clipboard = d->atom(QStringLiteral("CLIPBOARD"));
    d->targets = d->atom(QStringLiteral("TARGETS"));
    d->incr = d->atom(QStringLiteral("INCR"));
    d->property = d->atom(QStringLiteral("DODORE_CLIPBOARD"));
    // Setting the owner, destroying the owner's window and closing the owner's client each produce
    // a notice, and each one advances the serial.
    xcb_xfixes_select_selection_input(d->conn, d->window, d->clipboard,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(d->conn, xcb_get_selection_owner(d->conn, d->clipboard), nullptr));
    if (!owner)
        return nullptr;
    // At open only the owner is known; the time comes from a later notice.
    d->current.owner = owner->owner;
    return std::unique_ptr<X11Selection>(new X11Selection(std::move(d)));
}

X11Selection::X11Selection(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
X11Selection::~X11Selection() = default;

X11Selection::Stamp X11Selection::stamp() {
    // Syncing first ensures that any ownership change the server has already reported is counted.
    d->sync();
    return d->current;
}

// The answer must be of type ATOM. Names for atoms not yet cached are all requested before any
// reply is awaited, so the lookups share one round trip.
QStringList X11Selection::targets() {
    xcb_atom_t type = XCB_NONE;
    const auto bytes = d->convert(d->targets, &type);
    QStringList out;
    if (!bytes || type != XCB_ATOM_ATOM)
        return out;
    const auto* list = reinterpret_cast<const xcb_atom_t*>(bytes->constData());
    const qsizetype count = bytes->size() / qsizetype(sizeof(xcb_atom_t));
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    std::vector<xcb_atom_t> unknown;
    for (qsizetype i = 0; i < count; ++i) {
        if (!d->names.contains(list[i])) {
            unknown.push_back(list[i]);
            cookies.push_back(xcb_get_atom_name(d->conn, list[i]));
        }
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(d->conn, cookies[i], nullptr));
        QString name;
        if (r)
            name = QString::fromUtf8(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
        // An atom whose name could not be fetched is cached with an empty name and left out of the
        // result.
        d->names.insert(unknown[i], name);
        d->atoms.insert(name, unknown[i]);
    }
    for (qsizetype i = 0; i < count; ++i) {
        const QString& name = d->names.value(list[i]);
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

std::optional<QByteArray> X11Selection::data(const QString& target) {
    // An unknown target name is interned on the way.
    return d->convert(d->atom(target));
}

void X11Selection::clear(const Stamp& read) {
    // A different serial means the clipboard changed since read was taken, so nothing is cleared.
    // An owner of XCB_NONE means there is nothing to clear.
    d->sync();
    if (d->current.serial != read.serial || d->current.owner == XCB_NONE)
        return;
    // The server ignores the request when the selection changed after `time`: a later owner's data
    // stays even if it arrived a moment ago, after the check above.
    xcb_set_selection_owner(d->conn, XCB_NONE, d->clipboard, read.timeKnown ? read.time : XCB_CURRENT_TIME);
    // The second sync picks up the notice the clear causes, so the serial moves past read.
    d->sync();
}
