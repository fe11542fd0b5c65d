#!/usr/bin/env bash
# The serial link of the wire tests: a pseudo-terminal pair made by socat,
# the Modbus slave on one end (DIR/slave), edhost's end DIR/edhost.
#   fixture.sh start DIR [hostile]   start both, wait (bounded) until the slave listens;
#                                    hostile: the slave of hostile_slave.py in place of slave.py;
#                                    pair: the pair alone, for a slave each test starts
#   fixture.sh stop DIR              end both, by the pids recorded in DIR
set -u
command=$1
dir=$2
kind=${3:-pymodbus}
here=$(cd "$(dirname "$0")" && pwd)

stop() {
  local pids=()
  local pid
  for name in slave serve socat; do
    [[ -f $dir/$name.pid ]] || continue
    pid=$(cat "$dir/$name.pid")
    # Only our own: a pid left from an earlier run may belong to another program by now.
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/" && pids+=("$pid")
  done
  rm -f "$dir"/*.pid
  ((${#pids[@]})) || return 0
  kill "${pids[@]}" 2>/dev/null
  for _ in $(seq 30); do
    kill -0 "${pids[@]}" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "${pids[@]}" 2>/dev/null
  return 0
}

wait_for() {
  for _ in $(seq 100); do
    [[ -e $1 ]] && return 0
    sleep 0.1
  done
  return 1
}

case $command in
  start)
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
    # Outputs to files: a child holding ctest's pipe would keep the test running.
    socat "pty,raw,echo=0,link=$dir/edhost" "pty,raw,echo=0,link=$dir/slave" \
      </dev/null >"$dir/socat.out" 2>&1 &
    echo $! >"$dir/socat.pid"
    if ! wait_for "$dir/slave" || ! wait_for "$dir/edhost"; then
      echo "socat made no pseudo-terminal pair:"; cat "$dir/socat.out"; stop; exit 1
    fi
    [[ $kind == pair ]] && exit 0
    if [[ $kind == hostile ]]; then
      /usr/bin/python3 "$here/hostile_slave.py" --port "$dir/slave" --dir "$dir" \
        </dev/null >"$dir/slave.out" 2>&1 &
    else
      /usr/bin/python3 "$here/slave.py" --port "$dir/slave" --log "$dir/requests.log" \
        --ready "$dir/ready" --restart "$dir/noisy.restart" </dev/null >"$dir/slave.out" 2>&1 &
    fi
    echo $! >"$dir/slave.pid"
    if ! wait_for "$dir/ready"; then
      echo "the slave did not start:"; cat "$dir/slave.out"; stop; exit 1
    fi
    ;;
  stop) stop ;;
  *) echo "usage: fixture.sh start|stop DIR [hostile|pair]" >&2; exit 2 ;;
esac
