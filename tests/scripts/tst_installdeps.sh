#!/usr/bin/env bash
# scripts/install-deps with stand-ins for dpkg-query, apt-get, sudo and id first on PATH (see
# stand-ins/), each case once as root and once as a user, who installs through sudo.
# Usage: tst_installdeps.sh <path of install-deps>
set -uo pipefail
install_deps=$1
standins=$(cd "$(dirname "$0")/stand-ins" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
count=0

# Runs install-deps as user `uid` on a fresh stand-in state; leaves the state in $state.
run() {
    local uid=$1 unknown=$2 removed=$3 failing=$4
    count=$((count + 1))
    state=$work/$count
    mkdir "$state"
    printf '%s\n' $unknown >"$state/unknown"
    printf '%s\n' $removed >"$state/removed"
    [ -z "$failing" ] || echo 100 >"$state/apt-get.$failing.exit"
    STANDIN_STATE=$state STANDIN_UID=$uid PATH="$standins:$PATH" \
        "$install_deps" >"$state/out" 2>"$state/err"
    echo $? >"$state/rc"
}

# The packages that apt-get was asked to install, in order; empty when it was not asked.
asked() {
    sed -n 's/.* install //p' "$state/apt-get.calls" 2>/dev/null | tr ' ' '\n' | grep -v '^-' | paste -sd' '
}

# check <case> <unknown> <removed> <failing apt-get command> <exit> <asked for> <error line>
check() {
    local name=$1 unknown=$2 removed=$3 failing=$4 want_rc=$5 want_asked=$6 want_err=$7
    for uid in 0 1000; do
        run "$uid" "$unknown" "$removed" "$failing"
        local problems=() rc
        rc=$(cat "$state/rc")
        [ "$rc" = "$want_rc" ] || problems+=("exit $rc, expected $want_rc")
        [ "$(asked)" = "$want_asked" ] || problems+=("asked apt-get for \"$(asked)\", expected \"$want_asked\"")
        if [ -z "$want_asked$failing" ] && [ -s "$state/apt-get.calls" ]; then
            problems+=("apt-get ran with nothing to install")
        fi
        while read -r call; do
            problems+=("apt-get not as root with DEBIAN_FRONTEND=noninteractive: $call")
        done < <(grep -v '^uid=0 frontend=noninteractive ' "$state/apt-get.calls" 2>/dev/null)
        if [ "$uid" = 0 ] && [ -s "$state/sudo.calls" ]; then
            problems+=("root ran sudo")
        fi
        if [ "$uid" != 0 ] && [ -s "$state/apt-get.calls" ] \
            && [ "$(wc -l <"$state/sudo.calls" 2>/dev/null)" != "$(wc -l <"$state/apt-get.calls")" ]; then
            problems+=("a user ran apt-get without sudo")
        fi
        if [ -n "$want_asked" ] && ! grep -qxF "install-deps: installing $want_asked" "$state/out"; then
            problems+=("no line says what it installs")
        fi
        if [ "$rc" = 0 ] && [ -n "$want_asked" ] && ! grep -qxF "install-deps: installed $want_asked" "$state/out"; then
            problems+=("no line says it installed them")
        fi
        if [ -n "$want_err" ] && ! grep -qF "$want_err" "$state/err"; then
            problems+=("no error line \"$want_err\"")
        fi
        if [ "$rc" != 0 ] && [ ! -s "$state/err" ]; then
            problems+=("failed silently")
        fi
        if [ ${#problems[@]} -eq 0 ]; then
            echo "ok - $name (uid $uid)"
        else
            failed=1
            echo "not ok - $name (uid $uid)"
            printf '    %s\n' "${problems[@]}"
            sed 's/^/    stdout: /' "$state/out"
            sed 's/^/    stderr: /' "$state/err"
        fi
    done
}

# The package list is the script's own: learn it from what it asks dpkg-query about.
run 0 "" "" ""
mapfile -t packages <"$state/packages"
if [ ${#packages[@]} -lt 2 ]; then
    echo "not ok - install-deps asked dpkg-query about ${#packages[@]} packages"
    exit 1
fi
first=${packages[0]}
last=${packages[-1]}

#     case                            unknown  removed  apt fails  exit  asked for        error line
check "all installed"                 ""       ""       ""         0     ""               ""
check "one package unknown to dpkg"   "$last"  ""       ""         0     "$last"          ""
check "one unknown, one removed"      "$last"  "$first" ""         0     "$first $last"   ""
check "apt-get install fails"         "$last"  ""       install    100   "$last"          "apt-get install failed (exit 100)"
check "apt-get update fails"          "$last"  ""       update     100   ""               "apt-get update failed (exit 100)"
exit $failed
