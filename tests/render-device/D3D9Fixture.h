// A window of the Windows stand-in and an IDirect3D9 object for tests of the Direct3D 9 stand-in,
// with helpers for devices and presented frames. TearDown releases everything and puts the
// adapter simulation back to its defaults.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "d3d9.h"
#include "d3d9sim.h"
#include "windows.h"

struct SFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // top row first

  std::array<int, 4> At(int x, int y) const {
    const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

// Expects the pixel's red, green and blue within `tolerance` of the given values.
#define EXPECT_PIXEL(frame, x, y, r, g, b, tolerance)                                           \
  do {                                                                                           \
    const std::array<int, 4> p_ = (frame).At(x, y);                                              \
    EXPECT_NEAR(r, p_[0], tolerance) << "red at (" << (x) << ", " << (y) << ")";                 \
    EXPECT_NEAR(g, p_[1], tolerance) << "green at (" << (x) << ", " << (y) << ")";               \
    EXPECT_NEAR(b, p_[2], tolerance) << "blue at (" << (x) << ", " << (y) << ")";                \
  } while (0)

class D3D9Fixture : public ::testing::Test {
protected:
  static constexpr int kClientWidth = 64;
  static constexpr int kClientHeight = 48;
  static constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU;

  void SetUp() override {
    m_hWindow = MakeWindow(kClientWidth, kClientHeight);
    ASSERT_NE(nullptr, m_hWindow);
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(nullptr, m_pD3D);
  }

  void TearDown() override {
    if (m_pDevice) m_pDevice->Release();
    if (m_pD3D) m_pD3D->Release();
    for (HWND window : m_Windows) DestroyWindow(window);
    d3d9sim::ResetAdapter();
  }

  // A hidden window with the given client size, destroyed in TearDown.
  HWND MakeWindow(int clientWidth, int clientHeight) {
    static const ATOM atom = [] {
      WNDCLASSEXA windowClass = {};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return DefWindowProcA(window, message, wParam, lParam);
      };
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "D3D9FixtureWindow";
      return RegisterClassExA(&windowClass);
    }();
    if (atom == 0) return nullptr;
    RECT rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRect(&rect, kWindowStyle, FALSE);
    HWND window = CreateWindowExA(0, "D3D9FixtureWindow", "D3D9 test", kWindowStyle, 0, 0, rect.right - rect.left,
                                  rect.bottom - rect.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window) m_Windows.push_back(window);
    return window;
  }

  // Windowed parameters on the fixture window; size 0 takes the client size.
  D3DPRESENT_PARAMETERS Windowed(D3DFORMAT colour = D3DFMT_X8R8G8B8, D3DFORMAT depth = D3DFMT_D24S8,
                                 UINT width = 0, UINT height = 0) const {
    D3DPRESENT_PARAMETERS pp = {};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = colour;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = m_hWindow;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
    pp.AutoDepthStencilFormat = depth;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
  }

  HRESULT Create(D3DPRESENT_PARAMETERS* pp, IDirect3DDevice9** device,
                 DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DDEVTYPE type = D3DDEVTYPE_HAL) {
    return m_pD3D->CreateDevice(D3DADAPTER_DEFAULT, type, m_hWindow, flags, pp, device);
  }

  // Creates m_pDevice; fails the test when that does not work.
  void CreateDevice(D3DPRESENT_PARAMETERS pp) {
    ASSERT_EQ(D3D_OK, Create(&pp, &m_pDevice));
    ASSERT_NE(nullptr, m_pDevice);
  }

  // Presents m_pDevice's back buffer with capturing on and returns what was captured.
  SFrame PresentFrame() {
    SFrame frame;
    d3d9sim::CapturePresentedFrames(true);
    EXPECT_EQ(D3D_OK, m_pDevice->Present(nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(d3d9sim::GetPresentedFrame(&frame.width, &frame.height, &frame.rgba));
    return frame;
  }

  HWND m_hWindow = nullptr;
  IDirect3D9* m_pD3D = nullptr;
  IDirect3DDevice9* m_pDevice = nullptr;  // released in TearDown

private:
  std::vector<HWND> m_Windows;
};
