# The checks shared by the scripts that make data sets with cohort: sourced after $cohort is set.
# Each failed check is printed and counted in $failures; the script ends with
# `[ "$failures" = 0 ] || exit 1`. $work is the script's own folder, removed when it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# gen DIR ARGS...: a run that must succeed.
gen() {
  local dir=$1
  shift
  "$cohort" generate --out "$dir" "$@" || fail "cohort generate --out $dir $* ended with status $?"
}

# same A B: the two folders hold the same names and bytes.
same() {
  diff -r "$1" "$2" >/dev/null || fail "$1 and $2 differ: $(diff -rq "$1" "$2" | head -3)"
}
