#!/usr/bin/env bash
# Latency of one `instance get NAME -o json` (the compatibility check, then
# the object) beside the floor, one `curl` GET of the same object, and
# `kubectl get objectstore NAME -o json`, against the emulator on loopback.
# Prints the median wall time of each (hyperfine) and the ratios to curl.
# Goal: `instance get` within the time of one curl GET.
#
# Usage: bench/latency.sh [build dir] [runs]
#   defaults: build, 50 runs
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-50}

bin=$build/objectstore
emulator=$build/objectstore-emulator
for f in "$bin" "$emulator"; do
  [[ -x $f ]] || { echo "no executable at $f (build it first)" >&2; exit 1; }
done
for tool in hyperfine curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
have_kubectl=0
command -v kubectl >/dev/null && have_kubectl=1

tmp=$(mktemp -d)
emu_pid=
cleanup() {
  if [[ -n $emu_pid ]]; then
    kill "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
state() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$tmp/state.json" "$1"; }

mkdir -p "$tmp/home/.kube"
"$emulator" --host 127.0.47.$(( RANDOM % 200 + 2 )) --port 0 --cloud-port 0 \
  --kubeconfig "$tmp/home/.kube/config" --state-file "$tmp/state.json" \
  --seed 10 >"$tmp/emu.out" 2>"$tmp/emu.err" &
emu_pid=$!
for _ in $(seq 600); do
  grep -qx ready "$tmp/emu.out" 2>/dev/null && break
  kill -0 "$emu_pid" 2>/dev/null || { cat "$tmp/emu.err" >&2; exit 1; }
  sleep 0.1
done
grep -qx ready "$tmp/emu.out" || { echo "emulator did not start" >&2; exit 1; }
state ca_pem >"$tmp/ca.pem"
server=$(state server)
printf 'Authorization: Bearer %s\n' "$(state token)" >"$tmp/auth-header"

export HOME=$tmp/home
export KUBECONFIG=$tmp/home/.kube/config
unset HTTPS_PROXY https_proxy HTTP_PROXY http_proxy

name=store-00001
object=$server/apis/kesa.zorvik.com/v1alpha1/objectstores/$name
names=("objectstore instance get $name -o json" "curl GET of the object")
cmds=("$bin instance get $name -o json"
      "curl -sS --fail -o /dev/null --cacert $tmp/ca.pem -H @$tmp/auth-header $object")
if (( have_kubectl )); then
  names+=("kubectl get objectstore $name -o json")
  cmds+=("kubectl get objectstore $name -o json")
fi
# Each command must work before it is timed.
for c in "${cmds[@]}"; do
  read -r -a argv <<<"$c"
  "${argv[@]}" >"$tmp/out" 2>"$tmp/err" || { echo "failed: $c" >&2; cat "$tmp/err" >&2; exit 1; }
done
hyperfine --shell=none --style=none --warmup 3 --runs "$runs" \
  --export-json "$tmp/times.json" "${cmds[@]}" >/dev/null
python3 - "$tmp/times.json" "${names[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
names = sys.argv[2:]
floor = results[1]["median"]
print(f"{'command':<44} {'median':>10} {'vs curl':>8}")
print(f"{'-------':<44} {'------':>10} {'-------':>8}")
for name, r in zip(names, results):
    print(f"{name:<44} {r['median'] * 1000:7.1f} ms {r['median'] / floor:7.2f}x")
PY
echo "($runs runs each after 3 warm-ups; the emulator serves on loopback over TLS)"
