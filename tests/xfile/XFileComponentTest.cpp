// The X file component: standard templates, encodings, data layout, references, the lenient
// syntax of real exporters, and refusal of what breaks the grammar beyond that.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "HostileXFiles.h"
#include "XFileTestSupport.h"

using namespace xfiletest;

namespace {

const char kSampleTemplate[] = R"(xof 0303txt 0032
template Sample {
 <11111111-2222-3333-4444-555555555555>
 WORD w;
 DWORD n;
 array FLOAT f[n];
 STRING s;
 DOUBLE d;
 array UCHAR c[2][2];
 Vector v;
 CHAR ch;
}
)";

// The bytes Lock must give for the Sample object below, in the template's layout.
std::vector<uint8_t> SampleBytes() {
  std::vector<uint8_t> b;
  auto put = [&](const void* p, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
  const uint16_t w = 7;
  const uint32_t n = 2;
  const float f[2] = {1.5f, -2.5f};
  const double d = 0.25;
  const uint8_t c[4] = {1, 2, 3, 4};
  const float v[3] = {1.0f, 2.0f, 3.0f};
  put(&w, 2);
  put(&n, 4);
  put(f, 8);
  put("abc", 4);
  put(&d, 8);
  put(c, 4);
  put(v, 12);
  b.push_back(65);
  return b;
}

std::string SampleFile() {
  return std::string(kSampleTemplate) + "Sample named { 7; 2; 1.5, -2.5; \"abc\"; 0.25; 1,2,3,4; 1.0;2.0;3.0;; 65; }\n";
}

// Encodings of a text file that must all read the same.
std::vector<std::pair<std::string, std::string>> Encodings(const std::string& text) {
  const std::string bin32 = TextToBinary(text, false);
  const std::string bin64 = TextToBinary(text, true);
  return {{"text", text},
          {"binary 32", bin32},
          {"binary 64", bin64},
          {"tzip", Compress(text, 512)},
          {"bzip 32", Compress(bin32, 512)},
          {"bzip 64", Compress(bin64, 300)}};
}

ID3DXFileData* TopLevel(ID3DXFileEnumObject* pEnum, SIZE_T i) {
  ID3DXFileData* p = nullptr;
  EXPECT_EQ(S_OK, pEnum->GetChild(i, &p));
  return p;
}

} // namespace

TEST(XFileTemplates, RetainedModeBlockIsOurBinaryEncodingOfThePublishedSet) {
  const unsigned char* p = D3DRM_XTEMPLATES;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(0, std::memcmp(p, "xof 0302bin 0064", 16));
  ID3DXFile* pFile = nullptr;
  ASSERT_EQ(S_OK, D3DXFileCreate(&pFile));
  // The size the importer passes is exactly what our encoder makes: one byte less is refused.
  EXPECT_EQ(D3DXFERR_PARSEERROR, pFile->RegisterTemplates(p, D3DRM_XTEMPLATE_BYTES - 1));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(p, D3DRM_XTEMPLATE_BYTES));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES)));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(XEXTENSIONS_TEMPLATES, std::strlen(XEXTENSIONS_TEMPLATES)));
  EXPECT_EQ(0u, pFile->Release());
}

TEST(XFileTemplates, SkinningTemplatesNeedTheRetainedModeOnes) {
  ID3DXFile* pFile = nullptr;
  ASSERT_EQ(S_OK, D3DXFileCreate(&pFile));
  // SkinWeights holds a Matrix4x4, which only the retained-mode set defines.
  EXPECT_EQ(D3DXFERR_PARSEERROR, pFile->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES)));
  EXPECT_EQ(D3DXFERR_BADVALUE, pFile->RegisterTemplates(nullptr, 10));
  EXPECT_EQ(D3DXFERR_BADVALUE, pFile->RegisterTemplates(XSKINEXP_TEMPLATES, 0));
  pFile->Release();
  EXPECT_EQ(E_POINTER, D3DXFileCreate(nullptr));
}

