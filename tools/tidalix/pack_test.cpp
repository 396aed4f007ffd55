// SPDX-License-Identifier: MIT
// What pack lists in the block: deepest folders first with the folders the install creates,
// texts in the chosen code page, and refusals that name the entry the uninstaller could not take.
#include "tools/tidalix/pack.h"

#include <gtest/gtest.h>

#include "tools/tidalix/block.h"
#include "tools/tidalix/manifest.h"

namespace tidalix {
namespace {

const Placeholders kValues = {{"Windows", "C:\\WINNT"},
                              {"System", "C:\\WINNT\\System32"},
                              {"Desktop", "C:\\WINNT\\Profiles\\User\\Desktop"},
                              {"Fonts", "C:\\WINNT\\Fonts"},
                              {"Programs", "C:\\WINNT\\Profiles\\User\\Start Menu\\Programs"},
                              {"StartMenu", "C:\\WINNT\\Profiles\\User\\Start Menu"},
                              {"ProgramFiles", "C:\\Program Files"},
                              {"bin", "/build/bin"}};

Manifest Parse(const std::string& files, const std::string& extra = "") {
  std::string json = R"({"product": "P", "installFolder": "{ProgramFiles}\\P", "uninstallKey": "P",
    "texts": {"caption": "Caption", "askShared": "Shared %s"}, "files": [)" +
                     files + "]" + extra + "}";
  Manifest m;
  std::string error;
  EXPECT_TRUE(ParseManifest(json, &m, &error)) << error;
  return m;
}

std::vector<std::string> Listed(const BlockContent& c) {
  std::vector<std::string> out;
  for (const BlockFile& f : c.files) out.push_back(f.folder + "|" + f.name);
  return out;
}

TEST(Pack, OrdersDeepestFolderFirstWithTheCreatedFoldersAfterTheirFiles) {
  Manifest m = Parse(R"({"folder": ".", "name": "A.EXE", "source": "a"},
    {"folder": ".\\Help", "name": "H.TXT", "source": "h"},
    {"folder": ".\\Data\\Deep\\Er", "name": "D.DAT", "source": "d"},
    {"folder": "{Desktop}", "name": "P.lnk", "target": "x"},
    {"folder": ".", "name": "B.EXE", "source": "b"},
    {"folder": ".\\Help", "name": "I.TXT", "source": "i"})");
  BlockContent c;
  std::string error;
  ASSERT_TRUE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, false, &c, &error)) << error;
  std::vector<std::string> want = {".\\Data\\Deep\\Er|D.DAT",
                                   ".\\Data\\Deep\\Er|",  // depth 6
                                   ".\\Data\\Deep|",      // depth 5: holds no file, listed all the same
                                   "C:\\WINNT\\Profiles\\User\\Desktop|P.lnk",  // depth 5
                                   ".\\Data|",
                                   ".\\Help|H.TXT",
                                   ".\\Help|I.TXT",
                                   ".\\Help|",  // depth 4
                                   ".|A.EXE",
                                   ".|B.EXE"};
  EXPECT_EQ(Listed(c), want);

  ASSERT_TRUE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, true, &c, &error)) << error;
  EXPECT_EQ(Listed(c),
            (std::vector<std::string>{".|A.EXE", ".\\Help|H.TXT", ".\\Data\\Deep\\Er|D.DAT",
                                      "C:\\WINNT\\Profiles\\User\\Desktop|P.lnk", ".|B.EXE", ".\\Help|I.TXT"}));
}

