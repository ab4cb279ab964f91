#!/usr/bin/env bash
# workbench's bash completion, as bash calls it on Tab, in a scratch folder with a library, a
# file and fake serial adapters. Usage: completion_test.sh COMPLETION_FILE WORKBENCH
set -uo pipefail
completion=$1 workbench=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dev/serial/by-id" "$work/folder/sub" "$work/empty/sub"
touch "$work/empty/prog.txt"
touch "$work/dev/ttyUSB0" "$work/dev/ttyACM1" "$work/dev/ttyS0" \
  "$work/dev/serial/by-id/usb-Adapter_A1-if00-port0"
cd "$work/folder" || exit 1
printf 'A 1 \r\n' > prog.txt
"$workbench" library save BENCH prog.txt >/dev/null && "$workbench" library save "MY PROG" prog.txt >/dev/null || exit 1
# The program is found on PATH as a user's would be.
mkdir "$work/bin" && ln -s "$workbench" "$work/bin/workbench"
PATH="$work/bin:$PATH"
# shellcheck disable=SC1090
source "$completion"
_workbench_dev=$work/dev
failed=0 passed=0

# The words offered for a command line; a trailing blank starts a new, empty word.
offered() {
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _workbench 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

# expect LINE WORDS [FOLDER]: LINE<Tab> offers WORDS, typed in FOLDER (default: the library's).
expect() {
  local got
  got=$(cd "${3:-.}" && offered "$1")
  if [[ $got == "$2" ]]; then
    passed=$((passed + 1))
  else
    echo "FAIL: '$1<Tab>' offers '$got', expected '$2'"
    failed=$((failed + 1))
  fi
}

d=$work/dev
expect "workbench do" "download"
expect "workbench " "check download library ports terminal upload verify"
expect "workbench library " "check delete export import list pack save show"
expect "workbench library c" "check"
expect "workbench --p" ""
expect "workbench --d" "--demo"
expect "workbench /M" "/MONO"
expect "workbench --demo " "--com1 --com2 --demo --help --keys --version /BW /CGA /MONO"
expect "workbench upload --product " "730 other qv tandem vt wt"
expect "workbench check --port " "1 2"
expect "workbench check --baud 96" "9600"
expect "workbench upload --al" "--all-sequences"
expect "workbench library check --rep" "--repair"
expect "workbench library save BENCH prog.txt --re" "--replace"
expect "workbench library --rep" "--repair --replace"
expect "workbench library pack --w" "--wait"
expect "workbench library export out --" "--address --baud --com1 --com2 --data-bits --help --lf --parity --port --product --stop-bits --utf8 --wait"
expect "workbench terminal --" "--address --baud --com1 --com2 --data-bits --help --hex --log --parity --port --product --reconnect --stop-bits --timestamps"
expect "workbench terminal --log pr" "prog.txt"
expect "workbench library --wait " ""
expect "workbench --com1 $d/tty" "$d/ttyACM1 $d/ttyS0 $d/ttyUSB0"
expect "workbench --com1 " "$d/serial/by-id/usb-Adapter_A1-if00-port0 $d/ttyACM1 $d/ttyUSB0 prog.txt sub" "$work/empty"
expect "workbench check --com2 $d/serial/by-id/u" "$d/serial/by-id/usb-Adapter_A1-if00-port0"
expect "workbench check --com2 pr" "prog.txt"
expect "workbench --com1 = pr" "prog.txt"
expect "workbench download pr" "prog.txt"
expect "workbench download prog.txt " ""
expect "workbench upload -o pr" "prog.txt"
expect "workbench upload --product 730 -o pr" "prog.txt"
expect "workbench library show " 'BENCH MY\ PROG'
expect "workbench library delete M" 'MY\ PROG'
expect "workbench library save NEW pr" "prog.txt"
expect "workbench library --wait 3 save NEW pr" "prog.txt"
expect "workbench upload 1LI" ""

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