// Every file object starts from the same standard sets; what a file object or a file adds to
// them stays its own.
TEST(XFileTemplates, WhatAFileObjectOrAFileAddsStaysItsOwn) {
  const std::string sampleOnly =
      "xof 0303txt 0032\nSample named { 7; 2; 1.5, -2.5; \"abc\"; 0.25; 1,2,3,4; 1.0;2.0;3.0;; 65; }\n";
  // Objects of a template the file object does not know are skipped, as exporters' own are.
  auto objects = [](const std::string& bytes, ID3DXFile* pFile) {
    ID3DXFileEnumObject* pEnum = nullptr;
    if (FAILED(Enumerate(bytes, &pEnum, pFile))) return SIZE_T(99);
    SIZE_T n = 0;
    pEnum->GetChildren(&n);
    pEnum->Release();
    return n;
  };
  ID3DXFile* pWithSample = MakeFileObject();
  ID3DXFile* pPlain = MakeFileObject();
  ASSERT_TRUE(pWithSample && pPlain);
  ASSERT_EQ(S_OK, pWithSample->RegisterTemplates(kSampleTemplate, std::strlen(kSampleTemplate)));
  EXPECT_EQ(1u, objects(sampleOnly, pWithSample));
  EXPECT_EQ(0u, objects(sampleOnly, pPlain));
  // A template defined in a file serves that file...
  EXPECT_EQ(1u, objects(SampleFile(), pPlain));
  EXPECT_EQ(0u, objects(sampleOnly, pPlain));
  // ...and later ones once its enumerator's templates are registered, on that file object alone.
  ID3DXFileEnumObject* pEnum = nullptr;
  ASSERT_EQ(S_OK, Enumerate(SampleFile(), &pEnum, pPlain));
  EXPECT_EQ(S_OK, pPlain->RegisterEnumTemplates(pEnum));
  pEnum->Release();
  ASSERT_EQ(S_OK, Enumerate(sampleOnly, &pEnum, pPlain));
  ID3DXFileData* pSample = TopLevel(pEnum, 0);
  ASSERT_NE(nullptr, pSample);
  EXPECT_EQ(SampleBytes(), DataOf(pSample));
  pSample->Release();
  pEnum->Release();
  EXPECT_EQ(0u, objects(sampleOnly, nullptr));
  EXPECT_EQ(0u, pWithSample->Release());
  EXPECT_EQ(0u, pPlain->Release());
}

// The standard sets registered in another order, or again, mean what they mean in their order.
TEST(XFileTemplates, StandardSetsInAnyOrderOrRepeatedReadTheSame) {
  const std::string file = "xof 0303txt 0032\nFrame Bone { }\n"
                           "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                           " XSkinMeshHeader { 1; 1; 1; }\n"
                           " SkinWeights { \"Bone\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n"
                           " DeclData { 1; 2;0;3;0;; 3; 1,2,3;; }\n}\n";
  const std::string expected = Dump(file);
  ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
  // The frame, the mesh and its three children, each with its data.
  ASSERT_EQ(5, std::count(expected.begin(), expected.end(), '\n')) << expected;
  ID3DXFile* pFile = nullptr;
  ASSERT_EQ(S_OK, D3DXFileCreate(&pFile));
  // The retained-mode block from a copy of its own, not the shared one.
  const std::vector<uint8_t> copy(D3DRM_XTEMPLATES, D3DRM_XTEMPLATES + D3DRM_XTEMPLATE_BYTES);
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(XEXTENSIONS_TEMPLATES, std::strlen(XEXTENSIONS_TEMPLATES)));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(copy.data(), copy.size()));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES)));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES));
  EXPECT_EQ(S_OK, pFile->RegisterTemplates(XSKINEXP_TEMPLATES, std::strlen(XSKINEXP_TEMPLATES)));
  EXPECT_EQ(expected, Dump(file, pFile));
  EXPECT_EQ(0u, pFile->Release());
}

TEST(XFileData, LockGivesTheTemplateLayoutInEveryEncoding) {
  const std::vector<uint8_t> expected = SampleBytes();
  for (const auto& [sName, bytes] : Encodings(SampleFile())) {
    SCOPED_TRACE(sName);
    ID3DXFileEnumObject* pEnum = nullptr;
    ASSERT_EQ(S_OK, Enumerate(bytes, &pEnum)) << xfilesim::LastParseError();
    SIZE_T n = 0;
    ASSERT_EQ(S_OK, pEnum->GetChildren(&n));
    ASSERT_EQ(1u, n);
    ID3DXFileData* pData = TopLevel(pEnum, 0);
    EXPECT_EQ("named", NameOf(pData));
    EXPECT_EQ(expected, DataOf(pData));
    GUID type;
    ASSERT_EQ(S_OK, pData->GetType(&type));
    EXPECT_EQ(0x11111111u, type.Data1);
    EXPECT_FALSE(pData->IsReference());
    pData->Release();
    pEnum->Release();
  }
}

