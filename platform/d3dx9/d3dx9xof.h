// The X file component of the D3DX 9 stand-in: templates, enumeration of the data objects of a
// file, and their data in the layout of their templates. Text, binary and MSZIP-compressed files
// with 32- or 64-bit floats are read.
#pragma once

#include <cstddef>

#include <d3d9.h>

#ifndef MAKE_DDHRESULT
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000L | (code)))
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003L)
#endif

typedef size_t SIZE_T;
typedef GUID* LPGUID;
typedef const void* LPCVOID;

// ---- result codes --------------------------------------------------------------------------
#define D3DXFERR_BADOBJECT MAKE_DDHRESULT(900)
#define D3DXFERR_BADVALUE MAKE_DDHRESULT(901)
#define D3DXFERR_BADTYPE MAKE_DDHRESULT(902)
#define D3DXFERR_NOTFOUND MAKE_DDHRESULT(903)
#define D3DXFERR_NOTDONEYET MAKE_DDHRESULT(904)
#define D3DXFERR_FILENOTFOUND MAKE_DDHRESULT(905)
#define D3DXFERR_RESOURCENOTFOUND MAKE_DDHRESULT(906)
#define D3DXFERR_BADRESOURCE MAKE_DDHRESULT(907)
#define D3DXFERR_BADFILETYPE MAKE_DDHRESULT(908)
#define D3DXFERR_BADFILEVERSION MAKE_DDHRESULT(909)
#define D3DXFERR_BADFILEFLOATSIZE MAKE_DDHRESULT(910)
#define D3DXFERR_BADFILE MAKE_DDHRESULT(911)
#define D3DXFERR_PARSEERROR MAKE_DDHRESULT(912)
#define D3DXFERR_BADARRAYSIZE MAKE_DDHRESULT(913)
#define D3DXFERR_BADDATAREFERENCE MAKE_DDHRESULT(914)
#define D3DXFERR_NOMOREOBJECTS MAKE_DDHRESULT(915)
#define D3DXFERR_NOMOREDATA MAKE_DDHRESULT(916)
#define D3DXFERR_BADCACHEFILE MAKE_DDHRESULT(917)

// Where CreateEnumObject finds the file: a path (LPCSTR) or a block in memory (D3DXF_FILELOADMEMORY).
typedef DWORD D3DXF_FILELOADOPTIONS;
#define D3DXF_FILELOAD_FROMFILE 0x00
#define D3DXF_FILELOAD_FROMRESOURCE 0x01
#define D3DXF_FILELOAD_FROMMEMORY 0x02

typedef struct _D3DXF_FILELOADMEMORY {
  LPCVOID lpMemory;
  SIZE_T dSize;
} D3DXF_FILELOADMEMORY;

struct ID3DXFile;
struct ID3DXFileEnumObject;
struct ID3DXFileData;

// One data object: its template (GetType), optional name and GUID, its data in the layout of
// the template (Lock), and the objects inside it, where a child given by reference is the
// object it names (IsReference is TRUE for it).
struct ID3DXFileData {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetEnum(ID3DXFileEnumObject** enumObject) = 0;
  // With a null buffer the size in bytes, terminating zero included, is written (0 when the
  // object has no name); otherwise the buffer must hold that many bytes.
  virtual HRESULT GetName(LPSTR name, SIZE_T* size) = 0;
  virtual HRESULT GetId(LPGUID id) = 0;
  // Members in template order, packed: integers and floats at the size the template declares,
  // nested templates and arrays inline, strings as zero-terminated text in place.
  virtual HRESULT Lock(SIZE_T* size, const void** data) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetType(GUID* type) = 0;
  virtual BOOL IsReference() = 0;
  virtual HRESULT GetChildren(SIZE_T* count) = 0;
  virtual HRESULT GetChild(SIZE_T index, ID3DXFileData** child) = 0;

protected:
  virtual ~ID3DXFileData() {}
};

// The top-level data objects of one file, parsed in full when the enumerator is made.
struct ID3DXFileEnumObject {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetFile(ID3DXFile** file) = 0;
  virtual HRESULT GetChildren(SIZE_T* count) = 0;
  virtual HRESULT GetChild(SIZE_T index, ID3DXFileData** child) = 0;
  virtual HRESULT GetDataObjectById(const GUID& id, ID3DXFileData** object) = 0;
  virtual HRESULT GetDataObjectByName(LPCSTR name, ID3DXFileData** object) = 0;

protected:
  virtual ~ID3DXFileEnumObject() {}
};

