#!/usr/bin/env bash
# scripts/run against stand-ins for the programs it runs: Ctrl+C in its terminal (SIGINT to the
# run's process group) ends the app as closing its window does, and the run ends only once the
# app and the peers have; before it starts the app, the run says that another program holds the
# loopback port.
# Usage: tst_runends.sh <source folder>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
run_pid=
holder_pid=
trap '[ -z "$run_pid" ] || kill -- -"$run_pid" 2>/dev/null; [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null
      rm -rf "$work"' EXIT
source "$(dirname "$0")/results.sh"

# A folder with the run and its build folder, whose build does nothing and whose programs are
# stand-ins: each notes that it started and, told to end, takes half a second before it has.
tree=$work/tree
mkdir -p "$tree/scripts/lib" "$tree/build/bin" "$work/started" "$work/ended" "$work/home" "$work/runtime"
cp "$source_dir/scripts/run" "$tree/scripts/run"
cp "$source_dir/scripts/lib/peer_port.sh" "$tree/scripts/lib/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/build"
chmod +x "$tree/scripts/build"
for program in tavrin tavrin_account_peer tavrin_gateway_peer; do
    cat >"$tree/build/bin/$program" <<EOF
#!/usr/bin/env bash
trap 'sleep 0.5; touch "$work/ended/$program"; exit 0' TERM
echo "listening 127.0.0.1:1"
touch "$work/started/$program"
while :; do sleep 0.1; done
EOF
    chmod +x "$tree/build/bin/$program"
done

# Another program holds a loopback port, which the build names.
perl -MIO::Socket::INET -e '$|=1; $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1:0", Listen => 1) or die;
    print $s->sockport, "\n"; sleep 600' >"$work/holder" &
holder_pid=$!
for _ in $(seq 100); do [ -s "$work/holder" ] && break; sleep 0.1; done
port=$(cat "$work/holder")
cat >"$tree/build/bin/Info.plist" <<EOF
<plist version="1.0"><dict>
  <key>TavrinLoopbackPort</key>
  <string>$port</string>
</dict></plist>
EOF

# As in a terminal of its own: the run leads its own process group, which Ctrl+C signals, and
# takes SIGINT as a command typed at a prompt does (a background job of this script ignores it).
HOME=$work/home XDG_RUNTIME_DIR=$work/runtime DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus \
    DISPLAY= WAYLAND_DISPLAY= perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' setsid "$tree/scripts/run" \
    >"$work/run.out" 2>&1 &
run_pid=$!
for _ in $(seq 600); do [ -e "$work/started/tavrin" ] && break; sleep 0.1; done
if [ ! -e "$work/started/tavrin" ]; then
    not_ok "the run starts the app" "$(cat "$work/run.out")"
    exit 1
fi

if grep -q "the loopback port $port (TavrinLoopbackPort) is taken by another program" "$work/run.out"; then
    ok "the run says that another program holds the loopback port"
else
    not_ok "the run says that another program holds the loopback port" "$(cat "$work/run.out")"
fi

kill -INT -- -"$run_pid"
wait "$run_pid"
status=$?
run_pid=
missing=()
for program in tavrin tavrin_account_peer tavrin_gateway_peer; do
    [ -e "$work/ended/$program" ] || missing+=("$program had not ended when the run ended")
done
if [ ${#missing[@]} -eq 0 ] && [ "$status" -eq 0 ]; then
    ok "after Ctrl+C the run ends once the app and the peers have ended"
else
    not_ok "after Ctrl+C the run ends once the app and the peers have ended" "exit status $status" "${missing[@]}" \
        "$(cat "$work/run.out")"
fi
exit $failed
