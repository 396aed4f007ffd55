// The resource compiler: what the parts of the script language produce, and the error it gives
// for each kind of malformed script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tools/rc/rc_compiler.h"

namespace {

namespace fs = std::filesystem;

// Runs the resource compiler on small scripts held in string literals and checks the bytes or the
// message that come back. The fixture gives a test its own temporary directory, which serves as
// the base directory for headers and icon files, so those must be written before the script naming
// them is compiled. Scripts then go through CompileText, either expecting success and yielding
// resources, or expecting failure and yielding the message. The binary results are read back at
// fixed offsets with little-endian helpers, so a change of layout in the compiler shows up here as
// a wrong offset or size.
class Rc : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/tidalix-rc-XXXXXX";
    // mkdtemp overwrites the X characters in place, so the template must be a writable array, and
    // dir_ can take the name only after the call.
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }
  void File(const std::string& name, const std::string& content) {
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // a script refers to it. Binary mode keeps icon bytes unchanged.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << content;
  }
  // CompileText fills the vector only on success, so a failed compile is reported here and hands
  // back an empty vector. Callers should check the size before indexing.
  std::vector<rc::Resource> Compile(const std::string& script) {
    std::vector<rc::Resource> out;
    std::string error;
    EXPECT_TRUE(rc::CompileText(script, "t.rc", dir_, &out, &error)) << error;
    return out;
  }
  // If the script unexpectedly compiles, the returned message stays empty, and a search for the
  // expected text fails too.
  std::string Error(const std::string& script) {
    std::vector<rc::Resource> out;
    std::string error;
    EXPECT_FALSE(rc::CompileText(script, "t.rc", dir_, &out, &error));
    return error;
  }
  std::string dir_;
};

// at() throws when the data is too short, which fails the test instead of reading past the end.
// Low byte first: 03 11 gives 0x1103.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return b.at(at) | b.at(at + 1) << 8; }
uint32_t Dword(const std::vector<uint8_t>& b, size_t at) { return Word(b, at) | Word(b, at + 2) << 16; }

// A tiny valid .ico: `count` images of `bytes` bytes each, entry fields as given.
std::string Ico(int count, uint32_t bytes, uint16_t planes, uint16_t bitCount) {
  std::string s;
  auto w = [&](uint32_t v) { s += static_cast<char>(v & 0xFF); s += static_cast<char>(v >> 8 & 0xFF); };
  w(0); w(1); w(static_cast<uint32_t>(count));
  // Pictures start after the 6-byte header and the 16-byte entries: 38 for two images.
  uint32_t offset = 6 + 16 * count;
  for (int i = 0; i < count; ++i) {
    s += static_cast<char>(16 * (i + 1)); s += static_cast<char>(16 * (i + 1)); s += '\x10'; s += '\0';
    // Size and offset are 32-bit fields written as a low word and a zero high word, so both must
    // stay below 65536.
    w(planes); w(bitCount); w(bytes); w(0); w(offset); w(0);
    offset += bytes;
  }
  for (int i = 0; i < count; ++i) {
    // A bitmap header (40 bytes) saying 1 plane, 4 bits, then filler.
    std::string image(bytes, static_cast<char>('a' + i));
    // A picture under 40 bytes gets no bitmap header, so the compiler must keep the planes and bit
    // count of its directory entry.
    if (bytes >= 40) {
      // The explicit length is needed because the literal holds zero bytes, at which a plain C
      // string would end. 0x28 is 40, the header size ParseIcon looks for.
      image.replace(0, 4, std::string("\x28\0\0\0", 4));
      image.replace(12, 4, std::string("\x01\0\x04\0", 4));
    }
    s += image;
  }
  return s;
}

TEST_F(Rc, DialogDefaultsAndFontBit) {
  // No STYLE: a popup with border and system menu. No FONT: no font data, and DS_SETFONT, which
  // announces it, is taken out even where STYLE names it.
  struct Case {
    const char* options;
    // The default 0x80880000 is WS_POPUP, WS_BORDER and WS_SYSMENU. FONT adds 0x40, and CAPTION
    // adds 0x00C00000, which already contains the border bit, giving 0x80C80000.
    uint32_t style;
    size_t size;  // 18 bytes of header, menu, class and title: 24 with an empty title
  } cases[] = {
      {"", 0x80880000, 24},
      {"STYLE 0x80000000 | DS_SETFONT", 0x80000000, 24},
      {"FONT 9, \"A\"", 0x80880040, 24 + 2 + 4},
      {"CAPTION \"Hi\"", 0x80C80000, 24 + 4},
      {"STYLE WS_POPUP\nEXSTYLE 8", 0x80000000, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    auto out = Compile(std::string("5 DIALOG 1, 2, 3, 4\n") + c.options + "\nBEGIN\nEND\n");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, 5);
    EXPECT_EQ(out[0].id, 5);
    EXPECT_EQ(out[0].language, 1033) << "the default language";
    EXPECT_EQ(Dword(out[0].data, 0), c.style);
    EXPECT_EQ(out[0].data.size(), c.size);
    EXPECT_EQ(Word(out[0].data, 8), 0u) << "no controls";
  }
  auto captioned = Compile("5 DIALOG 0,0,1,1 CAPTION \"Hi\" BEGIN END");
  // The title starts at 22: 18 bytes of header, then one word each for menu and class.
  EXPECT_EQ(Word(captioned[0].data, 22), 'H');
  EXPECT_EQ(Word(captioned[0].data, 24), 'i');
  EXPECT_EQ(Dword(Compile("5 DIALOG 0,0,1,1 EXSTYLE 8 BEGIN END")[0].data, 4), 8u);
}

