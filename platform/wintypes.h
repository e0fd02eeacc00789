// SPDX-License-Identifier: GPL-3.0-or-later
// Basic types of the Windows face: integer widths, handles, rectangles and the word helpers.
#pragma once

#include <cstdint>
#include <functional>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;
using LRESULT = std::int32_t;
using ATOM = WORD;
using COLORREF = DWORD;

inline constexpr BOOL FALSE = 0;
inline constexpr BOOL TRUE = 1;

constexpr WORD LOWORD(DWORD value) { return WORD(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD value) { return WORD((value >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(WORD low, WORD high) { return LPARAM(DWORD(low) | (DWORD(high) << 16)); }

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct POINT {
    int x = 0;
    int y = 0;
};

// A handle is a small number that the stand-in hands out; 0 is the null handle. Each kind of
// handle is its own type, so a brush cannot be passed where a window is expected.
template <class Tag>
struct Handle {
    std::uint32_t id = 0;

    constexpr Handle() = default;
    constexpr explicit Handle(std::uint32_t value) : id(value) {}
    constexpr explicit operator bool() const { return id != 0; }
    friend constexpr bool operator==(Handle, Handle) = default;
};

using HWND = Handle<struct WindowTag>;
using HINSTANCE = Handle<struct InstanceTag>;
using HBRUSH = Handle<struct BrushTag>;
using HCURSOR = Handle<struct CursorTag>;
using HICON = Handle<struct IconTag>;
using HDC = Handle<struct DeviceContextTag>;
using HLOCAL = Handle<struct LocalMemoryTag>;

template <class Tag>
struct std::hash<Handle<Tag>> {
    std::size_t operator()(Handle<Tag> h) const noexcept { return std::hash<std::uint32_t>()(h.id); }
};
