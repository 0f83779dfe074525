// freeglut, the X11 window front end's window layer (runtime/display/x11_window/), with
// GLEW, which must come before the GL headers freeglut pulls in.
#pragma once

#include <GL/glew.h>
// GLEW first.
#include <GL/freeglut.h>
