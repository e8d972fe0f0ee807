# Shared by the whole-program benchmarks: the program started as tools/run
# starts it, but with a private home and recording switched on, its CPU
# ticks, and the wait for the text of its frames once recording stops.
# shellcheck shell=bash

# Makes <home> the private home of a run of build <build> and writes the
# program's settings keyfile: recording on, and the further lines
# (key=value of com.tavex.lumentrac) that follow; recording-memory=false
# among them leaves recording off. Exports the environment the program sees,
# so what the caller starts next shares its home and settings.
bench_home() {
    local build=$1 home=$2
    shift 2
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    export XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime"
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    {
        printf '[com/tavex/lumentrac]\n'
        [ $# -eq 0 ] || printf '%s\n' "$@"
        printf '%s\n' "$@" | grep -q '^recording-memory=' || printf 'recording-memory=true\n'
    } > "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    export GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR="$build/schemas" QT_QPA_PLATFORM=xcb
    export QML2_IMPORT_PATH="$build/qml-imports"
}

# Starts the stand-in services of build <build> that its source tree <src>
# lists. Sets bench_standins.
bench_start_standins() {
    local build=$1 src=$2
    bench_standins=()
    local name executable args
    while read -r name executable args; do
        case "$name" in ''|'#'*) continue ;; esac
        # shellcheck disable=SC2086
        "$build/platform-bin/$executable" $args >/dev/null 2>&1 &
        bench_standins+=($!)
    done < "$src/tools/standin-services.txt"
}

# Waits, up to a minute, until the program's log <log> shows that it took
# its recording settings, the last step of its start.
bench_wait_for_recording() {
    for _ in $(seq 600); do grep -q 'setScreenshotInterval to' "$1" && break; sleep 0.1; done
}

# Starts the stand-in services and the program of build <build> (its source
# tree <src> lists the stand-ins) in the private home <home>, recording, and
# waits until the tracker has taken its interval. Further arguments are
# settings lines, as bench_home takes them. Sets bench_pid, bench_log and
# bench_standins.
bench_program_start() {
    local build=$1 src=$2 home=$3
    shift 3
    bench_home "$build" "$home" "$@"
    bench_start_standins "$build" "$src"
    bench_log="$home/program.log"
    "$build/shell/tavex-ai-lumentrac" > "$bench_log" 2>&1 &
    bench_pid=$!
    bench_wait_for_recording "$bench_log"
}

# Minimises the program's window, as a user who records in the background
# has it. On a busy machine the window may show late, or take the request
# before the window manager has mapped it: asks until it is hidden, for up
# to a minute. Sets bench_minimised to yes or no.
bench_minimise_program() {
    local pid=$1 wid
    bench_minimised=no
    for _ in $(seq 120); do
        wid=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Lumentrac$' 2>/dev/null | head -n 1 || true)
        if [ -n "$wid" ]; then
            xdotool windowminimize "$wid" 2>/dev/null || true
            sleep 0.5
            xprop -id "$wid" _NET_WM_STATE 2>/dev/null | grep -q HIDDEN && { bench_minimised=yes; return 0; }
        else
            sleep 0.5
        fi
    done
}

bench_cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# The share of one core, in per cent, that <ticks> of CPU are over <wall> seconds.
bench_cpu_share() { echo "scale=1; 100 * $1 / $(getconf CLK_TCK) / $2" | bc; }

# Records <pid>'s call graphs for <seconds> into <file>, in the background.
bench_perf_record() {
    perf record -q -g -F 199 -p "$1" -o "$3" -- sleep "$2" >/dev/null 2>&1 &
}

# With LUMENTRAC_BENCH_SMAPS=<dir>, saves <pid>'s smaps, smaps_rollup and
# thread count there as <label>.*, for accounting its memory by mapping.
bench_save_smaps() {
    local pid=$1 label=$2 dir=${LUMENTRAC_BENCH_SMAPS:-}
    [ -n "$dir" ] && kill -0 "$pid" 2>/dev/null || return 0
    mkdir -p "$dir"
    cp "/proc/$pid/smaps" "$dir/$label.smaps"
    cp "/proc/$pid/smaps_rollup" "$dir/$label.smaps_rollup"
    ls "/proc/$pid/task" | wc -l > "$dir/$label.threads"
}

# sqlite3 that waits out the program's write lock on the frame index.
bench_sql() { sqlite3 -cmd '.timeout 30000' "$@"; }

# Switches recording off and waits, up to <cap> seconds, until every frame of
# the frame index has its text. Sets bench_db (empty when no frame was filed)
# and bench_waited, the seconds it took.
bench_stop_and_wait_for_text() {
    local cap=$1
    GSETTINGS_BACKEND=keyfile gsettings set com.tavex.lumentrac recording-memory false
    bench_db=$(ls "$XDG_CACHE_HOME"/tavex-ai-lumentrac/traditional_database/*.db 2>/dev/null | head -n 1)
    bench_waited=0
    [ -n "$bench_db" ] || return 0
    for bench_waited in $(seq 0 "$cap"); do
        [ "$(bench_sql "$bench_db" "select count(*) from screenshots where ifnull(ocr_text, '') = ''")" = 0 ] && break
        sleep 1
    done
}

# Ends the program and its stand-ins.
bench_program_stop() {
    kill -TERM "$bench_pid" 2>/dev/null || true
    wait "$bench_pid" 2>/dev/null || true
    kill "${bench_standins[@]}" 2>/dev/null || true
}
