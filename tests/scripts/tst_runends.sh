#!/usr/bin/env bash
# scripts/run against stand-ins for the programs it runs, in a terminal of its own: Ctrl+C ends
# the app as closing its window does, and the prompt comes back only once the app and then the
# peers have ended, with a session bus or without one (the run's private bus), at a display or
# under xvfb-run, and when the Ctrl+C comes just before the run starts waiting for the app;
# before it starts the app, the run says that another program holds the loopback port and where
# the app's day log is.
# Usage: tst_runends.sh <source folder>
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
terminal_pid=
holder_pid=
# Whatever a case left running ends with the suite: the terminal, and the stand-ins, which note
# their process ids (they run in sessions of their own, out of the terminal's reach).
end_all() {
    [ -z "$terminal_pid" ] || kill -- -"$terminal_pid" "$terminal_pid" 2>/dev/null
    [ -z "$holder_pid" ] || kill "$holder_pid" 2>/dev/null
    cat "$work"/case-*/started/* 2>/dev/null | xargs -r kill 2>/dev/null
}
trap 'end_all; rm -rf "$work"' EXIT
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
echo \$\$ >"\$RUN_CASE/started/$program"
while :; do sleep 0.1; done
EOF
    chmod +x "$tree/build/bin/$program"
done

# Another program holds a loopback port, which the build names.
perl -MIO::Socket::INET -e '$|=1; $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1:0", Listen => 1) or die;
    print $s->sockport, "\n"; sleep 600' >"$work/holder" &
holder_pid=$!
for _ in $(seq 600); do [ -s "$work/holder" ] && break; sleep 0.1; done
port=$(cat "$work/holder")
[ -n "$port" ] || { not_ok "a program holds a loopback port" "no port after 60 s"; exit 1; }
cat >"$tree/build/bin/Info.plist" <<EOF
<plist version="1.0"><dict>
  <key>TavrinLoopbackPort</key>
  <string>$port</string>
</dict></plist>
EOF

# printed <file> <text>: whether the terminal's copy of what the run printed holds <text> within
# 60 s (script(1) copies it there after the run wrote it, later on a loaded machine).
printed() {
    for _ in $(seq 600); do grep -qF "$2" "$1" && return 0; sleep 0.1; done
    return 1
}

# ended_within <seconds> <pid>: whether <pid> has ended within that time.
ended_within() {
    local tenths=$(($1 * 10))
    while [ $tenths -gt 0 ] && kill -0 "$2" 2>/dev/null; do sleep 0.1; tenths=$((tenths - 1)); done
    ! kill -0 "$2" 2>/dev/null
}

# ctrl_c <bus: yes|no> <display: yes|no> [gap]: the run in a terminal of its own (script(1)),
# Ctrl+C typed there once the app runs; with "gap", while the run is held (by its hook for tests)
# just before it waits for the app, after it has looked whether a stop was asked.
ctrl_c() {
    local bus=$1 display=$2 gap=${3:-} case=$work/case-bus-$1-display-$2${3:+-$3}
    local name="with a session bus: $bus, at a display: $display${gap:+, Ctrl+C just before the run waits for the app}"
    mkdir -p "$case/started" "$case/ended" "$case/early"
    mkfifo "$case/keys"
    local environment=(HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" RUN_CASE="$case" WAYLAND_DISPLAY= SHELL=/bin/sh XDG_DATA_HOME=)
    if [ "$display" = yes ]; then environment+=(DISPLAY=:99); else environment+=(DISPLAY=); fi
    local unset_bus=()
    if [ "$bus" = yes ]; then environment+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"); else unset_bus=(-u DBUS_SESSION_BUS_ADDRESS); fi
    [ -z "$gap" ] || environment+=(TAVRIN_RUN_BEFORE_WAIT='touch "$RUN_CASE/gap"; sleep 3; rm -f "$RUN_CASE/gap"')
    # A command typed at a prompt takes SIGINT (a background job of this script ignores it).
    env "${unset_bus[@]}" "${environment[@]}" perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV' \
        script -qfec "exec $tree/scripts/run" /dev/null <"$case/keys" >"$case/run.out" 2>&1 &
    terminal_pid=$!
    exec 3>"$case/keys"
    local step="the run starts the app" ready="$case/started/tavrin"
    for _ in $(seq 600); do [ -s "$ready" ] && break; sleep 0.1; done
    if [ -n "$gap" ] && [ -s "$ready" ]; then
        step="the run is held just before it waits for the app" ready="$case/gap"
        for _ in $(seq 600); do [ -e "$ready" ] && break; sleep 0.1; done
    fi
    if [ ! -e "$ready" ]; then
        exec 3>&-
        not_ok "$name: $step (not within 60 s)" "what the run printed:" "$(sed "s/^/    /" "$case/run.out")"
        end_all
        terminal_pid=
        return
    fi
    if [ "$bus" = yes ] && [ "$display" = yes ] && [ -z "$gap" ]; then
        if printed "$case/run.out" "the loopback port $port (TavrinLoopbackPort) is taken by another program"; then
            ok "the run says that another program holds the loopback port"
        else
            not_ok "the run says that another program holds the loopback port" "$(cat "$case/run.out")"
        fi
        if printed "$case/run.out" "the app's day log: $work/home/.local/share/Tavrin/diag.log"; then
            ok "the run says where the app's day log is"
        else
            not_ok "the run says where the app's day log is" "$(cat "$case/run.out")"
        fi
    fi
    printf '\003' >&3
    local status problems=()
    if ended_within 60 "$terminal_pid"; then
        wait "$terminal_pid"
        status=$?
    else
        status="none: the prompt had not come back 60 s after Ctrl+C"
        for program in "${programs[@]}"; do
            [ ! -s "$case/started/$program" ] || [ -e "$case/ended/$program" ] || problems+=("$program still runs")
        done
        end_all
    fi
    terminal_pid=
    exec 3>&-
    for program in "${programs[@]}"; do
        [ -e "$case/ended/$program" ] || problems+=("$program had not ended when the prompt came back")
        [ ! -e "$case/early/$program" ] || problems+=("$program was told to end before the app had ended")
    done
    if [ ${#problems[@]} -eq 0 ] && [ "$status" = 0 ]; then
        ok "$name: after Ctrl+C the prompt comes back once the app and then the peers have ended"
    else
        not_ok "$name: after Ctrl+C the prompt comes back once the app and then the peers have ended" \
            "exit status $status" "${problems[@]}" "what the run printed:" "$(sed "s/^/    /" "$case/run.out")"
    fi
}

for bus in yes no; do
    for display in yes no; do
        ctrl_c "$bus" "$display"
    done
done
ctrl_c yes yes gap
exit $failed