TEST(XFileData, TheModelReadsTheSameInEveryEncoding) {
  const std::string text = ReadFixture("model.x");
  ASSERT_FALSE(text.empty());
  const std::string expected = Dump(text);
  ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
  // Header, Shared, Body with its matrix, the cube and its four children, Arm...
  EXPECT_NE(std::string::npos, expected.find("'Cube'"));
  EXPECT_NE(std::string::npos, expected.find("'Shared' ref"));
  for (const auto& [sName, bytes] : Encodings(text)) {
    SCOPED_TRACE(sName);
    EXPECT_EQ(expected, Dump(bytes));
  }
  // Several MSZIP blocks, each deflated against the one before.
  EXPECT_GT(text.size(), 4 * 512u);
}

TEST(XFileData, NamesAreSizedFirstAndAnUnnamedObjectHasSizeZero) {
  ID3DXFileEnumObject* pEnum = nullptr;
  ASSERT_EQ(S_OK, Enumerate("xof 0303txt 0032 Header { 1; 0; 1; } Header hdr { 1; 0; 1; }", &pEnum));
  ID3DXFileData* pUnnamed = TopLevel(pEnum, 0);
  ID3DXFileData* pNamed = TopLevel(pEnum, 1);
  SIZE_T iSize = 99;
  EXPECT_EQ(S_OK, pUnnamed->GetName(nullptr, &iSize));
  EXPECT_EQ(0u, iSize);
  EXPECT_EQ(S_OK, pNamed->GetName(nullptr, &iSize));
  EXPECT_EQ(4u, iSize);
  char sShort[3];
  iSize = sizeof(sShort);
  EXPECT_EQ(D3DXFERR_BADVALUE, pNamed->GetName(sShort, &iSize));
  EXPECT_EQ(E_POINTER, pNamed->GetName(nullptr, nullptr));
  ID3DXFileData* pChild = nullptr;
  EXPECT_EQ(D3DXFERR_NOMOREOBJECTS, pNamed->GetChild(0, &pChild));
  EXPECT_EQ(D3DXFERR_NOMOREOBJECTS, pEnum->GetChild(2, &pChild));
  // Objects keep the file alive after the enumerator is gone.
  EXPECT_EQ(2u, pEnum->Release());
  EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0, 1, 0, 0, 0}), DataOf(pNamed));
  EXPECT_EQ(0u, pUnnamed->Release());
  EXPECT_EQ(0u, pNamed->Release());
}

TEST(XFileData, ReferencesByNameAndByGuidShowTheObjectTheyName) {
  const std::string text = R"(xof 0303txt 0032
Material Red <01020304-0506-0708-090A-0B0C0D0E0F10> { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }
Frame F {
  { Red }
  { <01020304-0506-0708-090A-0B0C0D0E0F10> }
  { Later }
}
Frame Later { }
)";
  ID3DXFileEnumObject* pEnum = nullptr;
  ASSERT_EQ(S_OK, Enumerate(text, &pEnum)) << xfilesim::LastParseError();
  ID3DXFileData* pMaterial = TopLevel(pEnum, 0);
  ID3DXFileData* pFrame = TopLevel(pEnum, 1);
  SIZE_T n = 0;
  ASSERT_EQ(S_OK, pFrame->GetChildren(&n));
  ASSERT_EQ(3u, n);
  for (SIZE_T i = 0; i < 2; ++i) {
    ID3DXFileData* pRef = nullptr;
    ASSERT_EQ(S_OK, pFrame->GetChild(i, &pRef));
    EXPECT_TRUE(pRef->IsReference());
    EXPECT_EQ("Red", NameOf(pRef));
    EXPECT_EQ(DataOf(pMaterial), DataOf(pRef));
    GUID type, id;
    pRef->GetType(&type);
    pRef->GetId(&id);
    EXPECT_EQ(TID_D3DRMMaterial, type);
    EXPECT_EQ(0x01020304u, id.Data1);
    pRef->Release();
  }
  ID3DXFileData* pForward = nullptr;
  ASSERT_EQ(S_OK, pFrame->GetChild(2, &pForward));
  EXPECT_EQ("Later", NameOf(pForward));
  pForward->Release();
  ID3DXFileData* pByName = nullptr;
  EXPECT_EQ(S_OK, pEnum->GetDataObjectByName("Later", &pByName));
  EXPECT_FALSE(pByName->IsReference());
  pByName->Release();
  pMaterial->Release();
  pFrame->Release();
  pEnum->Release();
}

