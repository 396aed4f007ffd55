// SPDX-License-Identifier: MIT
// TIDALIX.EXE on Wine, in a fresh 32-bit prefix reporting Windows NT: it installs the sample
// product on the computer it runs on, its dump reads the packed REMOVER.EXE, its programs lists
// the product, and its silent uninstall removes what the install put there. What the prefix
// holds after each step is compared with what the manifest says, the placeholders taken from the
// prefix's own registry; texts packed in another code page read as the stand-in's conversion makes
// them. Skipped only where Wine is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/e2e.h"
#include "tests/wine/wine_steps.h"

namespace {

using Json = nlohmann::json;

using e2e::OnPath;
using wine_steps::Lower;
using wine_steps::ReadFile;

// A host path as Wine names it: Z: is the host's root.
std::string WinePath(const std::string& host) {
  std::string w = "Z:" + e2e::fs::absolute(host).lexically_normal().string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// A registry file of Wine (system.reg, user.reg): key -> value name -> data, texts unescaped,
// numbers as "dword:0000000a". A key that is only implied by a subkey is there too.
using Registry = std::map<std::string, std::map<std::string, std::string>>;

std::string Unescape(const std::string& quoted) {
  std::string out;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 2 < quoted.size()) ++i;
    out += quoted[i];
  }
  return out;
}

Registry ReadRegistry(const std::string& path) {
  Registry reg;
  std::stringstream ss(ReadFile(path));
  std::string line, key, pending;
  while (std::getline(ss, line)) {
    if (!pending.empty()) {
      line = pending + line.substr(line.find_first_not_of(' '));
      pending.clear();
    }
    if (!line.empty() && line[0] == '[') {
      key = line.substr(1, line.rfind(']') - 1);
      std::string plain;
      for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '\\' && i + 1 < key.size() && key[i + 1] == '\\') ++i;
        plain += key[i];
      }
      key = plain;
      for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1))
        reg[key.substr(0, cut)];
      reg[key];
      continue;
    }
    if (key.empty() || line.empty() || line[0] == '#') continue;
    if (line.back() == '\\') {
      pending = line.substr(0, line.size() - 1);
      continue;
    }
    size_t eq = line[0] == '@' ? 1 : line.find("\"=");
    if (eq == std::string::npos) continue;
    std::string name = line[0] == '@' ? "" : Unescape(line.substr(0, eq + 1));
    std::string data = line.substr(line[0] == '@' ? 2 : eq + 2);
    reg[key][name] = !data.empty() && data[0] == '"' ? Unescape(data) : data;
  }
  return reg;
}

// Wine's own start-up rewrites these on every run; nothing of a product lives there.
bool WineNoise(const std::string& key) {
  std::string k = Lower(key);
  return k.rfind("system", 0) == 0 || k.rfind("software\\wine", 0) == 0 ||
         k.rfind("software\\microsoft\\windows nt\\currentversion\\networkcards", 0) == 0;
}

// "+ KEY", "- KEY", "+ KEY|NAME=DATA", "- KEY|NAME=DATA", sorted, Wine's noise left out.
std::set<std::string> RegistryDiff(const Registry& before, const Registry& after) {
  std::set<std::string> diff;
  auto one = [&](const Registry& a, const Registry& b, const char* sign) {
    for (const auto& [key, values] : a) {
      if (WineNoise(key)) continue;
      auto other = b.find(key);
      if (other == b.end()) diff.insert(std::string(sign) + " " + key);
      for (const auto& [name, data] : values)
        if (other == b.end() || !other->second.count(name) || other->second.at(name) != data)
          diff.insert(std::string(sign) + " " + key + "|" + name + "=" + data);
    }
  };
  one(after, before, "+");
  one(before, after, "-");
  return diff;
}

// The folders and files of a stage's listing ("d MODE ./path"): lower-cased Windows path below
// C:\ -> "d" or "f", and the modes by the same key.
struct Files {
  std::map<std::string, std::string> kinds;
  std::map<std::string, int> modes;
};

