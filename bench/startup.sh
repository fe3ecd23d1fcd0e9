#!/usr/bin/env bash
# Start-up cost of the plugin as the host sees it: whole-process wall time
# (median of many runs, hyperfine) and peak resident set size (median of
# many runs, /usr/bin/time -f %M, else a getrusage helper) of
# `objectstore info` and `objectstore --help`, beside `kubectl version
# --client` measured in the same run. Budget: info under 5 ms and 10 MiB.
#
# A row for an empty C program gives the machine's floor for starting any
# process, so the figures can be read against it.
#
# Usage: bench/startup.sh [path/to/objectstore] [runs]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../build/objectstore}
runs=${2:-200}
rss_runs=${RSS_RUNS:-31}

if [[ ! -x $bin ]]; then
  echo "no executable at $bin (build it first)" >&2
  exit 1
fi
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

names=("objectstore info" "objectstore --help")
cmds=("$bin info" "$bin --help")
if command -v kubectl >/dev/null; then
  names+=("kubectl version --client")
  cmds+=("kubectl version --client")
fi
if command -v cc >/dev/null; then
  printf 'int main(void) { return 0; }\n' >"$tmp/floor.c"
  cc -O2 -o "$tmp/floor" "$tmp/floor.c"
  names+=("empty C program (floor)")
  cmds+=("$tmp/floor")
fi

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

hyperfine --shell=none --style=none --warmup 10 --runs "$runs" \
  --export-json "$tmp/times.json" "${cmds[@]}" >/dev/null

# Medians in milliseconds, in command order.
mapfile -t medians < <(python3 - "$tmp/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f"{r['median'] * 1000:.2f}")
PY
)

printf '%-26s %14s %14s\n' "command" "median wall" "peak RSS"
printf '%-26s %14s %14s\n' "-------" "-----------" "--------"
for i in "${!cmds[@]}"; do
  read -r -a argv <<<"${cmds[$i]}"
  rss=$(for _ in $(seq "$rss_runs"); do peak_kib "${argv[@]}"; done | median)
  printf '%-26s %11s ms %10.2f MiB\n' "${names[$i]}" "${medians[$i]}" "$(awk -v k="$rss" 'BEGIN{print k/1024}')"
done
echo "($runs timed runs, $rss_runs RSS runs each; budget for objectstore info: 5 ms, 10 MiB)"
