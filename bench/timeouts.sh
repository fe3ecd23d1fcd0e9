#!/usr/bin/env bash
# How long an instance command waits on a server that never lets it in:
#   drop   a listener whose accept queue is full, so the kernel drops every
#          new SYN (as a firewall that drops packets does): the connect bound
#   stall  a listener that accepts and then says nothing: the TLS handshake
#          bound
# The bounds hold per connection. The command first reads the server's
# version; when that fails it still runs its own request, on a connection
# of its own, so it waits for the bound twice. Prints, per server, the wall
# time of `objectstore instance get demo`, its exit status and the end of the
# first line of its error.
#
# Usage: bench/timeouts.sh [build dir]   (about 85 s)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bin=$build/objectstore
[[ -x $bin ]] || { echo "no executable at $bin (build it first)" >&2; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed" >&2; exit 1; }

tmp=$(mktemp -d)
server_pid=
stop_server() {
  if [[ -n $server_pid ]]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap 'stop_server; rm -rf "$tmp"' EXIT
export HOME=$tmp/home
export KUBECONFIG=$HOME/.kube/config
unset HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
mkdir -p "$HOME/.kube"

# Listens on a free port of 127.0.0.1, prints it, then holds the
# connections it takes until killed. "drop": a backlog of one that a
# connection of its own fills and nothing accepts.
start_server() {
  python3 -u - "$1" >"$tmp/port" <<'PY' &
import socket, sys, time
mode = sys.argv[1]
srv = socket.socket()
srv.bind(("127.0.0.1", 0))
srv.listen(0)
port = srv.getsockname()[1]
held = []
if mode == "drop":
    # Linux queues backlog + 1 connections; these fill the queue.
    for _ in range(2):
        c = socket.socket()
        c.setblocking(False)
        c.connect_ex(("127.0.0.1", port))
        held.append(c)
    time.sleep(0.5)
print(port)
while True:
    if mode == "stall":
        held.append(srv.accept()[0])
    else:
        time.sleep(60)
PY
  server_pid=$!
  for _ in $(seq 100); do
    [[ -s $tmp/port ]] && break
    sleep 0.05
  done
  port=$(cat "$tmp/port")
  [[ -n $port ]] || { echo "the $1 server did not start" >&2; exit 1; }
  cat >"$KUBECONFIG" <<EOF
apiVersion: v1
kind: Config
clusters:
- name: c
  cluster:
    server: https://127.0.0.1:$port
    insecure-skip-tls-verify: true
users:
- name: u
  user:
    token: not-a-secret
contexts:
- name: x
  context: {cluster: c, user: u}
current-context: x
EOF
}

printf '%-6s %10s %7s  %s\n' server wall status "the end of the error"
for mode in drop stall; do
  start_server "$mode"
  start=$(date +%s%N)
  status=0
  "$bin" instance get demo >/dev/null 2>"$tmp/err" || status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  stop_server
  err=$(head -n 1 "$tmp/err")
  # The end of the message names the bound that ended the wait.
  printf '%-6s %6d.%d s %7d  ...%s\n' "$mode" $((ms / 1000)) $((ms % 1000 / 100)) "$status" \
    "${err: -70}"
done
