// SPDX-License-Identifier: MIT
// The fidelity probe: one table of cases, each calling Win32 functions that the uninstaller and
// the installer tool use, with the edge cases they rely on. Every case prints one line,
// "name: what came back", on standard output: results, the last error after a 0xdeadbeef
// sentinel ("-" when the call left it alone) and any text out. Built once against the stand-in
// and once for 32-bit Windows, run on a fresh machine and in a fresh Wine prefix; the two
// outputs are compared line by line (tests/fidelity/compare.py), with docs/wine.md naming
// the cases where the two may differ. A case may also give, beside its calls, the line the
// platform's documentation says it prints on NT and on 95 ("documented NAME: LINE" after its
// own line): the stand-in must print one of those, whatever Wine prints.
//
// The probe works below its own folder (a scratch folder W\ it makes) and below the registry
// keys Software\TidalixProbe of HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE. Texts that legitimately
// differ between the two sides are printed in a neutral form: the Windows and System folders
// are printed by the cases that ask for them and replaced by the comparer, and short names are
// judged (8.3 form, round trip) rather than printed.
//
// Started with "/exit N" the probe ends at once with exit code N; with "/hold FOLDER MARKER" it
// makes FOLDER its current directory, creates MARKER and waits for MARKER to disappear (at most
// ten seconds). The cases use both to have a second process of their own.
//
// The cases live in one file per DLL whose calls they judge (probe_kernel32.cpp, probe_user32.cpp,
// ...); this file holds the helpers they share (declared in probe.h), the table that orders them
// and the driver.
#include <stdarg.h>

#include "probe.h"

namespace probe {

// ---------------------------------------------------------------------------------------------
// Output: a line per case, built piece by piece.

namespace {

struct Line {
  char text[2048];
  size_t length;
};

Line g_line;

// The documented answers the current case gave for this platform.
struct DocumentedLines {
  const char* lines[6];
  int count;
};

DocumentedLines g_documented;

}  // namespace

void Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t room = sizeof g_line.text - g_line.length;
  int n = vsnprintf(g_line.text + g_line.length, room, format, args);
  va_end(args);
  if (n > 0) g_line.length += (size_t)n < room ? (size_t)n : room - 1;
}

void Documented(const char* platforms, const char* line) {
  const char* mine = g_nt ? "nt" : "95";
  for (const char* p = platforms; *p;) {
    p += strspn(p, ", ");
    size_t n = strcspn(p, ", ");
    if (n > 0 && n == strlen(mine) && strncmp(p, mine, n) == 0) {
      if (g_documented.count == (int)(sizeof g_documented.lines / sizeof g_documented.lines[0])) {
        fprintf(stderr, "too many documented answers for one case\n");
        exit(1);
      }
      g_documented.lines[g_documented.count++] = line;
      return;
    }
    p += n;
  }
}

// The last error as a case prints it.
const char* ErrorText(DWORD e) {
  static char buffer[4][16];
  static int next;
  char* b = buffer[next++ % 4];
  if (e == kSentinel) return "-";
  snprintf(b, 16, "%lu", (unsigned long)e);
  return b;
}

// The last error of a call that failed; after a success the platform leaves it undefined
// (Wine often leaves a code of an inner call), so it is not printed.
const char* OnFail(bool failed, DWORD e) { return failed ? ErrorText(e) : "-"; }

// Texts printed with their control characters made visible.
const char* Shown(const char* text, int length) {
  static char buffer[4][700];
  static int next;
  char* b = buffer[next++ % 4];
  size_t o = 0;
  b[o++] = '"';
  for (int i = 0; (length < 0 ? text[i] != 0 : i < length) && o + 6 < sizeof buffer[0]; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\r') o += (size_t)snprintf(b + o, 8, "\\r");
    else if (c == '\n') o += (size_t)snprintf(b + o, 8, "\\n");
    else if (c == '"' || c == '\\') {
      b[o++] = '\\';
      b[o++] = (char)c;
    } else if (c < 0x20 || c >= 0x7f) o += (size_t)snprintf(b + o, 8, "\\x%02x", c);
    else b[o++] = (char)c;
  }
  b[o++] = '"';
  b[o] = 0;
  return b;
}

// ---------------------------------------------------------------------------------------------
// The probe's own places.

char g_self[MAX_PATH];    // the probe's own full path
char g_folder[MAX_PATH];  // its folder, with a trailing backslash
char g_work[MAX_PATH];    // the scratch folder W\, with a trailing backslash
bool g_nt;

// A path below the scratch folder (several may be in use at once).
const char* W(const char* rel) {
  static char buffer[8][2 * MAX_PATH];
  static int next;
  char* b = buffer[next++ % 8];
  snprintf(b, 2 * MAX_PATH, "%s%s", g_work, rel);
  return b;
}

