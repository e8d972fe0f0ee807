#!/usr/bin/env bash
# A workday for the whole program, started as tools/run starts it, each build
# on its own private 1920x1080 Xvfb desktop with openbox and its own session
# bus, both at the same time: chromium with four long pages of our own (English
# prose, a table, code with identifiers_with_underscores, Chinese prose), one
# per window, scrolled a page every four seconds and switched every 40 s; an
# xterm paging `man bash`; an xterm running `top`; the focus moving between
# them every 30 to 60 s; the program's own window minimised. The pages and the
# schedule (fixed steps at fixed seconds) are the same for both desktops, so
# both see the same screens.
#
# Printed for each build: the program's CPU share over the schedule (user +
# system time over wall time), its resident memory sampled every 10 s (median)
# and its peak (VmHWM), the kept frames, how long their text took after
# recording stopped and how many never got it, frames filed under another
# application than the one in front, and for each page the share of its
# distinct words (for the Chinese page its characters) found in the text of
# the frames taken while it was in front, and in any frame. A frame taken
# within a second of a change of window is counted for no page.
#
#   bench/shell/bench_workday.sh [--minutes N] [--interval S] [--vs <other build dir>] [--perf <prefix>]
#
# The build measured is LUMENTRAC_BUILD or this tree's build/ ("new"); --vs
# runs another build beside it ("today"). --interval sets the program's
# capture interval (its own default otherwise). --perf records the new build's
# program over the schedule with `perf record -g` into <prefix>-new.data.
# With LUMENTRAC_BENCH_SMAPS=<dir>, each program's smaps at the end of the
# schedule are saved there as <dir>/new.smaps and today.smaps.
# With LUMENTRAC_BENCH_KEEP=1 the pages, each frame's text and the programs'
# logs are left in the work directory it names at the end.
set -euo pipefail
export LC_ALL=C.UTF-8

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
src=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=bench/shell/benchlib.sh
source "$src/bench/shell/benchlib.sh"

pages="prose table code chinese"
scroll_every=4
page_every=40
text_cap=600

usage() {
    echo "usage: $0 [--minutes N] [--interval S] [--vs <other build dir>] [--perf <prefix>]" >&2
    exit "$1"
}

# The source tree a build directory was configured from: its list of
# stand-ins is the one that build's binaries go with.
source_of() {
    local home
    home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt" 2>/dev/null)
    if [ -n "$home" ] && [ -f "$home/tools/standin-services.txt" ]; then echo "$home"; else echo "$src"; fi
}

