# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by ./run-example and ./run-tests: each step's output goes to one log file, the screen
# gets a line per step. A failed step shows the last lines of the log and where the log is.
#
#   steps_begin LOG      start the log (the folder is made)
#   step WHAT CMD...     run CMD into the log; prints "WHAT: done (N s)" or fails the script
#   step_tail [LINES]    the last LINES (default 30) lines of the log, indented

steps_begin() {
  steps_log=$1
  mkdir -p "$(dirname "$steps_log")"
  : >"$steps_log"
}

step_tail() {
  echo "--- the last ${1:-30} lines of $steps_log ---"
  tail -n "${1:-30}" "$steps_log" | sed 's/^/  /'
}

step() {
  local what=$1 start=$SECONDS
  shift
  echo "== $what" >>"$steps_log"
  if "$@" >>"$steps_log" 2>&1; then
    echo "$what: done ($((SECONDS - start)) s)"
  else
    echo "$what: FAILED ($((SECONDS - start)) s)"
    step_tail 30
    exit 1
  fi
}
