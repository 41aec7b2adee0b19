#!/usr/bin/env bash
# The README's way to run digitrun over many directories, run as it stands:
# its xargs -P command, taken from the README, over 300 run directories, some
# without in.txt and some with a read-only out.txt. Every out.txt must be
# right or untouched, failed.txt must list exactly the failed directories,
# each with its report in the log directory, and the run directories must
# hold nothing but their in.txt and out.txt. Run as an unprivileged user,
# which a read-only file stops (root it does not). The run-tree.sh that the
# README shows must be tools/run-tree.sh itself. And directories whose names
# cd would take otherwise ("-", "--", "-dash", a name also in CDPATH) are run
# each as itself, no other directory's out.txt touched.
#   check_run_tree.sh <program> <source dir>
set -euo pipefail
program=$1 source_dir=$2
source "$(dirname "$0")/common.sh"
readme=$source_dir/README.md

# The code block that follows a line of the README, without its indent.
code_block_after() {
  awk -v marker="$1" '
    !found { if (index($0, marker) == 1) found = 1; next }
    !started && $0 == "" { next }
    /^    / || ($0 == "" && started) { started = 1; print substr($0, 5); next }
    started { exit }
  ' "$readme" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
}

shown_script=$(code_block_after '`tools/run-tree.sh` does both')
[ "$shown_script" = "$(cat "$source_dir/tools/run-tree.sh")" ] ||
  fail "the README's run-tree.sh differs from tools/run-tree.sh:"$'\n'"$(diff <(echo "$shown_script") "$source_dir/tools/run-tree.sh")"
command=$(code_block_after '<!-- xargs form, run by tests/packaging/check_run_tree.sh -->')
grep -q 'xargs -0 .*-P' <<<"$command" || fail "no xargs -P command after the README's marker: $command"

# A work directory that the unprivileged user owns, reached through a
# scratch directory that everyone may enter.
# shellcheck disable=SC2154 # common.sh makes the scratch directory
chmod 755 "$scratch"
work=$scratch/work
mkdir -p "$work/bin" "$work/tools"
cp "$program" "$work/bin/digitrun"
cp "$source_dir/tools/run-tree.sh" "$work/tools/run-tree.sh"
chmod 755 "$work/bin/digitrun" "$work/tools/run-tree.sh"

digits() { head -c "$1" /dev/zero | tr '\0' 7; }
# Directory i of series s: no in.txt every 17th, a read-only out.txt every
# 23rd, else an in.txt whose out.txt is known. One series has a space in its
# name, as find and xargs -0 must carry it.
expected_failed=$scratch/expected-failed
: >"$expected_failed"
declare -A want_out=() want_message=()
i=0
for series in s0 s1 'series 2' s3 s4 s5; do
  for ((case_number = 0; case_number < 50; case_number++)); do
    dir=runs/$series/c$(printf %02d "$case_number")
    mkdir -p "$work/$dir"
    if ((i % 17 == 5)); then
      want_message[$dir]='File not found.'
      echo "$dir" >>"$expected_failed"
    elif ((i % 23 == 7)); then
      printf '12\n' >"$work/$dir/in.txt"
      printf old >"$work/$dir/out.txt"
      chmod 444 "$work/$dir/out.txt"
      want_message[$dir]='File access denied.'
      echo "$dir" >>"$expected_failed"
    else
      printf 'x%sy\r\n%s\n\r\nab%s' "$(digits $((i % 10)))" "$(digits $((i % 7)))" "$(digits $((i % 13)))" \
        >"$work/$dir/in.txt"
      want_out[$dir]=$((i % 10))$((i % 7))0$((i % 13))
    fi
    i=$((i + 1))
  done
