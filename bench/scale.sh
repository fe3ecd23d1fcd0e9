#!/usr/bin/env bash
# How `instance list` scales with the number of instances: whole-process
# wall time (median of several rounds in which the commands take turns,
# bench/turns.py) and peak resident set size (median, /usr/bin/time -f %M,
# else a getrusage helper) of
#   objectstore instance list        / objectstore instance list -o json
#   kubectl get objectstores         / kubectl get objectstores -o json
#   curl fetching the same list reply with the kubeconfig's credentials:
#   the floor, what moving the reply alone costs; and curl --compressed,
#   the floor of the gzip-compressed reply that objectstore and kubectl ask
#   for (the emulator compresses JSON replies above 128 KiB, at gzip's
#   fastest level, once per seeded list)
# against one emulator per size, serving that many ready instances (its
# list reply is computed once, so later requests cost the server little).
# Each row shows its ratio to the floor, to curl --compressed and, for
# objectstore, to kubectl's matching form. kubectl is left out above 100,000 instances (minutes per
# run); KUBECTL_MAX raises that.
# Goals: at 100,000 and 1,000,000, wall time at most 1.5x curl --compressed
# in both forms, and peak memory of the JSON form under 32 MiB at any count;
# time growing linearly with the count.
#
# Usage: bench/scale.sh [build dir] [runs] [sizes...]
#   defaults: build, 5 runs, sizes 1000 10000 100000 1000000
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# )) || true
sizes=("$@")
(( ${#sizes[@]} )) || sizes=(1000 10000 100000 1000000)
kubectl_max=${KUBECTL_MAX:-100000}
rss_runs=${RSS_RUNS:-3}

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
require_tools python3

# Peak RSS of one run in KiB.
if [[ -x /usr/bin/time ]]; then
  peak_kib() { /usr/bin/time -f %M -o "$tmp/rss" "$@" >/dev/null 2>&1 || true; tail -n1 "$tmp/rss"; }
else
  cat >"$tmp/rss.c" <<'C'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char** argv) {
  (void)argc;
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[1], argv + 1); _exit(127); }
  int status; struct rusage ru;
  wait4(pid, &status, 0, &ru);
  printf("%ld\n", ru.ru_maxrss);
  return 0;
}
C
  cc -O2 -o "$tmp/rss" "$tmp/rss.c"
  peak_kib() { "$tmp/rss" "$@" 2>/dev/null | tail -n1; }
fi
median() { sort -n | awk '{a[NR]=$1} END {if (NR%2) print a[(NR+1)/2]; else print (a[NR/2]+a[NR/2+1])/2}'; }

# Starts an emulator holding `count` ready instances and sets the floor
# command: curl's GET of the list with the kubeconfig's CA and token.
start_seeded() {
  local count=$1 seed=$1
  (( seed > 1000000 )) && seed=1000000  # the emulator's limit; the rest are created below
  start_emulator "$seed"
  for (( i = seed + 1; i <= count; i++ )); do
    curl -sS --fail -o /dev/null --cacert "$tmp/ca.pem" -H @"$tmp/auth-header" \
      -H 'Content-Type: application/json' \
      -d "{\"metadata\":{\"name\":\"store-$i\"},\"spec\":{\"regionName\":\"region-1\",\"vpcName\":\"vpc-1\",\"capacity\":\"100Gi\",\"performanceClass\":\"Standard\"}}" \
      "$server/apis/kesa.zorvik.com/v1alpha1/objectstores"
  done
  reply_bytes=$(curl -sS --fail --cacert "$tmp/ca.pem" -H @"$tmp/auth-header" \
    "$server/apis/kesa.zorvik.com/v1alpha1/objectstores" | wc -c)
  gzip_bytes=$(curl -sS --fail --cacert "$tmp/ca.pem" -H @"$tmp/auth-header" \
    -H 'Accept-Encoding: gzip' "$server/apis/kesa.zorvik.com/v1alpha1/objectstores" | wc -c)
  floor_cmd="curl -sS --fail -o /dev/null --cacert $tmp/ca.pem -H @$tmp/auth-header $server/apis/kesa.zorvik.com/v1alpha1/objectstores"
  # The same reply gzip-compressed, as objectstore and kubectl ask for it.
  gzip_floor_cmd="$floor_cmd --compressed"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

# One row of the table: the same column widths for the header and the rows.
row() { printf '%-34s %9s %11s %10s %10s %9s %10s %10s\n' "$@"; }
row "command" "instances" "median wall" "peak RSS" "reply" "vs floor" "vs curl -z" "vs kubectl"
row "-------" "---------" "-----------" "--------" "-----" "--------" "----------" "----------"
for n in "${sizes[@]}"; do
  start_seeded "$n"
  names=("objectstore instance list" "objectstore instance list -o json" "curl (floor)"
         "curl --compressed")
  cmds=("$bin instance list" "$bin instance list -o json" "$floor_cmd" "$gzip_floor_cmd")
  with_kubectl=$(( have_kubectl && n <= kubectl_max ))
  if (( with_kubectl )); then
    names+=("kubectl get objectstores" "kubectl get objectstores -o json")
    cmds+=("kubectl get objectstores" "kubectl get objectstores -o json")
  fi
  # Each command must work before it is timed.
  for c in "${cmds[@]}"; do
    read -r -a argv <<<"$c"
    "${argv[@]}" >"$tmp/out" 2>"$tmp/err" || { echo "failed: $c" >&2; cat "$tmp/err" >&2; exit 1; }
  done
  python3 "$here/turns.py" "$runs" 1 2 "${cmds[@]}" >"$tmp/times.json"
  mapfile -t medians < <(python3 - "$tmp/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1])):
    print(f"{r['median'] * 1000:.1f}")
PY
)
  rss=()
  for i in "${!cmds[@]}"; do
    read -r -a argv <<<"${cmds[$i]}"
    rss[i]=$(for _ in $(seq "$rss_runs"); do peak_kib "${argv[@]}"; done | median)
  done
  for i in "${!cmds[@]}"; do
    vs_kubectl=-
    if (( with_kubectl && i < 2 )); then vs_kubectl=$(ratio "${medians[$i]}" "${medians[$(( i + 4 ))]}"); fi
    row "${names[$i]}" "$n" "${medians[$i]} ms" \
      "$(awk -v k="${rss[$i]}" 'BEGIN{printf "%.1f MiB", k/1024}')" \
      "$(awk -v b="$(( i == 2 ? reply_bytes : gzip_bytes ))" 'BEGIN{printf "%.1f MiB", b/1048576}')" \
      "$(ratio "${medians[$i]}" "${medians[2]}")" "$(ratio "${medians[$i]}" "${medians[3]}")" \
      "$vs_kubectl"
  done
  stop_emulator
done
echo "($runs timed rounds, the commands taking turns, and $rss_runs RSS runs per command;"
echo " objectstore's wall time includes its version check, a second request; ratios are of"
echo " median wall times; reply: the bytes the row moves, gzip-compressed but for the plain floor)"
