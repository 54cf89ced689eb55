# The whole product in the test browser, as `scripts/demo` shows it and the CTest e2e_product
# checks it: the test host serves the demo session (tools/demo/demo_session.steps), the test
# browser loads libkmctrl.so with a page for the run and is driven stage by stage, each stage
# awaiting the lines that say it is done (every wait bounded), then a second page asks the
# version object. Sourced by bash; the caller sets
#   product_build    the build folder (its src/libkmctrl.so and tools/embedhost/embedhost)
#   product_out      the folder for the screenshots (01-connecting.png ... 06-version.png)
#   product_work     a private folder (mode 700) for the page, the session id and the logs
#   product_display  the X display
# calls product_run, and calls product_cleanup from its exit trap (it stops, by process id,
# everything the run started). The session id lives only in product_work: no line of the
# browser, the library or the host holds it, and the run fails if one does.

product_pids=()
product_fds=()
product_failed=
# The test host runs on the Python that KM_PYTHON names, else on the system's (the one
# scripts/install-deps installs), else on the first in PATH.
product_python=${KM_PYTHON:-python3}
[ -n "${KM_PYTHON:-}" ] || [ ! -x /usr/bin/python3 ] || product_python=/usr/bin/python3

# Stages that wait for pieces of the product not yet built: "number|what it waits for".
# They are skipped with that message; the rest of the run does not depend on them. None
# waits now; the list stays for a stage that a change of the product puts on hold.
product_waiting_stages=()

product_stage_waits() {
  local entry
  for entry in "${product_waiting_stages[@]}"; do
    [ "${entry%%|*}" = "$1" ] && return 0
  done
  return 1
}

product_skip_stage() {
  local entry
  for entry in "${product_waiting_stages[@]}"; do
    if [ "${entry%%|*}" = "$1" ]; then
      echo "stage $1 ($2): skipped, it waits for ${entry#*|}"
    fi
  done
}

product_fail() {
  echo "e2e: $*" >&2
  product_failed=1
  return 1
}

product_stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

product_cleanup() {
  local pid fd
  for fd in "${product_fds[@]}"; do
    eval "exec $fd>&-" 2>/dev/null || true
  done
  product_fds=()
  for pid in "${product_pids[@]}"; do
    product_stop "$pid"
  done
  product_pids=()
}

# Starts an X server of the run's own (1280 x 1024, as the suites' own) and sets
# product_display, or fails.
product_start_xvfb() {
  local display_file="$product_work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  product_pids+=($!)
  local _
  for _ in $(seq 1 300); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { product_fail "Xvfb did not start"; return 1; }
  product_display=":$(head -n1 "$display_file")"
}

# Waits up to $4 seconds until file $1 holds more than $3 lines matching the extended
# expression $2; ends early when one of the processes named after them is gone.
product_await_more() {
  local file=$1 pattern=$2 count=$3 seconds=$4 pid _
  shift 4
  for _ in $(seq 1 $((seconds * 10))); do
    [ "$(grep -Ec -- "$pattern" "$file" 2>/dev/null)" -gt "$count" ] && return 0
    for pid in "$@"; do
      if ! kill -0 "$pid" 2>/dev/null; then
        [ "$(grep -Ec -- "$pattern" "$file" 2>/dev/null)" -gt "$count" ]
        return
      fi
    done
    sleep 0.1
  done
  return 1
}

# Waits up to $3 seconds until file $1 holds a line matching the extended expression $2.
product_await_line() {
  local file=$1 pattern=$2 seconds=$3
  shift 3
  product_await_more "$file" "$pattern" 0 "$seconds" "$@"
}

# The host's last lines, for a failure's message (not its certificate).
product_host_tail() {
  grep -v '^TESTHOST CERT ' "$product_work/host.log" | tail -n "${1:-20}" >&2
}

