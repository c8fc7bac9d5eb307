// Regions of interest: the shared rectangles, their drawing and the packed
// coordinate conversions.
#include <cstdio>
#include <cstring>

#include "Relay.h"
#include "Texts.h"

using namespace gzx;

namespace {

// Accepts 1 to 99. Any other value gets a system-modal box that names the value and that range,
// and false is returned, so callers index the shared roi table only within 1..99.
bool ValidRoi(int roi, const char* caption) {
  if (roi >= 1 && roi <= 99) return true;
  char message[128];
  std::snprintf(message, sizeof message, text::kInvalidRoi, roi, 1, 99);
  ShowBox(GetFocus(), message, caption, MB_SYSTEMMODAL);
  return false;
}

int Pack(float x, float y) {
  const auto low = static_cast<unsigned>(SaturatedInt(x * 10000.0f)) & 0xFFFFu;
  const auto high = static_cast<unsigned>(SaturatedInt(y * 10000.0f)) << 16;
  return static_cast<int>(high | low);
}

}  // namespace

// The rectangle is handed to GZX_SendCommand rather than written here, and roi is not checked, so
// the result is 1 whatever happens.
extern "C" int GZX_SetROI_RealRect(int roi, GZX_RealRect r) {
  GZX_SendCommand(text::kSetRoiCommand, roi, r.left, r.top, r.right, r.bottom);
  return 1;
}

extern "C" int GZX_SetROI_RealRect_PRIVATE(int roi, GZX_RealRect r) {
  if (!ValidRoi(roi, text::kSetRoiCaption)) return -998;
  Shared().roi[roi] = r;
  // The rectangle is stored before the broadcast, so a receiver reading roi[roi] sees the new one.
  // The message carries the event in the high 16 bits and the roi in the low 16 (roi 7 adds 7).
  GZX_DistributeMessages((GZX_MSG_ROIChanged << 16) + roi, 0);
  return 1;
}

extern "C" int GZX_GetROI_RealRect(int roi, GZX_RealRect* out) {
  if (!ValidRoi(roi, text::kGetRoiCaption)) return -998;
  *out = Shared().roi[roi];
  return 1;
}

extern "C" int GZX_SetROI_isoEccentric(int value) {
  GZX_SendCommand(text::kIsoEccentricCommand, value);
  return 1;
}

// The text never grows past the maximum length, the empty text included:
// the caller sized `out` for it.
extern "C" int GZX_ROI_MakeHitListString_EDR(const GZX_EyeDataRecord* record, char* out,
                                             int maximumLength, int truncationMark,
                                             const char* emptyText) {
  if (!record) return 0;
  if (!out || !emptyText) {
    ShowBox(GetFocus(), text::kHitListNull, text::kHitListCaption, MB_SYSTEMMODAL);
    return 0;
  }
  out[0] = '\0';
  size_t written = 0;
  // The shared length can hold any value, so it is read back within 0..100 before it bounds the
  // loop over roiHitList.
  const int n = ClampCount(record->roiHitListLength, 100);
  int count = 0;
  for (int i = 0; i < n; ++i) {
    char piece[520];
    std::snprintf(piece, sizeof piece, "%s%d", i == 0 ? "" : ",", record->roiHitList[i]);
    const int length = static_cast<int>(std::strlen(piece));
    // count sums every piece with its comma, including the piece that ends the loop, so the return
    // value can exceed what was written. With maximumLength 4 and the list 12,5 and a mark, "12"
    // (count 2) is copied. ",5" then reaches count 4, so "12+" is written and 4 is returned.
    count += length;
    if (truncationMark && count >= maximumLength) {
      if (static_cast<long long>(written) + 1 <= maximumLength) {
        out[written++] = '+';
        out[written] = '\0';
      }
      break;
    }
    // Without a mark, a piece is kept while count stays at or below maximumLength, and its
    // terminator then lands at out[maximumLength]. The buffer therefore needs maximumLength + 1
    // bytes.
    if (!truncationMark && count > maximumLength) break;
    const size_t take = length > 512 ? 512 : static_cast<size_t>(length);
    std::memcpy(out + written, piece, take);
    written += take;
    out[written] = '\0';
  }
  // count stays 0 only when the clamped length is 0. The empty text is then cut to maximumLength
  // characters plus its terminator.
  if (count == 0 && maximumLength > 0) {
    const size_t take = strnlen(emptyText, static_cast<size_t>(maximumLength));
    std::memcpy(out, emptyText, take);
    out[take] = '\0';
  }
  return count;
}

extern "C" int GZX_ROI_MakeHitListString(int eye, char* out, int maximumLength, int truncationMark,
                                         const char* emptyText) {
  return GZX_ROI_MakeHitListString_EDR(&Eye(eye), out, maximumLength, truncationMark, emptyText);
}

