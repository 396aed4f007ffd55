// SPDX-License-Identifier: MIT
// Conformance of the GDI objects: stock objects, solid brushes, fonts, GetObjectA, DeleteObject,
// and the background colour of a drawing context.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/hostcalls.h"
#include "platform/gdi32/dc.h"
#include "windows.h"

namespace {

// Checks through the public calls what a GDI handle promises: what it describes, how long it
// lives, and which calls refuse it. Most tests create or fetch an object, read its description
// back with GetObjectA or FontWeight, delete it and look again. Planned host failures are state
// shared by the whole process, so they are reset before and after each test, and a failure left
// over from one cannot reach the next. Where the last error matters, a marker value is set first,
// to show whether the call changed it.
class Gdi : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetHostCalls(); }
  void TearDown() override { platform::ResetHostCalls(); }
};

// Sets a negative height, italics and a face name, values that differ from zero, so that a field
// lost in a copy would show.
LOGFONTA SampleFont(LONG weight) {
  LOGFONTA f{};
  f.lfHeight = -11;
  f.lfWeight = weight;
  f.lfItalic = 1;
  f.lfCharSet = ANSI_CHARSET;
  std::strcpy(f.lfFaceName, "MS Sans Serif");
  return f;
}

// DeleteObject reports success for a stock brush but removes nothing, so the description is read
// only after the delete.
TEST_F(Gdi, StockBrushesDescribeTheirColourAndSurviveDeletion) {
  struct Case {
    int index;
    UINT style;
    COLORREF color;
  } cases[] = {
      {WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255)}, {LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192)},
      {GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128)},  {DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64)},
      {BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0)},       {NULL_BRUSH, BS_NULL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    HGDIOBJ brush = GetStockObject(c.index);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(GetStockObject(c.index), brush) << "a stock object keeps its handle";
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectA(brush, sizeof lb, &lb), static_cast<int>(sizeof lb)) << "still usable after DeleteObject";
    EXPECT_EQ(lb.lbStyle, c.style);
    // The colour is compared only for solid brushes, as a null brush paints nothing and its colour
    // has no meaning.
    if (c.style == BS_SOLID) {
      EXPECT_EQ(lb.lbColor, c.color);
    }
  }
  // Both names stand for the same stock index, so they must give the same handle.
  EXPECT_EQ(GetStockObject(HOLLOW_BRUSH), GetStockObject(NULL_BRUSH));
  EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(BLACK_BRUSH));
}

TEST_F(Gdi, StockFonts) {
  for (int index : {SYSTEM_FONT, DEFAULT_GUI_FONT}) {
    SCOPED_TRACE(index);
    HGDIOBJ font = GetStockObject(index);
    ASSERT_NE(font, nullptr);
    LOGFONTA lf{};
    // 60 is the size of LOGFONTA: five 4-byte numbers, eight single bytes and a face name of 32
    // bytes, 20 + 8 + 32.
    ASSERT_EQ(GetObjectA(font, sizeof lf, &lf), 60);
    EXPECT_NE(lf.lfFaceName[0], 0);
    EXPECT_EQ(platform::FontWeight(static_cast<HFONT>(font)), lf.lfWeight);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GetObjectA(font, sizeof lf, &lf), 60);
  }
  EXPECT_NE(GetStockObject(SYSTEM_FONT), GetStockObject(DEFAULT_GUI_FONT));
}

// The indexes are a negative one, one in the gap between the pens and the fonts, and one beyond
// the last stock object.
TEST_F(Gdi, UnknownStockIndexGivesNull) {
  for (int index : {-1, 9, 400}) EXPECT_EQ(GetStockObject(index), nullptr) << index;
}

TEST_F(Gdi, SolidBrushLivesUntilDeleted) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  ASSERT_NE(brush, nullptr);
  LOGBRUSH lb{};
  EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbStyle, static_cast<UINT>(BS_SOLID));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));

  SetLastError(0xdeadbeef);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  // The marker is set again, but only the FALSE result is checked for the second delete.
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteObject(brush)) << "a deleted brush is an unknown handle";
  EXPECT_EQ(GetObjectA(brush, sizeof lb, &lb), 0);
}

