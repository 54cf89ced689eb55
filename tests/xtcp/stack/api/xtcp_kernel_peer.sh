#!/usr/bin/env bash
# xtcp against the kernel's own TCP: kmtool connects out over UDP to the TUN shim, which
# hands each segment to the kernel through a TUN device, and a kernel TCP listener
# exchanges a file each way with it (DIRECTION connect, the default). With DIRECTION
# listen it is the other way round: kmtool waits in xtcpListen and a kernel TCP client
# connects to it through the shim. Both files must arrive byte for byte; the kernel's
# side must show SACK, timestamps, window scaling and the MSS xtcp offered; with loss, both sides must have sent SACK
# blocks and recovered by fast retransmission, not only by time-outs.
#   xtcp_kernel_peer.sh KMTOOL PYTHON SOURCE_DIR MEGABYTES LOSS SEED [DIRECTION]
# Needs root (two network namespaces, a veth pair and a TUN device, all removed at the
# end); exits 77 (skipped) without them.
set -euo pipefail
kmtool=$1 python=$2 source_dir=$3 megabytes=$4 loss=$5 seed=$6 direction=${7:-connect}

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the kernel-peer run needs root (network namespaces and a TUN device)"
[ -c /dev/net/tun ] || skip "no /dev/net/tun"
command -v ip >/dev/null || skip "no ip command (iproute2)"
command -v ss >/dev/null || skip "no ss command (iproute2)"

# The xtcp side: namespace nx, veth end vx 10.77.0.1 (MTU 1500, so xtcp offers MSS 1348).
# The kernel side: namespace nk, veth end vk 10.77.0.2 with the shim's UDP port, TUN
# device kt 10.77.1.1 where the kernel listens; 10.77.1.2 is xtcp as the kernel sees it.
tag=$$
nx=kmxtcp$tag nk=kmkern$tag vx=kmx$tag vk=kmk$tag kt=kmt$tag
shim_port=4000 peer_port=5001 xtcp_port=4100
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    ip -n "$nk" link del "$kt" 2>/dev/null || true
    ip netns del "$nx" 2>/dev/null || true
    ip netns del "$nk" 2>/dev/null || true
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$nx" || skip "cannot create a network namespace"
ip netns add "$nk"
ip link add "$vx" netns "$nx" type veth peer name "$vk" netns "$nk"
ip -n "$nx" link set lo up
ip -n "$nk" link set lo up
ip -n "$nx" addr add 10.77.0.1/24 dev "$vx"
ip -n "$nk" addr add 10.77.0.2/24 dev "$vk"
ip -n "$nx" link set "$vx" mtu 1500 up
ip -n "$nk" link set "$vk" mtu 1500 up
ip -n "$nk" tuntap add dev "$kt" mode tun || skip "cannot create a TUN device"
ip -n "$nk" addr add 10.77.1.1/24 dev "$kt"
ip -n "$nk" link set "$kt" mtu 1500 up

head -c $((megabytes * 1048576)) /dev/urandom >"$work/a"
head -c $((megabytes * 1048576)) /dev/urandom >"$work/b"

wait_for() {  # FILE PATTERN (up to five minutes: a busy machine starts Python slowly)
    local from=$SECONDS
    while [ $((SECONDS - from)) -lt 300 ]; do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "not ready: $2"; cat "$1"; exit 1
}

watch_kernel() {  # the kernel's view of the connection while it runs
    (while kill -0 "$peer" 2>/dev/null; do ip netns exec "$nk" ss -tin state established; sleep 0.2; done) \
        >"$work/ss.log" 2>&1 &
    pids+=($!)
}
start_peer() {  # the kernel's end of the exchange: --listen or --connect ADDR:PORT
    ip netns exec "$nk" "$python" "$source_dir/tools/tunshim/file_peer.py" "$@" \
        --send "$work/b" --receive "$work/b_got_a" --timeout 300 >"$work/peer.out" 2>&1 &
    peer=$!
    pids+=("$peer")
}
start_shim() {  # the direction: --kernel or --xtcp ADDR:PORT
    PYTHONDONTWRITEBYTECODE=1 ip netns exec "$nk" "$python" "$source_dir/tools/tunshim/main.py" --tun "$kt" \
        --listen "10.77.0.2:$shim_port" --xtcp-as 10.77.1.2 --loss "$loss" --seed "$seed" "$@" \
        >"$work/shim.out" 2>&1 &
    shim=$!
    pids+=("$shim")
    wait_for "$work/shim.out" "SHIM LISTENING"
}

