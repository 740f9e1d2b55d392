// A window manager's close, done by the test: WM_DELETE_WINDOW to a window by title;
// another program destroying the window; and a look at what a window shows (its centre
// pixel, or a hash of its image).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>

namespace {

// Calls act(display, window) on each top-level window with that title until
// one answers true; false when none did.
template <class Act>
bool WithWindowNamed(const char* name, Act act) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    bool done = false;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !done; i++) {
            char* title = nullptr;
            if (!XFetchName(d, children[i], &title) || !title) continue;
            if (std::string(title) == name) done = act(d, children[i]);
            XFree(title);
        }
        if (children) XFree(children);
    }
    XFlush(d);
    XCloseDisplay(d);
    return done;
}

}  // namespace

bool CloseWindowNamed(const char* name) {
    return WithWindowNamed(name, [](Display* d, Window w) {
        XEvent ev = {};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        return XSendEvent(d, w, False, NoEventMask, &ev) != 0;
    });
}

bool DestroyWindowNamed(const char* name) {
    return WithWindowNamed(name, [](Display* d, Window w) {
        XDestroyWindow(d, w);
        XSync(d, False);
        return true;
    });
}

bool CanOpenDisplay(const char* display) {
    Display* d = XOpenDisplay(display);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// Hands the image of the viewable top-level window with that title to `look`
// (the centre pixel, or all of it); false when there is none or it cannot be read.
template <class Look>
bool LookAtWindowNamed(const char* name, bool whole, Look look) {
    return WithWindowNamed(name, [&](Display* d, Window w) {
        XWindowAttributes at;
        if (!XGetWindowAttributes(d, w, &at) || at.map_state != IsViewable) return false;
        XImage* image =
            whole ? XGetImage(d, w, 0, 0, unsigned(at.width), unsigned(at.height), AllPlanes, ZPixmap)
                  : XGetImage(d, w, at.width / 2, at.height / 2, 1, 1, AllPlanes, ZPixmap);
        if (!image) return false;
        look(image);
        XDestroyImage(image);
        return true;
    });
}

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