# The test host: the demo session script on a free loopback port, TLS with a certificate of
# its own; sets product_port and product_cert.
product_start_host() {
  local steps="$product_work/demo_session.steps" log="$product_work/host.log"
  # The host's own picture of its last frame, the reference of the picture checks.
  sed -e "s|@HOST_PNG@|$product_work/host.png|" -e '/^#/d' tools/demo/demo_session.steps >"$steps"
  if product_stage_waits 4; then
    # No one would show the message box: the host neither sends it nor waits for an answer.
    sed -i -e '/^EXPECT RCTL 301 /d' -e '/^MSGBOX /d' -e '/^EXPECT RCTL 314/d' "$steps"
  fi
  "$product_python" tools/testhost/main.py --bind 127.0.0.1 --port 0 --lifetime 300 --rate 0 \
    --session-id-file "$product_work/session-id" --session-script "$steps" >"$log" 2>&1 </dev/null &
  product_host_pid=$!
  product_pids+=($product_host_pid)
  product_await_line "$log" '^TESTHOST CERT ' 60 "$product_host_pid" || {
    product_host_tail
    product_fail "the test host did not start"
    return 1
  }
  product_port=$(awk '/^TESTHOST LISTENING /{print $4; exit}' "$log")
  product_cert=$(awk '/^TESTHOST CERT /{print $3; exit}' "$log")
}

# Starts the test browser on page $1, driven through a pipe; its lines go to $2.
product_start_browser() {
  local page=$1 log=$2 input="$product_work/browser.in.$RANDOM"
  mkfifo "$input"
  exec {product_browser_fd}<>"$input"
  product_fds+=("$product_browser_fd")
  HOME="$product_work/home" DISPLAY="$product_display" G_DEBUG=fatal-criticals \
    "$product_build/tools/embedhost/embedhost" --plugin "$product_build/src/libkmctrl.so" --page "$page" \
    <"$input" >"$log" 2>&1 &
  product_browser_pid=$!
  product_pids+=($product_browser_pid)
  product_browser_log=$log
}

product_browser() {
  echo "$*" >&"$product_browser_fd"
}

# Runs the browser's commands, then waits up to $1 seconds for a new line that the last one
# prints ($2, an extended expression).
product_browser_until() {
  local seconds=$1 pattern=$2 before command
  shift 2
  before=$(grep -Ec -- "$pattern" "$product_browser_log" 2>/dev/null || true)
  for command in "$@"; do
    product_browser "$command"
  done
  product_await_more "$product_browser_log" "$pattern" "${before:-0}" "$seconds" "$product_browser_pid" || {
    tail -20 "$product_browser_log" >&2
    product_fail "the test browser did not say /$pattern/ within $seconds s"
    return 1
  }
}

# Waits for the browser to end after quit; checks its end: the instance destroyed, the
# module shut down, nothing of the browser left, no call off its main thread, exit 0.
product_end_browser() {
  product_browser "quit"
  local code=0
  product_await_line "$product_browser_log" '^EMBEDHOST EXIT ' 60 "$product_browser_pid" || true
  wait "$product_browser_pid" 2>/dev/null || code=$?
  local log=$product_browser_log
  grep -q '^EMBEDHOST NPP_Destroy -> 0' "$log" || product_fail "$1: no NPP_Destroy"
  grep -q '^EMBEDHOST NP_Shutdown -> 0' "$log" || product_fail "$1: no NP_Shutdown"
  grep -q '^EMBEDHOST LEFT allocations 0 objects 0 preferences 0 strings 0$' "$log" ||
    product_fail "$1: the browser was left with: $(grep '^EMBEDHOST LEFT' "$log")"
  ! grep -q 'OFF-THREAD' "$log" || product_fail "$1: a browser call off its main thread"
  ! grep -Eq 'CRITICAL|ERROR: (Address|Leak)Sanitizer|runtime error:' "$log" ||
    product_fail "$1: a critical or a sanitizer report (see the browser's log)"
  [ "$code" -eq 0 ] || { tail -30 "$log" >&2; product_fail "$1: the test browser exited $code"; }
}

