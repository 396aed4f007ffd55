// SPDX-License-Identifier: MIT
// The manifest is outside input: every malformed field gets a clear error naming it, and no
// path can climb out of where it belongs.
#include "tools/tidalix/manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/testing/testing.h"

namespace tidalix {
namespace {

// Checks how manifests are parsed, loaded from disk and warned about, and how sources and
// placeholders become paths. With gives the three fields a manifest for all users needs and puts
// its argument before the closing brace, so that argument is empty or begins with a comma. Several
// tests are tables that pair an input with a piece of the error it must bring. Tests that turn on
// what a source is on disk make a folder of their own and go through LoadManifest, which looks at
// the sources as well as the fields.
std::string With(const std::string& extra) {
  return R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P")" + extra + "}";
}

TEST(Manifest, ReadsEveryField) {
  Manifest m;
  std::string error;
  // The raw string has the delimiter J because "F (TrueType)" holds a parenthesis followed by a
  // quote, which would end a plain raw string in the middle of the manifest.
  ASSERT_TRUE(ParseManifest(With(R"J(, "uninstaller": "U.EXE", "codepage": 1254, "version": "1.2", "publisher": "M",
      "url": "http://example.com/p", "architecture": "x64",
      "texts": {"caption": "C", "askShared": "S %s"},
      "files": [{"folder": ".\\Sub", "name": "F.TTF", "source": "f/f.ttf", "flags": ["font", "shared"], "readOnly": true,
                 "fontName": "F (TrueType)"},
                {"folder": "{Desktop}", "name": "P.lnk", "target": "C:\\P\\A.EXE"}],
      "shortcuts": [{"folder": "{Programs}\\P", "name": "A.lnk", "target": "C:\\P\\A.EXE"}],
      "registry": [{"root": "HKEY_CURRENT_USER", "subkey": "Software\\P", "values": {"@": "default", "N": 7, "S": "s"}}])J"),
                            &m, &error))
      << error;
  EXPECT_EQ(m.uninstaller, "U.EXE");
  EXPECT_EQ(m.codepage, 1254u);
  EXPECT_EQ(m.version, "1.2");
  EXPECT_EQ(m.publisher, "M");
  EXPECT_EQ(m.url, "http://example.com/p");
  EXPECT_EQ(m.architecture, "x64");
  // The texts are kept by index and not by key: caption is 0 and askShared is 10. Moving a text
  // within that order breaks these two lines.
  EXPECT_EQ(m.texts[0], "C");
  EXPECT_EQ(m.texts[10], "S %s");
  ASSERT_EQ(m.files.size(), 2u);
  // Flag names are combined as bits, "font" and "shared" together giving 3. Being read-only is a
  // member of its own and adds nothing to the flags.
  EXPECT_EQ(m.files[0].flags, 3);
  EXPECT_TRUE(m.files[0].readOnly);
  EXPECT_EQ(m.files[0].fontName, "F (TrueType)");
  EXPECT_EQ(m.files[1].target, "C:\\P\\A.EXE");
  ASSERT_EQ(m.registry.size(), 1u);
  // The root is kept as the value Windows predefines for it, 0x80000001 for HKEY_CURRENT_USER.
  EXPECT_EQ(m.registry[0].rootValue, 0x80000001u);
  ASSERT_EQ(m.registry[0].values.size(), 3u);
  // Values in name order as JSON objects keep them; "@" is the default value.
  EXPECT_EQ(m.registry[0].values[0].name, "");
  EXPECT_EQ(m.registry[0].values[1].name, "N");
  // The kind of a registry value follows from its JSON type: the number 7 becomes a DWORD, with no
  // field that says so.
  EXPECT_TRUE(m.registry[0].values[1].isDword);
  EXPECT_EQ(m.registry[0].values[1].dword, 7u);
}

// The table gives each file back as it was put in, however its folders come and go, each folder's
// text held once.
TEST(Manifest, TheFileTableGivesBackEachFileAsPutInWithEachFolderOnce) {
  // Takes the seven fields in the order folder, name, source, target, flags, readOnly, fontName,
  // so that each row below is one whole entry.
  auto file = [](const std::string& folder, const std::string& name, const std::string& source,
                 const std::string& target, uint8_t flags, bool readOnly, const std::string& fontName) {
    ManifestFile f;
    f.folder = folder;
    f.name = name;
    f.source = source;
    f.target = target;
    f.flags = flags;
    f.readOnly = readOnly;
    f.fontName = fontName;
    return f;
  };
  // Folders come back after another was in use: "." at 0 and 2, ".\Sub" at 1 and 3. Entry 3 has a
  // name of 300 characters and a source of 70000, more than a length of one byte (255) or of two
  // (65535) could tell.
  const std::vector<ManifestFile> files = {
      file(".", "A.EXE", "a/a.exe", "", 4, false, ""),
      file(".\\Sub", "B.TTF", "b.ttf", "", 3, true, "B Sans (TrueType)"),
      file(".", "C.lnk", "", "C:\\P\\A.EXE", 0, false, ""),
      file(".\\Sub", std::string(300, 'n'), std::string(70000, 's'), "", 0, false, ""),
      file("C:\\Other", "D.DLL", "d", "", 1, false, ""),
      file(".\\sub", "E", "e", "", 0, false, ""),  // another text: the table keeps each as given
  };
  FileTable table;
  for (const ManifestFile& f : files) table.push_back(f);
  // The entries are compared after this call, so the test also shows that giving up spare room
  // loses none of them.
  table.shrink_to_fit();
  // Compares field by field. A field added to ManifestFile has to be added here and in the helper
  // above, or its loss in the table would go unseen.
  auto same = [](const ManifestFile& a, const ManifestFile& b) {
    return a.folder == b.folder && a.name == b.name && a.source == b.source && a.target == b.target &&
           a.flags == b.flags && a.readOnly == b.readOnly && a.fontName == b.fontName;
  };
  ASSERT_EQ(table.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(same(table[i], files[i])) << i;
  // Six entries name four folder texts: ".", ".\Sub", "C:\Other" and ".\sub". The last differs
  // from the second only in case and still counts for itself, which is why entries 1 and 5 must
  // have different folder numbers while 1 and 3 share one.
  EXPECT_EQ(table.folderCount(), 4u);
  EXPECT_EQ(table.folderOf(0), table.folderOf(2));
  EXPECT_EQ(table.folderOf(1), table.folderOf(3));
  EXPECT_NE(table.folderOf(1), table.folderOf(5));
  EXPECT_EQ(table.folder(table.folderOf(4)), "C:\\Other");
  // Entry 2 has a target and no source, which makes it a shortcut; entry 0 has a source and no
  // target.
  EXPECT_TRUE(table.isShortcut(2));
  EXPECT_FALSE(table.isShortcut(0));
  ManifestFile changed = files[1];
  changed.name = "F.TTF";
  // Only the name changes, so the folder must be found again and not added: the count stays at
  // four. Entry 3 shares that folder and carries the long texts, so it is the one looked at for
  // damage done by the change.
  table.Set(1, changed);
  EXPECT_TRUE(same(table[1], changed));
  EXPECT_TRUE(same(table[3], files[3]));
  EXPECT_EQ(table.folderCount(), 4u);
}

// The manifests are raw strings, so a pair of backslashes in them is JSON's way to write one. The
// subkey written with four therefore reaches the checks as A, two backslashes and B, with an empty
// part in between. For the subkey A\B, only A lies above the key, so "ownedParents" may be 0 or 1,
// and 2 is refused.
TEST(Manifest, RefusesMalformedFieldsNamingThem) {
  struct {
    std::string json;
    // Only this piece of the message is looked for, so the words around it may change. It should
    // be particular enough that no other fault of the same manifest could bring it.
    const char* named;
  } cases[] = {
      {"not json", "not valid JSON"},
      {"[]", "must be a JSON object"},
      {R"({"installFolder": "C:\\P", "uninstallKey": "P"})", "\"product\" is missing"},
      {With(R"(, "extra": 1)"), "unknown field \"extra\""},
      {With(R"(, "texts": {"title": "x"})"), "unknown text \"title\""},
      {With(R"(, "texts": {"done": 5})"), "texts.done"},
      {With(R"(, "files": [{"name": "A", "source": "a", "flags": ["hidden"]}])"), "unknown flag \"hidden\""},
      {With(R"(, "files": [{"name": "A", "source": "a", "flags": [8]}])"), "unknown flag 8"},
      {With(R"(, "files": [{"name": "A"}])"), "either a \"source\""},
      // {InstallFolder} is what installFolder comes to, so it is refused there at its place.
      {R"({"product": "P", "installFolder": "{InstallFolder}\\P", "uninstallKey": "P"})",
       "1:18: manifest: \"installFolder\" names {InstallFolder}, which is the install folder itself"},
      {R"({"product": "P", "scope": "user", "installFolder": "{LocalAppData}\\{InstallFolder}", "uninstallKey": "P"})",
       "\"installFolder\" names {InstallFolder}"},
      {With(R"(, "files": [{"folder": "{InstallFolder}\\", "name": "A", "source": "a"}])"),
       "files[0] (A): folder \"{InstallFolder}\\\" must be \".\" or \".\\Sub\\Folder\" (or {InstallFolder}"},
      {With(R"(, "files": [{"name": "A", "source": "a", "target": "t"}])"), "either a \"source\""},
      {With(R"(, "files": [{"name": "..\\A", "source": "a"}])"), "plain file name"},
      {With(R"(, "files": [{"name": "A", "source": "../up/a"}])"), "source \"../up/a\""},
      {With(R"(, "files": [{"name": "A", "source": "/etc/passwd"}])"), "source \"/etc/passwd\""},
      {With(R"(, "files": [{"folder": ".\\..\\Up", "name": "A", "source": "a"}])"), "files[0] (A): folder"},
      {With(R"(, "files": [{"folder": "..", "name": "A", "source": "a"}])"), "files[0] (A): folder"},
      {With(R"(, "shortcuts": [{"folder": ".\\Rel", "name": "A.lnk"}])"), "absolute folder"},
      {With(R"(, "registry": [{"root": "HKEY_NOWHERE", "subkey": "S"}])"), "unknown root \"HKEY_NOWHERE\""},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "A\\\\B"}])"), "without empty parts"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "S", "values": {"N": -1}}])"), "value \"N\""},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "A\\B", "ownedParents": 2}])"),
       "registry[0] (A\\B): \"ownedParents\" must be a number from 0 to the 1 keys above it"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "A\\B", "ownedParents": 1, "removeOnUninstall": false}])"),
       "the key itself is kept"},
      {With(R"(, "uninstallKey": "A\\B")"), "uninstallKey"},
      {With(R"(, "codepage": "1252")"), "codepage"},
      // The list of programs shows these texts as they are: none empty, the address one it opens.
      {With(R"(, "version": "")"), "manifest: \"version\" is empty"},
      {With(R"(, "publisher": 3)"), "manifest: \"publisher\" must be a string"},
      {With(R"(, "publisher": "M\u0000")"), "manifest: \"publisher\" holds a NUL"},
      {With(R"(, "url": "example.com")"), "manifest: \"url\" must be a web address"},
      {With(R"(, "url": "https://")"), "manifest: \"url\" must be a web address"},
      {With(R"(, "url": "ftp://example.com/p")"), "manifest: \"url\" must be a web address"},
      {With(R"(, "url": "https://example.com/a b")"), "manifest: \"url\" must be a web address"},
      {With(R"(, "architecture": "amd64")"), "unknown architecture \"amd64\"; it is \"x86\" (the default) or \"x64\""},
      {With(R"(, "architecture": 64)"), "manifest: \"architecture\" must be a string"},
      // A key given twice is refused, whichever copy would have won, with where it is.
      {With(R"(, "product": "Q")"), "manifest: \"product\" is given twice"},
      {With(R"(, "files": [{"name": "A", "source": "a"}, {"name": "B", "source": "b", "name": "C"}])"),
       "files[1]: \"name\" is given twice"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "S", "values": {"N": 1, "N": "x"}}])"),
       "registry[0].values: \"N\" is given twice"},
      {With(R"(, "texts": {"done": "a", "done": "b"})"), "texts: \"done\" is given twice"},
      // A NUL would cut the name where the machine reads it.
      {With(R"(, "files": [{"name": "A.EXE\u0000.TXT", "source": "a"}])"), "files[0]: \"name\" holds a NUL"},
      {With(R"(, "uninstaller": "U\u0000.EXE")"), "manifest: \"uninstaller\" holds a NUL"},
      {With(R"(, "texts": {"done": "a\u0000b"})"), "texts.done: holds a NUL"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "S\u0000T"}])"), "registry[0]: \"subkey\" holds a NUL"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "S", "values": {"N\u0000": 1}}])"),
       "a value name holds a NUL"},
      {With(R"(, "registry": [{"root": "HKLM", "subkey": "S", "values": {"N": "a\u0000"}}])"),
       "value \"N\" holds a NUL"},
  };
  for (const auto& c : cases) {
    // Each case starts with a new manifest and an empty error, so a message left by the case
    // before cannot satisfy this one.
    Manifest m;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.json, &m, &error)) << c.json;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.json << " -> " << error;
  }
}

