#!/usr/bin/env python3
"""Builds the three archives a demo server offers the installer.

usage: make_demo_archives.py OUTPUT_DIR GAME_EXE [DLL_NAME ...]

  vcredist.zip      install_vcredist.bat marks the VC++ runtime installed in the registry
                    (64-bit view), as the real redistributable would
  directx.zip       install_directx.bat copies the DirectX DLLs it carries into System32
  virethclient.zip  main.exe (GAME_EXE) and a little game data

Without DLL names the installer's default list of 19 is used, plus DEMO_DLL: Wine already ships
the 19 as built-ins, so a demo prefix would never miss DirectX without a name of its own. The
demo configuration asks for it too.
"""

import pathlib
import sys
import zipfile

DEFAULT_DLLS = [
    "d3dx9_29.dll", "d3dx9_30.dll", "d3dx9_31.dll", "d3dx9_32.dll", "d3dx9_33.dll",
    "d3dx9_34.dll", "d3dx9_35.dll", "d3dx9_36.dll", "d3dx9_37.dll", "d3dx9_38.dll",
    "d3dx9_39.dll", "d3dx9_40.dll", "d3dx9_41.dll", "d3dx9_42.dll", "d3dx9_43.dll",
    "d3dcompiler_43.dll", "xinput1_3.dll", "x3daudio1_7.dll", "xaudio2_7.dll",
]

DEMO_DLL = "vireth_demo_d3d9.dll"

VCREDIST_BATCH = (
    "@echo off\r\n"
    "rem Stands in for vc_redist.x64.exe /install /quiet /norestart\r\n"
    'reg add "HKLM\\SOFTWARE\\Microsoft\\VisualStudio\\14.0\\VC\\Runtimes\\x64" '
    "/v Installed /t REG_DWORD /d 1 /f /reg:64 >NUL\r\n"
    "exit /b %ERRORLEVEL%\r\n"
)


def directx_batch(dlls):
    lines = ["@echo off", "rem Stands in for DXSETUP.exe /silent"]
    for name in dlls:
        # Never over a DLL that is already there: Wine's built-ins stay untouched.
        target = "%%SystemRoot%%\\System32\\%s" % name
        lines.append('if not exist "%s" (' % target)
        lines.append('    copy /y "%s" "%s" >NUL' % (name, target))
        lines.append("    if errorlevel 1 exit /b 1")
        lines.append(")")
    lines.append("exit /b 0")
    return "\r\n".join(lines) + "\r\n"


def write_archive(path, members):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            archive.writestr(name, data)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    output = pathlib.Path(argv[1])
    game_exe = pathlib.Path(argv[2]).read_bytes()
    dlls = argv[3:] or DEFAULT_DLLS + [DEMO_DLL]
    output.mkdir(parents=True, exist_ok=True)
    write_archive(output / "vcredist.zip", [("install_vcredist.bat", VCREDIST_BATCH)])
    write_archive(output / "directx.zip",
                  [("install_directx.bat", directx_batch(dlls))]
                  + [(name, b"MZ demo DirectX runtime file " + name.encode()) for name in dlls])
    write_archive(output / "virethclient.zip",
                  [("main.exe", game_exe),
                   ("data/", b""),
                   ("data/readme.txt", "Vireth demo client data\n")])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
