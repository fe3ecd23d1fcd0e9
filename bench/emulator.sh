# shellcheck shell=bash
# Sourced by the benchmarks: starts and stops the emulator on a loopback
# address of its own, with HOME's kubeconfig pointing at it.
#
# Needs: $emulator (the executable) and $tmp (a scratch directory the caller
# removes). Optional: $emulator_host (a loopback address; else one picked at
# random) and $emulator_netns (a network namespace to run it in). After
# start_emulator SEED:
#   $server       the API server's URL
#   $tmp/ca.pem   its CA certificate
#   $tmp/auth-header  "Authorization: Bearer TOKEN", for curl -H @FILE
# The emulator serialises its seeded list once at start and sends that text
# from memory while the store is unchanged, so curl fetching the list is the
# floor: what moving the reply alone costs.
# shellcheck disable=SC2154  # $emulator and $tmp are the caller's, as said above

# Ends the benchmark unless each argument is an executable file.
require_executables() {
  local f
  for f in "$@"; do
    [[ -x $f ]] || { echo "no executable at $f (build it first)" >&2; exit 1; }
  done
}

# Ends the benchmark unless each command named is on PATH.
require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
  done
}

emu_pid=
stop_emulator() {
  if [[ -n $emu_pid ]]; then
    kill "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
    emu_pid=
  fi
}

emulator_state() {
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
    "$tmp/state.json" "$1"
}

start_emulator() {
  local seed=$1 run=()
  [[ -n ${emulator_netns:-} ]] && run=(ip netns exec "$emulator_netns")
  rm -f "$tmp/state.json"
  mkdir -p "$tmp/home/.kube"
  "${run[@]}" "$emulator" --host "${emulator_host:-127.0.47.$(( RANDOM % 200 + 2 ))}" \
    --port 0 --cloud-port 0 \
    --kubeconfig "$tmp/home/.kube/config" --state-file "$tmp/state.json" \
    --seed "$seed" >"$tmp/emu.out" 2>"$tmp/emu.err" &
  emu_pid=$!
  for _ in $(seq 1200); do
    grep -qx ready "$tmp/emu.out" 2>/dev/null && break
    kill -0 "$emu_pid" 2>/dev/null || { cat "$tmp/emu.err" >&2; exit 1; }
    sleep 0.1
  done
  grep -qx ready "$tmp/emu.out" || { echo "emulator did not start" >&2; exit 1; }
  emulator_state ca_pem >"$tmp/ca.pem"
  # shellcheck disable=SC2034  # read by the caller
  server=$(emulator_state server)
  printf 'Authorization: Bearer %s\n' "$(emulator_state token)" >"$tmp/auth-header"
}

export HOME=$tmp/home
export KUBECONFIG=$tmp/home/.kube/config
unset HTTPS_PROXY https_proxy HTTP_PROXY http_proxy
