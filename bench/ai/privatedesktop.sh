# What the screen-grabbing scripts share; sourced, not run.
#
#   . privatedesktop.sh
#   private_desktop "$@"   # first thing: runs the script again inside Xvfb
#   grab_when_stable out.png

# Runs the calling script again on a private 1920x1080 Xvfb desktop with a
# window manager (so that windows can be maximised); returns at once when
# already there.
private_desktop() {
    if [ -z "${LUMENTRAC_GRAB_IN_SESSION:-}" ]; then
        export LUMENTRAC_GRAB_IN_SESSION=1
        exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$0" "$@"
    fi
    # openbox's title bars name the font "sans", whose height follows
    # fontconfig's default (the Noto fonts make it taller): named by family,
    # every window stands where it stood, with as many rows.
    local config
    config=$(mktemp --suffix=.xml)
    sed 's|<name>sans</name>|<name>DejaVu Sans</name>|' /etc/xdg/openbox/rc.xml > "$config"
    openbox --config-file "$config" >/dev/null 2>&1 &
    trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
    # A window that opens before the window manager runs may stay unmapped.
    sleep 1
    # Read at its start.
    rm -f "$config"
}

# The whole screen as the program records it: without the pointer.
grab() { ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size 1920x1080 -i "$DISPLAY" -frames:v 1 "$1"; }

# Grabs until two grabs half a second apart are the same: the screen has
# stopped changing.
grab_when_stable() {
    local previous="" sum
    for _ in $(seq 100); do
        sleep 0.5
        grab "$1"
        sum=$(md5sum < "$1")
        [ "$sum" = "$previous" ] && return 0
        previous=$sum
    done
    echo "the screen did not settle for $1" >&2
    return 1
}
