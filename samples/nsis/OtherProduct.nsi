; SPDX-License-Identifier: MIT
; The sample's Other Product as an NSIS author installs it (an ANSI installer) with MultiUser.nsh:
; for all users in Program Files, or with /CurrentUser for the user alone in the user's own
; programs folder. Its shared DLL is counted by Library.nsh, so the count Sample Tools' uninstall
; lowers is one an NSIS installer raised. Built as samples/nsis/SampleTools.nsi is:
;
;   makensis -DTIDALIX_DIR=build-win32/bin -DSAMPLES=samples
;            -DOUTFILE=build-win32/samples/OtherProductSetup.exe samples/nsis/OtherProduct.nsi
; -DSAMPLE_X64 makes the installer of the 64-bit build, as for Sample Tools.
Unicode false
SetCompressor /SOLID lzma

!ifdef SAMPLE_X64
  !define LIBRARY_X64
  !define TIDALIX_X64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "Other Product"
; The uninstaller is Tidalix's, not one of NSIS.
!define MULTIUSER_NOUNINSTALL
!include "MultiUser.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "Library.nsh"
!include "Tidalix.nsh"

!define /ifndef PRODUCT_MANIFEST "${SAMPLES}/other-product/manifest.json"

Name "Other Product"
OutFile "${OUTFILE}"
Page directory
Page instfiles

Function .onInit
!ifdef SAMPLE_X64
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "This Other Product is for 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
!endif
  !insertmacro MULTIUSER_INIT
FunctionEnd

Var ALREADY_INSTALLED

Section "Other Product"
  ; Counted once per product, as in samples/nsis/SampleTools.nsi.
  ReadRegStr $ALREADY_INSTALLED HKLM "${TIDALIX_UNINSTALL_ROOT}\OtherProduct" "UninstallString"
  SetOutPath "$INSTDIR"
  File "/oname=OTHER.EXE" "${SAMPLES}/other-product/files/other.exe"
  !insertmacro InstallLib DLL $ALREADY_INSTALLED NOREBOOT_NOTPROTECTED "${SAMPLES}/other-product/files/samplesh.dll" \
    "$SYSDIR\SAMPLESH.DLL" "$SYSDIR"
  WriteRegStr HKLM "Software\Other Product" "Version" "2.5"
  !insertmacro TIDALIX_PACK "${PRODUCT_MANIFEST}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "The uninstaller of Other Product could not be written." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
SectionEnd
