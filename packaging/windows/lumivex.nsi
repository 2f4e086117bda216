; The Windows installer: a 64-bit NSIS installer that puts Lumivex.scr in the
; system folder, lumivex.exe, the readme and the licence in
; Program Files\Lumivex, a Start-menu entry and an uninstaller registered
; with Windows, and (a checked choice; always when silent, /S) makes
; Lumivex the current screensaver, keeping the one it replaces for the
; uninstaller to put back. Over an installed Lumivex (an upgrade, or the same
; version again: a repair) it replaces every file in the folder it is in and
; leaves the screensaver setting as the user has it.
;
; Lumivex programs that run hold their files: setup and the uninstaller find
; them (each holds a named mutex, platform/win32/running.hpp) and any other
; program that holds a file, before they change anything. Interactively a
; page names them and offers to close them, to try again, or to leave them
; running and finish at the next restart; silently they
; ask them to end and wait up to 10 s, else they end with status 2 having
; changed nothing. A file still held when it is replaced or removed is
; replaced or removed at the next restart: the user is told, the restart
; flag is set, and a silent run ends with status 3010 (a restart needed).
;
; scripts/release.sh builds it with makensis:
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DSTAGE=DIR -DICON=lumivex.ico
;            -DSIZE_KB=N -DOUTFILE=setup.exe [-DSIGN=sign.sh] lumivex.nsi
; STAGE holds lumivex.exe, Lumivex.scr, README.txt and LICENSE.txt; the
; pictures of the Welcome, Finish and header are made by ImageMagick from
; the 256 x 256 PNG beside ICON (ICON_DIR/256x256/lumivex.png). With SIGN,
; the uninstaller and the installer are signed by running SIGN FILE.

Unicode true
Target amd64-unicode  ; a 64-bit installer: $SYSDIR is the 64-bit system folder
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumivex"
!define DESKTOP_KEY "Control Panel\Desktop"
; Where the installer keeps the screensaver it replaced, for the uninstaller.
!define KEPT_KEY "Software\Lumivex"
!define COMPANY "The Lumivex maintainers"
; How long a silent run waits for the programs it asked to end, in 100 ms.
!define CLOSE_WAIT_STEPS 100
; The status of a run that changed nothing because Lumivex still runs, and of
; one that needs a restart to finish (ERROR_SUCCESS_REBOOT_REQUIRED).
!define STATUS_RUNNING 2
!define STATUS_RESTART 3010

Name "Lumivex ${VERSION}"
!define SETUP_CAPTION "Lumivex ${VERSION} Setup"
!define UNINSTALL_CAPTION "Lumivex ${VERSION} Uninstall"
Caption "${SETUP_CAPTION}"
UninstallCaption "${UNINSTALL_CAPTION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Lumivex"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Lumivex ${VERSION}"

VIProductVersion "${VERSION4}"
VIAddVersionKey "ProductName" "Lumivex"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Lumivex ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${COMPANY}. MIT licence."

!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif

