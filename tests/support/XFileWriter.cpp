/*
 * Turns a text X file into its binary or compressed forms. TextToBinary walks the text after the
 * 16-byte header one character at a time and feeds CBinaryOut. CBinaryOut gathers runs of numbers
 * into lists and flushes them before any other token. Brace depth tracks template definitions, and
 * only inside them do keywords, separators and numbers take their template form. Compress keeps
 * the header, changes its format, adds the total size, then writes raw-deflated blocks, each using
 * the block before it as its dictionary.
 */
#include "XFileWriter.h"

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace xfiletest {

namespace {

// Token codes, each written as a 16-bit value.
enum : uint16_t {
  kName = 1, kString = 2, kInteger = 3, kGuid = 5, kIntegerList = 6, kFloatList = 7,
  kOBrace = 10, kCBrace = 11, kOBracket = 14, kCBracket = 15, kDot = 18, kComma = 19, kSemicolon = 20,
  kTemplate = 31, kArray = 52,
};

// These words become tokens only inside template definitions, or when the word is "template";
// anywhere else they are written as names.
const std::map<std::string, uint16_t>& Keywords() {
  static const std::map<std::string, uint16_t> k = {
      {"WORD", 40}, {"DWORD", 41}, {"FLOAT", 42}, {"DOUBLE", 43}, {"CHAR", 44}, {"UCHAR", 45}, {"BYTE", 45},
      {"SWORD", 46}, {"SDWORD", 47}, {"STRING", 49}, {"LPSTR", 49}, {"UNICODE", 50}, {"CSTRING", 51},
      {"array", kArray}, {"template", kTemplate},
  };
  return k;
}

class CBinaryOut {
public:
  explicit CBinaryOut(bool bDoubles) : m_bDoubles(bDoubles) {}
  std::string& Bytes() { return m_Out; }

  // Flushing first keeps a pending list ahead of the token that followed it in the text.
  void Token(uint16_t t) {
    Flush();
    Raw(&t, 2);
  }
  // The name is written as its 32-bit length and its bytes, without a terminator.
  void Name(const std::string& s) {
    Token(kName);
    DWord(uint32_t(s.size()));
    m_Out += s;
  }
  void String(const std::string& s) {
    Token(kString);
    DWord(uint32_t(s.size()));
    m_Out += s;
  }
  void Integer(uint32_t v) {
    Token(kInteger);
    DWord(v);
  }
  // Dashes and braces drop out because only hex digits are kept. The 32 digits give a 32-bit
  // field, two 16-bit fields and eight single bytes.
  void Guid(const std::string& text) {
    // XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX
    std::string hex;
    for (char c : text)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    if (hex.size() != 32) throw std::runtime_error("bad GUID " + text);
    auto v = [&](size_t from, size_t n) { return uint32_t(std::stoul(hex.substr(from, n), nullptr, 16)); };
    Token(kGuid);
    DWord(v(0, 8));
    const uint16_t d2 = uint16_t(v(8, 4)), d3 = uint16_t(v(12, 4));
    Raw(&d2, 2);
    Raw(&d3, 2);
    for (size_t i = 0; i < 8; ++i) m_Out += char(v(16 + 2 * i, 2));
  }
  // A data value: runs of one kind go into one list.
  void Value(const std::string& number) {
    const bool bFloat = number.find_first_of(".eE") != std::string::npos;
    // For 3; 1.0; 2.0 this gives an integer list [3], then a float list [1.0, 2.0].
    if (!m_Values.empty() && bFloat != m_bFloatList) Flush();
    m_bFloatList = bFloat;
    m_Values.push_back(number);
  }
  void Flush() {
    if (m_Values.empty()) return;
    std::vector<std::string> values;
    values.swap(m_Values);
    const uint16_t t = m_bFloatList ? kFloatList : kIntegerList;
    Raw(&t, 2);
    DWord(uint32_t(values.size()));
    for (const std::string& s : values) {
      if (!m_bFloatList) {
        // The value is cut to 32 bits, so "-1" writes 0xFFFFFFFF.
        DWord(uint32_t(std::stoll(s)));
      } else if (m_bDoubles) {
        const double d = std::strtod(s.c_str(), nullptr);
        Raw(&d, 8);
      } else {
        const float f = std::strtof(s.c_str(), nullptr);
        Raw(&f, 4);
      }
    }
  }

private:
  void DWord(uint32_t v) { Raw(&v, 4); }
  // Multi-byte values go out in the host's byte order.
  void Raw(const void* p, size_t n) { m_Out.append(static_cast<const char*>(p), n); }

  bool m_bDoubles;
  std::string m_Out;
  std::vector<std::string> m_Values;
  bool m_bFloatList = false;
};

bool IsNameChar(char c) {
  return !(std::isspace(static_cast<unsigned char>(c)) || std::strchr("{}()[]<>,;\"#/", c) != nullptr);
}

} // namespace

std::string TextToBinary(const std::string& text, bool bDoubles) {
  // The format field at bytes 8 to 12 must be "txt "; the data starts after 16 header bytes.
  if (text.size() < 16 || text.compare(8, 4, "txt ") != 0) throw std::runtime_error("not a text X file");
  CBinaryOut out(bDoubles);
  // The first 8 bytes are kept, then come the binary format and a float size that matches
  // bDoubles.
  out.Bytes() = text.substr(0, 8) + "bin " + (bDoubles ? "0064" : "0032");
  size_t i = 16;
  int iTemplateDepth = 0;  // braces open inside a template definition
  bool bInTemplate = false;
  bool bAfterString = false;
  while (i < text.size()) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // Both '#' and '//' comments run to the end of the line.
    if (c == '#' || (c == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
      continue;
    }
    if (c == ',' || c == ';') {
      // Grammar inside templates; after a string its terminator; between values nothing.
      if (bInTemplate || bAfterString) out.Token(c == ',' ? kComma : kSemicolon);
      bAfterString = false;
      ++i;
      continue;
    }
    // Any other character ends the place where a separator following a string is kept.
    bAfterString = false;
    if (c == '{' || c == '}') {
      out.Token(c == '{' ? kOBrace : kCBrace);
      if (bInTemplate) {
        iTemplateDepth += c == '{' ? 1 : -1;
        // The closing brace that returns the depth to 0 ends the template.
        if (iTemplateDepth == 0) bInTemplate = false;
      }
      ++i;
      continue;
    }
    if (c == '[' || c == ']') {
      out.Token(c == '[' ? kOBracket : kCBracket);
      ++i;
      continue;
    }
    if (c == '<') {
      const size_t e = text.find('>', i);
      out.Guid(text.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    if (c == '"') {
      const size_t e = text.find('"', i + 1);
      out.String(text.substr(i + 1, e - i - 1));
      i = e + 1;
      bAfterString = true;
      continue;
    }
    // A dot followed by a digit starts a number such as ".5"; otherwise it is a dot token.
    if (c == '.' && !(i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      out.Token(kDot);
      ++i;
      continue;
    }
    size_t e = i;
    while (e < text.size() && IsNameChar(text[e])) ++e;
    const std::string word = text.substr(i, e - i);
    i = e;
    // A word that starts like a number but does not read as one is a name ("01_-_Default").
    char* pEnd = nullptr;
    std::strtod(word.c_str(), &pEnd);
    // strtod must use up the whole word, which rejects "01_-_Default". A word with 'x' is rejected
    // even though strtod would read "0x10". A lone sign or dot is a name.
    const bool bNumber = pEnd == word.c_str() + word.size() && word.find_first_of("xX") == std::string::npos &&
                         (std::isdigit(static_cast<unsigned char>(word[0])) ||
                          ((word[0] == '-' || word[0] == '+' || word[0] == '.') && word.size() > 1));
    if (bNumber) {
      // Inside templates numbers are integer tokens; outside they are data values.
      if (bInTemplate) out.Integer(uint32_t(std::stoul(word)));
      else out.Value(word);
      continue;
    }
    auto kw = Keywords().find(word);
    // A keyword outside a template definition is written as a plain name.
    if (kw != Keywords().end() && (bInTemplate || word == "template")) {
      out.Token(kw->second);
      if (word == "template") bInTemplate = true;
      continue;
    }
    out.Name(word);
  }
  // Values that end the file are still pending and are written here.
  out.Flush();
  return out.Bytes();
}

std::string Compress(const std::string& file, size_t iBlockSize) {
  if (file.size() < 16) throw std::runtime_error("not an X file");
  // The magic bytes and float size are kept; only the format becomes "tzip" or "bzip".
  std::string out = file.substr(0, 8) + (file.compare(8, 4, "txt ") == 0 ? "tzip" : "bzip") + file.substr(12, 4);
  // The total counts the header as well: a 16-byte header and a 40 000-byte body give 40 016.
  const uint32_t iTotal = uint32_t(file.size());
  out.append(reinterpret_cast<const char*>(&iTotal), 4);
  const std::string body = file.substr(16);
  // A 40 000-byte body in blocks of 32 768 gives blocks of 32 768 and 7 232 bytes.
  for (size_t at = 0; at < body.size(); at += iBlockSize) {
    const size_t n = std::min(iBlockSize, body.size() - at);
    z_stream s{};
    // Negative window bits give a raw deflate stream at level 9, with no zlib header or checksum.
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    if (at > 0) {
      // Because at is a multiple of iBlockSize, this is the whole previous block.
      const size_t iPrevious = std::min(iBlockSize, at);
      deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(body.data() + at - iPrevious), uInt(iPrevious));
    }
    // The bound plus some slack lets Z_FINISH end the stream in one call.
    std::vector<unsigned char> buffer(deflateBound(&s, uLong(n)) + 16);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    s.avail_in = uInt(n);
    s.next_out = buffer.data();
    s.avail_out = uInt(buffer.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib deflate");
    const size_t iCompressed = buffer.size() - s.avail_out;
    deflateEnd(&s);
    // Each block stores its inflated size, then its compressed size plus the 2 signature bytes,
    // both in 16-bit fields.
    const uint16_t iOut = uint16_t(n), iIn = uint16_t(iCompressed + 2);
    out.append(reinterpret_cast<const char*>(&iOut), 2);
    out.append(reinterpret_cast<const char*>(&iIn), 2);
    // Each deflate stream is preceded by the "CK" signature.
    out += "CK";
    out.append(reinterpret_cast<const char*>(buffer.data()), iCompressed);
  }
  return out;
}

} // namespace xfiletest
