#!/usr/bin/env bash
# scripts/run against stand-ins for the programs it runs, in a terminal of its own: Ctrl+C ends
# the app as closing its window does, and the prompt comes back only once the app and then the
# peers have ended, with a session bus or without one (the run's private bus), at a display or
# under xvfb-run; before it starts the app, the run says that another program holds the loopback
# port.
# Usage: tst_runends.sh <source folder>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
terminal_pid=
holder_pid=
trap '[ -n "${KEEP:-}" ] || [ -z "$terminal_pid" ] || kill "$terminal_pid" 2>/dev/null; [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null
      rm -rf "$work"' EXIT
source "$(dirname "$0")/results.sh"

# A folder with the run and its build folder, whose build does nothing and whose programs are
# stand-ins: each notes in the case's folder ($RUN_CASE) that it started and, told to end, takes
# half a second before it has; a peer notes too when it was told to end before the app had ended.
tree=$work/tree
mkdir -p "$tree/scripts/lib" "$tree/build/bin" "$work/home" "$work/runtime"
cp "$source_dir/scripts/run" "$source_dir/scripts/with-keyring" "$tree/scripts/"
cp "$source_dir/scripts/lib/peer_port.sh" "$tree/scripts/lib/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/build"
chmod +x "$tree/scripts/build"
programs=(tavrin tavrin_account_peer tavrin_gateway_peer)
for program in "${programs[@]}"; do
    cat >"$tree/build/bin/$program" <<EOF
#!/usr/bin/env bash
trap '[ "$program" = tavrin ] || [ -e "\$RUN_CASE/ended/tavrin" ] || touch "\$RUN_CASE/early/$program"
      sleep 0.5; touch "\$RUN_CASE/ended/$program"; exit 0' TERM
echo "listening 127.0.0.1:1"
touch "\$RUN_CASE/started/$program"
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

# ctrl_c <bus: yes|no> <display: yes|no>: the run in a terminal of its own (script(1)), Ctrl+C
# typed there once the app runs.
ctrl_c() {
    local bus=$1 display=$2 case=$work/case-bus-$1-display-$2
    local name="with a session bus: $bus, at a display: $display"
    mkdir -p "$case/started" "$case/ended" "$case/early"
    mkfifo "$case/keys"
    local environment=(HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" RUN_CASE="$case" WAYLAND_DISPLAY= SHELL=/bin/sh)
    if [ "$display" = yes ]; then environment+=(DISPLAY=:99); else environment+=(DISPLAY=); fi
    local unset_bus=()
    if [ "$bus" = yes ]; then environment+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"); else unset_bus=(-u DBUS_SESSION_BUS_ADDRESS); fi
    # A command typed at a prompt takes SIGINT (a background job of this script ignores it).
    env "${unset_bus[@]}" "${environment[@]}" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' \
        script -qfec "exec $tree/scripts/run" /dev/null <"$case/keys" >"$case/run.out" 2>&1 &
    terminal_pid=$!
    exec 3>"$case/keys"
    for _ in $(seq 600); do [ -e "$case/started/tavrin" ] && break; sleep 0.1; done
    if [ ! -e "$case/started/tavrin" ]; then
        exec 3>&-
        not_ok "$name: the run starts the app" "$(cat "$case/run.out")"
        return
    fi
    if [ "$bus" = yes ] && [ "$display" = yes ]; then
        if grep -q "the loopback port $port (TavrinLoopbackPort) is taken by another program" "$case/run.out"; then
            ok "the run says that another program holds the loopback port"
        else
            not_ok "the run says that another program holds the loopback port" "$(cat "$case/run.out")"
        fi
    fi
    printf '\003' >&3
    wait "$terminal_pid"
    local status=$?
    terminal_pid=
    exec 3>&-
    local problems=()
    for program in "${programs[@]}"; do
        [ -e "$case/ended/$program" ] || problems+=("$program had not ended when the prompt came back")
        [ ! -e "$case/early/$program" ] || problems+=("$program was told to end before the app had ended")
    done
    if [ ${#problems[@]} -eq 0 ] && [ "$status" -eq 0 ]; then
        ok "$name: after Ctrl+C the prompt comes back once the app and then the peers have ended"
    else
        not_ok "$name: after Ctrl+C the prompt comes back once the app and then the peers have ended" \
            "exit status $status" "${problems[@]}" "$(cat "$case/run.out")"
    fi
}

for bus in yes no; do
    for display in yes no; do
        ctrl_c "$bus" "$display"
    done
done
exit $failed
