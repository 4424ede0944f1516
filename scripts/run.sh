#!/usr/bin/env bash
# Installs what is missing, builds, and runs the installer on this machine as a player would
# meet it: a demo download server on 127.0.0.1 offers the three archives, a Wine prefix of the
# demo's own plays Windows, and the installer starts from a demo game folder. Without a display
# it runs under Xvfb. Extra arguments go to the installer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
# Built with the demo's public key, the installer takes only releases the demo server signed.
cmake --preset demo
cmake --build --preset demo --target vireth-installer vireth-engine demo-content
built=build/demo-signed

demo=$root/build/demo
base=$demo/Vireth
served=$demo/served
mkdir -p "$base" "$served/installers" "$demo/certificates"
cp $built/src/vireth-installer "$base/"
cp $built/tools/demo/installers/*.zip "$served/installers/"
# The release number only grows: the seconds since 1970 are above any earlier run's.
$built/tools/vireth-engine/vireth-engine publish --key tools/demo/release-demo-key.pem \
    --release "$(date +%s)" "$served"/installers/*.zip --out "$served/installers" >/dev/null

export WINEPREFIX=$demo/wine-prefix WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "Preparing the demo's Wine prefix (once)..."
    mkdir -p "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 || true
fi
wineserver -p >/dev/null 2>&1 </dev/null || true

# The demo server lives as long as this script: its standard input is a pipe we hold open.
coproc SERVER { exec python3 tests/support/https_test_server.py --workdir "$demo/certificates" \
    --serve-dir "$served" --watch-stdin 2>/dev/null; }
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT
read -r ready <&"${SERVER[0]}"
port=$(sed -n 's/.*\bport=\([0-9]*\).*/\1/p' <<<"$ready")
export SSL_CERT_FILE=$(sed -n 's/.*ca_file=\([^ ]*\).*/\1/p' <<<"$ready")

# The administrator gate stays on, as for players: the demo's prefix belongs to whoever runs
# this, root or not, which makes them its administrator.
python3 - "$base/config.json" "$port" <<'PYTHON'
import json, sys
path, port = sys.argv[1], sys.argv[2]
server = "https://127.0.0.1:%s/installers/" % port
dlls = ["d3dx9_%d.dll" % n for n in range(29, 44)] + [
    "d3dcompiler_43.dll", "xinput1_3.dll", "x3daudio1_7.dll", "xaudio2_7.dll",
    # Wine ships the 19 as built-ins; the demo's own DLL is what its DirectX archive installs.
    "vireth_demo_d3d9.dll"]
json.dump({"require_admin": True,
           "client_download_url": server + "virethclient.zip",
           "directx_zip_url": server + "directx.zip",
           "vcredist_zip_url": server + "vcredist.zip",
           "directx_dlls": dlls}, open(path, "w"), indent=2)
PYTHON

echo "Demo game folder: $base (log: $base/Vireth_Installer.log)"
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    xvfb-run -a -s "-screen 0 1280x800x24" "$base/vireth-installer" "$@"
else
    "$base/vireth-installer" "$@"
fi
