// Reference for the window measurements of bench/run.sh: the least a freeglut program
// does to show one 640x400 picture. Same display mode and window size as the game,
// one texture upload and one quad on the first display, then it idles in the main loop
// (no timer), so its start-up time and memory are the floor that freeglut, GLX and the
// GL driver set on this machine.
#include <GL/freeglut.h>

#include <cstdint>
#include <vector>

namespace {
constexpr int picture_width = 640;
constexpr int picture_height = 400;

GLuint texture = 0;

// Grey on black in 8x16 cells, roughly the look of a text screen.
std::vector<uint32_t> make_picture() {
    std::vector<uint32_t> pixels(static_cast<size_t>(picture_width) * picture_height);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            pixels[static_cast<size_t>(y) * picture_width + x] =
                ((x % 8) < 6 && (y % 16) > 2 && (y % 16) < 13) ? 0xFFAAAAAAu : 0xFF000000u;
    return pixels;
}

void on_display() {
    if (texture == 0) {
        std::vector<uint32_t> pixels = make_picture();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture_width, picture_height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.data());
        glEnable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, picture_width, picture_height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, picture_width, picture_height);
    }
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
    glutSwapBuffers();
}
}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(picture_width, picture_height);
    glutCreateWindow("bare window");
    glutDisplayFunc(on_display);
    glutMainLoop();
}
