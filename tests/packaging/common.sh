# shellcheck shell=bash
# Shared by the packaging checks: failing with a reason, a scratch directory
# that goes away with the script, and a run of an installed program.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The words of DIGITRUN_LAUNCHER, possibly none: the emulator of a cross build.
read -ra launcher <<<"${DIGITRUN_LAUNCHER:-}"

# Runs the program the way a user does, in a directory of its own: on the
# README's example, once on an in.txt that has every kind of line end and the
# end mark, once without in.txt.
check_runs() {
  local program=$1 run
  run=$(mktemp -d -p "$scratch")
  # The README's example, a1b22 CR LF 333x CR LF CR LF, gives 230.
  printf 'a1b22\r\n333x\r\n\r\n' >"$run/in.txt"
  (cd "$run" && "${launcher[@]}" "$program") || fail "$program exited with $? on the README's example"
  [ "$(cat "$run/out.txt")" = 230 ] || fail "$program wrote '$(cat "$run/out.txt")' on the README's example, not 230"
  # Lines a1b22, 333x, "", 1234 (the lone CR dropped) and 5; the rest is past
  # the end mark.
  printf 'a1b22\r\n333x\r\n\r\n12\r34\n5\03299999\n' >"$run/in.txt"
  (cd "$run" && "${launcher[@]}" "$program") || fail "$program exited with $? on a valid in.txt"
  [ "$(cat "$run/out.txt")" = 23041 ] || fail "$program wrote '$(cat "$run/out.txt")', not 23041"

  rm "$run/in.txt"
  local status=0
  (cd "$run" && env -u DISPLAY -u WAYLAND_DISPLAY "${launcher[@]}" "$program" 2>"$run/report") || status=$?
  [ "$status" -eq 1 ] || fail "$program exited with $status without in.txt, not 1"
  grep -q '^File not found\.' "$run/report" || fail "no 'File not found.' report: $(cat "$run/report")"
  [ "$(cat "$run/out.txt")" = 23041 ] || fail "a failed run changed out.txt"
}

# The manual page and the change log under a /usr tree: compressed with
# gzip -9 and with no file name or time stamp in the header (gzip -9n), so the
# same sources give the same package.
check_compressed_documents() {
  local usr=$1 file
  for file in "$usr/share/man/man1/digitrun.1.gz" "$usr/share/doc/digitrun/changelog.gz"; do
    [ -f "$file" ] || fail "no ${file#"$usr"/}"
    gzip -t "$file" || fail "${file#"$usr"/} is no gzip file"
    # Header: magic, method, flags (FNAME is bit 3), a 4-byte time, then XFL 2 for -9.
    local header
    header=$(od -An -tx1 -N10 "$file" | tr -d ' \n')
    [[ "$header" == 1f8b08* ]] || fail "${file#"$usr"/} has no gzip header: $header"
    (( (0x${header:6:2} & 0x08) == 0 )) || fail "${file#"$usr"/} carries a file name (not gzip -n)"
    [ "${header:8:8}" = 00000000 ] || fail "${file#"$usr"/} carries a time stamp (not gzip -n)"
    [ "${header:16:2}" = 02 ] || fail "${file#"$usr"/} is not compressed with -9"
  done
}