// "scope": a product for all users by default; one for the current user alone goes below the
// user's programs unless it names a folder, has its Uninstall key under HKEY_CURRENT_USER, and
// may list nothing that only an administrator may write.
TEST(Manifest, ScopeUserTakesTheUsersProgramsAndRefusesWhatNeedsAnAdministrator) {
  // Left without its closing brace: each use adds its own fields, if it has some, and then the
  // brace. It names no install folder, which only a product for the current user may leave out.
  const std::string user = R"({"product": "P", "uninstallKey": "P", "scope": "user")";
  struct {
    std::string json;
    bool perUser;
    // The folder is expected as the manifest writes it, its placeholder not yet expanded. The
    // third case names none and gets {LocalAppData}\Programs\P; the fourth names {AppData}\P and
    // keeps it.
    const char* installFolder;
  } taken[] = {
      {With(""), false, "C:\\P"},
      {With(R"(, "scope": "machine")"), false, "C:\\P"},
      {user + "}", true, "{LocalAppData}\\Programs\\P"},
      {user +
           R"(, "installFolder": "{AppData}\\P", "registry": [{"root": "HKEY_CURRENT_USER", "subkey": "Software\\P"}],
          "files": [{"folder": "{Startup}", "name": "P.lnk", "target": "{AppData}\\P\\P.EXE"}]})",
       true, "{AppData}\\P"},
  };
  for (const auto& c : taken) {
    Manifest m;
    std::string error;
    // A refusal ends the whole test here, since the fields checked below would say nothing after a
    // failed parse.
    ASSERT_TRUE(ParseManifest(c.json, &m, &error)) << c.json << " -> " << error;
    EXPECT_EQ(m.perUser, c.perUser) << c.json;
    EXPECT_EQ(m.installFolder, c.installFolder) << c.json;
    // The Uninstall key follows the scope: 0x80000001 is HKEY_CURRENT_USER, 0x80000002 is
    // HKEY_LOCAL_MACHINE.
    EXPECT_EQ(UninstallRoot(m), c.perUser ? 0x80000001u : 0x80000002u) << c.json;
  }
  // The second case is the manifest that was taken above, without its scope: for all users there
  // is no default folder, so "installFolder" is missing. The cases after it are well formed and
  // are refused only because a root, a flag or a folder they name does not go with the scope
  // "user".
  struct {
    std::string json;
    const char* named;
  } refused[] = {
      {With(R"(, "scope": "everyone")"), "\"scope\" must be \"machine\" (all users) or \"user\""},
      {R"({"product": "P", "uninstallKey": "P"})", "\"installFolder\" is missing"},
      {user + R"(, "registry": [{"root": "HKLM", "subkey": "S"}]})",
       "registry[0] (S): a key of HKLM needs an administrator, and \"scope\" is \"user\""},
      {user + R"(, "registry": [{"root": "HKEY_CLASSES_ROOT", "subkey": "S"}]})", "a key of HKEY_CLASSES_ROOT needs"},
      {user + R"(, "files": [{"name": "A", "source": "a", "flags": ["shared"]}]})", "files[0] (A): a shared file"},
      {user + R"(, "files": [{"name": "A", "source": "a", "flags": ["font"]}]})", "files[0] (A): a font"},
      {user + R"(, "files": [{"name": "A", "source": "a", "flags": ["selfreg"]}]})", "a self-registering server"},
      {user + R"(, "files": [{"folder": "{System}", "name": "A", "source": "a"}]})", "a file in {System} needs"},
      {user + R"(, "shortcuts": [{"folder": "{CommonPrograms}\\P", "name": "A.lnk"}]})",
       "shortcuts[0] (A.lnk): a shortcut in {CommonPrograms} needs"},
      {user + R"(, "installFolder": "{ProgramFiles}\\P"})", "\"installFolder\" in {ProgramFiles} needs"},
  };
  for (const auto& c : refused) {
    Manifest m;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.json, &m, &error)) << c.json;
    EXPECT_NE(error.find(c.named), std::string::npos) << c.json << " -> " << error;
  }
}

