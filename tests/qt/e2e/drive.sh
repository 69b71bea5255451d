# Sourced: drives the real quillmere on an X display with xdotool, as a person
# would, for the end-to-end test, the screenshots and the window's figures.
# Needs DISPLAY; QM_QT_BIN names the program. Every wait has a deadline.

QM_PID=
QM_WIN=

qm_now_ms() { date +%s%3N; }

# qm_wait_until MS COMMAND...: true once COMMAND succeeds, false after MS.
qm_wait_until() {
  local limit=$(($(qm_now_ms) + $1))
  shift
  until "$@"; do
    [ "$(qm_now_ms)" -ge "$limit" ] && return 1
    sleep 0.05
  done
}

# The visible windows of the program whose title is exactly $1.
qm_windows_named() { xdotool search --all --onlyvisible --pid "$QM_PID" --name "^$1\$" 2>/dev/null; }
qm_window_named() { qm_windows_named "$1" | head -1; }
qm_has_window_named() { [ -n "$(qm_window_named "$1")" ]; }
qm_lacks_window_named() { [ -z "$(qm_window_named "$1")" ]; }
# The message boxes are captioned with the program's name too: any window
# of that name but the main one.
qm_box() { qm_windows_named Quillmere | grep -vx "$QM_WIN" | head -1; }
qm_has_box() { [ -n "$(qm_box)" ]; }
# Any visible window of the program's but the main one, whatever its name:
# a popup menu, a box.
qm_has_other_window() {
  xdotool search --all --onlyvisible --pid "$QM_PID" --name '' 2>/dev/null | grep -qvx "$QM_WIN"
}
qm_lacks_box() { [ -z "$(qm_box)" ]; }

qm_running() { [ -n "$QM_PID" ] && kill -0 "$QM_PID" 2>/dev/null; }
qm_ended() { ! qm_running; }

# qm_start DIR LOG [LAUNCHER...]: starts the program in DIR (where the
# picker opens), through LAUNCHER if given (nohup), with the arguments in
# the array QM_ARGS if set, and waits for its window. It speaks Japanese,
# its own texts, which the cases look for, unless QM_LOCALE names another
# locale.
QM_ARGS=()
qm_start() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && LC_ALL=${QM_LOCALE:-ja_JP.UTF-8} exec "$@" "$QM_QT_BIN" "${QM_ARGS[@]}") >>"$log" 2>&1 &
  QM_PID=$!
  QM_WIN=
  qm_wait_until 10000 qm_has_window_named Quillmere || return 1
  QM_WIN=$(qm_window_named Quillmere)
  qm_focus "$QM_WIN"
}

# Waits for the program to end by itself; its exit status is in QM_STATUS.
qm_wait_end() {
  qm_wait_until "${1:-5000}" qm_ended || return 1
  wait "$QM_PID"
  QM_STATUS=$?
  QM_PID=
  return 0
}

qm_window_shown() { xwininfo -id "$QM_WIN" 2>/dev/null | grep -q 'Map State: IsViewable'; }

# qm_wait_end_after_window MS: after the window was asked to close, waits
# (10 s at most) for it to leave the screen, then gives the process MS
# milliseconds from then to end by itself; its exit status is in QM_STATUS
# and how long it took in QM_LINGER_MS. The window is looked for without a
# pause, so that the time counts from its going, not from a poll after.
qm_wait_end_after_window() {
  local limit=$(($(qm_now_ms) + 10000)) gone
  while qm_window_shown; do
    [ "$(qm_now_ms)" -ge "$limit" ] && { echo "the window is still shown" >&2; return 1; }
  done
  gone=$(qm_now_ms)
  limit=$((gone + $1))
  while qm_running; do
    [ "$(qm_now_ms)" -ge "$limit" ] && { QM_LINGER_MS=$(($(qm_now_ms) - gone)); return 1; }
    sleep 0.005
  done
  QM_LINGER_MS=$(($(qm_now_ms) - gone))
  wait "$QM_PID"
  QM_STATUS=$?
  QM_PID=
  return 0
}