// What exporters write beyond the letter of the grammar, each read as the plain form reads.
TEST(XFileSyntax, LenientFormsOfRealExportersReadAsThePlainForm) {
  const std::string plain = std::string(kSampleTemplate) +
                            "Sample named { 7; 2; 1.5; -2.5; \"abc\"; 0.25; 1; 2; 3; 4; 1.0; 2.0; 3.0; 65; }\n";
  const std::string expected = Dump(plain);
  ASSERT_EQ(std::string::npos, expected.find("error")) << expected;
  const std::string sBody = "Sample named {";
  struct SCase {
    const char* what;
    std::string file;
  };
  std::string sLongName(5000, 'n');
  const SCase cases[] = {
      {"separators missing", std::string(kSampleTemplate) + "Sample named { 7 2 1.5 -2.5 \"abc\" 0.25 1 2 3 4 1.0 2.0 3.0 65 }"},
      {"separators doubled", std::string(kSampleTemplate) + "Sample named { 7;; 2;; 1.5,, -2.5;; \"abc\";; 0.25;; 1,2,,3,4;; 1.0;2.0;3.0;;; 65;;; }"},
      {"commas and semicolons mixed", std::string(kSampleTemplate) + "Sample named { 7, 2, 1.5; -2.5, \"abc\", 0.25, 1;2;3;4, 1.0,2.0,3.0, 65, }"},
      {"CR LF line ends", std::string(kSampleTemplate) + "Sample named {\r\n 7;\r\n 2;\r\n 1.5,\r\n-2.5;\r\n \"abc\";\r\n 0.25; 1,2,3,4;\r\n 1.0;2.0;3.0;; 65;\r\n}\r\n"},
      {"CR line ends", std::string(kSampleTemplate) + "Sample named {\r 7;\r 2;\r 1.5,\r-2.5;\r \"abc\";\r 0.25; 1,2,3,4;\r 1.0;2.0;3.0;; 65;\r}\r"},
      {"comments of both kinds", std::string(kSampleTemplate) + "# exporter 1.0\nSample named { // the sample\n 7; 2; # count\n 1.5, -2.5; \"abc\"; 0.25; 1,2,3,4; 1.0;2.0;3.0;; 65; } // end"},
      {"unknown objects skipped", std::string(kSampleTemplate) + "ExporterInfo { \"tool\"; 1.0; { x } Nested { 3; } }\nSample named { 7; 2; 1.5, -2.5; \"abc\"; 0.25; 1,2,3,4; 1.0;2.0;3.0;; 65; }"},
      {"plus signs and exponents", std::string(kSampleTemplate) + "Sample named { +7; 2; 15e-1, -0.25E1; \"abc\"; 2.5e-1; 1,2,3,4; 1.;2.0;+3.0;; 65; }"},
      {"standard templates repeated in the file", std::string(kSampleTemplate) + "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n" + sBody + " 7; 2; 1.5, -2.5; \"abc\"; 0.25; 1,2,3,4; 1.0;2.0;3.0;; 65; }"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(expected, Dump(c.file));
  }
  // Very long names, and a file that holds nothing but its header.
  ID3DXFileEnumObject* pEnum = nullptr;
  ASSERT_EQ(S_OK, Enumerate("xof 0303txt 0032\nFrame " + sLongName + " { }", &pEnum));
  ID3DXFileData* pFrame = TopLevel(pEnum, 0);
  EXPECT_EQ(sLongName, NameOf(pFrame));
  pFrame->Release();
  pEnum->Release();
  for (const char* sEmpty : {"xof 0303txt 0032", "xof 0303txt 0032\r\n", "xof 0302bin 0032"}) {
    EXPECT_EQ("", Dump(sEmpty)) << sEmpty;
  }
}

// Names are runs of letters, digits, '_' and '-' that do not read as a number, wherever they stand
// (objects, references, templates and their members), in text as in binary; a number where a name
// may stand is still no name.
TEST(XFileSyntax, NamesThatStartLikeNumbersAreNames) {
  for (const std::string sName : {"01_-_Default", "3ds_Root", "1abc", "-Default", "+x", "1e", "2D-UV", "0x1F", "1.5.2", "7-7"}) {
    SCOPED_TRACE(sName);
    const std::string text = "xof 0303txt 0032\ntemplate " + sName + " { <11111111-2222-3333-4444-555555555555> DWORD " +
                             sName + "; array DWORD v[" + sName + "]; }\n" + sName + " " + sName + " { 2; 5, 6; }\n" +
                             "Frame Other { { " + sName + " } }\n";
    for (const auto& encoding : Encodings(text)) {
      SCOPED_TRACE(encoding.first);
      ID3DXFileEnumObject* pEnum = nullptr;
      ASSERT_EQ(S_OK, Enumerate(encoding.second, &pEnum)) << xfilesim::LastParseError();
      ID3DXFileData* pObject = TopLevel(pEnum, 0);
      EXPECT_EQ(sName, NameOf(pObject));
      const uint32_t expected[] = {2, 5, 6};
      const std::vector<uint8_t> data = DataOf(pObject);
      ASSERT_EQ(sizeof(expected), data.size());
      EXPECT_EQ(0, std::memcmp(expected, data.data(), data.size()));
      ID3DXFileData* pOther = TopLevel(pEnum, 1);
      ID3DXFileData* pReference = nullptr;
      ASSERT_EQ(S_OK, pOther->GetChild(0, &pReference));
      EXPECT_TRUE(pReference->IsReference());
      EXPECT_EQ(sName, NameOf(pReference));
      pReference->Release();
      pOther->Release();
      pObject->Release();
      pEnum->Release();
    }
  }
  for (const char* sNumber : {"12", "-3", "+4", "1.5", "-.5", "1e5", "2.5E-3"}) {
    SCOPED_TRACE(sNumber);
    EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(std::string("xof 0303txt 0032\nFrame ") + sNumber + " { }\n"));
  }
}