; The pictures, from the icon: the Welcome and Finish pages' 164 x 314 on
; black, the header's 150 x 57 on white at its right.
!searchreplace ICON_PNG "${ICON}" "lumivex.ico" "256x256\lumivex.png"
!searchreplace ICON_PNG "${ICON_PNG}" "\" "/"
!tempfile SIDE_BMP
!tempfile HEADER_BMP
!system 'convert "${ICON_PNG}" -background black -alpha remove -resize 150x150 -gravity center -extent 164x314 -type truecolor "BMP3:${SIDE_BMP}"' = 0
!system 'convert "${ICON_PNG}" -background white -alpha remove -resize 76x57 -gravity east -extent 150x57 -type truecolor "BMP3:${HEADER_BMP}"' = 0
; Dated as the staged files are (the commit's time, in a release), since the
; installer keeps each file's time: the same source gives the same installer.
!system 'touch -r "${STAGE}/LICENSE.txt" "${SIDE_BMP}" "${HEADER_BMP}"' = 0

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${SIDE_BMP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${SIDE_BMP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BMP}"
!define MUI_HEADERIMAGE_UNBITMAP "${HEADER_BMP}"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_UNFINISHPAGE_NOAUTOCLOSE
; Each page's title is the caption alone (Modern UI would add a space).
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_COMPONENTS
; What runs is named before the last page, whose button starts the work.
Page custom RunningPage RunningPageLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_INSTFILES
SubCaption 4 ": Completed"  ; the title when the work is done
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowCaption
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowCaption
!insertmacro MUI_UNPAGE_WELCOME
UninstPage custom un.RunningPage un.RunningPageLeave
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowCaption
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowCaption
!insertmacro MUI_UNPAGE_INSTFILES
UninstallSubCaption 2 ": Completed"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowCaption
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; The files to be replaced or removed at the next restart, one line each.
Var Scheduled
; The version installed before, "" for none.
Var Installed
; The running page's list.
Var RunningList
; 1 when the user chose to leave what runs and finish at the next restart.
Var AtRestart

; ---- what runs --------------------------------------------------------------

; Adds TEXT to $R0 when the mutex Lumivex.Running.KIND is held.
!macro RunningMutex KIND TEXT
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Lumivex.Running.${KIND}") p .R1'
  ${If} $R1 P<> 0
    System::Call 'kernel32::CloseHandle(p R1)'
    StrCpy $R0 "$R0    ${TEXT}$\r$\n"
  ${EndIf}
!macroend

; Adds a line to $R0 when PATH exists and cannot be opened for writing (a
; program runs from it or holds it).
!macro HeldFile PATH
  ${If} ${FileExists} "${PATH}"
    ClearErrors
    FileOpen $R1 "${PATH}" a
    ${If} ${Errors}
      StrCpy $R0 "$R0    a program that holds ${PATH}$\r$\n"
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
!macroend

!macro RunningFunctions un
; $R0: the Lumivex programs that run, one indented line each, or the
; programs holding its files when none is named; "" when nothing holds them.
Function ${un}FindRunning
  StrCpy $R0 ""
  !insertmacro RunningMutex "Program" "Lumivex (lumivex.exe)"
  !insertmacro RunningMutex "Screensaver" "the Lumivex screensaver (Lumivex.scr)"
  !insertmacro RunningMutex "Preview" "the Lumivex screensaver's preview in the Screen Saver settings"
  !insertmacro RunningMutex "Settings" "the Lumivex screensaver's settings"
  ${If} $R0 == ""
    !insertmacro HeldFile "$SYSDIR\Lumivex.scr"
    !insertmacro HeldFile "$INSTDIR\lumivex.exe"
  ${EndIf}
FunctionEnd

; Asks every Lumivex program to end (the event they watch) and waits until
; nothing holds the files, for CLOSE_WAIT_STEPS at most; $R0 as FindRunning.
Function ${un}CloseRunning
  System::Call 'kernel32::CreateEventW(p 0, i 1, i 0, w "Lumivex.EndRequest") p .R2'
  System::Call 'kernel32::SetEvent(p R2)'
  StrCpy $R3 0
  ${Do}
    Call ${un}FindRunning
    ${If} $R0 == ""
    ${OrIf} $R3 >= ${CLOSE_WAIT_STEPS}
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $R3 $R3 + 1
  ${Loop}
  System::Call 'kernel32::ResetEvent(p R2)'
  System::Call 'kernel32::CloseHandle(p R2)'
FunctionEnd

; Silently: the programs are asked to end; if they do not, the run ends
; with STATUS_RUNNING before anything is changed.
Function ${un}CloseSilently
  Call ${un}FindRunning
  ${If} $R0 != ""
    Call ${un}CloseRunning
    ${If} $R0 != ""
      SetErrorLevel ${STATUS_RUNNING}
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

; The page that names what runs; skipped when nothing does.
Function ${un}RunningPage
  Call ${un}FindRunning
  ${If} $R0 == ""
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Lumivex is running" "Its files cannot be changed while it runs."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 12u "These hold files of Lumivex that must be changed:"
  Pop $0
  ${NSD_CreateLabel} 0 14u 100% 48u "$R0"
  Pop $RunningList
  ${NSD_CreateLabel} 0 66u 100% 36u "Press Close them to have them closed (settings not saved yet are lost), or close them yourself and press Retry. Or leave them running: the files they hold are then changed when Windows restarts."
  Pop $0
  ${NSD_CreateButton} 0 106u 64u 15u "&Retry"
  Pop $0
  ${NSD_OnClick} $0 ${un}RunningRetry
  ${NSD_CreateButton} 70u 106u 120u 15u "&Leave them, finish at restart"
  Pop $0
  ${NSD_OnClick} $0 ${un}RunningAtRestart
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:&Close them"
  Call ${un}ShowCaption
  nsDialogs::Show
FunctionEnd

Function ${un}RunningRetry
  Pop $0
  Call ${un}FindRunning
  ${If} $R0 == ""
    SendMessage $HWNDPARENT 0x408 1 0  ; on to the next page, as Next does
  ${Else}
    ${NSD_SetText} $RunningList $R0
  ${EndIf}
FunctionEnd

Function ${un}RunningAtRestart
  Pop $0
  StrCpy $AtRestart 1
  SendMessage $HWNDPARENT 0x408 1 0
FunctionEnd

Function ${un}RunningPageLeave
  ${If} $AtRestart == 1
    GetDlgItem $0 $HWNDPARENT 1
    SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^NextBtn)"
    Return
  ${EndIf}
  Call ${un}FindRunning
  ${If} $R0 != ""
    Call ${un}CloseRunning
  ${EndIf}
  ${If} $R0 != ""
    ${NSD_SetText} $RunningList $R0
    MessageBox MB_OK|MB_ICONEXCLAMATION "These could not be closed:$\r$\n$\r$\n$R0$\r$\nClose them, then press Retry."
    Abort
  ${EndIf}
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^NextBtn)"
FunctionEnd