// Mixes brushes, fonts, a drawing context and stock objects, since they all draw on one set of
// handle values. A deletion in the middle gives the table a chance to reuse a value.
TEST_F(Gdi, LiveHandlesAreNeverHandedOutTwice) {
  HBRUSH a = CreateSolidBrush(0);
  // A null description must give a null handle; the later objects then have to come out distinct
  // in spite of the failed call.
  HFONT f = CreateFontIndirectA(nullptr);
  LOGFONTA lf = SampleFont(FW_BOLD);
  HFONT b = CreateFontIndirectA(&lf);
  ASSERT_TRUE(DeleteObject(a));
  // Created after the first brush is gone. It is compared with the objects that are still live and
  // not with the deleted one, since the promise covers live handles only.
  HBRUSH c = CreateSolidBrush(0);
  HDC dc = platform::CreateDrawingContext();
  EXPECT_EQ(f, nullptr);
  EXPECT_NE(static_cast<void*>(b), static_cast<void*>(c));
  EXPECT_NE(static_cast<void*>(dc), static_cast<void*>(b));
  EXPECT_NE(static_cast<void*>(dc), static_cast<void*>(c));
  // Goes one past SYSTEM_FIXED_FONT, so that DEFAULT_GUI_FONT, index 17, is covered too. Indexes
  // without a stock object give null, which also differs from the live handles.
  for (int i = 0; i <= SYSTEM_FIXED_FONT + 1; ++i) {
    EXPECT_NE(GetStockObject(i), static_cast<void*>(c));
    EXPECT_NE(GetStockObject(i), static_cast<void*>(b));
  }
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_TRUE(DeleteObject(c));
  // A drawing context is given back by its own call, because DeleteObject refuses it.
  platform::ReleaseDrawingContext(dc);
}

TEST_F(Gdi, CreationFailsWhenTheHostRefuses) {
  // Plans a failure for the next brush creation only, so the same request works when it is
  // repeated.
  platform::FailNthCall(platform::HC_BRUSH, 1);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(CreateSolidBrush(RGB(9, 9, 9)), nullptr);
  EXPECT_NE(GetLastError(), 0xdeadbeefu);
  HBRUSH next = CreateSolidBrush(RGB(9, 9, 9));
  EXPECT_NE(next, nullptr) << "only the planned call fails";
  DeleteObject(next);

  LOGFONTA lf = SampleFont(FW_NORMAL);
  // Fonts have a host call kind of their own, so their failure is planned apart from that of the
  // brushes.
  platform::FailNthCall(platform::HC_FONT, 1);
  EXPECT_EQ(CreateFontIndirectA(&lf), nullptr);
  HFONT font = CreateFontIndirectA(&lf);
  EXPECT_NE(font, nullptr);
  DeleteObject(font);
}

// The font keeps its own copy of the description: neither a change to the caller's structure nor a
// second font made from the description read back may alter it.
TEST_F(Gdi, FontCopiesItsDescription) {
  LOGFONTA in = SampleFont(FW_BOLD);
  HFONT font = CreateFontIndirectA(&in);
  ASSERT_NE(font, nullptr);
  in.lfWeight = 1;  // changing the caller's copy afterwards does not change the font
  LOGFONTA out{};
  ASSERT_EQ(GetObjectA(font, sizeof out, &out), 60);
  EXPECT_EQ(out.lfWeight, FW_BOLD);
  EXPECT_EQ(out.lfHeight, -11);
  EXPECT_EQ(out.lfItalic, 1);
  EXPECT_STREQ(out.lfFaceName, "MS Sans Serif");
  EXPECT_EQ(platform::FontWeight(font), FW_BOLD);

  // The weight swap a dialog does: read, change one field, create a copy.
  out.lfWeight = FW_NORMAL;
  HFONT normal = CreateFontIndirectA(&out);
  EXPECT_EQ(platform::FontWeight(normal), FW_NORMAL);
  EXPECT_EQ(platform::FontWeight(font), FW_BOLD);
  EXPECT_TRUE(DeleteObject(normal));
  EXPECT_TRUE(DeleteObject(font));
  // A deleted font is an unknown handle, for which the weight is 0.
  EXPECT_EQ(platform::FontWeight(font), 0);
}