# Where the canvas is: "X Y W H" from the controller's last layout line.
product_canvas_rect() {
  grep -o 'the canvas at ([0-9]*, [0-9]*), [0-9]* x [0-9]*' "$product_work/home/.zelvaro/kmctrl.log" | tail -n1 |
    sed -E 's/the canvas at \(([0-9]+), ([0-9]+)\), ([0-9]+) x ([0-9]+)/\1 \2 \3 \4/'
}

# Snapshots into $1 until the picture (the host's 800 x 600 screen at 100 percent, centred on
# the canvas) equals the host's last frame; fails after 50 snapshots.
product_snapshot_picture() {
  local shot=$1 rect x y w h crop differing=
  rect=$(product_canvas_rect)
  [ -n "$rect" ] || { product_fail "no layout of the canvas in kmctrl.log"; return 1; }
  read -r x y w h <<<"$rect"
  product_picture_x=$((x + (w - 800 + 1) / 2))
  product_picture_y=$((y + (h - 600 + 1) / 2))
  crop="800x600+$product_picture_x+$product_picture_y"
  local _
  for _ in $(seq 1 50); do
    product_browser_until 30 "^EMBEDHOST SNAPSHOT $shot\$" "snapshot $shot" || return 1
    differing=$(compare -metric AE "$shot[$crop]" "$product_work/host.png" null: 2>&1 || true)
    [ "$differing" = "0" ] && break
    sleep 0.2
  done
  product_picture_differing=$differing
  [ "$differing" = "0" ] || {
    product_fail "the picture at $crop differs from the host's last frame in $differing pixels"
    return 1
  }
}

# The toolbar's band lies across the plug-in area above the canvas: the canvas starts below
# it and the band's rows show the bar (more than one colour), not the canvas's margin.
product_check_band() {
  local x y w h colours
  read -r x y w h <<<"$(product_canvas_rect)"
  if [ "$x" -ne 0 ] || [ "$y" -lt 20 ] || [ "$((y + h))" -ne "$product_area_height" ]; then
    product_fail "the canvas at ($x, $y), $w x $h is not below a toolbar band in the 1024 x $product_area_height area"
    return 1
  fi
  colours=$(convert "$1[1024x$y+0+0]" -format %k info:)
  [ "$colours" -gt 1 ] || { product_fail "the band above the canvas is one colour"; return 1; }
  product_band_height=$y
}

# The last placement that the log gives for a window, from its line "$1 at (x, y) W x H; ID
# (x, y) w x h ..." in the plug-in area's coordinates: "x y w h" of the window, or with $2 of
# that control; nothing before the window showed.
product_placement() {
  local line
  line=$(grep -o "$1 at .*" "$product_work/home/.zelvaro/kmctrl.log" | tail -n1)
  [ -n "$line" ] || return 0
  if [ -z "${2:-}" ]; then
    echo "$line" | sed -E 's/^[^(]*\((-?[0-9]+), (-?[0-9]+)\) ([0-9]+) x ([0-9]+);.*/\1 \2 \3 \4/'
  else
    echo "$line" | grep -oE " $2 \(-?[0-9]+, -?[0-9]+\) [0-9]+ x [0-9]+" |
      sed -E 's/^ [^ ]+ \((-?[0-9]+), (-?[0-9]+)\) ([0-9]+) x ([0-9]+)/\1 \2 \3 \4/'
  fi
}

# The connecting dialog on page $1 (or its control $2).
product_dialog_box() {
  product_placement "the connecting dialog: page $1" "${2:-}"
}