done
[ ${#want_message[@]} -ge 20 ] && [ ${#want_out[@]} -ge 250 ] || fail "the tree has too few cases of a kind"

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R 65534:65534 "$work"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
# A display that is set must not be used: the command unsets it.
status=0
(cd "$work" && "${as_user[@]}" env PATH="$work/bin:$PATH" DISPLAY=:97 WAYLAND_DISPLAY=wayland-97 \
  sh -c "$command" </dev/null) || status=$?
[ "$status" -eq 123 ] || fail "the README's command ended with $status, not xargs' 123 for failed runs"

# Exactly the failed directories, each once, and each one's report.
diff <(sort "$work/failed.txt") <(sort "$expected_failed") >"$scratch/failed.diff" ||
  fail "failed.txt is not the list of failed directories (< listed, > expected):"$'\n'"$(cat "$scratch/failed.diff")"
while read -r dir; do
  report=$work/logs/$dir/report.txt
  [ -f "$report" ] || fail "no report for $dir"
  pattern=$(printf '^Application Error\r?\nException EInOutError in module digitrun at [0-9A-F]{8}\\.\r?\n%s\r?\n$' \
    "${want_message[$dir]//./\\.}")
  LC_ALL=C grep -Ezq "$pattern" "$report" || fail "the report for $dir is not the one of '${want_message[$dir]}': $(cat -A "$report")"
done <"$expected_failed"
reports=$(cd "$work/logs" && find . -type f | sort)
[ "$reports" = "$(sed 's|^|./|; s|$|/report.txt|' "$expected_failed" | sort)" ] ||
  fail "the log directory holds other files than the failed runs' reports:"$'\n'"$reports"

# Every run directory: the right out.txt, or the old one, or none.
for dir in "${!want_out[@]}"; do
  [ "$(cat "$work/$dir/out.txt")" = "${want_out[$dir]}" ] ||
    fail "$dir/out.txt holds '$(cat "$work/$dir/out.txt")', not ${want_out[$dir]}"
  [ "$(ls -A "$work/$dir" | paste -sd' ')" = 'in.txt out.txt' ] || fail "$dir holds $(ls -A "$work/$dir")"
done
for dir in "${!want_message[@]}"; do
  if [ -e "$work/$dir/in.txt" ]; then
    [ "$(cat "$work/$dir/out.txt")" = old ] || fail "the read-only $dir/out.txt changed: $(cat "$work/$dir/out.txt")"
    [ "$(ls -A "$work/$dir" | paste -sd' ')" = 'in.txt out.txt' ] || fail "$dir holds $(ls -A "$work/$dir")"
  else
    [ -z "$(ls -A "$work/$dir")" ] || fail "$dir without in.txt holds $(ls -A "$work/$dir")"
  fi
done
# Names that cd takes for something else: each directory gets its own
# out.txt, and the last directory, HOME and CDPATH's one keep theirs.
odd=$work/odd
mkdir -p "$odd/-" "$odd/--" "$odd/-dash" "$odd/plain" "$odd/before" "$odd/home" "$odd/cdpath/plain"
printf '1\n' >"$odd/-/in.txt"
printf '22\n' >"$odd/--/in.txt"
printf '333\n' >"$odd/-dash/in.txt"
printf '4444\n' >"$odd/plain/in.txt"
for keep in before home cdpath/plain; do printf '55555\n' >"$odd/$keep/in.txt" && printf old >"$odd/$keep/out.txt"; done
mkdir "$odd/logs"
[ -z "${as_user[*]}" ] || chown -R 65534:65534 "$odd"
status=0
(cd "$odd" && "${as_user[@]}" env PATH="$work/bin:$PATH" OLDPWD="$odd/before" HOME="$odd/home" CDPATH="$odd/cdpath" \
  "$work/tools/run-tree.sh" logs - -- -dash plain </dev/null) >"$scratch/odd.out" || status=$?
[ "$status" -eq 0 ] || fail "run-tree.sh over - -- -dash plain ended with $status: $(cat "$scratch/odd.out")"
for pair in -:1 --:2 -dash:3 plain:4; do
  dir=${pair%:*} want=${pair##*:}
  [ "$(cat "$odd/$dir/out.txt" 2>/dev/null)" = "$want" ] || fail "the directory '$dir' was not run as itself"
done
for keep in before home cdpath/plain; do
  [ "$(cat "$odd/$keep/out.txt")" = old ] || fail "run-tree.sh wrote into $keep/out.txt"
done
[ -z "$(ls -A "$odd/logs")" ] || fail "run-tree.sh kept reports of runs that did not fail: $(ls -A "$odd/logs")"
echo "run tree: ${#want_out[@]} runs right, ${#want_message[@]} failed ones listed in failed.txt with their reports"
echo "run tree: the directories -, --, -dash and one also in CDPATH run each as itself"
