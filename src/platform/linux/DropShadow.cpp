/*
 * Decides whether windows can have a drop shadow, which needs a compositing display. Wayland
 * counts as compositing in itself. On X11 the server is asked whether the compositing-manager
 * selection for the primary screen has an owner. Any other platform plugin gets false.
 */
#include "platform/DropShadow.h"

#include <QGuiApplication>
#include <QScreen>
#include <string>
#include <xcb/xcb.h>

namespace pelorin::platform {

namespace {

// X11: a compositing manager owns the selection _NET_WM_CM_S<screen>.
bool X11CompositingManagerRuns() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    int screen = 0;
    // The screen number is the primary screen's index in the screen list, or 0 when there is no
    // primary screen or it is not found.
    if (QScreen* primary = QGuiApplication::primaryScreen())
        screen = std::max(0, int(QGuiApplication::screens().indexOf(primary)));
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // only_if_exists is 1, so the lookup never creates the atom; one that does not exist comes
    // back as XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    // xcb replies are allocated with malloc and are freed here once read.
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

} // namespace

bool CanDrawDropShadow() {
    if (!qGuiApp)
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1String("wayland")))
        return true; // every Wayland compositor composes
    if (platform == QLatin1String("xcb"))
        return X11CompositingManagerRuns();
    return false; // offscreen, minimal, a bare framebuffer
}

} // namespace pelorin::platform
