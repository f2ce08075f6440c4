#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "CResourceManager.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

int gLiving = 0;

class CCounted : public nox::CResource {
public:
  CCounted(nox::CRenderDevice*, const nox::SResourceSpec& spec) : nox::CResource(spec) {
    if (spec.flags == -1) throw std::runtime_error("cannot be made");
    ++gLiving;
  }
  ~CCounted() override { --gLiving; }
};

// Folders a, b and g, each holding some of the files; the working directory holds "here.dat".
class ResourceManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Root = fs::temp_directory_path() / ("vela-resources-" + std::to_string(::getpid()));
    for (const char* sFile : {"a/one.dat", "a/two.dat", "b/one.dat", "b/three.dat", "g/three.dat", "g/four.dat",
                              "g/five.x", "here.dat", "a/here.dat"}) {
      fs::create_directories((m_Root / sFile).parent_path());
      std::ofstream(m_Root / sFile) << sFile;
    }
    m_OldDirectory = fs::current_path();
    fs::current_path(m_Root);
    ASSERT_TRUE(m_Manager.AddResourceType<CCounted>("Mesh", ".x"));
    ASSERT_TRUE(m_Manager.AddResourceType<CCounted>("Texture", ""));
    gLiving = 0;
  }
  void TearDown() override {
    fs::current_path(m_OldDirectory);
    fs::remove_all(m_Root);
  }

  fs::path m_Root, m_OldDirectory;
  nox::CResourceManager m_Manager{nullptr};
};

} // namespace