Function ${un}ShowCaption
  !if "${un}" == ""
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${SETUP_CAPTION}"
  !else
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:${UNINSTALL_CAPTION}"
  !endif
FunctionEnd

; Tells the user what is left for the next restart, if anything, and sets
; the restart flag.
Function ${un}TellScheduled
  ${If} $Scheduled != ""
    SetRebootFlag true
    DetailPrint "At the next restart of Windows:"
    DetailPrint "$Scheduled"
    MessageBox MB_OK|MB_ICONINFORMATION "A program still holds files of Lumivex. They will be replaced or removed when Windows restarts:$\r$\n$\r$\n$Scheduled" /SD IDOK
  ${EndIf}
FunctionEnd
!macroend
!insertmacro RunningFunctions ""
!insertmacro RunningFunctions "un."

; ---- installing -------------------------------------------------------------

; SOURCE as FOLDER\NAME: written beside it first, then put in its place; if
; a program holds the old file, it takes its place at the next restart.
!macro PutFile SOURCE FOLDER NAME
  SetOutPath "${FOLDER}"
  ClearErrors
  File "/oname=${NAME}.lumivex-new" "${SOURCE}"
  ${If} ${Errors}
    Abort "${FOLDER}\${NAME}.lumivex-new cannot be written."
  ${EndIf}
  Delete "${FOLDER}\${NAME}"
  ClearErrors
  Rename /REBOOTOK "${FOLDER}\${NAME}.lumivex-new" "${FOLDER}\${NAME}"
  ${If} ${Errors}
    Abort "${FOLDER}\${NAME} can be neither replaced nor scheduled to be replaced at the next restart."
  ${EndIf}
  ${If} ${FileExists} "${FOLDER}\${NAME}.lumivex-new"
    StrCpy $Scheduled "$Scheduled    ${FOLDER}\${NAME}$\r$\n"
  ${EndIf}
