// The HLSL preprocessor: a C preprocessor with the bounds of shader_preprocess.h.
#include "shader_preprocess.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>

#include "paths.h"

namespace d3dximpl {

namespace {

// ---- tokens --------------------------------------------------------------------------------------

enum class EKind : uint8_t { kIdentifier, kNumber, kString, kChar, kPunct, kOther, kNewline, kEnd };

// One preprocessing token and where it came from: `file` indexes SPreprocessed::files and `line`
// is the lexer's count shifted by any #line in that file.
struct SToken {
  EKind kind = EKind::kEnd;
  bool space = false;      // whitespace before it on its line
  bool lineStart = false;  // the first token of a line of its file: only there does '#' begin a directive
  bool painted = false;    // named a macro while that macro was expanding: never expands again
  bool expanded = false;   // came out of a macro
  uint32_t file = 0;
  uint32_t line = 0;
  std::string text;

  // The kind check keeps a string, char or number token from matching by its spelling, so
  // Is("defined") holds only for the identifier.
  bool Is(const char* s) const { return (kind == EKind::kPunct || kind == EKind::kIdentifier) && text == s; }
};

// ASCII only: a byte of 0x80 or above is never part of a name and lexes as a kOther token of its
// own.
bool IsIdentifierStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsIdentifierChar(int c) {
  return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

// Longest first, so that the first match is the longest.
const char* const kPunctuators[] = {">>=", "<<=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
                                    "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##", "::"};
// The one-character punctuators; any other character, such as '@' or '$', becomes a kOther token.
const char kSingle[] = "{}[]()<>;:,.?+-*/%&|^!~=#";

// Tokens of one file's text: line splices (backslash, newline) vanish, comments are whitespace,
// each line end outside a comment is a kNewline token.
class CLexer {
public:
  // The lexer keeps a reference to `text`, so the string must outlive it; SFile holds its text
  // beside its lexer for that reason.
  CLexer(const std::string& text, uint32_t file) : m_Text(text), m_File(file) {
    if (m_Text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_At = 3;  // the mark editors on Windows put first
  }

  // Whitespace and comments before the token are consumed first and only mark `space`; a '//'
  // comment stops before its newline so that the line end still comes out as a kNewline token.
  SToken Next() {
    SToken t;
    t.file = m_File;
    for (;;) {
      const int c = Peek(0);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        Advance(1);
        t.space = true;
      } else if (c == '/' && Peek(1) == '/') {
        while (Peek(0) != '\n' && Peek(0) != -1) Advance(1);
        t.space = true;
      } else if (c == '/' && Peek(1) == '*') {
        Advance(2);
        // At the end of the text the loop stops with the flag set; EndFile turns that into an
        // error for the file.
        while (!(Peek(0) == '*' && Peek(1) == '/')) {
          if (Peek(0) == -1) {
            m_bUnterminatedComment = true;
            break;
          }
          Advance(1);
        }
        if (Peek(0) != -1) Advance(2);
        t.space = true;
      } else {
        break;
      }
    }
    // The line is taken after the whitespace, so a token that follows a comment spanning lines
    // gets the line it actually sits on.
    t.line = m_Line;
    t.lineStart = m_bLineStart;
    m_bLineStart = false;
    const int c = Peek(0);
    if (c == -1) {
      t.kind = EKind::kEnd;
      return t;
    }
    if (c == '\n') {
      Advance(1);
      m_bLineStart = true;
      t.kind = EKind::kNewline;
      return t;
    }
    if (IsIdentifierStart(c)) {
      t.kind = EKind::kIdentifier;
      while (IsIdentifierChar(Peek(0))) Take(&t);
      return t;
    }
    // ".5" starts a number as well as "5"; letters and dots are taken greedily, so "1.5f" and
    // "0x1F" are each one token.
    if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
      // A preprocessing number: digits, letters, '.', and signs after an exponent letter.
      t.kind = EKind::kNumber;
      for (;;) {
        const int d = Peek(0);
        // A sign belongs to the number only right after an exponent letter: "1e+5" is one token,
        // while "1+5" is three.
        if ((d == '+' || d == '-') && !t.text.empty() &&
            (t.text.back() == 'e' || t.text.back() == 'E' || t.text.back() == 'p' || t.text.back() == 'P'))
          Take(&t);
        else if (IsIdentifierChar(d) || d == '.')
          Take(&t);
        else
          break;
      }
      return t;
    }
    if (c == '"' || c == '\'') {
      // A quote without its closing one on the line is a character of its own: the compiler
      // reports it if it matters, and text in a skipped block ("don't") does not stop the file.
      const size_t at = m_At;
      const uint32_t line = m_Line;
      t.kind = c == '"' ? EKind::kString : EKind::kChar;
      Take(&t);
      for (;;) {
        const int d = Peek(0);
        if (d == -1 || d == '\n') break;
        Take(&t);
        if (d == c) return t;
        // A backslash takes the character after it too, so an escaped quote does not end the
        // literal.
        if (d == '\\' && Peek(0) != -1 && Peek(0) != '\n') Take(&t);
      }
      // Back to the character after the opening quote, so the rest of the line lexes again as
      // ordinary tokens: in "don't", the quote becomes a kOther token and "t" an identifier.
      m_At = at;
      m_Line = line;
      t.text.clear();
      t.kind = EKind::kOther;
      Take(&t);
      return t;
    }
    // Each candidate is compared through Peek, so a punctuator split by a line splice still
    // matches; "<<=" is tried before "<<" and so wins on "a<<=b".
    for (const char* p : kPunctuators) {
      const size_t n = std::char_traits<char>::length(p);
      size_t i = 0;
      while (i < n && Peek(int(i)) == static_cast<unsigned char>(p[i])) ++i;
      if (i == n) {
        t.kind = EKind::kPunct;
        for (i = 0; i < n; ++i) Take(&t);
        return t;
      }
    }
    // The length leaves out the terminator, so a NUL byte in the text is a kOther token rather
    // than a punctuator.
    t.kind = std::char_traits<char>::find(kSingle, sizeof kSingle - 1, char(c)) ? EKind::kPunct : EKind::kOther;
    Take(&t);
    return t;
  }

  // After "#include": the name between quotes or angle brackets, as written. False when the rest of
  // the line holds none (the line is then left for the caller to skip).
  bool HeaderName(std::string* name, char* delimiter) {
    while (Peek(0) == ' ' || Peek(0) == '\t' || Peek(0) == '\r') Advance(1);
    const int open = Peek(0);
    if (open != '"' && open != '<') return false;
    const char close = open == '"' ? '"' : '>';
    const size_t at = m_At;
    const uint32_t line = m_Line;
    name->clear();
    Advance(1);
    // Without its closing character on the line, the position and line are restored so the caller
    // reads the line again from just after the directive name.
    for (int c = Peek(0); c != close; c = Peek(0)) {
      if (c == -1 || c == '\n') {
        m_At = at;
        m_Line = line;
        return false;
      }
      name->push_back(char(c));
      Advance(1);
    }
    Advance(1);
    *delimiter = char(open);
    return true;
  }

  bool UnterminatedComment() const { return m_bUnterminatedComment; }

private:
  // Steps over line splices at `at`, counting the lines they end when `count` is set.
  size_t SkipSplices(size_t at, bool count) {
    for (;;) {
      if (at < m_Text.size() && m_Text[at] == '\\') {
        size_t next = at + 1;
        if (next < m_Text.size() && m_Text[next] == '\r') ++next;
        if (next < m_Text.size() && m_Text[next] == '\n') {
          if (count) ++m_Line;
          at = next + 1;
          continue;
        }
      }
      return at;
    }
  }

  // The character `ahead` characters on (splices skipped), or -1 past the end.
  int Peek(int ahead) {
    m_At = SkipSplices(m_At, true);
    size_t at = m_At;
    for (int i = 0; i < ahead && at < m_Text.size(); ++i) at = SkipSplices(at + 1, false);
    return at < m_Text.size() ? static_cast<unsigned char>(m_Text[at]) : -1;
  }

  // Past the end of the text it stops without error, which Next relies on when it advances over a
  // comment's end.
  void Advance(int count) {
    for (int i = 0; i < count; ++i) {
      m_At = SkipSplices(m_At, true);
      if (m_At >= m_Text.size()) return;
      if (m_Text[m_At] == '\n') ++m_Line;
      ++m_At;
    }
  }

  // Appends the current character, splices skipped, and moves past it; the callers have already
  // checked that one is there.
  void Take(SToken* t) {
    t->text.push_back(char(Peek(0)));
    Advance(1);
  }

  const std::string& m_Text;
  uint32_t m_File;
  size_t m_At = 0;
  uint32_t m_Line = 1;
  bool m_bLineStart = true;
  bool m_bUnterminatedComment = false;
};

std::string Spell(const std::vector<SToken>& tokens) {
  std::string text;
  for (const SToken& t : tokens) {
    if (!text.empty() && t.space) text += ' ';
    text += t.text;
  }
  return text;
}

// ---- nesting the compiler would have to recurse through ----------------------------------------

// Fed the tokens the compiler will read, one by one; says where they would take its parser deeper
// than it may go.
class CDepthCheck {
public:
  // Empty when the token is within the bounds, else why not.
  std::string Add(const SToken& t) {
    // A statement's end is settled only on the token after it, since an `else` then keeps the
    // chain open: in "if (a) x; else if (b) y; z;" both ifs stay counted until `z` removes them.
    if (m_bStatementEnded) {
      m_bStatementEnded = false;
      // An else continues the chain of the if before it; anything else ends it.
      if (!(t.kind == EKind::kIdentifier && t.text == "else")) {
        m_iStatements -= m_Chains.back();
        m_Chains.back() = 0;
      }
    }
    // A ')' just before this token: when the token begins an operand, the parentheses were a cast,
    // so "(float)x" counts one unary step while "(a) + b" counts none.
    const bool castBefore = m_bAfterClose;
    m_bAfterClose = false;
    bool operandEnd = false;
    // The innermost open bracket, 0 outside all of them; it decides whether ';' and ',' and the
    // statement keywords count.
    const char inner = m_Brackets.empty() ? 0 : m_Brackets.back();
    if (t.kind == EKind::kPunct) {
      const std::string& p = t.text;
      if (p == "(" || p == "[" || p == "{") {
        // A '[' right after an operand counts like a binary operator, so a chain of indexing
        // counts toward kMaxOperators.
        if (p == "[" && m_bOperandEnd) ++m_iOperators;  // indexing, as a postfix operator
        if (p == "(" && castBefore && ++m_iUnary > kMaxUnaryRun)  // "(float)(": a cast applied to it
          return "more than " + std::to_string(kMaxUnaryRun) + " unary operators and casts in a row";
        m_Brackets.push_back(p[0]);
        if (int(m_Brackets.size()) > kMaxNesting)
          return "brackets nest deeper than " + std::to_string(kMaxNesting) + " levels";
        // Each brace opens a new level of statements, and the counts of operators and unary steps
        // restart because the block holds new expressions.
        if (p == "{") {
          m_Chains.push_back(0);
          m_iOperators = 0;
          m_iUnary = 0;
        }
      } else if (p == ")" || p == "]" || p == "}") {
        if (!m_Brackets.empty()) m_Brackets.pop_back();
        if (p == "}") {
          // The outermost level is never popped, so a stray '}' leaves it in place; closing a
          // block releases every statement counted inside it.
          if (m_Chains.size() > 1) {
            m_iStatements -= m_Chains.back();
            m_Chains.pop_back();
          }
          m_bStatementEnded = true;
          m_iOperators = 0;
          m_iUnary = 0;
        }
        m_bAfterClose = p == ")";
        operandEnd = true;
      } else if (p == ";") {
        // Only a ';' at the top level or directly in braces ends a statement; the ones in "for
        // (;;)" do not.
        if (inner == 0 || inner == '{') {
          m_bStatementEnded = true;
          m_iOperators = 0;
        }
        m_iUnary = 0;
      } else if (p == ",") {
        // Commas of declarations and initialiser lists are lists; in brackets they are operators.
        if (inner == '(' || inner == '[') ++m_iOperators;
        m_iUnary = 0;
      } else if (!m_bOperandEnd && (p == "-" || p == "+" || p == "!" || p == "~" || p == "++" || p == "--")) {
        if (++m_iUnary > kMaxUnaryRun)
          return "more than " + std::to_string(kMaxUnaryRun) + " unary operators and casts in a row";
      } else {
        ++m_iOperators;
        m_iUnary = 0;
        // After an operand, "++" or "--" is postfix and leaves the operand ended, so in "a++ - b"
        // the '-' is taken as binary.
        operandEnd = p == "++" || p == "--";  // postfix
      }
    } else if (t.kind == EKind::kIdentifier) {
      if (castBefore && ++m_iUnary > kMaxUnaryRun)
        return "more than " + std::to_string(kMaxUnaryRun) + " unary operators and casts in a row";
      static const std::set<std::string> kStatements = {"if", "for", "while", "do", "switch"};
      // Keywords inside parentheses or brackets are not statements. Each one is charged to the
      // current brace level, so the level's end or a finished chain gives it back.
      if ((inner == 0 || inner == '{') && kStatements.count(t.text)) {
        ++m_Chains.back();
        if (++m_iStatements > kMaxStatementNesting)
          return "statements nest deeper than " + std::to_string(kMaxStatementNesting) +
                 " levels (if, else if, for, while, do, switch)";
      }
      operandEnd = true;
    } else {
      if (castBefore && ++m_iUnary > kMaxUnaryRun)
        return "more than " + std::to_string(kMaxUnaryRun) + " unary operators and casts in a row";
      operandEnd = true;
    }
    // m_iOperators resets only at statement ends and braces, so the limit covers every operator of
    // a statement across all its brackets.
    if (m_iOperators > kMaxOperators)
      return "an expression of more than " + std::to_string(kMaxOperators) + " operators";
    m_bOperandEnd = operandEnd;
    return "";
  }

private:
  // The open brackets, innermost last; a closer pops whatever is on top without checking that the
  // two match.
  std::vector<char> m_Brackets;
  // Statements open at each level of braces (the outer level first) and in all.
  std::vector<int> m_Chains = {0};
  int m_iStatements = 0;
  bool m_bStatementEnded = false;
  int m_iUnary = 0;
  int m_iOperators = 0;
  bool m_bOperandEnd = false;
  bool m_bAfterClose = false;
};

// ---- the preprocessor ------------------------------------------------------------------------------

struct SMacroDef {
  bool function = false;
  bool variadic = false;
  std::vector<std::string> params;
  std::vector<SToken> body;
};

// Stops the run: an error with its place, or the budget of memory.
struct SStop {
  std::string message;
};

// Used once: constructed, given the command-line macros through Define, then Run once; the
// constructor clears the output it writes into.
class CPreprocessor {
public:
  CPreprocessor(const std::string& fileName, SPreprocessed* out) : m_Out(out) {
    // The root keeps its trailing separator, and included paths are joined with that same
    // separator: "fx\main.fx" gives root "fx\" and '\', a bare "main.fx" gives "" and '/'.
    const size_t slash = fileName.find_last_of("\\/");
    m_sRoot = slash == std::string::npos ? "" : fileName.substr(0, slash + 1);
    m_cSeparator = slash == std::string::npos ? '/' : fileName[slash];
    out->text.clear();
    // Index 0 is the shader file itself; tokens of the main file carry file 0.
    out->files.assign(1, fileName);
  }