# Window $1 at ($2, $3), $4 x $5 lies inside the plug-in area.
product_check_inside() {
  if [ "$2" -lt 0 ] || [ "$3" -lt 0 ] || [ "$(($2 + $4))" -gt 1024 ] || [ "$(($3 + $5))" -gt "$product_area_height" ]; then
    product_fail "$1 at ($2, $3), $4 x $5 does not lie inside the 1024 x $product_area_height plug-in area"
    return 1
  fi
}

# Waits up to 60 s for the dialog's page $1 placed in the area; fails otherwise.
product_await_dialog_page() {
  local box _
  for _ in $(seq 1 600); do
    box=$(product_dialog_box "$1")
    if [ -n "$box" ] && [ "${box%% *}" -ge 0 ]; then
      return 0
    fi
    kill -0 "$product_browser_pid" 2>/dev/null || break
    sleep 0.1
  done
  product_fail "the connecting dialog's page $1 did not show"
  return 1
}

# Clicks control $2 of the dialog's page $1 at its centre.
product_click_dialog() {
  local x y w h
  read -r x y w h <<<"$(product_dialog_box "$1" "$2")"
  [ -n "$h" ] || { product_fail "the dialog's page $1 has no control $2"; return 1; }
  product_browser_until 30 "^EMBEDHOST CLICK $((x + w / 2)) $((y + h / 2))\$" "click $((x + w / 2)) $((y + h / 2))"
}

product_stage_connecting() {
  if product_stage_waits 1; then
    product_skip_stage 1 "the options page"
    return 0
  fi
  # The options page (nothing stored in the fresh HOME, printing asked for), inside the area.
  product_await_dialog_page 0 || return 1
  local x y w h
  read -r x y w h <<<"$(product_dialog_box 0)"
  product_check_inside "the dialog" "$x" "$y" "$w" "$h" || return 1
  product_browser_until 30 "^EMBEDHOST SNAPSHOT $product_out/01-connecting.png\$" "wait 300" \
    "snapshot $product_out/01-connecting.png" || return 1
  # Proceed (OK), the progress page, then Continue on the ready page.
  product_click_dialog 0 97 && product_await_dialog_page 1 && product_await_dialog_page 2 &&
    product_click_dialog 2 98 || return 1
  echo "stage 1 (connecting): the options page at ($x, $y), $w x $h inside the area, proceeded; the ready page continued"
}

product_stage_connected() {
  local host_log="$product_work/host.log"
  local pids=("$product_host_pid" "$product_browser_pid")
  product_await_line "$host_log" '^TESTHOST SESSION [0-9]+ sid=match$' 60 "${pids[@]}" ||
    { product_host_tail; tail -5 "$product_browser_log" >&2; product_fail "no session with a matching session id"; return 1; }
  # Every frame sent: the host has written its own picture.
  product_await_line "$host_log" '^TESTHOST DESKTOP [0-9]+ ok ' 120 "${pids[@]}" ||
    { product_host_tail; product_fail "the host's desktop was not served"; return 1; }
  product_browser_until 90 '^EMBEDHOST (STATUS|AWAIT TIMEOUT)' "await the canvas takes input 60" "status" ||
    return 1
  grep -q '^EMBEDHOST AWAIT TIMEOUT' "$product_browser_log" && {
    product_fail "the canvas never took input"
    return 1
  }
  product_snapshot_picture "$product_out/02-connected.png" || return 1
  product_check_band "$product_out/02-connected.png" || return 1
  # The user's pointer comes from the status line below the plug-in area into the picture
  # (the canvas takes the keyboard when the pointer enters it), types a key and clicks.
  local cx=$((product_picture_x + 400)) cy=$((product_picture_y + 300))
  product_key_x=$cx product_key_y=$cy
  product_browser_until 30 "^EMBEDHOST MOVED $cx $cy\$" "move 10 $((product_area_height + 5))" "move $cx $cy" ||
    return 1
  product_browser_until 30 "^EMBEDHOST TYPED 1$" "type a" || return 1
  product_browser_until 30 "^EMBEDHOST CLICK $cx $cy\$" "click $cx $cy" || return 1
  product_await_line "$host_log" '^TESTHOST KEY [0-9]+ 0 41 ' 30 "${pids[@]}" ||
    { product_host_tail; product_fail "the typed key did not reach the host"; return 1; }
  echo "stage 2 (connected): the toolbar's band of $product_band_height above the canvas, the picture equals" \
    "the host's last frame; a key and a click reached the host"
}