# A page's text: paragraphs separated by empty lines, drawn from fixed word
# lists by a generator with a fixed seed, so every run shows the same pages.
page_text() {
    case "$1" in
    prose) awk 'BEGIN { srand(11)
        c = split("the a of and to in that it was for on are with as his they at be this from have or one had by word but not what all were when we there can an your which their said if do will each about how up out them then she many some so these would other into has more her two like him see time could no make than first been its who now people my made over did down only way find use may water long little very after words called just where most know get through back much before go good new write our used me man too any day same right look think also around another came come work three must because does part even place well such here take why things help put years different away again off went old number great tell men say small every found still between name should home big give air line set own under read last never us left end along while might next sound below saw something thought both few those always looked show large often together asked house world going want school important until form food keep children feet land side without boy once animals life enough took sometimes four head above kind began almost live page got earth need far hand high year mother light parts country father let night following picture being study second eyes soon times story boys since white days ever paper hard near sentence better best across during today others however sure means knew try told young miles sun ways thing whole hear example heard several change answer room sea against top turned learn point city play toward five using himself usually", w, " ")
        for (p = 0; p < 150; p++) {
            par = (p + 1) "."
            for (s = 0; s < 4 + int(rand() * 4); s++) {
                n = 6 + int(rand() * 11); sen = ""
                for (k = 0; k < n; k++) sen = sen (k ? " " : "") w[int(rand() * c) + 1]
                par = par " " toupper(substr(sen, 1, 1)) substr(sen, 2) "."
            }
            print par; print ""
        } }' ;;
    table) awk 'BEGIN { srand(12)
        nf = split("Amber Basil Cedar Dahlia Elmer Fennel Garnet Hazel Irving Jasper Kestrel Linden Maple Nolan Oriel Pippin Quill Rowan Sorrel Tamsin Ulric Verity Wilder Yarrow Zinnia", first, " ")
        nl = split("Ashdown Brightwater Coldharbour Dunmore Eastwick Fairholme Greystone Hartfield Ironbridge Kingsley Longmead Marlowe Northcott Oakridge Pemberton Redfern Stanmore Thornbury Underhill Westbrook", last, " ")
        nd = split("accounting engineering logistics marketing purchasing research support training warehouse", dept, " ")
        nc = split("Aberdeen Bristol Cambridge Dundee Exeter Glasgow Hereford Lincoln Norwich Oxford Plymouth Salisbury Truro Winchester York", city, " ")
        ns = split("active pending closed suspended review", status, " ")
        print "Number\tName\tDepartment\tCity\tStatus\tAmount\tDate"
        for (r = 1; r <= 1000; r++)
            printf "%d\t%s %s\t%s\t%s\t%s\t%d.%02d\t2026-%02d-%02d\n", 1000 + r, first[int(rand() * nf) + 1], last[int(rand() * nl) + 1],
                dept[int(rand() * nd) + 1], city[int(rand() * nc) + 1], status[int(rand() * ns) + 1],
                int(rand() * 80000) + 10000, int(rand() * 100), int(rand() * 12) + 1, int(rand() * 28) + 1 }' ;;
    code) awk 'BEGIN { srand(13)
        ni = split("frame_buffer byte_count read_frame_header check_input_length max_line_width result_code report_parse_error total_bytes_read update_cache_entry next_index_value segment_writer open_segment_file close_segment_file first_row_offset last_row_offset pixel_format scan_line_width decode_next_block encode_frame_data release_buffer_pool thread_pool_size queue_depth_limit parse_config_value config_file_path default_time_zone window_title_text active_window_id capture_interval_ms screen_area_rect sqlite_statement bind_text_value step_result_code vector_store_handle embedding_length band_height_px text_line_count cache_hit_ratio lookup_band_key store_band_text", id, " ")
        nt = split("int size_t uint32_t double bool", type, " ")
        for (f = 0; f < 150; f++) {
            printf "/* block %d */\n", f + 1
            printf "static %s %s(struct %s *%s, %s %s)\n{\n", type[int(rand() * nt) + 1], id[int(rand() * ni) + 1],
                id[int(rand() * ni) + 1], id[int(rand() * ni) + 1], type[int(rand() * nt) + 1], id[int(rand() * ni) + 1]
            for (l = 0; l < 3 + int(rand() * 6); l++) {
                a = id[int(rand() * ni) + 1]; b = id[int(rand() * ni) + 1]; g = id[int(rand() * ni) + 1]
                k = int(rand() * 4)
                if (k == 0) printf "    %s %s = %s(%s, %s);\n", type[int(rand() * nt) + 1], a, b, g, id[int(rand() * ni) + 1]
                else if (k == 1) printf "    if (%s != %s)\n        return %s(%s);\n", a, b, g, a
                else if (k == 2) printf "    %s += %s->%s;\n", a, b, g
                else printf "    for (size_t i = 0; i < %s; ++i)\n        %s[i] = %s(%s[i]);\n", a, b, g, b
            }
            printf "    return %s;\n}\n\n", id[int(rand() * ni) + 1]
        } }' ;;
    chinese) awk 'BEGIN { srand(14)
        c = split("我们 今天 早上 下午 晚上 时间 工作 学习 生活 朋友 家人 城市 公园 图书馆 电脑 手机 屏幕 文件 记录 搜索 窗口 程序 系统 天气 阳光 雨水 山川 河流 森林 花园 道路 汽车 火车 飞机 学校 老师 学生 医生 问题 答案 方法 结果 开始 结束 继续 发现 认为 希望 需要 可以 应该 已经 正在 非常 一起 这里 那里 什么 为什么 怎么 因为 所以 但是 如果 虽然 然后 最后 重要 简单 复杂 安静 热闹 快乐 美丽 温暖 清楚 明白 会议 计划 项目 报告 数据 文字 图片 声音 音乐 电影 故事 历史 文化 经济 社会 自然 科学 技术 发展 变化 世界 国家 地方 东西 办法 机会 经验 消息 意见 习惯 健康 身体 心情 周末 假期 旅行", w, " ")
        for (p = 0; p < 150; p++) {
            par = "第" (p + 1) "段："
            for (s = 0; s < 3 + int(rand() * 3); s++) {
                n = 8 + int(rand() * 10); sen = ""
                for (k = 0; k < n; k++) sen = sen ((k && rand() < 0.15) ? "，" : "") w[int(rand() * c) + 1]
                par = par sen "。"
            }
            print par; print ""
        } }' ;;
    esac
}

