#!/usr/bin/env bash
# Starts the map-service front ends that nginx spreads requests over (examples/server_nginx.conf):
# one examples/server_plugin.py process a port given, each on 127.0.0.1:PORT, serving the
# projects of VELM_SERVER_PROJECT_ROOTS. Prints "front end PID on port PORT" for each, and
# stops them all when it is stopped itself. Uses the build in VELM_BUILD_DIR (default build/).
# A front end that ends by itself (one that could not start prints why on standard error) is
# reported as "front end PID on port PORT ended with status N"; the script runs while any front
# end does, and ends with the status of the last one that failed (0 when none did).
# VELM_MAP_MAX_LAYERS and VELM_MAP_RENDER_TIME_LIMIT, when set, change the layers a request may
# draw (100) and the seconds its drawing may take (20) in every front end.
#
#   VELM_SERVER_PROJECT_ROOTS=/srv/maps examples/server_front_ends.sh 8001 8002
set -euo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 PORT..." >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=${VELM_BUILD_DIR:-$(dirname "$here")/build}
export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Each request runs on a thread of its own, and glibc gives every thread that allocates at once
# an arena of its own and keeps the arena's freed memory for it: under sustained requests for big
# images a front end grew from about 145 MB to over 400 MB, and kept growing, without a leak.
# Two arenas keep a front end at about 180-220 MB with the same throughput. A value set by the
# caller is kept.
export MALLOC_ARENA_MAX=${MALLOC_ARENA_MAX:-2}

# the port of each front end still running, by its process id
declare -A running=()
stop() {
  trap - TERM INT EXIT
  [ ${#running[@]} -eq 0 ] || kill "${!running[@]}" 2>/dev/null || true
  wait
}
trap 'stop; exit 143' TERM
trap 'stop; exit 130' INT
trap stop EXIT
for port in "$@"; do
  /usr/bin/python3 "$here/server_plugin.py" --port "$port" &
  running[$!]=$port
  echo "front end $! on port $port"
done
failed=0
# reports the front end $1 that ended with status $2
report() {
  local port=${running[$1]}
  unset "running[$1]"
  if [ "$2" -ne 0 ]; then
    echo "front end $1 on port $port ended with status $2" >&2
    failed=$2
  fi
}
while [ ${#running[@]} -gt 0 ]; do
  ended=
  status=0
  # (its complaints about front ends it no longer counts are not the user's concern: see below)
  wait -n -p ended "${!running[@]}" 2>/dev/null || status=$?
  [ -z "${ended:-}" ] || report "$ended" "$status"
  # wait -n hands back one front end, and takes any other that a signal ended by then as seen
  # already: a later wait -n neither returns it nor waits for it. Every front end that the shell
  # no longer counts as running has ended; wait gives the status of each one.
  alive=$'\n'$(jobs -rp)$'\n'
  for pid in "${!running[@]}"; do
    [[ $alive == *$'\n'"$pid"$'\n'* ]] && continue
    status=0
    wait "$pid" || status=$?
    report "$pid" "$status"
  done
done
exit "$failed"
