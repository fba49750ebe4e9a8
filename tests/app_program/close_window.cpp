/*
 * Connects to the named X display, compares the title of every direct child of the root window
 * with the wanted one, and sends a close request to each match.
 */
#include "close_window.hpp"

#include <X11/Xlib.h>

bool send_close(const std::string& display, const std::string& title) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    bool sent = false;
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
        Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (XFetchName(x, children[i], &name) && name && std::string(name) == title) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = children[i];
                event.xclient.message_type = protocols;
                // The protocol atom travels in the message's first long, so the data must be
                // declared as 32-bit items.
                event.xclient.format = 32;
                event.xclient.data.l[0] = static_cast<long>(delete_window);
                event.xclient.data.l[1] = CurrentTime;
                sent = XSendEvent(x, children[i], False, NoEventMask, &event) != 0;
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    // Xlib buffers what is sent; this pushes it out and waits until the server has processed it.
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