html_escape() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# Writes <dir>/<page>.html and the page's words (<page>.words, one a line;
# Chinese characters for the Chinese page; numbers left out, each is shown
# once and only if scrolled to).
write_pages() {
    local dir=$1 page
    mkdir -p "$dir"
    for page in $pages; do
        page_text "$page" > "$dir/$page.txt"
        {
            printf '<!DOCTYPE html>\n<html lang="%s"><head><meta charset="utf-8"><title>Workday %s</title>\n' \
                "$([ "$page" = chinese ] && echo zh-CN || echo en)" "$page"
            printf '<style>body { max-width: 60em; margin: 2em auto; font: 16px/1.5 "DejaVu Sans", sans-serif; }\n'
            printf 'table { border-collapse: collapse; } td, th { border: 1px solid #888; padding: 3px 10px; }\n'
            printf 'pre { font: 14px/1.3 "DejaVu Sans Mono", monospace; }\n'
            printf ':lang(zh) body { font: 18px/1.6 "WenQuanYi Micro Hei", sans-serif; max-width: 50em; }</style></head><body>\n'
            case "$page" in
            prose|chinese) html_escape < "$dir/$page.txt" | awk 'NF { print "<p>" $0 "</p>" }' ;;
            table) html_escape < "$dir/$page.txt" | awk -F '\t' '{ t = NR == 1 ? "th" : "td"; printf "<tr>"
                        for (i = 1; i <= NF; i++) printf "<%s>%s</%s>", t, $i, t; print "</tr>" }
                    BEGIN { print "<table>" } END { print "</table>" }' ;;
            code) printf '<pre>'; html_escape < "$dir/$page.txt"; printf '</pre>\n' ;;
            esac
            printf '</body></html>\n'
        } > "$dir/$page.html"
        page_words "$page" < "$dir/$page.txt" > "$dir/$page.words"
        page_units "$page" < "$dir/$page.txt" > "$dir/$page.units"
    done
}

# The distinct words of a text, in lower case, numbers left out; the
# distinct Chinese characters of a text; either, as the page <page> counts them.
words_of() { tr -cs 'A-Za-z0-9_' '\n' | tr 'A-Z' 'a-z' | awk 'length >= 2 && !/^[0-9]+$/' | sort -u; }
han_chars() { { grep -oP '\p{Han}' || true; } | sort -u; }
page_words() { if [ "$1" = chinese ]; then han_chars; else words_of; fi; }

