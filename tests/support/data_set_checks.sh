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

# same_every_way LEFTOVER SHARDS ARGS...: makes $work/ref with ARGS (--jobs 2) and checks that the
# folder is verified and the same made with one worker, in SHARDS shards, and resumed after two parts
# were lost and another was left half made (its temporary folder holding the file LEFTOVER).
same_every_way() {
  local leftover=$1 shards=$2 shard
  shift 2
  gen "$work/ref" "$@" --jobs 2
  "$cohort" verify "$work/ref" >/dev/null || fail "verify refused the data set made with $*"
  gen "$work/one" "$@" --jobs 1
  same "$work/ref" "$work/one"
  for ((shard = 0; shard < shards; shard++)); do gen "$work/sharded" "$@" --jobs 1 --shard "$shard/$shards"; done
  same "$work/ref" "$work/sharded"
  cp -R "$work/ref" "$work/resumed"
  rm -r "$work/resumed/part-00001" "$work/resumed/part-00002"
  mkdir "$work/resumed/part-00002.tmp" && echo junk >"$work/resumed/part-00002.tmp/$leftover"
  gen "$work/resumed" "$@" --jobs 2
  same "$work/ref" "$work/resumed"
}