// A key's owned parents are listed once each, after the keys given, each tied to its owner.
TEST(Manifest, OwnedParentsAreListedOnceAfterTheKeysGiven) {
  Manifest m;
  std::string error;
  // The first key owns two parents, Software\Maker\P and Software\Maker. The second owns
  // Software\maker\P, which is the first of these in another case and so is not listed again. The
  // third key is also called Software\Maker, but below HKCU, so it does not stand in for the
  // parent of that name below HKLM.
  ASSERT_TRUE(ParseManifest(R"({"product": "P", "installFolder": "C:\\P", "uninstallKey": "P", "registry": [
      {"root": "HKLM", "subkey": "Software\\Maker\\P\\Settings", "ownedParents": 2},
      {"root": "HKLM", "subkey": "Software\\maker\\P\\More", "ownedParents": 1},
      {"root": "HKCU", "subkey": "Software\\Maker"}]})",
                            &m, &error))
      << error;
  std::vector<std::string> keys;
  // Each key becomes one line of text: the last hexadecimal digit of its root (2 for HKLM, 1 for
  // HKCU), its subkey, and the index of the key that owns it, or -1 for a key the manifest gives
  // itself.
  for (const ManifestKey& k : m.registry)
    keys.push_back(std::to_string(k.rootValue & 0xF) + " " + k.subkey + " " + std::to_string(k.parentOf));
  // The three given keys keep their order and their indexes. The parents follow, the nearest
  // first, both with 0 because the first key owns them.
  EXPECT_EQ(keys, (std::vector<std::string>{"2 Software\\Maker\\P\\Settings -1", "2 Software\\maker\\P\\More -1",
                                            "1 Software\\Maker -1", "2 Software\\Maker\\P 0", "2 Software\\Maker 0"}));
}