# What each numbered part of page <page> shows, "<number> <word>" a line, in
# the order shown: a paragraph or a block of code by the number it starts
# with, a row of the table by its first cell.
page_units() {
    case "$1" in
    chinese) { grep -noP '\p{Han}' || true; } | awk -F : '{ print ($1 + 1) / 2, $2 }' ;;
    table) awk -F '\t' 'NR > 1 { key = $1; $1 = ""; s = tolower($0); gsub(/[^a-z0-9_]+/, " ", s); n = split(s, t, " ")
                for (i = 1; i <= n; i++) if (length(t[i]) >= 2 && t[i] !~ /^[0-9]+$/) print key, t[i] }' ;;
    *) awk 'BEGIN { RS = "" } { s = tolower($0); gsub(/[^a-z0-9_]+/, " ", s); n = split(s, t, " ")
                for (i = 1; i <= n; i++) if (length(t[i]) >= 2 && t[i] !~ /^[0-9]+$/) print NR, t[i] }' ;;
    esac
}

# A frame's text of page <page> as a token a line: its words (Chinese
# characters), and the numbers of the parts it shows, as the page marks them
# where a part begins ("12. " before a paragraph, "/* block 12 */", "第 12 段",
# a table row's number); a number elsewhere, such as one read from the
# browser's tab strip, tells nothing of which parts are shown.
frame_tokens() {
    local text marker
    text=$(cat)
    case "$1" in
    prose) marker='(^|; )\K[0-9]+(?=\. )' ;;
    code) marker='block \K[0-9]+' ;;
    chinese) marker='第\s*\K[0-9]+(?=\s*段)' ;;
    table) marker='(^|; )\K1[0-9]{3}(?=[ ;]|$)' ;;
    esac
    if [ "$1" = chinese ]; then
        { grep -oP '\p{Han}' <<<"$text" || true; }
    else
        tr -cs 'A-Za-z0-9_' '\n' <<<"$text" | tr 'A-Z' 'a-z' | { grep -v '^[0-9]*$' || true; }
    fi
    { grep -oP "$marker" <<<"$text" || true; }
}

# Reads the tokens of one frame of page <page> and prints how many of the
# words of the parts it showed whole are in its text, "<found> <shown>
# <found with an underscore> <shown with an underscore>", or "unlocated".
# The parts shown are those whose numbers the frame holds in one run around
# their median (a stray number elsewhere on the screen is left out); all but the last,
# which may run off the screen, except for the one-line rows of the table.
shown_read() {
    local span=15 whole_last=0
    [ "$1" != table ] || { span=40; whole_last=1; }
    awk -v span="$span" -v whole_last="$whole_last" '
        FILENAME == ARGV[1] { unit[$1] = unit[$1] " " $2; next }
        /^[0-9]+$/ { if (($0 + 0) in unit) m[++nm] = $0 + 0; next }
        { bag[$0]++ }
        END {
            for (i = 2; i <= nm; i++) for (j = i; j > 1 && m[j - 1] > m[j]; j--) { x = m[j]; m[j] = m[j - 1]; m[j - 1] = x }
            mid = int((nm + 1) / 2); med = m[mid]; lo = ""; hi = ""
            # The run of numbers around the median with no gap of more than
            # one part: a number read from the title bar or an icon, however
            # near, is no part of the page that is shown.
            for (i = mid; i > 1 && m[i - 1] >= m[i] - 2 && m[i - 1] >= med - span; i--) ;
            for (k = mid; k < nm && m[k + 1] <= m[k] + 2 && m[k + 1] <= med + span; k++) ;
            if (nm) { lo = m[i]; hi = m[k] }
            last = whole_last ? hi : hi - 1
            for (k = lo; lo != "" && k <= last; k++) {
                n = split(unit[k], t, " ")
                for (j = 1; j <= n; j++) {
                    under = index(t[j], "_") > 0; shown++; ushown += under
                    if (bag[t[j]] > 0) { bag[t[j]]--; found++; ufound += under }
                }
            }
            if (shown) print found + 0, shown, ufound + 0, ushown + 0; else print "unlocated"
        }' "$2" -
}

