#!/usr/bin/env bash
# Latency of one `instance get NAME -o json` (the compatibility check, then
# the object) beside the floor, one `curl` GET of the same object, and
# `kubectl get objectstore NAME -o json`, against the emulator on loopback.
# Prints the median wall time of each, its ratio to curl's, the median
# difference from curl's in the same round, and the median CPU time.
# Goal: `instance get` within the time of one curl GET. A third row has
# curl make the same two requests as `instance get` (the service
# information, then the object) over one connection.
#
# Usage: bench/latency.sh [build dir] [runs]
#   defaults: build, 50 runs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-50}

bin=$build/objectstore
emulator=$build/objectstore-emulator
have_kubectl=0
command -v kubectl >/dev/null && have_kubectl=1

tmp=$(mktemp -d)
server=  # set by start_emulator (bench/emulator.sh, checked on its own)
# shellcheck source=/dev/null  # bench/emulator.sh, checked on its own
. "$here/emulator.sh"
trap 'stop_emulator; rm -rf "$tmp"' EXIT
require_executables "$bin" "$emulator"
require_tools curl python3
start_emulator 10

name=store-00001
object=$server/apis/kesa.zorvik.com/v1alpha1/objectstores/$name
info=$server/apis/kesa.zorvik.com/v1alpha1/serviceinfos
curl_args="-sS --fail --cacert $tmp/ca.pem -H @$tmp/auth-header"
names=("objectstore instance get $name -o json" "curl GET of the object"
       "curl, both requests on one connection")
cmds=("$bin instance get $name -o json"
      "curl $curl_args -o /dev/null $object"
      "curl $curl_args -o /dev/null -o /dev/null $info $object")
if (( have_kubectl )); then
  names+=("kubectl get objectstore $name -o json")
  cmds+=("kubectl get objectstore $name -o json")
fi
# Each command must work before it is timed.
for c in "${cmds[@]}"; do
  read -r -a argv <<<"$c"
  "${argv[@]}" >"$tmp/out" 2>"$tmp/err" || { echo "failed: $c" >&2; cat "$tmp/err" >&2; exit 1; }
done
# The commands take turns (bench/turns.py); each is also compared with the
# curl GET of its own round.
python3 "$here/turns.py" "$runs" 3 1 "${cmds[@]}" >"$tmp/times.json"
python3 - "$tmp/times.json" "${names[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))
names = sys.argv[2:]
floor = results[1]["median"]
print(f"{'command':<44} {'median':>10} {'vs curl':>8} {'paired':>10} {'cpu':>9}")
print(f"{'-------':<44} {'------':>10} {'-------':>8} {'------':>10} {'---':>9}")
for name, r in zip(names, results):
    print(f"{name:<44} {r['median'] * 1000:7.1f} ms {r['median'] / floor:7.2f}x"
          f" {r['paired'] * 1000:+7.2f} ms {r['cpu'] * 1000:6.1f} ms")
PY
echo "($runs rounds after 3 warm-ups; paired: the median difference from the curl GET of the"
echo " same round; cpu: the median user and system time; the emulator serves on loopback over TLS)"
