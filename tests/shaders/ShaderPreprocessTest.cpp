// The shader preprocessor on text: macros, conditionals and the other directives as a C
// preprocessor applies them, what it refuses with a message, and the lines it keeps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shader_preprocess.h"

namespace {

using d3dximpl::PreprocessShader;
using d3dximpl::SPreprocessed;
using d3dximpl::SShaderMacro;

// The tokens of the output, one space between them, its #line markers left out.
std::string Tokens(const std::string& text) {
  std::istringstream lines(text);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    if (line.compare(0, 6, "#line ") == 0) continue;
    std::istringstream words(line);
    for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// Result, output and messages of one PreprocessShader call.
struct SRun {
  HRESULT hr;
  SPreprocessed out;
  std::string messages;
};

SRun Preprocess(const std::string& source, const std::vector<SShaderMacro>& macros = {}) {
  SRun run;
  // The name dir/main.vsh appears at the head of each message and as files[0] of the output.
  run.hr = PreprocessShader("dir/main.vsh", source, macros, &run.out, &run.messages);
  return run;
}

TEST(ShaderPreprocess, MacrosAndConditionalsApplyAsInC) {
  struct SCase {
    const char* what;
    const char* source;
    const char* tokens;
  };
  const SCase kCases[] = {
      {"object-like", "#define A 1\nA + A", "1 + 1"},
      {"function-like", "#define SQ(x) ((x)*(x))\nSQ(a+1)", "( ( a + 1 ) * ( a + 1 ) )"},
      {"arguments expand first", "#define ONE 1\n#define ID(x) x\nID(ONE)", "1"},
      {"a macro does not expand inside itself", "#define X X + 1\nX", "X + 1"},
      {"nor inside one it expands to", "#define A B\n#define B A\nA", "A"},
      {"# makes a string", "#define S(x) #x\nS(a  +  \"b\")", "\"a + \\\"b\\\"\""},
      {"## pastes", "#define CAT(a, b) a##b\nCAT(tex, 2D)", "tex2D"},
      {"## takes the arguments as written", "#define ONE 1\n#define CAT(a, b) a ## b\nCAT(ONE, 2)", "ONE2"},
      {"## beside an empty argument", "#define CAT(a, b) a ## b\nCAT(, x) CAT(y, )", "x y"},
      {"variadic", "#define V(f, ...) f(__VA_ARGS__)\nV(g, 1, 2) V(h)", "g ( 1 , 2 ) h ( )"},
      {"a function-like name without '(' stays", "#define F(x) x\nF + 1", "F + 1"},
      {"a call across lines", "#define F(x) [x]\nF\n(\n2\n)", "[ 2 ]"},
      {"the rescan reads on into the text", "#define f(x) <x>\n#define g f\ng(3)", "< 3 >"},
      {"no argument is one empty argument", "#define E(x) [x]\nE()", "[ ]"},
      {"__LINE__", "a\n\n__LINE__", "a 3"},
      {"#if arithmetic and defined", "#define A\n#if defined(A) && 1 + 2 * 3 == 7 && !defined C\nyes\n#else\nno\n#endif",
       "yes"},
      {"#elif", "#ifdef A\nx\n#elif B > 1\ny\n#else\nz\n#endif", "y"},
      {"#if 0 skips even what would be an error", "#if 0\n#bogus\n'don't\n#error no\n#endif\nok", "ok"},
      {"nested branches", "#if 1\n#if 0\na\n#else\nb\n#endif\n#else\nc\n#endif", "b"},
      {"#undef", "#define A 1\n#undef A\nA", "A"},
      {"macros given by the caller", "#if B == 2\nd\n#endif", "d"},
      {"#pragma is passed on", "#pragma pack_matrix(row_major)\nx", "#pragma pack_matrix(row_major) x"},
      {"#pragma once is not", "#pragma once\nx", "x"},
      {"comments and line splices", "a /* c\n */ b // d\\\n still comment\nc\\\nd", "a b cd"},
      {"the mark of a UTF-8 file", "\xEF\xBB\xBF" "x", "x"},
  };
  // Each case is a whole source with its expected tokens; every case runs with B defined as 2,
  // which the #elif and caller-macro cases rely on.
  for (const SCase& c : kCases) {
    const SRun run = Preprocess(c.source, {{"B", "2"}});
    // The messages are printed with a failing case, so its reason shows.
    EXPECT_EQ(S_OK, run.hr) << c.what << ": " << run.messages;
    EXPECT_EQ(c.tokens, Tokens(run.out.text)) << c.what;
  }
}

TEST(ShaderPreprocess, FaultsAreMessagesWithTheirPlace) {
  struct SCase {
    const char* what;
    const char* source;
    const char* message;
  };
  const SCase kCases[] = {
      {"#error", "x\n#error stop  here", "dir/main.vsh(2): error: #error stop here"},
      {"#if left open", "#if 1\n", "#if without #endif"},
      {"#endif alone", "a\n#endif", "(2): error: #endif without #if"},
      {"#else twice", "#if 1\n#else\n#else\n#endif", "#else after #else"},
      {"too many arguments", "#define F(x) x\nF(1, 2)", "macro 'F' takes 1 arguments, not 2"},
      {"a call left open", "#define F(x) x\nF(1", "the arguments of macro 'F' have no closing ')'"},
      {"a directive in the arguments", "#define F(x) x\nF(\n#define Y\n)", "(3): error: a directive inside the arguments"},
      {"division by zero", "#if 1 / 0\n#endif", "division by zero in #if"},
      {"an unknown directive", "#include_next <x>", "unknown directive #include_next"},
      {"'#' left in the text", "#define H #\nH define X", "'#' outside a directive"},
      {"a paste that is no token", "#define CAT(a, b) a##b\nCAT(+, /)", "pasting \"+\" and \"/\" does not give a valid token"},
      {"a comment without its end", "a /* b", "a comment without its end"},
      {"a bad parameter list", "#define F(x, x) x", "a bad parameter list in #define F"},
      {"'#' before no parameter", "#define F(x) #y", "'#' is not followed by a parameter"},
      {"#line without a number", "#line x", "#line needs a line number"},
  };
  for (const SCase& c : kCases) {
    const SRun run = Preprocess(c.source);
    // Every fault fails the whole call with E_FAIL and leaves no partial output; only a part of
    // each message is matched, so the place can be checked without the full wording.
    EXPECT_EQ(E_FAIL, run.hr) << c.what;
    EXPECT_NE(std::string::npos, run.messages.find(c.message)) << c.what << ": " << run.messages;
    EXPECT_TRUE(run.out.text.empty()) << c.what;
  }
  // A macro the caller gives must be a name, on one line.
  for (const SShaderMacro& bad : std::vector<SShaderMacro>{{"1A", ""}, {"A-B", ""}, {"A", "1\n#define B"}}) {
    const SRun run = Preprocess("x", {bad});
    EXPECT_EQ(E_FAIL, run.hr) << bad.name;
    EXPECT_NE(std::string::npos, run.messages.find("cannot be defined")) << run.messages;
  }
}

// The compiler numbers lines from the output; the output keeps each token on its own line, or
// says with #line where it is.
TEST(ShaderPreprocess, EveryTokenKeepsItsLine) {
  // A macro defined over two lines and called over thirteen.
  const SRun run = Preprocess("a\n#define F(x) \\\n  x\n\n\nF(b" + std::string(12, '\n') + ")\nc\n#line 100 \"gen.hlsl\"\nd\n");
  ASSERT_EQ(S_OK, run.hr) << run.messages;
  // Follows the output as the compiler does: "#line N K" makes the next line N of file K.
  std::istringstream lines(run.out.text);
  // file indexes run.out.files and stays 0, the main file, until a marker changes it.
  uint32_t file = 0, line = 1;
  std::vector<std::string> where;
  for (std::string text; std::getline(lines, text); ++line) {
    unsigned n = 0, k = 0;
    // Only a marker with both a line and a file number resets the position.
    if (std::sscanf(text.c_str(), "#line %u %u", &n, &k) == 2) {
      file = k;
      // n - 1 because the loop's ++line also runs on continue, so the next line counts as n.
      line = n - 1;
      continue;
    }
    std::istringstream words(text);
    // Each token is recorded as word@file:line, so a token placed on the wrong line shows in the
    // difference.
    for (std::string word; words >> word;) where.push_back(word + "@" + run.out.files[file] + ":" + std::to_string(line));
  }
  const std::vector<std::string> expected = {"a@dir/main.vsh:1", "b@dir/main.vsh:6", "c@dir/main.vsh:19",
                                             "d@gen.hlsl:100"};
  EXPECT_EQ(expected, where);
}

} // namespace