  // The name must be an identifier and the definition a single line; anything else stops the run
  // before any source is read.
  void Define(const SShaderMacro& macro) {
    bool valid = IsIdentifierStart(macro.name.empty() ? 0 : static_cast<unsigned char>(macro.name[0]));
    for (char c : macro.name) valid = valid && IsIdentifierChar(static_cast<unsigned char>(c));
    if (!valid || macro.definition.find_first_of("\r\n") != std::string::npos)
      throw SStop{m_Out->files[0] + ": error: macro '" + macro.name + "' cannot be defined\n"};
    // A local copy for the lexer, which keeps a reference, to work from while the body is taken.
    const std::string text = macro.definition;
    CLexer lexer(text, 0);
    SMacroDef def;
    for (SToken t = lexer.Next(); t.kind != EKind::kEnd && t.kind != EKind::kNewline; t = lexer.Next()) {
      t.lineStart = false;
      def.body.push_back(std::move(t));
    }
    // The first body token's leading space is dropped; Expand gives the expansion the space of the
    // name it replaces instead.
    if (!def.body.empty()) def.body[0].space = false;
    m_Macros[macro.name] = std::move(def);
  }

  // The main loop; every token that reaches the output passes through Emit.
  void Run(const std::string& source) {
    PushFile(std::make_shared<const std::string>(source), {}, win32sim::HostPath(m_Out->files[0]), 0);
    m_Out->text.reserve(source.size() + 64);
    for (;;) {
      SToken t;
      // The current file is used up: EndFile checks it and pops it, and reading carries on in the
      // file that included it, just after the #include line.
      if (!Get(&t)) {
        EndFile();
        if (m_Files.empty()) break;
        continue;
      }
      if (t.kind == EKind::kNewline) continue;
      // A '#' that came out of a macro never starts a directive. Directives are handled before the
      // skip test so that #elif, #else and #endif are still seen inside a skipped block.
      if (t.kind == EKind::kPunct && t.text == "#" && t.lineStart && !t.expanded) {
        Directive(t);
        continue;
      }
      // A skipped line is dropped whole, so macros in it never expand and their arguments are
      // never read.
      if (Skipping()) {
        SkipLine();
        continue;
      }
      // Expand leaves the replacement in a frame on m_Frames; the loop reads it again, so the
      // result is rescanned for further macros.
      if (t.kind == EKind::kIdentifier && Expand(t, m_Frames, nullptr)) continue;
      Emit(t);
    }
  }

private:
  struct SFile {
    std::string name;                 // as messages give it
    std::vector<std::string> folder;  // its folder below the shader file's
    std::shared_ptr<const std::string> text;
    std::unique_ptr<CLexer> lexer;
    std::string host;                 // the file it is on disk, for #pragma once
    uint32_t index = 0;               // in the files of the output, for #line
    int32_t lineDelta = 0;            // from #line
    size_t conditionals = 0;          // open when it was entered
  };