TEST(Manifest, AFolderGivenAsASourceIsRefusedWithItsEntry) {
  platform::testing::TempFolder dir("manifest-folder-source");
  // The name "files/sub" is a well-formed source; that it is a folder can only be seen on disk.
  // This is why the test loads a manifest from a file instead of parsing a text.
  std::filesystem::create_directories(dir.Path("files/sub"));
  dir.Write("files/a.txt", "a");
  std::string path = dir.Write("m.json", With(R"(, "files": [{"name": "A", "source": "files/a.txt"},
      {"name": "SUB", "source": "files/sub"}])"));
  Manifest m;
  std::string error;
  EXPECT_FALSE(LoadManifest(path, &m, &error));
  EXPECT_NE(error.find("files[1] (SUB): source \"files/sub\" is a folder, not a file"), std::string::npos) << error;
  // The same path now holds a manifest with the first entry alone. That it loads shows that the
  // folder was what the first manifest was refused for.
  dir.Write("m.json", With(R"(, "files": [{"name": "A", "source": "files/a.txt"}])"));
  Manifest again;
  EXPECT_TRUE(LoadManifest(path, &again, &error)) << error;
}

// A symbolic link in the manifest's folder (or below {bin}) would take a source outside it: the
// source is refused, the error naming its entry, the field and the link.
TEST(Manifest, ASourceThroughALinkIsRefusedNamingItsEntryAndTheLink) {
  namespace fs = std::filesystem;
  platform::testing::TempFolder folder("manifest-link-source");
  // The temporary folder may itself be reached through a link on some systems. Resolving it first
  // gives the paths the errors are compared with, and leaves the links made below as the only ones
  // on the way.
  fs::path dir = fs::canonical(folder.dir());
  // The folder "p" is to hold the manifest and "bin" is what {bin} will stand for. The folder
  // "outside" lies beside them, so no source may reach it.
  fs::create_directories(dir / "outside");
  fs::create_directories(dir / "p/files");
  fs::create_directories(dir / "bin");
  dir = fs::canonical(dir);
  std::ofstream(dir / "outside/secret.txt") << "secret";
  std::ofstream(dir / "p/files/a.txt") << "a";
  // The links differ in where they stand in a source: "p/data" is a folder in the middle of the
  // path, "p/link.txt" is the source itself, and "bin/lib" is for the check below {bin} at the
  // end.
  fs::create_directory_symlink(dir / "outside", dir / "p/data");
  fs::create_symlink(dir / "outside/secret.txt", dir / "p/link.txt");
  fs::create_directory_symlink(dir / "outside", dir / "bin/lib");
  struct Case {
    const char* source;
    std::string link;  // "" = accepted
  } cases[] = {{"files/a.txt", ""},
               {"data/secret.txt", (dir / "p/data").string()},
               {"link.txt", (dir / "p/link.txt").string()},
               {"files/../link.txt", ""}};  // refused for its "..", before any look
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before LoadManifest opens it. Each case replaces the manifest of the one before.
    std::ofstream(dir / "p/m.json") << With(std::string(R"(, "files": [{"name": "X", "source": ")") + c.source +
                                            "\"}]");
    Manifest m;
    std::string error;
    bool ok = LoadManifest((dir / "p/m.json").string(), &m, &error);
    // This case has an empty link although it is refused, so it must be told apart before the
    // result is compared with whether the link is empty.
    if (std::string(c.source).find("..") != std::string::npos) {
      EXPECT_FALSE(ok);
      continue;
    }
    EXPECT_EQ(ok, c.link.empty()) << error;
    if (!c.link.empty()) {
      // The error names the link and not the file behind it: for "data/secret.txt" that is the
      // folder "p/data".
      EXPECT_NE(error.find("files[0] (X): source \"" + std::string(c.source) + "\": " + c.link + " is a symbolic link"),
                std::string::npos)
          << error;
    }
  }
  // Below {bin} as well, where the install plans its files.
  Manifest m;
  // No manifest is loaded here, so the folder its sources start from is set by hand.
  m.hostDir = (dir / "p").string();
  std::string host, error;
  EXPECT_FALSE(SourceHostPath(m, "{bin}/lib/secret.txt", {{"bin", (dir / "bin").string()}}, &host, &error));
  EXPECT_NE(error.find((dir / "bin/lib").string() + " is a symbolic link"), std::string::npos) << error;
  // A source that names no placeholder needs no values, and comes to its path below the manifest's
  // folder.
  EXPECT_TRUE(SourceHostPath(m, "files/a.txt", {}, &host, &error)) << error;
  EXPECT_EQ(host, (dir / "p/files/a.txt").string());
}

