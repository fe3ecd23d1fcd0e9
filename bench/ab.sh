#!/usr/bin/env bash
# Two or more builds side by side: `info`, `--help` and `instance get NAME
# -o json` (against the emulator on loopback) of each build's executable
# take turns in the same rounds (bench/turns.py), so that a shared, noisy
# machine weighs on all builds alike. For each command and build: the median
# wall time, its quartiles, the median difference from the first build in
# the same round, the median CPU time and the median peak RSS.
# For deciding whether a speed trick still pays: each has a build switch
# (CMakeLists.txt, "Speed tricks"), so build once with it and once
# without, e.g. cmake -S . -B build-off -DOBJECTSTORE_DIRECT_JSON=OFF.
# `instance list -o json` lists every instance the emulator serves: SEED
# (default 10) sets how many, and a seed of 10000 or more weighs the list
# path rather than start-up. On a shared machine, pin the run to a few
# cores (taskset -c 2,3 bench/ab.sh ...).
#
# Usage: [SEED=N] bench/ab.sh RUNS BUILD_DIR...   (the first build is the reference)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runs=$1
shift
builds=("$@")
((${#builds[@]} >= 2)) || { echo "usage: bench/ab.sh RUNS BUILD_DIR BUILD_DIR..." >&2; exit 1; }
for b in "${builds[@]}"; do
  [[ -x $b/objectstore ]] || { echo "no executable at $b/objectstore" >&2; exit 1; }
done
emulator=${builds[0]}/objectstore-emulator
[[ -x $emulator ]] || { echo "no emulator at $emulator" >&2; exit 1; }
# Peak RSS: the median of this many runs of each command.
rss_runs=${RSS_RUNS:-11}

tmp=$(mktemp -d)
# shellcheck source=/dev/null  # bench/emulator.sh, checked on its own
. "$here/emulator.sh"
trap 'stop_emulator; rm -rf "$tmp"' EXIT
start_emulator "${SEED:-10}"

subcommands=("info" "--help" "instance get store-00001 -o json" "instance list -o json")
for sub in "${subcommands[@]}"; do
  cmds=()
  for b in "${builds[@]}"; do
    cmds+=("$b/objectstore $sub")
    read -r -a argv <<<"$b/objectstore $sub"
    "${argv[@]}" >/dev/null 2>"$tmp/err" || { echo "failed: ${argv[*]}" >&2; cat "$tmp/err" >&2; exit 1; }
  done
  python3 "$here/turns.py" "$runs" 5 0 "${cmds[@]}" >"$tmp/times.json"
  for i in "${!builds[@]}"; do
    read -r -a argv <<<"${cmds[$i]}"
    for _ in $(seq "$rss_runs"); do
      /usr/bin/time -f %M -o "$tmp/rss" "${argv[@]}" >/dev/null 2>&1
      tail -n1 "$tmp/rss"
    done | sort -n | sed -n "$(((rss_runs + 1) / 2))p" >"$tmp/rss.$i"
  done
  python3 - "$tmp" "$sub" "${builds[@]}" <<'PY'
import json, sys
tmp, sub, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
results = json.load(open(f"{tmp}/times.json"))
print(f"objectstore {sub}")
print(f"  {'build':<34} {'median':>9} {'quartiles':>17} {'paired':>10} {'cpu':>8} {'peak RSS':>10}")
for i, (b, r) in enumerate(zip(builds, results)):
    rss = int(open(f"{tmp}/rss.{i}").read()) / 1024
    q = r["quartiles"]
    print(f"  {b:<34} {r['median'] * 1000:6.2f} ms {q[0] * 1000:7.2f}-{q[1] * 1000:.2f} ms"
          f" {r['paired'] * 1000:+7.2f} ms {r['cpu'] * 1000:5.2f} ms {rss:6.2f} MiB")
PY
done
echo "($runs rounds after 5 warm-ups; paired: the median difference from the first build in the"
echo " same round; quartiles of the wall time; peak RSS: median of $rss_runs runs)"