# The fixed schedule, a step a line: <second> <window in front after it> <activate|key> <argument>.
# The focus moves between the browser and the two terminals in segments of
# 30 to 60 s; in the browser the page in front follows the clock, a new one
# every 40 s; the window in front is paged every four seconds, each page back
# to its top after its 25th step down (the pager after its 60th), so windows
# come back to screens shown a few minutes before.
write_schedule() {
    awk -v total="$1" -v scroll="$scroll_every" -v every="$page_every" -v pages="$pages" 'BEGIN {
        np = split(pages, page, " ")
        nd = split("45 30 60 40 50 35", dur, " ")
        nf = split("browser man browser top browser man browser top", front, " ")
        seg = 0; ends = 0
        for (t = 0; t < total; t++) {
            if (t == ends) {
                target = front[seg % nf + 1]; ends = t + dur[seg % nd + 1]; seg++
                view = target == "browser" ? page[int(t / every) % np + 1] : target
                print t, view, "activate", view; continue
            }
            if (target == "browser" && t % every == 0) {
                view = page[int(t / every) % np + 1]; print t, view, "activate", view; continue
            }
            if (t % scroll != 2 || view == "top") continue
            n = ++steps[view]
            if (view == "man") { if (n > 60) { steps[view] = 0; print t, view, "key", "g" } else print t, view, "key", "Page_Down" }
            else if (n > 25) { steps[view] = 0; print t, view, "key", "Home" } else print t, view, "key", "Page_Down"
        } }' > "$2"
}

# Waits up to <seconds> for a visible window whose name matches <regex> and prints its id.
window_named() { timeout "$2" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1; }