TEST(Manifest, MisspeltNamesSuggestTheNearestAndSyntaxErrorsTheirPlace) {
  struct {
    std::string json;
    const char* says;
  } cases[] = {
      {With(R"(, "uninstaler": "U.EXE")"), "unknown field \"uninstaler\"; did you mean \"uninstaller\"?"},
      {With(R"(, "texts": {"captoin": "x"})"), "did you mean \"caption\"?"},
      {With(R"(, "files": [{"name": "A", "source": "a", "flags": ["selfregister"]}])"), "did you mean \"selfreg\"?"},
      {With(R"(, "files": [{"nmae": "A", "source": "a"}])"),
       "files[0]: unknown field \"nmae\"; did you mean \"name\"?"},
      {With(R"(, "registry": [{"root": "HKEY_LOCAL_MACHNE", "subkey": "S"}])"), "did you mean \"HKEY_LOCAL_MACHINE\"?"},
      {With(R"(, "extra": 1)"), "unknown field \"extra\""},
      {"{\n  \"product\": \"P\",\n  \"installFolder\": \"C:\\\\P\"\n  \"uninstallKey\": \"P\"\n}",
       "4:16: manifest: not valid JSON: "},
  };
  for (const auto& c : cases) {
    Manifest m;
    std::string error;
    EXPECT_FALSE(ParseManifest(c.json, &m, &error)) << c.json;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.json << " -> " << error;
  }
  // The table looks for words that must be there and cannot show that others are not, so the
  // unknown field with no near name is parsed once more to check that no suggestion is made.
  Manifest m;
  std::string error;
  EXPECT_FALSE(ParseManifest(With(R"(, "extra": 1)"), &m, &error));
  EXPECT_EQ(error.find("did you mean"), std::string::npos) << "nothing is near \"extra\": " << error;
}

