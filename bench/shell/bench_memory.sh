#!/usr/bin/env bash
# Resident memory of the whole program while it records, across segment
# writes. The program is started as bench_recording.sh starts it (as tools/run
# does), on a private 1920x1080 Xvfb desktop with openbox and the stand-in
# services, at the 1 s capture interval, its window minimised, recording a
# maximised terminal whose screen of words is replaced every second, so a
# 100-frame segment is written every two minutes or so.
#
# Printed every few seconds: VmRSS and the peak so far (VmHWM). For each
# segment write (seen as the segment's ".part.mp4" file existing in the day
# directory; the finished ".mp4" appearing counts too): the level just before
# it, the highest level while it ran, and the level a few seconds after it,
# that is what it left behind. Beside the level just before, the peak is also
# set against the highest level of the 15 s before the write: the capture's
# own cycle rises and falls every second, and the write spans a dozen of
# them, so its peak meets the top of one (that level is taken from this
# script's samples, which may miss the top the program's high-water mark
# records during the write). At the end: the steady level (median outside
# writes), the peak, and the growth per hour fitted over the samples outside
# writes after the first write, extrapolated from the run's length.
#
#   bench/shell/bench_memory.sh [--writes N] [--seconds S] [--every S] [--vs <other build dir>]
#
#   --writes N   stop a few seconds after the N-th segment write (default 3)
#   --seconds S  record at least S seconds, whatever the writes (for growth)
#   --every S    seconds between printed levels (default 5)
#   --vs DIR     also run the build in DIR at the same time, each on its own
#                Xvfb and session bus, and print both summaries side by side
#
# LUMENTRAC_BUILD picks this side's build (default <source>/build). With
# LUMENTRAC_BENCH_SMAPS=<dir>, each run's /proc/<pid>/smaps, smaps_rollup and
# thread count are saved there just before the program is stopped. With
# LUMENTRAC_BENCH_WRAPPER="heaptrack -o <file>" (or another command that runs
# the program as its child), the program is started through it.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
self="$src/bench/shell/$(basename "$0")"

if [ "${1:-}" = --session ]; then
    mode=session
    build=$2 label=$3 writes=$4 seconds=$5 every=$6 out=$7
else
    mode=main
    build=${LUMENTRAC_BUILD:-$src/build}
    writes=3 seconds=0 every=5 vs=
    while [ $# -gt 0 ]; do
        case "$1" in
        --writes) writes=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --every) every=$2; shift 2 ;;
        --vs) vs=$2; shift 2 ;;
        *) echo "usage: $0 [--writes N] [--seconds S] [--every S] [--vs <other build dir>]" >&2; exit 2 ;;
        esac
    done
fi

app_of() { echo "$1/shell/tavex-ai-lumentrac"; }

if [ $mode = main ]; then
    builds=("$build")
    labels=(this)
    if [ -n "$vs" ]; then
        builds+=("$(cd "$vs" && pwd)")
        labels+=(vs)
    fi
    for b in "${builds[@]}"; do
        [ -x "$(app_of "$b")" ] || { echo "build the tree first ($(app_of "$b"))" >&2; exit 1; }
    done
    results=$(mktemp -d /tmp/lumentrac-benchmem.XXXXXX)
    pids=()
    for i in "${!builds[@]}"; do
        echo "${labels[$i]}: ${builds[$i]}"
        xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" dbus-run-session -- \
            "$self" --session "${builds[$i]}" "${labels[$i]}" "$writes" "$seconds" "$every" "$results/${labels[$i]}" &
        pids+=($!)
        # xvfb-run -a picks the first free display; the second one must see
        # the first one's lock file.
        sleep 3
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=1; done
    echo
    echo "summary (MiB)"
    for label in "${labels[@]}"; do
        [ -f "$results/$label/summary" ] && sed "s/^/$label  /" "$results/$label/summary"
    done
    rm -rf "$results"
    exit $status
fi