TEST_F(Rc, ControlsStylesAndIdentifiers) {
  // The first inclusion defines BASE and ITEM, the second finds IDS defined and reaches EXTRA.
  // ITEM is (0x100 | 2) + 1 = 0x103, and with EXTRA it makes 0x1103.
  File("ids.h", "#ifndef IDS\n#define IDS\n#define BASE 0x100\n#define ITEM (BASE | 2) + 1\n#else\n#define EXTRA 0x1000\n#endif\n");
  auto out = Compile(
      "#include \"ids.h\"\n#include \"ids.h\"\n#include <windows.h>\n"
      "LANGUAGE 7, 1\n"
      "/* a comment\n   over lines */ 10 DIALOG 0, 0, 100, 50\n"
      "{\n"
      "  PUSHBUTTON \"Go\", ITEM | EXTRA, 1, 2, 3, 4, NOT WS_TABSTOP | WS_DISABLED\n"
      "  LTEXT \"\", -1, 5, 6, 7, 2 | 4 + 2, SS_NOPREFIX, 0x20000\n"
      "  ICON 800, 12, -3, 4\n"
      "}\n");
  ASSERT_EQ(out.size(), 1u);
  const auto& d = out[0].data;
  // The sublanguage sits above the low ten bits: 1 << 10 | 7 = 1031.
  EXPECT_EQ(out[0].language, 1031);
  ASSERT_EQ(Word(d, 8), 3u);
  size_t at = 24;  // first control, already on a four-byte boundary
  EXPECT_EQ(Dword(d, at), 0x58000000u) << "defaults, less WS_TABSTOP, plus WS_DISABLED";
  EXPECT_EQ(Word(d, at + 16), 0x1103u) << "#define bodies evaluated, both branches of the guard taken";
  EXPECT_EQ(Word(d, at + 18), 0xFFFFu);
  EXPECT_EQ(Word(d, at + 20), 0x80u);
  EXPECT_EQ(Word(d, at + 22), 'G');
  at += 18 + 4 + 6 + 2;  // fixed part, class, "Go", creation data
  // Controls start on four-byte boundaries: 24 + 30 = 54 is rounded up to 56.
  at = (at + 3) & ~size_t{3};
  EXPECT_EQ(Dword(d, at), 0x50020080u);
  EXPECT_EQ(Dword(d, at + 4), 0x20000u);
  // 2 | 4 + 2 is 2 | 6 = 6; grouping from the left would give 8.
  EXPECT_EQ(Word(d, at + 14), 6u) << "+ binds tighter than |";
  EXPECT_EQ(Word(d, at + 16), 0xFFFFu) << "-1 kept in 16 bits";
  EXPECT_EQ(Word(d, at + 20), 0x82u);
  at += 18 + 4 + 2 + 2;
  at = (at + 3) & ~size_t{3};
  EXPECT_EQ(Dword(d, at), 0x50000003u) << "an icon control is a static with SS_ICON";
  EXPECT_EQ(static_cast<int16_t>(Word(d, at + 8)), -3);
  EXPECT_EQ(Word(d, at + 12), 0u) << "no size given: 0";
  EXPECT_EQ(Word(d, at + 22), 0xFFFFu);
  EXPECT_EQ(Word(d, at + 24), 800u) << "the icon named by number";
  // 18 fixed bytes, 4 for the class, 4 for the icon number and 2 for creation data; no padding
  // follows the last control.
  EXPECT_EQ(d.size(), at + 28);
}

TEST_F(Rc, IconFileBecomesImagesAndAGroup) {
  File("a.ico", Ico(2, 48, 0, 0));
  File("b.ico", Ico(1, 20, 1, 8));
  auto out = Compile("1 ICON \"a.ico\"\n2 ICON DISCARDABLE \"b.ico\"\n");
  ASSERT_EQ(out.size(), 5u);  // two images and a group, one image and a group
  std::string ico = Ico(2, 48, 0, 0);
  EXPECT_EQ(out[0].type, 3);
  EXPECT_EQ(out[0].id, 1);
  EXPECT_EQ(std::string(out[0].data.begin(), out[0].data.end()), ico.substr(6 + 32, 48));
  EXPECT_EQ(out[1].id, 2);
  const auto& g = out[2].data;
  EXPECT_EQ(out[2].type, 14);
  // A group entry takes 14 bytes, not the file's 16, because a 16-bit image number replaces the
  // 32-bit offset.
  ASSERT_EQ(g.size(), 6u + 2 * 14);
  EXPECT_EQ(Word(g, 4), 2u);
  EXPECT_EQ(g[6], 16);
  EXPECT_EQ(Word(g, 6 + 4), 1u) << "planes taken from the bitmap header when the file leaves them 0";
  EXPECT_EQ(Word(g, 6 + 6), 4u);
  EXPECT_EQ(Dword(g, 6 + 8), 48u);
  EXPECT_EQ(Word(g, 6 + 12), 1u);
  EXPECT_EQ(Word(g, 20 + 12), 2u);
  EXPECT_EQ(out[3].id, 3) << "image numbers go on across icons";
  EXPECT_EQ(Word(out[4].data, 6 + 6), 8u) << "bit count as the file gives it";
}

