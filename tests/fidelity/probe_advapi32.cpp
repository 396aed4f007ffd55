// SPDX-License-Identifier: MIT
// The fidelity probe's advapi32 cases: the registry (opening and creating keys, the roots,
// values, enumeration, deletion and access rights).
#include "probe.h"

namespace probe {

// advapi32: the registry

void RegistryOpenCreate() {
  DWORD err = kSentinel;
  // The handle starts at a made-up value, so the line can tell whether a failed open clears it
  // (NULL), leaves it alone (kept) or writes something else (set).
  HKEY key = (HKEY)(ULONG_PTR)0x77;
  // Registry functions return their error code themselves, so these cases print rc and have no
  // need of the CALL macro and its last error.
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\None", 0, KEY_READ, &key);
  Add("open-missing=%ld key=%s", (long)rc, key == NULL ? "NULL" : (key == (HKEY)(ULONG_PTR)0x77 ? "kept" : "set"));
  DWORD disposition = 0;
  // One call makes both A and B. The disposition tells a new key (1) from one that was there (2),
  // so the same call is made again below; the first answer relies on the driver having cleared the
  // probe's key at the start.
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
  // This prints what a handle already closed gives. No key may be opened between the two closes,
  // because the system could hand out the same handle value again and this call would then close
  // the new key.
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
  // An empty name on a predefined root may give back the root itself, which is not ours to close;
  // a handle of its own must be closed.
  if (rc == 0 && key != HKEY_CURRENT_USER) RegCloseKey(key);
  rc = RegOpenKeyExA((HKEY)(ULONG_PTR)0x1234, "x", 0, KEY_READ, &key);
  Add(" bad-handle=%ld", (long)rc);
  (void)err;
}

// The pieces are added in a fixed order: seven opens, then sub, first, create, set and delete for
// HKPD and again for HKDD. The documented lines spell out that whole text, so a piece added, moved
// or renamed here must change in all three of them.
void RegistryRoots() {
  // NT: HKEY_PERFORMANCE_DATA opens, stores no keys (the code for a subkey is left open: not found
  // or no handle), and the writing functions take no such handle; HKEY_DYN_DATA is no key there.
  // 95: the reverse, HKEY_DYN_DATA holding the system's Config Manager and PerfStats, which
  // programs do not write.
  Documented("nt",
             "HKCR=0 HKCU=0 HKLM=0 HKU=0 HKPD=0 HKCC=0 HKDD=6 HKPD.sub=2 HKPD.first=259 HKPD.create=6 HKPD.set=6 "
             "HKPD.delete=6 HKDD.sub=6 HKDD.first=6 HKDD.create=6 HKDD.set=6 HKDD.delete=6");
  // Differs from the line before in HKPD.sub alone, 6 in place of 2; matching either one is
  // enough.
  Documented("nt",
             "HKCR=0 HKCU=0 HKLM=0 HKU=0 HKPD=0 HKCC=0 HKDD=6 HKPD.sub=6 HKPD.first=259 HKPD.create=6 HKPD.set=6 "
             "HKPD.delete=6 HKDD.sub=6 HKDD.first=6 HKDD.create=6 HKDD.set=6 HKDD.delete=6");
  Documented("95",
             "HKCR=0 HKCU=0 HKLM=0 HKU=0 HKPD=6 HKCC=0 HKDD=0 HKPD.sub=6 HKPD.first=6 HKPD.create=6 HKPD.set=6 "
             "HKPD.delete=6 HKDD.sub=2 HKDD.first=0:Config Manager HKDD.create=5 HKDD.set=5 HKDD.delete=2");
  struct {
    const char* name;
    HKEY root;
  } roots[] = {{"HKCR", HKEY_CLASSES_ROOT}, {"HKCU", HKEY_CURRENT_USER},     {"HKLM", HKEY_LOCAL_MACHINE},
               {"HKU", HKEY_USERS},         {"HKPD", HKEY_PERFORMANCE_DATA}, {"HKCC", HKEY_CURRENT_CONFIG},
               {"HKDD", HKEY_DYN_DATA}};
  for (const auto& r : roots) {
    HKEY key = NULL;
    LONG rc = RegOpenKeyExA(r.root, NULL, 0, KEY_READ, &key);
    // Compares the pointers, not the texts: r refers to the array's own element, so they are equal
    // for the first entry, which gets no leading blank.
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
    // The name is printed after a success alone, since sub is not filled before the call:
    // "first=0:Config Manager" against "first=259", the code for no more items.
    rc = RegEnumKeyExA(root, 0, sub, &size, NULL, NULL, NULL, NULL);
    Add(" %s.first=%ld%s%s", name, (long)rc, rc == 0 ? ":" : "", rc == 0 ? sub : "");
    key = NULL;
    rc = RegCreateKeyExA(root, "TidalixProbe", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    Add(" %s.create=%ld", name, (long)rc);
    if (rc == 0) RegCloseKey(key);
    DWORD one = 1;
    // The value goes on the root itself, not into the key that the create may have made, so
    // deleting that key does not remove it; the unprinted RegDeleteValueA below does.
    rc = RegSetValueExA(root, "TidalixProbe", 0, REG_DWORD, (const BYTE*)&one, 4);
    Add(" %s.set=%ld", name, (long)rc);
    rc = RegDeleteKeyA(root, "TidalixProbe");
    Add(" %s.delete=%ld", name, (long)rc);
    RegDeleteValueA(root, "TidalixProbe");
    RegCloseKey(root);
  }
}

void RegistryValues() {
  // A string comes back as it was stored, without a terminating zero added; NT refuses a write
  // through a handle without the right (ERROR_ACCESS_DENIED), 95 has no key rights.
  Documented("nt",
             "set=0 query-case=0 data=3 type=4 size=4 short-binary=0 data=0x2 type=3 size=2 too-long=234 type=1 size=11 "
             R"(data=0x1 size-only=0 size=11 missing=2 unterminated=0 size=3 text="abcx" delete=0 delete-again=2 )"
             "set-read-only=5 delete-read-only=5");
  // Differs from the NT line in the last two pieces alone, 0 in place of 5.
  Documented("95",
             "set=0 query-case=0 data=3 type=4 size=4 short-binary=0 data=0x2 type=3 size=2 too-long=234 type=1 size=11 "
             R"(data=0x1 size-only=0 size=11 missing=2 unterminated=0 size=3 text="abcx" delete=0 delete-again=2 )"
             "set-read-only=0 delete-read-only=0");
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\V", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
  DWORD count = 3;
  // Unlike a key's name, a value's name may hold backslashes, so a full path is one name here. It
  // is asked for in lower case next, and data, which starts at 1, must turn into 3.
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
  // Two bytes are stored and four are offered. They land on the low half of data, so 0x00000001
  // becomes 0x00000002 and the upper half keeps its zeros; type goes from 4 to 3 and size from 4
  // to 2. All three are set anew before such a query because the call writes to them.
  rc = RegQueryValueExA(key, "Binary", NULL, &type, (BYTE*)&data, &size);
  Add(" short-binary=%ld data=0x%lx type=%lu size=%lu", (long)rc, (unsigned long)data, (unsigned long)type,
      (unsigned long)size);
  RegSetValueExA(key, "Long", 0, REG_SZ, (const BYTE*)"0123456789", 11);
  data = 1;
  type = REG_DWORD;
  size = 4;
  // The eleven stored bytes, ten digits and a zero, do not fit in four: the call gives 234 (more
  // data), reports the needed size 11 and leaves data at 1.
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
  // The filler shows where the stored bytes end. With three bytes returned the fourth stays 'x'
  // and prints as "abcx"; had a zero been added, Shown, which is given a length and so does not
  // stop at a zero, would print "abc\x00".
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
  // Binary must still exist here: where handles carry no rights the delete succeeds with 0, while
  // a missing value would give 2 and hide the difference.
  rc = RegDeleteValueA(readOnly, "Binary");
  Add(" delete-read-only=%ld", (long)rc);
  RegCloseKey(readOnly);
}

void RegistryEnum() {
  HKEY key;
  RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\E", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
  // Neither sorted nor in one case, so the order tells the rules apart: as created it is beta,
  // Alpha, gamma, Delta; sorted without regard to case Alpha, beta, Delta, gamma; sorted by byte
  // Alpha, Delta, beta, gamma.
  const char* names[] = {"beta", "Alpha", "gamma", "Delta"};
  for (const char* n : names) {
    HKEY sub;
    RegCreateKeyExA(key, n, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL);
    RegCloseKey(sub);
  }
  Add("order=");
  for (DWORD i = 0;; ++i) {
    char name[64];
    // Set on each turn, because the call replaces the buffer's size with the name's length without
    // its zero, as in "Alpha/5".
    DWORD size = sizeof name;
    LONG rc = RegEnumKeyExA(key, i, name, &size, NULL, NULL, NULL, NULL);
    if (rc != 0) {
      Add(" end=%ld", (long)rc);
      break;
    }
    Add("%s%s/%lu", i ? "," : "", name, (unsigned long)size);
  }
  // The shortest name needs five bytes with its zero, so three are too few whichever key is listed
  // first.
  char tiny[3];
  DWORD size = sizeof tiny;
  LONG rc = RegEnumKeyExA(key, 0, tiny, &size, NULL, NULL, NULL, NULL);
  Add(" small=%ld size=%lu", (long)rc, (unsigned long)size);
  char vname[32];
  DWORD vsize = sizeof vname;
  // The key holds subkeys but no values, so index 0 is already past the end.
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
  // The return code alone does not show what became of the tree, so Child is looked up as well.
  LONG still = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child", 0, KEY_READ, &check);
  if (still == 0) RegCloseKey(check);
  Add("with-subkeys=%ld child-left=%d", (long)rc, still == 0);
  RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child", 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  rc = RegDeleteKeyA(key, "Grandchild");
  Add(" leaf=%ld", (long)rc);
  // Grandchild goes first because NT refuses a key with subkeys; what is judged here is the open
  // handle to Child, not a refusal over its contents.
  rc = RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\D\\Child");
  Add(" while-open=%ld", (long)rc);
  char name[32];
  DWORD size = sizeof name;
  // The handle outlives the key's name. This and the create below print what it still answers.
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
  // The handle was opened for reading. NT checks the right to delete against the key being
  // deleted, not against the handle passed in.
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
  // These rights leave out setting values, so the write below asks for more than the handle was
  // opened with.
  LONG rc = RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\R", 0, DELETE | KEY_ENUMERATE_SUB_KEYS, &key);
  Add("delete-enum=%ld", (long)rc);
  DWORD v = 1;
  rc = RegSetValueExA(key, "x", 0, REG_DWORD, (const BYTE*)&v, 4);
  Add(" set-without-right=%ld", (long)rc);
  RegCloseKey(key);
  // Shows whether the account gets full access to a machine-wide key; nothing is written there.
  rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0, KEY_ALL_ACCESS, &key);
  Add(" hklm-all=%ld", (long)rc);
  if (rc == 0) RegCloseKey(key);
  // Takes the value x along too, if the write above was let through.
  RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TidalixProbe\\R");
}

}  // namespace probe