  // Tokens of one macro expansion, or tokens put back, read from `next` onward before anything
  // below them.
  struct SFrame {
    std::vector<SToken> tokens;
    size_t next = 0;
    std::string macro;  // disabled while this frame is read; empty for tokens put back
  };

  struct SConditional {
    bool active;       // this branch is taken
    bool taken;        // a branch of this #if has been taken
    bool sawElse;
    bool outerActive;  // the #if itself is in a taken branch
  };

  // ---- errors ----

  [[noreturn]] void Fail(uint32_t file, uint32_t line, const std::string& text) const {
    throw SStop{m_Out->files[file] + "(" + std::to_string(line) + "): error: " + text + "\n"};
  }

  [[noreturn]] void Fail(const SToken& at, const std::string& text) const { Fail(at.file, at.line, text); }

  // The count covers the whole run and is never reset, so it bounds all macro output together
  // rather than one expansion.
  void Spend(size_t tokens, const SToken& at) {
    m_iExpanded += tokens;
    if (m_iExpanded > kMaxExpansionTokens)
      Fail(at, "macros expand to more than " + std::to_string(kMaxExpansionTokens) + " tokens");
  }

  // ---- files ----

  void PushFile(std::shared_ptr<const std::string> text, std::vector<std::string> folder, const std::string& host,
                uint32_t index) {
    SFile file;
    file.name = m_Out->files[index];
    file.folder = std::move(folder);
    file.text = std::move(text);
    file.lexer.reset(new CLexer(*file.text, index));
    file.host = host;
    file.index = index;
    file.conditionals = m_Conditionals.size();
    m_Files.push_back(std::move(file));
  }

  // Both checks report at the file's last line as LastLine counts it.
  void EndFile() {
    SFile& file = m_Files.back();
    if (file.lexer->UnterminatedComment()) Fail(file.index, LastLine(file), "a comment without its end");
    if (m_Conditionals.size() > file.conditionals) Fail(file.index, LastLine(file), "#if without #endif");
    m_Files.pop_back();
  }

  uint32_t LastLine(const SFile& file) const {
    // The count of newlines plus one is the last line number, shifted by the file's #line.
    return uint32_t(std::count(file.text->begin(), file.text->end(), '\n') + 1 + file.lineDelta);
  }

