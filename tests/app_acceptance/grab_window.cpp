/*
 * Looks among the X root's direct children for a window with exactly the given title and copies
 * its pixels into packed RGB rows, which can then go to stb's PNG writer.
 */
#include "grab_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "stb/stb_image_write.h"

WindowPixels window_pixels(const std::string& display, const std::string& title) {
    WindowPixels shot;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return shot;
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        // A match that is not viewable or yields no image leaves shot empty, so the search goes on
        // to the next child.
        for (unsigned i = 0; i < count && shot.empty(); ++i) {
            char* name = nullptr;
            if (XFetchName(x, children[i], &name) && name && std::string(name) == title) {
                XWindowAttributes a;
                // XGetImage on an unviewable window raises BadMatch, and Xlib's default error
                // handler then ends the process.
                if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) {
                    XImage* image = XGetImage(x, children[i], 0, 0, static_cast<unsigned>(a.width),
                                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
                    if (image) {
                        shot.width = a.width;
                        shot.height = a.height;
                        shot.rgb.resize(static_cast<std::size_t>(a.width) * a.height * 3);
                        std::size_t at = 0;
                        for (int y = 0; y < a.height; ++y)
                            for (int px = 0; px < a.width; ++px) {
                                // Expects red in bits 16 to 23, green in 8 to 15 and blue lowest:
                                // 0x50D264 gives 80, 210, 100.
                                unsigned long p = XGetPixel(image, px, y);
                                shot.rgb[at++] = static_cast<std::uint8_t>((p >> 16) & 0xff);
                                shot.rgb[at++] = static_cast<std::uint8_t>((p >> 8) & 0xff);
                                shot.rgb[at++] = static_cast<std::uint8_t>(p & 0xff);
                            }
                        XDestroyImage(image);
                    }
                }
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(x);
    return shot;
}

bool grab_window(const std::string& display, const std::string& title, const std::string& png) {
    const WindowPixels shot = window_pixels(display, title);
    // An empty shot returns false before stb is called; rows have no padding, so the stride is
    // width * 3.
    return !shot.empty() && stbi_write_png(png.c_str(), shot.width, shot.height, 3, shot.rgb.data(), shot.width * 3) != 0;
}
