// Placeholder definitions, weak, so the tree links while the stand-in is being filled in.
// Each one fails with ERROR_CALL_NOT_IMPLEMENTED; a real definition anywhere replaces it.
#include "windows.h"

// The linker takes a strong definition over a weak one without a duplicate-symbol error, so a
// function is replaced simply by defining it in an object that is linked in. A member of a static
// archive is different: the weak definition already satisfies the reference, so the archive is not
// searched for a stronger one on that account.
#define STUB __attribute__((weak))
extern "C" {
// C linkage leaves parameter types out of the symbol, so a replacement is matched by name alone
// and has to keep the signature by itself. Output parameters stay as the caller left them: here
// nothing in *info is filled in.
STUB BOOL GetVersionExA(LPOSVERSIONINFOA info) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The 0 is a length of no characters, and the buffer is not even terminated, so a caller has to
// test the result before it reads name.
STUB DWORD GetModuleFileNameA(HMODULE module, LPSTR name, DWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Null is the failure value for the module calls; a caller that stops at a null module never
// reaches GetProcAddress.
STUB HMODULE GetModuleHandleA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HMODULE LoadLibraryA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB FARPROC GetProcAddress(HMODULE module, LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL FreeLibrary(HMODULE module) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, and callers compare against
// exactly that. Returning 0 as the neighbouring stubs do would pass that comparison and be taken
// for an open file.
STUB HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags, HANDLE templ) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return INVALID_HANDLE_VALUE; }
// Neither the buffer nor *read is written, so after FALSE a caller must not use the byte count
// unless it set one itself.
STUB BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetFileSize(HANDLE file, LPDWORD high) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL CloseHandle(HANDLE object) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL DeleteFileA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetFileAttributesA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetFileAttributesA(LPCSTR name, DWORD attributes) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL RemoveDirectoryA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetCurrentDirectoryA(LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// For the directory and path queries from here to GetFullPathNameA, 0 is the documented failure
// result; a real result is a character count. The buffers keep their old contents.
STUB DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// *filePart is left unset along with the buffer, so it may be followed only after a nonzero
// result.
STUB DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HFILE _lopen(LPCSTR path, int mode) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LONG _llseek(HFILE file, LONG offset, int origin) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB UINT _lread(HFILE file, LPVOID buffer, UINT bytes) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB UINT _lwrite(HFILE file, LPCSTR buffer, UINT bytes) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HFILE _lclose(HFILE file) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The default is not copied either: the buffer keeps what it held, and the length returned is 0
// whatever defaultValue says.
STUB DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size, LPCSTR file) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HANDLE GetProcessHeap(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Null reads as out of memory to a caller, whatever heap and size it passed. A real HeapAlloc
// needs a real HeapFree beside it, because the stub below releases nothing.
STUB LPVOID HeapAlloc(HANDLE heap, DWORD flags, size_t bytes) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID memory) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB size_t HeapCompact(HANDLE heap, DWORD flags) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Nothing is copied and the result is null rather than `to`, so an expression that nests this call
// passes null on.
STUB LPSTR lstrcpyA(LPSTR to, LPCSTR from) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LPSTR lstrcatA(LPSTR to, LPCSTR from) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB int lstrlenA(LPCSTR text) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB int lstrcmpiA(LPCSTR a, LPCSTR b) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// No process starts and *info is not filled in, so after FALSE there are no process or thread
// handles to wait on or close.
STUB BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags, LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startup, LPPROCESS_INFORMATION info) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD ResumeThread(HANDLE thread) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetThreadPriority(HANDLE thread, int priority) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB int GetThreadPriority(HANDLE thread) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetPriorityClass(HANDLE process) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HANDLE GetCurrentThread(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HANDLE GetCurrentProcess(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetCurrentProcessId(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// *code is not written; a caller sees its own initial value there.
STUB BOOL GetExitCodeProcess(HANDLE process, LPDWORD code) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Returns at once without waiting. With no return value, the last error is the only trace of the
// call.
STUB void Sleep(DWORD milliseconds) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  }
STUB void ExitProcess(UINT code) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  }
STUB LPSTR GetCommandLineA(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Resources are reached in steps: find, load, lock, with the size asked from the found handle.
// Null at this first step lets a caller stop before the other three.
STUB HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HGLOBAL LoadResource(HMODULE module, HRSRC resource) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LPVOID LockResource(HGLOBAL data) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD SizeofResource(HMODULE module, HRSRC resource) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// An ATOM of 0 means the class was not registered, and CreateWindowExA below likewise gives null
// for no window.
STUB ATOM RegisterClassA(const WNDCLASSA* wc) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL DestroyWindow(HWND window) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// FALSE agrees with the CreateWindowExA stub, which makes no windows for a handle to name.
STUB BOOL IsWindow(HWND window) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL IsWindowEnabled(HWND window) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL EnableWindow(HWND window, BOOL enable) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL ShowWindow(HWND window, int show) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB void PostQuitMessage(int exitCode) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  }
STUB BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// 0 is what GetMessageA gives for WM_QUIT, so a loop such as while (GetMessageA(...) > 0) ends on
// its first test instead of dispatching a message that was never filled in.
STUB BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL TranslateMessage(const MSG* msg) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LRESULT DispatchMessageA(const MSG* msg) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HICON LoadIconA(HINSTANCE instance, LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// 0 is the failure result and matches no button, since the button identifiers start at IDOK, which
// is 1.
STUB int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The dialog procedure is never called, so an EndDialog inside it is not reached and param goes
// nowhere.
STUB INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templ, HWND owner, DLGPROC proc, LPARAM param) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL EndDialog(HWND dialog, INT_PTR result) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HWND GetWindow(HWND window, UINT command) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HWND GetDlgItem(HWND dialog, int id) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetWindowTextA(HWND window, LPCSTR text) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The length is 0 and the buffer is not terminated; GetDlgItemTextA below behaves the same way.
STUB int GetWindowTextA(HWND window, LPSTR buffer, int size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB DWORD GetSysColor(int index) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Unlike the other stubs this one leaves the last error alone and writes its output: an empty
// string, with format and arguments ignored. For example, wsprintfA(b, "%d", 5) leaves b as "" and
// returns 0. A null buffer is skipped. Callers that print or join the buffer unchecked thus still
// find a terminated string.
STUB int wsprintfA(LPSTR buffer, LPCSTR format, ...) { if (buffer) *buffer = 0; return 0; }
STUB HGDIOBJ GetStockObject(int index) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HBRUSH CreateSolidBrush(COLORREF color) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL DeleteObject(HGDIOBJ object) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB HFONT CreateFontIndirectA(const LOGFONTA* font) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The strong SetBkColor and GetBkColor in platform/gdi32/dc.cpp take over from these two when that
// file is linked.
STUB COLORREF SetBkColor(HDC dc, COLORREF color) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB COLORREF GetBkColor(HDC dc) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// The result counts the fonts added, so 0 means none. platform/gdi32/font_resources.cpp holds the
// strong versions of this call and of RemoveFontResourceA.
STUB int AddFontResourceA(LPCSTR file) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB BOOL RemoveFontResourceA(LPCSTR file) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// Registry functions return their error code directly, and 0 is ERROR_SUCCESS, so the code has to
// be returned as well as stored as the last error. With 0 a caller would go on to use *result,
// which is never set.
STUB LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegDeleteValueA(HKEY key, LPCSTR name) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegCloseKey(HKEY key) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
// An enumeration ends on a code other than success. RegisteredFonts in font_resources.cpp, for
// one, goes on after ERROR_MORE_DATA and breaks on other failures, so this code stops it, where a
// steady 0 would keep it looping.
STUB LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
STUB LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR keyClass, LPDWORD classSize, PFILETIME lastWrite) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return ERROR_CALL_NOT_IMPLEMENTED; }
// For an HRESULT 0 is S_OK, so failure needs a negative value such as E_FAIL, which FAILED()
// detects. *list is not set.
STUB HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, LPITEMIDLIST* list) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return E_FAIL; }
// Back to a BOOL, where 0 is the failure value; path is not written.
STUB BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
// *malloc is not set, so a caller may call through it only after a successful result.
STUB HRESULT SHGetMalloc(LPMALLOC* malloc) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return E_FAIL; }
// Only a successful OleInitialize is to be balanced by OleUninitialize, so a caller that sees
// E_FAIL skips the latter.
STUB HRESULT OleInitialize(LPVOID reserved) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return E_FAIL; }
STUB void OleUninitialize(void) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  }
// Null again stands for a failed allocation. Replace this together with CoTaskMemFree, whose stub
// releases nothing.
STUB LPVOID CoTaskMemAlloc(size_t size) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED); return 0; }
STUB void CoTaskMemFree(LPVOID block) { SetLastError(ERROR_CALL_NOT_IMPLEMENTED);  }
}