if [ "$direction" = connect ]; then
    start_peer --listen "10.77.1.1:$peer_port"
    wait_for "$work/peer.out" "PEER LISTENING"
    start_shim --kernel "10.77.1.1:$peer_port"
    watch_kernel
    start=$(date +%s.%N)
    ip netns exec "$nx" "$kmtool" xtcp connect --host 10.77.0.2 --port "$shim_port" --timeout 300000 --stats \
        <"$work/a" >"$work/a_got_b" 2>"$work/connect.err" || { echo "xtcp side failed:"; cat "$work/connect.err"; }
    wait "$peer" || true
else
    # kmtool waits in xtcpListen on 10.77.0.1; the kernel's client connects to 10.77.1.2,
    # which the shim carries to it.
    ip netns exec "$nx" "$kmtool" xtcp listen --bind 10.77.0.1 --port "$xtcp_port" --timeout 300000 --stats \
        <"$work/a" >"$work/a_got_b" 2>"$work/connect.err" &
    xtcp=$!
    pids+=("$xtcp")
    start_shim --xtcp "10.77.0.1:$xtcp_port"
    from=$SECONDS
    until ip netns exec "$nx" ss -uln | grep -q "10.77.0.1:$xtcp_port"; do
        [ $((SECONDS - from)) -lt 300 ] || break
        sleep 0.1
    done
    start=$(date +%s.%N)
    start_peer --connect "10.77.1.2:$peer_port"
    watch_kernel
    wait "$peer" || true
    wait "$xtcp" || { echo "xtcp side failed:"; cat "$work/connect.err"; }
fi
end=$(date +%s.%N)
kill -TERM "$shim"
wait "$shim" || true
cat "$work/peer.out" "$work/shim.out"
grep '^XTCP STATS' "$work/connect.err" || true
echo "seconds: $(echo "$end - $start" | bc)"
NSTAT_HISTORY="$work/nstat.history" ip netns exec "$nk" nstat -asz \
    TcpRetransSegs TcpExtTCPSackRecovery TcpExtTCPFastRetrans TcpExtTCPTimeouts TcpExtTCPLossProbes \
    | grep -v '^#' >"$work/nstat.out" || true
cat "$work/nstat.out"
echo "ss samples with SACKed segments outstanding: $(grep -c 'sacked:' "$work/ss.log" || true)"

status=0
fail() { echo "FAILED: $*"; status=1; }
cmp "$work/a" "$work/b_got_a" || fail "xtcp -> kernel differs ($(stat -c %s "$work/b_got_a") bytes)"
cmp "$work/b" "$work/a_got_b" || fail "kernel -> xtcp differs ($(stat -c %s "$work/a_got_b") bytes)"
sha256sum "$work/a" "$work/b_got_a" "$work/b" "$work/a_got_b" | sed "s|$work/||"

# ss -ti lists the connection as its sending ends; its option flags ("ts sack") are
# not printed by every ss and kernel pair, so they are read from the peer's TCP_INFO.
shown=$(grep '^PEER SS' "$work/peer.out" || true)
info=$(grep '^PEER TCPINFO' "$work/peer.out" || true)
grep -q 'wscale:2,' <<<"$shown" || fail "ss -ti shows no window scale 2 from xtcp"
# The kernel's send MSS is xtcp's offer of 1348 less the 12 bytes of the timestamp option.
grep -q 'mss:1336 ' <<<"$shown" || fail "ss -ti shows no MSS of 1348 offered by xtcp (mss:1336 with timestamps)"
grep -Eq 'options=([a-z]+,)*sack\b' <<<"$info" || fail "the kernel's side did not agree on SACK"
grep -Eq 'options=ts\b' <<<"$info" || fail "the kernel's side did not agree on timestamps"

counter() { awk -v n="$1" '$1 == n {print $2}' "$work/nstat.out" | grep . || echo 0; }
stat_of() { sed -n "s/^SHIM STATS $1 .*\b$2=\([0-9]*\).*/\1/p" "$work/shim.out" | grep . || echo 0; }
if [ "$loss" != 0 ]; then
    [ "$(stat_of xtcp sack)" -gt 0 ] || fail "xtcp sent no SACK blocks"
    [ "$(stat_of kernel sack)" -gt 0 ] || fail "the kernel sent no SACK blocks"
    [ "$(counter TcpExtTCPSackRecovery)" -gt 0 ] || fail "the kernel never recovered with xtcp's SACK blocks"
    [ "$(counter TcpExtTCPFastRetrans)" -gt 0 ] || fail "the kernel made no fast retransmission"
    [ "$(stat_of xtcp retrans_after_dupacks)" -gt 0 ] || fail "xtcp made no fast retransmission"
    grep -Eq '^XTCP STATS .*sack_recovery_episode=[1-9]' "$work/connect.err" ||
        fail "xtcp never recovered with the kernel's SACK blocks"
fi
exit $status
