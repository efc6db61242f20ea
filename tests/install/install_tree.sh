#!/usr/bin/env bash
# The installed tree, used as a user would: install_tree.sh deb|prefix BUILD_DIR SOURCE_DIR VERSION SANITIZED PYTHON
#   deb:    cpack -G DEB, the package unpacked with dpkg-deb -x, its fields, lintian without errors,
#           and the commands of the installed guide (docs/installed.md) run on the unpacked tree;
#   prefix: cmake --install BUILD_DIR --prefix into a temporary folder.
# Then, from another folder: cohort --version, generate with its default data (the same bytes as the
# build tree's cohort), verify, report with the tree's Python package, ordalys and vitalys on the
# tree's sample data, man -l on every page and its example; every relative link of the installed
# documents resolves among them; no installed file names the commands that only pip installs
# (cohortkit-report, cohortkit-plot, cohortkit-task); and no path of the source or build tree in any file. Everything happens in a temporary folder of its
# own, the temporary files of the tools it runs included (TMPDIR). Skipped (77) in a sanitizer build,
# whose programs are not what a package ships.
set -uo pipefail
mode=$1 build=$(realpath "$2") source=$(realpath "$3") version=$4 sanitized=$5 python=$6  # with pandas
[ "$sanitized" = ON ] && { echo "skipped: a sanitizer build is not packaged"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
here=$(dirname "$(realpath "$0")")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { "$@" >"$work/out" 2>"$work/err" || { fail "$* (status $?): $(tail -5 "$work/err")"; return 1; }; }

case $mode in
  deb)
    ok cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" || exit 1
    deb=$(ls "$work"/package/surgery-synth_"$version"-1_*.deb) || { fail "no package in $(ls "$work/package")"; exit 1; }
    echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
    ok dpkg-deb -x "$deb" "$work/unpacked" || exit 1
    root=$work/unpacked/usr
    depends=$(dpkg-deb -f "$deb" Depends)
    echo "Depends: $depends"
    for package in libboost-serialization zlib1g libssl python3 python3-pandas; do
      [[ ", $depends" == *", $package"* ]] || fail "Depends lacks $package: $depends"
    done
    # The drawing stack only recommended: making and loading data sets does without it.
    [[ $depends == *matplotlib* ]] && fail "Depends holds matplotlib: $depends"
    [ "$(dpkg-deb -f "$deb" Recommends)" = "python3-matplotlib, python3-sklearn" ] || fail "Recommends $(dpkg-deb -f "$deb" Recommends)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "Version $(dpkg-deb -f "$deb" Version)"
    # lintian: warnings are listed, errors fail.
    lintian --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1
    cat "$work/lintian"
    grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
    ;;
  prefix)
    ok cmake --install "$build" --prefix "$work/prefix" --strip || exit 1
    root=$work/prefix
    ;;
  *) echo "usage: install_tree.sh deb|prefix BUILD_DIR SOURCE_DIR VERSION SANITIZED PYTHON" >&2; exit 2 ;;
esac

for program in ordalys vitalys cohort eventdb; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is missing"
done
grep -rlF -e "$source" -e "$build" "$root" >"$work/paths" && fail "source or build paths in: $(cat "$work/paths")"

# From a folder of the user's, nothing of the build tree on the way.
mkdir "$work/user" && cd "$work/user" || exit 1
share=$root/share/surgery_synth/data/hernia
[ "$("$root/bin/cohort" --version)" = "cohort $version" ] || fail "cohort --version: $("$root/bin/cohort" --version)"
[ "$("$root/bin/eventdb" --version)" = "eventdb $version" ] || fail "eventdb --version"
if ok "$root/bin/cohort" generate --out set --surgeries 3 --profiles 4 --block 2 --quiet; then
  "$build/cohort/cohort" generate --out "$work/reference" --surgeries 3 --profiles 4 --block 2 --quiet
  for file in part-00000/series.csv.gz part-00001/events.csv.gz part-00001/surgeries.csv; do
    cmp -s "set/$file" "$work/reference/$file" || fail "$file differs from the build tree's"
  done
fi
ok "$root/bin/cohort" verify set
if ok "$root/bin/cohort" report set; then
  [ -s set/report.html ] && [ -s set/report.json ] || fail "cohort report wrote no page"
fi
# The package alone, as a user imports it.
ok env PYTHONPATH="$root/lib/python3/dist-packages" "$python" -B -c '
import sys, cohortkit
assert cohortkit.__file__.startswith(sys.argv[1]), cohortkit.__file__
data = cohortkit.load("set")
assert len(data.surgeries) == 3 and len(data.profiles) == 12, data.profiles
' "$root/"

ln -s "$share/descriptors" descriptors
ORDALYS_SEED=1 "$root/bin/ordalys" "$share/grammar.json" "$share/patient.txt" "$share/drugs" "$share/gestures" \
  >ordalys.out 2>&1
[ $? -eq 1 ] && [ -s event_sequence.bin ] || fail "ordalys: $(tail -3 ordalys.out)"
mkdir out
ok env VITALYS_SEED=1 "$root/bin/vitalys" event_sequence.bin "$share/intervals.txt" "$share/drugs/" 60 out/ 2
series=(out/parameters-FC-PAS-PAM-PAD*_series_2.txt)
[ -s "${series[0]}" ] || fail "vitalys wrote no series"

for program in ordalys vitalys cohort eventdb; do
  page=$root/share/man/man1/$program.1.gz
  text=$(MANWIDTH=80 man -l "$page" 2>"$work/man.err")
  [[ $text == *NAME*"$program"* ]] || fail "man -l $page: $(head -3 <<<"$text") $(cat "$work/man.err")"
  [[ $text == *EXAMPLES*"$program "* ]] || fail "man -l $page: no example"
done

docs=$root/share/doc/surgery-synth
ok "$python" -B "$here/doc_links.py" "$docs" || cat "$work/out"
# The commands of the Python package are run with python3 -m: no document names a command of pip's.
grep -rlE 'cohortkit-(report|plot|task)' "$docs" "$root/lib" "$root/share/man" >"$work/named" &&
  fail "commands that the tree does not have, named in: $(cat "$work/named")"

# The installed guide's commands (its sh blocks, in order, in one shell that stops at the first
# failure), from a folder of the user's, with the tree's paths for /usr's.
if [ "$mode" = deb ]; then
  mkdir "$work/guide" && cd "$work/guide" || exit 1
  {
    echo 'set -e; python3() { "$PYTHON" "$@"; }'
    awk '/^```/ { inside = /^```sh$/; next } inside' "$docs/docs/installed.md" | sed "s|/usr/|$root/|g"
  } >"$work/guide.sh"
  ok env PATH="$root/bin:$PATH" PYTHONPATH="$root/lib/python3/dist-packages" PYTHON="$python" \
    bash "$work/guide.sh"
  for file in cohort-1/report.html chole-1/part-00000/series.csv.gz cohort-mp/part-00000/monitor.csv.gz profile.png hypo/train.npz \
              surgery/out/parameters-FC-PAS-PAM-PAD_series_10.txt; do
    [ -s "$file" ] || fail "the guide's commands wrote no $file"
  done
fi

[ "$failures" -eq 0 ] && echo "PASS ($mode)"
[ "$failures" -eq 0 ]