  // A token of the current file, with its line as #line has set it.
  SToken FromFile() {
    SFile& file = m_Files.back();
    SToken t = file.lexer->Next();
    t.file = file.index;
    // Widened to 64 bits because lineDelta can be negative.
    t.line = uint32_t(int64_t(t.line) + file.lineDelta);
    return t;
  }

  // ---- reading tokens ----

  // The next token from the frames, else from the current file; false at the end of the file.
  bool Get(SToken* t) {
    while (!m_Frames.empty()) {
      SFrame& frame = m_Frames.back();
      if (frame.next < frame.tokens.size()) {
        *t = std::move(frame.tokens[frame.next++]);
        Paint(t);
        return true;
      }
      PopFrame(m_Frames);
    }
    *t = FromFile();
    return t->kind != EKind::kEnd;
  }

  // A name read while a macro of that name is still expanding is marked for good: with "#define f
  // f(1)", the f in f(1) stays unexpanded even after f's frame is gone.
  void Paint(SToken* t) const {
    if (t->kind == EKind::kIdentifier && !t->painted) {
      const auto it = m_Active.find(t->text);
      if (it != m_Active.end() && it->second > 0) t->painted = true;
    }
  }

  // Frames of put-back tokens have no macro name and so change no count.
  void PopFrame(std::vector<SFrame>& frames) {
    if (!frames.back().macro.empty()) --m_Active[frames.back().macro];
    frames.pop_back();
  }

  void PushFrame(std::vector<SFrame>& frames, std::vector<SToken>&& tokens, const std::string& macro) {
    if (!macro.empty()) ++m_Active[macro];
    frames.push_back(SFrame{std::move(tokens), 0, macro});
  }

  // Reads within one expansion: the main one reads the frames and then the file; the expansion of
  // a macro's argument reads its own frames and then the argument's tokens.
  struct SSource {
    std::vector<SFrame>* frames;
    const std::vector<SToken>* list;  // null: the file
    size_t* at;
  };

  // A list source never reaches the file: the expansion of an argument or a directive line cannot
  // take tokens past its end, so a function-like name ending an argument stays as it is.
  bool Read(SSource& source, SToken* t) {
    if (!source.list) return Get(t);
    while (!source.frames->empty()) {
      SFrame& frame = source.frames->back();
      if (frame.next < frame.tokens.size()) {
        *t = std::move(frame.tokens[frame.next++]);
        Paint(t);
        return true;
      }
      PopFrame(*source.frames);
    }
    if (*source.at >= source.list->size()) return false;
    *t = (*source.list)[(*source.at)++];
    Paint(t);
    return true;
  }

  // Put back under no macro name, so no macro is disabled by it.
  void PutBack(SSource& source, std::vector<SToken>&& tokens) {
    if (!tokens.empty()) PushFrame(*source.frames, std::move(tokens), "");
  }

  // ---- macro expansion ----

  // When `name` is a macro that may expand here, replaces it (and its arguments) by a frame of its
  // expansion on top of the source's frames and returns true.
  bool Expand(const SToken& name, std::vector<SFrame>& frames, SSource* within) {
    if (name.painted) return false;
    // These two are never in m_Macros; the value comes from the name token, and since an
    // expansion's tokens take the call's place, __LINE__ inside a macro gives the line of the
    // call.
    if (name.text == "__LINE__" || name.text == "__FILE__") {
      SToken value = name;
      value.expanded = true;
      value.kind = name.text == "__LINE__" ? EKind::kNumber : EKind::kString;
      value.text = name.text == "__LINE__" ? std::to_string(name.line) : Quote(m_Out->files[name.file]);
      Spend(1, name);
      std::vector<SToken> tokens(1, std::move(value));
      PushFrame(frames, std::move(tokens), "");
      return true;
    }
    const auto it = m_Macros.find(name.text);
    if (it == m_Macros.end()) return false;
    const auto active = m_Active.find(name.text);
    // Tokens from the file are never painted, so the count of frames is checked here as well.
    if (active != m_Active.end() && active->second > 0) return false;
    const SMacroDef& macro = it->second;
    SSource main{&m_Frames, nullptr, nullptr};
    SSource& source = within ? *within : main;

    std::vector<std::vector<SToken>> args;
    if (macro.function) {
      // Only a name followed by '(' calls the macro; what was read looking for it goes back.
      std::vector<SToken> skipped;
      SToken t;
      bool call = false;
      while (Read(source, &t)) {
        if (t.kind == EKind::kNewline) {
          skipped.push_back(std::move(t));
          continue;
        }
        call = t.Is("(");
        if (!call) skipped.push_back(std::move(t));
        break;
      }
      if (!call) {
        PutBack(source, std::move(skipped));
        return false;
      }
      ReadArguments(source, name, macro, &args);
    }
    std::vector<SToken> tokens = Substitute(name, macro, args);
    // Every token of the expansion takes the call's file and line, so errors and __LINE__ point at
    // the call.
    for (SToken& t : tokens) {
      t.file = name.file;
      t.line = name.line;
      t.lineStart = false;
      t.expanded = true;
    }
    if (!tokens.empty()) tokens[0].space = name.space;
    // Pushed under the macro's name, so the macro cannot expand again until this frame has been
    // read out.
    PushFrame(frames, std::move(tokens), name.text);
    return true;
  }

  // `depth` counts parentheses inside the arguments so their commas do not split: f((a,b),c) gives
  // "(a,b)" and "c". Once the variadic part is reached, commas go into it: for (x, ...), f(1,2,3)
  // gives "1" and "2,3".
  void ReadArguments(SSource& source, const SToken& name, const SMacroDef& macro,
                     std::vector<std::vector<SToken>>* args) {
    args->emplace_back();
    int depth = 0;
    size_t read = 0;
    for (;;) {
      SToken t;
      if (!Read(source, &t)) Fail(name, "the arguments of macro '" + name.text + "' have no closing ')'");
      if (t.kind == EKind::kNewline) continue;
      // A directive line cannot be part of a call; left alone, its '#' would become an argument
      // token.
      if (t.kind == EKind::kPunct && t.text == "#" && t.lineStart && !t.expanded)
        Fail(t, "a directive inside the arguments of macro '" + name.text + "'");
      // The count is per call and includes nested parentheses and commas.
      if (++read > kMaxExpansionTokens) Fail(name, "the arguments of macro '" + name.text + "' are too long");
      if (t.Is("(")) {
        ++depth;
      } else if (t.Is(")")) {
        if (depth == 0) break;
        --depth;
      } else if (t.Is(",") && depth == 0 && !(macro.variadic && args->size() == macro.params.size())) {
        args->emplace_back();
        continue;
      }
      t.lineStart = false;
      args->back().push_back(std::move(t));
    }
    // "f()" for a macro without parameters is a call with no arguments, not one empty argument.
    if (args->size() == 1 && args->back().empty() && macro.params.empty()) args->clear();
    // A variadic macro called without its variadic part, f(1) for (x, ...), gets an empty
    // __VA_ARGS__.
    if (macro.variadic && args->size() + 1 == macro.params.size()) args->emplace_back();
    if (args->size() != macro.params.size())
      Fail(name, "macro '" + name.text + "' takes " + std::to_string(macro.params.size()) + " arguments, not " +
                     std::to_string(args->size()));
  }