extern "C" int GZX_drawROI(HWND window, int highlighted) {
  const HDC dc = GetDC(window);
  RECT client{};
  GetClientRect(window, &client);
  // COLORREF is 0x00BBGGRR, so 0x0000FF is red and 0xFF0000 is blue. A null brush draws outlines
  // only.
  const HPEN red = CreatePen(PS_SOLID, 1, 0x0000FF);
  const HPEN blue = CreatePen(PS_SOLID, 1, 0xFF0000);
  const HGDIOBJ oldPen = SelectObject(dc, blue);
  const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // Each fraction is scaled by the client's right and bottom, which are its width and height
  // because a client rectangle starts at 0,0.
  const auto w = static_cast<float>(client.right);
  const auto h = static_cast<float>(client.bottom);
  for (int roi = 1; roi <= 99; ++roi) {
    const GZX_RealRect r = Shared().roi[roi];
    SelectObject(dc, roi == highlighted ? red : blue);
    Rectangle(dc, SaturatedInt(w * r.left), SaturatedInt(h * r.top), SaturatedInt(w * r.right),
              SaturatedInt(h * r.bottom));
  }
  // The old pen and brush are selected back before the pens are deleted, so neither pen is still
  // selected in the device context when it goes.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(red);
  DeleteObject(blue);
  ReleaseDC(window, dc);
  return 1;
}

extern "C" int GZX_DisplayROI_InCode(HWND window, int code) {
  char digits[] = "0123456789";
  // Bit i of code keeps digit i and a clear bit shows an underscore: code 5 gives "0_2_______".
  for (int i = 0; i < 10; ++i)
    if (!(static_cast<unsigned>(code) & (1u << i))) digits[i] = '_';
  SetWindowTextA(window, digits);
  return 1;
}

// The second rectangle is drawn inset by the same amount on every side, using the context's
// current pen and brush.
extern "C" int GZX_RectFrame(HDC dc, int left, int top, int right, int bottom, int inset) {
  Rectangle(dc, left, top, right, bottom);
  Rectangle(dc, left + inset, top + inset, right - inset, bottom - inset);
  return 1;
}

extern "C" int GZX_EllipseFrame(HDC dc, int left, int top, int right, int bottom, int inset) {
  Ellipse(dc, left, top, right, bottom);
  Ellipse(dc, left + inset, top + inset, right - inset, bottom - inset);
  return 1;
}

extern "C" int GZX_LParam2RealPoint(unsigned packed, GZX_RealPoint* out) {
  out->x = static_cast<float>(packed & 0xFFFF) / 10000.0f;
  out->y = static_cast<float>(packed >> 16) / 10000.0f;
  return 1;
}

extern "C" int GZX_RealPoint2LParam(float x, float y, int* packed) {
  *packed = Pack(x, y);
  return 1;
}

// The fractions are multiplied by rect.right and rect.bottom, so a packed 0.5 in a rect with right
// 640 gives x 320.
extern "C" int GZX_LParam2RectPoint(unsigned packed, RECT rect, POINT* out) {
  GZX_RealPoint p;
  GZX_LParam2RealPoint(packed, &p);
  out->x = SaturatedInt(p.x * static_cast<float>(rect.right));
  out->y = SaturatedInt(p.y * static_cast<float>(rect.bottom));
  return 1;
}

extern "C" int GZX_RectPoint2LParam(POINT point, RECT rect, int* packed) {
  // Dividing by width and height undoes GZX_LParam2RectPoint only for a rect that starts at 0,0.
  // For example, (320, 240) in 640 by 480 packs as (0.5, 0.5).
  const auto x = static_cast<float>(point.x) / static_cast<float>(rect.right - rect.left);
  const auto y = static_cast<float>(point.y) / static_cast<float>(rect.bottom - rect.top);
  *packed = Pack(x, y);
  return 1;
}

// For example, a left of 0.25 in a window whose right is 800 becomes 200.
extern "C" int GZX_RealRect2WindowRECT(GZX_RealRect r, RECT window, RECT* out) {
  const auto w = static_cast<float>(window.right);
  const auto h = static_cast<float>(window.bottom);
  *out = RECT{SaturatedInt(r.left * w), SaturatedInt(r.top * h), SaturatedInt(r.right * w),
              SaturatedInt(r.bottom * h)};
  return 1;
}

extern "C" int GZX_WindowRECT2RealRect(RECT r, RECT window, GZX_RealRect* out) {
  const auto w = static_cast<float>(window.right);
  const auto h = static_cast<float>(window.bottom);
  *out = GZX_RealRect{static_cast<float>(r.left) / w, static_cast<float>(r.top) / h,
                      static_cast<float>(r.right) / w, static_cast<float>(r.bottom) / h};
  return 1;
}
