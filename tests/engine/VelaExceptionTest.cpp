/*
 * Checks how Vela exceptions collect a call stack while they unwind. VEL_GUARD and VEL_GUARD_END
 * around a body add an entry "class part::name<-" to a passing CVelaException, and turn any other
 * exception into "Unknown exception". The class part comes from a kClassPart in scope: the test
 * classes declare their own, and free functions see vel::kClassPart, which the expected stacks
 * show as empty. Catch runs a callable and hands back the CVelaException it threw, so each test
 * compares message, file, line and stack. VEL_UNSUPPORTED ends the process after printing a
 * report, and the enumeration values are pinned here as well.
 */
#include <gtest/gtest.h>

#include "Common.h"
#include "I3DEngine.h"
#include "VelaGuard.h"

namespace {

using vel::kClassPart;  // free functions have an empty class part

// A back-end class as the engine's wrappers are written: a class part and guarded operations.
class CTestNode {
public:
  // The guard macros pick up this member from the class scope, which is why the entries read
  // "CTestNode::Core<-" and not just "Core<-".
  static constexpr const char* kClassPart = "CTestNode";

  void Core() {
    VEL_GUARD("Core")
    throw nox::CFatalException("Invalid parameter", "x.cpp", 3);
    VEL_GUARD_END
  }
  void Own() {
    VEL_GUARD("Own")
    throw vel::CVelaException("Mesh not found", "source\\3dengine\\noxengine.cpp", 88);
    VEL_GUARD_END
  }
  void Unsupported() {
    VEL_GUARD("EnableCollisions")
    VEL_UNSUPPORTED("Collisions are not supported by this engine");
    VEL_GUARD_END
  }
};

class CTestEngine {
public:
  static constexpr const char* kClassPart = "CTestEngine";
  // Calls the node from inside its own guard, so an exception from the node gets the node's entry
  // first and then "CTestEngine::DrawScene<-".
  void DrawScene(CTestNode& node, bool bCore) {
    VEL_GUARD("DrawScene")
    if (bCore) node.Core();
    else node.Own();
    VEL_GUARD_END
  }
};

void FreeFunction() {
  VEL_GUARD("New3DEngine")
  throw vel::CVelaException("Unsupported engine type", "vela-engine\\factory.cpp", 20);
  VEL_GUARD_END
}

// Returns a copy of the caught exception. Any other exception type passes through uncaught and
// fails the test.
template <typename Fn>
vel::CVelaException Catch(Fn fn) {
  try {
    fn();
  } catch (const vel::CVelaException& e) {
    return e;
  }
  // Reached only when fn returns normally; the empty exception below just gives the caller a value
  // to compare, and those comparisons then fail too.
  ADD_FAILURE() << "nothing thrown";
  return vel::CVelaException("", "", 0);
}

} // namespace

TEST(VelaException, ReportText) {
  vel::CVelaException e("Attempt to remove null mesh", "C:\\work\\source\\noxengine.cpp", -1);
  e.AddCallStackEntry("CNoxEngine::RemoveMesh");
  // The folder part of the path is dropped at the last backslash. Line -1 leaves out "at line"
  // altogether, and every stack entry ends in "<-", the last one included.
  EXPECT_EQ("Attempt to remove null mesh\nIn noxengine.cpp\nCall stack: CNoxEngine::RemoveMesh<-", e.ReportText());

  vel::CVelaException atLine("Mesh not found", "noxengine.cpp", 0);
  EXPECT_EQ("Mesh not found\nIn noxengine.cpp at line 0\nCall stack: ", atLine.ReportText());
}

TEST(InterfaceGuard, CoreFailuresBecomeUnknownException) {
  CTestNode node;
  CTestEngine engine;
  const vel::CVelaException e = Catch([&] { engine.DrawScene(node, true); });
  EXPECT_EQ("Unknown exception", e.GetMessage());
  EXPECT_EQ(-1, e.GetLine());
  EXPECT_NE(std::string::npos, e.GetFile().find("VelaExceptionTest.cpp"));
  // The entry of Core comes from the guard that did the replacing, so the replacement starts with
  // that guard's own entry.
  EXPECT_EQ("CTestNode::Core<-CTestEngine::DrawScene<-", e.GetCallStack());
}

TEST(InterfaceGuard, OwnExceptionsKeepTheirTextAndGainEntries) {
  CTestNode node;
  CTestEngine engine;
  const vel::CVelaException e = Catch([&] { engine.DrawScene(node, false); });
  EXPECT_EQ("Mesh not found", e.GetMessage());
  EXPECT_EQ(88, e.GetLine());
  EXPECT_EQ("CTestNode::Own<-CTestEngine::DrawScene<-", e.GetCallStack());
}

TEST(InterfaceGuard, FreeFunctionsHaveAnEmptyClassPart) {
  const vel::CVelaException e = Catch([] { FreeFunction(); });
  // An empty class part still keeps the "::" separator.
  EXPECT_EQ("::New3DEngine<-", e.GetCallStack());
}

TEST(UnsupportedOperationDeathTest, ShowsTheBoxAndExitsWithMinusOne) {
  CTestNode node;
  // The process exits with code 255, which is -1 cut to 8 bits. The expected report ends with an
  // empty stack, even though the call sits inside a guard.
  EXPECT_EXIT(node.Unsupported(), ::testing::ExitedWithCode(255),
              "Vela-Engine Error\nCollisions are not supported by this engine\nIn VelaExceptionTest.cpp at line "
              "[0-9]+\nCall stack: \n");
}

// These numbers are compared exactly, so renumbering or reordering these enumerators fails this
// test.
TEST(EngineInterface, EnumerationValuesAreBinding) {
  EXPECT_EQ(0, vel::kNoxEngine);
  EXPECT_EQ(1, vel::kNoxLegacyEngine);
  EXPECT_EQ(2, vel::kIrrlichtEngine);
  EXPECT_EQ(2, vel::kOrbitCamera);
  EXPECT_EQ(1, vel::kPointLight);
  EXPECT_EQ(2, vel::kAlignRight);
  EXPECT_EQ(1, vel::kAlignMiddle);
}