  // The argument fully expanded on its own, as it stands in the replacement.
  std::vector<SToken> ExpandArgument(const std::vector<SToken>& arg, const SToken& name) {
    if (++m_iArgumentDepth > kMaxNesting)
      Fail(name, "macro calls nest deeper than " + std::to_string(kMaxNesting) + " levels in arguments");
    std::vector<SFrame> frames;
    size_t at = 0;
    SSource source{&frames, &arg, &at};
    std::vector<SToken> out;
    SToken t;
    while (Read(source, &t)) {
      if (t.kind == EKind::kIdentifier && Expand(t, frames, &source)) continue;
      out.push_back(std::move(t));
    }
    --m_iArgumentDepth;
    Spend(out.size(), name);
    return out;
  }

  // Only quotes and backslashes are escaped: a"b becomes "a\"b".
  static std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
      if (c == '"' || c == '\\') quoted += '\\';
      quoted += c;
    }
    return quoted + "\"";
  }

  // -1 when the token is no parameter of the macro; names are compared by text.
  int ParamIndex(const SMacroDef& macro, const SToken& t) const {
    if (t.kind != EKind::kIdentifier) return -1;
    for (size_t i = 0; i < macro.params.size(); ++i)
      if (macro.params[i] == t.text) return int(i);
    return -1;
  }

  // '#' with a parameter stringizes the raw argument; a parameter beside '##' goes in unexpanded;
  // any other parameter goes in fully expanded, worked out once even when it appears several
  // times.
  std::vector<SToken> Substitute(const SToken& name, const SMacroDef& macro,
                                 const std::vector<std::vector<SToken>>& args) {
    const std::vector<SToken>& body = macro.body;
    std::vector<std::vector<SToken>> expanded(args.size());
    std::vector<bool> haveExpanded(args.size(), false);
    // Pieces separated by '##'; each piece a run of tokens.
    std::vector<SToken> out;
    bool pasteNext = false;
    bool lastEmpty = false;  // an empty argument before '##' leaves nothing to paste to
    for (size_t i = 0; i < body.size(); ++i) {
      const SToken& t = body[i];
      if (t.Is("##")) {
        pasteNext = true;
        continue;
      }
      std::vector<SToken> piece;
      const bool beforePaste = i + 1 < body.size() && body[i + 1].Is("##");
      if (macro.function && t.Is("#") && i + 1 < body.size() && ParamIndex(macro, body[i + 1]) >= 0) {
        SToken s = t;
        s.kind = EKind::kString;
        // Spell of the argument as written, so macros in it stay unexpanded: with "#define s(x)
        // #x", s(A) gives "A" whatever A is.
        s.text = Quote(Spell(args[size_t(ParamIndex(macro, body[i + 1]))]));
        piece.push_back(std::move(s));
        ++i;
      } else if (ParamIndex(macro, t) >= 0) {
        const size_t p = size_t(ParamIndex(macro, t));
        if (pasteNext || beforePaste) {
          piece = args[p];
        } else {
          if (!haveExpanded[p]) {
            expanded[p] = ExpandArgument(args[p], name);
            haveExpanded[p] = true;
          }
          piece = expanded[p];
        }
        // The inserted argument starts with the spacing the parameter had in the body.
        if (!piece.empty()) piece[0].space = t.space;
      } else {
        piece.push_back(t);
      }
      Spend(piece.size(), name);
      const bool empty = piece.empty();
      // Pasting joins the last token so far with the piece's first; with an empty side there is
      // nothing to join: for "a##b", cat(x,1) gives x1 and cat(,1) gives 1.
      if (pasteNext && !lastEmpty && !out.empty() && !piece.empty()) {
        out.back() = Paste(out.back(), piece[0], name);
        out.insert(out.end(), std::make_move_iterator(piece.begin() + 1), std::make_move_iterator(piece.end()));
      } else {
        out.insert(out.end(), std::make_move_iterator(piece.begin()), std::make_move_iterator(piece.end()));
      }
      pasteNext = false;
      lastEmpty = empty;
    }
    return out;
  }

  // The joined text must lex as exactly one token: "+" and "=" give "+=", while "." and "+" stop
  // the run.
  SToken Paste(const SToken& left, const SToken& right, const SToken& name) const {
    const std::string text = left.text + right.text;
    CLexer lexer(text, 0);
    SToken t = lexer.Next();
    if (lexer.Next().kind != EKind::kEnd || t.kind == EKind::kEnd)
      Fail(name, "pasting \"" + left.text + "\" and \"" + right.text + "\" does not give a valid token");
    t.space = left.space;
    t.lineStart = false;
    return t;
  }

  // ---- directives ----

  // The rest of the directive's line, from the file.
  std::vector<SToken> RestOfLine() {
    // Read straight from the file past any frames, since a directive only ever starts at a token
    // of the file; the line's newline is consumed.
    std::vector<SToken> tokens;
    for (SToken t = FromFile(); t.kind != EKind::kNewline && t.kind != EKind::kEnd; t = FromFile())
      tokens.push_back(std::move(t));
    return tokens;
  }

  void SkipLine() {
    for (SToken t = FromFile(); t.kind != EKind::kNewline && t.kind != EKind::kEnd;) t = FromFile();
  }

  bool Skipping() const { return !m_Conditionals.empty() && !m_Conditionals.back().active; }

