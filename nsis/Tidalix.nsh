; SPDX-License-Identifier: MIT
;
; Tidalix.nsh
;
; Puts the Tidalix uninstaller into an NSIS installer: the installer copies the product's files,
; writes its keys and registers its servers as it always does, and then, with the folder its user
; chose, runs TIDALIX.EXE pack on the product's manifest. That writes REMOVER.EXE with its data
; block into $INSTDIR and the product's Uninstall key, whose UninstallString starts it. The
; installer writes no uninstaller of its own (no WriteUninstaller, no uninstall section).
;
; Works in ANSI and Unicode installers, beside Library.nsh (its shared-DLL counts are the ones the
; uninstaller counts down) and MultiUser.nsh (whatever $INSTDIR the install mode chose is packed).
;
; Usage:
;
;   !define TIDALIX_DIR "path/to/x86"   ; optional: the folder of REMOVER.EXE and TIDALIX.EXE
;   !include "Tidalix.nsh"
;   ...
;   Section
;     ... File, CreateShortCut, WriteRegStr, !insertmacro InstallLib ...
;     !insertmacro TIDALIX_PACK "manifest.json"
;     ${If} ${Errors}
;       ...  ; pack failed; the details list says why
;     ${EndIf}
;   SectionEnd
;
; Defines a script may set before it includes this file:
;
;   TIDALIX_DIR           the folder (on the machine that runs makensis) that holds REMOVER.EXE and
;                         TIDALIX.EXE; default: the x86 folder beside this file's folder, as in the
;                         Windows zip (nsis/Tidalix.nsh, x86/REMOVER.EXE), or x64 with TIDALIX_X64
;   TIDALIX_X64           take the 64-bit programs (for a product installed in the 64-bit views:
;                         $PROGRAMFILES64, SetRegView 64 with x64.nsh); the uninstaller is then
;                         64-bit, so it finds the files and keys where a 64-bit program sees them,
;                         and the manifest names "architecture": "x64", as the 64-bit TIDALIX.EXE
;                         packs only for a 64-bit product
;   TIDALIX_PACK_OPTIONS  more options for pack, such as "--language de" or "--codepage 1254"
;
; Defines this file sets:
;
;   TIDALIX_UNINSTALL_ROOT  the key below HKLM that holds the Uninstall keys; pack writes
;                           ${TIDALIX_UNINSTALL_ROOT}\<uninstallKey> of the manifest, with the
;                           values of the list of programs (the version, publisher and address
;                           from the manifest's "version", "publisher" and "url"), and the
;                           uninstall removes that key whole; a script reads it, to tell an
;                           install over an installed copy
;
; What the manifest lists must be what the script installed, where it installed it: its "."
; entries below $INSTDIR, {System} for $SYSDIR, {Fonts} for $FONTS, and {Desktop}, {Programs}
; for $DESKTOP and $SMPROGRAMS as SetShellVarContext current has them (NSIS's default, and
; MultiUser.nsh's per-user mode). A shared file must be counted as InstallLib counts it (its
; shared parameter empty), a server registered by InstallLib REGDLL or RegDLL, and a font listed
; in the Fonts key and loaded by the script.

!ifndef TIDALIX_NSH_INCLUDED
!define TIDALIX_NSH_INCLUDED

!ifndef TIDALIX_DIR
  !ifdef TIDALIX_X64
    !define TIDALIX_DIR "${__FILEDIR__}/../x64"
  !else
    !define TIDALIX_DIR "${__FILEDIR__}/../x86"
  !endif
!endif
!ifndef TIDALIX_PACK_OPTIONS
  !define TIDALIX_PACK_OPTIONS ""
!endif
!define TIDALIX_UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"

; Packs the uninstaller for MANIFEST (a file on the machine that runs makensis) into $INSTDIR and
; writes the Uninstall key. TIDALIX.EXE, REMOVER.EXE and the manifest go to $PLUGINSDIR, which
; the installer deletes when it ends; what pack prints goes to the details list. Clears the
; error flag when pack succeeded and sets it when it did not. Keeps every register and variable.
!macro TIDALIX_PACK MANIFEST
  !verbose push
  !verbose 3
  Push $0
  Push $1
  Push $OUTDIR
  InitPluginsDir
  CreateDirectory "$PLUGINSDIR\Tidalix"
  File "/oname=$PLUGINSDIR\Tidalix\TIDALIX.EXE" "${TIDALIX_DIR}/TIDALIX.EXE"
  File "/oname=$PLUGINSDIR\Tidalix\REMOVER.EXE" "${TIDALIX_DIR}/REMOVER.EXE"
  File "/oname=$PLUGINSDIR\Tidalix\manifest.json" "${MANIFEST}"
  ; A backslash before the closing quote would escape it on the command line: the root of a
  ; drive (C:\) goes as C:\., which pack reads as the same folder.
  StrCpy $0 "$INSTDIR"
  StrCpy $1 $0 1 -1
  StrCmp $1 "\" 0 +2
    StrCpy $0 "$0."
  StrCpy $1 '"$PLUGINSDIR\Tidalix\TIDALIX.EXE" pack "$PLUGINSDIR\Tidalix\manifest.json" --install-folder "$0" ${TIDALIX_PACK_OPTIONS}'
  DetailPrint "Tidalix: $1"
  ; pack runs in $INSTDIR: a process it leaves behind for a moment (a console host) then holds
  ; no folder of $PLUGINSDIR, which the installer deletes as it ends.
  SetOutPath "$INSTDIR"
  nsExec::ExecToLog $1
  Pop $0
  ; The caller's output folder back from the stack (the command line goes in its place and off).
  Exch $1
  SetOutPath $1
  Pop $1
  ClearErrors
  StrCmp $0 "0" +3
    DetailPrint "Tidalix: pack failed ($0); no uninstaller was written"
    SetErrors
  Pop $1
  Pop $0
  !verbose pop
!macroend

!endif ; TIDALIX_NSH_INCLUDED
