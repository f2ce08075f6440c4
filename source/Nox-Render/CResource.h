// File-based resources shared through the resource manager.
#pragma once

#include <cstdint>
#include <string>

namespace nox {

// A group that is never shared: every request makes a new resource.
const uint32_t kReservedGroupID = 0xFFFFFFFF;

struct SResourceSpec {
  std::string type;      // "Texture", "Mesh"
  std::string fileName;  // full path as found by the search
  int32_t flags = 0;     // type-specific variant
  uint32_t group = 0;
};

// Order within one type: file name, then flags, then group; the type takes no part.
bool operator<(const SResourceSpec& a, const SResourceSpec& b);
bool operator==(const SResourceSpec& a, const SResourceSpec& b);

class IResource {
public:
  virtual ~IResource() {}
  virtual const SResourceSpec* GetResourceSpec() const = 0;
};

class CResource : public IResource {
public:
  explicit CResource(const SResourceSpec& spec) : m_Spec(spec) {}
  const SResourceSpec* GetResourceSpec() const override { return &m_Spec; }

private:
  SResourceSpec m_Spec;
};

} // namespace nox
