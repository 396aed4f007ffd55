; SPDX-License-Identifier: MIT
; The sample product, Sample Tools, as an NSIS author installs it (a Unicode installer): the files
; with File, the shared DLL and the self-registering server with Library.nsh, the font, the
; shortcuts and the keys; then Tidalix.nsh packs the uninstaller for the folder the user chose.
; The build (samples/nsis/CMakeLists.txt) runs, with the paths of the build and the samples:
;
;   makensis -DTIDALIX_DIR=build-win32/bin -DSAMPLES=samples -DSERVER=build-win32/bin/sample_server.dll
;            -DOUTFILE=build-win32/samples/SampleToolsSetup.exe samples/nsis/SampleTools.nsi
;
; -DWITHOUT_TIDALIX leaves the uninstaller out (to see what it adds to the installer's size).
; -DSAMPLE_X64 makes the installer of the 64-bit build (build-win64/samples): the product in the
; 64-bit views with x64.nsh, its server the 64-bit one, its uninstaller 64-bit REMOVER.EXE, its
; manifest (-DPRODUCT_MANIFEST) one that names x64.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!ifdef SAMPLE_X64
  !define LIBRARY_X64
  !define TIDALIX_X64
!endif
!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "WinMessages.nsh"
!include "x64.nsh"
!include "Library.nsh"
!ifndef WITHOUT_TIDALIX
  !include "Tidalix.nsh"
!endif

; The manifest pack takes: the sample product's (the 64-bit build passes a copy naming x64).
!define /ifndef PRODUCT_MANIFEST "${SAMPLES}/sample-product/manifest.json"

Name "Sample Tools"
OutFile "${OUTFILE}"
!ifdef SAMPLE_X64
  InstallDir "$PROGRAMFILES64\Sample Tools"
!else
  InstallDir "$PROGRAMFILES\Sample Tools"
!endif
Page directory
Page instfiles

!ifdef SAMPLE_X64
Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "This Sample Tools is for 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd
!endif

Var ALREADY_INSTALLED

Section "Sample Tools"
  ; Run again over an installed copy, the shared DLL is not counted again: its uninstall counts
  ; it down once (InstallLib counts only while its shared parameter is empty).
  ReadRegStr $ALREADY_INSTALLED HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\SampleTools" \
    "UninstallString"
  SetOutPath "$INSTDIR"
  File "/oname=TOOL.EXE" "${SAMPLES}/sample-product/files/tool.exe"
  ; Write-protected once installed: over an installed copy it is made writable first.
  SetFileAttributes "$INSTDIR\README.TXT" NORMAL
  File "/oname=README.TXT" "${SAMPLES}/sample-product/files/readme.txt"
  SetFileAttributes "$INSTDIR\README.TXT" READONLY
  SetOutPath "$INSTDIR\Help"
  File "/oname=HELP.TXT" "${SAMPLES}/sample-product/files/help/help.txt"
  SetOutPath "$INSTDIR\Help\English"
  File "/oname=INDEX.TXT" "${SAMPLES}/sample-product/files/help/en/index.txt"
  SetOutPath "$INSTDIR"

  ; The server registers itself (DllRegisterServer); the shared DLL's SharedDLLs count goes up by
  ; one on the first install.
  !insertmacro InstallLib REGDLL NOTSHARED NOREBOOT_NOTPROTECTED "${SERVER}" "$INSTDIR\SAMPLSRV.DLL" "$INSTDIR"
  !insertmacro InstallLib DLL $ALREADY_INSTALLED NOREBOOT_NOTPROTECTED "${SAMPLES}/sample-product/files/samplesh.dll" \
    "$SYSDIR\SAMPLESH.DLL" "$SYSDIR"

  ; The font: the file, its value in the Fonts key, loaded and announced.
  SetOutPath "$FONTS"
  File "/oname=SAMPLE.TTF" "${SAMPLES}/sample-product/files/sample.ttf"
  ${If} ${IsNT}
    WriteRegStr HKLM "Software\Microsoft\Windows NT\CurrentVersion\Fonts" "Sample Sans (TrueType)" "SAMPLE.TTF"
  ${Else}
    WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Fonts" "Sample Sans (TrueType)" "SAMPLE.TTF"
  ${EndIf}
  System::Call "gdi32::AddFontResource(t '$FONTS\SAMPLE.TTF') i"
  SendMessage ${HWND_BROADCAST} ${WM_FONTCHANGE} 0 0 /TIMEOUT=5000
  SetOutPath "$INSTDIR"

  CreateShortCut "$DESKTOP\Sample Tools.lnk" "$INSTDIR\TOOL.EXE"
  CreateDirectory "$SMPROGRAMS\Sample Tools"
  CreateShortCut "$SMPROGRAMS\Sample Tools\Sample Tools.lnk" "$INSTDIR\TOOL.EXE"
  CreateShortCut "$SMPROGRAMS\Sample Tools\Read Me.lnk" "$INSTDIR\README.TXT"

  WriteRegStr HKLM "Software\Sample Tools" "Version" "1.0"
  WriteRegStr HKLM "Software\Sample Tools" "Path" "$INSTDIR"
  WriteRegStr HKLM "Software\Sample Tools\Settings" "Colour" "blue"
  WriteRegDWORD HKLM "Software\Sample Tools\Settings" "Level" 3

!ifndef WITHOUT_TIDALIX
  ; The manifest lists what the lines above installed; pack writes REMOVER.EXE into $INSTDIR and
  ; the Uninstall key SampleTools that starts it.
  !insertmacro TIDALIX_PACK "${PRODUCT_MANIFEST}"
  ${If} ${Errors}
    MessageBox MB_OK|MB_ICONSTOP "The uninstaller of Sample Tools could not be written." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
!endif
SectionEnd