// Writers may leave a template's GUID out: such a template is known by its name, and two of them
// stay two templates.
TEST(XFileSyntax, TemplatesWithoutAGuidAreKnownByTheirName) {
  const std::string text = "xof 0303txt 0032\ntemplate A { DWORD a; }\ntemplate B { FLOAT b; DWORD c; [...] }\n"
                           "B { 2.5; 3; A { 1; } }\n";
  for (const auto& encoding : Encodings(text)) {
    SCOPED_TRACE(encoding.first);
    ID3DXFileEnumObject* pEnum = nullptr;
    ASSERT_EQ(S_OK, Enumerate(encoding.second, &pEnum)) << xfilesim::LastParseError();
    ID3DXFileData* pB = TopLevel(pEnum, 0);
    const std::vector<uint8_t> b = DataOf(pB);
    ASSERT_EQ(8u, b.size());
    float f;
    uint32_t c;
    std::memcpy(&f, b.data(), 4);
    std::memcpy(&c, b.data() + 4, 4);
    EXPECT_EQ(2.5f, f);
    EXPECT_EQ(3u, c);
    ID3DXFileData* pA = nullptr;
    ASSERT_EQ(S_OK, pB->GetChild(0, &pA));
    EXPECT_EQ(std::vector<uint8_t>({1, 0, 0, 0}), DataOf(pA));
    pA->Release();
    pB->Release();
    pEnum->Release();
  }
}