# Clicks the centre of control $2 of the window whose placement line starts with $1; the
# screen's coordinates less the plug-in area's origin ($3 $4, default 0 0) for windows placed on
# the screen.
product_click_placed() {
  local x y w h
  read -r x y w h <<<"$(product_placement "$1" "$2")"
  [ -n "$h" ] || { product_fail "$1 has no control $2 in the log"; return 1; }
  local cx=$((x + w / 2 - ${3:-0})) cy=$((y + h / 2 - ${4:-0}))
  product_browser_until 30 "^EMBEDHOST CLICK $cx $cy\$" "click $cx $cy"
}

# Waits up to $2 seconds for a new line of kmctrl.log matching $1 (after $3 such lines).
product_await_log() {
  product_await_more "$product_work/home/.zelvaro/kmctrl.log" "$1" "$3" "$2" "$product_browser_pid"
}

product_stage_fullscreen() {
  if product_stage_waits 3; then
    product_skip_stage 3 "Ctrl-Alt-Del and full screen from the toolbar"
    return 0
  fi
  local log="$product_work/home/.zelvaro/kmctrl.log" shot="$product_out/03-fullscreen.png" layouts
  # Full screen covers the display's own screen, whatever its size (the run's own X server
  # has 1280 x 1024; a user's display may have any other).
  local sw sh
  read -r sw sh <<<"$(xwininfo -display "$product_display" -root |
    awk '/^ *Width:/{w=$NF} /^ *Height:/{h=$NF} END{print w, h}')"
  # Ctrl-Alt-Del from the toolbar's quick link.
  product_click_placed "the toolbar:" 29 || return 1
  product_await_line "$product_work/host.log" '^TESTHOST SPECIAL [0-9]+ 1$' 30 "$product_host_pid" \
    "$product_browser_pid" || { product_host_tail; product_fail "Ctrl-Alt-Del did not reach the host"; return 1; }
  # Full screen: the canvas over the whole screen, the full-screen toolbar at the top.
  layouts=$(grep -c "the canvas at (0, 0), $sw x $sh" "$log" || true)
  product_click_placed "the toolbar:" 32 || return 1
  product_await_log "the canvas at \\(0, 0\\), $sw x $sh" 30 "$layouts" ||
    { product_fail "full screen did not lay the canvas over the $sw x $sh screen"; return 1; }
  # The full-screen toolbar floats at the top of the screen: the pointer on its nubbin (the
  # top centre) brings it in if it slid away.
  local origin
  origin=$(xwininfo -display "$product_display" -id "$(awk '/^EMBEDHOST SOCKET /{print $3; exit}' "$product_browser_log")" |
    awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}')
  local ox oy
  read -r ox oy <<<"$origin"
  product_browser_until 30 "^EMBEDHOST MOVED " "move $((sw / 2 - ox)) $((2 - oy))" || return 1
  local x y w h _
  for _ in $(seq 1 300); do
    read -r x y w h <<<"$(product_placement "the toolbar:")"
    [ "${y:-1}" -eq 0 ] && [ "${w:-0}" -eq "$sw" ] && break
    sleep 0.1
  done
  [ "${y:-1}" -eq 0 ] && [ "${w:-0}" -eq "$sw" ] ||
    { product_fail "no full-screen toolbar across the top of the screen"; return 1; }
  local attempt differing=
  for attempt in $(seq 1 50); do
    product_browser_until 30 "^EMBEDHOST SNAPSHOT $shot\$" "wait 300" "screenshot $shot" || return 1
    differing=$(compare -metric AE "$shot[800x600+$(((sw - 800) / 2))+$(((sh - 600) / 2))]" "$product_work/host.png" null: 2>&1 || true)
    [ "$differing" = "0" ] && break
  done
  [ "$differing" = "0" ] ||
    { product_fail "in full screen the picture differs from the host's last frame in $differing pixels"; return 1; }
  [ "$(convert "$shot[${sw}x${h}+0+0]" -format %k info:)" -gt 1 ] ||
    { product_fail "the full-screen toolbar's band is one colour"; return 1; }
  # Back: the full-screen toolbar's own button (placed on the screen).
  layouts=$(grep -c "the canvas at (0, $product_band_height), 1024 x $((product_area_height - product_band_height))" "$log" || true)
  product_click_placed "the toolbar:" 32 $origin || return 1
  product_await_log "the canvas at \\(0, $product_band_height\\), 1024 x $((product_area_height - product_band_height))" \
    30 "$layouts" || { product_fail "the canvas did not come back below the band"; return 1; }
  # A second key, typed once the pointer came back into the picture (the host's question,
  # open since the first key, waits in the area).
  product_browser_until 30 "^EMBEDHOST MOVED $product_key_x $product_key_y\$" \
    "move 10 $((product_area_height + 5))" "move $product_key_x $product_key_y" || return 1
  product_browser_until 30 "^EMBEDHOST TYPED 1$" "type b" || return 1
  product_await_line "$product_work/host.log" '^TESTHOST KEY [0-9]+ 0 42 ' 30 "$product_host_pid" \
    "$product_browser_pid" || { product_host_tail; product_fail "the key after full screen did not reach the host"; return 1; }
  echo "stage 3 (full screen): Ctrl-Alt-Del reached the host; the canvas over the $sw x $sh screen with the" \
    "picture centred and the toolbar at the top; back below the band, a second key reached the host"
}

