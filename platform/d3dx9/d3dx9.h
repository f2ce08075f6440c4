// The part of the D3DX 9 utility library that the engine uses: image files, fonts and sprites.
// Pictures are read by picture*.cpp (JPEG on libjpeg-turbo, PNG on libspng, BMP and TGA our own);
// fonts are drawn with FreeType/fontconfig, everything through the Direct3D 9 stand-in.
#pragma once

#include <d3d9.h>
#include "d3dx9xof.h"

#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000L | (code)))
#define D3DXERR_INVALIDDATA MAKE_DDHRESULT(2905)

#define D3DX_DEFAULT ((UINT)-1)
#define D3DX_FILTER_NONE 1
#define D3DX_FILTER_POINT 2
#define D3DX_FILTER_LINEAR 3
#define D3DX_FILTER_TRIANGLE 4
#define D3DX_FILTER_BOX 5

typedef struct _D3DXVECTOR3 {
  float x;
  float y;
  float z;
} D3DXVECTOR3;

typedef struct _D3DXMATRIX {
  float m[4][4];
} D3DXMATRIX;

typedef struct tagPALETTEENTRY {
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY;

// ---- image files ---------------------------------------------------------------------------
typedef enum _D3DXIMAGE_FILEFORMAT {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
  D3DXIFF_FORCE_DWORD = 0x7fffffff
} D3DXIMAGE_FILEFORMAT;

typedef struct _D3DXIMAGE_INFO {
  UINT Width;
  UINT Height;
  UINT Depth;
  UINT MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
} D3DXIMAGE_INFO;

// Width, height and the format the image would load as, without decoding the pixels.
HRESULT WINAPI D3DXGetImageInfoFromFileA(LPCSTR srcFile, D3DXIMAGE_INFO* srcInfo);
// Adjusts size, level count and format in place to what the device can create.
HRESULT WINAPI D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height, UINT* numMipLevels,
                                            DWORD usage, D3DFORMAT* format, D3DPOOL pool);
// Decodes the file and scales it into the destination rectangle (the whole surface when null).
HRESULT WINAPI D3DXLoadSurfaceFromFileA(IDirect3DSurface9* destSurface, const PALETTEENTRY* destPalette,
                                        const RECT* destRect, LPCSTR srcFile, const RECT* srcRect, DWORD filter,
                                        D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo);

// ---- sprites -------------------------------------------------------------------------------
#define D3DXSPRITE_DONOTSAVESTATE 0x00000001
#define D3DXSPRITE_DONOTMODIFY_RENDERSTATE 0x00000002
#define D3DXSPRITE_OBJECTSPACE 0x00000004
#define D3DXSPRITE_BILLBOARD 0x00000008
#define D3DXSPRITE_ALPHABLEND 0x00000010
#define D3DXSPRITE_SORT_TEXTURE 0x00000020
#define D3DXSPRITE_SORT_DEPTH_FRONTTOBACK 0x00000040
#define D3DXSPRITE_SORT_DEPTH_BACKTOFRONT 0x00000080

struct ID3DXSprite {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT Begin(DWORD flags) = 0;
  virtual HRESULT SetWorldViewLH(const D3DXMATRIX* world, const D3DXMATRIX* view) = 0;
  // Queues the texture's source rectangle (all of it when null) so that the point `center` of it
  // lands on `position`, in pixels, tinted by the colour.
  virtual HRESULT Draw(IDirect3DTexture9* texture, const RECT* srcRect, const D3DXVECTOR3* center,
                       const D3DXVECTOR3* position, D3DCOLOR color) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

protected:
  virtual ~ID3DXSprite() {}
};

HRESULT WINAPI D3DXCreateSprite(IDirect3DDevice9* device, ID3DXSprite** sprite);

// ---- fonts ---------------------------------------------------------------------------------
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_NOCLIP 0x00000100
#define DT_CALCRECT 0x00000400

#define FW_NORMAL 400
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

struct ID3DXFont {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Draws count characters (all up to the terminator when -1) in the rectangle; returns the
  // height of the text drawn, 0 on failure. With DT_CALCRECT nothing is drawn and the rectangle
  // receives the text's bounds.
  virtual INT DrawTextA(ID3DXSprite* sprite, LPCSTR string, INT count, LPRECT rect, DWORD format,
                        D3DCOLOR color) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;

protected:
  virtual ~ID3DXFont() {}
};

HRESULT WINAPI D3DXCreateFontA(IDirect3DDevice9* device, INT height, UINT width, UINT weight, UINT mipLevels,
                               BOOL italic, DWORD charSet, DWORD outputPrecision, DWORD quality,
                               DWORD pitchAndFamily, LPCSTR faceName, ID3DXFont** font);

// ---- shaders -------------------------------------------------------------------------------
// HLSL of the profiles "vs_2_0" and "ps_2_0", compiled to the code CreateVertexShader and
// CreatePixelShader take (GLSL with its maps, see shader_code.h). Compiled code is kept in a disk
// cache (shader_cache.h), so a shader compiles once, not at every start.

typedef struct _D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
} D3DXMACRO;

// Include handlers of the caller's own are not taken: pass null, and #include "file" is found
// beside the file that includes it.
struct ID3DXInclude;
typedef ID3DXInclude* LPD3DXINCLUDE;

struct ID3DXBuffer {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual LPVOID GetBufferPointer() = 0;
  virtual DWORD GetBufferSize() = 0;

protected:
  virtual ~ID3DXBuffer() {}
};
typedef ID3DXBuffer* LPD3DXBUFFER;

// A constant by name.
typedef LPCSTR D3DXHANDLE;

// The constants of compiled code.
struct ID3DXConstantTable {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Writes the matrix into the device's constant registers of the code's stage that hold the
  // named matrix constant (its first element when it is an array), laid out as Direct3D does: a
  // register per column, or per row for `row_major`, so that mul(v, M) in the shader is v times
  // the matrix as it reads here. D3DERR_INVALIDCALL for a null device or matrix, or a name that
  // is not a matrix constant of the code.
  virtual HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrix) = 0;

protected:
  virtual ~ID3DXConstantTable() {}
};
typedef ID3DXConstantTable* LPD3DXCONSTANTTABLE;

// Compiles the function of the file for the profile. The code buffer receives the code, the error
// buffer (when not null) the compiler's messages as text, one "file(line): error: ..." line per
// problem, and the constant table the constants of the code. A file that cannot be read gives
// D3DERR_NOTFOUND, code that does not compile E_FAIL; both with messages in the error buffer.
HRESULT WINAPI D3DXCompileShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                                          LPCSTR functionName, LPCSTR profile, DWORD flags, LPD3DXBUFFER* shader,
                                          LPD3DXBUFFER* errorMsgs, ID3DXConstantTable** constantTable);
