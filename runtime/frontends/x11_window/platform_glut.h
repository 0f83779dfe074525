// freeglut, the X11 window front end's window layer (window_x11.cpp), with
// GLEW, which must come before the GL headers freeglut pulls in.
#pragma once

#include <GL/glew.h>
// GLEW first.
#include <GL/freeglut.h>