# Ends the program if it is still there (after a failed case).
qm_kill() {
  if qm_running; then kill "$QM_PID" 2>/dev/null; qm_wait_until 3000 qm_ended || kill -9 "$QM_PID" 2>/dev/null; fi
  [ -n "$QM_PID" ] && wait "$QM_PID" 2>/dev/null
  QM_PID=
}

# Keyboard input goes to the focused window; without a window manager
# nobody else gives it the focus.
qm_focus() {
  if [ -n "${QM_WM:-}" ]; then xdotool windowactivate --sync "$1" 2>/dev/null || true; fi
  xdotool windowfocus --sync "$1"
}

# The window's geometry as WIDTH and HEIGHT, and its place as X and Y.
qm_geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

# qm_click WINDOW FX FY [BUTTON]: a click at the fractions FX, FY of the
# window's width and height (in per cent).
qm_click() {
  local WIDTH HEIGHT X Y WINDOW SCREEN
  qm_geometry "$1"
  xdotool mousemove --window "$1" --sync $((WIDTH * $2 / 100)) $((HEIGHT * $3 / 100)) click "${4:-1}"
}

# qm_click_at WINDOW X Y [BUTTON]: a click X, Y pixels into the window; a
# negative X counts from its right edge.
qm_click_at() {
  # shellcheck disable=SC2034 # HEIGHT, X, Y, WINDOW and SCREEN: set by qm_geometry too
  local WIDTH HEIGHT X Y WINDOW SCREEN x=$2
  qm_geometry "$1"
  [ "$x" -lt 0 ] && x=$((WIDTH + x))
  xdotool mousemove --window "$1" --sync "$x" "$3" click "${4:-1}"
}

# The main window's controls, placed as the layout places them at the
# default font, in pixels from the window's top, which the status line and
# a notice below them never move: each "....." button at the right end of
# its field's row, "&Exit" below them on the right.
QM_TARGET_ROW=36
QM_RESULT_ROW=82
QM_EXIT_ROW=116
qm_click_browse_target() { qm_click_at "$QM_WIN" -39 "$QM_TARGET_ROW"; }
qm_click_browse_result() { qm_click_at "$QM_WIN" -39 "$QM_RESULT_ROW"; }
qm_click_exit() { qm_click_at "$QM_WIN" -51 "$QM_EXIT_ROW"; }

# qm_pick PATH: answers the open picker with PATH in its "Directory:" field
# and Return, as a person would. A path that is not all ASCII is pasted:
# xdotool types such characters by remapping a spare key, and the first of
# them sometimes arrives before the program has read the new key map. The
# clipboard is offered until the picker has gone, so the paste never finds
# it taken back.
qm_pick() {
  qm_wait_until 10000 qm_has_window_named 'Chose Directory\.\.\.' || return 1
  local picker closed=0
  picker=$(qm_window_named 'Chose Directory\.\.\.')
  qm_focus "$picker"
  if LC_ALL=C grep -q '^[ -~]*$' <<<"$1"; then
    xdotool type --delay 8 "$1"
  else
    qm_offer_clipboard "$1" || return 1
    xdotool key ctrl+v
  fi
  xdotool key Return
  qm_wait_until 5000 qm_lacks_window_named 'Chose Directory\.\.\.' || closed=1
  qm_take_back_clipboard
  return $closed
}

# qm_offer_clipboard TEXT: puts TEXT on the clipboard and waits until
# another program reads it there; qm_take_back_clipboard ends the offer.
QM_CLIPBOARD_OWNER=
qm_offer_clipboard() {
  qm_take_back_clipboard
  printf '%s' "$1" | xclip -quiet -selection clipboard -i >/dev/null 2>&1 &
  QM_CLIPBOARD_OWNER=$!
  qm_wait_until 3000 qm_clipboard_is "$1" || {
    qm_take_back_clipboard
    return 1
  }
}
qm_take_back_clipboard() {
  [ -n "$QM_CLIPBOARD_OWNER" ] || return 0
  kill "$QM_CLIPBOARD_OWNER" 2>/dev/null
  wait "$QM_CLIPBOARD_OWNER" 2>/dev/null
  QM_CLIPBOARD_OWNER=
}