TEST_F(Rc, Errors) {
  File("bad.ico", "not an icon");
  // The whole file has 62 bytes. Cutting it at 30 keeps the 22 bytes of header and directory, so
  // the check of the picture's range fails, not that of the directory.
  File("short.ico", Ico(1, 40, 1, 4).substr(0, 30));
  File("self.h", "#define LOOP LOOP\n");
  struct Case {
    const char* script;
    // Part of the expected message; rows beginning with t.rc: also pin the reported line.
    const char* message;
  } cases[] = {
      {"1 DIALOG 0,0,1,1\nSTYLE WS_NOPE\nBEGIN END", "t.rc:2: unknown name 'WS_NOPE'"},
      {"1 DIALOGEX 0,0,1,1 BEGIN END", "t.rc:1: DIALOGEX is not supported"},
      {"1 MENU BEGIN END", "t.rc:1: unsupported resource type 'MENU'"},
      {"1 DIALOG 0,0,1,1\nBEGIN\n EDITTEXT 1, 0,0,1,1\nEND", "t.rc:3: unsupported control 'EDITTEXT'"},
      {"1 DIALOG 0,0,1,1\nBEGIN\n LTEXT \"x\", 1, 0, 0, 1, 1\n", "END expected at the end of the script"},
      {"1 DIALOG 0,0,1,1 MENU 3 BEGIN END", "unsupported dialog option 'MENU'"},
      {"1 DIALOG 0,0,1,1 FONT 8, \"A\", 400 BEGIN END", "only a size and a name"},
      {"1 DIALOG 0,0,1 BEGIN END", "t.rc:1: expected ','"},
      {"1 DIALOG 0,0,1,70000 BEGIN END", "coordinate out of range"},
      {"1 DIALOG 0,0,1,1 CAPTION \"open\nBEGIN END", "t.rc:1: string not closed"},
      {"1 DIALOG 0,0,1,1 CAPTION \"\x85\" BEGIN END", "depends on the code page"},
      {"NAMED DIALOG 0,0,1,1 BEGIN END", "'NAMED' is not a number"},
      {"70000 DIALOG 0,0,1,1 BEGIN END", "does not fit in 16 bits"},
      {"99999999999 DIALOG", "number too large"},
      {"1 DIALOG 0x,0,1,1", "hex number without digits"},
      {"1 DIALOG 12ab,0,1,1", "malformed number"},
      {"1 ICON \"missing.ico\"", "cannot read icon file \"missing.ico\""},
      {"1 ICON \"bad.ico\"", "is not an icon file"},
      {"1 ICON \"short.ico\"", "lies outside the file"},
      {"1 ICON \"../x.ico\"", "must lie beside the script"},
      {"#include \"nothere.h\"", "t.rc:1: cannot read #include"},
      {"#include \"/etc/passwd\"", "must name a file beside the script"},
      {"#define F(x) x\n", "macros with parameters"},
      {"#if 1\n", "unsupported directive #if"},
      {"#ifdef A\n1 DIALOG", "#if without #endif"},
      {"#endif\n", "#endif without #if"},
      {"#include \"self.h\"\nLOOP DIALOG 0,0,1,1 BEGIN END", "refers to itself"},
      {"/* never closed\n", "comment not closed"},
      {"1 DIALOG 0,0,1,1 BEGIN @ END", "unexpected character '@'"},
      {"LANGUAGE 1024, 0", "language out of range"},
      {"1 DIALOG 0,0,1,(2", "expected ')'"},
      {"1", "at the end of the script"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::string error = Error(c.script);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(Rc, ScriptFileAndTableSource) {
  File("s.rc", "7 DIALOG 0,0,1,1 BEGIN END\n");
  std::vector<rc::Resource> out;
  std::string error;
  ASSERT_TRUE(rc::CompileFile(dir_ + "/s.rc", &out, &error)) << error;
  std::string source = rc::TableSource(out, "s.rc");
  // The row holds type, id, language, size and data pointer, in that order.
  EXPECT_NE(source.find("{5, 7, 1033, sizeof kData0, kData0}"), std::string::npos) << source;
  EXPECT_NE(source.find("return {kEntries, 1};"), std::string::npos);
  EXPECT_FALSE(rc::CompileFile(dir_ + "/none.rc", &out, &error));
  EXPECT_NE(error.find("cannot read the script"), std::string::npos);
}

}  // namespace
