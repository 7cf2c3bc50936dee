#!/usr/bin/env bash
# scripts/run hands its arguments to the viewer as they are: options stay
# options, and only a FILE is a file. Runs a copy of the script against stubs
# of setup, cmake and the viewer, so nothing is installed or built.
# Usage: check_run_args.sh SOURCE_DIR SCRATCH
set -euo pipefail
source=$1
scratch=$2

rm -rf "$scratch"
mkdir -p "$scratch/scripts" "$scratch/build/release/app" "$scratch/bin" "$scratch/work"
cp "$source/scripts/run" "$scratch/scripts/run"
printf '#!/bin/sh\nexit 0\n' >"$scratch/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$scratch/bin/cmake"
# The viewer stub prints its arguments one to a line.
printf '#!/bin/sh\nprintf "%%s\\n" "$@"\n' >"$scratch/build/release/app/orbel"
chmod +x "$scratch/scripts/run" "$scratch/scripts/setup" "$scratch/bin/cmake" "$scratch/build/release/app/orbel"

failures=0
expect() {  # expect EXPECTED ARGS...: the viewer receives EXPECTED (one per line)
  local expected=$1
  shift
  local got
  got=$(cd "$scratch/work" && PATH="$scratch/bin:$PATH" DISPLAY=:0 "$scratch/scripts/run" "$@")
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: scripts/run %s\n  viewer got:      %s\n  expected:        %s\n' "$*" "${got//$'\n'/ | }" \
      "${expected//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

expect "--version" --version
expect "--help" --help
expect "pano.jpg" pano.jpg
expect $'--render\nout.png\n--yaw\n90\npano.jpg' --render out.png --yaw 90 pano.jpg
expect $'--convert\nin.psd\nout.png' --convert in.psd out.png
expect ""
[ $failures -eq 0 ] && echo "scripts/run passes its arguments unchanged"
exit $((failures > 0))
