// The GL API as the renderer uses it: GL 1.1 with GLU, plus the framebuffer and
// separate-blend extensions when the GL has them. On X11 GLEW declares and loads them;
// on Windows opengl32 exports GL 1.1 only, and the window layer (win32_window.cpp) loads
// the extensions' entry points once the context exists (null when absent).
#pragma once

#ifdef _WIN32
#include <windows.h>
// windows.h first: the GL headers need its calling conventions.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

extern PFNGLBINDFRAMEBUFFEREXTPROC platform_gl_bind_framebuffer_ext;
extern PFNGLDELETEFRAMEBUFFERSEXTPROC platform_gl_delete_framebuffers_ext;
extern PFNGLBLENDFUNCSEPARATEEXTPROC platform_gl_blend_func_separate_ext;
#define glBindFramebufferEXT platform_gl_bind_framebuffer_ext
#define glDeleteFramebuffersEXT platform_gl_delete_framebuffers_ext
#define glBlendFuncSeparateEXT platform_gl_blend_func_separate_ext
#else
#include <GL/glew.h>
// GLEW first: it must come before the other GL headers.
#include <GL/glu.h>
#endif
