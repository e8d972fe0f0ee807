#!/usr/bin/env bash
# The whole program recording a terminal, started as tools/run starts it, on
# a private 1920x1080 Xvfb desktop with openbox and the stand-in services, at
# the default capture interval, with the program's window minimised. Two
# terminals, each for a few minutes:
#   scroll: a long text that scrolls three lines every four seconds;
#   change: a screen of words that is replaced completely every three seconds.
# Each is run the new way and the old way (the vision stand-in recognising the
# whole frame with Tesseract's OpenMP teams), side by side in one run. Printed:
# the program's CPU share (user + system time over wall time) and peak RSS,
# the kept frames, and after recording stops, how many frames got text and,
# for the change terminal, how many hold the words their screen showed.
#
#   bench/shell/bench_recording.sh [seconds per run, default 150] [scroll|change|both] [new|old|both]
#
# With LUMENTRAC_BENCH_PERF=<prefix>, each run's measured span is also
# recorded by `perf record -g` into <prefix>-<terminal>-<way>.data. With
# LUMENTRAC_BENCH_LOG=<prefix>, the program's log is kept as
# <prefix>-<terminal>-<way>.log.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/shell/benchlib.sh
source "$src/bench/shell/benchlib.sh"
build=${LUMENTRAC_BUILD:-$src/build}
seconds=${1:-150}
terminals=${2:-both}
ways=${3:-both}
app="$build/shell/tavex-ai-lumentrac"
[ -x "$app" ] || { echo "build the tree first ($app)" >&2; exit 1; }

if [ -z "${LUMENTRAC_BENCH_IN_SESSION:-}" ]; then
    export LUMENTRAC_BENCH_IN_SESSION=1
    exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- "$0" "$@"
fi

openbox >/dev/null 2>&1 &
openbox_pid=$!
trap 'kill $openbox_pid 2>/dev/null || true' EXIT
sleep 1

words="alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu amber cobalt violet silver"
# Screen n of the change terminal: a header and 40 lines of words drawn from
# a generator seeded with n, so the check below can draw them again.
screen_words() {
    awk -v n="$1" -v words="$words" 'BEGIN { srand(n); c = split(words, w, " "); print "screen " n;
        for (l = 0; l < 40; l++) { line = ""; for (k = 0; k < 9; k++) line = line w[int(rand() * c) + 1] " "; print line } }'
}
export -f screen_words
export words

terminal_script() {
    case "$1" in
    scroll) echo 'f=/usr/share/common-licenses/GPL-3; n=$(wc -l < $f); head -n 60 $f; i=61;
                  while :; do sed -n "${i},$((i + 2))p" $f; i=$((i + 3)); [ $i -gt $n ] && i=1; sleep 4; done' ;;
    change) echo 'n=1; while :; do clear; screen_words $n; n=$((n + 1)); sleep 3; done' ;;
    esac
}

run() {
    local terminal=$1 way=$2
    local home
    home=$(mktemp -d /tmp/lumentrac-bench.XXXXXX)
    (
        [ "$way" = old ] && export LUMENTRAC_STANDIN_VISION_OLD_WAY=1
        bench_program_start "$build" "$src" "$home"
        pid=$bench_pid
        bench_minimise_program $pid
        # The terminal opens last and takes the focus: the program never
        # records its own window.
        xterm -maximized -fa "DejaVu Sans Mono" -fs 11 -e bash -c "$(terminal_script "$terminal")" &
        term=$!
        sleep 5
        start_ticks=$(bench_cpu_ticks $pid)
        start=$(date +%s.%N)
        if [ -n "${LUMENTRAC_BENCH_PERF:-}" ]; then
            bench_perf_record $pid "$seconds" "$LUMENTRAC_BENCH_PERF-$terminal-$way.data"
        fi
        sleep "$seconds"
        ticks=$(( $(bench_cpu_ticks $pid) - start_ticks ))
        wall=$(echo "$(date +%s.%N) - $start" | bc)
        rss=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
        bench_stop_and_wait_for_text 120
        db=$bench_db waited=$bench_waited
        kept=0 texts=0 holding=0
        if [ -n "$db" ]; then
            kept=$(bench_sql "$db" "select count(*) from screenshots")
            texts=$(bench_sql "$db" "select count(*) from screenshots where ifnull(ocr_text, '') <> ''")
            if [ "$terminal" = change ]; then
                while IFS= read -r text; do
                    n=$(grep -o 'screen [0-9]*' <<<"$text" | head -n 1 | awk '{ print $2 }')
                    [ -n "$n" ] || continue
                    shown=$(screen_words "$n" | tail -n +2 | tr ' ' '\n' | grep -c .)
                    found=$(screen_words "$n" | tail -n +2 | tr ' ' '\n' | grep . | awk -v t="$text" \
                        'BEGIN { m = split(t, r, /[^A-Za-z]+/); for (i = 1; i <= m; i++) seen[r[i]]++ }
                         { if (seen[$1] > 0) { seen[$1]--; f++ } } END { print f + 0 }')
                    [ $((found * 10)) -ge $((shown * 9)) ] && holding=$((holding + 1))
                done < <(bench_sql -newline $'\n' "$db" "select replace(ocr_text, char(10), ' ') from screenshots")
            fi
        fi
        kill $term 2>/dev/null || true
        bench_program_stop
        [ -n "${LUMENTRAC_BENCH_LOG:-}" ] && cp "$bench_log" "$LUMENTRAC_BENCH_LOG-$terminal-$way.log"
        share=$(bench_cpu_share "$ticks" "$wall")
        printf '%-7s %-4s %6s %% of a core over %4.0f s  peak RSS %5d MiB  kept %3d  with text %3d (all by %3d s after stop)' \
            "$terminal" "$way" "$share" "$wall" $((rss / 1024)) "$kept" "$texts" "$waited"
        [ "$terminal" = change ] && printf '  holding the shown words %3d' "$holding"
        [ "$bench_minimised" = yes ] || printf '  (the program window was not minimised)'
        printf '\n'
    )
    rm -rf "$home"
}

for terminal in scroll change; do
    [ "$terminals" = both ] || [ "$terminals" = "$terminal" ] || continue
    for way in new old; do
        [ "$ways" = both ] || [ "$ways" = "$way" ] || continue
        run "$terminal" "$way"
    done
done