# One run, inside its own Xvfb and session bus.
# shellcheck source=bench/shell/benchlib.sh
source "$src/bench/shell/benchlib.sh"
app=$(app_of "$build")
mkdir -p "$out"
openbox >/dev/null 2>&1 &
openbox_pid=$!
home=$(mktemp -d /tmp/lumentrac-benchmem-home.XXXXXX)
pid= term= bench_standins=()
cleanup() {
    [ -n "$term" ] && kill "$term" 2>/dev/null
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null; wait "${wrapper:-$pid}" 2>/dev/null; fi
    [ ${#bench_standins[@]} -eq 0 ] || kill "${bench_standins[@]}" 2>/dev/null
    kill "$openbox_pid" 2>/dev/null
    rm -rf "$home"
}
trap cleanup EXIT
sleep 1

bench_home "$build" "$home" recording-memory=true 'screenshot-interval=uint32 1'
bench_start_standins "$build" "$src"
log="$out/program.log"
# shellcheck disable=SC2086
${LUMENTRAC_BENCH_WRAPPER:-} "$app" > "$log" 2>&1 &
pid=$!
if [ -n "${LUMENTRAC_BENCH_WRAPPER:-}" ]; then
    # The wrapper starts the program as its child: follow the program.
    wrapper=$pid
    for _ in $(seq 100); do
        for candidate in $(pgrep -P "$wrapper"; pgrep -f -- "$app"); do
            [ "$(readlink "/proc/$candidate/exe" 2>/dev/null)" = "$(readlink -f "$app")" ] && pid=$candidate
        done
        [ "$pid" != "$wrapper" ] && break
        sleep 0.1
    done
fi
bench_wait_for_recording "$log"
bench_minimise_program "$pid"
[ "$bench_minimised" = yes ] || echo "the program window was not minimised" >&2

words="alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa quebec romeo sierra tango uniform victor whiskey xray yankee zulu amber cobalt violet silver"
export words
# A new screen of 40 lines of words every second; the terminal opens last and
# takes the focus, so the program never records its own window.
xterm -maximized -fa "DejaVu Sans Mono" -fs 11 -e bash -c \
    'n=1; while :; do clear; awk -v n=$n -v words="$words" "BEGIN { srand(n); c = split(words, w, \" \"); print \"screen \" n;
        for (l = 0; l < 40; l++) { line = \"\"; for (k = 0; k < 9; k++) line = line w[int(rand() * c) + 1] \" \"; print line } }";
        n=$((n + 1)); sleep 1; done' &
term=$!

shots="$XDG_CACHE_HOME/tavex-ai-lumentrac/screenshots"
status_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$pid/status" 2>/dev/null; }
mib() { echo $(( ${1:-0} / 1024 )); }

samples="$out/samples" # seconds rss_kib hwm_kib writing
: > "$samples"
start=$(date +%s.%N)
written=0 writing=0 before=0 peak=0 ended_at= last_print=-1000 mp4s=0
echo "$label: recording; a line every $every s (MiB)"
while kill -0 "$pid" 2>/dev/null; do
    now=$(echo "$(date +%s.%N) - $start" | bc)
    rss=$(status_kib VmRSS) hwm=$(status_kib VmHWM)
    [ -n "$rss" ] || break
    parts=0 count=0
    if [ -d "$shots" ]; then
        parts=$(find "$shots" -name '*.part.mp4' | wc -l)
        count=$(find "$shots" -name '*.mp4' ! -name '*.part.mp4' ! -name '*.pending.mp4' | wc -l)
    fi
    if [ "$parts" -gt 0 ] || [ "$count" -gt "$mp4s" ]; then
        if [ $writing = 0 ]; then
            writing=1 before=$last_rss peak=$rss hwm_before=$last_hwm write_start=$now
            before_top=$(awk -v from="$(echo "$now - 15" | bc)" '$1 >= from && $4 == 0 && $2 > top { top = $2 }
                END { print top + 0 }' "$samples")
            [ "$before_top" -lt "$before" ] && before_top=$before
        fi
        [ "$rss" -gt "$peak" ] && peak=$rss
    fi
    if [ $writing = 1 ] && [ "$parts" -eq 0 ]; then
        # The write is over: its peak is the highest sample or, when the
        # program's high-water mark rose meanwhile, that mark.
        [ "$hwm" -gt "$hwm_before" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
        writing=0 written=$((written + 1)) ended_at=$now mp4s=$count
        took=$(echo "$now - $write_start" | bc)
        pending_after=1
    fi
    if [ -n "${pending_after:-}" ] && [ "$(echo "$now - $ended_at >= 5" | bc)" = 1 ]; then
        pending_after=
        line=$(printf 'write %d: before %4d  peak %4d (+%3d; +%3d over the top of the 15 s before)  5 s after %4d (left %+4d)  took %4.1f s' \
            "$written" "$(mib "$before")" "$(mib "$peak")" $(( $(mib "$peak") - $(mib "$before") )) \
            $(( $(mib "$peak") - $(mib "$before_top") )) "$(mib "$rss")" $(( $(mib "$rss") - $(mib "$before") )) "$took")
        echo "$label: $line"
        echo "$line" >> "$out/writes"
    fi
    echo "$now $rss $hwm $writing" >> "$samples"
    if [ "$(echo "$now - $last_print >= $every" | bc)" = 1 ]; then
        printf '%s: %6.0f s  VmRSS %4d  VmHWM %4d%s\n' "$label" "$now" "$(mib "$rss")" "$(mib "$hwm")" \
            "$([ $writing = 1 ] && echo '  (segment write)')"
        last_print=$now
    fi
    last_rss=$rss last_hwm=$hwm
    if [ $writing = 0 ] && [ -z "${pending_after:-}" ] && [ "$written" -ge "$writes" ] \
        && [ "$(echo "$now >= $seconds" | bc)" = 1 ]; then
        break
    fi
    sleep 0.2
done

bench_save_smaps "$pid" "$label"
kept=0
db=$(ls "$XDG_CACHE_HOME"/tavex-ai-lumentrac/traditional_database/*.db 2>/dev/null | head -n 1)
[ -n "$db" ] && kept=$(bench_sql "$db" "select count(*) from screenshots")

# Steady: the median outside writes after the first minute. Growth: a least
# squares line through the samples outside writes after the first write has
# left its level (5 s after it), in MiB per hour.
first_after=$(awk 'NR > 1 && prev == 1 && $4 == 0 { print $1 + 5; exit } { prev = $4 }' "$samples")
steady=$(awk '$1 >= 60 && $4 == 0 { print $2 }' "$samples" | sort -n | awk '{ v[NR] = $1 } END { if (NR) print int(v[int((NR + 1) / 2)] / 1024); else print 0 }')
growth=$(awk -v from="${first_after:-1e18}" '$1 >= from && $4 == 0 { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
    END { if (n < 10 || sxx * n == sx * sx) { print "n/a"; exit }
          printf "%+.1f", (n * sxy - sx * sy) / (n * sxx - sx * sx) * 3600 / 1024 }' "$samples")
span=$(awk -v from="${first_after:-1e18}" '$1 >= from { if (!s) s = $1; e = $1 } END { printf "%.0f", e - s }' "$samples")
end_rss=$(tail -n 1 "$samples" | awk '{ print int($2 / 1024) }')
peak_all=$(tail -n 1 "$samples" | awk '{ print int($3 / 1024) }')
{
    printf 'steady %4d  peak %4d  at end %4d  over %4.0f s, %d kept frames, %d segment writes\n' \
        "$steady" "$peak_all" "$end_rss" "$(tail -n 1 "$samples" | awk '{ print $1 }')" "$kept" "$written"
    [ -f "$out/writes" ] && cat "$out/writes"
    printf 'growth after the first write: %s MiB/h (fitted over %s s, extrapolated to an hour)\n' "$growth" "$span"
} > "$out/summary"
sed "s/^/$label: /" "$out/summary"