// Files that break the grammar beyond what exporters need are refused with the right code.
TEST(XFileSyntax, BrokenFilesAreRefusedWithTheirCode) {
  const std::string t = kSampleTemplate;
  const std::string good = SampleFile();
  const std::string bin = TextToBinary(good, false);
  std::string badBlock = Compress(good, 256);
  badBlock[24] = char(0xFF);  // the first block's compressed size beyond the file
  std::string overBlock = Compress(good, 256);
  overBlock[20] = char(overBlock[20] - 1);  // the first block declares one byte less than it inflates to
  struct SCase {
    const char* what;
    std::string file;
    HRESULT code;
  };
  const SCase cases[] = {
      {"empty", "", D3DXFERR_BADFILETYPE},
      {"not an X file", "hello world, this is not it", D3DXFERR_BADFILETYPE},
      {"unknown format", "xof 0302abc 0032", D3DXFERR_BADFILETYPE},
      {"unknown version", "xof 0402txt 0032", D3DXFERR_BADFILEVERSION},
      {"unknown float size", "xof 0302txt 0016", D3DXFERR_BADFILEFLOATSIZE},
      {"garbage after the header", "xof 0302txt 0032 ~~~ !!!", D3DXFERR_PARSEERROR},
      {"binary garbage after the header", "xof 0302bin 0032\x63\x00\x01\x02", D3DXFERR_PARSEERROR},
      {"truncated text", good.substr(0, good.size() - 30), D3DXFERR_PARSEERROR},
      {"truncated binary", bin.substr(0, bin.size() - 9), D3DXFERR_PARSEERROR},
      {"a letter in a number", t + "Sample { 7; 2; 1.5x, 2.5; \"abc\"; 0.25; 1,2,3,4; 1;2;3;; 65; }", D3DXFERR_PARSEERROR},
      {"more values than the template", t + "Sample { 7; 2; 1.5, 2.5, 3.5; \"abc\"; 0.25; 1,2,3,4; 1;2;3;; 65; 66; }", D3DXFERR_PARSEERROR},
      {"count larger than the data", t + "Sample { 7; 4000000000; 1.5, 2.5; }", D3DXFERR_PARSEERROR},
      {"a 16-bit member out of range", t + "Sample { 70000; 2; 1.5, 2.5; \"abc\"; 0.25; 1,2,3,4; 1;2;3;; 65; }", D3DXFERR_PARSEERROR},
      {"a string without its quotes", t + "Sample { 7; 2; 1.5, 2.5; abc; 0.25; 1,2,3,4; 1;2;3;; 65; }", D3DXFERR_PARSEERROR},
      {"an unterminated string", t + "Sample { 7; 2; 1.5, 2.5; \"abc; 0.25; }", D3DXFERR_PARSEERROR},
      {"a missing closing brace", "xof 0302txt 0032 Frame A { Frame B { }", D3DXFERR_PARSEERROR},
      {"a stray closing brace", "xof 0302txt 0032 Frame A { } }", D3DXFERR_PARSEERROR},
      {"a member of an unknown template", "xof 0302txt 0032 template T { <11111111-2222-3333-4444-555555555555> Unknown u; }", D3DXFERR_PARSEERROR},
      {"a malformed GUID", "xof 0302txt 0032 template T { <1111-2222> DWORD a; }", D3DXFERR_PARSEERROR},
      {"a dimension naming no member", "xof 0302txt 0032 template T { <11111111-2222-3333-4444-555555555555> array DWORD a[n]; }", D3DXFERR_PARSEERROR},
      {"a dangling reference", "xof 0302txt 0032 Frame A { { Nowhere } }", D3DXFERR_PARSEERROR},
      {"a reference to itself", "xof 0302txt 0032 Frame A { { A } }", D3DXFERR_PARSEERROR},
      {"references in a cycle", "xof 0302txt 0032 Frame A { { B } } Frame B { Frame C { { A } } }", D3DXFERR_PARSEERROR},
      {"a compressed block longer than the file", badBlock, D3DXFERR_BADFILE},
      {"a compressed block inflating beyond its size", overBlock, D3DXFERR_BADFILE},
      {"compressed data cut short", Compress(good, 256).substr(0, 40), D3DXFERR_BADFILE},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.code, Enumerate(c.file)) << xfilesim::LastParseError();
  }
}

