# The longest run of digits in every line, as digitrun writes it: CR dropped,
# the input ends at its first byte 26. Run with LC_ALL=C mawk -f.
{
  line = $0
  stop = index(line, "\032")
  if (stop == 1) exit
  if (stop > 1) line = substr(line, 1, stop - 1)
  gsub(/\r/, "", line)
  n = split(line, runs, /[^0-9]+/)
  best = 0
  for (i = 1; i <= n; i++) if (length(runs[i]) > best) best = length(runs[i])
  printf "%d", best
  if (stop > 1) exit
}
