// The fidelity probe: one table of cases, each calling Win32 functions that the uninstaller and
// the installer tool use, with the edge cases they rely on. Every case prints one line,
// "name: what came back", on standard output: results, the last error after a 0xdeadbeef
// sentinel ("-" when the call left it alone) and any text out. Built once against the stand-in
// and once for 32-bit Windows, run on a fresh machine and in a fresh Wine prefix; the two
// outputs are compared line by line (tests/fidelity/compare.py), with docs/wine.md naming
// the cases where the two may differ.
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
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "windows.h"
#include <shlobj.h>

namespace {

const DWORD kSentinel = 0xdeadbeef;

// ---------------------------------------------------------------------------------------------
// Output: a line per case, built piece by piece.

struct Line {
  char text[2048];
  size_t length;
};

Line g_line;

void Add(const char* format, ...) {
  va_list args;
  va_start(args, format);
  size_t room = sizeof g_line.text - g_line.length;
  int n = vsnprintf(g_line.text + g_line.length, room, format, args);
  va_end(args);
  if (n > 0) g_line.length += (size_t)n < room ? (size_t)n : room - 1;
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
const char* Shown(const char* text, int length = -1) {
  static char buffer[4][700];
  static int next;
  char* b = buffer[next++ % 4];
  size_t o = 0;
  b[o++] = '"';
  for (int i = 0; (length < 0 ? text[i] != 0 : i < length) && o + 6 < sizeof buffer[0]; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '\r') o += (size_t)snprintf(b + o, 8, "\\r");
    else if (c == '\n') o += (size_t)snprintf(b + o, 8, "\\n");
    else if (c == '"' || c == '\\') { b[o++] = '\\'; b[o++] = (char)c; }
    else if (c < 0x20 || c >= 0x7f) o += (size_t)snprintf(b + o, 8, "\\x%02x", c);
    else b[o++] = (char)c;
  }
  b[o++] = '"';
  b[o] = 0;
  return b;
}

// ---------------------------------------------------------------------------------------------
// The probe's own places.

char g_self[MAX_PATH];     // the probe's own full path
char g_folder[MAX_PATH];   // its folder, with a trailing backslash
char g_work[MAX_PATH];     // the scratch folder W\, with a trailing backslash
bool g_nt;

// A path below the scratch folder (several may be in use at once).
const char* W(const char* rel) {
  static char buffer[8][2 * MAX_PATH];
  static int next;
  char* b = buffer[next++ % 8];
  snprintf(b, 2 * MAX_PATH, "%s%s", g_work, rel);
  return b;
}

const char kKey[] = "Software\\TidalixProbe";

bool WriteWhole(const char* path, const char* text, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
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
  const struct { DWORD bit; char c; } bits[] = {
      {FILE_ATTRIBUTE_READONLY, 'r'}, {FILE_ATTRIBUTE_HIDDEN, 'h'}, {FILE_ATTRIBUTE_SYSTEM, 's'},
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

// ---------------------------------------------------------------------------------------------
// The cases. Each one calls SetLastError(kSentinel) right before the call it judges and reads
// GetLastError right after it.

#define CALL(result, expr)        \
  do {                            \
    SetLastError(kSentinel);      \
    result = (expr);              \
    err = GetLastError();         \
  } while (0)

// kernel32: version and module

void VersionInfo() {
  OSVERSIONINFOA v;
  DWORD err;
  BOOL ok;
  memset(&v, 0x55, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  CALL(ok, GetVersionExA(&v));
  Add("ret=%d err=%s major=%lu minor=%lu build=0x%lx platform=%lu", ok, OnFail(!ok, err),
      (unsigned long)v.dwMajorVersion, (unsigned long)v.dwMinorVersion, (unsigned long)v.dwBuildNumber,
      (unsigned long)v.dwPlatformId);
}

void VersionBadSize() {
  OSVERSIONINFOA v;
  DWORD err;
  BOOL ok;
  memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v - 1;
  CALL(ok, GetVersionExA(&v));
  Add("ret=%d err=%s", ok, OnFail(!ok, err));
}

void ModuleFileName() {
  char name[MAX_PATH];
  DWORD err, n;
  CALL(n, GetModuleFileNameA(GetModuleHandleA(NULL), name, sizeof name));
  bool same = n == strlen(g_self) && lstrcmpiA(name, g_self) == 0;
  Add("ret=len err=%s self=%d ends=%s", OnFail(n == 0, err), same, Shown(name + (n > 10 ? n - 10 : 0)));
}

void ModuleFileNameShort() {
  char name[8];
  DWORD err, n;
  memset(name, 'x', sizeof name);
  CALL(n, GetModuleFileNameA(NULL, name, 5));
  Add("ret=%lu err=%s text=%s after=%c", (unsigned long)n, ErrorText(err), Shown(name, 4),
      name[4] == 0 ? '0' : name[4]);
}

void ModuleHandle() {
  DWORD err;
  HMODULE h;
  CALL(h, GetModuleHandleA(NULL));
  Add("null=%s err=%s", h == (HMODULE)0x00400000 ? "0x400000" : (h ? "other" : "NULL"), ErrorText(err));
  CALL(h, GetModuleHandleA("PROBE.EXE"));
  Add(" own=%s err=%s", h == GetModuleHandleA(NULL) ? "same" : (h ? "other" : "NULL"), ErrorText(err));
  CALL(h, GetModuleHandleA("NOSUCHMODULE.DLL"));
  Add(" missing=%s err=%s", h ? "handle" : "NULL", ErrorText(err));
}

// kernel32: files

void CreateMissing() {
  DWORD err;
  HANDLE h;
  CALL(h, CreateFileA(W("missing.txt"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  Add("file: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
  CALL(h, CreateFileA(W("nofolder\\missing.txt"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" folder: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
  CALL(h, CreateFileA(W("nofolder\\new.txt"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  Add(" create: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
}

void CreateDispositions() {
  DWORD err;
  HANDLE h;
  const char* p = W("disp.txt");
  struct { const char* name; DWORD disposition; } rows[] = {
      {"new", CREATE_NEW},       {"new-again", CREATE_NEW},     {"always", CREATE_ALWAYS},
      {"open-always", OPEN_ALWAYS}, {"truncate", TRUNCATE_EXISTING}, {"open", OPEN_EXISTING}};
  for (const auto& r : rows) {
    CALL(h, CreateFileA(p, GENERIC_READ | GENERIC_WRITE, 0, NULL, r.disposition, FILE_ATTRIBUTE_NORMAL, NULL));
    Add("%s%s=%s/%s", r.name == rows[0].name ? "" : " ", r.name, h == INVALID_HANDLE_VALUE ? "INVALID" : "ok",
        ErrorText(err));
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  DeleteFileA(p);
  CALL(h, CreateFileA(p, GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
  Add(" open-always-new=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  DeleteFileA(p);
}

void CreateReadOnly() {
  DWORD err;
  HANDLE h;
  const char* p = W("ro.txt");
  WriteWhole(p, "read only");
  SetFileAttributesA(p, FILE_ATTRIBUTE_READONLY);
  CALL(h, CreateFileA(p, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
  Add("write=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" read=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(p, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  Add(" replace=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  SetFileAttributesA(p, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(p);
}

void CreateHidden() {
  DWORD err;
  HANDLE h;
  const char* p = W("hidden.txt");
  WriteWhole(p, "hidden", FILE_ATTRIBUTE_HIDDEN);
  Add("made=%s", AttributeText(GetFileAttributesA(p)));
  CALL(h, CreateFileA(p, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
  Add(" replace-plain=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(p, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, NULL));
  Add(" replace-hidden=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  Add(" now=%s", AttributeText(GetFileAttributesA(p)));
  SetFileAttributesA(p, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(p);
}

void CreateFolderAsFile() {
  DWORD err;
  HANDLE h;
  CreateDirectoryA(W("adir"), NULL);
  CALL(h, CreateFileA(W("adir"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add("read=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(W("adir"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  Add(" create=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  RemoveDirectoryA(W("adir"));
}

void CreateSharing() {
  DWORD err;
  HANDLE h;
  const char* p = W("share.txt");
  WriteWhole(p, "shared");
  HANDLE first = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  CALL(h, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add("read+read=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(p, GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" write=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(p, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL));
  Add(" exclusive=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CloseHandle(first);
  DeleteFileA(p);
}

void CreateOwnExecutable() {
  DWORD err;
  HANDLE h;
  CALL(h, CreateFileA(g_self, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL));
  Add("write=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(g_self, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" read-deny-write=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(h, CreateFileA(g_self, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL));
  Add(" read=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void ReadWriteSeek() {
  DWORD err, n = 0;
  BOOL ok;
  const char* p = W("rw.txt");
  HANDLE h = CreateFileA(p, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  CALL(ok, WriteFile(h, "0123456789", 10, &n, NULL));
  Add("write=%d/%s n=%lu", ok, OnFail(!ok, err), (unsigned long)n);
  DWORD pos;
  CALL(pos, SetFilePointer(h, 0, NULL, FILE_END));
  Add(" end=%lu/%s", (unsigned long)pos, ErrorText(err));
  CALL(pos, SetFilePointer(h, 4, NULL, FILE_BEGIN));
  Add(" begin4=%lu/%s", (unsigned long)pos, ErrorText(err));
  char buffer[32];
  memset(buffer, 0, sizeof buffer);
  CALL(ok, ReadFile(h, buffer, sizeof buffer, &n, NULL));
  Add(" read=%d/%s n=%lu %s", ok, OnFail(!ok, err), (unsigned long)n, Shown(buffer));
  n = 99;
  CALL(ok, ReadFile(h, buffer, sizeof buffer, &n, NULL));
  Add(" at-end=%d/%s n=%lu", ok, OnFail(!ok, err), (unsigned long)n);
  CALL(pos, SetFilePointer(h, -3, NULL, FILE_CURRENT));
  Add(" back3=%lu/%s", (unsigned long)pos, ErrorText(err));
  CALL(pos, SetFilePointer(h, -20, NULL, FILE_CURRENT));
  Add(" negative=0x%lx/%s", (unsigned long)pos, ErrorText(err));
  CALL(pos, SetFilePointer(h, 20, NULL, FILE_BEGIN));
  Add(" beyond=%lu/%s", (unsigned long)pos, ErrorText(err));
  CALL(ok, WriteFile(h, "!", 1, &n, NULL));
  DWORD size;
  CALL(size, GetFileSize(h, NULL));
  Add(" size=%lu/%s", (unsigned long)size, ErrorText(err));
  SetFilePointer(h, 10, NULL, FILE_BEGIN);
  ReadFile(h, buffer, 4, &n, NULL);
  Add(" gap=%02x%02x", (unsigned char)buffer[0], (unsigned char)buffer[1]);
  CloseHandle(h);
  DeleteFileA(p);
}

void ReadWriteDenied() {
  DWORD err, n = 7;
  BOOL ok;
  const char* p = W("rwd.txt");
  WriteWhole(p, "abc");
  HANDLE h = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  CALL(ok, WriteFile(h, "x", 1, &n, NULL));
  Add("write-on-read=%d/%s n=%lu", ok, OnFail(!ok, err), (unsigned long)n);
  CloseHandle(h);
  h = CreateFileA(p, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  char b[4];
  n = 7;
  CALL(ok, ReadFile(h, b, 1, &n, NULL));
  Add(" read-on-write=%d/%s n=%lu", ok, OnFail(!ok, err), (unsigned long)n);
  CloseHandle(h);
  DeleteFileA(p);
}

void CloseInvalid() {
  DWORD err;
  BOOL ok;
  CALL(ok, CloseHandle(INVALID_HANDLE_VALUE));
  Add("invalid-value=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CloseHandle((HANDLE)(ULONG_PTR)0x1234560));
  Add(" bogus=%d/%s", ok, OnFail(!ok, err));
  HANDLE h = CreateFileA(W("close.txt"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  CloseHandle(h);
  CALL(ok, CloseHandle(h));
  Add(" twice=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(W("close.txt"));
}

void DeleteCases() {
  DWORD err;
  BOOL ok;
  WriteWhole(W("del.txt"), "x");
  CALL(ok, DeleteFileA(W("del.txt")));
  Add("plain=%d/%s gone=%d", ok, OnFail(!ok, err), !Exists(W("del.txt")));
  CALL(ok, DeleteFileA(W("del.txt")));
  Add(" again=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, DeleteFileA(W("nofolder\\del.txt")));
  Add(" nofolder=%d/%s", ok, OnFail(!ok, err));
  WriteWhole(W("delro.txt"), "x");
  SetFileAttributesA(W("delro.txt"), FILE_ATTRIBUTE_READONLY);
  CALL(ok, DeleteFileA(W("delro.txt")));
  Add(" read-only=%d/%s", ok, OnFail(!ok, err));
  SetFileAttributesA(W("delro.txt"), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(W("delro.txt"));
  CreateDirectoryA(W("deldir"), NULL);
  CALL(ok, DeleteFileA(W("deldir")));
  Add(" folder=%d/%s", ok, OnFail(!ok, err));
  RemoveDirectoryA(W("deldir"));
  CALL(ok, DeleteFileA(g_self));
  Add(" own-exe=%d/%s", ok, OnFail(!ok, err));
}

void DeleteOpen() {
  DWORD err;
  BOOL ok;
  const char* p = W("delopen.txt");
  WriteWhole(p, "x");
  HANDLE h = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  CALL(ok, DeleteFileA(p));
  Add("no-share-delete=%d/%s", ok, OnFail(!ok, err));
  CloseHandle(h);
  DeleteFileA(p);
}

// A file deleted while a handle that shares deletion is open: NT only knows FILE_SHARE_DELETE.
void DeleteShared() {
  DWORD err;
  BOOL ok;
  const char* p = W("delshare.txt");
  WriteWhole(p, "x");
  HANDLE h;
  CALL(h, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL));
  Add("open=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  CALL(ok, DeleteFileA(p));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  DWORD a;
  CALL(a, GetFileAttributesA(p));
  Add(" attributes=%s/%s", AttributeText(a), ErrorText(err));
  HANDLE again;
  CALL(again, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL));
  Add(" reopen=%s/%s", again == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  HANDLE create;
  CALL(create, CreateFileA(p, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  Add(" recreate=%s/%s", create == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (create != INVALID_HANDLE_VALUE) CloseHandle(create);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  Add(" after-close=%s", AttributeText(GetFileAttributesA(p)));
  DeleteFileA(p);
}

// A folder whose last file was deleted while still open (sharing deletion) is not empty yet.
void DeleteSharedFolder() {
  DWORD err;
  BOOL ok;
  CreateDirectoryA(W("pending"), NULL);
  const char* p = W("pending\\f.txt");
  WriteWhole(p, "x");
  HANDLE h = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
  DeleteFileA(p);
  CALL(ok, RemoveDirectoryA(W("pending")));
  Add("while-open=%d/%s", ok, OnFail(!ok, err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(ok, RemoveDirectoryA(W("pending")));
  Add(" after-close=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(p);
  RemoveDirectoryA(W("pending"));
}

void TrailingDotsAndBlanks() {
  DWORD err, a;
  WriteWhole(W("dots.txt"), "x");
  const char* forms[] = {"dots.txt.", "dots.txt..", "dots.txt ", "dots.txt. .", "DOTS.TXT"};
  for (const char* f : forms) {
    CALL(a, GetFileAttributesA(W(f)));
    Add("%s%s=%s/%s", f == forms[0] ? "" : " ", Shown(f), AttributeText(a), ErrorText(err));
  }
  HANDLE h;
  CALL(h, CreateFileA(W("dots.txt."), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" open=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  BOOL ok;
  CALL(ok, DeleteFileA(W("dots.txt..")));
  Add(" delete=%d/%s gone=%d", ok, OnFail(!ok, err), !Exists(W("dots.txt")));
  DeleteFileA(W("dots.txt"));
  CALL(ok, CreateDirectoryA(W("dotdir."), NULL));
  Add(" mkdir=%d/%s plain=%s", ok, OnFail(!ok, err), AttributeText(GetFileAttributesA(W("dotdir"))));
  CALL(ok, RemoveDirectoryA(W("dotdir ")));
  Add(" rmdir=%d/%s", ok, OnFail(!ok, err));
  RemoveDirectoryA(W("dotdir"));
}

void CopyCases() {
  DWORD err;
  BOOL ok;
  WriteWhole(W("src.txt"), "copy me");
  SetFileAttributesA(W("src.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  CALL(ok, CopyFileA(W("src.txt"), W("dst.txt"), TRUE));
  Add("new=%d/%s attrs=%s", ok, OnFail(!ok, err), AttributeText(GetFileAttributesA(W("dst.txt"))));
  CALL(ok, CopyFileA(W("src.txt"), W("dst.txt"), TRUE));
  Add(" exists=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CopyFileA(W("src.txt"), W("dst.txt"), FALSE));
  Add(" over-read-only=%d/%s", ok, OnFail(!ok, err));
  SetFileAttributesA(W("dst.txt"), FILE_ATTRIBUTE_NORMAL);
  CALL(ok, CopyFileA(W("src.txt"), W("dst.txt"), FALSE));
  Add(" over=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CopyFileA(W("none.txt"), W("dst2.txt"), FALSE));
  Add(" missing=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CopyFileA(W("src.txt"), W("nofolder\\dst.txt"), FALSE));
  Add(" nofolder=%d/%s", ok, OnFail(!ok, err));
  SetFileAttributesA(W("src.txt"), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(W("dst.txt"), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(W("src.txt"));
  DeleteFileA(W("dst.txt"));
}

void MoveCases() {
  DWORD err;
  BOOL ok;
  WriteWhole(W("m1.txt"), "one");
  WriteWhole(W("m2.txt"), "two");
  CALL(ok, MoveFileExA(W("m1.txt"), W("m2.txt"), 0));
  Add("onto=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, MoveFileExA(W("m1.txt"), W("m2.txt"), MOVEFILE_REPLACE_EXISTING));
  Add(" replace=%d/%s m1=%d", ok, OnFail(!ok, err), Exists(W("m1.txt")));
  CALL(ok, MoveFileExA(W("m2.txt"), W("m3.txt"), 0));
  Add(" rename=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, MoveFileExA(W("none.txt"), W("m4.txt"), 0));
  Add(" missing=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(W("m3.txt"));
}

// The deletion at the next start, as the self-deletion registers it on NT.
void MoveDelayed() {
  DWORD err;
  BOOL ok;
  WriteWhole(W("boot.txt"), "x");
  CALL(ok, MoveFileExA(W("boot.txt"), NULL, MOVEFILE_DELAY_UNTIL_REBOOT));
  Add("ret=%d err=%s", ok, OnFail(!ok, err));
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE, &key);
  char data[4096];
  DWORD type = 0, size = sizeof data;
  memset(data, 0, sizeof data);
  if (rc == 0) {
    rc = RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE*)data, &size);
    RegCloseKey(key);
  }
  // The value holds pairs of names; the last pair is ours: "\??\PATH" and an empty text.
  bool found = false, emptyPartner = false;
  char wanted[MAX_PATH + 8];
  snprintf(wanted, sizeof wanted, "\\??\\%s", W("boot.txt"));
  for (DWORD i = 0; rc == 0 && i < size && data[i];) {
    size_t n = strlen(data + i);
    if (lstrcmpiA(data + i, wanted) == 0) {
      found = true;
      emptyPartner = i + n + 1 < size && data[i + n + 1] == 0;
    }
    i += (DWORD)n + 1;
    if (i < size) i += (DWORD)strlen(data + i) + 1;
  }
  Add(" value=%ld type=%lu entry=%d empty-new-name=%d", (long)rc, (unsigned long)type, found, emptyPartner);
  DeleteFileA(W("boot.txt"));
}

void AttributeCases() {
  DWORD err, a;
  BOOL ok;
  const char* p = W("attr.txt");
  WriteWhole(p, "x");
  CALL(a, GetFileAttributesA(p));
  Add("new=%s/%s", AttributeText(a), ErrorText(err));
  const DWORD sets[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                        FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
                        FILE_ATTRIBUTE_NORMAL, 0};
  for (DWORD s : sets) {
    CALL(ok, SetFileAttributesA(p, s));
    Add(" set(%s)=%d/%s->%s", AttributeText(s), ok, OnFail(!ok, err), AttributeText(GetFileAttributesA(p)));
  }
  CALL(a, GetFileAttributesA(W("none.txt")));
  Add(" missing=%s/%s", AttributeText(a), ErrorText(err));
  CALL(a, GetFileAttributesA(W("nofolder\\none.txt")));
  Add(" nofolder=%s/%s", AttributeText(a), ErrorText(err));
  CALL(ok, SetFileAttributesA(W("none.txt"), FILE_ATTRIBUTE_NORMAL));
  Add(" set-missing=%d/%s", ok, OnFail(!ok, err));
  CALL(a, GetFileAttributesA(g_work));
  Add(" folder=%s/%s", AttributeText(a), ErrorText(err));
  SetFileAttributesA(p, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(p);
}

void FolderCases() {
  DWORD err;
  BOOL ok;
  CALL(ok, CreateDirectoryA(W("f1"), NULL));
  Add("make=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CreateDirectoryA(W("f1"), NULL));
  Add(" again=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CreateDirectoryA(W("nofolder\\f2"), NULL));
  Add(" nofolder=%d/%s", ok, OnFail(!ok, err));
  WriteWhole(W("f1\\x.txt"), "x");
  CALL(ok, CreateDirectoryA(W("f1\\x.txt"), NULL));
  Add(" over-file=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, RemoveDirectoryA(W("f1")));
  Add(" rm-full=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, RemoveDirectoryA(W("f1\\x.txt")));
  Add(" rm-file=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(W("f1\\x.txt"));
  CALL(ok, RemoveDirectoryA(W("f1\\")));
  Add(" rm-slash=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, RemoveDirectoryA(W("f1")));
  Add(" rm-gone=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, RemoveDirectoryA(W("nofolder\\f1")));
  Add(" rm-nofolder=%d/%s", ok, OnFail(!ok, err));
}

void CurrentDirectoryCases() {
  DWORD err, n;
  BOOL ok;
  char saved[MAX_PATH], now[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  CreateDirectoryA(W("cd"), NULL);
  CALL(ok, SetCurrentDirectoryA(W("cd")));
  GetCurrentDirectoryA(sizeof now, now);
  Add("set=%d/%s matches=%d", ok, OnFail(!ok, err), lstrcmpiA(now, W("cd")) == 0);
  CALL(ok, RemoveDirectoryA(W("cd")));
  Add(" rm-own-cwd=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, SetCurrentDirectoryA(".."));
  GetCurrentDirectoryA(sizeof now, now);
  char work[MAX_PATH];
  snprintf(work, sizeof work, "%s", g_work);
  work[strlen(work) - 1] = 0;
  Add(" up=%d/%s matches=%d", ok, OnFail(!ok, err), lstrcmpiA(now, work) == 0);
  CALL(ok, SetCurrentDirectoryA(W("nofolder")));
  Add(" missing=%d/%s", ok, OnFail(!ok, err));
  WriteWhole(W("cdfile.txt"), "x");
  CALL(ok, SetCurrentDirectoryA(W("cdfile.txt")));
  Add(" file=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(W("cdfile.txt"));
  CALL(ok, SetCurrentDirectoryA("C:\\"));
  CALL(ok, SetCurrentDirectoryA(".."));
  GetCurrentDirectoryA(sizeof now, now);
  Add(" root-up=%d/%s %s", ok, OnFail(!ok, err), Shown(now));
  char tiny[2];
  CALL(n, GetCurrentDirectoryA(sizeof tiny, tiny));
  Add(" small=%lu/%s", (unsigned long)n, ErrorText(err));
  CALL(n, GetCurrentDirectoryA(sizeof now, now));
  Add(" size=%lu/%s", (unsigned long)n, ErrorText(err));
  SetCurrentDirectoryA(saved);
  RemoveDirectoryA(W("cd"));
}

// Another process's current directory keeps the folder, on NT.
void OtherProcessCurrentDirectory() {
  DWORD err;
  BOOL ok;
  CreateDirectoryA(W("held"), NULL);
  const char* marker = W("held.mark");
  char line[1024];
  snprintf(line, sizeof line, "\"%s\" /hold \"%s\" \"%s\"", g_self, W("held"), marker);
  PROCESS_INFORMATION pi;
  bool started = Start(line, 0, &pi);
  int waited = 0;
  while (started && !Exists(marker) && waited < 200) {
    Sleep(50);
    ++waited;
  }
  CALL(ok, RemoveDirectoryA(W("held")));
  Add("started=%d ready=%d rm=%d/%s", started, Exists(marker), ok, OnFail(!ok, err));
  DeleteFileA(marker);
  if (started) {
    DWORD code = WaitChild(&pi, 20000);
    Add(" child=%lu", (unsigned long)code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CALL(ok, RemoveDirectoryA(W("held")));
  Add(" after=%d/%s", ok, OnFail(!ok, err));
}

void WindowsAndSystem() {
  char b[MAX_PATH];
  DWORD err;
  UINT n;
  CALL(n, GetWindowsDirectoryA(b, sizeof b));
  Add("windows=%s len-ok=%d/%s", Shown(b), n == strlen(b), ErrorText(err));
  CALL(n, GetSystemDirectoryA(b, sizeof b));
  Add(" system=%s len-ok=%d/%s", Shown(b), n == strlen(b), ErrorText(err));
  char tiny[3];
  UINT need;
  CALL(need, GetWindowsDirectoryA(tiny, sizeof tiny));
  GetWindowsDirectoryA(b, sizeof b);
  Add(" small-gives-need=%d/%s", need == strlen(b) + 1, ErrorText(err));
  Add(" windows-is-folder=%s", AttributeText(GetFileAttributesA(b)));
}

// A component in 8.3 form: at most eight characters, a dot and at most three, no blank.
bool Is83(const char* c, size_t n) {
  size_t dot = n;
  for (size_t i = 0; i < n; ++i) {
    if (c[i] == ' ' || c[i] == '+' || c[i] == ',' || c[i] == ';' || c[i] == '=' || c[i] == '[' || c[i] == ']') return false;
    if (c[i] == '.') {
      if (dot != n) return false;
      dot = i;
    }
  }
  return dot <= 8 && dot > 0 && (dot == n || n - dot - 1 <= 3);
}

// Every component of a path in 8.3 form.
bool All83(const char* path) {
  const char* p = path;
  if (p[0] && p[1] == ':') p += 2;
  while (*p) {
    while (*p == '\\') ++p;
    const char* e = p;
    while (*e && *e != '\\') ++e;
    if (e > p && !Is83(p, (size_t)(e - p))) return false;
    p = e;
  }
  return true;
}

void ShortNames() {
  DWORD err, n;
  CreateDirectoryA(W("Long Folder Name"), NULL);
  WriteWhole(W("Long Folder Name\\A Long File Name.text"), "x");
  const char* longPath = W("Long Folder Name\\A Long File Name.text");
  char s[MAX_PATH];
  CALL(n, GetShortPathNameA(longPath, s, sizeof s));
  Add("ret-is-len=%d/%s 8.3=%d resolves=%d", n == strlen(s), ErrorText(err), All83(s),
      Exists(s) && strlen(s) < strlen(longPath));
  char inPlace[MAX_PATH];
  snprintf(inPlace, sizeof inPlace, "%s", W("Long Folder Name\\"));
  CALL(n, GetShortPathNameA(inPlace, inPlace, sizeof inPlace));
  Add(" in-place-slash=%d/%s ends-slash=%d 8.3=%d", n == strlen(inPlace), ErrorText(err),
      n > 0 && inPlace[n - 1] == '\\', All83(inPlace));
  char tiny[4];
  CALL(n, GetShortPathNameA(longPath, tiny, sizeof tiny));
  Add(" small-gives-need=%d/%s", n == strlen(s) + 1, ErrorText(err));
  CALL(n, GetShortPathNameA(W("none.txt"), s, sizeof s));
  Add(" missing=%lu/%s", (unsigned long)n, ErrorText(err));
  WriteWhole(W("SHORT.TXT"), "x");
  CALL(n, GetShortPathNameA(W("SHORT.TXT"), s, sizeof s));
  Add(" already-short-same=%d/%s", lstrcmpiA(s, W("SHORT.TXT")) == 0, ErrorText(err));
  DeleteFileA(W("SHORT.TXT"));
  DeleteFileA(longPath);
  RemoveDirectoryA(W("Long Folder Name"));
}

void FullPathNames() {
  DWORD err, n;
  char b[MAX_PATH];
  char* file = NULL;
  char saved[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  SetCurrentDirectoryA(g_work);
  CALL(n, GetFullPathNameA("sub\\..\\x.txt", sizeof b, b, &file));
  Add("relative-ok=%d/%s file=%s", lstrcmpiA(b, W("x.txt")) == 0 && n == strlen(b), ErrorText(err),
      file ? Shown(file) : "NULL");
  CALL(n, GetFullPathNameA("C:\\a\\b\\", sizeof b, b, &file));
  Add(" folder=%s file=%s/%s", Shown(b), file ? Shown(file) : "NULL", ErrorText(err));
  CALL(n, GetFullPathNameA("C:\\..\\..\\a.txt", sizeof b, b, &file));
  Add(" above-root=%s/%s", Shown(b), ErrorText(err));
  CALL(n, GetFullPathNameA("C:/a/./b.txt", sizeof b, b, &file));
  Add(" slashes=%s/%s", Shown(b), ErrorText(err));
  CALL(n, GetFullPathNameA("C:\\a\\b.txt. .", sizeof b, b, &file));
  Add(" trailing=%s/%s", Shown(b), ErrorText(err));
  char tiny[4];
  CALL(n, GetFullPathNameA("C:\\abcdef.txt", sizeof tiny, tiny, &file));
  Add(" small=%lu/%s", (unsigned long)n, ErrorText(err));
  SetCurrentDirectoryA(saved);
}

void LongPathNames() {
  DWORD err, n;
  CreateDirectoryA(W("Long Folder Two"), NULL);
  char s[MAX_PATH], l[MAX_PATH];
  GetShortPathNameA(W("Long Folder Two"), s, sizeof s);
  CALL(n, GetLongPathNameA(s, l, sizeof l));
  Add("back=%d/%s", lstrcmpiA(l, W("Long Folder Two")) == 0 && n == strlen(l), ErrorText(err));
  CALL(n, GetLongPathNameA(W("none"), l, sizeof l));
  Add(" missing=%lu/%s", (unsigned long)n, ErrorText(err));
  RemoveDirectoryA(W("Long Folder Two"));
}

// kernel32: the 16-bit-style file calls

void LFileCases() {
  DWORD err;
  HFILE f;
  WriteWhole(W("lfile.ini"), "[Rename]\r\nxyz=C:\\Delme.bat\r\n");
  CALL(f, _lopen(W("lfile.ini"), OF_READWRITE));
  Add("open=%s/%s", f == HFILE_ERROR ? "ERROR" : "ok", ErrorText(err));
  LONG size, begin;
  CALL(size, _llseek(f, 0, FILE_END));
  CALL(begin, _llseek(f, 0, FILE_BEGIN));
  Add(" size=%ld begin=%ld", (long)size, (long)begin);
  char b[64];
  memset(b, 0, sizeof b);
  UINT n;
  CALL(n, _lread(f, b, (UINT)size));
  Add(" read=%u/%s", n, ErrorText(err));
  memcpy(b + 10, "NUL", 3);
  _llseek(f, 0, FILE_BEGIN);
  CALL(n, _lwrite(f, b, (UINT)size));
  Add(" write=%u/%s", n, ErrorText(err));
  HFILE closed;
  CALL(closed, _lclose(f));
  Add(" close=%d/%s", closed, OnFail(!closed, err));
  HANDLE h = CreateFileA(W("lfile.ini"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  DWORD got = 0;
  memset(b, 0, sizeof b);
  ReadFile(h, b, sizeof b - 1, &got, NULL);
  CloseHandle(h);
  Add(" now=%s", Shown(b));
  CALL(f, _lopen(W("none.ini"), OF_READ));
  Add(" missing=%s/%s", f == HFILE_ERROR ? "ERROR" : "ok", ErrorText(err));
  LONG bad;
  CALL(bad, _llseek((HFILE)0x7777, 0, FILE_END));
  Add(" seek-bad=%ld/%s", (long)bad, ErrorText(err));
  DeleteFileA(W("lfile.ini"));
}

// kernel32: profile files

void ReadWholeFile(const char* path, char* b, DWORD size) {
  memset(b, 0, size);
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  DWORD got = 0;
  if (h != INVALID_HANDLE_VALUE) {
    ReadFile(h, b, size - 1, &got, NULL);
    CloseHandle(h);
  }
}

void ProfileWrite() {
  DWORD err;
  BOOL ok;
  const char* p = W("new.ini");
  CALL(ok, WritePrivateProfileStringA("Rename", "xyz", "C:\\Delme.bat", p));
  Add("create=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, WritePrivateProfileStringA(NULL, NULL, NULL, p));
  Add(" flush=%d", ok);
  char b[512];
  ReadWholeFile(p, b, sizeof b);
  Add(" file=%s", Shown(b));
  WritePrivateProfileStringA("Rename", "xyz", "C:\\Other.bat", p);
  WritePrivateProfileStringA("Rename", "NUL", "C:\\Old.bat", p);
  WritePrivateProfileStringA(NULL, NULL, NULL, p);
  ReadWholeFile(p, b, sizeof b);
  Add(" replaced=%s", Shown(b));
  DeleteFileA(p);
}

// Writes the self-deletion's entry into a profile that already holds `text` and prints the file.
void AddRenameEntryTo(const char* p, const char* text) {
  WriteWhole(p, text);
  WritePrivateProfileStringA("Rename", "xyz", "C:\\Delme.bat", p);
  WritePrivateProfileStringA(NULL, NULL, NULL, p);
  char b[512];
  ReadWholeFile(p, b, sizeof b);
  Add("file=%s", Shown(b));
  DeleteFileA(p);
}

void ProfileExisting() {
  AddRenameEntryTo(W("old.ini"), "; comment\r\n[Other]\r\na=1\r\n\r\n[rename]\r\nNUL=C:\\X.BAT\r\n");
}

// "[ Rename ]": is the section with blanks inside the brackets the Rename section?
void ProfileBlankSection() {
  const char* p = W("blank.ini");
  WriteWhole(p, "[ Rename ]\r\nNUL=C:\\X.BAT\r\n");
  char v[64];
  DWORD n = GetPrivateProfileStringA("Rename", "NUL", "(default)", v, sizeof v, p);
  Add("read=%s n=%lu ", Shown(v), (unsigned long)n);
  AddRenameEntryTo(p, "[ Rename ]\r\nNUL=C:\\X.BAT\r\n");
}

void ProfileRead() {
  const char* p = W("read.ini");
  WriteWhole(p, "[Sec]\r\n  Key = spaced value  \r\nq=\"quoted\"\r\n");
  char v[64];
  DWORD err, n;
  CALL(n, GetPrivateProfileStringA("sec", "KEY", "dflt", v, sizeof v, p));
  Add("spaced=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "q", "dflt", v, sizeof v, p));
  Add(" quoted=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "none", "dflt", v, sizeof v, p));
  Add(" missing=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "Key", "dflt", v, 4, p));
  Add(" small=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "x", "dflt", v, sizeof v, W("nofile.ini")));
  Add(" nofile=%s n=%lu/%s", Shown(v), (unsigned long)n, ErrorText(err));
  DeleteFileA(p);
}

// kernel32: memory and strings

void HeapCases() {
  DWORD err;
  HANDLE heap = GetProcessHeap();
  unsigned char* block;
  CALL(block, (unsigned char*)HeapAlloc(heap, HEAP_ZERO_MEMORY, 1000));
  bool zero = block != NULL;
  for (int i = 0; zero && i < 1000; ++i) zero = block[i] == 0;
  Add("zeroed=%d/%s", zero, ErrorText(err));
  BOOL ok;
  CALL(ok, HeapFree(heap, 0, block));
  Add(" free=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, HeapFree(heap, 0, NULL));
  Add(" free-null=%d", ok);
  size_t largest;
  CALL(largest, HeapCompact(heap, 0));
  Add(" compact-nonzero=%d", largest != 0);
}

void StringCases() {
  char b[32];
  lstrcpyA(b, "abc");
  lstrcatA(b, "DEF");
  Add("cat=%s len=%d null-len=%d", Shown(b), lstrlenA(b), lstrlenA(NULL));
  struct { const char* a; const char* b; } rows[] = {
      {"abc", "ABC"}, {"a", "B"}, {"B", "a"}, {"ab", "abc"}, {"C:\\X", "c:\\x"}};
  for (const auto& r : rows) {
    int c = lstrcmpiA(r.a, r.b);
    Add(" %s~%s=%d", r.a, r.b, c < 0 ? -1 : (c > 0 ? 1 : 0));
  }
}

// kernel32: processes

void ProcessExitCodes() {
  const char* codes[] = {"0", "3", "255", "256", "-1"};
  for (const char* c : codes) {
    char line[600];
    snprintf(line, sizeof line, "\"%s\" /exit %s", g_self, c);
    PROCESS_INFORMATION pi;
    if (!Start(line, 0, &pi)) {
      Add("%s%s=not-started", c == codes[0] ? "" : " ", c);
      continue;
    }
    DWORD code = WaitChild(&pi, 20000);
    Add("%s%s=0x%lx", c == codes[0] ? "" : " ", c, (unsigned long)code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

void ProcessSuspended() {
  char line[600];
  snprintf(line, sizeof line, "\"%s\" /exit 7", g_self);
  PROCESS_INFORMATION pi;
  DWORD err;
  BOOL ok;
  CALL(ok, Start(line, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, &pi));
  Add("start=%d/%s", ok, OnFail(!ok, err));
  if (!ok) return;
  DWORD w = WaitForSingleObject(pi.hProcess, 300);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Add(" before=%s code=%lu class=0x%lx", w == WAIT_TIMEOUT ? "waiting" : "ended", (unsigned long)code,
      (unsigned long)GetPriorityClass(pi.hProcess));
  BOOL set;
  CALL(set, SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE));
  Add(" idle=%d/%s now=%d", set, OnFail(!set, err), GetThreadPriority(pi.hThread));
  DWORD previous;
  CALL(previous, ResumeThread(pi.hThread));
  Add(" resume=%lu/%s", (unsigned long)previous, ErrorText(err));
  Add(" exit=%lu", (unsigned long)WaitChild(&pi, 20000));
  CALL(previous, ResumeThread(pi.hThread));
  Add(" resume-ended=0x%lx", (unsigned long)previous);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CALL(previous, ResumeThread(INVALID_HANDLE_VALUE));
  Add(" resume-invalid=0x%lx/%s", (unsigned long)previous, ErrorText(err));
}

// A suspended child whose thread handle is closed before anyone resumes it.
void ProcessSuspendedOrphan() {
  char line[600];
  snprintf(line, sizeof line, "\"%s\" /exit 9", g_self);
  PROCESS_INFORMATION pi;
  if (!Start(line, CREATE_SUSPENDED, &pi)) {
    Add("not-started");
    return;
  }
  CloseHandle(pi.hThread);
  DWORD w = WaitForSingleObject(pi.hProcess, 1000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Add("after-close=%s code=%lu", w == WAIT_TIMEOUT ? "waiting" : "ended", (unsigned long)code);
  CloseHandle(pi.hProcess);
}

void ProcessMissing() {
  PROCESS_INFORMATION pi;
  DWORD err;
  BOOL ok;
  CALL(ok, Start(W("none.exe"), 0, &pi));
  Add("missing=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, Start(W("nofolder\\none.exe"), 0, &pi));
  Add(" nofolder=%d/%s", ok, OnFail(!ok, err));
  WriteWhole(W("text.exe"), "this is no program");
  CALL(ok, Start(W("text.exe"), 0, &pi));
  Add(" not-a-program=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(W("text.exe"));
}

void Priorities() {
  DWORD err;
  BOOL ok;
  Add("thread=%ld process=%ld", (long)(LONG_PTR)GetCurrentThread(), (long)(LONG_PTR)GetCurrentProcess());
  CALL(ok, SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL));
  Add(" time-critical=%d/%s now=%d", ok, OnFail(!ok, err), GetThreadPriority(GetCurrentThread()));
  CALL(ok, SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  Add(" high=%d/%s now=0x%lx", ok, OnFail(!ok, err), (unsigned long)GetPriorityClass(GetCurrentProcess()));
  CALL(ok, SetPriorityClass(GetCurrentProcess(), 0x12345));
  Add(" bad-class=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, SetThreadPriority(GetCurrentThread(), 77));
  Add(" bad-priority=%d/%s", ok, OnFail(!ok, err));
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  Add(" back=%d/0x%lx", GetThreadPriority(GetCurrentThread()), (unsigned long)GetPriorityClass(GetCurrentProcess()));
}

void Environment() {
  DWORD err, n;
  BOOL ok;
  char b[64];
  CALL(ok, SetEnvironmentVariableA("TIDALIX_PROBE", "value"));
  Add("set=%d/%s", ok, OnFail(!ok, err));
  CALL(n, GetEnvironmentVariableA("tidalix_probe", b, sizeof b));
  Add(" get=%lu/%s %s", (unsigned long)n, ErrorText(err), Shown(b));
  CALL(n, GetEnvironmentVariableA("TIDALIX_PROBE", b, 3));
  Add(" small=%lu/%s", (unsigned long)n, ErrorText(err));
  SetEnvironmentVariableA("TIDALIX_PROBE", NULL);
  CALL(n, GetEnvironmentVariableA("TIDALIX_PROBE", b, sizeof b));
  Add(" removed=%lu/%s", (unsigned long)n, ErrorText(err));
}

void CommandLine() {
  const char* line = GetCommandLineA();
  // The line starts with the program (quoted or not) and holds the one argument the runner gave.
  const char* rest = line;
  if (*rest == '"') {
    ++rest;
    while (*rest && *rest != '"') ++rest;
    if (*rest) ++rest;
  } else {
    while (*rest && *rest != ' ') ++rest;
  }
  while (*rest == ' ') ++rest;
  Add("arguments=%s", Shown(rest));
}

// The batch file of the self-deletion, in its plain and its quoted forms: what cmd's DEL, IF
// EXIST and RMDIR make of them.
void BatchPlain() {
  CreateDirectoryA(W("BAT"), NULL);
  WriteWhole(W("BAT\\A.TXT"), "x");
  char text[1024];
  snprintf(text, sizeof text,
           "@echo off\r\n:Repeat\r\ndel %s\r\nif exist %s goto Repeat\r\nrmdir %s\r\n@cls\r\n", W("BAT\\A.TXT"),
           W("BAT\\A.TXT"), W("BAT"));
  const char* state = RunBatch("PLAIN.BAT", text);
  Add("%s file=%d folder=%d", state, Exists(W("BAT\\A.TXT")), Exists(W("BAT")));
  DeleteFileA(W("PLAIN.BAT"));
}

void BatchQuoted() {
  CreateDirectoryA(W("B Q&(1)"), NULL);
  WriteWhole(W("B Q&(1)\\A B;C.TXT"), "x");
  char text[1024];
  snprintf(text, sizeof text,
           "@echo off\r\n:Repeat\r\ndel \"%s\"\r\nif exist \"%s\" goto Repeat\r\nrmdir \"%s\"\r\n@cls\r\n",
           W("B Q&(1)\\A B;C.TXT"), W("B Q&(1)\\A B;C.TXT"), W("B Q&(1)"));
  const char* state = RunBatch("QUOTED.BAT", text);
  Add("%s file=%d folder=%d", state, Exists(W("B Q&(1)\\A B;C.TXT")), Exists(W("B Q&(1)")));
  DeleteFileA(W("QUOTED.BAT"));
}

void BatchPercent() {
  CreateDirectoryA(W("P%X"), NULL);
  WriteWhole(W("P%X\\A.TXT"), "x");
  char text[1024];
  snprintf(text, sizeof text, "@echo off\r\ndel \"%sP%%%%X\\A.TXT\"\r\nrmdir \"%sP%%%%X\"\r\n", g_work, g_work);
  const char* state = RunBatch("PERCENT.BAT", text);
  Add("%s file=%d folder=%d", state, Exists(W("P%X\\A.TXT")), Exists(W("P%X")));
  DeleteFileA(W("PERCENT.BAT"));
}

void BatchMissingFile() {
  CreateDirectoryA(W("BM"), NULL);
  char text[1024];
  snprintf(text, sizeof text, "@echo off\r\ndel %s\r\nif exist %s goto End\r\nrmdir %s\r\n:End\r\n",
           W("BM\\NONE.TXT"), W("BM\\NONE.TXT"), W("BM"));
  const char* state = RunBatch("MISSING.BAT", text);
  Add("%s folder=%d", state, Exists(W("BM")));
  DeleteFileA(W("MISSING.BAT"));
}

// kernel32: libraries

void LibraryCases() {
  DWORD err;
  HMODULE lib;
  char path[MAX_PATH];
  if (snprintf(path, sizeof path, "%sPROBELIB.DLL", g_folder) >= (int)sizeof path) return;
  CALL(lib, LoadLibraryA(path));
  Add("load=%s/%s", lib == NULL ? "NULL" : ((ULONG_PTR)lib >= 32 ? "handle" : "small"), OnFail(lib == NULL, err));
  if (lib == NULL) return;
  FARPROC f;
  CALL(f, GetProcAddress(lib, "DllUnregisterServer"));
  Add(" export=%s/%s", f ? "found" : "NULL", ErrorText(err));
  if (f) Add(" called=0x%lx", (unsigned long)((HRESULT(WINAPI*)(void))(void*)f)());
  CALL(f, GetProcAddress(lib, "DllRegisterServerMissing"));
  Add(" missing-export=%s/%s", f ? "found" : "NULL", ErrorText(err));
  BOOL ok;
  CALL(ok, DeleteFileA(path));
  Add(" delete-loaded=%d/%s", ok, OnFail(!ok, err));
  HANDLE h;
  CALL(h, CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL));
  Add(" write-loaded=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  HMODULE second = LoadLibraryA(path);
  Add(" second=%s", second == lib ? "same" : "other");
  FreeLibrary(second);
  CALL(ok, FreeLibrary(lib));
  Add(" free=%d/%s", ok, OnFail(!ok, err));
  // A copy, so the probe's own library stays for the next run.
  char copy[MAX_PATH];
  snprintf(copy, sizeof copy, "%s", W("COPYLIB.DLL"));
  CopyFileA(path, copy, FALSE);
  HMODULE c = LoadLibraryA(copy);
  FreeLibrary(c);
  CALL(ok, DeleteFileA(copy));
  Add(" delete-freed=%d/%s", ok, OnFail(!ok, err));
}

void LibraryBad() {
  DWORD err;
  HMODULE lib;
  CALL(lib, LoadLibraryA(W("none.dll")));
  Add("missing=%s/%s", lib ? "handle" : "NULL", ErrorText(err));
  CALL(lib, LoadLibraryA(W("nofolder\\none.dll")));
  Add(" nofolder=%s/%s", lib ? "handle" : "NULL", ErrorText(err));
  WriteWhole(W("text.dll"), "this is no library at all, just some text");
  CALL(lib, LoadLibraryA(W("text.dll")));
  Add(" not-a-library=%s/%s", lib ? "handle" : "NULL", ErrorText(err));
  BOOL ok;
  CALL(ok, DeleteFileA(W("text.dll")));
  Add(" delete-after=%d/%s", ok, OnFail(!ok, err));
  FARPROC f;
  CALL(f, GetProcAddress((HMODULE)(ULONG_PTR)0x10000, "X"));
  Add(" proc-bad-module=%s/%s", f ? "found" : "NULL", ErrorText(err));
}

// user32: window class, hidden window, messages

LRESULT CALLBACK ProbeWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 1) return (LRESULT)(wp + 100);
  return DefWindowProcA(w, m, wp, lp);
}

void WindowCases() {
  DWORD err;
  WNDCLASSA wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = ProbeWindowProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "TidalixProbeClass";
  wc.hbrBackground = (HBRUSH)(ULONG_PTR)(COLOR_BTNFACE + 1);
  ATOM a;
  CALL(a, RegisterClassA(&wc));
  Add("register=%s/%s", a ? "atom" : "0", OnFail(!a, err));
  CALL(a, RegisterClassA(&wc));
  Add(" again=%s/%s", a ? "atom" : "0", ErrorText(err));
  HWND w;
  CALL(w, CreateWindowExA(0, "TidalixProbeClass", "Probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, NULL,
                          NULL, GetModuleHandleA(NULL), NULL));
  Add(" create=%s/%s visible=%d", w ? "hwnd" : "NULL", OnFail(!w, err), IsWindowVisible(w));
  CALL(w, CreateWindowExA(0, "NoSuchProbeClass", "x", 0, 0, 0, 10, 10, NULL, NULL, GetModuleHandleA(NULL), NULL));
  Add(" bad-class=%s/%s", w ? "hwnd" : "NULL", ErrorText(err));
  w = CreateWindowExA(0, "TidalixProbeClass", "Probe", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, 100, 100, NULL, NULL,
                      GetModuleHandleA(NULL), NULL);
  LRESULT r = SendMessageA(w, WM_USER + 1, 5, 0);
  Add(" send=%ld", (long)r);
  SendMessageA(w, WM_SETTEXT, 0, (LPARAM) "New title");
  char t[32];
  int n = GetWindowTextA(w, t, sizeof t);
  Add(" text=%s/%d", Shown(t), n);
  BOOL ok;
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister-with-window=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, DestroyWindow(w));
  Add(" destroy=%d/%s is=%d", ok, OnFail(!ok, err), IsWindow(w));
  CALL(ok, DestroyWindow(w));
  Add(" again=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, UnregisterClassA("TidalixProbeClass", GetModuleHandleA(NULL)));
  Add(" unregister-again=%d/%s", ok, OnFail(!ok, err));
}

void MessageQueue() {
  DWORD err;
  BOOL ok;
  MSG m;
  PostMessageA(NULL, WM_USER + 7, 1, 2);
  PostQuitMessage(42);
  CALL(ok, GetMessageA(&m, NULL, 0, 0));
  Add("first=%d/%s msg=0x%x wp=%lu", ok, OnFail(ok == -1, err), m.message, (unsigned long)m.wParam);
  CALL(ok, GetMessageA(&m, NULL, 0, 0));
  Add(" quit=%d/%s msg=0x%x wp=%lu", ok, OnFail(ok == -1, err), m.message, (unsigned long)m.wParam);
  CALL(ok, GetMessageA(&m, (HWND)(ULONG_PTR)0x4321, 0, 0));
  Add(" bad-window=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, PostMessageA((HWND)(ULONG_PTR)0x4321, WM_USER, 0, 0));
  Add(" post-bad=%d/%s", ok, OnFail(!ok, err));
  LRESULT r;
  CALL(r, SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
  Add(" broadcast=%ld/%s", (long)r, ErrorText(err));
}

void MessageBoxFailures() {
  DWORD err;
  int r;
  CALL(r, MessageBoxA((HWND)(ULONG_PTR)0x4321, "text", "caption", MB_OK));
  Add("bad-owner=%d/%s", r, ErrorText(err));
}

// A dialog that looks at itself in WM_INITDIALOG and ends there: no one needs to answer it.
struct DialogSeen {
  LPARAM param;
  int children[8];
  int childCount;
  bool gotFont;
  LONG weight;
  LONG height;
  char face[LF_FACESIZE];
  int objectSize;
  char title[64];
  char item[64];
  UINT itemLength;
  int focusId;
};

DialogSeen g_seen;

INT_PTR CALLBACK ProbeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_seen.param = lParam;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != NULL && g_seen.childCount < 8; c = GetWindow(c, GW_HWNDNEXT))
      g_seen.children[g_seen.childCount++] = GetDlgCtrlID(c);
    HFONT font = (HFONT)SendMessageA(dialog, WM_GETFONT, 0, 0);
    g_seen.gotFont = font != NULL;
    LOGFONTA lf;
    memset(&lf, 0, sizeof lf);
    g_seen.objectSize = font ? GetObjectA(font, sizeof lf, &lf) : 0;
    g_seen.weight = lf.lfWeight;
    g_seen.height = lf.lfHeight;
    memcpy(g_seen.face, lf.lfFaceName, LF_FACESIZE);
    SetWindowTextA(dialog, "Probe title");
    GetWindowTextA(dialog, g_seen.title, sizeof g_seen.title);
    SetDlgItemTextA(dialog, 1000, "Question text");
    g_seen.itemLength = GetDlgItemTextA(dialog, 1000, g_seen.item, sizeof g_seen.item);
    EndDialog(dialog, 4711);
    return TRUE;
  }
  return FALSE;
}

// The write-protected prompt's layout, as a template in memory.
struct ProbeTemplate {
  WORD data[512];
  size_t n;
  void Word(WORD w) { data[n++] = w; }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const char* t) {
    do Word((WORD)(unsigned char)*t);
    while (*t++);
  }
  void Align() {
    if (n % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls) {
    Align();
    Dword(style);
    Dword(0);
    Word((WORD)x);
    Word((WORD)y);
    Word((WORD)cx);
    Word((WORD)cy);
    Word(id);
    Word(0xFFFF);
    Word(cls);
    Word(0);  // empty text
    Word(0);  // no creation data
  }
};

void DialogCases() {
  ProbeTemplate t;
  memset(&t, 0, sizeof t);
  t.Dword(0x80C800C0);
  t.Dword(0);
  t.Word(5);
  t.Word(0);
  t.Word(0);
  t.Word(257);
  t.Word(73);
  t.Word(0);  // no menu
  t.Word(0);  // default class
  t.Word(0);  // empty title
  t.Word(8);
  t.Text("MS Sans Serif");
  t.Item(0x50010001, 20, 52, 50, 14, 6, 0x0080);
  t.Item(0x50010000, 75, 52, 50, 14, 1001, 0x0080);
  t.Item(0x50020000, 7, 7, 243, 36, 1000, 0x0082);
  t.Item(0x50010000, 130, 52, 50, 14, 7, 0x0080);
  t.Item(0x50010000, 186, 52, 50, 14, 1002, 0x0080);
  memset(&g_seen, 0, sizeof g_seen);
  DWORD err;
  INT_PTR r;
  CALL(r, DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)t.data, NULL, ProbeDialogProc, 0x5150));
  Add("result=%ld/%s param=0x%lx children=", (long)r, OnFail(r == -1, err), (unsigned long)g_seen.param);
  for (int i = 0; i < g_seen.childCount; ++i) Add("%s%d", i ? "," : "", g_seen.children[i]);
  Add(" font=%d size=%d weight=%ld face=%s title=%s item=%s/%u", g_seen.gotFont, g_seen.objectSize,
      (long)g_seen.weight, Shown(g_seen.face), Shown(g_seen.title), Shown(g_seen.item), g_seen.itemLength);
  CALL(r, DialogBoxIndirectParamA(GetModuleHandleA(NULL), (LPCDLGTEMPLATEA)t.data, (HWND)(ULONG_PTR)0x4321,
                                  ProbeDialogProc, 0));
  Add(" bad-owner=%ld/%s", (long)r, ErrorText(err));
  CALL(r, DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(4242), NULL, ProbeDialogProc, 0));
  Add(" no-resource=%ld/%s", (long)r, ErrorText(err));
}

void SysColorAndWsprintf() {
  Add("btnface-valid=%d", GetSysColor(COLOR_BTNFACE) != CLR_INVALID);
  char b[1100];
  int n = wsprintfA(b, "%s|%d|%u|%x|%X|%lu|%c|%5d|%-4s|%%|%03d", "text", -12, 4000000000u, 0xbeef, 0xbeef,
                    (unsigned long)7, 'Z', 42, "ab", 7);
  Add(" format=%s/%d", Shown(b), n);
  char big[1500];
  memset(big, 'a', sizeof big - 1);
  big[sizeof big - 1] = 0;
  n = wsprintfA(b, "%s", big);
  Add(" limit=%d", n);
}

// gdi32

void GdiCases() {
  DWORD err;
  HGDIOBJ stock;
  CALL(stock, GetStockObject(LTGRAY_BRUSH));
  LOGBRUSH lb;
  memset(&lb, 0, sizeof lb);
  int n = GetObjectA(stock, sizeof lb, &lb);
  Add("ltgray=%s/%s object-is-logbrush=%d style=%u color=0x%06lx", stock ? "brush" : "NULL", ErrorText(err), n == (int)sizeof lb, lb.lbStyle,
      (unsigned long)lb.lbColor);
  HBRUSH solid;
  CALL(solid, CreateSolidBrush(RGB(1, 2, 3)));
  n = GetObjectA(solid, sizeof lb, &lb);
  Add(" solid=%s object-is-logbrush=%d color=0x%06lx", solid ? "brush" : "NULL", n == (int)sizeof lb, (unsigned long)lb.lbColor);
  BOOL ok;
  CALL(ok, DeleteObject(solid));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, DeleteObject(stock));
  Add(" delete-stock=%d", ok);
  LOGFONTA lf;
  memset(&lf, 0, sizeof lf);
  lf.lfHeight = -11;
  lf.lfWeight = FW_NORMAL;
  lstrcpyA(lf.lfFaceName, "MS Sans Serif");
  HFONT font;
  CALL(font, CreateFontIndirectA(&lf));
  LOGFONTA back;
  memset(&back, 0, sizeof back);
  n = GetObjectA(font, sizeof back, &back);
  Add(" font=%s object=%d weight=%ld height=%ld face=%s", font ? "font" : "NULL", n, (long)back.lfWeight,
      (long)back.lfHeight, Shown(back.lfFaceName));
  n = GetObjectA(font, 0, NULL);
  Add(" size-only=%d", n);
  DeleteObject(font);
  HGDIOBJ sys = GetStockObject(SYSTEM_FONT);
  n = GetObjectA(sys, sizeof back, &back);
  Add(" system-font=%s object=%d", sys ? "font" : "NULL", n);
}

void FontResources() {
  DWORD err;
  int added;
  CALL(added, AddFontResourceA(W("none.ttf")));
  Add("add-missing=%d/%s", added, ErrorText(err));
  BOOL ok;
  CALL(ok, RemoveFontResourceA(W("none.ttf")));
  Add(" remove-missing=%d/%s", ok, OnFail(!ok, err));
  WriteWhole(W("text.ttf"), "this is no font");
  CALL(added, AddFontResourceA(W("text.ttf")));
  Add(" add-text=%d", added);
  CALL(ok, RemoveFontResourceA(W("text.ttf")));
  Add(" remove-not-loaded=%d", ok);
  CALL(ok, DeleteFileA(W("text.ttf")));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  // A real font beside the probe (the sample product's, which the comparer puts there).
  char font[MAX_PATH];
  if (snprintf(font, sizeof font, "%sSAMPLE.TTF", g_folder) >= (int)sizeof font) return;
  if (!Exists(font)) {
    Add(" no-sample-font");
    return;
  }
  CALL(added, AddFontResourceA(font));
  Add(" add-font=%d", added);
  CALL(ok, RemoveFontResourceA(font));
  Add(" remove-font=%d", ok);
  CALL(ok, RemoveFontResourceA(font));
  Add(" remove-again=%d", ok);
}

// advapi32: the registry

void RegistryOpenCreate() {
  DWORD err = kSentinel;
  HKEY key = (HKEY)(ULONG_PTR)0x77;
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\None", 0, KEY_READ, &key);
  Add("open-missing=%ld key=%s", (long)rc, key == NULL ? "NULL" : (key == (HKEY)(ULONG_PTR)0x77 ? "kept" : "set"));
  DWORD disposition = 0;
  rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\A\\B", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                       &disposition);
  Add(" create=%ld disposition=%lu", (long)rc, (unsigned long)disposition);
  RegCloseKey(key);
  rc = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\A\\B", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                       &disposition);
  Add(" again=%ld disposition=%lu", (long)rc, (unsigned long)disposition);
  RegCloseKey(key);
  rc = RegOpenKeyExA(HKEY_CURRENT_USER, "software\\tidalixprobe\\a", 0, KEY_READ, &key);
  Add(" open-case=%ld", (long)rc);
  rc = RegCloseKey(key);
  Add(" close=%ld", (long)rc);
  rc = RegCloseKey(key);
  Add(" close-again=%ld", (long)rc);
  rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\A\\", 0, KEY_READ, &key);
  Add(" trailing-slash=%ld", (long)rc);
  if (rc == 0) RegCloseKey(key);
  rc = RegOpenKeyExA(HKEY_CURRENT_USER, "\\Software\\TidalixProbe", 0, KEY_READ, &key);
  Add(" leading-slash=%ld", (long)rc);
  if (rc == 0) RegCloseKey(key);
  rc = RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key);
  Add(" empty=%ld same=%d", (long)rc, key == HKEY_CURRENT_USER);
  if (rc == 0 && key != HKEY_CURRENT_USER) RegCloseKey(key);
  rc = RegOpenKeyExA((HKEY)(ULONG_PTR)0x1234, "x", 0, KEY_READ, &key);
  Add(" bad-handle=%ld", (long)rc);
  (void)err;
}

void RegistryRoots() {
  struct { const char* name; HKEY root; } roots[] = {
      {"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER}, {"HKLM", HKEY_LOCAL_MACHINE}, {"HKU", HKEY_USERS},
      {"HKPD", HKEY_PERFORMANCE_DATA}, {"HKCC", HKEY_CURRENT_CONFIG}, {"HKDD", HKEY_DYN_DATA}};
  for (const auto& r : roots) {
    HKEY key = NULL;
    LONG rc = RegOpenKeyExA(r.root, NULL, 0, KEY_READ, &key);
    Add("%s%s=%ld", r.name == roots[0].name ? "" : " ", r.name, (long)rc);
    if (rc == 0 && key != r.root) RegCloseKey(key);
  }
  // What the system's two roots hold and whether a program may write under them.
  const HKEY system[] = {HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA};
  for (HKEY root : system) {
    const char* name = root == HKEY_DYN_DATA ? "HKDD" : "HKPD";
    HKEY key = NULL;
    LONG rc = RegOpenKeyExA(root, "Software", 0, KEY_READ, &key);
    Add(" %s.sub=%ld", name, (long)rc);
    if (rc == 0) RegCloseKey(key);
    char sub[64];
    DWORD size = sizeof sub;
    rc = RegEnumKeyExA(root, 0, sub, &size, NULL, NULL, NULL, NULL);
    Add(" %s.first=%ld%s%s", name, (long)rc, rc == 0 ? ":" : "", rc == 0 ? sub : "");
    key = NULL;
    rc = RegCreateKeyExA(root, "TidalixProbe", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    Add(" %s.create=%ld", name, (long)rc);
    if (rc == 0) RegCloseKey(key);
    DWORD one = 1;
    rc = RegSetValueExA(root, "TidalixProbe", 0, REG_DWORD, (const BYTE*)&one, 4);
    Add(" %s.set=%ld", name, (long)rc);
    rc = RegDeleteKeyA(root, "TidalixProbe");
    Add(" %s.delete=%ld", name, (long)rc);
    RegDeleteValueA(root, "TidalixProbe");
    RegCloseKey(root);
  }
}

void RegistryValues() {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\V", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
  DWORD count = 3;
  LONG rc = RegSetValueExA(key, "C:\\WINNT\\System32\\SHARED.DLL", 0, REG_DWORD, (const BYTE*)&count, 4);
  Add("set=%ld", (long)rc);
  DWORD data = 1, type = REG_DWORD, size = 4;
  rc = RegQueryValueExA(key, "c:\\winnt\\system32\\shared.dll", NULL, &type, (BYTE*)&data, &size);
  Add(" query-case=%ld data=%lu type=%lu size=%lu", (long)rc, (unsigned long)data, (unsigned long)type,
      (unsigned long)size);
  RegSetValueExA(key, "Binary", 0, REG_BINARY, (const BYTE*)"\x02\x00", 2);
  data = 1;
  type = REG_DWORD;
  size = 4;
  rc = RegQueryValueExA(key, "Binary", NULL, &type, (BYTE*)&data, &size);
  Add(" short-binary=%ld data=0x%lx type=%lu size=%lu", (long)rc, (unsigned long)data, (unsigned long)type,
      (unsigned long)size);
  RegSetValueExA(key, "Long", 0, REG_SZ, (const BYTE*)"0123456789", 11);
  data = 1;
  type = REG_DWORD;
  size = 4;
  rc = RegQueryValueExA(key, "Long", NULL, &type, (BYTE*)&data, &size);
  Add(" too-long=%ld type=%lu size=%lu data=0x%lx", (long)rc, (unsigned long)type, (unsigned long)size,
      (unsigned long)data);
  size = 0;
  rc = RegQueryValueExA(key, "Long", NULL, &type, NULL, &size);
  Add(" size-only=%ld size=%lu", (long)rc, (unsigned long)size);
  rc = RegQueryValueExA(key, "None", NULL, &type, (BYTE*)&data, &size);
  Add(" missing=%ld", (long)rc);
  RegSetValueExA(key, "Unterminated", 0, REG_SZ, (const BYTE*)"abc", 3);
  char text[16];
  memset(text, 'x', sizeof text);
  size = sizeof text;
  rc = RegQueryValueExA(key, "Unterminated", NULL, &type, (BYTE*)text, &size);
  Add(" unterminated=%ld size=%lu text=%s", (long)rc, (unsigned long)size, Shown(text, 4));
  rc = RegDeleteValueA(key, "Long");
  Add(" delete=%ld", (long)rc);
  rc = RegDeleteValueA(key, "Long");
  Add(" delete-again=%ld", (long)rc);
  RegCloseKey(key);
  HKEY readOnly;
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\V", 0, KEY_QUERY_VALUE, &readOnly);
  rc = RegSetValueExA(readOnly, "x", 0, REG_DWORD, (const BYTE*)&count, 4);
  Add(" set-read-only=%ld", (long)rc);
  rc = RegDeleteValueA(readOnly, "Binary");
  Add(" delete-read-only=%ld", (long)rc);
  RegCloseKey(readOnly);
}

void RegistryEnum() {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\E", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
  const char* names[] = {"beta", "Alpha", "gamma", "Delta"};
  for (const char* n : names) {
    HKEY sub;
    RegCreateKeyExA(key, n, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL);
    RegCloseKey(sub);
  }
  Add("order=");
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    LONG rc = RegEnumKeyExA(key, i, name, &size, NULL, NULL, NULL, NULL);
    if (rc != 0) {
      Add(" end=%ld", (long)rc);
      break;
    }
    Add("%s%s/%lu", i ? "," : "", name, (unsigned long)size);
  }
  char tiny[3];
  DWORD size = sizeof tiny;
  LONG rc = RegEnumKeyExA(key, 0, tiny, &size, NULL, NULL, NULL, NULL);
  Add(" small=%ld size=%lu", (long)rc, (unsigned long)size);
  char vname[32];
  DWORD vsize = sizeof vname;
  rc = RegEnumValueA(key, 0, vname, &vsize, NULL, NULL, NULL, NULL);
  Add(" values=%ld", (long)rc);
  RegCloseKey(key);
}

// Deleting keys: a key with subkeys (refused on NT, whole tree on 95), a key open elsewhere.
void RegistryDelete() {
  HKEY key, sub;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child\\Grandchild", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                  &sub, NULL);
  RegCloseKey(sub);
  LONG rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D");
  HKEY check;
  LONG still = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child", 0, KEY_READ, &check);
  if (still == 0) RegCloseKey(check);
  Add("with-subkeys=%ld child-left=%d", (long)rc, still == 0);
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child", 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  rc = RegDeleteKeyA(key, "Grandchild");
  Add(" leaf=%ld", (long)rc);
  rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child");
  Add(" while-open=%ld", (long)rc);
  char name[32];
  DWORD size = sizeof name;
  rc = RegEnumKeyExA(key, 0, name, &size, NULL, NULL, NULL, NULL);
  Add(" enum-deleted=%ld", (long)rc);
  HKEY sub2;
  rc = RegCreateKeyExA(key, "New", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub2, NULL);
  Add(" create-under-deleted=%ld", (long)rc);
  if (rc == 0) RegCloseKey(sub2);
  RegCloseKey(key);
  rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child");
  Add(" again=%ld", (long)rc);
  rc = RegDeleteKeyA(HKEY_CURRENT_USER, "");
  Add(" empty=%ld", (long)rc);
  rc = RegDeleteKeyA(HKEY_CURRENT_USER, NULL);
  Add(" null=%ld", (long)rc);
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe", 0, KEY_READ, &key);
  rc = RegDeleteKeyA(key, "D");
  Add(" parent-read-only=%ld", (long)rc);
  RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D");
}

void RegistryAccess() {
  HKEY key = NULL;
  HKEY sub;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\R", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL);
  RegCloseKey(sub);
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\R", 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  Add("delete-enum=%ld", (long)rc);
  DWORD v = 1;
  rc = RegSetValueExA(key, "x", 0, REG_DWORD, (const BYTE*)&v, 4);
  Add(" set-without-right=%ld", (long)rc);
  RegCloseKey(key);
  rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &key);
  Add(" hklm-all=%ld", (long)rc);
  if (rc == 0) RegCloseKey(key);
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\R");
}

// shell32 and ole32

void SpecialFolders() {
  const struct { const char* name; int csidl; const char* shellValue; } rows[] = {
      {"desktop", CSIDL_DESKTOP, "Desktop"}, {"desktopdir", CSIDL_DESKTOPDIRECTORY, "Desktop"},
      {"fonts", CSIDL_FONTS, "Fonts"},       {"programs", CSIDL_PROGRAMS, "Programs"},
      {"startmenu", CSIDL_STARTMENU, "Start Menu"}};
  char desktop[MAX_PATH] = "";
  for (const auto& r : rows) {
    LPITEMIDLIST list = NULL;
    HRESULT hr = SHGetSpecialFolderLocation(NULL, r.csidl, &list);
    char path[MAX_PATH];
    path[0] = 0;
    BOOL ok = list ? SHGetPathFromIDListA(list, path) : FALSE;
    if (r.csidl == CSIDL_DESKTOPDIRECTORY) snprintf(desktop, sizeof desktop, "%s", path);
    // The shell's own record of the folder, as an installer reads it.
    char value[MAX_PATH] = "";
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_QUERY_VALUE, &key) == 0) {
      DWORD size = sizeof value;
      if (RegQueryValueExA(key, r.shellValue, NULL, NULL, (BYTE*)value, &size) != 0) value[0] = 0;
      RegCloseKey(key);
    }
    Add("%s%s=0x%lx/%d folder=%s abs=%d shell-folders=%s", r.name == rows[0].name ? "" : " ", r.name,
        (unsigned long)(DWORD)hr, ok, AttributeText(GetFileAttributesA(path) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)), path[1] == ':' && path[2] == '\\',
        value[0] == 0 ? "none" : (lstrcmpiA(value, path) == 0 ? "same" : "other"));
    LPMALLOC malloc = NULL;
    if (list && SHGetMalloc(&malloc) == S_OK) {
      malloc->Free(list);
      malloc->Release();
    }
  }
  (void)desktop;
  LPITEMIDLIST list = NULL;
  HRESULT hr = SHGetSpecialFolderLocation(NULL, 0x7777, &list);
  Add(" bad=0x%lx list=%s", (unsigned long)(DWORD)hr, list ? "set" : "NULL");
}

void OleCases() {
  HRESULT first = OleInitialize(NULL);
  HRESULT second = OleInitialize(NULL);
  Add("first=0x%lx second=0x%lx", (unsigned long)first, (unsigned long)second);
  OleUninitialize();
  OleUninitialize();
  void* p = CoTaskMemAlloc(100);
  Add(" alloc=%s", p ? "block" : "NULL");
  CoTaskMemFree(p);
  CoTaskMemFree(NULL);
}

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
    c.run();
    printf("%s: %s\n", c.name, g_line.text);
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
  if (snprintf(g_work, sizeof g_work, "%sW\\", g_folder) >= (int)sizeof g_work) return 1;  // no room for the scratch folder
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
