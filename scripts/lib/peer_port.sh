# Sourced by scripts/run and scripts/soak.

# peer_port <log> <pid>: prints the port of a test peer of tools/ once its "listening" line is in
# its log; fails when the peer (process <pid>) ends first or does not listen within 10 s.
peer_port() {
    local log=$1 pid=$2
    for _ in $(seq 100); do
        if grep -q '^listening' "$log" 2>/dev/null; then
            grep -m1 '^listening' "$log" | sed -E 's/.*[: ]([0-9]+)$/\1/'
            return
        fi
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