Files ReadFiles(const std::string& path) {
  Files files;
  std::stringstream ss(ReadFile(path));
  std::string kind, mode, rest;
  while (ss >> kind >> mode && std::getline(ss, rest)) {
    std::string p = rest.substr(rest.find("./") + 2);
    for (char& c : p)
      if (c == '/') c = '\\';
    files.kinds[Lower("C:\\" + p)] = kind;
    files.modes[Lower("C:\\" + p)] = std::stoi(mode, nullptr, 8);
  }
  return files;
}

std::set<std::string> Added(const Files& before, const Files& after) {
  std::set<std::string> added;
  for (const auto& [p, kind] : after.kinds)
    if (!before.kinds.count(p)) added.insert(kind + " " + p);
  for (const auto& [p, kind] : before.kinds)
    if (!after.kinds.count(p)) added.insert("gone " + kind + " " + p);
  return added;
}

class WineTool : public wine_steps::WineSteps {
 protected:
  WineTool() : WineSteps("wine-tool", {"TIDALIX.EXE", "REMOVER.EXE", "ANSWER.EXE", "sample_server.dll"}, true) {}
};

TEST_F(WineTool, InstallsDumpsListsAndUninstallsTheSampleProductOnTheComputerItRunsOn) {
  std::string source = e2e::Samples() + "/../";  // the source tree
  auto made = platform::testing::Run({OnPath("bash"), source + "scripts/wine-prefix.sh", prefix_, "nt"});
  ASSERT_EQ(made.status, 0) << e2e::Describe(made);
  std::string manifestPath = e2e::Samples() + "/sample-product/manifest.json";
  auto run = platform::testing::Run(
      {OnPath("xvfb-run"), "-a", OnPath("bash"), source + "tests/wine/tool_steps.sh", prefix_, out_,
       WinePath(e2e::fs::path(e2e::Win32Bin("TIDALIX.EXE")).parent_path().string()), WinePath(e2e::Samples())});
  ASSERT_EQ(run.status, 0) << e2e::Describe(run);

  // The placeholders as the prefix's own registry has them.
  Registry system = ReadRegistry(out_ + "/before.system.reg"), user = ReadRegistry(out_ + "/before.user.reg");
  std::map<std::string, std::string> values;
  const auto& shell = user["Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"];
  for (const char* name : {"Desktop", "Programs", "Fonts"}) values[name] = shell.count(name) ? shell.at(name) : "";
  values["ProgramFiles"] = system["Software\\Microsoft\\Windows\\CurrentVersion"]["ProgramFilesDir"];
  values["Windows"] = system["Software\\Microsoft\\Windows NT\\CurrentVersion"]["SystemRoot"];
  values["System"] = values["Windows"] + "\\system32";
  for (const auto& [name, value] : values) ASSERT_FALSE(value.empty()) << name << " is not in the prefix's registry";
  auto expand = [&](std::string text) {
    for (const auto& [name, value] : values)
      for (size_t at = text.find("{" + name + "}"); at != std::string::npos; at = text.find("{" + name + "}"))
        text.replace(at, name.size() + 2, value);
    return text;
  };

  // What the manifest says the install puts in place.
  Json m = Json::parse(ReadFile(manifestPath));
  std::string install = expand(m["installFolder"]);
  values["InstallFolder"] = install;
  std::set<std::string> files = {"d " + Lower(install),
                                 "f " + Lower(install + "\\" + m["uninstaller"].get<std::string>())};
  for (const Json& f : m["files"]) {
    std::string folder = f.value("folder", ".");
    if (folder[0] == '.') {
      for (size_t cut = folder.find('\\'); cut != std::string::npos; cut = folder.find('\\', cut + 1)) {
        size_t next = folder.find('\\', cut + 1);
        files.insert("d " +
                     Lower(install + folder.substr(1, next == std::string::npos ? std::string::npos : next - 1)));
      }
      folder = install + folder.substr(1);
    }
    files.insert("f " + Lower(expand(folder) + "\\" + f["name"].get<std::string>()));
  }
  for (const Json& s : m["shortcuts"]) {
    files.insert("d " + Lower(expand(s["folder"])));
    files.insert("f " + Lower(expand(s["folder"]) + "\\" + s["name"].get<std::string>()));
  }

  // The install, the files and the registry it leaves.
  ASSERT_EQ(Status("install"), 0) << Describe("install");
  EXPECT_NE(Step("install", "out").find("installed Sample Tools"), std::string::npos) << Describe("install");
  Files before = ReadFiles(out_ + "/before.files"), installed = ReadFiles(out_ + "/installed.files");
  EXPECT_EQ(Added(before, installed), files);
  EXPECT_EQ(installed.modes[Lower(install + "\\README.TXT")] & 0222, 0) << "README.TXT is not read-only";
  // A shortcut is a shell link (its header size 0x4C first) that names its target.
  std::vector<Json> links = m["shortcuts"];
  for (const Json& f : m["files"])
    if (f.contains("target")) links.push_back(f);
  for (const Json& s : links) {
    std::string link = expand(s["folder"]) + "\\" + s["name"].get<std::string>(), host = out_ + "/installed.drive_c/";
    for (char c : link.substr(3)) host += c == '\\' ? '/' : c;
    std::string bytes = ReadFile(host);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x4C\0\0\0", 4)) << link << " is no shell link";
    EXPECT_NE(bytes.find(expand(s["target"])), std::string::npos) << link << " does not name its target";
  }

  std::set<std::string> keys;
  auto key = [&](const std::string& k, const std::map<std::string, std::string>& vals) {
    keys.insert("+ " + k);
    for (const auto& [name, data] : vals) keys.insert("+ " + k + "|" + name + "=" + data);
  };
  for (const Json& k : m["registry"]) {
    std::map<std::string, std::string> vals;
    for (const auto& [name, v] : k["values"].items()) {
      char dword[32];
      std::snprintf(dword, sizeof dword, "dword:%08x", v.is_number() ? v.get<unsigned>() : 0u);
      vals[name == "@" ? "" : name] = v.is_number() ? std::string(dword) : expand(v.get<std::string>());
    }
    key(k["subkey"].get<std::string>(), vals);
  }
  std::string uninstaller = install + "\\" + m["uninstaller"].get<std::string>();
  // The entry's size: the files the manifest lists and the uninstaller, as the install left them.
  std::map<std::string, uintmax_t> sizes;
  std::stringstream sizeLines(ReadFile(out_ + "/installed.sizes"));
  for (std::string size, path; sizeLines >> size && std::getline(sizeLines, path);) {
    std::string windows = "C:\\" + path.substr(path.find("./") + 2);
    for (char& c : windows)
      if (c == '/') c = '\\';
    sizes[Lower(windows)] = std::stoull(size);
  }
  auto bytes = [&](const std::string& windowsPath) {
    EXPECT_TRUE(sizes.count(Lower(windowsPath))) << windowsPath;
    return sizes[Lower(windowsPath)];
  };
  uintmax_t size = bytes(uninstaller);
  for (const Json& f : m["files"]) {
    std::string folder = f.value("folder", ".");
    size +=
        bytes((folder[0] == '.' ? install + folder.substr(1) : expand(folder)) + "\\" + f["name"].get<std::string>());
  }
  char kb[32];
  std::snprintf(kb, sizeof kb, "dword:%08jx", (size + 1023) / 1024);
  key("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + m["uninstallKey"].get<std::string>(),
      {{"DisplayName", m["product"]},
       {"UninstallString", "\"" + uninstaller + "\""},
       {"QuietUninstallString", "\"" + uninstaller + "\" /S"},
       {"DisplayIcon", uninstaller + ",0"},
       {"InstallLocation", install},
       {"EstimatedSize", kb},
       {"NoModify", "dword:00000001"},
       {"NoRepair", "dword:00000001"}});
  key("Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs",
      {{expand("{System}\\SAMPLESH.DLL"), "dword:00000001"}});
  keys.insert("+ Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts|Sample Sans (TrueType)=SAMPLE.TTF");
  // What the sample server's DllRegisterServer writes.
  std::string clsid = "Software\\Classes\\CLSID\\{5A3C9E41-7B2D-4F18-9C6A-0D2E8B4F1A73}";
  key(clsid, {{"", "Sample Server Object"}});
  key(clsid + "\\InprocServer32", {{"", "sample_server.dll"}, {"ThreadingModel", "Apartment"}});
  key("Software\\Sample Server", {{"Registered", "yes"}});
  Registry systemInstalled = ReadRegistry(out_ + "/installed.system.reg");
  EXPECT_EQ(RegistryDiff(system, systemInstalled), keys);
  EXPECT_EQ(RegistryDiff(user, ReadRegistry(out_ + "/installed.user.reg")), std::set<std::string>{});

  // dump reads the block as the install packed it, with this computer's folders.
  ASSERT_EQ(Status("dump"), 0) << Describe("dump");
  std::string dump = Step("dump", "out");
  EXPECT_NE(dump.find("the block loads: 11 texts, 10 files, 2 shortcuts, 3 registry keys"), std::string::npos) << dump;
  auto quoted = [](std::string path) {
    std::string q;
    for (char c : path) q += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "\"" + q + "\"";
  };
  EXPECT_NE(dump.find("folder " + quoted(values["Fonts"]) + " name \"SAMPLE.TTF\" flags font"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("folder " + quoted(values["System"]) + " name \"SAMPLESH.DLL\" flags shared"), std::string::npos)
      << dump;

  // programs lists it; the silent uninstall asks only what silent still asks, and removes it.
  ASSERT_EQ(Status("programs"), 0) << Describe("programs");
  std::string listed = "\n" + Step("programs", "out");
  EXPECT_NE(listed.find("\nSample Tools\n"), std::string::npos) << listed;
  // An answer that does not fit: the uninstaller showing the box is ended, the exit code fails, and
  // the uninstall after it meets no box left over (its first box is its own).
  EXPECT_EQ(Status("unanswerable"), 3) << Describe("unanswerable");
  EXPECT_NE(Step("unanswerable", "err").find("the answer YES does not fit box 1"), std::string::npos)
      << Describe("unanswerable");
  EXPECT_NE(Step("unanswerable", "err").find("and the process that showed the box, which it could not answer"),
            std::string::npos)
      << Describe("unanswerable");
  ASSERT_EQ(Status("uninstall"), 0) << Describe("uninstall");
  std::vector<std::string> boxes;
  std::stringstream transcript(Step("uninstall", "out"));
  for (std::string line; std::getline(transcript, line);) {
    Json j = Json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    std::string text = j.value("text", "") + (j.contains("items") ? j["items"].value("1000", "") : "");
    boxes.push_back(j.value("kind", "") + " " + text + " " + std::to_string(j.value("answer", 0)));
  }
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"dialog The following file is write-protected:\n" + install +
                                          "\\README.TXT\nDo you want to delete it? 6",
                                      "broadcast  0",
                                      "messagebox The following system file is no longer used by any program:\n" +
                                          expand("{System}\\SAMPLESH.DLL") + "\nDo you want to delete it? 6"}))
      << Step("uninstall", "out");
  listed = "\n" + Step("programs-after", "out");
  EXPECT_EQ(listed.find("\nSample Tools\n"), std::string::npos) << listed;

  // Silent, the uninstaller does not delete itself: its folder and itself stay. The Fonts value
  // stays too (the block lists keys, not values), and so does the SharedDLLs key the install
  // made, its value gone.
  Files uninstalled = ReadFiles(out_ + "/uninstalled.files");
  EXPECT_EQ(Added(before, uninstalled), (std::set<std::string>{"d " + Lower(install), "f " + Lower(uninstaller)}));
  EXPECT_EQ(RegistryDiff(system, ReadRegistry(out_ + "/uninstalled.system.reg")),
            (std::set<std::string>{
                "+ Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts|Sample Sans (TrueType)=SAMPLE.TTF",
                "+ Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs"}));
  EXPECT_EQ(RegistryDiff(user, ReadRegistry(out_ + "/uninstalled.user.reg")), std::set<std::string>{});

  // Texts in the manifest's code page 1254, converted by the system, say what the stand-in's
  // conversion makes of them; 1252 lacks some of their letters (its best fits do not count).
  ASSERT_EQ(Status("pack-1254"), 0) << Describe("pack-1254");
  ASSERT_EQ(Status("dump-1254"), 0) << Describe("dump-1254");
  platform::MachineOptions turkish;
  turkish.codepage = 1254;
  platform::testing::TempMachine machine(turkish);
  std::string manifest = e2e::Samples() + "/turkish-product/manifest.json";
  auto packed = e2e::Tidalix({"pack", manifest, "--out", "C:\\Kaldir\\KALDIR.EXE", "--machine", machine.root()});
  ASSERT_EQ(packed.status, 0) << e2e::Describe(packed);
  auto hostDump = e2e::Tidalix({"dump", "--machine", machine.root(), "C:\\Kaldir\\KALDIR.EXE"});
  auto slots = [](const std::string& dump) {
    std::vector<std::string> lines;
    std::stringstream ss(dump);
    for (std::string line; std::getline(ss, line);)
      if (line.find("slot ") != std::string::npos) lines.push_back(line);
    return lines;
  };
  EXPECT_EQ(slots(Step("dump-1254", "out")).size(), 11u) << Step("dump-1254", "out");
  EXPECT_EQ(slots(Step("dump-1254", "out")), slots(hostDump.out));
  EXPECT_EQ(Status("pack-1252"), 1) << Describe("pack-1252");
  EXPECT_NE(Step("pack-1252", "err").find("texts.caption: code page 1252 cannot represent this text"),
            std::string::npos)
      << Describe("pack-1252");
  EXPECT_TRUE(e2e::fs::exists(prefix_ + "/drive_c/Kaldir/KALDIR.EXE"));
  EXPECT_FALSE(e2e::fs::exists(prefix_ + "/drive_c/Kaldir/ANDERS.EXE"));

  // REMOVER.EXE /S, read-only and with no answerer, finishes: the shared library it alone counted
  // stays (exit code 1), the write-protected README.TXT goes, and its batch file removes the
  // uninstaller and its folder and ends.
  EXPECT_EQ(Status("install-again"), 0) << Describe("install-again");
  EXPECT_EQ(Status("unattended"), 1) << Describe("unattended");
  EXPECT_EQ(Status("unattended-settled"), 0) << "the batch file did not end";
  std::string unattendedLog = ReadFile(out_ + "/unattended.log");
  EXPECT_NE(unattendedLog.find("removed C:\\Program Files\\Sample Tools\\README.TXT (write-protected)\r\n"),
            std::string::npos)
      << unattendedLog;
  EXPECT_NE(unattendedLog.find("SAMPLESH.DLL (shared, no other program counted; kept since nobody was asked)\r\n"),
            std::string::npos)
      << unattendedLog;
  std::string unattendedFiles = ReadFile(out_ + "/unattended.files");
  EXPECT_EQ(unattendedFiles.find("Sample Tools/REMOVER.EXE"), std::string::npos) << unattendedFiles;
  EXPECT_EQ(unattendedFiles.find("./Program Files/Sample Tools\n"), std::string::npos) << unattendedFiles;
  EXPECT_NE(unattendedFiles.find("SAMPLESH.DLL"), std::string::npos) << unattendedFiles;
}

}  // namespace
