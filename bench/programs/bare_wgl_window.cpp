// Reference for the Windows measurements of bench/run.sh (bench/windows.py): the least a
// Win32 program does to show one 640x400 picture with WGL and change it on a key. The
// same window style, pixel format and double buffering as the game's window, one texture
// upload at the first picture and one quad per picture; WM_KEYDOWN toggles the quad's
// colour (the texture modulated: grey or amber) and draws again. Idle, it sleeps in
// MsgWaitForMultipleObjectsEx (no timer), as the game's window thread does, so its start-up, key and idle
// figures are the floor that wine, its GLX bridge and the GL driver set on this machine.
#include <GL/gl.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int picture_width = 640;
constexpr int picture_height = 400;
constexpr DWORD window_style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

HDC window_dc = nullptr;
GLuint texture = 0;
bool tinted = false;  // toggled by every key press
bool picture_owed = true;

// Grey on black in 8x16 cells, roughly the look of a text screen.
std::vector<uint32_t> make_picture() {
    std::vector<uint32_t> pixels(static_cast<size_t>(picture_width) * picture_height);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            pixels[static_cast<size_t>(y) * picture_width + x] =
                ((x % 8) < 6 && (y % 16) > 2 && (y % 16) < 13) ? 0xFFAAAAAAu : 0xFF000000u;
    return pixels;
}

void draw() {
    if (texture == 0) {
        const std::vector<uint32_t> pixels = make_picture();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glEnable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, picture_width, picture_height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, picture_width, picture_height);
        // GL_BGRA_EXT: opengl32's headers stop at GL 1.1.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture_width, picture_height, 0, GL_BGRA_EXT,
                     GL_UNSIGNED_BYTE, pixels.data());
    }
    if (tinted)
        glColor3f(1.0f, 0.75f, 0.25f);
    else
        glColor3f(1.0f, 1.0f, 1.0f);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(picture_width, 0);
    glTexCoord2f(1, 1);
    glVertex2f(picture_width, picture_height);
    glTexCoord2f(0, 1);
    glVertex2f(0, picture_height);
    glEnd();
    SwapBuffers(window_dc);
    picture_owed = false;
}

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            tinted = !tinted;
            picture_owed = true;
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            picture_owed = true;
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool create_gl_context() {
    PIXELFORMATDESCRIPTOR wanted{};
    wanted.nSize = sizeof wanted;
    wanted.nVersion = 1;
    wanted.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    wanted.iPixelType = PFD_TYPE_RGBA;
    wanted.cColorBits = 32;
    wanted.cDepthBits = 24;
    wanted.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(window_dc, &wanted);
    if (format == 0 || !SetPixelFormat(window_dc, format, &wanted)) return false;
    HGLRC context = wglCreateContext(window_dc);
    return context != nullptr && wglMakeCurrent(window_dc, context);
}
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.lpszClassName = L"bare_wgl_window";
    if (RegisterClassExW(&window_class) == 0) return 1;
    RECT rect{0, 0, picture_width, picture_height};
    AdjustWindowRectEx(&rect, window_style, FALSE, 0);
    HWND window = CreateWindowExW(0, window_class.lpszClassName, L"bare wgl window", window_style,
                                  CW_USEDEFAULT, CW_USEDEFAULT, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 1;
    window_dc = GetDC(window);
    if (!create_gl_context()) return 2;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetForegroundWindow(window);
    // Draw what is owed after each round of messages, then sleep until the next message.
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return static_cast<int>(message.wParam);
            DispatchMessageW(&message);
        }
        if (picture_owed) draw();
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}