  // Called for every '#' at a line start, skipping or not, so the nesting of #if stays balanced in
  // skipped blocks.
  void Directive(const SToken& hash) {
    SToken t = FromFile();
    if (t.kind == EKind::kNewline || t.kind == EKind::kEnd) return;  // a null directive
    const std::string name = t.kind == EKind::kIdentifier ? t.text : "";
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      if (int(m_Conditionals.size()) >= kMaxConditionalNesting)
        Fail(t, "#if nested deeper than " + std::to_string(kMaxConditionalNesting) + " levels");
      // Inside a skipped block the condition is never evaluated and the new entry starts inactive
      // with outerActive false, so none of its branches can be taken.
      const bool outer = !Skipping();
      const std::vector<SToken> line = RestOfLine();
      bool value = false;
      if (outer) {
        if (name == "if") {
          value = Condition(line, t);
        } else {
          if (line.empty() || line[0].kind != EKind::kIdentifier) Fail(t, "#" + name + " needs a macro name");
          value = (m_Macros.count(line[0].text) > 0) == (name == "ifdef");
        }
      }
      m_Conditionals.push_back({outer && value, outer && value, false, outer});
      return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
      // The #if must have been opened in the current file, not in the file that included it.
      if (m_Conditionals.size() <= m_Files.back().conditionals) Fail(t, "#" + name + " without #if");
      SConditional& c = m_Conditionals.back();
      const std::vector<SToken> line = RestOfLine();
      if (name == "endif") {
        m_Conditionals.pop_back();
      } else if (c.sawElse) {
        Fail(t, "#" + name + " after #else");
      } else if (name == "else") {
        c.sawElse = true;
        // #else is taken only when the enclosing branch is and no earlier branch of this #if was.
        c.active = c.outerActive && !c.taken;
        c.taken = true;
      } else {
        // The && stops before Condition once a branch has been taken, so later #elif expressions
        // are not even checked.
        c.active = c.outerActive && !c.taken && Condition(line, t);
        c.taken = c.taken || c.active;
      }
      return;
    }
    // Other directives in skipped text are dropped unread, so an unknown name there is no error.
    if (Skipping()) {
      SkipLine();
      return;
    }
    if (name == "include") {
      Include(t);
    } else if (name == "define") {
      DefineFrom(RestOfLine(), t);
    } else if (name == "undef") {
      const std::vector<SToken> line = RestOfLine();
      if (line.empty() || line[0].kind != EKind::kIdentifier) Fail(t, "#undef needs a macro name");
      m_Macros.erase(line[0].text);
    } else if (name == "line") {
      LineDirective(t);
    } else if (name == "error") {
      Fail(t, "#error " + Spell(RestOfLine()));
    } else if (name == "pragma") {
      const std::vector<SToken> line = RestOfLine();
      if (line.size() == 1 && line[0].Is("once")) {
        // Keyed by host path, the same key Include checks before reading a file.
        m_Once.insert(m_Files.back().host);
      } else {
        EmitPragma(hash, Spell(line));
      }
    } else {
      Fail(t, "unknown directive #" + t.text);
    }
  }

  // Only a '(' with no space before it makes the macro function-like: "#define f(x)" takes a
  // parameter, "#define f (x)" is object-like with body "(x)".
  void DefineFrom(std::vector<SToken> line, const SToken& at) {
    if (line.empty() || line[0].kind != EKind::kIdentifier) Fail(at, "#define needs a macro name");
    const std::string name = line[0].text;
    if (name == "defined") Fail(at, "'defined' cannot be a macro");
    SMacroDef def;
    size_t i = 1;
    if (i < line.size() && line[i].Is("(") && !line[i].space) {
      def.function = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const SToken& p = line[i++];
        // A ')' right away is a list with no parameters.
        if (p.Is(")") && def.params.empty()) {
          closed = true;
          break;
        }
        if (p.Is("...")) {
          def.variadic = true;
          def.params.push_back("__VA_ARGS__");
        } else if (p.kind == EKind::kIdentifier &&
                   std::find(def.params.begin(), def.params.end(), p.text) == def.params.end()) {
          def.params.push_back(p.text);
        } else {
          Fail(at, "a bad parameter list in #define " + name);
        }
        if (i < line.size() && line[i].Is(")")) {
          ++i;
          closed = true;
          break;
        }
        // After "..." only ')' may follow, and parameters must be separated by commas.
        if (def.variadic || i >= line.size() || !line[i].Is(",")) Fail(at, "a bad parameter list in #define " + name);
        ++i;
      }
      if (!closed) Fail(at, "a bad parameter list in #define " + name);
    }
    for (; i < line.size(); ++i) {
      line[i].lineStart = false;
      def.body.push_back(std::move(line[i]));
    }
    if (!def.body.empty()) def.body[0].space = false;
    if (!def.body.empty() && (def.body.front().Is("##") || def.body.back().Is("##")))
      Fail(at, "'##' at either end of #define " + name);
    // In a function-like body each '#' must precede a parameter; in an object-like body it stays a
    // token, which Emit refuses if it reaches the output.
    if (def.function)
      for (size_t k = 0; k < def.body.size(); ++k)
        if (def.body[k].Is("#") && (k + 1 == def.body.size() || ParamIndex(def, def.body[k + 1]) < 0))
          Fail(at, "'#' is not followed by a parameter in #define " + name);
    // A redefinition replaces the old one without a message.
    m_Macros[name] = std::move(def);
  }

  void Include(const SToken& at) {
    std::string name;
    char delimiter = 0;
    if (!m_Files.back().lexer->HeaderName(&name, &delimiter)) Fail(at, "#include needs \"file\" or <file>");
    RestOfLine();
    const std::string shown = "#include " + std::string(1, delimiter) + name + (delimiter == '"' ? "\"" : ">");
    if (++m_iIncludes > kMaxIncludes) Fail(at, shown + ": more than " + std::to_string(kMaxIncludes) + " includes");
    if (int(m_Files.size()) >= kMaxIncludeDepth)
      Fail(at, shown + ": includes nest deeper than " + std::to_string(kMaxIncludeDepth) + " files");
    // The name is resolved against the includer's folder below the shader's, and refused if it
    // leads outside the shader's folder.
    std::vector<std::string> components;
    if (!IncludedComponents(m_Files.back().folder, name, &components))
      Fail(at, shown + ": names a file outside the shader's folder");
    std::string path = m_sRoot;
    for (size_t i = 0; i < components.size(); ++i) path += (i ? std::string(1, m_cSeparator) : "") + components[i];
    const std::string host = win32sim::HostPath(path);
    if (m_Once.count(host)) return;
    auto it = m_Read.find(host);
    // Each host file is read once and charged to kMaxIncludedBytes once, however often it is
    // included.
    if (it == m_Read.end()) {
      std::string text;
      switch (ReadShaderFile(path, &text)) {
        case ERead::kOk: break;
        case ERead::kMissing: Fail(at, shown + ": cannot open " + path);
        case ERead::kTooLarge: Fail(at, shown + ": the file is too large for a shader source");
        case ERead::kNotText: Fail(at, shown + ": the file is not text");
      }
      m_iIncludedBytes += text.size();
      if (m_iIncludedBytes > kMaxIncludedBytes)
        Fail(at, shown + ": more than " + std::to_string(kMaxIncludedBytes >> 20) + " MB of included files");
      it = m_Read.emplace(host, std::make_shared<const std::string>(std::move(text))).first;
    }
    // Indexed by the path as joined here, so each path gets one lasting index in the output's
    // files.
    auto index = m_FileIndex.find(path);
    if (index == m_FileIndex.end()) {
      index = m_FileIndex.emplace(path, uint32_t(m_Out->files.size())).first;
      m_Out->files.push_back(path);
    }
    // The last component is the file's name; the rest becomes the folder its own includes resolve
    // from.
    components.pop_back();
    PushFile(it->second, std::move(components), host, index->second);
  }

  void LineDirective(const SToken& at) {
    // Macros in the line expand first. The number is limited to nine digits, so it fits an
    // int32_t.
    std::vector<SToken> line = ExpandLine(RestOfLine(), at);
    if (line.empty() || line[0].kind != EKind::kNumber ||
        line[0].text.find_first_not_of("0123456789") != std::string::npos || line[0].text.size() > 9 ||
        line.size() > 2 || (line.size() == 2 && line[1].kind != EKind::kString))
      Fail(at, "#line needs a line number and at most a file name in quotes");
    SFile& file = m_Files.back();
    // The line after the directive takes the number given.
    file.lineDelta = int32_t(std::stol(line[0].text)) - int32_t(at.line + 1 - file.lineDelta);
    if (line.size() == 2) {
      // The quotes are stripped; escapes in the name are kept as written.
      const std::string name = line[1].text.substr(1, line[1].text.size() - 2);
      auto index = m_FileIndex.find(name);
      if (index == m_FileIndex.end()) {
        index = m_FileIndex.emplace(name, uint32_t(m_Out->files.size())).first;
        m_Out->files.push_back(name);
      }
      file.index = index->second;
    }
  }

  // Expands a directive's tokens within themselves, without reaching into the file, and charges
  // the result to the run's budget.
  std::vector<SToken> ExpandLine(const std::vector<SToken>& line, const SToken& at) {
    std::vector<SFrame> frames;
    size_t next = 0;
    SSource source{&frames, &line, &next};
    std::vector<SToken> out;
    SToken t;
    while (Read(source, &t)) {
      if (t.kind == EKind::kIdentifier && Expand(t, frames, &source)) continue;
      out.push_back(std::move(t));
    }
    Spend(out.size(), at);
    return out;
  }

  // ---- #if expressions ----

  bool Condition(std::vector<SToken> line, const SToken& at) {
    // "defined X" and "defined(X)" are answered before the macros in the line expand.
    std::vector<SToken> resolved;
    for (size_t i = 0; i < line.size(); ++i) {
      if (!line[i].Is("defined")) {
        resolved.push_back(std::move(line[i]));
        continue;
      }
      size_t k = i + 1;
      const bool paren = k < line.size() && line[k].Is("(");
      if (paren) ++k;
      if (k >= line.size() || line[k].kind != EKind::kIdentifier) Fail(at, "'defined' needs a macro name");
      SToken value = line[k];
      value.kind = EKind::kNumber;
      value.text = m_Macros.count(line[k].text) ? "1" : "0";
      if (paren && (++k >= line.size() || !line[k].Is(")"))) Fail(at, "'defined(' needs its ')'");
      resolved.push_back(std::move(value));
      i = k;
    }
    // Identifiers still left after expansion count as 0 when evaluated.
    m_Expression = ExpandLine(resolved, at);
    m_iExpressionAt = 0;
    m_iExpressionDepth = 0;
    if (m_Expression.empty()) Fail(at, "#if with no expression");
    const int64_t value = Conditional(true, at);
    // The whole expression must be used: "#if 1 2" stops at "2".
    if (m_iExpressionAt != m_Expression.size())
      Fail(at, "unexpected '" + m_Expression[m_iExpressionAt].text + "' in #if");
    return value != 0;
  }

  const SToken* Peek() const { return m_iExpressionAt < m_Expression.size() ? &m_Expression[m_iExpressionAt] : nullptr; }

  bool Accept(const char* p) {
    if (Peek() && Peek()->Is(p)) {
      ++m_iExpressionAt;
      return true;
    }
    return false;
  }

  // `evaluate` is false inside branches whose value is not used, where division by zero is
  // allowed: "1 ? 2 : 1/0" gives 2.
  int64_t Conditional(bool evaluate, const SToken& at) {
    if (++m_iExpressionDepth > kMaxNesting)
      Fail(at, "#if expression nests deeper than " + std::to_string(kMaxNesting) + " levels");
    const int64_t c = Binary(0, evaluate, at);
    int64_t value = c;
    if (Accept("?")) {
      const int64_t a = Conditional(evaluate && c != 0, at);
      if (!Accept(":")) Fail(at, "'?' without ':' in #if");
      const int64_t b = Conditional(evaluate && c == 0, at);
      value = c != 0 ? a : b;
    }
    --m_iExpressionDepth;
    return value;
  }

  // Higher levels bind tighter; "?:" is handled by Conditional, above all of them.
  static int Precedence(const std::string& op) {
    static const std::map<std::string, int> kLevels = {
        {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5},  {"==", 6}, {"!=", 6}, {"<", 7},  {">", 7},
        {"<=", 7}, {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9},  {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    const auto it = kLevels.find(op);
    return it == kLevels.end() ? -1 : it->second;
  }

  // Precedence climbing: the right side is parsed with the operator's own level as the minimum,
  // and an operator of equal level returns, so operators group left: 8-3-2 gives (8-3)-2 = 3.
  int64_t Binary(int minLevel, bool evaluate, const SToken& at) {
    int64_t left = Unary(evaluate, at);
    for (;;) {
      const SToken* op = Peek();
      if (!op || op->kind != EKind::kPunct) return left;
      const int level = Precedence(op->text);
      if (level < 0 || level <= minLevel) return left;
      const std::string o = op->text;
      ++m_iExpressionAt;
      // The right side of && and || is still parsed but not evaluated once the left decides the
      // result.
      const bool rightEvaluated = evaluate && !(o == "&&" && left == 0) && !(o == "||" && left != 0);
      const int64_t right = Binary(level, rightEvaluated, at);
      // Arithmetic is done on unsigned copies, so results wrap modulo 2^64.
      const uint64_t l = uint64_t(left), r = uint64_t(right);
      // Division by zero in an unevaluated part gives 0 and parsing goes on.
      if ((o == "/" || o == "%") && right == 0) {
        if (rightEvaluated) Fail(at, "division by zero in #if");
        left = 0;
        continue;
      }
      if (o == "||") left = left != 0 || right != 0;
      else if (o == "&&") left = left != 0 && right != 0;
      else if (o == "|") left = int64_t(l | r);
      else if (o == "^") left = int64_t(l ^ r);
      else if (o == "&") left = int64_t(l & r);
      else if (o == "==") left = left == right;
      else if (o == "!=") left = left != right;
      else if (o == "<") left = left < right;
      else if (o == ">") left = left > right;
      else if (o == "<=") left = left <= right;
      else if (o == ">=") left = left >= right;
      else if (o == "<<") left = right < 0 || right > 63 ? 0 : int64_t(l << r);
      else if (o == ">>") left = right < 0 || right > 63 ? 0 : left >> right;
      else if (o == "+") left = int64_t(l + r);
      else if (o == "-") left = int64_t(l - r);
      else if (o == "*") left = int64_t(l * r);
      else if (o == "/") left = left == INT64_MIN && right == -1 ? left : left / right;
      else left = left == INT64_MIN && right == -1 ? 0 : left % right;
    }
  }

  int64_t Unary(bool evaluate, const SToken& at) {
    const SToken* t = Peek();
    if (!t) Fail(at, "#if expression ends too soon");
    if (t->kind == EKind::kPunct && (t->text == "-" || t->text == "+" || t->text == "!" || t->text == "~")) {
      const std::string op = t->text;
      ++m_iExpressionAt;
      if (++m_iExpressionDepth > kMaxNesting)
        Fail(at, "#if expression nests deeper than " + std::to_string(kMaxNesting) + " levels");
      const int64_t v = Unary(evaluate, at);
      --m_iExpressionDepth;
      // Negated through unsigned arithmetic, so the negation of INT64_MIN wraps back to itself.
      if (op == "-") return int64_t(0 - uint64_t(v));
      if (op == "!") return v == 0;
      if (op == "~") return ~v;
      return v;
    }
    ++m_iExpressionAt;
    if (t->Is("(")) {
      const int64_t v = Conditional(evaluate, at);
      if (!Accept(")")) Fail(at, "'(' without ')' in #if");
      return v;
    }
    if (t->kind == EKind::kIdentifier) return 0;  // a name that is no macro
    if (t->kind == EKind::kNumber) return Number(t->text, at);
    // Only a one-character literal has a value: 'a' gives 97, while '\n', four characters long,
    // stops the run.
    if (t->kind == EKind::kChar && t->text.size() == 3) return static_cast<unsigned char>(t->text[1]);
    Fail(at, "unexpected '" + t->text + "' in #if");
  }

  // Trailing u, U, l and L are dropped and the digits read in base 16, 8 or 10, wrapping on
  // overflow. "0" reads as octal zero, "0x" alone fails, and "08" and "1.5" are refused.
  int64_t Number(std::string text, const SToken& at) const {
    while (!text.empty() && (text.back() == 'u' || text.back() == 'U' || text.back() == 'l' || text.back() == 'L'))
      text.pop_back();
    int base = 10;
    size_t i = 0;
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      base = 16;
      i = 2;
    } else if (text.size() > 1 && text[0] == '0') {
      base = 8;
      i = 1;
    }
    if (i >= text.size() && base != 8) Fail(at, "'" + text + "' is not an integer");
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (digit >= base) Fail(at, "'" + text + "' is not an integer");
      value = value * uint64_t(base) + uint64_t(digit);
    }
    return int64_t(value);
  }

  // ---- output ----

  // Moves the output to the line of (file, line), by newlines when it is a little ahead, else by
  // a #line marker.
  void SyncTo(uint32_t file, uint32_t line) {
    std::string& text = m_Out->text;
    if (file != m_iOutFile || line < m_iOutLine || line > m_iOutLine + 8) {
      if (m_bLineHasText) text += '\n';
      text += "#line " + std::to_string(line) + " " + std::to_string(file) + "\n";
      m_iOutFile = file;
      m_iOutLine = line;
      m_bLineHasText = false;
    }
    while (m_iOutLine < line) {
      text += '\n';
      ++m_iOutLine;
      m_bLineHasText = false;
    }
  }

  void CheckSize(const SToken& at) const {
    if (m_Out->text.size() > kMaxShaderBytes)
      Fail(at, "the shader grows past " + std::to_string(kMaxShaderBytes >> 20) +
                   " MB once its includes and macros are in");
  }

  // Every output token passes the depth check; tokens sharing an output line are joined by one
  // space whatever their spacing in the source.
  void Emit(const SToken& t) {
    if (t.kind == EKind::kPunct && (t.text == "#" || t.text == "##")) Fail(t, "'" + t.text + "' outside a directive");
    const std::string why = m_Depth.Add(t);
    if (!why.empty()) Fail(t, why);
    SyncTo(t.file, t.line);
    if (m_bLineHasText) m_Out->text += ' ';
    m_Out->text += t.text;
    m_bLineHasText = true;
    CheckSize(t);
  }

  void EmitPragma(const SToken& at, const std::string& text) {
    SyncTo(at.file, at.line);
    if (m_bLineHasText) {
      m_Out->text += '\n';
      ++m_iOutLine;
    }
    m_Out->text += "#pragma " + text + "\n";
    ++m_iOutLine;
    m_bLineHasText = false;
    CheckSize(at);
  }

  SPreprocessed* m_Out;
  std::string m_sRoot;
  char m_cSeparator;
  std::vector<SFile> m_Files;
  std::map<std::string, std::shared_ptr<const std::string>> m_Read;  // by host path: each file read once
  std::map<std::string, uint32_t> m_FileIndex;
  std::set<std::string> m_Once;
  int m_iIncludes = 0;
  size_t m_iIncludedBytes = 0;

  std::unordered_map<std::string, SMacroDef> m_Macros;
  std::unordered_map<std::string, int> m_Active;  // macros expanding now, with their frames
  std::vector<SFrame> m_Frames;
  size_t m_iExpanded = 0;
  int m_iArgumentDepth = 0;

  std::vector<SConditional> m_Conditionals;
  std::vector<SToken> m_Expression;
  size_t m_iExpressionAt = 0;
  int m_iExpressionDepth = 0;

  CDepthCheck m_Depth;
  uint32_t m_iOutFile = 0;
  uint32_t m_iOutLine = 1;
  bool m_bLineHasText = false;
};

} // namespace

