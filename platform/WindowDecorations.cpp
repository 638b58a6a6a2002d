#include "platform/WindowDecorations.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

namespace {

// The Motif window-manager hints, which window managers read for the functions they offer.
struct MotifHints {
    std::uint32_t flags, functions, decorations;
    std::int32_t inputMode;
    std::uint32_t status;
};
constexpr std::uint32_t kHintsFunctions = 1u << 0, kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFuncMove = 1u << 2, kFuncMinimize = 1u << 3;
constexpr std::uint32_t kDecorBorder = 1u << 1, kDecorTitle = 1u << 3, kDecorMenu = 1u << 4,
                        kDecorMinimize = 1u << 5;

} // namespace

void disableWindowClose(QWidget* window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform offers the interface without a connection.
    if (!x11 || !x11->connection())
        return; // no X11: the window flags alone say it
    xcb_connection_t* connection = x11->connection();
    static const char name[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return;
    const MotifHints hints{kHintsFunctions | kHintsDecorations, kFuncMove | kFuncMinimize,
                           kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom->atom,
                        atom->atom, 32, 5, &hints);
    xcb_flush(connection);
    std::free(atom);
}
