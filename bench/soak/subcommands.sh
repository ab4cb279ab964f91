#!/usr/bin/env bash
# The soak through the shell's commands: SOAK_RUNS (default 10000) runs of workbench check,
# download, upload (plain and advanced), terminal and library, in turn, against the virtual
# controller. One controller stays up for the whole loop and answers cleanly; every tenth
# cycle goes instead to a second one with a line fault, a different fault each time. Each run's
# status and output are checked (on the faulty line: a failure said as one, never a wrong
# command line or a crash); the clean controller's RSS and descriptors, and the files of the
# working folder, are sampled every 100 runs. Ends with
#   soak (subcommands): N runs, F faults injected, ctlsim rss +K kB, fds +D, files +X
# and status 0 only when every run did what it should and nothing grew.
# Usage: bench/soak/subcommands.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${SOAK_RUNS:-10000}
wb=$build/bin/workbench
ctlsim=$build/bin/ctlsim
base=/tmp
[[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm  # the library's flushes cost nothing there
dir=$(mktemp -d "$base/soak-shell-XXXXXX")
cd "$dir" || exit 1
tty_before=$( [[ -t 0 ]] && stty -g 2>/dev/null || echo none)

clean_pid=
fault_pid=
cleanup() {
  [[ -n $clean_pid ]] && kill "$clean_pid" 2>/dev/null
  [[ -n $fault_pid ]] && kill "$fault_pid" 2>/dev/null
  wait 2>/dev/null
  cd / && rm -rf "$dir"
}
trap cleanup EXIT

start_ctlsim() {  # LINK [FAULT OPTIONS...]: starts one, sets $started
  local link=$1
  shift
  rm -f "$link"
  "$ctlsim" --sample --quiet --link "$link" "$@" >/dev/null 2>&1 &
  started=$!
  for _ in $(seq 100); do [[ -e $link ]] && return 0; sleep 0.05; done
  echo "soak: ctlsim did not start" >&2
  exit 1
}
start_ctlsim "$dir/clean"
clean_pid=$started

faults=("--no-echo" "--one-blank" "--garble" "--silent" "--cut-listing 60" "--pause-listing 700"
  "--hangup-after 300")

n=0 bad=0 faulty=0
failure() {
  bad=$((bad + 1))
  ((bad <= 20)) && echo "soak: run $n ($*)" >&2
}

# One run: expected status ("0", or "fail" for 1 on a faulty line), then the command.
run() {
  local want=$1 out status
  shift
  n=$((n + 1))
  out=$(timeout 60 "$wb" "$@" 2>"$dir/err")
  status=$?
  if [[ $want == 0 && $status != 0 ]] || [[ $want == any && $status != 0 && $status != 1 ]]; then
    failure "workbench $* gave status $status: $(head -c 200 "$dir/err")"
  fi
  last_out=$out
}

rss_of() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
fds_of() { ls "/proc/$1/fd" | wc -l; }
files_here() { find "$dir" -maxdepth 1 -type f ! -name err ! -name 'prog*.txt' | wc -l; }
first_rss= first_fds= first_files= last_rss= last_fds= last_files=
sample() {
  last_rss=$(rss_of "$clean_pid") last_fds=$(fds_of "$clean_pid") last_files=$(files_here)
  if [[ -z $first_rss ]]; then first_rss=$last_rss first_fds=$last_fds first_files=$last_files; fi
}

cycle=0 next_sample=200
while ((n < runs)); do
  cycle=$((cycle + 1))
  k=$((cycle % 24))
  printf '1XE9 1XD9\r\n1A%d 1V5\r\n1XT\r\n' "$cycle" >"prog$k.txt"
  if ((cycle % 10 == 0)); then
    # A faulty line: the controller's commands fail or not, but say so; the library still works.
    fault=${faults[$(((cycle / 10) % ${#faults[@]}))]}
    # shellcheck disable=SC2086
    start_ctlsim "$dir/faulty" $fault
    fault_pid=$started
    port=(--com1 "$dir/faulty")
    want=any
    faulty=$((faulty + 5))
  else
    port=(--com1 "$dir/clean")
    want=0
  fi
  run "$want" check "${port[@]}"
  [[ $want == 0 && $last_out != "RS232c Port Checks Out Fine" ]] && failure "check said: $last_out"
  run "$want" download "prog$k.txt" "${port[@]}"
  run "$want" upload 1LIST "${port[@]}"
  [[ $want == 0 && $last_out != *"1A$cycle 1V5"* ]] && failure "the upload lacks the download"
  run "$want" upload --directory --product 730 "${port[@]}"
  [[ $want == 0 && $last_out != *$'\n9 '* && $last_out != "9 "* ]] && failure "no sequence 9 listed"
  n=$((n + 1))
  out=$(printf '1XDIR ' | timeout 60 "$wb" terminal "${port[@]}" 2>"$dir/err")
  status=$?
  if [[ $want == 0 && ($status != 0 || $out != *"*SEQ 009"*) ]] || ((status > 1)); then
    failure "terminal gave status $status"
  fi
  if [[ -n $fault_pid ]]; then
    kill "$fault_pid" 2>/dev/null
    wait "$fault_pid" 2>/dev/null
    fault_pid=
  fi
  run 0 library save "SOAK$k" "prog$k.txt" --replace
  run 0 library show "SOAK$k"
  [[ $last_out != "$(cat "prog$k.txt")" ]] && failure "library show gave another text"
  run 0 library list
  [[ $last_out != *"SOAK$k"* ]] && failure "library list lacks SOAK$k"
  ((cycle % 5 == 0)) && run 0 library delete "SOAK$k"
  if ((n >= next_sample)); then
    sample
    next_sample=$((next_sample + 100))
  fi
done
sample
tty_after=$( [[ -t 0 ]] && stty -g 2>/dev/null || echo none)
[[ $tty_before != "$tty_after" ]] && failure "the terminal was left changed"
kill -0 "$clean_pid" 2>/dev/null || failure "the clean controller died"
rss=$((last_rss - first_rss)) fds=$((last_fds - first_fds)) files=$((last_files - first_files))
echo "soak (subcommands): $n runs, $faulty faults injected, ctlsim rss $(printf %+d $rss) kB," \
  "fds $(printf %+d $fds), files $(printf %+d $files)"
((bad > 0)) && echo "soak (subcommands): $bad runs did not do what they should"
((bad == 0 && rss <= 1024 && fds <= 0 && files <= 0))
