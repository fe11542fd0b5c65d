#!/usr/bin/env bash
# The serial link of the wire tests: a pseudo-terminal pair made by socat,
# the Modbus slave on one end (DIR/slave), edhost's end DIR/edhost.
#   fixture.sh start DIR [hostile]   start both, wait (bounded) until the slave listens;
#                                    hostile: the slave of hostile_slave.py in place of slave.py;
#                                    pair: the pair alone, for a slave each test starts;
#                                    hostile-tcp: no pair, hostile_slave.py as a Modbus TCP
#                                    server on 127.0.0.1, its port in DIR/ready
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
    # Only our own, an argument of it DIR or naming a file in it: a pid left from an earlier
    # run may belong to another program by now.
    { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null |
      awk -v d="$dir" '$0 == d || index($0, d "/") { mine = 1 } END { exit !mine }' &&
      pids+=("$pid")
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
    if [[ $kind == hostile-tcp ]]; then
      /usr/bin/python3 "$here/hostile_slave.py" --tcp 0 --dir "$dir" \
        </dev/null >"$dir/slave.out" 2>&1 &
      echo $! >"$dir/slave.pid"
      if ! wait_for "$dir/ready"; then
        echo "the slave did not start:"; cat "$dir/slave.out"; stop; exit 1
      fi
      exit 0
    fi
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
  *) echo "usage: fixture.sh start|stop DIR [hostile|pair|hostile-tcp]" >&2; exit 2 ;;
esac
