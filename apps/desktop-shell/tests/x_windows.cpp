// The windows on the X display, by title and process. Apart from the window tests
// because Xlib's macros (None, Window) clash with the project's names.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>

namespace {

long window_pid(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == 0) return -1;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && count == 1 && format == 32) {
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data) XFree(data);
    return pid;
}

bool titled(Display* display, Window window, const std::string& title, long pid) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const bool same = title == name;
        XFree(name);
        if (same && window_pid(display, window) == pid) return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = titled(display, children[i], title, pid);
    if (children) XFree(children);
    return found;
}

}  // namespace

bool x_window_titled(const char* title, long pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const bool found = titled(display, DefaultRootWindow(display), title, pid);
    XCloseDisplay(display);
    return found;
}

// A left click of the pointer at a point of the screen, through the XTest
// extension: the toolkit and the page see it as a click of the user.
bool x_click(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}
