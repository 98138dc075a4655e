// SPDX-License-Identifier: GPL-3.0-or-later
// The basic types of the windowing layer: integers of fixed width, handles, points and
// rectangles, and the word-packing helpers that messages use.
//
// Handles are opaque pointers. A window handle is a serial number that is never reused, so a
// handle of a destroyed window stays harmless: every operation on it fails.
#pragma once

#include <cstdint>

namespace tono::platform {

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using LONG = int32_t;
using ATOM = uint16_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using SIZE_T = uintptr_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using LPSTR = char*;
using LPCSTR = const char*;
// A colour as 0x00BBGGRR: red in the low byte.
using COLORREF = DWORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct WindowHandle;
struct InstanceHandle;
struct MenuHandle;
struct IconHandle;
struct CursorHandle;
struct GdiObject;
struct DeviceContext;
struct KernelObject;

using HWND = WindowHandle*;
using HINSTANCE = InstanceHandle*;
using HMENU = MenuHandle*;
using HICON = IconHandle*;
using HCURSOR = CursorHandle*;
// Pens and brushes are both drawing objects; SelectObject and DeleteObject take either.
using HGDIOBJ = GdiObject*;
using HPEN = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HDC = DeviceContext*;
// A thread handle.
using HANDLE = KernelObject*;

struct POINT {
  LONG x = 0;
  LONG y = 0;
};

// Right and bottom are exclusive: a client rectangle is (0, 0, width, height).
struct RECT {
  LONG left = 0;
  LONG top = 0;
  LONG right = 0;
  LONG bottom = 0;
};

inline WORD LOWORD(UINT_PTR value) {
  return static_cast<WORD>(value & 0xFFFFu);
}
inline WORD HIWORD(UINT_PTR value) {
  return static_cast<WORD>((value >> 16) & 0xFFFFu);
}
inline WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// The 32-bit packing of two words, zero-extended (never sign-extended) into an LPARAM.
inline LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Mouse positions travel as signed 16-bit x (low word) and y (high word) of lParam.
inline int GET_X_LPARAM(LPARAM lParam) {
  return static_cast<int16_t>(LOWORD(static_cast<UINT_PTR>(lParam)));
}
inline int GET_Y_LPARAM(LPARAM lParam) {
  return static_cast<int16_t>(HIWORD(static_cast<UINT_PTR>(lParam)));
}

// A resource named by number: window classes and the loaders take a text pointer that is
// either a real name or a small number in disguise (below 0x10000).
inline LPCSTR MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
  return reinterpret_cast<uintptr_t>(name) < 0x10000u;
}

}  // namespace tono::platform