// Holds the registered templates; every file enumerated through it may use them.
struct ID3DXFile {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // source: an LPCSTR path or a D3DXF_FILELOADMEMORY, as the options say.
  virtual HRESULT CreateEnumObject(LPCVOID source, D3DXF_FILELOADOPTIONS options,
                                   ID3DXFileEnumObject** enumObject) = 0;
  // An X file (header included) holding template definitions, of any encoding.
  virtual HRESULT RegisterTemplates(LPCVOID data, SIZE_T size) = 0;
  virtual HRESULT RegisterEnumTemplates(ID3DXFileEnumObject* enumObject) = 0;

protected:
  virtual ~ID3DXFile() {}
};

HRESULT WINAPI D3DXFileCreate(ID3DXFile** file);

// ---- the standard template sets --------------------------------------------------------------
// The retained-mode templates, binary encoded ("xof 0302bin 0064"); built once by our encoder
// from their definitions.
const unsigned char* D3DXStandardTemplatesBinary();
#define D3DRM_XTEMPLATES (D3DXStandardTemplatesBinary())
#define D3DRM_XTEMPLATE_BYTES 3278

// The skinning and extension templates as text; the lengths leave out the terminating zero.
extern const char XSKINEXP_TEMPLATES[];
extern const char XEXTENSIONS_TEMPLATES[];

// ---- template GUIDs ---------------------------------------------------------------------------
#define VELA_XGUID(d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  GUID { d1, d2, d3, { b0, b1, b2, b3, b4, b5, b6, b7 } }

// Retained-mode set.
static const GUID TID_D3DRMHeader = VELA_XGUID(0x3D82AB43, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMVector = VELA_XGUID(0x3D82AB5E, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMCoords2d = VELA_XGUID(0xF6F23F44, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMatrix4x4 = VELA_XGUID(0xF6F23F45, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMColorRGBA = VELA_XGUID(0x35FF44E0, 0x6C7C, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMColorRGB = VELA_XGUID(0xD3E16E81, 0x7835, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMIndexedColor = VELA_XGUID(0x1630B820, 0x7842, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMaterial = VELA_XGUID(0x3D82AB4D, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMTextureFilename = VELA_XGUID(0xA42790E1, 0x7810, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMeshFace = VELA_XGUID(0x3D82AB5F, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMMeshTextureCoords = VELA_XGUID(0xF6F23F40, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMeshMaterialList = VELA_XGUID(0xF6F23F42, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMeshNormals = VELA_XGUID(0xF6F23F43, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMeshVertexColors = VELA_XGUID(0x1630B821, 0x7842, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMMesh = VELA_XGUID(0x3D82AB44, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMFrameTransformMatrix = VELA_XGUID(0xF6F23F41, 0x7686, 0x11CF, 0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3);
static const GUID TID_D3DRMFrame = VELA_XGUID(0x3D82AB46, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMAnimation = VELA_XGUID(0x3D82AB4F, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);
static const GUID TID_D3DRMAnimationSet = VELA_XGUID(0x3D82AB50, 0x62DA, 0x11CF, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33);

// Skinning set.
static const GUID DXFILEOBJ_XSkinMeshHeader = VELA_XGUID(0x3CF169CE, 0xFF7C, 0x44AB, 0x93, 0xC0, 0xF7, 0x8F, 0x62, 0xD1, 0x72, 0xE2);
static const GUID DXFILEOBJ_VertexDuplicationIndices = VELA_XGUID(0xB8D65549, 0xD7C9, 0x4995, 0x89, 0xCF, 0x53, 0xA9, 0xA8, 0xB0, 0x31, 0xE3);
static const GUID DXFILEOBJ_FaceAdjacency = VELA_XGUID(0xA64C844A, 0xE282, 0x4756, 0x8B, 0x80, 0x25, 0x0C, 0xDE, 0x04, 0x39, 0x8C);
static const GUID DXFILEOBJ_SkinWeights = VELA_XGUID(0x6F0D123B, 0xBAD2, 0x4167, 0xA0, 0xD0, 0x80, 0x22, 0x4F, 0x25, 0xFA, 0xBB);

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
