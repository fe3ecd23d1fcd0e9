#!/usr/bin/env bash
# Two or more builds side by side on a long list: `instance list -o json`
# and `instance list` of each build's executable, and curl --compressed of
# the same reply (the floor), take turns in the same rounds (bench/turns.py)
# against one emulator seeded with SIZE instances. For each command: the
# median wall time, its quartiles, the median difference from the first
# build's command of the same form in the same round, and the median CPU
# time. The builds' outputs are first compared byte for byte.
# For deciding whether a list speed trick (a build option) still pays.
#
# Usage: bench/list_ab.sh RUNS SIZE BUILD_DIR...   (the first build is the reference)
#   CPUS=0,1 pins every command (and curl) to those processors (taskset).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=$1
size=$2
shift 2
builds=("$@")
((${#builds[@]} >= 2)) || { echo "usage: bench/list_ab.sh RUNS SIZE BUILD_DIR BUILD_DIR..." >&2; exit 1; }
emulator=${builds[0]}/objectstore-emulator
pin=()
[[ -n ${CPUS:-} ]] && pin=(taskset -c "$CPUS")

tmp=$(mktemp -d)
# shellcheck source=/dev/null  # bench/emulator.sh, checked on its own
. "$here/emulator.sh"
trap 'stop_emulator; rm -rf "$tmp"' EXIT
require_executables "${builds[@]/%//objectstore}" "$emulator"
start_emulator "$size"

names=()
cmds=()
for form in "-o json" ""; do
  for i in "${!builds[@]}"; do
    read -r -a argv <<<"${pin[*]} ${builds[$i]}/objectstore instance list $form"
    "${argv[@]}" >"$tmp/out.$i" 2>"$tmp/err" || { echo "failed: ${argv[*]}" >&2; cat "$tmp/err" >&2; exit 1; }
    if ((i > 0)) && ! cmp -s "$tmp/out.0" "$tmp/out.$i"; then
      echo "outputs differ: ${builds[0]} and ${builds[$i]} (instance list $form)" >&2
      exit 1
    fi
    names+=("${builds[$i]} list ${form:-(table)}")
    cmds+=("${argv[*]}")
  done
done
names+=("curl --compressed")
cmds+=("${pin[*]} curl -sS --fail -o /dev/null --compressed --cacert $tmp/ca.pem -H @$tmp/auth-header $server/apis/kesa.zorvik.com/v1alpha1/objectstores")

python3 "$here/turns.py" "$runs" 2 0 "${cmds[@]}" >"$tmp/times.json"
python3 - "$tmp/times.json" "${#builds[@]}" "${names[@]}" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))
nbuilds = int(sys.argv[2])
names = sys.argv[3:]
floor = results[-1]["median"]
print(f"{'command':<44} {'median':>10} {'quartiles':>19} {'paired':>11} {'cpu':>10} {'vs curl -z':>10}")
for i, (name, r) in enumerate(zip(names, results)):
    # Paired against the first build of the same form, in the same rounds.
    ref = (i // nbuilds) * nbuilds if i < len(results) - 1 else i
    paired = statistics.median(a - b for a, b in zip(r["walls"], results[ref]["walls"]))
    q = r["quartiles"]
    print(f"{name:<44} {r['median'] * 1000:7.1f} ms {q[0] * 1000:7.1f}-{q[1] * 1000:7.1f} ms"
          f" {paired * 1000:+8.1f} ms {r['cpu'] * 1000:7.1f} ms {r['median'] / floor:9.2f}x")
PY
echo "($runs rounds after 2 warm-ups, the commands taking turns; paired: the median difference"
echo " from the first build's command of the same form in the same round; ${CPUS:+pinned to $CPUS; }$size instances)"
