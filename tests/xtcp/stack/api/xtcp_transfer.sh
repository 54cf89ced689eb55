#!/usr/bin/env bash
# Two kmtool processes carry a file each way over xtcp through the spoiling UDP relay,
# and both files must arrive byte for byte. Every wait ends as soon as its line comes; its
# bound (five minutes) only a fault reaches, however busy the machine.
#   xtcp_transfer.sh KMTOOL PYTHON SOURCE_DIR MEGABYTES LOSS DUP REORDER SEED
set -euo pipefail
kmtool=$1 python=$2 source_dir=$3 megabytes=$4 loss=$5 dup=$6 reorder=$7 seed=$8

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

head -c $((megabytes * 1048576)) /dev/urandom >"$work/a"
head -c $((megabytes * 1048576)) /dev/urandom >"$work/b"
port=$("$python" -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

"$kmtool" xtcp listen --port "$port" --bind 127.0.0.1 --timeout 300000 <"$work/b" >"$work/b_got_a" 2>"$work/listen.err" &
listener=$!
pids+=("$listener")
"$python" "$source_dir/tools/udprelay/main.py" --to "127.0.0.1:$port" --loss "$loss" --dup "$dup" \
    --reorder "$reorder" --seed "$seed" >"$work/relay.out" &
relay=$!
pids+=("$relay")
waited_from=$SECONDS
until grep -q "RELAY LISTENING" "$work/relay.out" 2>/dev/null; do
    kill -0 "$relay" 2>/dev/null && [ $((SECONDS - waited_from)) -lt 300 ] || break
    sleep 0.1
done
relay_port=$(awk '/RELAY LISTENING/ {print $4}' "$work/relay.out")
[ -n "$relay_port" ] || { echo "the relay did not start"; exit 1; }

start=$(date +%s.%N)
if ! "$kmtool" xtcp connect --host 127.0.0.1 --port "$relay_port" --timeout 300000 <"$work/a" >"$work/a_got_b" 2>"$work/connect.err"; then
    echo "connect side failed:"; cat "$work/connect.err"
fi
wait "$listener" || { echo "listen side failed:"; cat "$work/listen.err"; }
end=$(date +%s.%N)
kill -TERM "$relay" 2>/dev/null || true
wait "$relay" 2>/dev/null || true  # its statistics are written as it ends
grep "RELAY STATS" "$work/relay.out" || true
echo "seconds: $(echo "$end - $start" | bc)"

status=0
cmp "$work/a" "$work/b_got_a" || { echo "a -> b differs ($(stat -c %s "$work/b_got_a") bytes)"; status=1; }
cmp "$work/b" "$work/a_got_b" || { echo "b -> a differs ($(stat -c %s "$work/a_got_b") bytes)"; status=1; }
sha256sum "$work/a" "$work/b_got_a" "$work/b" "$work/a_got_b" | sed "s|$work/||"
exit $status
