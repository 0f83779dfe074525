// Reads Xft.dpi from the server's resource database, where desktops put the screen's
// scale for every X client.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <cstring>

#include "runtime/frontends/x11_window/platform_x11_resources.h"

int platform_x11_xft_dpi_of(Display* display) {
    int dpi = 0;
    XrmInitialize();
    if (const char* resources = XResourceManagerString(display); resources != nullptr) {
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (database != nullptr && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) &&
            value.addr != nullptr)
            dpi = static_cast<int>(strtod(value.addr, nullptr) + 0.5);
        if (database != nullptr) XrmDestroyDatabase(database);
    }
    return dpi < 0 ? 0 : dpi;
}
