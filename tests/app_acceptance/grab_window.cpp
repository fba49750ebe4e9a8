#include "grab_window.hpp"

#include <cstdint>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "stb/stb_image_write.h"

bool grab_window(const std::string& display, const std::string& title, const std::string& png) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    bool saved = false;
    Window root = DefaultRootWindow(x), parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !saved; ++i) {
            char* name = nullptr;
            if (XFetchName(x, children[i], &name) && name && std::string(name) == title) {
                XWindowAttributes a;
                if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable) {
                    XImage* image = XGetImage(x, children[i], 0, 0, static_cast<unsigned>(a.width),
                                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
                    if (image) {
                        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(a.width) * a.height * 3);
                        std::size_t at = 0;
                        for (int y = 0; y < a.height; ++y)
                            for (int px = 0; px < a.width; ++px) {
                                unsigned long p = XGetPixel(image, px, y);
                                rgb[at++] = static_cast<std::uint8_t>((p >> 16) & 0xff);
                                rgb[at++] = static_cast<std::uint8_t>((p >> 8) & 0xff);
                                rgb[at++] = static_cast<std::uint8_t>(p & 0xff);
                            }
                        XDestroyImage(image);
                        saved = stbi_write_png(png.c_str(), a.width, a.height, 3, rgb.data(), a.width * 3) != 0;
                    }
                }
            }
            if (name) XFree(name);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(x);
    return saved;
}
