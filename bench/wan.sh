#!/usr/bin/env bash
# `instance list -o json` over a wide-area link: whole-process wall time
# (median of several rounds in which the commands take turns, bench/turns.py)
# and the bytes that crossed the link, of
#   objectstore instance list -o json
#   kubectl get objectstores -o json   (discovery cached beforehand)
#   curl fetching the same list reply, plain and with --compressed
# Each row shows its ratio to curl --compressed (what moving the reply at its
# smallest costs) and to plain curl.
#
# The link: two network namespaces joined by two TUN devices and
# bench/wan_shaper.c, which serialises each packet at the link rate behind a
# tail-drop queue of one bandwidth-delay product and holds it for half the
# round trip, each way. The emulator serves in one namespace, the commands
# run in the other. The emulator listens on loopback only, so its address
# (127.77.0.2) is routed over the link (route_localnet); the link itself is
# 10.77.0.1 (client) - 10.77.0.2 (server), MTU 1500. Each namespace forgets
# TCP metrics, so every connection starts slow start afresh. At the top of
# each table: the link's settings, the round trip ping measured over it and
# the rate of one bulk HTTP download across it.
#
# Needs root, /dev/net/tun, ip (iproute2), cc, curl and python3; kubectl is
# optional. Works whether or not objectstore and the emulator compress.
#
# Usage: bench/wan.sh [build dir] [runs] [sizes...]
#   defaults: build, 5 runs, sizes 10000 100000
#   WAN_LINKS="RTT_MS:MBIT_PER_S ..." (default "10:1000 40:100 80:20")
#   EMULATOR=path: an emulator other than the build dir's
#   KUBECTL_MAX: kubectl runs up to this many instances (default 10000: at
#     100,000 it spends minutes a run on its own processing, link or not)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# )) || true
sizes=("$@")
(( ${#sizes[@]} )) || sizes=(10000 100000)
read -r -a links <<<"${WAN_LINKS:-10:1000 40:100 80:20}"

if (( EUID != 0 )); then
  echo "bench/wan.sh must run as root: it creates network namespaces and TUN devices" >&2
  exit 1
fi
if [[ ! -c /dev/net/tun ]]; then
  echo "bench/wan.sh needs /dev/net/tun (the TUN driver) for the emulated link" >&2
  exit 1
fi
bin=$build/objectstore
emulator=${EMULATOR:-$build/objectstore-emulator}
for f in "$bin" "$emulator"; do
  [[ -x $f ]] || { echo "no executable at $f (build it first)" >&2; exit 1; }
done
for tool in ip cc curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
have_kubectl=0
command -v kubectl >/dev/null && have_kubectl=1
kubectl_max=${KUBECTL_MAX:-10000}

ns_client=wan-client-$$
ns_server=wan-server-$$
dev=wan0
client_addr=10.77.0.1
server_addr=10.77.0.2
emulator_host=127.77.0.2
# shellcheck disable=SC2034  # read by bench/emulator.sh, sourced below
emulator_netns=$ns_server

tmp=$(mktemp -d)
server=  # set by start_emulator (bench/emulator.sh, checked on its own)
# shellcheck source=/dev/null  # bench/emulator.sh, checked on its own
. "$here/emulator.sh"
shaper_pid=
bulk_pid=
stop_link() {
  if [[ -n $shaper_pid ]]; then
    kill "$shaper_pid" 2>/dev/null || true
    wait "$shaper_pid" 2>/dev/null || true
    shaper_pid=
  fi
}
cleanup() {
  stop_emulator
  if [[ -n $bulk_pid ]]; then
    kill "$bulk_pid" 2>/dev/null || true
    wait "$bulk_pid" 2>/dev/null || true
  fi
  stop_link  # its TUN devices go with it
  local ns pid
  for ns in "$ns_client" "$ns_server"; do
    # Whatever still runs there was started here (a command cut short).
    for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$pid" 2>/dev/null || true; done
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

in_client() { ip netns exec "$ns_client" "$@"; }

# Namespaces left by a run that could not clean up (killed outright) go first.
while read -r ns _; do
  [[ $ns =~ ^wan-(client|server)-([0-9]+)$ ]] || continue
  kill -0 "${BASH_REMATCH[2]}" 2>/dev/null || ip netns del "$ns"
done < <(ip netns list)

cc -O2 -Wall -o "$tmp/wan_shaper" "$here/wan_shaper.c"
for ns in "$ns_client" "$ns_server"; do
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" sysctl -qw net.ipv4.tcp_no_metrics_save=1 net.ipv4.conf.all.route_localnet=1
done

# Starts the shaper for RTT_MS and MBIT and brings its devices up.
start_link() {
  local rtt_ms=$1 mbit=$2
  "$tmp/wan_shaper" "$ns_client" "$ns_server" "$dev" "$(( mbit * 1000000 ))" \
    "$(( rtt_ms * 1000 ))" >"$tmp/shaper.out" 2>"$tmp/shaper.err" &
  shaper_pid=$!
  for _ in $(seq 100); do
    grep -qx ready "$tmp/shaper.out" 2>/dev/null && break
    kill -0 "$shaper_pid" 2>/dev/null || { cat "$tmp/shaper.err" >&2; exit 1; }
    sleep 0.05
  done
  grep -qx ready "$tmp/shaper.out" || { echo "the shaper did not start" >&2; exit 1; }
  local ns addr peer
  for ns in "$ns_client" "$ns_server"; do
    addr=$client_addr peer=$server_addr
    [[ $ns == "$ns_server" ]] && addr=$server_addr peer=$client_addr
    ip -n "$ns" addr add "$addr" peer "$peer" dev "$dev"
    ip -n "$ns" link set "$dev" mtu 1500 up
    ip netns exec "$ns" sysctl -qw "net.ipv4.conf.$dev.route_localnet=1"
  done
  # The emulator's loopback address lies across the link, not on this side.
  ip -n "$ns_client" route add "$emulator_host/32" dev "$dev" src "$client_addr" table local
}

# Round trips over the link (ICMP echo), in ms: "median min max".
measure_rtt() {
  local rt=()
  chrt -f 10 true 2>/dev/null && rt=(chrt -f 10)  # its own wake-ups are not the link's
  in_client "${rt[@]}" python3 - "$server_addr" <<'PY'
import os, socket, statistics, struct, sys, time
def checksum(b):
    s = sum(struct.unpack(f"!{len(b) // 2}H", b))
    s = (s >> 16) + (s & 0xffff)
    return ~(s + (s >> 16)) & 0xffff
sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
sock.settimeout(2)
ident, rtts = os.getpid() & 0xffff, []
for seq in range(20):
    body = struct.pack("!HH", ident, seq) + bytes(56)
    packet = struct.pack("!BBH", 8, 0, checksum(b"\x08\x00\x00\x00" + body)) + body
    start = time.perf_counter()
    sock.sendto(packet, (sys.argv[1], 0))
    while True:
        reply = sock.recv(2048)
        icmp = reply[(reply[0] & 15) * 4:]
        if icmp[0] == 0 and struct.unpack("!HH", icmp[4:8]) == (ident, seq):
            break
    rtts.append((time.perf_counter() - start) * 1000)
    time.sleep(0.05)
print(f"{statistics.median(rtts):.2f} {min(rtts):.2f} {max(rtts):.2f}")
PY
}

# One plain HTTP download of about five seconds' worth at MBIT; prints Mbit/s.
measure_bulk() {
  local mbit=$1
  mkdir -p "$tmp/bulk"
  truncate -s $(( mbit * 1000000 * 5 / 8 )) "$tmp/bulk/file"
  ip netns exec "$ns_server" python3 -m http.server --bind "$server_addr" --directory "$tmp/bulk" \
    8080 >/dev/null 2>&1 &
  bulk_pid=$!
  local speed=
  for _ in $(seq 50); do
    speed=$(in_client curl -sS --fail -o /dev/null -w '%{speed_download}' \
      "http://$server_addr:8080/file" 2>/dev/null) && break
    sleep 0.1
  done
  kill "$bulk_pid" 2>/dev/null || true
  wait "$bulk_pid" 2>/dev/null || true
  bulk_pid=
  rm -f "$tmp/bulk/file"
  awk -v s="${speed:-0}" 'BEGIN { printf "%.1f", s * 8 / 1e6 }'
}

# Bytes through the client's end of the link, both ways.
link_bytes() {
  in_client cat "/sys/class/net/$dev/statistics/rx_bytes" "/sys/class/net/$dev/statistics/tx_bytes" |
    awk '{ n += $1 } END { print n }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }

row() { printf '%-34s %9s %12s %10s %10s %9s\n' "$@"; }
for link in "${links[@]}"; do
  rtt_ms=${link%%:*} mbit=${link#*:}
  start_link "$rtt_ms" "$mbit"
  read -r rtt_med rtt_min rtt_max < <(measure_rtt)
  bulk=$(measure_bulk "$mbit")
  echo "link: $rtt_ms ms round trip, $mbit Mbit/s, queue $(( mbit * 125 * rtt_ms )) bytes" \
    "(one bandwidth-delay product), MTU 1500"
  echo "measured: ping $rtt_med ms (min $rtt_min, max $rtt_max; 20 probes)," \
    "bulk HTTP download $bulk Mbit/s (5 s at the link rate, slow start included)"
  row "command" "instances" "median wall" "moved" "vs curl -z" "vs curl"
  row "-------" "---------" "-----------" "-----" "----------" "-------"
  for n in "${sizes[@]}"; do
    start_emulator "$n"
    url=$server/apis/kesa.zorvik.com/v1alpha1/objectstores
    curl_cmd="curl -sS --fail -o /dev/null --cacert $tmp/ca.pem -H @$tmp/auth-header"
    names=("objectstore instance list -o json" "curl" "curl --compressed")
    cmds=("$bin instance list -o json" "$curl_cmd $url" "$curl_cmd --compressed $url")
    if (( have_kubectl && n <= kubectl_max )); then
      names+=("kubectl get objectstores -o json")
      cmds+=("kubectl get objectstores -o json")
      # Discovery, once: later runs take it from kubectl's cache. (It fails,
      # and kubectl discovers on every run, when a group version lists no
      # resources; the run below then shows it.)
      in_client kubectl api-resources >/dev/null 2>&1 || true
    fi
    # Each command must work before it is timed; this run, which also warms
    # up, counts the bytes each moves.
    moved=()
    for i in "${!cmds[@]}"; do
      read -r -a argv <<<"${cmds[$i]}"
      before=$(link_bytes)
      in_client "${argv[@]}" >"$tmp/out" 2>"$tmp/err" ||
        { echo "failed: ${cmds[$i]}" >&2; cat "$tmp/err" >&2; exit 1; }
      moved[i]=$(( $(link_bytes) - before ))
    done
    in_client python3 "$here/turns.py" "$runs" 0 1 "${cmds[@]}" >"$tmp/times.json"
    mapfile -t medians < <(python3 - "$tmp/times.json" <<'PY'
import json, sys
for r in json.load(open(sys.argv[1])):
    print(f"{r['median'] * 1000:.1f}")
PY
)
    for i in "${!cmds[@]}"; do
      row "${names[$i]}" "$n" "${medians[$i]} ms" \
        "$(awk -v b="${moved[$i]}" 'BEGIN { printf "%.2f MB", b / 1e6 }')" \
        "$(ratio "${medians[$i]}" "${medians[2]}")" "$(ratio "${medians[$i]}" "${medians[1]}")"
    done
    stop_emulator
  done
  stop_link
  sed 's/^a->b/  client to server/; s/^b->a/  server to client/' "$tmp/shaper.out" | grep -v '^ready$'
  sed 's/^/  /' "$tmp/shaper.err"
  echo
done
echo "($runs timed rounds per size, the commands taking turns, after one warm-up run that also"
echo " counts the bytes: IP packets both ways through the client's end of the link; curl -z is"
echo " curl --compressed; objectstore's wall time includes its version check, a second request)"