TEST(Manifest, SourcesStayBelowTheManifestOrBin) {
  Manifest m;
  // The test creates neither this folder nor the one for {bin}: the cases turn on how the source
  // is written, not on what is on disk.
  m.hostDir = "/samples/p";
  Placeholders values = {{"bin", "/build/bin"}};
  struct {
    // A source is written with forward slashes, so "files\a.exe" is refused. One that begins with
    // {bin} is held to that folder as the others are to the manifest's, so "{bin}/../x" is refused
    // like "../other/a".
    const char* source;
    const char* host;  // "" = refused
  } cases[] = {{"files/a.exe", "/samples/p/files/a.exe"},
               {"{bin}/sample_server.dll", "/build/bin/sample_server.dll"},
               {"/etc/passwd", ""},
               {"../other/a", ""},
               {"files/../../a", ""},
               {"{bin}/../x", ""},
               {"files\\a.exe", ""},
               {"{Windows}/a", ""},
               {"", ""}};
  for (const auto& c : cases) {
    std::string host, error;
    bool ok = SourceHostPath(m, c.source, values, &host, &error);
    // The first character of the expected path is tested: it is NUL for the empty string, which
    // marks a source to be refused.
    EXPECT_EQ(ok, *c.host != 0) << c.source << ": " << error;
    if (ok) {
      EXPECT_EQ(host, c.host);
    }
  }
}

