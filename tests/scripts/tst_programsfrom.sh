#!/usr/bin/env bash
# A folder configured with TAVRIN_PROGRAMS_FROM (scripts/run's folder of the Vex edition) builds
# nothing: it takes the programs of the other folder, again when they are built anew, and each
# folder's programs read the Info.plist of their own folder.
# Usage: tst_programsfrom.sh <source folder> <build folder with the programs built>
set -uo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
app_pid=
trap '[ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null; rm -rf "$work"' EXIT
source "$(dirname "$0")/results.sh"
programs=(tavrin tavrin_account_peer tavrin_gateway_peer com.tavrin.app.broadcast)

# configure <folder> <options...>
configure() {
    local folder=$1
    shift
    cmake -S "$source_dir" -B "$folder" -G Ninja "$@" >"$work/configure.out" 2>&1 \
        || { cat "$work/configure.out"; return 1; }
}

# Programs that stand in for a build's: each prints its name and a version.
fake=$work/fake
mkdir -p "$fake/bin"
write_fake() {
    rm -f "$fake/bin/$1"
    printf '#!/bin/sh\necho %s %s\n' "$1" "$2" >"$fake/bin/$1"
    chmod +x "$fake/bin/$1"
}
for program in "${programs[@]}"; do write_fake "$program" 1; done

folder=$work/takes-fake
if ! configure "$folder" -DTavrinBrand=vex -DTAVRIN_PROGRAMS_FROM="$fake"; then
    not_ok "a folder of another build's programs configures"
    exit 1
fi
first=$(cmake --build "$folder" 2>&1)
problems=()
for program in "${programs[@]}"; do
    [ "$folder/bin/$program" -ef "$fake/bin/$program" ] || problems+=("bin/$program is not the other folder's")
done
grep -q 'Building\|Linking' <<<"$first" && problems+=("it compiled or linked: $first")
again=$(cmake --build "$folder" 2>&1)
grep -qx 'ninja: no work to do.' <<<"$again" || problems+=("a second build did work: $again")
if [ ${#problems[@]} -eq 0 ]; then ok "it takes the other folder's programs and compiles nothing"; else not_ok "it takes the other folder's programs and compiles nothing" "${problems[@]}"; fi

# The linker writes a new file; the folder takes it at its next build.
write_fake tavrin 2
cmake --build "$folder" >"$work/rebuild.out" 2>&1
if [ "$("$folder/bin/tavrin")" = "tavrin 2" ] && grep -q 'Taking tavrin ' "$work/rebuild.out" \
    && ! grep -q 'Taking tavrin_' "$work/rebuild.out"; then
    ok "a program built anew is taken again, the others are left"
else
    not_ok "a program built anew is taken again, the others are left" "$("$folder/bin/tavrin")" "$(cat "$work/rebuild.out")"
fi

# The real app, run from two folders that take its programs and differ in the edition only,
# stamps its user defaults with the settings scope of its own folder's Info.plist.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
for edition in default vex; do
    brand=
    [ "$edition" = vex ] && brand=vex
    if ! configure "$work/$edition" -DTAVRIN_PROGRAMS_FROM="$build" -DTavrinBrand=$brand \
        -DTavrinLoopbackPort="$port" -DTavrinDefaultServerURL=ws://127.0.0.1:1 \
        -DTavrinDaxEndpoint=ws://127.0.0.1:1 -DTavrinEnvironment=programsfrom; then
        not_ok "the $edition folder configures"
        continue
    fi
    cmake --build "$work/$edition" >/dev/null 2>&1 || { not_ok "the $edition folder builds"; continue; }
done
plist_diff=$(diff "$work/default/bin/Info.plist" "$work/vex/bin/Info.plist" | grep '^[<>]')
want_diff=$'< \t<string></string>\n> \t<string>vex</string>'
if [ "$plist_diff" = "$want_diff" ]; then ok "the two folders' Info.plist differ in the edition only"; else not_ok "the two folders' Info.plist differ in the edition only" "$plist_diff"; fi

for edition in default vex; do
    scope=programsfrom
    [ "$edition" = vex ] && scope=programsfrom-vex
    home=$work/home-$edition
    mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
    HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/runtime \
        QT_QPA_PLATFORM=offscreen "$work/$edition/bin/tavrin" >"$work/app-$edition.out" 2>&1 &
    app_pid=$!
    defaults=$home/config/Tavrin/defaults.json
    stamped=
    for _ in $(seq 600); do
        stamped=$(sed -n 's/.*"tavrin.settingsEnvironment": *"\([^"]*\)".*/\1/p' "$defaults" 2>/dev/null)
        [ -n "$stamped" ] && break
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
    if [ "$stamped" = "$scope" ]; then
        ok "the $edition folder's app reads its own Info.plist (scope $stamped)"
    else
        not_ok "the $edition folder's app reads its own Info.plist" "scope \"$stamped\", expected \"$scope\"" \
            "$(tail -5 "$work/app-$edition.out")"
    fi
done
exit $failed
