// SPDX-License-Identifier: MIT
// The fidelity probe's kernel32 cases: version and module, files and folders, paths, the
// 16-bit-style file calls, profile files, memory and strings, processes, the self-deletion's
// batch files and libraries.
#include "probe.h"

namespace probe {

// kernel32: version and module

void VersionInfo() {
  OSVERSIONINFOA v;
  DWORD err;
  BOOL ok;
  // The odd filler makes a member the call leaves alone stand out: an unwritten dwMajorVersion
  // would print as 1431655765, where zeroed memory could pass for a real answer. The size goes in
  // after the fill, since the fill would overwrite it.
  memset(&v, 0x55, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  CALL(ok, GetVersionExA(&v));
  Add("ret=%d err=%s major=%lu minor=%lu build=0x%lx platform=%lu", ok, OnFail(!ok, err),
      (unsigned long)v.dwMajorVersion, (unsigned long)v.dwMinorVersion, (unsigned long)v.dwBuildNumber,
      (unsigned long)v.dwPlatformId);
}

// GetVersionExA tells the structure's version by its size member, so a size one byte short fits
// none it knows: 147 instead of the 148 bytes of an OSVERSIONINFOA. The structure itself is full
// size, so there is room even for a call that ignores the member.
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
  // The returned length leaves out the terminating zero, so it has to equal strlen(g_self); the
  // names are compared without case because the system may spell the path differently.
  bool same = n == strlen(g_self) && lstrcmpiA(name, g_self) == 0;
  // Only the last ten characters are printed, so the result does not depend on the folder: a
  // 30-character path is shown from index 20. Paths of ten characters or fewer are shown from the
  // start.
  Add("ret=len err=%s self=%d ends=%s", OnFail(n == 0, err), same, Shown(name + (n > 10 ? n - 10 : 0)));
}

void ModuleFileNameShort() {
  // A buffer too small gets nSize - 1 characters and a terminating zero with
  // ERROR_INSUFFICIENT_BUFFER; on XP and before, nSize characters and no zero (the error open).
  Documented("nt,95", R"(ret=5 err=122 text="C:\\P" after=0)");
  Documented("nt,95", R"(ret=5 err=* text="C:\\P" after=R)");
  char name[8];
  DWORD err, n;
  // Filled with 'x' so that name[4], the fifth and last character the call may write, tells the
  // two behaviours apart: zero where the text was cut to four characters and terminated, a path
  // character where all five were used.
  memset(name, 'x', sizeof name);
  CALL(n, GetModuleFileNameA(NULL, name, 5));
  Add("ret=%lu err=%s text=%s after=%c", (unsigned long)n, ErrorText(err), Shown(name, 4),
      name[4] == 0 ? '0' : name[4]);
}

void ModuleHandle() {
  DWORD err;
  HMODULE h;
  CALL(h, GetModuleHandleA(NULL));
  // 0x00400000 is the usual load address of a 32-bit program; a probe loaded elsewhere reports
  // "other" instead of an address that could differ from run to run.
  Add("null=%s err=%s", h == (HMODULE)0x00400000 ? "0x400000" : (h ? "other" : "NULL"), ErrorText(err));
  CALL(h, GetModuleHandleA("PROBE.EXE"));
  Add(" own=%s err=%s", h == GetModuleHandleA(NULL) ? "same" : (h ? "other" : "NULL"), ErrorText(err));
  CALL(h, GetModuleHandleA("NOSUCHMODULE.DLL"));
  Add(" missing=%s err=%s", h ? "handle" : "NULL", ErrorText(err));
}

// kernel32: files

void CreateMissing() {
  // Windows tells a missing file (ERROR_FILE_NOT_FOUND, 2) from a missing folder on the way to it
  // (ERROR_PATH_NOT_FOUND, 3). The third call shows that CREATE_ALWAYS makes the file but not the
  // folder it should go into.
  DWORD err;
  HANDLE h;
  CALL(h,
       CreateFileA(W("missing.txt"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  Add("file: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
  CALL(h, CreateFileA(W("nofolder\\missing.txt"), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add(" folder: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
  CALL(h, CreateFileA(W("nofolder\\new.txt"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  Add(" create: %s err=%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "handle", ErrorText(err));
}

// The rows work on one file and depend on their order: "new" creates it, "new-again" has to find
// it there and fail, and the later ones open or replace what exists. After the deletion
// OPEN_ALWAYS runs once more, this time on a file that is not there.
void CreateDispositions() {
  DWORD err;
  HANDLE h;
  const char* p = W("disp.txt");
  struct {
    const char* name;
    DWORD disposition;
  } rows[] = {{"new", CREATE_NEW},          {"new-again", CREATE_NEW},       {"always", CREATE_ALWAYS},
              {"open-always", OPEN_ALWAYS}, {"truncate", TRUNCATE_EXISTING}, {"open", OPEN_EXISTING}};
  for (const auto& r : rows) {
    CALL(h, CreateFileA(p, GENERIC_READ | GENERIC_WRITE, 0, NULL, r.disposition, FILE_ATTRIBUTE_NORMAL, NULL));
    // The error is printed for successes too, because CREATE_ALWAYS and OPEN_ALWAYS report
    // ERROR_ALREADY_EXISTS (183) through the last error while returning a good handle.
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
  // Opening a read-only file for writing, or replacing it, is refused with ERROR_ACCESS_DENIED.
  Documented("nt,95", "write=INVALID/5 read=ok/0 replace=INVALID/5");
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
  // A new hidden file is archive too; CREATE_ALWAYS over a hidden file fails with
  // ERROR_ACCESS_DENIED unless the attributes ask for hidden, and then reports
  // ERROR_ALREADY_EXISTS.
  Documented("nt,95", "made=ha replace-plain=INVALID/5 replace-hidden=ok/183 now=ha");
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

// The handle in first stays open through all three attempts, and each attempt's own handle is
// closed at once, so every result shows the conflict with first alone.
void CreateSharing() {
  DWORD err;
  HANDLE h;
  const char* p = W("share.txt");
  WriteWhole(p, "shared");
  HANDLE first = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  CALL(h, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL));
  Add("read+read=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // This attempt and the next conflict for opposite reasons: here the wanted write access is not
  // shared by first, while the exclusive open does not share the read access that first already
  // has.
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

// One file is followed through a fixed sequence, and each step starts from the position the last
// one left. Ten bytes are written, reading from 4 gives the six characters 456789, the pointer
// then stands at 10, and three back is 7.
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
  // Reading at the end of a file succeeds with a count of 0; the preset 99 shows that the call
  // stored that zero itself.
  n = 99;
  CALL(ok, ReadFile(h, buffer, sizeof buffer, &n, NULL));
  Add(" at-end=%d/%s n=%lu", ok, OnFail(!ok, err), (unsigned long)n);
  CALL(pos, SetFilePointer(h, -3, NULL, FILE_CURRENT));
  Add(" back3=%lu/%s", (unsigned long)pos, ErrorText(err));
  // From position 7 this would lead to -13, which SetFilePointer refuses; it returns 0xffffffff,
  // hence the hexadecimal print, and the pointer does not move.
  CALL(pos, SetFilePointer(h, -20, NULL, FILE_CURRENT));
  Add(" negative=0x%lx/%s", (unsigned long)pos, ErrorText(err));
  // Moving past the end is allowed and does not grow the file. The write that follows puts one
  // byte at offset 20, so the size becomes 21 and offsets 10 to 19 are a gap.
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
  // The count starts at 7 so the report shows whether a refused call still resets it; it is set to
  // 7 again before the second one.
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
  // INVALID_HANDLE_VALUE is -1, which on NT is also the pseudo handle of the current process, so
  // closing it may well succeed; the made-up value after it stands for an ordinary bad handle.
  CALL(ok, CloseHandle(INVALID_HANDLE_VALUE));
  Add("invalid-value=%d/%s", ok, OnFail(!ok, err));
  CALL(ok, CloseHandle((HANDLE)(ULONG_PTR)0x1234560));
  Add(" bogus=%d/%s", ok, OnFail(!ok, err));
  HANDLE h = CreateFileA(W("close.txt"), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  CloseHandle(h);
  // No handle may be opened between the two closes, as the system could hand out the same value
  // again and the second close would then hit the new one.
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
  // Counts on Windows refusing to delete the image of a running program; cases that start g_self
  // as a child need the file to stay.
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
  // NT: the name stays until the last handle closes, and meanwhile the delete-pending file is
  // refused (STATUS_DELETE_PENDING is ERROR_ACCESS_DENIED). 95 knows no FILE_SHARE_DELETE: an open
  // file is not deleted (ERROR_SHARING_VIOLATION).
  Documented("nt", "open=ok/0 delete=1/- attributes=none/5 reopen=INVALID/5 recreate=INVALID/5 after-close=none");
  Documented("95", "open=ok/0 delete=0/32 attributes=a/- reopen=ok/0 recreate=INVALID/32 after-close=a");
  DWORD err;
  BOOL ok;
  const char* p = W("delshare.txt");
  WriteWhole(p, "x");
  HANDLE h;
  CALL(h, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL));
  Add("open=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  // The handle h shares deletion, so on NT this marks the file and returns success while the name
  // is still taken. Everything up to the close of h looks at that state.
  CALL(ok, DeleteFileA(p));
  Add(" delete=%d/%s", ok, OnFail(!ok, err));
  DWORD a;
  CALL(a, GetFileAttributesA(p));
  Add(" attributes=%s/%s", AttributeText(a), ErrorText(err));
  HANDLE again;
  CALL(again, CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL));
  Add(" reopen=%s/%s", again == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  // Both again and create are closed before h, so that the close of h is the last one and
  // "after-close" shows what it brings about.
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
  // NT deletes the file when its last handle closes, and then its folder goes; 95 never deleted it.
  Documented("nt", "while-open=0/145 after-close=1/-");
  Documented("95", "while-open=0/145 after-close=0/145");
  DWORD err;
  BOOL ok;
  CreateDirectoryA(W("pending"), NULL);
  const char* p = W("pending\\f.txt");
  WriteWhole(p, "x");
  HANDLE h = CreateFileA(p, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
  // Its result is not reported because the folder tells it: ERROR_DIR_NOT_EMPTY (145) now on both
  // systems, and after the close only where the deletion had been refused.
  DeleteFileA(p);
  CALL(ok, RemoveDirectoryA(W("pending")));
  Add("while-open=%d/%s", ok, OnFail(!ok, err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  CALL(ok, RemoveDirectoryA(W("pending")));
  Add(" after-close=%d/%s", ok, OnFail(!ok, err));
  DeleteFileA(p);
  RemoveDirectoryA(W("pending"));
}

// Win32 strips dots and blanks from the end of a path's last component before the file system sees
// it, so the first four forms all mean dots.txt; the fifth checks that case is ignored. By the
// same rule CreateDirectoryA makes "dotdir" out of "dotdir.", and the name with a trailing blank
// finds it again.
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
  // The copy carries the source's attributes and is archive; an existing target with
  // bFailIfExists is ERROR_FILE_EXISTS, a read-only one is not replaced (ERROR_ACCESS_DENIED).
  Documented("nt,95", "new=1/- attrs=ra exists=0/80 over-read-only=0/5 over=1/- missing=0/2 nofolder=0/3");
  DWORD err;
  BOOL ok;
  WriteWhole(W("src.txt"), "copy me");
  SetFileAttributesA(W("src.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  // The copy takes over the source's read-only attribute, and the later steps build on that: it is
  // what makes the overwrite fail until dst.txt is set back to normal.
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
  // The successful overwrite brought the read-only attribute back, so dst.txt has to be reset a
  // second time before it can be deleted.
  SetFileAttributesA(W("dst.txt"), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(W("src.txt"));
  DeleteFileA(W("dst.txt"));
}

// The steps form a chain: the refused move leaves both files, the replacing one turns m1.txt into
// m2.txt, and the rename turns that into m3.txt, the name the cleanup then deletes.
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
  // NT keeps the pair "\??\PATH" and "" in PendingFileRenameOperations (REG_MULTI_SZ); 95 has no
  // MoveFileExA (ERROR_CALL_NOT_IMPLEMENTED), so nothing is written.
  Documented("nt", "ret=1 err=- value=0 type=7 entry=1 empty-new-name=1");
  Documented("95", "ret=0 err=120 value=2 type=0 entry=0 empty-new-name=0");
  DWORD err;
  BOOL ok;
  WriteWhole(W("boot.txt"), "x");
  CALL(ok, MoveFileExA(W("boot.txt"), NULL, MOVEFILE_DELAY_UNTIL_REBOOT));
  Add("ret=%d err=%s", ok, OnFail(!ok, err));
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                          &key);
  char data[4096];
  DWORD type = 0, size = sizeof data;
  memset(data, 0, sizeof data);
  if (rc == 0) {
    // rc carries either failure, of opening the key or of reading the value, and a nonzero rc
    // keeps the loop below from running. A value larger than the 4096 bytes ends the same way, as
    // ERROR_MORE_DATA.
    rc = RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE*)data, &size);
    RegCloseKey(key);
  }
  // The value holds pairs of names; the last pair is ours: "\??\PATH" and an empty text.
  bool found = false, emptyPartner = false;
  char wanted[MAX_PATH + 8];
  snprintf(wanted, sizeof wanted, "\\??\\%s", W("boot.txt"));
  // An empty new name is a normal entry here, so the usual rule that an empty text ends a
  // REG_MULTI_SZ holds only at the start of a pair. That is why data[i] is tested only there,
  // while size guards the end of the value.
  for (DWORD i = 0; rc == 0 && i < size && data[i];) {
    size_t n = strlen(data + i);
    if (lstrcmpiA(data + i, wanted) == 0) {
      found = true;
      emptyPartner = i + n + 1 < size && data[i + n + 1] == 0;
    }
    i += (DWORD)n + 1;
    // Steps over the partner too, empty or not: in that example i goes from 18 to 19, the start of
    // the next pair.
    if (i < size) i += (DWORD)strlen(data + i) + 1;
  }
  Add(" value=%ld type=%lu entry=%d empty-new-name=%d", (long)rc, (unsigned long)type, found, emptyPartner);
  DeleteFileA(W("boot.txt"));
}

void AttributeCases() {
  // A new file is archive; SetFileAttributesA sets exactly what it is given (FILE_ATTRIBUTE_NORMAL,
  // or nothing, clears every attribute); a new folder is a directory and nothing else.
  Documented("nt,95",
             "new=a/- set(r)=1/-->r set(ra)=1/-->ra set(h)=1/-->h set(ha)=1/-->ha set(n)=1/-->n set(0)=1/-->n "
             "missing=none/2 nofolder=none/3 set-missing=0/2 folder=d/-");
  DWORD err, a;
  BOOL ok;
  const char* p = W("attr.txt");
  WriteWhole(p, "x");
  CALL(a, GetFileAttributesA(p));
  Add("new=%s/%s", AttributeText(a), ErrorText(err));
  const DWORD sets[] = {FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
                        FILE_ATTRIBUTE_HIDDEN,   FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN,
                        FILE_ATTRIBUTE_NORMAL,   0};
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

// One folder goes through its life: made, made again, filled with a file so that it cannot be
// removed, emptied, removed by a name with a trailing backslash and then looked for once more. A
// name already taken blocks CreateDirectoryA whether a folder or a file holds it.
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

// The current directory belongs to the whole process, so the old one is saved first and put back
// at the end; without that, relative paths used later would start from C:\.
void CurrentDirectoryCases() {
  DWORD err, n;
  BOOL ok;
  char saved[MAX_PATH], now[MAX_PATH];
  GetCurrentDirectoryA(sizeof saved, saved);
  CreateDirectoryA(W("cd"), NULL);
  CALL(ok, SetCurrentDirectoryA(W("cd")));
  GetCurrentDirectoryA(sizeof now, now);
  Add("set=%d/%s matches=%d", ok, OnFail(!ok, err), lstrcmpiA(now, W("cd")) == 0);
  // NT holds the current directory open, which blocks its removal. Where that happens, the
  // RemoveDirectoryA at the end, after the process has moved away, does the cleaning up.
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
  // Waits for the marker file at most 200 times 50 ms, 10 seconds, so a child that fails to come
  // up does not hang the run; "ready" then reports the missing marker.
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
  // b holds the system folder by now, so the Windows folder is read again before its length is
  // compared. The size asked for counts the zero: 11 for C:\WINDOWS, which has 10 characters.
  GetWindowsDirectoryA(b, sizeof b);
  Add(" small-gives-need=%d/%s", need == strlen(b) + 1, ErrorText(err));
  Add(" windows-is-folder=%s", AttributeText(GetFileAttributesA(b)));
}

// A component in 8.3 form: at most eight characters, a dot and at most three, no blank.
static bool Is83(const char* c, size_t n) {
  // A dot equal to n stands for no dot found yet. SETUP.EXE has n = 9 and dot = 5, leaving 3 for
  // the extension; A.TEXT leaves 4 and fails; a name that starts with its dot fails on dot > 0.
  size_t dot = n;
  for (size_t i = 0; i < n; ++i) {
    if (c[i] == ' ' || c[i] == '+' || c[i] == ',' || c[i] == ';' || c[i] == '=' || c[i] == '[' || c[i] == ']')
      return false;
    if (c[i] == '.') {
      if (dot != n) return false;
      dot = i;
    }
  }
  return dot <= 8 && dot > 0 && (dot == n || n - dot - 1 <= 3);
}

// Every component of a path in 8.3 form.
static bool All83(const char* path) {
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

// The short name itself varies with the volume and with the names already in the folder, so its
// properties are checked instead: every component in 8.3 form, the file found under it, and a path
// shorter than the long one.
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
  // This has to come before the next call, which writes into s: the size needed is that of the
  // short path found above plus one for the zero.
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

// GetFullPathNameA works on the text alone and does not ask whether anything exists, so the
// made-up names need no setup. The relative one depends on the current directory, which is why
// that is set to g_work and restored at the end.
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
  // C:\abcdef.txt has 13 characters, so 14, with the zero, is the size returned for a buffer of 4.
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
  // Seeking to the end returns the size: 28 for this text, which fits the 64-byte buffer. The seek
  // back is needed before the read, which would otherwise start at the end and give nothing.
  CALL(size, _llseek(f, 0, FILE_END));
  CALL(begin, _llseek(f, 0, FILE_BEGIN));
  Add(" size=%ld begin=%ld", (long)size, (long)begin);
  char b[64];
  memset(b, 0, sizeof b);
  UINT n;
  CALL(n, _lread(f, b, (UINT)size));
  Add(" read=%u/%s", n, ErrorText(err));
  // Offset 10 is where the key begins, behind the 8 characters of [Rename] and the 2 of the line
  // end. Both keys have three letters, so the rewritten file keeps its length.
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

static void ReadWholeFile(const char* path, char* b, DWORD size) {
  // The buffer is cleared first and at most size - 1 bytes are read, so the text is terminated in
  // each case: a missing file gives an empty text, a longer one is cut.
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
  // Three NULLs write the cached profile out to disk; on 95 the file could otherwise still lack
  // the entry when it is read directly below.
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
static void AddRenameEntryTo(const char* p, const char* text) {
  WriteWhole(p, text);
  WritePrivateProfileStringA("Rename", "xyz", "C:\\Delme.bat", p);
  WritePrivateProfileStringA(NULL, NULL, NULL, p);
  char b[512];
  ReadWholeFile(p, b, sizeof b);
  Add("file=%s", Shown(b));
  DeleteFileA(p);
}

void ProfileExisting() {
  // The profile functions change the line they write and keep the rest of the file.
  Documented("nt,95", R"(file="; comment\r\n[Other]\r\na=1\r\n\r\n[rename]\r\nNUL=C:\\X.BAT\r\nxyz=C:\\Delme.bat\r\n")");
  AddRenameEntryTo(W("old.ini"), "; comment\r\n[Other]\r\na=1\r\n\r\n[rename]\r\nNUL=C:\\X.BAT\r\n");
}

// "[ Rename ]": is the section with blanks inside the brackets the Rename section?
void ProfileBlankSection() {
  // Section names are matched without the blanks around them; how the header is then spelled is
  // left open.
  Documented("nt,95", R"(read="C:\\X.BAT" n=8 file="[ Rename ]\r\nNUL=C:\\X.BAT\r\nxyz=C:\\Delme.bat\r\n")");
  Documented("nt,95", R"(read="C:\\X.BAT" n=8 file="[Rename]\r\nNUL=C:\\X.BAT\r\nxyz=C:\\Delme.bat\r\n")");
  const char* p = W("blank.ini");
  WriteWhole(p, "[ Rename ]\r\nNUL=C:\\X.BAT\r\n");
  char v[64];
  // Reads before AddRenameEntryTo, which rewrites and then deletes the same file. C:\X.BAT gives n
  // = 8, while "(default)" would show that the section was not matched.
  DWORD n = GetPrivateProfileStringA("Rename", "NUL", "(default)", v, sizeof v, p);
  Add("read=%s n=%lu ", Shown(v), (unsigned long)n);
  AddRenameEntryTo(p, "[ Rename ]\r\nNUL=C:\\X.BAT\r\n");
}

void ProfileRead() {
  const char* p = W("read.ini");
  // Blanks around the key and the value are dropped, and so is one pair of quotes: the first value
  // comes back with n = 12 and the second with n = 6.
  WriteWhole(p, "[Sec]\r\n  Key = spaced value  \r\nq=\"quoted\"\r\n");
  char v[64];
  DWORD err, n;
  CALL(n, GetPrivateProfileStringA("sec", "KEY", "dflt", v, sizeof v, p));
  Add("spaced=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "q", "dflt", v, sizeof v, p));
  Add(" quoted=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "none", "dflt", v, sizeof v, p));
  Add(" missing=%s n=%lu", Shown(v), (unsigned long)n);
  // A size of 4 leaves room for three characters, so the value is cut to "spa" and n is 3.
  CALL(n, GetPrivateProfileStringA("Sec", "Key", "dflt", v, 4, p));
  Add(" small=%s n=%lu", Shown(v), (unsigned long)n);
  CALL(n, GetPrivateProfileStringA("Sec", "x", "dflt", v, sizeof v, W("nofile.ini")));
  Add(" nofile=%s n=%lu/%s", Shown(v), (unsigned long)n, ErrorText(err));
  DeleteFileA(p);
}

// kernel32: memory and strings

void HeapCases() {
  // HeapCompact gives the largest free block's size, or 0 with NO_ERROR when the heap has no free
  // space at all; 0 with any other code is a failure.
  Documented("nt,95", "zeroed=1/- free=1/- free-null=1 compact=size");
  Documented("nt,95", "zeroed=1/- free=1/- free-null=1 compact=0/0");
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
  if (largest != 0) Add(" compact=size");
  else Add(" compact=0/%s", ErrorText(err));
}

void StringCases() {
  char b[32];
  lstrcpyA(b, "abc");
  lstrcatA(b, "DEF");
  Add("cat=%s len=%d null-len=%d", Shown(b), lstrlenA(b), lstrlenA(NULL));
  struct {
    const char* a;
    const char* b;
  } rows[] = {{"abc", "ABC"}, {"a", "B"}, {"B", "a"}, {"ab", "abc"}, {"C:\\X", "c:\\x"}};
  for (const auto& r : rows) {
    int c = lstrcmpiA(r.a, r.b);
    // Only the sign of lstrcmpiA's result has a meaning, so it is reduced to -1, 0 or 1 before
    // printing.
    Add(" %s~%s=%d", r.a, r.b, c < 0 ? -1 : (c > 0 ? 1 : 0));
  }
}

// kernel32: processes

void ProcessExitCodes() {
  // An exit code is a full 32-bit value on Windows: 256 should come back as 0x100 rather than cut
  // to a byte, and -1 as 0xffffffff.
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
  // A child made with IDLE_PRIORITY_CLASS is in the idle class (0x40) and waits, still active
  // (259), until its thread is resumed; THREAD_PRIORITY_IDLE reads back as -15.
  Documented("nt,95",
             "start=1/- before=waiting code=259 class=0x40 idle=1/- now=-15 resume=1/- exit=7 resume-ended=0x0 "
             "resume-invalid=0xffffffff/6");
  char line[600];
  snprintf(line, sizeof line, "\"%s\" /exit 7", g_self);
  PROCESS_INFORMATION pi;
  DWORD err;
  BOOL ok;
  CALL(ok, Start(line, CREATE_SUSPENDED | IDLE_PRIORITY_CLASS, &pi));
  Add("start=%d/%s", ok, OnFail(!ok, err));
  if (!ok) return;
  // A child that ran would exit at once, so a wait that runs out after 300 ms shows it is held;
  // GetExitCodeProcess then gives STILL_ACTIVE, which is 259.
  DWORD w = WaitForSingleObject(pi.hProcess, 300);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Add(" before=%s code=%lu class=0x%lx", w == WAIT_TIMEOUT ? "waiting" : "ended", (unsigned long)code,
      (unsigned long)GetPriorityClass(pi.hProcess));
  BOOL set;
  CALL(set, SetThreadPriority(pi.hThread, THREAD_PRIORITY_IDLE));
  Add(" idle=%d/%s now=%d", set, OnFail(!set, err), GetThreadPriority(pi.hThread));
  DWORD previous;
  // ResumeThread returns the suspend count from before the call, 1 for a thread made suspended.
  // The priorities are read and set before this, since the child may be gone soon after.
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
  // Shows whether closing the thread handle lets the child run or ends it. The process handle is
  // kept open, since the wait and the exit code need it.
  DWORD w = WaitForSingleObject(pi.hProcess, 1000);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  Add("after-close=%s code=%lu", w == WAIT_TIMEOUT ? "waiting" : "ended", (unsigned long)code);
  CloseHandle(pi.hProcess);
}

void ProcessMissing() {
  // A missing program is ERROR_FILE_NOT_FOUND and a file that is no program ERROR_BAD_EXE_FORMAT;
  // for one in a missing folder the code is not documented: either "not found" will do.
  Documented("nt,95", "missing=0/2 nofolder=0/3 not-a-program=0/193");
  Documented("nt,95", "missing=0/2 nofolder=0/2 not-a-program=0/193");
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
  // Looks the variable up in lower case, as environment names ignore case. The value has five
  // characters: 5 is returned when there is room, 6 for the 3-byte buffer, where the zero is
  // counted too.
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
  // A quoted program path may hold blanks, so it is skipped up to the closing quote, an unquoted
  // one up to the first blank. From "C:\A B\PROBE.EXE" Case the result is Case; a line without an
  // argument gives an empty text.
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
  // DEL is repeated until the file is gone, as a self-deletion has to wait for its program to end,
  // and RMDIR comes after the loop because it removes only an empty folder. The paths stand
  // unquoted, so this form needs a work folder without blanks.
  snprintf(text, sizeof text, "@echo off\r\n:Repeat\r\ndel %s\r\nif exist %s goto Repeat\r\nrmdir %s\r\n@cls\r\n",
           W("BAT\\A.TXT"), W("BAT\\A.TXT"), W("BAT"));
  const char* state = RunBatch("PLAIN.BAT", text);
  Add("%s file=%d folder=%d", state, Exists(W("BAT\\A.TXT")), Exists(W("BAT")));
  DeleteFileA(W("PLAIN.BAT"));
}

void BatchQuoted() {
  CreateDirectoryA(W("B Q&(1)"), NULL);
  WriteWhole(W("B Q&(1)\\A B;C.TXT"), "x");
  char text[1024];
  // The blank, the ampersand, the parentheses and the semicolon all mean something to cmd. Without
  // the quotes the ampersand would end the command, and the blank or the semicolon would split the
  // name in two.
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
  // The percent sign is escaped twice: snprintf turns %%%% into %%, and cmd turns the batch file's
  // %% into a single one, so the commands name the folder P%X.
  snprintf(text, sizeof text, "@echo off\r\ndel \"%sP%%%%X\\A.TXT\"\r\nrmdir \"%sP%%%%X\"\r\n", g_work, g_work);
  const char* state = RunBatch("PERCENT.BAT", text);
  Add("%s file=%d folder=%d", state, Exists(W("P%X\\A.TXT")), Exists(W("P%X")));
  DeleteFileA(W("PERCENT.BAT"));
}

void BatchMissingFile() {
  CreateDirectoryA(W("BM"), NULL);
  char text[1024];
  // The file is missing from the start: DEL has nothing to delete, IF EXIST does not jump, and
  // RMDIR removes the empty folder, so "folder=0" shows that the batch file went on after DEL.
  snprintf(text, sizeof text, "@echo off\r\ndel %s\r\nif exist %s goto End\r\nrmdir %s\r\n:End\r\n", W("BM\\NONE.TXT"),
           W("BM\\NONE.TXT"), W("BM"));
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
  // The cast by way of void* gives the untyped FARPROC its real signature: no arguments, an
  // HRESULT and the WINAPI calling convention. A mismatch in any of them could upset the stack on
  // 32-bit x86.
  if (f) Add(" called=0x%lx", (unsigned long)((HRESULT(WINAPI*)(void))(void*)f)());
  CALL(f, GetProcAddress(lib, "DllRegisterServerMissing"));
  Add(" missing-export=%s/%s", f ? "found" : "NULL", ErrorText(err));
  BOOL ok;
  // Counts on being refused while the library is mapped; the second load and the copy below need
  // the file.
  CALL(ok, DeleteFileA(path));
  Add(" delete-loaded=%d/%s", ok, OnFail(!ok, err));
  HANDLE h;
  CALL(h, CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL));
  Add(" write-loaded=%s/%s", h == INVALID_HANDLE_VALUE ? "INVALID" : "ok", ErrorText(err));
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  // Loading a library again gives the same handle and raises its load count, so it takes two
  // FreeLibrary calls to unload it: the first only brings the count back to one.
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
  // Freed before the deletion, because the file of a mapped library cannot be deleted;
  // "delete-freed" is the counterpart of "delete-loaded".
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
  // A deletion that works shows that the refused load left neither a mapping nor an open handle on
  // the file.
  CALL(ok, DeleteFileA(W("text.dll")));
  Add(" delete-after=%d/%s", ok, OnFail(!ok, err));
  FARPROC f;
  CALL(f, GetProcAddress((HMODULE)(ULONG_PTR)0x10000, "X"));
  Add(" proc-bad-module=%s/%s", f ? "found" : "NULL", ErrorText(err));
}

}  // namespace probe