// Hostile shapes end in a refusal, with bounded memory and stack (the test's timeout bounds time).
TEST(XFileSyntax, HostileShapesAreRefusedQuickly) {
  std::string deep = "xof 0302txt 0032 ";
  for (int i = 0; i < 100000; ++i) deep += "Frame {";
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(deep));
  // Each frame references the next one twice: 2^40 objects when walked.
  std::string doubling = "xof 0302txt 0032 Frame F40 { }\n";
  for (int i = 39; i >= 0; --i)
    doubling += "Frame F" + std::to_string(i) + " { { F" + std::to_string(i + 1) + " } { F" + std::to_string(i + 1) + " } }\n";
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(doubling));
  // A chain of references deeper than any walk should go.
  std::string chain = "xof 0302txt 0032 Frame C0 { }\n";
  for (int i = 1; i < 5000; ++i) chain += "Frame C" + std::to_string(i) + " { { C" + std::to_string(i - 1) + " } }\n";
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(chain));
  // One large object referenced many times: every walk would read it each time.
  std::string big = "xof 0302txt 0032 FloatKeys Big { 200000; ";
  for (int i = 0; i < 200000; ++i) big += "1,";
  big += "; }\nFrame F {";
  for (int i = 0; i < 200; ++i) big += " { Big }";
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(big + " }"));
  EXPECT_EQ(S_OK, Enumerate(big.substr(0, big.size() - 180 * 8) + " }"));
  // Huge counts over little data, in both forms.
  const std::string hugeText = "xof 0302txt 0032 Mesh { 4294967295; 1.0; 2.0; }";
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(hugeText));
  EXPECT_EQ(D3DXFERR_PARSEERROR, Enumerate(TextToBinary(hugeText, false)));
  // Zero-size template instances in a huge array add nothing and take no time.
  EXPECT_EQ(S_OK, Enumerate("xof 0302txt 0032 template E { <11111111-2222-3333-4444-555555555555> } "
                            "template A { <11111111-2222-3333-4444-555555555556> DWORD n; array E e[n]; } A { 4294967295; }"));
  // A compressed file that claims a gigabyte from a few bytes is not believed.
  std::string bomb = "xof 0302tzip0032";
  const uint32_t iClaim = 1u << 30;
  bomb.append(reinterpret_cast<const char*>(&iClaim), 4);
  bomb += std::string("\x00\x80\x04\x00" "CK\x03\x00", 8);
  EXPECT_EQ(D3DXFERR_BADFILE, Enumerate(bomb));
  // Blanks deflate some 1 000 to 1, so a file of a few hundred kilobytes could still inflate to a
  // gigabyte: what a compressed file inflates to is bounded far below that, 64 MiB. Past the bound
  // it is refused before anything is inflated; below it, it is read.
  EXPECT_EQ(D3DXFERR_BADFILE, Enumerate(InflatingBlanks((size_t(64) << 20) + 32768)));
  EXPECT_EQ(S_OK, Enumerate(InflatingBlanks(size_t(8) << 20)));
}

TEST(XFileData, FilesAreOpenedByTheirWindowsNameInAnyCase) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(testing::TempDir()) / "xfile_names" / "Media";
  fs::create_directories(folder);
  {
    std::ofstream out(folder / "Model.X", std::ios::binary);
    out << ReadFixture("model.x");
  }
  ID3DXFile* pFile = MakeFileObject();
  ASSERT_NE(nullptr, pFile);
  const std::string sWindows = (folder.parent_path() / "media").string() + "\\model.x";
  ID3DXFileEnumObject* pEnum = nullptr;
  ASSERT_EQ(S_OK, pFile->CreateEnumObject(sWindows.c_str(), D3DXF_FILELOAD_FROMFILE, &pEnum));
  SIZE_T n = 0;
  pEnum->GetChildren(&n);
  EXPECT_EQ(3u, n);
  pEnum->Release();
  EXPECT_EQ(D3DXFERR_FILENOTFOUND,
            pFile->CreateEnumObject((folder.string() + "/absent.x").c_str(), D3DXF_FILELOAD_FROMFILE, &pEnum));
  EXPECT_EQ(D3DXFERR_BADVALUE, pFile->CreateEnumObject(nullptr, D3DXF_FILELOAD_FROMFILE, &pEnum));
  EXPECT_EQ(0u, pFile->Release());
  fs::remove_all(folder.parent_path());
}