TEST(Manifest, PlaceholdersExpandOnlyKnownNamesAndBinOnlyInSources) {
  // "bin" has a value here, so its refusal below comes from the argument false, which rules it
  // out, and not from an unknown name.
  Placeholders values = {{"Windows", "C:\\WINNT"}, {"bin", "/b"}};
  std::string out, error;
  EXPECT_TRUE(ExpandPlaceholders("{Windows}\\Fonts", values, false, &out, &error));
  EXPECT_EQ(out, "C:\\WINNT\\Fonts");
  EXPECT_FALSE(ExpandPlaceholders("{bin}\\x", values, false, &out, &error));
  // A brace that is never closed is an error and is not taken as plain text.
  EXPECT_FALSE(ExpandPlaceholders("{Windows", values, false, &out, &error));
  // Names are matched with their case: "Windows" is known, "windows" is not.
  EXPECT_FALSE(ExpandPlaceholders("{windows}", values, false, &out, &error));
}

}  // namespace
}  // namespace tidalix

namespace tidalix {
namespace {

// Every fault of a manifest in one run, each at its field's line and column, in the text's order.
TEST(Manifest, EveryFaultIsNamedAtItsPlaceInOneRun) {
  // The text shows where each kind of fault is placed. A bad member is at its key (3:3), a bad
  // element of an array at the element ("hidden", 6:52), and a missing member at the brace of the
  // object that lacks it (7:13). A key given twice is at its second copy (8:48).
  std::string text =
      "{\n"
      "  \"product\": \"P\", \"installFolder\": \"C:\\\\P\",\n"
      "  \"uninstallKey\": \"A\\\\B\",\n"
      "  \"texts\": {\"done\": \"\", \"askShared\": \"Delete it?\",\n"
      "            \"askReadOnly\": \"%s at 100%d\"},\n"
      "  \"files\": [{\"name\": \"A\", \"source\": \"a\", \"flags\": [\"hidden\"]},\n"
      "            {\"source\": \"b\"}],\n"
      "  \"registry\": [{\"root\": \"HKLM\", \"subkey\": \"S\", \"subkey\": \"T\"}],\n"
      "  \"extra\": 1\n"
      "}\n";
  Manifest m;
  std::string error;
  EXPECT_FALSE(ParseManifest(text, &m, &error));
  const char* expected[] = {
      "3:3: manifest: \"uninstallKey\" must be one key name without a backslash",
      "4:13: texts.done: is empty; leave it out to take the built-in text",
      "4:25: texts.askShared: has no \"%s\"",
      "5:13: texts.askReadOnly: \"%d\" would be read as a second conversion",
      "6:52: files[0] (A): unknown flag \"hidden\"",
      "7:13: files[1]: \"name\" is missing",
      "8:48: registry[0]: \"subkey\" is given twice",
      "9:3: manifest: unknown field \"extra\"",
  };
  size_t from = 0;
  for (const char* line : expected) {
    // The search starts where the last line was found, so a line that comes too early in the error
    // counts as missing. After a miss the start stays where it was, and the lines that follow are
    // still checked.
    size_t at = error.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << error;
    if (at != std::string::npos) from = at;
  }
  // Eight lines have seven line breaks between them and none at the end. The count catches a ninth
  // fault, which the searches above would pass over.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n') + 1, 8) << error;
}

// The fields of the list of programs and the architecture are named at their own places.
TEST(Manifest, TheEntrysFieldsAndTheArchitectureAreFaultedWhereTheyStand) {
  std::string text =
      "{\"product\": \"P\", \"installFolder\": \"C:\\\\P\", \"uninstallKey\": \"P\",\n"
      "  \"version\": \"\", \"publisher\": \"M\",\n"
      "  \"url\": \"www.example.com\",\n"
      "  \"architecture\": \"arm64\"}\n";
  Manifest m;
  std::string error;
  EXPECT_FALSE(ParseManifest(text, &m, &error));
  EXPECT_EQ(error,
            "2:3: manifest: \"version\" is empty; leave it out when there is none\n"
            "3:3: manifest: \"url\" must be a web address (http:// or https:// and a host, no blank)\n"
            "4:3: manifest: unknown architecture \"arm64\"; it is \"x86\" (the default) or \"x64\"");
}

// A file named from disk leads each line; what may be meant otherwise is warned of, and loads.
TEST(Manifest, LoadingWarnsOfAPathListedTwiceAndAShortcutToNothingInstalled) {
  // The process number keeps test runs that go on at the same time out of each other's folder.
  std::string dir = ::testing::TempDir() + "manifest-warnings-" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/files");
  std::ofstream(dir + "/files/a.exe") << "a";
  // The second file writes the install folder out, with another case in the folder and the name,
  // and still comes to the path of the first. Of the four shortcuts only B.lnk points to nothing
  // installed: A.EXE is listed, {InstallFolder} leads to it as well, and UNINST.EXE is accepted
  // although no entry lists it.
  std::ofstream(dir + "/m.json")
      << "{\"product\": \"P\", \"installFolder\": \"{ProgramFiles}\\\\P\", \"uninstallKey\": \"P\",\n"
         "\"files\": [{\"name\": \"A.EXE\", \"source\": \"files/a.exe\"},\n"
         "  {\"folder\": \"{ProgramFiles}\\\\p\", \"name\": \"a.exe\", \"source\": \"files/a.exe\"}],\n"
         "\"shortcuts\": [{\"folder\": \"C:\\\\S\", \"name\": \"A.lnk\", \"target\": "
         "\"{ProgramFiles}\\\\P\\\\A.EXE\"},\n"
         "  {\"folder\": \"C:\\\\S\", \"name\": \"U.lnk\", \"target\": \"{ProgramFiles}\\\\P\\\\UNINST.EXE\"},\n"
         "  {\"folder\": \"C:\\\\S\", \"name\": \"B.lnk\", \"target\": \"{ProgramFiles}\\\\P\\\\B.EXE\"},\n"
         // The install folder by its placeholder is the one A.EXE is installed in.
         "  {\"folder\": \"C:\\\\S\", \"name\": \"I.lnk\", \"target\": \"{InstallFolder}\\\\A.EXE\"}]}\n";
  Manifest m;
  std::string error;
  ASSERT_TRUE(LoadManifest(dir + "/m.json", &m, &error)) << error;
  // The whole text is compared, so a warning about one of the other shortcuts would fail here. A
  // doubled file is placed at the brace of its later entry (3:3), a shortcut at its "target" key
  // (6:40).
  EXPECT_EQ(m.warnings, dir +
                            "/m.json:3:3: warning: files[1] (a.exe): lists the same path as files[0] (A.EXE); the "
                            "uninstall removes it once\n" +
                            dir +
                            "/m.json:6:40: warning: shortcuts[2] (B.lnk): its target \"{ProgramFiles}\\P\\B.EXE\" is "
                            "no file the product installs");
  // The faults of the sources come with those of the fields, at their places.
  std::ofstream(dir + "/m.json") << "{\"product\": \"P\", \"installFolder\": \"C:\\\\P\", \"uninstallKey\": \"P\",\n"
                                    "\"files\": [{\"name\": \"A\", \"source\": \"files\"}],\n"
                                    "\"texts\": {\"caption\": \"\"}}\n";
  Manifest again;
  EXPECT_FALSE(LoadManifest(dir + "/m.json", &again, &error));
  EXPECT_NE(error.find(dir + "/m.json:2:25: files[0] (A): source \"files\" is a folder"), std::string::npos) << error;
  // Both lines are looked for as one piece, with the line break between them. This shows that the
  // fault found on disk at 2:25 comes directly before the field's fault at 3:11, in the order of
  // the text.
  EXPECT_NE(error.find("m.json:2:25: files[0] (A): source \"files\" is a folder, not a file\n" + dir +
                       "/m.json:3:11: texts.caption: is empty"),
            std::string::npos)
      << error;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tidalix