bool WriteWhole(const char* path, const char* text, DWORD attributes) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, attributes, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text, (DWORD)strlen(text), &written, NULL);
  CloseHandle(h);
  return ok && written == strlen(text);
}

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Attributes as flags: r(ead-only) h(idden) s(ystem) d(irectory) a(rchive) n(ormal), or "none".
const char* AttributeText(DWORD a) {
  static char buffer[4][32];
  static int next;
  char* b = buffer[next++ % 4];
  if (a == INVALID_FILE_ATTRIBUTES) return "none";
  size_t o = 0;
  const struct {
    DWORD bit;
    char c;
  } bits[] = {{FILE_ATTRIBUTE_READONLY, 'r'},  {FILE_ATTRIBUTE_HIDDEN, 'h'},  {FILE_ATTRIBUTE_SYSTEM, 's'},
              {FILE_ATTRIBUTE_DIRECTORY, 'd'}, {FILE_ATTRIBUTE_ARCHIVE, 'a'}, {FILE_ATTRIBUTE_NORMAL, 'n'}};
  DWORD rest = a;
  for (const auto& bit : bits) {
    if (a & bit.bit) b[o++] = bit.c;
    rest &= ~bit.bit;
  }
  if (o == 0) b[o++] = '0';
  b[o] = 0;
  if (rest) snprintf(b + o, 32 - o, "+0x%lx", (unsigned long)rest);
  return b;
}