TEST(Pack, ListsTextsFlagsShortcutsAndKeys) {
  Manifest m =
      Parse(R"({"folder": "{System}", "name": "S.DLL", "source": "s", "flags": ["shared", "selfreg", "font"]})",
            R"(, "shortcuts": [{"folder": "{Programs}\\P", "name": "P.lnk", "target": "t"}],
                     "registry": [{"root": "HKEY_CURRENT_USER", "subkey": "Software\\P"},
                                  {"root": "HKLM", "subkey": "Software\\Shared", "removeOnUninstall": false}])");
  BlockContent c;
  std::string error;
  ASSERT_TRUE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, false, &c, &error)) << error;
  ASSERT_EQ(c.texts.size(), 11u);
  EXPECT_EQ(c.texts[0], "Caption");
  EXPECT_EQ(c.texts[10], "Shared %s");
  EXPECT_EQ(c.texts[5], "&No");  // left out: the built-in text of the computer's language
  ASSERT_EQ(c.files.size(), 1u);
  EXPECT_EQ(c.files[0].folder, "C:\\WINNT\\System32");
  EXPECT_EQ(c.files[0].flags, 7);
  ASSERT_EQ(c.shortcuts.size(), 1u);
  EXPECT_EQ(c.shortcuts[0].folder, "C:\\WINNT\\Profiles\\User\\Start Menu\\Programs\\P");
  ASSERT_EQ(c.keys.size(), 2u);
  EXPECT_EQ(c.keys[0].root, 0x80000002u);
  EXPECT_EQ(c.keys[0].subkey, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P");
  EXPECT_EQ(c.keys[1].root, 0x80000001u);
  EXPECT_EQ(c.keys[1].subkey, "Software\\P");
}

TEST(Pack, ConvertsTextsToTheCodePageGiven) {
  std::string json = R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P",
    "texts": {"yes": "&Evet", "yesToAll": "Tümüne e&vet", "no": "&Hayır"}})";
  Manifest m;
  std::string error;
  ASSERT_TRUE(ParseManifest(json, &m, &error)) << error;
  BlockContent c;
  ASSERT_TRUE(BuildBlockContent(m, kValues, "C:\\P", 1254, 1252, false, &c, &error)) << error;
  EXPECT_EQ(c.texts[4], "T\xFCm\xFCne e&vet");
  EXPECT_EQ(c.texts[5], "&Hay\xFDr");  // dotless i is 0xFD in code page 1254
  // 1252 has no dotless i: the text is refused, naming its slot.
  EXPECT_FALSE(BuildBlockContent(m, kValues, "C:\\P", 1252, 1252, false, &c, &error));
  EXPECT_NE(error.find("texts.no"), std::string::npos) << error;
}

TEST(Pack, RefusesWhatTheUninstallerCannotTakeNamingTheEntry) {
  std::string longText(65536, 'x');
  std::string name259(259 - std::string("C:\\Program Files\\P\\").size(), 'n');
  struct Case {
    const char* what;
    std::string files;
    std::string extra;
    std::string named;  // the refusal names this
  } cases[] = {
      {"folder and name over 518 bytes",
       R"({"folder": "C:\\)" + std::string(300, 'f') + R"(", "name": ")" + std::string(219, 'n') +
           R"(", "source": "x"})",
       "", "files[0]"},
      {"a path over 259 characters",
       R"({"folder": ".", "name": "A.EXE", "source": "a"}, {"folder": ".", "name": ")" + name259 + "X" +
           R"(", "source": "x"})",
       "", "files[1]"},
      {"a shortcut path over 259 characters", "",
       R"(, "shortcuts": [{"folder": "C:\\)" + std::string(250, 'g') + R"(", "name": "LONGNAME.lnk"}])",
       "shortcuts[0] (LONGNAME.lnk)"},
      {"a subkey over 519 bytes", "",
       R"(, "registry": [{"root": "HKLM", "subkey": ")" + std::string(520, 'k') + R"("}])", "registry[0]"},
      {"an unknown placeholder", R"({"folder": "{Nowhere}", "name": "A", "source": "a"})", "", "files[0] (A)"},
  };
  for (const Case& c : cases) {
    Manifest m = Parse(c.files, c.extra);
    BlockContent out;
    std::string error;
    EXPECT_FALSE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, false, &out, &error)) << c.what;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.what << ": " << error;
  }
  {
    Manifest m = Parse("");
    m.texts[2] = longText;
    BlockContent out;
    std::string error;
    EXPECT_FALSE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, false, &out, &error));
    EXPECT_NE(error.find("texts.done"), std::string::npos) << error;
  }
  // Right at the limits everything is taken.
  Manifest m = Parse(R"({"folder": ".", "name": ")" + name259 + R"(", "source": "x"})");
  BlockContent out;
  std::string error;
  EXPECT_TRUE(BuildBlockContent(m, kValues, "C:\\Program Files\\P", 1252, 1252, false, &out, &error)) << error;
}

