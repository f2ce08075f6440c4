// Feeds arbitrary bytes to the reader of compiled shader code, as CreateVertexShader and the disk
// cache receive it, and links whatever it accepts with a stage of the other kind. The header's size
// and checksum are set to match the bytes first, so that the fuzzer reaches the fields behind them
// instead of spending its time on the checksum. Any crash, sanitizer report, hang or oversized
// allocation is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "shader_code.h"

namespace {

shadercode::SInput Semantic(BYTE usage, uint8_t components, const char* name, uint16_t location = 0) {
  shadercode::SInput v;
  v.usage = usage;
  v.components = components;
  v.name = name;
  v.location = location;
  return v;
}

// The smallest stages of each kind, to link what the fuzzer made with.
const shadercode::SShaderCode& VertexStage() {
  static const shadercode::SShaderCode s_Code = [] {
    shadercode::SShaderCode code;
    code.stage = shadercode::EStage::kVertex;
    code.profile = "vs_2_0";
    code.header = "#version 410\n";
    code.body = "layout(location = 0) in vec4 vela_in_POSITION0;\nvec4 vela_out_POSITION0;\nvec4 vela_out_COLOR0;\n"
                "void vela_load_constants() {}\n"
                "void vela_main() { vela_out_POSITION0 = vela_in_POSITION0; vela_out_COLOR0 = vec4(1.0); }\n";
    code.inputs = {Semantic(D3DDECLUSAGE_POSITION, 4, "vela_in_POSITION0")};
    code.outputs = {Semantic(D3DDECLUSAGE_POSITION, 4, "vela_out_POSITION0"),
                    Semantic(D3DDECLUSAGE_COLOR, 4, "vela_out_COLOR0")};
    return code;
  }();
  return s_Code;
}

const shadercode::SShaderCode& PixelStage() {
  static const shadercode::SShaderCode s_Code = [] {
    shadercode::SShaderCode code;
    code.stage = shadercode::EStage::kPixel;
    code.profile = "ps_2_0";
    code.header = "#version 410\n";
    code.body = "vec4 vela_in_COLOR0;\nvec4 vela_out_COLOR0;\nvoid vela_load_constants() {}\n"
                "void vela_main() { vela_out_COLOR0 = vela_in_COLOR0; }\n";
    code.inputs = {Semantic(D3DDECLUSAGE_COLOR, 4, "vela_in_COLOR0")};
    code.outputs = {Semantic(D3DDECLUSAGE_COLOR, 4, "vela_out_COLOR0")};
    return code;
  }();
  return s_Code;
}

void PutU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() >= shadercode::kHeaderBytes) {
    bytes.resize(bytes.size() & ~size_t(3));
    PutU32(&bytes[12], uint32_t(bytes.size()));
    const uint8_t* body = bytes.data() + shadercode::kHeaderBytes;
    PutU32(&bytes[16], uint32_t(crc32(crc32(0L, Z_NULL, 0), body, uInt(bytes.size() - shadercode::kHeaderBytes))));
  }
  shadercode::SShaderCode code;
  std::string error;
  if (!shadercode::Parse(bytes.data(), bytes.size(), &code, &error)) return 0;

  // What is accepted must read back the same once written again, and link.
  const std::vector<uint8_t> again = shadercode::Serialise(code);
  shadercode::SShaderCode reread;
  if (!shadercode::Parse(again.data(), again.size(), &reread) || !(reread == code)) __builtin_trap();
  shadercode::SProgramSources sources;
  shadercode::SProgramOptions options;
  options.alphaFunc = D3DCMP_GREATER;
  options.flatShading = size % 2 != 0;
  if (code.stage == shadercode::EStage::kVertex) {
    shadercode::BuildProgramSources(code, nullptr, options, &sources, &error);
    shadercode::BuildProgramSources(code, &PixelStage(), options, &sources, &error);
  } else {
    shadercode::BuildProgramSources(VertexStage(), &code, options, &sources, &error);
  }
  return 0;
}
