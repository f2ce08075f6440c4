// X files on the Irrlicht back end: the core's X file importer reads them before Irrlicht's loader
// does, and what it refuses is refused, even where Irrlicht's loader would take it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "HostileXFiles.h"
#include "IrrlichtFixture.h"

namespace {

using namespace irrtest;
using namespace xfiletest;

TEST_F(IrrlichtTest, XFilesTheCoreRefusesAreRefused) {
  struct SCase {
    const char* sName;
    std::string file;
  };
  const SCase aCases[] = {
      {"cycle.x", std::string(kTextHeader) + TinyMesh() + "Frame A { Frame B { { A } } }\n"},
      {"doubling.x", ReferenceTree(17, 2, "", false) + TinyMesh()},
      {"badindex.x", std::string(kTextHeader) + "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n"},
      {"truncated.x", std::string(kTextHeader) + "Mesh { 3; 0;0;0;, 1;0;0;"},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(c.sName);
    std::ofstream(Scratch(c.sName), std::ios::binary) << c.file;
    EXPECT_EQ(nullptr, m_pEngine->LoadMesh(Scratch(c.sName)));
  }
  std::ofstream(Scratch("sound.x"), std::ios::binary) << std::string(kTextHeader) + TinyMesh();
  vel::IMesh* pMesh = m_pEngine->LoadMesh(Scratch("sound.x"));
  ASSERT_NE(nullptr, pMesh);
  EXPECT_EQ(1, pMesh->CountTriangles());
}

} // namespace
