; blankfill's Windows installer, for one user and without administrator
; rights: the program and its licence in %LOCALAPPDATA%\Programs\blankfill,
; a shortcut in the user's Start menu, the "Open with" entry for text and
; source files and the entry in Apps & features, all under HKCU. The
; uninstaller removes these and nothing else. /S installs and uninstalls
; silently.
;
; Built by the Windows build (target `installer`), which defines:
;   VERSION       the project's version (0.1), VERSION_QUAD (0.1.0.0)
;   PROGRAM       the blankfill.exe it built
;   LICENSE_FILE  the licence
;   ICON          the program's icon
;   FILE_TYPES    an include that lists the supported file suffixes
;   OUTFILE       blankfill-VERSION-setup.exe

Unicode true
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define APP blankfill
!define PUBLISHER "The blankfill developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define OPEN_WITH_KEY "Software\Classes\Applications\${APP}.exe"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
; A second install goes where the first one went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT License."

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP}.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; One suffix that "Open with" offers blankfill for.
!macro SupportedType SUFFIX
  WriteRegStr HKCU "${OPEN_WITH_KEY}\SupportedTypes" "${SUFFIX}" ""
!macroend

; Adds the size in bytes of the installed file NAME to $0.
!macro AddSizeOf NAME
  ${GetSize} "$INSTDIR" "/M=${NAME} /S=0B /G=0" $1 $2 $3
  IntOp $0 $0 + $1
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "blankfill"
  SetOutPath "$INSTDIR"
  File "/oname=${APP}.exe" "${PROGRAM}"
  File "/oname=LICENSE.txt" "${LICENSE_FILE}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${APP}.exe"

  ; "Open with": the program, given the chosen file.
  WriteRegStr HKCU "${OPEN_WITH_KEY}" "FriendlyAppName" "${APP}"
  WriteRegStr HKCU "${OPEN_WITH_KEY}\shell\open\command" "" '"$INSTDIR\${APP}.exe" "%1"'
  !include "${FILE_TYPES}"

  ; Apps & features.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP}.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size of the three files, in KiB, rounded up.
  StrCpy $0 0
  !insertmacro AddSizeOf "${APP}.exe"
  !insertmacro AddSizeOf "LICENSE.txt"
  !insertmacro AddSizeOf "Uninstall.exe"
  IntOp $0 $0 + 1023
  IntOp $0 $0 / 1024
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Explorer reads the "Open with" lists anew.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Only what the installer made: the user's files (a backup of a file kept
; in the folder, say) stay, and so does the folder then.
Section "Uninstall"
  Delete "$INSTDIR\${APP}.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$SMPROGRAMS\${APP}.lnk"
  DeleteRegKey HKCU "${OPEN_WITH_KEY}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
  ; Last, so that an uninstall that stops before can be run again from
  ; Apps & features.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