TEST(Pack, AttachesTheBlockBehindATemplateThatHasTheMarkerOnce) {
  std::string templ = std::string("code", 4) + "wwgT)H" + std::string(4, '\0') + "tail";
  std::string out, error;
  ASSERT_TRUE(AttachBlock(templ, "BLOCK", &out, &error)) << error;
  EXPECT_EQ(out.substr(0, 10), templ.substr(0, 10));
  EXPECT_EQ(out.substr(10, 4), std::string("\x12\0\0\0", 4));  // offset 18, the template's size
  EXPECT_EQ(out.substr(14), "tailBLOCK");
  EXPECT_EQ(templ.substr(10, 4), std::string(4, '\0'));  // the template itself is left alone

  struct {
    const char* what;
    std::string image;
    const char* why;
  } refused[] = {{"no marker", "plain file", "occurs 0 times"},
                 {"two markers", templ + templ, "occurs 2 times"},
                 {"already packed", out, "already carries"},
                 {"marker at the very end", "xxwwgT)H\1", "ends inside"}};
  for (const auto& r : refused) {
    std::string o;
    EXPECT_FALSE(AttachBlock(r.image, "B", &o, &error)) << r.what;
    EXPECT_NE(error.find(r.why), std::string::npos) << r.what << ": " << error;
  }
}

// The packed copy's level follows the product: a per-user product's uninstaller asks for no
// administrator, one for all users keeps the template's; the file keeps its size, every copy of
// the attribute changes (a build with debugging information holds the resource twice), and the
// block goes to the user's Uninstall key.
TEST(Pack, APerUserProductsUninstallerRunsAsInvokerAndRemovesTheUsersUninstallKey) {
  const std::string level = R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)";
  const std::string templ = "MZ" + level + "...debug..." + level + "wwgT)H" + std::string(4, '\0');
  const std::string invoker = R"(<requestedExecutionLevel level="asInvoker"            uiAccess="false"/>)";
  std::string out, error;
  ASSERT_TRUE(SetExecutionLevel(templ, false, &out, &error)) << error;
  EXPECT_EQ(out, templ);
  ASSERT_TRUE(SetExecutionLevel(templ, true, &out, &error)) << error;
  EXPECT_EQ(out, "MZ" + invoker + "...debug..." + invoker + "wwgT)H" + std::string(4, '\0'));
  EXPECT_FALSE(SetExecutionLevel(out, true, &out, &error));
  EXPECT_NE(error.find("asks for no level=\"requireAdministrator\""), std::string::npos) << error;

  Manifest m;
  ASSERT_TRUE(ParseManifest(R"({"product": "P", "uninstallKey": "P", "scope": "user",
                                "files": [{"folder": ".", "name": "A.EXE", "source": "a"}]})",
                            &m, &error))
      << error;
  BlockContent c;
  ASSERT_TRUE(BuildBlockContent(m, kValues, "C:\\Users\\P", 1252, 1252, false, &c, &error)) << error;
  ASSERT_EQ(c.keys.size(), 1u);
  EXPECT_EQ(c.keys[0].root, 0x80000001u);
  EXPECT_EQ(c.keys[0].subkey, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\P");
}

}  // namespace
}  // namespace tidalix
