// A window manager's close, done by the test: WM_DELETE_WINDOW to a window by title;
// and a look at what a window shows (its centre pixel, or a hash of its image).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

bool CloseWindowNamed(const char* name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    bool sent = false;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !sent; i++) {
            char* title = nullptr;
            if (XFetchName(d, children[i], &title) && title) {
                if (std::string(title) == name) {
                    XEvent ev = {};
                    ev.xclient.type = ClientMessage;
                    ev.xclient.window = children[i];
                    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
                    ev.xclient.format = 32;
                    ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
                    ev.xclient.data.l[1] = CurrentTime;
                    sent = XSendEvent(d, children[i], False, NoEventMask, &ev) != 0;
                }
                XFree(title);
            }
        }
        if (children) XFree(children);
    }
    XFlush(d);
    XCloseDisplay(d);
    return sent;
}

bool CanOpenDisplay(const char* display) {
    Display* d = XOpenDisplay(display);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

namespace {

// Hands the image of the viewable top-level window with that title to `look`
// (the centre pixel, or all of it); false when there is none or it cannot be read.
template <class Look>
bool LookAtWindowNamed(const char* name, bool whole, Look look) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    bool seen = false;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !seen; i++) {
            char* title = nullptr;
            if (!XFetchName(d, children[i], &title) || !title) continue;
            XWindowAttributes at;
            if (std::string(title) == name && XGetWindowAttributes(d, children[i], &at) &&
                at.map_state == IsViewable) {
                XImage* image =
                    whole ? XGetImage(d, children[i], 0, 0, unsigned(at.width), unsigned(at.height),
                                      AllPlanes, ZPixmap)
                          : XGetImage(d, children[i], at.width / 2, at.height / 2, 1, 1, AllPlanes, ZPixmap);
                if (image) {
                    look(image);
                    XDestroyImage(image);
                    seen = true;
                }
            }
            XFree(title);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return seen;
}

}  // namespace

// The centre pixel of the top-level window with that title, as 0xRRGGBB; -1
// when there is no such window or it cannot be read.
long WindowCentreNamed(const char* name) {
    long pixel = -1;
    LookAtWindowNamed(name, false, [&](XImage* image) { pixel = long(XGetPixel(image, 0, 0) & 0xFFFFFF); });
    return pixel;
}

// FNV-1a over the rows of the window's image.
bool WindowImageHashNamed(const char* name, uint64_t* hash) {
    return LookAtWindowNamed(name, true, [&](XImage* image) {
        uint64_t h = 1469598103934665603ull;
        const size_t size = size_t(image->bytes_per_line) * size_t(image->height);
        for (size_t i = 0; i < size; i++) h = (h ^ uint8_t(image->data[i])) * 1099511628211ull;
        *hash = h;
    });
}
