// A GL context of its own for checking that generated GLSL compiles and links, before any device
// is involved.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_context.h"
#include "program_cache.h"
#include "shader_code.h"

class GLProgramCheck {
public:
  // Video and the GL library stay for the rest of the process, as with the stand-in's own windows:
  // SDL would unload the library with the last GL window, and Mesa's EGL leaves some of its memory
  // behind at every unload.
  GLProgramCheck() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    static const bool bGLLibraryKept = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)bGLLibraryKept;
    m_pWindow = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (m_pWindow) m_pContext.reset(d3d9gl::CContext::Create(m_pWindow));
  }
  ~GLProgramCheck() {
    m_pContext.reset();
    if (m_pWindow) SDL_DestroyWindow(m_pWindow);
  }
  GLProgramCheck(const GLProgramCheck&) = delete;
  GLProgramCheck& operator=(const GLProgramCheck&) = delete;

  bool Ready() const { return m_pContext != nullptr; }

  // True when both stages compile and link; otherwise the GL log (with the source) in `log`.
  bool Links(const std::string& vertex, const std::string& pixel, std::string* log) {
    const GLuint program = Link(vertex, pixel, log);
    if (program) glDeleteProgram(program);
    return program != 0;
  }

  static constexpr int kSize = 64;
  struct SVertex {
    float x, y, z;
    float r, g, b, a;
  };

  // Draws the triangles with the program of the two stages into a kSize x kSize target cleared to
  // black, the constant registers of each stage given (4 floats each), POSITION0 and COLOR0 fed
  // from the vertices at the attribute locations the vertex code maps them to. `rgba` receives the
  // picture, top row first.
  bool Draw(const shadercode::SShaderCode& vertexCode, const shadercode::SShaderCode& pixelCode,
            const std::vector<float>& vertexRegisters, const std::vector<float>& pixelRegisters,
            const std::vector<SVertex>& vertices, std::vector<uint8_t>* rgba, std::string* log) {
    shadercode::SProgramSources sources;
    if (!shadercode::BuildProgramSources(vertexCode, &pixelCode, {}, &sources, log)) return false;
    const GLuint program = Link(sources.vertex, sources.pixel, log);
    if (!program) return false;
    GLuint framebuffer = 0, colour = 0, array = 0, buffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kSize, kSize);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    glUseProgram(program);
    SetRegisters(program, vertexCode, vertexRegisters);
    SetRegisters(program, pixelCode, pixelRegisters);
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SVertex)), vertices.data(), GL_STATIC_DRAW);
    for (const shadercode::SInput& input : vertexCode.inputs) {
      if (input.usage == D3DDECLUSAGE_POSITION && input.usageIndex == 0) {
        glVertexAttribPointer(input.location, 3, GL_FLOAT, GL_FALSE, sizeof(SVertex), nullptr);
        glEnableVertexAttribArray(input.location);
      } else if (input.usage == D3DDECLUSAGE_COLOR && input.usageIndex == 0) {
        glVertexAttribPointer(input.location, 4, GL_FLOAT, GL_FALSE, sizeof(SVertex),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(input.location);
      }
    }
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    rgba->assign(size_t(kSize) * kSize * 4, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());

    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteProgram(program);
    return glGetError() == GL_NO_ERROR;
  }

private:
  // Linked as the device links (kept binaries included: one is only kept of sources that linked);
  // a failure's log carries both sources.
  GLuint Link(const std::string& vertex, const std::string& pixel, std::string* log) {
    if (!m_pContext || !m_pContext->MakeCurrent()) {
      *log = "no context";
      return 0;
    }
    const GLuint program = d3d9impl::LinkProgram(vertex, pixel, log);
    if (!program) *log += "\n" + vertex + "\n----\n" + pixel;
    return program;
  }

  static void SetRegisters(GLuint program, const shadercode::SShaderCode& code, const std::vector<float>& registers) {
    if (code.registersName.empty() || registers.empty()) return;
    glUniform4fv(glGetUniformLocation(program, code.registersName.c_str()), GLsizei(registers.size() / 4),
                 registers.data());
  }

  SDL_Window* m_pWindow = nullptr;
  std::unique_ptr<d3d9gl::CContext> m_pContext;
};
