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

. "$(dirname "$0")/privatedesktop.sh"
private_desktop "$@"
marker="$dir/.scrolled"
rm -f "$marker"
xterm -maximized -fa "DejaVu Sans Mono" -fs 11 -e bash -c \
    "f=/usr/share/common-licenses/GPL-3; head -n 60 \$f; while [ ! -e '$dir/.go' ]; do sleep 0.1; done;
     sed -n 61,63p \$f; touch '$marker'; sleep 600" &
# Waits for the terminal's window, then for its text: the screen stops
# changing.
xdotool search --sync --onlyvisible --class xterm >/dev/null
grab_when_stable "$dir/terminal-1.png"
touch "$dir/.go"
for _ in $(seq 100); do [ -e "$marker" ] && break; sleep 0.1; done
sleep 0.5
grab "$dir/terminal-2.png"
rm -f "$dir/.go" "$marker"
echo "$dir/terminal-1.png $dir/terminal-2.png"