# The target by the keyboard, from the first focus on "&Exit": Tab, Tab
# reaches its "....."; Space presses it.
qm_choose_target_by_keys() {
  qm_focus "$QM_WIN"
  xdotool key Tab Tab space
  qm_pick "$1"
}

# A click that comes while the window is still taking back its input from
# a picker just closed is lost now and then; one that opens no picker
# within 3 s is given again, once.
qm_choose_result_by_click() {
  qm_focus "$QM_WIN"
  qm_click_browse_result
  if ! qm_wait_until 3000 qm_has_window_named 'Chose Directory\.\.\.'; then
    qm_focus "$QM_WIN"
    qm_click_browse_result
  fi
  qm_pick "$1"
}

# The text of the clipboard, as another program sees it.
qm_clipboard() { timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null; }
qm_clipboard_is() { [ "$(qm_clipboard)" = "$1" ]; }
qm_clipboard_is_not() { [ "$(qm_clipboard)" != "$1" ]; }

# qm_field_holds ROW TEXT: clicks the field on the row ROW pixels from the
# window's top, 40 pixels in, and copies its text as a person would
# (Ctrl+A, Ctrl+C): true when it is TEXT. The clipboard first holds a mark, read back before any key
# goes, so that an earlier copy is never taken for this one. A click that
# comes while the window is still taking back its input from a picker just
# closed is lost now and then, and its keys go to another control: while
# the mark stays, the click and the keys are given again, three times at
# most.
qm_field_holds() {
  local mark="(nothing copied by $$)" try
  if qm_offer_clipboard "$mark"; then
    for try in 1 2 3; do
      qm_focus "$QM_WIN"
      qm_click_at "$QM_WIN" 40 "$1"
      xdotool key ctrl+a ctrl+c
      qm_wait_until 2000 qm_clipboard_is_not "$mark" && break
      echo "    copy $try of the field at $1 px left the clipboard as it was" >&2
    done
  fi
  qm_take_back_clipboard
  qm_clipboard_is "$2"
}

# qm_status_text: prints the status line's text as the window shows it,
# copied out of it as a person would: a click on it, Ctrl+A, Ctrl+C. Its
# lines are the window's lines. The status line lies along the window's
# bottom, below "&Exit" (and above a notice, while one shows: not while
# this is used). As qm_field_holds, with a mark on the clipboard first.
qm_status_text() {
  # shellcheck disable=SC2034 # X, Y, WINDOW and SCREEN: set by qm_geometry too
  local mark="(nothing copied by $$)" try WIDTH HEIGHT X Y WINDOW SCREEN
  qm_offer_clipboard "$mark" || return 1
  for try in 1 2 3; do
    qm_focus "$QM_WIN"
    qm_geometry "$QM_WIN"
    xdotool mousemove --window "$QM_WIN" --sync $((WIDTH / 2)) $((HEIGHT - 12)) click 1
    xdotool key ctrl+a ctrl+c
    qm_wait_until 2000 qm_clipboard_is_not "$mark" && break
    echo "    copy $try of the status line left the clipboard as it was" >&2
  done
  qm_take_back_clipboard
  qm_clipboard
}

# qm_right_margin_is_clear: true when the window's rightmost columns, inside
# its layout's margin, are all of one colour: no text runs into its edge.
qm_right_margin_is_clear() {
  # shellcheck disable=SC2034 # X, Y, WINDOW and SCREEN: set by qm_geometry too
  local colours WIDTH HEIGHT X Y WINDOW SCREEN
  qm_geometry "$QM_WIN"
  colours=$(import -window "$QM_WIN" png:- 2>/dev/null |
    convert - -crop "4x${HEIGHT}+$((WIDTH - 4))+0" +repage -format '%k' info: 2>/dev/null)
  [ "$colours" = 1 ]
}
