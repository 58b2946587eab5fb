#!/usr/bin/env bash
# Starts the kestrow program in throw-away home, data, config, cache and temporary folders and
# checks one case: kestrow-smoke.sh <kestrow> <case>.
set -euo pipefail

kestrow=$1
case_name=$2
self=$(readlink -f "$0")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to 60 s for a condition given as a command (a loaded machine starts GTK slowly).
wait_for() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

if [ -z "${KESTROW_SMOKE_ROOT:-}" ]; then
  root=$(mktemp -d)
  trap 'rm -rf "$root"' EXIT
  export KESTROW_SMOKE_ROOT=$root
  export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config \
    XDG_CACHE_HOME=$root/cache TMPDIR=$root/tmp
  mkdir -p "$HOME" "$TMPDIR"
  # Under CTest this marks a run under the test harness, which skips the launch.
  unset KESTROW_TESTING
fi
root=$KESTROW_SMOKE_ROOT

case $case_name in
  refusesABackgroundRunWithoutAVault)
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY "$kestrow" --background 2>"$root/stderr" || status=$?
    [ "$status" -eq 78 ] || fail "status $status, expected 78"
    printf 'kestrow: KESTROW_BACKGROUND=1 requires KESTROW_VAULT_PATH or KESTROW_VAULT_EPHEMERAL=1\n' \
      >"$root/expected"
    cmp "$root/stderr" "$root/expected" || fail "standard error: $(cat "$root/stderr")"
    [ ! -e "$XDG_DATA_HOME/Kestrow" ] || fail "a refused run touched the support folder"
    ;;

  showsItsWindowAndQuitsOnSIGTERM)
    exec timeout 200 xvfb-run -a dbus-run-session -- "$self" "$kestrow" showsItsWindow.inside
    ;;
  showsItsWindow.inside)
    mkdir -p "$XDG_DATA_HOME/Kestrow/Vault"
    printf 'Plan\n- first\n' >"$XDG_DATA_HOME/Kestrow/Vault/Plan.kestrow"
    "$kestrow" 2>"$root/stderr" &
    pid=$!
    # Titled "Kestrow", then after the note it opened.
    window() { xdotool search --onlyvisible --name '^(Kestrow|Plan)$' >/dev/null 2>&1; }
    wait_for window || fail "no main window appeared"
    [ -d "$XDG_DATA_HOME/Kestrow/Vault/.kestrow" ] || fail "the default vault was not opened"
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "status $status after SIGTERM: $(cat "$root/stderr")"
    ;;

  backgroundEphemeralRunsCoexistAndLeaveNothing)
    exec timeout 200 dbus-run-session -- "$self" "$kestrow" background.inside
    ;;
  background.inside)
    markers=$XDG_CACHE_HOME/Kestrow/kestrow-ephemeral
    env -u DISPLAY "$kestrow" --background --vault-ephemeral --instance-id a 2>"$root/a.err" &
    a=$!
    KESTROW_BACKGROUND=1 KESTROW_VAULT_EPHEMERAL=1 KESTROW_INSTANCE_ID=b \
      env -u DISPLAY "$kestrow" 2>"$root/b.err" &
    b=$!
    both() { [ -s "$markers/a.path" ] && [ -s "$markers/b.path" ]; }
    wait_for both || fail "the runs did not both start: $(cat "$root/a.err" "$root/b.err")"
    vault_a=$(cat "$markers/a.path")
    vault_b=$(cat "$markers/b.path")
    [ "$vault_a" != "$vault_b" ] || fail "both runs share $vault_a"
    [ -d "$vault_a/.kestrow" ] && [ -d "$vault_b/.kestrow" ] || fail "a vault folder is missing"
    kill -0 "$a" && kill -0 "$b" || fail "a run ended early"
    kill -TERM "$a" "$b"
    for pid in "$a" "$b"; do
      status=0
      wait "$pid" || status=$?
      [ "$status" -eq 0 ] || fail "status $status after SIGTERM"
    done
    [ ! -e "$vault_a" ] && [ ! -e "$vault_b" ] || fail "an ephemeral vault was left behind"
    [ ! -e "$markers/a.path" ] && [ ! -e "$markers/b.path" ] || fail "a marker was left behind"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
