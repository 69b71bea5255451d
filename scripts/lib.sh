# shellcheck shell=bash
# Sourced by the scripts: what every one of them would otherwise write again.
#   qm_at_exit COMMAND...   run COMMAND when the script ends, last added first
#   qm_start_xvfb [SCREEN] [LOG]
#                           an X server of the script's own; exports DISPLAY
#   step NAME COMMAND...    one step on the terminal, counted
#   check NAME COMMAND...   one quiet check, counted; its output is logged
#   qm_count PASSED FAILED  adds the counts a suite of its own reported
#   summary NAME            "NAME: N passed, M failed"; false if any failed

# Exit hooks run from one EXIT trap, so that a script and the functions
# here can each add theirs. A hook that fails does not stop the others, and
# the script's exit status stays its own. A signal ends the script through
# exit, so the hooks run then too.
QM_EXIT_HOOKS=()
qm_at_exit() {
  QM_EXIT_HOOKS+=("$(printf '%q ' "$@")")
}
qm_run_exit_hooks() {
  local i
  for ((i = ${#QM_EXIT_HOOKS[@]} - 1; i >= 0; i--)); do
    eval "${QM_EXIT_HOOKS[i]}" || true
  done
  QM_EXIT_HOOKS=()
}
trap qm_run_exit_hooks EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# qm_start_xvfb [SCREEN] [LOG]: starts Xvfb on a display no one else holds
# (the server picks the number itself and names it on a descriptor, so two
# scripts started at once cannot pick the same one), waits until it answers,
# exports DISPLAY and stops the server when the script ends. SCREEN is
# WIDTHxHEIGHTxDEPTH, 1024x768x24 unless given; the server's own output goes
# to LOG. The server's process id is in QM_XVFB_PID. -noreset: by default
# the server resets when its last client leaves, and drops a client that
# connects during the reset, so a program started right after another ended
# would now and then find no display.
QM_XVFB_PID=
qm_start_xvfb() {
  local screen=${1:-1024x768x24} log=${2:-/dev/null} numbers deadline=$((SECONDS + 15))
  numbers=$(mktemp) || return 1
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$numbers" >"$log" 2>&1 &
  QM_XVFB_PID=$!
  qm_at_exit qm_stop_xvfb
  until [ -s "$numbers" ]; do
    if ! kill -0 "$QM_XVFB_PID" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
      rm -f "$numbers"
      echo "Xvfb did not start; see $log" >&2
      qm_stop_xvfb
      return 1
    fi
    sleep 0.1
  done
  DISPLAY=:$(head -1 "$numbers")
  export DISPLAY
  rm -f "$numbers"
  until xdpyinfo >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then
      echo "Xvfb on $DISPLAY does not answer; see $log" >&2
      qm_stop_xvfb
      return 1
    fi
    sleep 0.1
  done
}
qm_stop_xvfb() {
  [ -n "$QM_XVFB_PID" ] || return 0
  kill "$QM_XVFB_PID" 2>/dev/null || true
  wait "$QM_XVFB_PID" 2>/dev/null || true
  QM_XVFB_PID=
}

QM_PASSED=0
QM_FAILED=0
qm_count() {
  QM_PASSED=$((QM_PASSED + $1))
  QM_FAILED=$((QM_FAILED + $2))
}

# step NAME COMMAND...: runs COMMAND with its output on the terminal,
# between "=== NAME" and, when it fails, "=== NAME FAILED".
step() {
  local name=$1
  shift
  echo "=== $name"
  if "$@"; then
    qm_count 1 0
  else
    echo "=== $name FAILED"
    qm_count 0 1
  fi
}

# check NAME COMMAND...: runs COMMAND with its output in a log of its own in
# QM_CHECK_LOGS (a temporary directory unless set), and prints "ok   NAME",
# or "FAIL NAME" and the first 40 lines of that log.
QM_CHECK_LOGS=${QM_CHECK_LOGS:-}
check() {
  local name=$1 log
  shift
  if [ -z "$QM_CHECK_LOGS" ]; then
    QM_CHECK_LOGS=$(mktemp -d)
    qm_at_exit rm -rf "$QM_CHECK_LOGS"
  fi
  log=$QM_CHECK_LOGS/$(printf '%s' "$name" | tr -c 'A-Za-z0-9' '-').log
  if "$@" >"$log" 2>&1; then
    qm_count 1 0
    echo "ok   $name"
  else
    qm_count 0 1
    echo "FAIL $name"
    sed 's/^/     /' "$log" | head -40
  fi
}

summary() {
  echo "$1: $QM_PASSED passed, $QM_FAILED failed"
  [ "$QM_FAILED" -eq 0 ]
}