# One desktop, run inside its own session bus on the display of DISPLAY:
# the program of <build>, the windows, the schedule, and the figures into
# <work>/<role>.result as "<label><TAB><value>" lines.
desktop() {
    local role=$1 build=$2 work=$3
    # shellcheck source=/dev/null
    source "$work/config"
    local home="$work/$role-home" out="$work/$role"
    mkdir -p "$home" "$out"
    local started=()
    # shellcheck disable=SC2317
    finish() {
        kill "${started[@]}" 2>/dev/null || true
        [ -z "${bench_pid:-}" ] || bench_program_stop
    }
    trap finish EXIT
    openbox >/dev/null 2>&1 &
    started+=($!)
    sleep 1

    # Recording starts with the schedule, not while the windows open.
    bench_program_start "$build" "$(source_of "$build")" "$home" recording-memory=false \
        ${interval:+"screenshot-interval=$interval"}
    local pid=$bench_pid
    bench_minimise_program "$pid"
    local minimised=$bench_minimised

    declare -A window
    local flags=(--no-first-run --no-default-browser-check --disable-background-networking --disable-component-update
                 --disable-sync --disable-gpu --disable-smooth-scrolling --disable-features=Translate --password-store=basic --start-maximized
                 --user-data-dir="$home/chromium")
    [ "$(id -u)" -ne 0 ] || flags+=(--no-sandbox)
    local page
    for page in $pages; do
        # The first starts the browser; the others hand their window to it and end.
        chromium "${flags[@]}" --new-window "file://$work/pages/$page.html" >/dev/null 2>&1 &
        started+=($!)
        window[$page]=$(window_named "^Workday $page - Chromium\$" 60 || true)
    done
    local term=(xterm -maximized -fa "DejaVu Sans Mono" -fs 11 -xrm 'XTerm*allowTitleOps: false')
    if man -w bash >/dev/null 2>&1; then
        MANPAGER=less PAGER=less LESSHISTFILE=- "${term[@]}" -T workday-man -e man bash &
    else
        LESSHISTFILE=- "${term[@]}" -T workday-man -e less /usr/share/common-licenses/GPL-3 &
    fi
    started+=($!)
    window[man]=$(window_named '^workday-man$' 30 || true)
    "${term[@]}" -T workday-top -e top &
    started+=($!)
    window[top]=$(window_named '^workday-top$' 30 || true)
    local missing=""
    for page in $pages man top; do [ -n "${window[$page]}" ] || missing="$missing $page"; done
    [ -z "$missing" ] || echo "$role: no window for:$missing" >&2
    sleep 3

    # Both desktops start their schedule together.
    touch "$work/$role.ready"
    for _ in $(seq 600); do
        [ "$(ls "$work"/*.ready | wc -l)" -ge "$roles" ] && break
        sleep 0.5
    done

    # Captures tick from the moment recording starts; the schedule starts
    # half an interval later, so at an interval that divides its 5 s steps
    # no frame races a change of window.
    GSETTINGS_BACKEND=keyfile gsettings set com.tavex.lumentrac recording-memory true
    for _ in $(seq 100); do grep -q 'setRecordingMemory to true' "$bench_log" && break; sleep 0.1; done
    sleep "$(echo "${interval:-5} / 2" | bc -l)"
    local start start_ticks
    start=$EPOCHREALTIME
    start_ticks=$(bench_cpu_ticks "$pid")
    ( while :; do awk '/VmRSS/ { print $2 }' "/proc/$pid/status"; sleep 10; done ) > "$out/rss" 2>/dev/null &
    local sampler=$!
    started+=($sampler)
    [ "$role" != new ] || [ -z "$perf" ] || bench_perf_record "$pid" "$seconds" "$perf-new.data"
    : > "$out/views"
    local at view action arg pause
    while read -r at view action arg; do
        pause=$(echo "$start + $at - $EPOCHREALTIME" | bc)
        case "$pause" in -*) ;; *) sleep "$pause" ;; esac
        if [ "$action" = activate ]; then
            [ -z "${window[$arg]}" ] || xdotool windowactivate "${window[$arg]}" 2>/dev/null || true
            echo "$EPOCHREALTIME $view" >> "$out/views"
        else
            xdotool key "$arg"
        fi
    done < "$work/schedule"
    pause=$(echo "$start + $seconds - $EPOCHREALTIME" | bc)
    case "$pause" in -*) ;; *) sleep "$pause" ;; esac
    local ticks wall hwm
    ticks=$(( $(bench_cpu_ticks "$pid") - start_ticks ))
    wall=$(echo "$EPOCHREALTIME - $start" | bc)
    hwm=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status")
    kill "$sampler" 2>/dev/null || true
    bench_save_smaps "$pid" "$role"

    local stop_ticks
    stop_ticks=$(bench_cpu_ticks "$pid")
    bench_stop_and_wait_for_text "$text_cap"
    local drain_ticks=$(( $(bench_cpu_ticks "$pid") - stop_ticks ))
    local db=$bench_db kept=0 empty=0
    mkdir -p "$out/text"
    : > "$out/frames"
    if [ -n "$db" ]; then
        kept=$(bench_sql "$db" "select count(*) from screenshots")
        empty=$(bench_sql "$db" "select count(*) from screenshots where ifnull(ocr_text, '') = ''")
        bench_sql -separator ' ' "$db" "select id, real_time, ifnull(nullif(desktop_file_path, ''), '-') from screenshots order by id" \
            > "$out/frames"
        bench_sql "$db" "select writefile('$out/text/' || id, ifnull(ocr_text, '')) from screenshots" > /dev/null
    fi
    # <id> <window in front> <application filed>; a frame whose second
    # (real_time is whole seconds) lies within a second of a change is "-".
    awk 'NR == FNR { c[++n] = $1; v[n] = $2; next }
         { view = "-"; near = 0
           for (i = 1; i <= n; i++) { if (c[i] > $2 - 1 && c[i] < $2 + 1) near = 1; if (c[i] <= $2 - 1) view = v[i] }
           print $1, near ? "-" : view, $3 }' "$out/views" "$out/frames" > "$out/shown"

    local median peak
    median=$(sort -n "$out/rss" | awk '{ r[NR] = $1 } END { print NR ? int(r[int((NR + 1) / 2)] / 1024) : 0 }')
    peak=$((hwm / 1024))
    {
        printf 'CPU of the program over the schedule\t%s %% of a core over %.0f s\n' "$(bench_cpu_share "$ticks" "$wall")" "$wall"
        printf 'CPU after recording stops, until all text\t%.1f s\n' "$(echo "$drain_ticks / $(getconf CLK_TCK)" | bc -l)"
        printf 'VmRSS median of %s samples, 10 s apart\t%s MiB\n' "$(wc -l < "$out/rss")" "$median"
        printf 'VmHWM (peak)\t%s MiB\n' "$peak"
        printf 'program window minimised\t%s\n' "$minimised"
        printf 'kept frames\t%s\n' "$kept"
        printf 'frames still without text\t%s (waited %s s after stop)\n' "$empty" "$bench_waited"
        printf 'frames by window in front (- near a change)\t%s\n' \
            "$(awk '{ n[$2]++ } END { for (v in n) print v " " n[v] }' "$out/shown" | sort | paste -sd ',' | sed 's/,/, /g')"
        printf 'filed under another application\t%s\n' "$(awk '$2 != "-" { want = ($2 == "man" || $2 == "top") ? "xterm" : "chromium"
                if ($3 !~ want) { n++; a = a " " $1 ":" $2 "->" $3 } }
            END { print n + 0 (n ? " (" substr(a, 2, 200) ")" : "") }' "$out/shown")"
        for page in $pages; do
            local total shown_ids all_found shown_found frames_of
            total=$(wc -l < "$work/pages/$page.words")
            shown_ids=$(awk -v p="$page" '$2 == p { print $1 }' "$out/shown")
            frames_of=$(echo "$shown_ids" | grep -c . || true)
            all_found=$(find "$out/text" -type f -exec cat {} + | page_words "$page" | comm -12 - "$work/pages/$page.words" | wc -l)
            shown_found=0
            [ -z "$shown_ids" ] || shown_found=$(for i in $shown_ids; do cat "$out/text/$i"; echo; done | page_words "$page" | \
                comm -12 - "$work/pages/$page.words" | wc -l)
            printf '%s: %s found while in front\t%s of %s, %.1f %% (%s frames)\n' "$page" \
                "$([ "$page" = chinese ] && echo characters || echo words)" "$shown_found" "$total" \
                "$(echo "100 * $shown_found / $total" | bc -l)" "$frames_of"
            printf '%s: found in any frame\t%.1f %%\n' "$page" "$(echo "100 * $all_found / $total" | bc -l)"
            local counts located=0 holding=0 found=0 shown=0 ufound=0 ushown=0 shares=""
            for i in $shown_ids; do
                counts=$(frame_tokens "$page" < "$out/text/$i" | shown_read "$page" "$work/pages/$page.units")
                [ "$counts" != unlocated ] || continue
                set -- $counts
                located=$((located + 1)) found=$((found + $1)) shown=$((shown + $2)) ufound=$((ufound + $3)) ushown=$((ushown + $4))
                [ $((2 * $1)) -le "$2" ] || holding=$((holding + 1))
                shares="$shares $((100 * $1 / $2))"
            done
            printf '%s: %s read of the parts shown\t%s %% (frame median %s %%, %s of %s placed)\n' "$page" \
                "$([ "$page" = chinese ] && echo characters || echo words)" \
                "$([ "$shown" -eq 0 ] && echo - || printf '%.1f' "$(echo "100 * $found / $shown" | bc -l)")" \
                "$(echo "$shares" | tr ' ' '\n' | grep . | sort -n | awk '{ r[NR] = $1 } END { print NR ? r[int((NR + 1) / 2)] : "-" }')" \
                "$located" "$frames_of"
            [ "$page" != code ] || printf 'code: identifiers_with_underscores read exactly\t%s of %s\n' "$ufound" "$ushown"
            [ "$page" != chinese ] || printf 'chinese: frames holding most of their characters\t%s of %s\n' "$holding" "$frames_of"
        done
    } > "$work/$role.result"
}

