# Sourced by the shell benchmarks that run the whole program: a private home
# with the program's settings, the stand-in services, and the wait for the
# program to take its recording settings. Expects $src (the source tree) and
# $build (the build tree).

# Makes $1 the home of the run and writes the program's settings, one
# "key=value" of com.tavex.lumentrac per further argument.
program_home() {
    local home=$1
    shift
    export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache"
    export XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/runtime"
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    { echo '[com/tavex/lumentrac]'; printf '%s\n' "$@"; } > "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    export GSETTINGS_BACKEND=keyfile GSETTINGS_SCHEMA_DIR="$build/schemas" QT_QPA_PLATFORM=xcb
    export QML2_IMPORT_PATH="$build/qml-imports"
}

# Starts the desktop's stand-in services; their pids go into the array standins.
start_standins() {
    standins=()
    local name executable args
    while read -r name executable args; do
        case "$name" in ''|'#'*) continue ;; esac
        # shellcheck disable=SC2086
        "$build/platform-bin/$executable" $args >/dev/null 2>&1 &
        standins+=($!)
    done < "$src/tools/standin-services.txt"
}

# Waits (up to a minute) until the program's log shows it took its recording
# settings, the last step of its start.
wait_for_recording() {
    for _ in $(seq 600); do grep -q 'setScreenshotInterval to' "$1" && break; sleep 0.1; done
}
