#!/usr/bin/env bash
# A real serial terminal on ctlsim's device: picocom, in a tmux pane, sees the echo of what
# is typed and the replies to XDIR, XU and VAR.
# Usage: e2e_picocom.sh PATH/TO/ctlsim
set -euo pipefail
ctlsim=$1
for tool in tmux picocom; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is not installed (scripts/deps.sh)"; exit 1; }
done

work=$(mktemp -d)
sock="ctlsim-e2e-$$"
dev="$work/controller"
sim_pid=
cleanup() {
  tmux -L "$sock" kill-server 2>/dev/null || true
  [[ -n $sim_pid ]] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$ctlsim" --sample --quiet --link "$dev" >"$work/path" &
sim_pid=$!
for _ in $(seq 50); do [[ -L $dev ]] && break; sleep 0.1; done
[[ -L $dev ]] || { echo "e2e: ctlsim did not make $dev"; exit 1; }

tmux -L "$sock" new-session -d -x 100 -y 40 "picocom -b 9600 $dev"
screen() { tmux -L "$sock" capture-pane -p; }
# Waits until the pane shows the text (fixed string), or fails after 10 s.
expect() {
  for _ in $(seq 100); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "e2e: the terminal never showed: $1"
  echo "---- screen ----"; screen; echo "----------------"
  exit 1
}
type_text() { tmux -L "$sock" send-keys -l -- "$1"; }

expect "Terminal ready"
type_text "1XDIR "
expect "1XDIR"                     # picocom echoes nothing itself: this is the controller's echo
expect "*SEQ 001 SIZE 00044"
expect "*SEQ 007 SIZE 00027"
type_text "1XU2 "
expect '*1IF(IN1_1) 1D5000 1G 1NIF 1DTXT"READY_TO_RUN" 1XT'
type_text "1VAR1 "
expect "*+00000012.500"
type_text "2VAR1 "                 # another unit's address: echoed, not answered
expect "2VAR1"
sleep 0.3
if [[ $(screen | grep -cF -- "*+00000012.500") != 1 ]]; then
  echo "e2e: address 2 was answered"; screen; exit 1
fi
tmux -L "$sock" send-keys C-a C-x
echo "e2e: picocom saw the echo and the replies to XDIR, XU and VAR"