// Waits for a child and gives its exit code (0xfffffffe when it did not end in time).
DWORD WaitChild(PROCESS_INFORMATION* pi, DWORD ms) {
  DWORD code = 0xfffffffe;
  if (WaitForSingleObject(pi->hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(pi->hProcess, &code);
  return code;
}

// Starts a command line hidden, optionally suspended.
bool Start(const char* commandLine, DWORD flags, PROCESS_INFORMATION* pi) {
  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = 68;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_HIDE;
  memset(pi, 0, sizeof *pi);
  char line[1024];
  snprintf(line, sizeof line, "%s", commandLine);
  return CreateProcessA(NULL, line, NULL, NULL, FALSE, flags, NULL, NULL, &si, pi) != 0;
}

// Runs a batch text from the scratch folder and gives its exit state ("ended" or "hung").
const char* RunBatch(const char* name, const char* text) {
  const char* path = W(name);
  if (!WriteWhole(path, text)) return "not written";
  PROCESS_INFORMATION pi;
  if (!Start(path, 0, &pi)) return "not started";
  DWORD code = WaitChild(&pi, 20000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code == 0xfffffffe ? "hung" : "ended";
}

}  // namespace probe

namespace {

using namespace probe;

// ---------------------------------------------------------------------------------------------

struct Case {
  const char* name;
  void (*run)();
};

const Case kCases[] = {
    {"GetVersionExA", VersionInfo},
    {"GetVersionExA.bad-size", VersionBadSize},
    {"GetModuleFileNameA", ModuleFileName},
    {"GetModuleFileNameA.small", ModuleFileNameShort},
    {"GetModuleHandleA", ModuleHandle},
    {"CreateFileA.missing", CreateMissing},
    {"CreateFileA.dispositions", CreateDispositions},
    {"CreateFileA.read-only", CreateReadOnly},
    {"CreateFileA.hidden", CreateHidden},
    {"CreateFileA.folder", CreateFolderAsFile},
    {"CreateFileA.sharing", CreateSharing},
    {"CreateFileA.own-executable", CreateOwnExecutable},
    {"ReadFile.WriteFile.SetFilePointer", ReadWriteSeek},
    {"ReadFile.WriteFile.access", ReadWriteDenied},
    {"CloseHandle", CloseInvalid},
    {"DeleteFileA", DeleteCases},
    {"DeleteFileA.open", DeleteOpen},
    {"DeleteFileA.share-delete", DeleteShared},
    {"DeleteFileA.share-delete-folder", DeleteSharedFolder},
    {"paths.trailing-dots-blanks", TrailingDotsAndBlanks},
    {"CopyFileA", CopyCases},
    {"MoveFileExA", MoveCases},
    {"MoveFileExA.delay-until-reboot", MoveDelayed},
    {"GetFileAttributesA.SetFileAttributesA", AttributeCases},
    {"CreateDirectoryA.RemoveDirectoryA", FolderCases},
    {"SetCurrentDirectoryA", CurrentDirectoryCases},
    {"RemoveDirectoryA.other-process-cwd", OtherProcessCurrentDirectory},
    {"GetWindowsDirectoryA.GetSystemDirectoryA", WindowsAndSystem},
    {"GetShortPathNameA", ShortNames},
    {"GetFullPathNameA", FullPathNames},
    {"GetLongPathNameA", LongPathNames},
    {"_lopen._llseek._lread._lwrite._lclose", LFileCases},
    {"WritePrivateProfileStringA.new", ProfileWrite},
    {"WritePrivateProfileStringA.existing", ProfileExisting},
    {"WritePrivateProfileStringA.blank-section", ProfileBlankSection},
    {"GetPrivateProfileStringA", ProfileRead},
    {"HeapAlloc.HeapFree.HeapCompact", HeapCases},
    {"lstr", StringCases},
    {"CreateProcessA.exit-codes", ProcessExitCodes},
    {"CreateProcessA.suspended", ProcessSuspended},
    {"CreateProcessA.suspended-thread-closed", ProcessSuspendedOrphan},
    {"CreateProcessA.missing", ProcessMissing},
    {"priorities", Priorities},
    {"environment", Environment},
    {"GetCommandLineA", CommandLine},
    {"batch.plain", BatchPlain},
    {"batch.quoted", BatchQuoted},
    {"batch.percent", BatchPercent},
    {"batch.missing-file", BatchMissingFile},
    {"LoadLibraryA", LibraryCases},
    {"LoadLibraryA.bad", LibraryBad},
    {"windows", WindowCases},
    {"messages", MessageQueue},
    {"MessageBoxA.failures", MessageBoxFailures},
    {"DialogBoxIndirectParamA", DialogCases},
    {"GetSysColor.wsprintfA", SysColorAndWsprintf},
    {"gdi", GdiCases},
    {"AddFontResourceA.RemoveFontResourceA", FontResources},
    {"registry.open-create", RegistryOpenCreate},
    {"registry.roots", RegistryRoots},
    {"registry.values", RegistryValues},
    {"registry.enum", RegistryEnum},
    {"registry.delete", RegistryDelete},
    {"registry.access", RegistryAccess},
    {"shell.special-folders", SpecialFolders},
    {"ole", OleCases},
};

// Removes the probe's registry keys, deepest first (an NT registry refuses a key with subkeys).
void DeleteTree(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != 0) return;
  char name[256];
  DWORD size = sizeof name;
  while (RegEnumKeyExA(key, 0, name, &size, NULL, NULL, NULL, NULL) == 0) {
    char sub[600];
    snprintf(sub, sizeof sub, "%s\\%s", path, name);
    DeleteTree(root, sub);
    size = sizeof name;
  }
  RegCloseKey(key);
  RegDeleteKeyA(root, path);
}

// "/hold FOLDER MARKER": the second process of the current-directory case.
int Hold(char* args) {
  char folder[MAX_PATH], marker[MAX_PATH];
  char* texts[2] = {folder, marker};
  for (char* t : texts) {
    while (*args == ' ') ++args;
    bool quoted = *args == '"';
    if (quoted) ++args;
    size_t n = 0;
    while (*args && (quoted ? *args != '"' : *args != ' ') && n + 1 < MAX_PATH) t[n++] = *args++;
    t[n] = 0;
    if (quoted && *args == '"') ++args;
    if (n == 0) return 2;
  }
  if (!SetCurrentDirectoryA(folder)) return 3;
  WriteWhole(marker, "held");
  for (int i = 0; i < 200 && Exists(marker); ++i) Sleep(50);
  return 0;
}

// Runs the case whose name is given, or every case; one line each.
void RunCases(const char* only) {
  for (const Case& c : kCases) {
    if (only[0] && strcmp(only, c.name) != 0) continue;
    g_line.length = 0;
    g_line.text[0] = 0;
    g_documented.count = 0;
    c.run();
    printf("%s: %s\n", c.name, g_line.text);
    for (int i = 0; i < g_documented.count; ++i) printf("documented %s: %s\n", c.name, g_documented.lines[i]);
    fflush(stdout);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
  char* args = commandLine;
  while (*args == ' ') ++args;
  if (strncmp(args, "/exit ", 6) == 0) return (int)strtol(args + 6, NULL, 10);
  if (strncmp(args, "/hold ", 6) == 0) return Hold(args + 5);

  GetModuleFileNameA(instance, g_self, sizeof g_self);
  snprintf(g_folder, sizeof g_folder, "%s", g_self);
  char* slash = strrchr(g_folder, '\\');
  if (slash) slash[1] = 0;
  if (snprintf(g_work, sizeof g_work, "%sW\\", g_folder) >= (int)sizeof g_work)
    return 1;  // no room for the scratch folder
  OSVERSIONINFOA v;
  v.dwOSVersionInfoSize = sizeof v;
  GetVersionExA(&v);
  g_nt = v.dwPlatformId == VER_PLATFORM_WIN32_NT;
  CreateDirectoryA(g_work, NULL);
  SetCurrentDirectoryA(g_folder);
  DeleteTree(HKEY_CURRENT_USER, kKey);
  RunCases(strncmp(args, "/case ", 6) == 0 ? args + 6 : "");
  DeleteTree(HKEY_CURRENT_USER, kKey);
  return 0;
}