# The host's open message box (or its button $1).
product_message_box() {
  product_placement "the message window:" "${1:-}"
}

product_stage_notification() {
  if product_stage_waits 4; then
    product_skip_stage 4 "the host's message box"
    return 0
  fi
  local x y w h shot="$product_out/04-notification.png" _
  for _ in $(seq 1 600); do
    [ -n "$(product_message_box)" ] && break
    kill -0 "$product_browser_pid" 2>/dev/null || break
    sleep 0.1
  done
  read -r x y w h <<<"$(product_message_box)"
  [ -n "$h" ] || { product_fail "the host's message box did not show"; return 1; }
  product_check_inside "the message window" "$x" "$y" "$w" "$h" || return 1
  product_browser_until 30 "^EMBEDHOST SNAPSHOT $shot\$" "wait 300" "snapshot $shot" || return 1
  [ "$(convert "$shot[${w}x$h+$x+$y]" -format %k info:)" -gt 2 ] ||
    { product_fail "the message window's region shows no content"; return 1; }
  # Yes, the box's first button (value 6).
  local bx by bw bh
  read -r bx by bw bh <<<"$(product_message_box 122)"
  [ -n "$bh" ] || { product_fail "the message window has no button 122"; return 1; }
  product_browser_until 30 "^EMBEDHOST CLICK " "click $((bx + bw / 2)) $((by + bh / 2))" || return 1
  product_await_line "$product_work/host.log" '^TESTHOST MSGBOXANSWER [0-9]+ 7 6$' 30 "$product_host_pid" \
    "$product_browser_pid" || { product_host_tail; product_fail "the host got no answer Yes to its box"; return 1; }
  echo "stage 4 (notification): the host's box at ($x, $y), $w x $h inside the area, answered Yes"
}

