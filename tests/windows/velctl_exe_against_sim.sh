#!/usr/bin/env bash
# velctl.exe under Wine against vel-sim (built for Linux) on 127.0.18.2:
# locate finds both units, and program --capture loads a firmware file of
# whole records into each byte for byte, named by a relative and by an
# absolute path.
#   velctl_exe_against_sim.sh WINE VELCTL_EXE VEL_SIM WORK_DIR
set -euo pipefail
wine=$1 velctl=$2 sim=$3 dir=$4
address=127.0.18.2
[[ -x $sim ]] || { echo "no vel-sim at $sim: the build step of the windows preset makes it" >&2; exit 1; }

rm -rf "$dir"
mkdir -p "$dir/images"
cd "$dir"
# 200 records of 24 bytes: the unit's image is the file itself.  WORK_DIR
# stays, so a file that failed can be looked at.
head -c 4800 /dev/urandom > fw.cry

coproc SIM { exec "$sim" --bind "$address:16388" --units 2 --image-dir images; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
read -r -t 10 ready <&"${SIM[0]}"
echo "$ready"

"$wine" "$velctl" --address "$address" locate --json > locate.json
cat locate.json
grep -q '"id":"1A07"' locate.json && grep -q '"id":"1A08"' locate.json

# A relative path: Wine's current folder is this one.
"$wine" "$velctl" --address "$address" program fw.cry --unit 1A07 --capture
cmp fw.cry images/1A07.bin
echo "velctl.exe programmed 1A07 with fw.cry, byte for byte"

# An absolute Linux path is a file, not a Windows-style option.
"$wine" "$velctl" --address "$address" program "$PWD/fw.cry" --unit 1A08 --capture
cmp fw.cry images/1A08.bin
echo "velctl.exe programmed 1A08 with $PWD/fw.cry, byte for byte"
