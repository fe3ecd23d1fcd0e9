#!/usr/bin/env bash
# What one `instance get NAME -o json` costs beside one `curl` GET of the
# same object, against the emulator on loopback, in the two counts that
# explain its wall time: minor page faults (the median of many runs, from
# the kernel's accounting of each finished process) and instructions (one
# run of each under valgrind --tool=callgrind, the process's whole count,
# dynamic loader and libraries included).
#
# Usage: bench/costs.sh [build dir] [runs]   (defaults: build, 51 runs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-51}

bin=$build/objectstore
# A build of the executable alone (to compare build options) borrows the
# emulator of build/.
emulator=$build/objectstore-emulator
[[ -x $emulator ]] || emulator=$here/../build/objectstore-emulator

tmp=$(mktemp -d)
server=  # set by start_emulator (bench/emulator.sh, checked on its own)
# shellcheck source=/dev/null  # bench/emulator.sh, checked on its own
. "$here/emulator.sh"
trap 'stop_emulator; rm -rf "$tmp"' EXIT
require_executables "$bin" "$emulator"
require_tools curl python3 valgrind
start_emulator 10

name=store-00001
object=$server/apis/kesa.zorvik.com/v1alpha1/objectstores/$name
names=("objectstore instance get $name -o json" "curl GET of the object")
cmds=("$bin instance get $name -o json"
      "curl -sS --fail --cacert $tmp/ca.pem -H @$tmp/auth-header -o /dev/null $object")

printf '%-44s %14s %14s\n' command "page faults" "instructions"
for i in "${!cmds[@]}"; do
  read -r -a argv <<<"${cmds[$i]}"
  "${argv[@]}" >/dev/null 2>"$tmp/err" || { echo "failed: ${cmds[$i]}" >&2; cat "$tmp/err" >&2; exit 1; }
  faults=$(python3 - "$runs" "${argv[@]}" <<'PY'
import os, statistics, sys
runs, argv = int(sys.argv[1]), sys.argv[2:]
null = os.open(os.devnull, os.O_WRONLY)
actions = [(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
counts = []
for _ in range(runs):
    pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=actions)
    _, status, usage = os.wait4(pid, 0)
    if status != 0:
        sys.exit("failed: " + " ".join(argv))
    counts.append(usage.ru_minflt)
print(int(statistics.median(counts)))
PY
)
  valgrind --tool=callgrind --callgrind-out-file="$tmp/cg.out" "${argv[@]}" \
    >/dev/null 2>"$tmp/cg.err" || { cat "$tmp/cg.err" >&2; exit 1; }
  instructions=$(sed -n 's/^summary: //p' "$tmp/cg.out")
  printf '%-44s %14s %12d.%d M\n' "${names[$i]}" "$faults" $((instructions / 1000000)) \
    $((instructions % 1000000 / 100000))
done
echo "(page faults: median of $runs runs; instructions: one run under callgrind)"
