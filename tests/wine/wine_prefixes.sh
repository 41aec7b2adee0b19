#!/usr/bin/env bash
# Starts or stops the Wine environments that the tests run digitrun.exe in.
#   wine_prefixes.sh start|stop <prefix> [<unprivileged prefix>]
# start makes each prefix once (wineboot takes seconds) and leaves one
# persistent wineserver per prefix running, so that no test waits for a
# server to come up or finds its output pipes held by one that lingers. The
# second prefix belongs to uid 65534, for runs that root's rights would
# spoil (Wine as root may write a read-only file). stop ends the servers.
set -euo pipefail

action=$1
prefix=$2
unprivileged_prefix=${3:-}

unprivileged_id=65534
as_unprivileged=(setpriv --reuid="$unprivileged_id" --regid="$unprivileged_id" --clear-groups)

# No desktop integration, no offers to install .NET or HTML engines.
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe=d
unset DISPLAY WAYLAND_DISPLAY

# Runs a command for one prefix, as its owner.
in_prefix() {
  local dir=$1
  shift
  if [ "$dir" = "$unprivileged_prefix" ] && [ "$(id -u)" -eq 0 ]; then
    "${as_unprivileged[@]}" env HOME="$dir" WINEPREFIX="$dir" "$@"
  else
    env WINEPREFIX="$dir" "$@"
  fi
}

# Runs a command until it succeeds, at most the given number of times.
retry() {
  local times=$1
  shift
  for ((attempt = 1; attempt < times; attempt++)); do
    "$@" && return 0
  done
  "$@"
}

start() {
  local dir=$1
  mkdir -p "$dir"
  if [ "$dir" = "$unprivileged_prefix" ] && [ "$(id -u)" -eq 0 ]; then
    chown "$unprivileged_id:$unprivileged_id" "$dir"
  fi
  # The server and everything that wineboot leaves running get no test
  # output stream to hold on to.
  # A server left over from an earlier run may be on its way out and take
  # clients with it: replace it.
  in_prefix "$dir" wineserver -k </dev/null >/dev/null 2>&1 || true
  in_prefix "$dir" wineserver -w </dev/null >/dev/null 2>&1 || true
  in_prefix "$dir" wineserver -p </dev/null >/dev/null 2>&1
  if [ ! -s "$dir/system.reg" ]; then
    echo "making the Wine prefix $dir"
    # Wine now and then fails to set up a process at all; try again then.
    retry 3 in_prefix "$dir" timeout 300 wineboot -i </dev/null >"$dir.log" 2>&1 || {
      cat "$dir.log" >&2
      exit 1
    }
  fi
  # One run through the prefix proves it ready.
  retry 5 in_prefix "$dir" timeout 120 wine cmd /c exit 0 </dev/null >/dev/null 2>&1 || {
    echo "Wine does not run in $dir" >&2
    exit 1
  }
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  in_prefix "$dir" wineserver -k </dev/null >/dev/null 2>&1 || true
  in_prefix "$dir" wineserver -w </dev/null >/dev/null 2>&1 || true
}

prefixes=("$prefix")
[ -n "$unprivileged_prefix" ] && prefixes+=("$unprivileged_prefix")
for dir in "${prefixes[@]}"; do
  case "$action" in
    start) start "$dir" ;;
    stop) stop "$dir" ;;
    *) echo "usage: $0 start|stop <prefix> [<unprivileged prefix>]" >&2; exit 2 ;;
  esac
done