TEST_F(ResourceManagerTest, SearchOrder) {
  ASSERT_TRUE(m_Manager.AddResourceFolder("g", ""));
  ASSERT_TRUE(m_Manager.AddResourceFolder("b\\", "Texture"));
  ASSERT_TRUE(m_Manager.AddResourceFolder("a", "Texture"));
  const struct {
    const char* name;
    const char* found;
  } cases[] = {
      {"here.dat", "here.dat"},               // as given wins over every folder
      {"one.dat", "b\\one.dat"},              // the type's folders in insertion order
      {"two.dat", "a\\two.dat"},
      {"three.dat", "b\\three.dat"},          // the type's folders before the global ones
      {"four.dat", "g\\four.dat"},
      {"a\\two.dat", "a\\two.dat"},           // a backslash path relative to the working directory
      {"ONE.DAT", "b\\ONE.DAT"},              // names match in any case, as on Windows
      {"A\\Two.Dat", "A\\Two.Dat"},
      {"HERE.dat", "HERE.dat"},
      {"missing.dat", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, m_Manager.FindResourceFile("Texture", c.name)) << c.name;
  // The default extension is added when the last component has none.
  EXPECT_EQ("g\\five.x", m_Manager.FindResourceFile("Mesh", "five"));
  EXPECT_EQ("", m_Manager.FindResourceFile("Sound", "one.dat"));
}

// A model names its textures; those names reach only into the folders. What the program names
// keeps the search above, but no name as long as the platform's path limit is looked up.
TEST_F(ResourceManagerTest, NamesFromInsideFilesAreFoundOnlyInTheFolders) {
  ASSERT_TRUE(m_Manager.AddResourceFolder("g", ""));
  ASSERT_TRUE(m_Manager.AddResourceFolder("b\\", "Texture"));
  std::string dots;
  for (int i = 0; i < 1900; ++i) dots += ".\\";
  const std::string absolute = (m_Root / "a" / "two.dat").string();
  const struct {
    std::string name;
    const char* contained;  // the contained search
    std::string found;      // the program's search
  } cases[] = {
      {"one.dat", "b\\one.dat", "b\\one.dat"},
      {"four.dat", "g\\four.dat", "g\\four.dat"},
      {".\\four.dat", "g\\four.dat", "g\\.\\four.dat"},
      {"x\\..\\four.dat", "g\\four.dat", "g\\x\\..\\four.dat"},
      {dots + "four.dat", "g\\four.dat", "g\\" + dots + "four.dat"},  // 3.8 kB of ".\\"
      {"here.dat", "", "here.dat"},                               // beside the program, not in a folder
      {"..\\a\\two.dat", "", "b\\..\\a\\two.dat"},             // climbs out of the folder
      {"..\\g\\four.dat", "", "b\\..\\g\\four.dat"},           // even into another folder
      {absolute, "", absolute},
      {"\\a\\two.dat", "", ""},
      {"C:\\a\\two.dat", "", ""},
      {std::string(5000, 'a'), "", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.contained, m_Manager.FindContainedResourceFile("Texture", c.name)) << c.name.substr(0, 100);
    EXPECT_TRUE(c.found == m_Manager.FindResourceFile("Texture", c.name)) << c.name.substr(0, 100);
  }
  // The program's search refuses what is too long before looking.
  EXPECT_EQ("", m_Manager.FindResourceFile("Texture", dots + dots + "four.dat"));
  EXPECT_EQ("", m_Manager.FindContainedResourceFile("Sound", "one.dat"));
}

TEST_F(ResourceManagerTest, FolderLists) {
  EXPECT_TRUE(m_Manager.AddResourceFolder("g", ""));
  EXPECT_TRUE(m_Manager.AddResourceFolder("g\\", ""));  // duplicates are kept
  EXPECT_FALSE(m_Manager.AddResourceFolder("a", "Sound"));
  EXPECT_FATAL(m_Manager.AddResourceFolder("", ""), "Invalid parameter");
  EXPECT_TRUE(m_Manager.RemoveResourceFolder("g", ""));
  EXPECT_EQ("g\\four.dat", m_Manager.FindResourceFile("Texture", "four.dat"));
  EXPECT_TRUE(m_Manager.RemoveResourceFolder("g\\", ""));
  EXPECT_FALSE(m_Manager.RemoveResourceFolder("g", ""));
  EXPECT_EQ("", m_Manager.FindResourceFile("Texture", "four.dat"));
  EXPECT_TRUE(m_Manager.AddResourceFolder("g", "Texture"));
  EXPECT_TRUE(m_Manager.RemoveAllResourceFolders("Texture"));
  EXPECT_FALSE(m_Manager.RemoveAllResourceFolders("Sound"));
  EXPECT_EQ("", m_Manager.FindResourceFile("Texture", "four.dat"));
}

TEST_F(ResourceManagerTest, SharingByFileFlagsAndGroup) {
  m_Manager.AddResourceFolder("g", "");
  nox::CResource* pFirst = m_Manager.GetResource("Texture", "four.dat", 0, 7);
  ASSERT_NE(nullptr, pFirst);
  EXPECT_EQ(pFirst, m_Manager.GetResource("Texture", "four.dat", 0, 7));
  EXPECT_EQ(2u, m_Manager.GetRefCount(*pFirst->GetResourceSpec()));
  EXPECT_EQ("g\\four.dat", pFirst->GetResourceSpec()->fileName);

  nox::CResource* pOtherGroup = m_Manager.GetResource("Texture", "four.dat", 0, 8);
  nox::CResource* pOtherFlags = m_Manager.GetResource("Texture", "four.dat", 4, 7);
  EXPECT_NE(pFirst, pOtherGroup);
  EXPECT_NE(pFirst, pOtherFlags);
  EXPECT_EQ(3, gLiving);

  // Never shared: each request of the reserved group makes its own object.
  nox::CResource* pUnshared1 = m_Manager.GetResource("Texture", "four.dat", 0, nox::kReservedGroupID);
  nox::CResource* pUnshared2 = m_Manager.GetResource("Texture", "four.dat", 0, nox::kReservedGroupID);
  EXPECT_NE(pUnshared1, pUnshared2);
  EXPECT_EQ(5, gLiving);
  EXPECT_TRUE(m_Manager.ReleaseResource(pUnshared2));
  EXPECT_TRUE(m_Manager.ReleaseResource(pUnshared1));
  EXPECT_FALSE(m_Manager.ReleaseResource(nullptr));
  EXPECT_EQ(3, gLiving);

  EXPECT_TRUE(m_Manager.ReleaseResource(pFirst));
  EXPECT_EQ(3, gLiving);
  EXPECT_TRUE(m_Manager.ReleaseResource(pFirst));
  EXPECT_EQ(2, gLiving);
  EXPECT_EQ(0u, m_Manager.GetRefCount(nox::SResourceSpec{"Texture", "g\\four.dat", 0, 7}));
}

TEST_F(ResourceManagerTest, FailuresAreNull) {
  m_Manager.AddResourceFolder("g", "");
  EXPECT_EQ(nullptr, m_Manager.GetResource("Texture", "missing.dat", 0, 1));
  EXPECT_EQ(nullptr, m_Manager.GetResource("Sound", "four.dat", 0, 1));
  // An exception from the resource's constructor is swallowed and nothing is recorded.
  EXPECT_EQ(nullptr, m_Manager.GetResource("Texture", "four.dat", -1, 1));
  EXPECT_EQ(0u, m_Manager.GetRefCount(nox::SResourceSpec{"Texture", "g\\four.dat", -1, 1}));
  EXPECT_EQ(0, gLiving);
}

TEST_F(ResourceManagerTest, RemovingATypeWithResources) {
  m_Manager.AddResourceFolder("g", "");
  ASSERT_NE(nullptr, m_Manager.GetResource("Texture", "four.dat", 0, 1));
  ASSERT_NE(nullptr, m_Manager.GetResource("Texture", "four.dat", 0, nox::kReservedGroupID));
  EXPECT_FALSE(m_Manager.RemoveResourceType("Texture", false));
  EXPECT_EQ(2, gLiving);
  EXPECT_TRUE(m_Manager.RemoveResourceType("Texture", true));
  EXPECT_EQ(0, gLiving);
  EXPECT_FALSE(m_Manager.RemoveResourceType("Texture", true));
  EXPECT_EQ("", m_Manager.FindResourceFile("Texture", "four.dat"));
  // A type can be registered once.
  EXPECT_FALSE(m_Manager.AddResourceType<CCounted>("Mesh", ""));
}