!macroend

Section "Lumivex (required)" SectionProgram
  SectionIn RO
  SetShellVarContext all
  !insertmacro PutFile "${STAGE}\lumivex.exe" "$INSTDIR" "lumivex.exe"
  !insertmacro PutFile "${STAGE}\README.txt" "$INSTDIR" "README.txt"
  !insertmacro PutFile "${STAGE}\LICENSE.txt" "$INSTDIR" "LICENSE.txt"
  !insertmacro PutFile "${STAGE}\Lumivex.scr" "$SYSDIR" "Lumivex.scr"
  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    Abort "$INSTDIR\Uninstall.exe cannot be written."
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\Lumivex.lnk" "$INSTDIR\lumivex.exe" "" "$INSTDIR\lumivex.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Lumivex"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\lumivex.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  Call TellScheduled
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

Function .onInit
  ReadRegStr $Installed HKLM "${UNINSTALL_KEY}" "DisplayVersion"
  ; Over an installed Lumivex the user's screensaver choice stays as it is.
  ${If} $Installed != ""
    SectionSetFlags ${SectionScreensaver} 0
  ${EndIf}
  ${If} ${Silent}
    Call CloseSilently
  ${EndIf}
FunctionEnd

Function .onInstSuccess
  ${If} ${Silent}
  ${AndIf} ${RebootFlag}
    SetErrorLevel ${STATUS_RESTART}
  ${EndIf}
FunctionEnd

Function un.onInit
  ${If} ${Silent}
    Call un.CloseSilently
  ${EndIf}
FunctionEnd

Function un.onUninstSuccess
  ${If} ${Silent}
  ${AndIf} ${RebootFlag}
    SetErrorLevel ${STATUS_RESTART}
  ${EndIf}
FunctionEnd

; ---- uninstalling -----------------------------------------------------------

; Removes PATH, or has it removed at the next restart; the error flag stays
; set when neither can be done.
!macro RemoveFile PATH
  ${If} ${FileExists} "${PATH}"
    Delete /REBOOTOK "${PATH}"
    ${If} ${FileExists} "${PATH}"
      StrCpy $Scheduled "$Scheduled    ${PATH}$\r$\n"
    ${EndIf}
  ${EndIf}
!macroend

Section "Uninstall"
  SetShellVarContext all
  ClearErrors
  !insertmacro RemoveFile "$SYSDIR\Lumivex.scr"
  !insertmacro RemoveFile "$INSTDIR\lumivex.exe"
  !insertmacro RemoveFile "$INSTDIR\README.txt"
  !insertmacro RemoveFile "$INSTDIR\LICENSE.txt"
  ${If} ${Errors}
    ; Something can be neither removed nor scheduled: the uninstaller and its
    ; entry stay, for another try.
    MessageBox MB_OK|MB_ICONSTOP "Some files of Lumivex can be neither removed nor scheduled for removal at the next restart:$\r$\n$\r$\n$Scheduled$\r$\nLumivex stays in the list of programs; uninstall it again later." /SD IDOK
    SetErrorLevel ${STATUS_RUNNING}
    Abort
  ${EndIf}
  ; This runs from a copy of Uninstall.exe in the temporary folder, started
  ; by Uninstall.exe, which may not have ended yet: a running program cannot
  ; be deleted, so it is tried again for up to 60 s, then left for the next
  ; restart.
  StrCpy $3 0
  ${Do}
    Delete "$INSTDIR\Uninstall.exe"
    ${IfNot} ${FileExists} "$INSTDIR\Uninstall.exe"
    ${OrIf} $3 >= 600
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $3 $3 + 1
  ${Loop}
  !insertmacro RemoveFile "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"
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
  ; Every file is gone or goes at the next restart.
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Call un.TellScheduled
SectionEnd