product_stage_closed() {
  if ! product_stage_waits 5; then
    # The toolbar's end button, then Yes in the question box (placed over the plug-in area).
    local before
    before=$(grep -c 'the question box: at ' "$product_work/home/.zelvaro/kmctrl.log" || true)
    product_click_placed "the toolbar:" 5 || return 1
    product_await_log 'the question box: at ' 30 "$before" ||
      { product_fail "the end-of-session question did not show"; return 1; }
    product_click_placed "the question box:" yes || return 1
    product_await_line "$product_browser_log" '^EMBEDHOST NAVIGATE _top /main.html$' 30 "$product_browser_pid" ||
      { product_fail "the page did not go to /main.html"; return 1; }
    product_await_line "$product_browser_log" '^EMBEDHOST PLUG REMOVED$' 30 "$product_browser_pid" ||
      product_fail "the plug-in's window stayed in the plug-in area"
    product_browser_until 30 '^EMBEDHOST STATUS ' "status" || return 1
    grep -q '^EMBEDHOST STATUS Left for /main.html$' "$product_browser_log" ||
      product_fail "the status line does not read /main.html: $(grep '^EMBEDHOST STATUS' "$product_browser_log" | tail -n1)"
    product_browser_until 30 "^EMBEDHOST SNAPSHOT $product_out/05-closed.png\$" "snapshot $product_out/05-closed.png" ||
      return 1
    echo "stage 5 (closed): the end button and Yes; the page went to /main.html, the plug-in's window is gone"
    return 0
  fi
  if product_stage_waits 5; then
    product_skip_stage 5 "the end of the session from the toolbar"
    # The page goes as a browser closes it: the instance destroyed, its window out of the
    # plug-in area, its session ended.
    product_browser_until 60 '^EMBEDHOST NPP_Destroy ' "destroy" || return 1
    product_await_line "$product_browser_log" '^EMBEDHOST PLUG REMOVED$' 30 "$product_browser_pid" ||
      product_fail "the plug-in's window stayed in the plug-in area"
    product_await_line "$product_work/host.log" '^TESTHOST CLOSED ' 60 "$product_host_pid" ||
      product_fail "the session did not end with the page"
    return 0
  fi
}

product_stage_version() {
  local page="$product_work/version.page" shot="$product_out/06-version.png"
  cat >"$page" <<EOF
mime application/x-vornhex-kmversion
url https://127.0.0.1/demo/version.html
size 400 60
EOF
  product_start_browser "$page" "$product_work/version-browser.log"
  product_browser_until 30 '^EMBEDHOST GET updateNeeded ' "set reqVersion 1.0.0.388" "get updateNeeded" || return 1
  product_browser_until 30 "^EMBEDHOST SNAPSHOT $shot\$" "snapshot $shot" || return 1
  product_browser_until 30 '^EMBEDHOST STATUS ' "status" || return 1
  grep -q '^EMBEDHOST GET updateNeeded -> 1 string "1"$' "$product_browser_log" ||
    product_fail "the version object did not answer \"1\": $(grep '^EMBEDHOST GET' "$product_browser_log")"
  grep -q '^EMBEDHOST STATUS updateNeeded string "1"$' "$product_browser_log" ||
    product_fail "the status line does not show the answer"
  product_end_browser "the version page"
  echo "stage 6 (version): reqVersion 1.0.0.388 -> updateNeeded \"1\""
}

# File $1 holds lines matching the extended expressions after it, in that order.
product_check_order() {
  local file=$1 line=0 pattern found
  shift
  for pattern in "$@"; do
    found=$(tail -n "+$((line + 1))" "$file" | grep -nE -m1 -- "$pattern" | cut -d: -f1)
    [ -n "$found" ] || { product_fail "$(basename "$file") lacks /$pattern/ in order"; return 1; }
    line=$((line + found))
  done
}