// The Windows path is mapped to the host first. The size is checked against kMaxShaderBytes before
// anything is read, and a failed seek or short read is reported as kMissing.
ERead ReadShaderFile(const std::string& windowsPath, std::string* text) {
  const std::string path = win32sim::HostPath(windowsPath);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return ERead::kMissing;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return ERead::kMissing;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  if (ok && size >= 0 && size_t(size) > kMaxShaderBytes) {
    std::fclose(file);
    return ERead::kTooLarge;
  }
  ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    text->resize(size_t(size));
    ok = std::fread(&(*text)[0], 1, text->size(), file) == text->size();
  }
  std::fclose(file);
  if (!ok) return ERead::kMissing;
  // The compiler reads text; a NUL would cut it short.
  return text->find('\0') == std::string::npos ? ERead::kOk : ERead::kNotText;
}

// A name ending in a separator names a folder and is refused, as is one that resolves to no
// components at all.
bool IncludedComponents(const std::vector<std::string>& includerFolder, const std::string& name,
                        std::vector<std::string>* components) {
  if (name.empty()) return false;
  *components = includerFolder;
  if (!win32sim::FollowContainedName(name, components)) return false;
  const char last = name.back();
  return !components->empty() && last != '/' && last != '\\';
}

// Any failure clears out->text and returns E_FAIL with the message, or E_OUTOFMEMORY with no
// message; out->files may still hold the files listed before the stop.
HRESULT PreprocessShader(const std::string& fileName, const std::string& source,
                         const std::vector<SShaderMacro>& macros, SPreprocessed* out, std::string* messages) {
  messages->clear();
  try {
    CPreprocessor preprocessor(fileName, out);
    for (const SShaderMacro& macro : macros) preprocessor.Define(macro);
    preprocessor.Run(source);
    return S_OK;
  } catch (const SStop& stop) {
    *messages = stop.message;
    out->text.clear();
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    out->text.clear();
    return E_OUTOFMEMORY;
  }
}

} // namespace d3dximpl
