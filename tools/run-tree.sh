#!/bin/sh
# Runs digitrun in each directory given, one after another:
#   run-tree.sh <log dir> <directory>...
# A failed run's directory is printed on standard output, one a line, and its
# report kept in <log dir>/<directory>/report.txt; the run directory gets
# nothing but its out.txt. Ends with status 1 if any run failed. No display:
# a report then goes to standard error, and no dialog waits for a click.
# DIGITRUN names the program: a name found on PATH or an absolute path
# (default: digitrun).
unset DISPLAY WAYLAND_DISPLAY
logs=$1
shift
status=0
for dir in "$@"; do
  report=$(mktemp "$logs/.report.XXXXXX") || exit 2
  # A directory whatever its name: cd takes "-" for the last directory, a
  # leading "-" for an option, and looks up a bare name in CDPATH.
  case $dir in /*) place=$dir ;; *) place=./$dir ;; esac
  if (cd "$place" && exec "${DIGITRUN:-digitrun}") 2>"$report"; then
    rm -f "$report"
  else
    mkdir -p "$logs/$dir" && mv "$report" "$logs/$dir/report.txt" || exit 2
    printf '%s\n' "$dir"
    status=1
  fi
done
exit "$status"