if [ "${1:-}" = --desktop ]; then
    shift
    desktop "$@"
    exit 0
fi

minutes=10 interval="" vs="" perf=""
while [ $# -gt 0 ]; do
    case "$1" in
    --minutes) minutes=${2:?}; shift 2 ;;
    --interval) interval=${2:?}; shift 2 ;;
    --vs) vs=${2:?}; shift 2 ;;
    --perf) perf=${2:?}; shift 2 ;;
    -h|--help) usage 0 ;;
    *) usage 1 ;;
    esac
done
build=${LUMENTRAC_BUILD:-$src/build}
builds=(new "$build")
[ -z "$vs" ] || builds+=(today "$vs")
for ((i = 1; i < ${#builds[@]}; i += 2)); do
    [ -x "${builds[i]}/shell/tavex-ai-lumentrac" ] || { echo "build ${builds[i]} first" >&2; exit 1; }
done
[ -x /usr/bin/chromium ] || { echo "this benchmark needs Debian's chromium (apt-get install chromium)" >&2; exit 1; }
if [ -n "$perf" ] && ! command -v perf >/dev/null; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get install -y -qq linux-perf
fi
[ -z "$perf" ] || perf=$(cd "$(dirname "$perf")" && pwd)/$(basename "$perf")

work=$(mktemp -d /tmp/lumentrac-workday.XXXXXX)
displays=() desktops=()
cleanup() {
    [ ${#desktops[@]} -eq 0 ] || kill "${desktops[@]}" 2>/dev/null || true
    [ ${#displays[@]} -eq 0 ] || kill "${displays[@]}" 2>/dev/null || true
    if [ -n "${LUMENTRAC_BENCH_KEEP:-}" ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
seconds=$((minutes * 60))
printf 'seconds=%s\ninterval=%s\nperf=%q\nroles=%s\n' "$seconds" "$interval" "$perf" $((${#builds[@]} / 2)) > "$work/config"
write_pages "$work/pages"
write_schedule "$seconds" "$work/schedule"

for ((i = 0; i < ${#builds[@]}; i += 2)); do
    role=${builds[i]}
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3> "$work/$role.display" >/dev/null 2>&1 &
    displays+=($!)
    for _ in $(seq 100); do [ -s "$work/$role.display" ] && break; sleep 0.1; done
    DISPLAY=":$(head -n 1 "$work/$role.display")" dbus-run-session -- "$self" --desktop "$role" "${builds[i + 1]}" "$work" \
        > "$work/$role.log" 2>&1 &
    desktops+=($!)
done
wait "${desktops[@]}" || true
desktops=()

printf 'workday of %s min, capture interval %s; new: %s%s\n' "$minutes" "${interval:-the default}" "$build" "${vs:+; today: $vs}"
for ((i = 0; i < ${#builds[@]}; i += 2)); do
    [ -s "$work/${builds[i]}.result" ] || { echo "the ${builds[i]} desktop gave no figures:" >&2; tail -n 20 "$work/${builds[i]}.log" >&2; exit 1; }
done
if [ -z "$vs" ]; then
    awk -F '\t' '{ printf "%-50s %s\n", $1, $2 }' "$work/new.result"
else
    printf '%-50s %-46s %s\n' "" new today
    paste -d '\t' "$work/new.result" <(cut -f 2 "$work/today.result") | awk -F '\t' '{ printf "%-50s %-46s %s\n", $1, $2, $3 }'
fi
