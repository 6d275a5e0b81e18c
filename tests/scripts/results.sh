# Sourced by the shell tests: one line per check, "ok - <check>" or "not ok - <check>" with the
# details below it; $failed is 1 once a check failed.
failed=0

ok() { echo "ok - $1"; }
not_ok() {
    failed=1
    echo "not ok - $1"
    shift
    [ $# -eq 0 ] || printf '    %s\n' "$@"
}