# The host's lines hold these events in this order.
product_check_host_order() {
  local expected=('^TESTHOST SESSION [0-9]+ sid=match$' '^TESTHOST KEY [0-9]+ 1 41 ' '^TESTHOST MOUSE [0-9]+ 400 300 1 1 ')
  product_stage_waits 3 || expected+=('^TESTHOST SPECIAL [0-9]+ 1$')
  product_stage_waits 4 || expected+=('^TESTHOST MSGBOXANSWER [0-9]+ 7 6$')
  product_stage_waits 5 || expected+=('^TESTHOST SPECIAL [0-9]+ 20$')
  product_check_order "$product_work/host.log" "${expected[@]}"
}

# No line the run wrote holds the session id.
product_check_secret() {
  local sid file
  sid=$(cat "$product_work/session-id")
  for file in "$product_work"/*.log "$product_work/home/.zelvaro/kmctrl.log" "$product_out"/*; do
    [ -f "$file" ] || continue
    if grep -qF -- "$sid" "$file"; then
      product_fail "the session id is in $(basename "$file")"
    fi
  done
}

product_run() {
  mkdir -p "$product_out" "$product_work/home/.zelvaro"
  chmod 700 "$product_work"
  # The library's log, read by the browser's awaits and the checks; in the private folder.
  : >"$product_work/home/.zelvaro/enable_log"
  rm -f "$product_out"/0[1-6]-*.png
  (umask 077 && echo "demo-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" >"$product_work/session-id")
  product_start_host || return 1

  local page="$product_work/remote.page"
  product_area_height=700
  (
    umask 077
    cat >"$page" <<EOF
mime application/x-vornhex-kmremotecontrol
url https://127.0.0.1/demo/remote.html
size 1024 $product_area_height
param sslok 1
param commv 4
param SessionID $(cat "$product_work/session-id")
param bughost 127.0.0.1
param bugport $product_port
param kmcert $product_cert
param machine DEMO-PC
param printing 1
EOF
  )
  product_start_browser "$page" "$product_work/browser.log"
  product_browser_until 30 '^EMBEDHOST PLUG ADDED ' || return 1

  product_stage_connecting &&
    product_stage_connected &&
    product_stage_fullscreen &&
    product_stage_notification &&
    product_stage_closed || return 1
  product_end_browser "the remote-control page"
  product_stage_waits 5 || product_check_order "$product_browser_log" '^EMBEDHOST NPN GetURL /main.html _top$' \
    '^EMBEDHOST NPP_Destroy -> 0$' '^EMBEDHOST NP_Shutdown -> 0$'
  product_check_host_order
  product_stage_version
  product_check_secret
  [ -z "$product_failed" ]
}

# The summary: the host's figures and the screenshots written.
product_summary() {
  local desktop
  desktop=$(grep -m1 '^TESTHOST DESKTOP ' "$product_work/host.log" || true)
  echo "host's desktop: $(echo "$desktop" | grep -oE 'frames=[0-9]+ bytes=[0-9]+ seconds=[0-9.]+')"
  # The canvas logs, when it goes, the host frames its paints showed (host at --rate 0).
  local painted
  painted=$(grep -oE 'canvas painted [0-9]+ host frames in [0-9]+ paints, [0-9]+ ms' \
    "$product_work/home/.zelvaro/kmctrl.log" | tail -n1 || true)
  if [ -n "$painted" ]; then
    echo "$painted" | awk '{ ms = ($9 > 0 ? $9 : 1); printf "painted: %d host frames in %d paints, %.0f frames/s\n", $3, $7, $3 * 1000 / ms }'
  else
    echo "painted: no count in kmctrl.log"
  fi
  echo "picture below the band against the host's last frame: ${product_picture_differing:-?} pixels differ"
  local shot
  for shot in 01-connecting 02-connected 03-fullscreen 04-notification 05-closed 06-version; do
    if [ -f "$product_out/$shot.png" ]; then
      echo "screenshot: $(cd "$product_out" && pwd)/$shot.png"
    else
      echo "screenshot: $shot.png not taken (its stage waits)"
    fi
  done
}
