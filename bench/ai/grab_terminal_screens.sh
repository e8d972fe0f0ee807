#!/usr/bin/env bash
# Two screenshots of a maximised terminal on a private 1920x1080 Xvfb desktop,
# as the program records them (no pointer): a screen of licence text, and the
# same screen after three more lines scrolled in. For
#   bench_textrecognition --image <dir>/terminal-1.png --then <dir>/terminal-2.png
#
#   bench/ai/grab_terminal_screens.sh <dir>
set -euo pipefail
dir=${1:?usage: $0 <dir>}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

if [ -z "${LUMENTRAC_GRAB_IN_SESSION:-}" ]; then
    export LUMENTRAC_GRAB_IN_SESSION=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
# A terminal that opens before the window manager runs may stay unmapped.
sleep 1
grab() { ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 "$1"; }
marker="$dir/.scrolled"
rm -f "$marker"
xterm -maximized -fa "DejaVu Sans Mono" -fs 11 -e bash -c \
    "f=/usr/share/common-licenses/GPL-3; head -n 60 \$f; while [ ! -e '$dir/.go' ]; do sleep 0.1; done;
     sed -n 61,63p \$f; touch '$marker'; sleep 600" &
# Waits for the terminal's window, then for its text: the screen stops
# changing.
xdotool search --sync --onlyvisible --class xterm >/dev/null
previous=""
for _ in $(seq 100); do
    sleep 0.5
    grab "$dir/terminal-1.png"
    sum=$(md5sum < "$dir/terminal-1.png")
    [ "$sum" = "$previous" ] && break
    previous=$sum
done
touch "$dir/.go"
for _ in $(seq 100); do [ -e "$marker" ] && break; sleep 0.1; done
sleep 0.5
grab "$dir/terminal-2.png"
rm -f "$dir/.go" "$marker"
echo "$dir/terminal-1.png $dir/terminal-2.png"
