; The Windows installer: a 64-bit NSIS installer that puts Lumivex.scr in the
; system folder, lumivex.exe, the readme and the licence in
; Program Files\Lumivex, a Start-menu entry and an uninstaller registered
; with Windows, and (a checked choice; always when silent, /S) makes
; Lumivex the current screensaver, keeping the one it replaces for the
; uninstaller to put back. scripts/release.sh builds it with makensis:
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSTAGE=DIR -DICON=lumivex.ico
;            -DSIZE_KB=N -DOUTFILE=setup.exe lumivex.nsi
; STAGE holds lumivex.exe, Lumivex.scr, README.txt and LICENSE.txt.

Unicode true
Target amd64-unicode  ; a 64-bit installer: $SYSDIR is the 64-bit system folder
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivex"
!define DESKTOP_KEY "Control Panel\Desktop"
; Where the installer keeps the screensaver it replaced, for the uninstaller.
!define KEPT_KEY "Software\Lumivex"

Name "Lumivex ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Lumivex"
BrandingText "Lumivex ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "Lumivex"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Lumivex ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 The Lumivex maintainers. MIT licence."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Lumivex (required)" SectionProgram
  SectionIn RO
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}\lumivex.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  SetOutPath "$SYSDIR"
  File "${STAGE}\Lumivex.scr"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Lumivex.lnk" "$INSTDIR\lumivex.exe" "" "$INSTDIR\lumivex.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Lumivex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Lumivex maintainers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumivex.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; $0: a screensaver setting (a path); sets $1 to 1 when it names Lumivex.scr
; (Windows may write it in short form or another case), else 0.
!macro NamesLumivex un
Function ${un}NamesLumivex
  ${GetFileName} $0 $1
  ${If} $1 == "Lumivex.scr"  ; == ignores case
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
FunctionEnd
!macroend
!insertmacro NamesLumivex ""
!insertmacro NamesLumivex "un."

Section "Make Lumivex the current screensaver" SectionScreensaver
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  Call NamesLumivex
  ; Installing again keeps what the first installation replaced.
  ${If} $1 == 0
    ${If} ${Errors}  ; none was set
      DeleteRegValue HKCU "${KEPT_KEY}" "PreviousScreenSaver"
    ${Else}
      WriteRegStr HKCU "${KEPT_KEY}" "PreviousScreenSaver" $0
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\Lumivex.scr"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SYSDIR\Lumivex.scr"
  Delete "$INSTDIR\lumivex.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  ; This runs from a copy of Uninstall.exe in the temporary folder, started
  ; by Uninstall.exe, which may not have ended yet: a running program cannot
  ; be deleted, so it is tried again for up to 60 s.
  StrCpy $3 0
  ${Do}
    Delete "$INSTDIR\Uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
      ${Break}
    ${EndIf}
    ${If} $3 >= 600
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $3 $3 + 1
  ${Loop}
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Lumivex.lnk"

  ; The screensaver setting only while it still names Lumivex: back to what
  ; the installer replaced, or none. Another choice made since stays.
  ClearErrors
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  ${IfNot} ${Errors}
    Call un.NamesLumivex
    ${If} $1 == 1
      ClearErrors
      ReadRegStr $2 HKCU "${KEPT_KEY}" "PreviousScreenSaver"
      ${If} ${Errors}
        DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      ${Else}
        WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" $2
      ${EndIf}
    ${EndIf}
  ${EndIf}
  DeleteRegKey HKCU "${KEPT_KEY}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
