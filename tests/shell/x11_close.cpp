// A window manager's close, done by the test: WM_DELETE_WINDOW to a window by title;
// and a look at what a window shows.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// The centre pixel of the top-level window with that title, as 0xRRGGBB; -1
// when there is no such window or it cannot be read.
long WindowCentreNamed(const char* name) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    Window root = DefaultRootWindow(d), parent, *children = nullptr;
    unsigned count = 0;
    long pixel = -1;
    if (XQueryTree(d, root, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && pixel < 0; i++) {
            char* title = nullptr;
            if (!XFetchName(d, children[i], &title) || !title) continue;
            XWindowAttributes at;
            if (std::string(title) == name && XGetWindowAttributes(d, children[i], &at) &&
                at.map_state == IsViewable) {
                if (XImage* image =
                        XGetImage(d, children[i], at.width / 2, at.height / 2, 1, 1, AllPlanes, ZPixmap)) {
                    pixel = long(XGetPixel(image, 0, 0) & 0xFFFFFF);
                    XDestroyImage(image);
                }
            }
            XFree(title);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return pixel;
}