// Tries the exact size, one byte less, more than enough and zero. A size that is too small must
// give 0, and a larger one must not lead to more than the description being written.
TEST_F(Gdi, GetObjectBufferSizes) {
  LOGFONTA lf = SampleFont(FW_NORMAL);
  HFONT font = CreateFontIndirectA(&lf);
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  unsigned char buffer[128];
  struct Case {
    HGDIOBJ object;
    int size;
    int expected;
  } cases[] = {
      {font, 60, 60},
      {font, 59, 0},
      {font, 128, 60},
      {font, 0, 0},
      {brush, static_cast<int>(sizeof(LOGBRUSH)), static_cast<int>(sizeof(LOGBRUSH))},
      {brush, static_cast<int>(sizeof(LOGBRUSH)) - 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The fill pattern makes stray writes visible. With size 128 and a font, bytes 0 to 59 are
    // written and byte 60 must still be 0xAB; when the call fails, byte 0 must be.
    std::memset(buffer, 0xAB, sizeof buffer);
    EXPECT_EQ(GetObjectA(c.object, c.size, buffer), c.expected);
    if (c.expected == 0) {
      EXPECT_EQ(buffer[0], 0xAB) << "nothing written into a too-small buffer";
    }
    EXPECT_EQ(buffer[c.expected], 0xAB) << "nothing written past the description";
  }
  // With no buffer the size argument is ignored, so even 0 gives the 60 bytes needed.
  EXPECT_EQ(GetObjectA(font, 0, nullptr), 60) << "no buffer: the size needed";
  DeleteObject(font);
  DeleteObject(brush);
}

TEST_F(Gdi, UnknownHandles) {
  // Handles count up from 0x10000 in steps of 4, so this value would be reached only after some 31
  // million created objects.
  HGDIOBJ bogus = reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7777770));
  LOGFONTA lf{};
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(DeleteObject(bogus));
  EXPECT_FALSE(DeleteObject(nullptr));
  EXPECT_EQ(GetObjectA(bogus, sizeof lf, &lf), 0);
  EXPECT_EQ(GetObjectA(nullptr, sizeof lf, &lf), 0);
  EXPECT_EQ(platform::FontWeight(nullptr), 0);
  HBRUSH brush = CreateSolidBrush(0);
  // The brush handle is live, so it is the kind of the object, and not a missing entry, that gives
  // 0 here.
  EXPECT_EQ(platform::FontWeight(reinterpret_cast<HFONT>(brush)), 0) << "a brush is not a font";
  DeleteObject(brush);
}

// A new drawing context starts with a white background, and each SetBkColor returns the colour it
// replaces: first white, then the grey that was set before.
TEST_F(Gdi, BackgroundColourOfADrawingContext) {
  HDC dc = platform::CreateDrawingContext();
  ASSERT_NE(dc, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(SetBkColor(dc, RGB(192, 192, 192)), RGB(255, 255, 255)) << "returns the previous colour";
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(192, 192, 192));
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  // The refused delete must leave the context as it was, which the colour read after it confirms.
  EXPECT_FALSE(DeleteObject(dc)) << "a drawing context is not deleted as an object";
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  platform::ReleaseDrawingContext(dc);

  HBRUSH brush = CreateSolidBrush(0);
  // A released context, a null handle and a live brush must all be refused by both calls.
  // CLR_INVALID tells the failure apart from a real colour, which black, the value 0, could not
  // do.
  for (HDC bad : {dc, static_cast<HDC>(nullptr), reinterpret_cast<HDC>(brush)}) {
    EXPECT_EQ(SetBkColor(bad, 0), CLR_INVALID);
    EXPECT_EQ(GetBkColor(bad), CLR_INVALID);
  }
  DeleteObject(brush);
}

}  // namespace
