// A GL context of its own for checking that generated GLSL compiles and links, before any device
// is involved.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "gl_context.h"

class GLProgramCheck {
public:
  GLProgramCheck() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    m_pWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_pWindow) m_pContext.reset(d3d9gl::CContext::Create(m_pWindow));
  }
  ~GLProgramCheck() {
    m_pContext.reset();
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  GLProgramCheck(const GLProgramCheck&) = delete;
  GLProgramCheck& operator=(const GLProgramCheck&) = delete;

  bool Ready() const { return m_pContext != nullptr; }

  // True when both stages compile and link; otherwise the GL log (with the source) in `log`.
  bool Links(const std::string& vertex, const std::string& pixel, std::string* log) {
    if (!m_pContext || !m_pContext->MakeCurrent()) {
      *log = "no context";
      return false;
    }
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, log);
    const GLuint ps = vs ? Compile(GL_FRAGMENT_SHADER, pixel, log) : 0;
    bool linked = false;
    if (vs && ps) {
      const GLuint program = glCreateProgram();
      glAttachShader(program, vs);
      glAttachShader(program, ps);
      glLinkProgram(program);
      GLint ok = GL_FALSE;
      glGetProgramiv(program, GL_LINK_STATUS, &ok);
      linked = ok == GL_TRUE;
      if (!linked) *log = "link: " + InfoLog(program, true) + "\n" + vertex + "\n----\n" + pixel;
      glDeleteProgram(program);
    }
    if (vs) glDeleteShader(vs);
    if (ps) glDeleteShader(ps);
    return linked;
  }

private:
  static std::string InfoLog(GLuint object, bool program) {
    GLint length = 0;
    program ? glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length) : glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    std::string text(size_t(length > 0 ? length : 1), '\0');
    program ? glGetProgramInfoLog(object, length, nullptr, &text[0]) : glGetShaderInfoLog(object, length, nullptr, &text[0]);
    return text.c_str();
  }

  static GLuint Compile(GLenum kind, const std::string& source, std::string* log) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    *log = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "pixel") + ": " + InfoLog(shader, false) + "\n" + source;
    glDeleteShader(shader);
    return 0;
  }

  SDL_Window* m_pWindow = nullptr;
  std::unique_ptr<d3d9gl::CContext> m_pContext;
};
