#!/usr/bin/env bash
# Real screenshots for measuring text recognition, with their ground truth:
# xterm and chromium windows on a private 1920x1080 Xvfb desktop, showing
# texts this script chooses (licence text, code with identifiers_with_
# underscores, C headers and Python source as grep -n shows them, Chinese,
# mixed Chinese and English both ways, a numbered log, tables, columns, a
# sidebar, small text; light and dark; highlighted code, coloured terminal
# output, interface pages and Chinese interface text), grabbed as the program
# records them (no pointer) once each screen has stopped changing. For every screen
# <name>.png and <name>.txt: the shown lines, top to bottom, one a line.
# A page's paragraph is one line of the ground truth, however the browser
# wraps it; where two blocks stand side by side, the left one comes first.
# Read by bench_realscreens --dir <dir>.
#
#   bench/ai/make_real_screens.sh <dir> [name-pattern]
#
# The pattern (a shell glob) makes only the screens whose names it matches.
set -euo pipefail
dir=${1:?usage: $0 <dir> [name-pattern]}
only=${2:-*}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

. "$(dirname "$0")/privatedesktop.sh"
private_desktop "$@"

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

wanted() { [[ $1 == $only ]]; }

# Waits for a window of the process, then for its size to settle (the window
# manager maximises it after it appears); prints the window's id.
settled_window() {
    local pid=$1 window="" geometry previous="" same=0
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "no window of process $pid" >&2; return 1; }
    for _ in $(seq 100); do
        geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | grep Geometry || true)
        if [ "$geometry" = "$previous" ]; then
            same=$((same + 1))
            [ $same -ge 3 ] && break
        else
            same=0
        fi
        previous=$geometry
        sleep 0.2
    done
    echo "$window"
}

# xterm's options for a font ("<family>", or "<family>|<family of double-width
# characters>") and a theme (light, dark: white on black, or <ground>/<writing>).
xterm_looks() {
    local font=$1 theme=$2
    looks=(-fa "${font%%|*}")
    [[ $font == *'|'* ]] && looks+=(-fd "${font#*|}")
    [ "$theme" = dark ] && looks+=(-bg black -fg white)
    [[ $theme == */* ]] && looks+=(-bg "${theme%/*}" -fg "${theme#*/}")
    return 0
}

# terminal <name> <font> <pt> <theme> <text file> [<shown file>]
# A maximised xterm shows as many lines of the text as fit above its last
# row, which holds the hidden cursor; those lines are the ground truth.
# Every line of the text must fit the terminal's width: a wrapped line would
# show as two that the truth holds as one, so the terminal keeps no truth
# (and the screen fails) when a line is wider than its columns, counted in
# display columns, a Chinese character taking two. Coloured output is shown
# from its own file, line for line the text with the terminal's colour
# sequences.
terminal() {
    local name=$1 font=$2 size=$3 theme=$4 text=$5 shown=${6:-$5}
    wanted "$name" || return 0
    local looks
    xterm_looks "$font" "$theme"
    rm -f "$work/go" "$dir/$name.txt"
    xterm -maximized -fs "$size" "${looks[@]}" -e bash -c '
        printf "\033[?25l"
        while [ ! -e "$1/go" ]; do sleep 0.1; done
        head -n $(( $(tput lines) - 1 )) "$2" > "$3.part"
        head -n $(( $(tput lines) - 1 )) "$4"
        [ "$(LC_ALL=C.UTF-8 wc -L < "$3.part")" -le "$(tput cols)" ] && mv "$3.part" "$3"
        exec sleep 600' terminal "$work" "$text" "$dir/$name.txt" "$shown" &
    local pid=$!
    settled_window $pid >/dev/null
    touch "$work/go"
    for _ in $(seq 100); do [ -e "$dir/$name.txt" ] && break; sleep 0.1; done
    if [ ! -e "$dir/$name.txt" ]; then
        echo "$name: no ground truth; is a line of $text wider than the terminal?" >&2
        rm -f "$dir/$name.txt.part"
        kill $pid
        return 1
    fi
    grab_when_stable "$dir/$name.png"
    kill $pid
    wait $pid 2>/dev/null || true
    echo "$name"
}

# pager <name> <font> <pt> <theme> <text file> <pattern>: less, opened at the
# first line that holds the pattern, with every hit in reverse video; the
# truth is the lines less shows from there and its prompt on the last row.
pager() {
    local name=$1 font=$2 size=$3 theme=$4 text=$5 pattern=$6
    wanted "$name" || return 0
    local looks
    xterm_looks "$font" "$theme"
    local prompt="hits of $pattern in the header" rows="$work/$name.rows"
    rm -f "$work/go" "$rows" "$dir/$name.txt"
    xterm -maximized -fs "$size" "${looks[@]}" -e bash -c '
        while [ ! -e "$5/go" ]; do sleep 0.1; done
        tput lines > "$1.part" && mv "$1.part" "$1"
        exec less -S -Ps"$4" -p "$3" "$2"' pager "$rows" "$text" "$pattern" "$prompt" "$work" &
    local pid=$!
    settled_window $pid >/dev/null
    touch "$work/go"
    for _ in $(seq 100); do [ -e "$rows" ] && break; sleep 0.1; done
    local first
    first=$(grep -n -m 1 -F -- "$pattern" "$text" | cut -d: -f1)
    { tail -n +"$first" "$text" | head -n $(( $(cat "$rows") - 1 )); echo "$prompt"; } > "$dir/$name.txt"
    grab_when_stable "$dir/$name.png"
    kill $pid
    wait $pid 2>/dev/null || true
    echo "$name"
}

escape_html() { sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g'; }

# Each line of a text file (or of the input) as an element: lines_as <tag> [file]
lines_as() { escape_html < "${2:-/dev/stdin}" | sed -e "s|^|<$1>|" -e "s|\$|</$1>|"; }

# page <name> <css> <body file>: the body's HTML in a page that names
# itself in its title once its fonts are loaded and it has been drawn, so
# that the grab waits for the text and not only for the window.
page() {
    local name=$1 css=$2 body=$3
    wanted "$name" || return 0
    local html="$work/$name.html"
    {
        printf '<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8"><title>loading</title>\n'
        printf '<style>html, body { margin: 0; } %s</style></head><body>\n' "$css"
        cat "$body"
        printf '<script>document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => {
            document.title = "ready-%s"; })));</script>\n</body></html>\n' "$name"
    } > "$html"
    local profile sandbox=()
    profile=$(mktemp -d "$work/profile.XXXXXX")
    # Root cannot use chromium's sandbox; --test-type keeps the warning bar
    # about that off the page.
    [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox --test-type)
    chromium --no-first-run --no-default-browser-check --disable-background-networking \
        --disable-component-update --disable-sync --disable-gpu --disable-features=Translate \
        --password-store=basic --hide-scrollbars --force-device-scale-factor=1 \
        --user-data-dir="$profile" --start-maximized --kiosk "${sandbox[@]}" "file://$html" \
        >/dev/null 2>&1 &
    local pid=$!
    # Polled rather than waited for with --sync: a search fails at once when
    # one of the windows it walks goes away meanwhile, as the browser's
    # short-lived windows do.
    local shown=""
    for _ in $(seq 600); do
        xdotool search --onlyvisible --name "^ready-$name( - Chromium)?$" >/dev/null 2>&1 && { shown=1; break; }
        sleep 0.1
    done
    if [ -z "$shown" ]; then
        echo "chromium did not show $name" >&2
        kill $pid
        return 1
    fi
    grab_when_stable "$dir/$name.png"
    kill $pid
    wait $pid 2>/dev/null || true
    # The browser's helper processes end a little after it.
    for _ in $(seq 100); do pgrep -f -- "--user-data-dir=$profile" >/dev/null || break; sleep 0.1; done
    rm -rf "$profile" || true
    echo "$name"
}

licence=/usr/share/common-licenses/GPL-3
sed -n '1,200p' "$licence" > "$work/licence-1.txt"
sed -n '200,400p' "$licence" > "$work/licence-2.txt"
sed -n '400,600p' "$licence" > "$work/licence-3.txt"

cat > "$work/code.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FRAME_COUNT 4096
#define DEFAULT_SEGMENT_SECONDS 60

struct frame_index {
    long long frame_id;
    int segment_no;
    int row_count;
    double capture_time;
};

static int get_frame_index(const struct frame_index *index_table, int table_size, long long frame_id)
{
    for (int row_no = 0; row_no < table_size; ++row_no) {
        if (index_table[row_no].frame_id == frame_id)
            return row_no;
    }
    return -1;
}

static void make_install(const char *prefix_dir, const char *build_dir)
{
    char install_path[256];
    snprintf(install_path, sizeof install_path, "%s/lib", prefix_dir);
    copy_tree(build_dir, install_path);
    update_link_cache(install_path);
}

int read_config_file(const char *config_path, struct app_config *out_config)
{
    FILE *config_file = fopen(config_path, "r");
    if (!config_file)
        return ERR_NO_CONFIG;
    out_config->max_frames = MAX_FRAME_COUNT;
    out_config->segment_seconds = DEFAULT_SEGMENT_SECONDS;
    parse_key_values(config_file, out_config);
    fclose(config_file);
    return 0;
}

int main(int argc, char **argv)
{
    struct app_config app_config;
    const char *some_name = argc > 1 ? argv[1] : "default_name";
    if (read_config_file(some_name, &app_config) != 0) {
        fprintf(stderr, "cannot read %s\n", some_name);
        return EXIT_FAILURE;
    }
    int first_row = get_frame_index(frame_table, table_size, last_frame_id);
    printf("first_row=%d max_frames=%d\n", first_row, app_config.max_frames);
    make_install(install_prefix, build_dir);
    return EXIT_SUCCESS;
}
EOF

cat > "$work/code.py" <<'EOF'
import os
import sqlite3
from dataclasses import dataclass

DEFAULT_DB_PATH = "~/.local/share/frames/frame_index.db"
MAX_RESULTS = 50


@dataclass
class SearchResult:
    frame_id: int
    window_title: str
    match_score: float


def open_index(db_path=DEFAULT_DB_PATH):
    full_path = os.path.expanduser(db_path)
    connection = sqlite3.connect(full_path)
    connection.execute("PRAGMA journal_mode=WAL")
    return connection


def search_frames(connection, query_text, max_results=MAX_RESULTS):
    cursor = connection.execute(
        "SELECT frame_id, window_title, match_score FROM frame_text "
        "WHERE frame_text MATCH ? ORDER BY match_score LIMIT ?",
        (query_text, max_results),
    )
    return [SearchResult(*row) for row in cursor.fetchall()]


def get_frame_index(results, frame_id):
    for row_no, result in enumerate(results):
        if result.frame_id == frame_id:
            return row_no
    return None


def print_results(results, show_scores=False):
    for result in results:
        line_text = f"{result.frame_id:8d} {result.window_title}"
        if show_scores:
            line_text += f" {result.match_score:.3f}"
        print(line_text)


if __name__ == "__main__":
    db_connection = open_index()
    found_results = search_frames(db_connection, "make_install")
    print_results(found_results, show_scores=True)
    print("row of first match:", get_frame_index(found_results, 42))
EOF

cat > "$work/shell.txt" <<'EOF'
$ ls -l build_output
total 2416
-rw-r--r-- 1 dev dev   18244 Mar 14 09:12 CMakeCache.txt
drwxr-xr-x 5 dev dev    4096 Mar 14 09:12 CMakeFiles
-rwxr-xr-x 1 dev dev 1843200 Mar 14 09:15 frame_indexer
-rw-r--r-- 1 dev dev   52311 Mar 14 09:13 install_manifest.txt
-rwxr-xr-x 1 dev dev  412672 Mar 14 09:15 test_frame_index
-rwxr-xr-x 1 dev dev  398336 Mar 14 09:15 test_search_query
$ git log --oneline -6
4f2a91c Keep the window_title of every kept frame
9be03d7 Read the segment_seconds setting at start
1c77e40 Fix get_frame_index for the last row
e83b5a2 Add the make_install target to the build
77d10fe Rename some_name to window_class
03aa6b9 First version of the frame store
$ grep -rn "max_frames" src
src/config.c:41:    out_config->max_frames = MAX_FRAME_COUNT;
src/main.c:58:    printf("first_row=%d max_frames=%d\n", first_row, max_frames);
src/store.c:112:    if (frame_count >= config->max_frames)
$ make install
[ 12%] Building C object src/CMakeFiles/frame_store.dir/store.c.o
[ 25%] Building C object src/CMakeFiles/frame_store.dir/config.c.o
[ 50%] Linking C static library libframe_store.a
[ 75%] Building C object src/CMakeFiles/frame_indexer.dir/main.c.o
[100%] Linking C executable frame_indexer
Install the project...
-- Installing: /usr/local/bin/frame_indexer
-- Installing: /usr/local/share/doc/frame_indexer/README_FIRST.txt
$ echo $XDG_DATA_HOME
/home/dev/.local/share
EOF

cat > "$work/chinese.txt" <<'EOF'
傍晚时分，天空变成了橙红色。
屏幕记录会保存每一帧画面中的文字。
搜索历史时可以输入任意关键词。
今天下午三点在二号会议室开会。
请在周五之前提交本月的工作报告。
这个版本修复了启动时崩溃的问题。
系统每隔五秒截取一次屏幕。
数据库文件保存在用户的主目录下。
删除全部数据之前请再次确认。
设置存储空间的上限为 20 GB。
北京明天多云转晴，气温十二到二十度。
我们计划在下个季度推出新的功能。
他把书放在桌子上，然后出门买菜去了。
春天来了，公园里的花都开了。
这家餐厅的饺子非常好吃，价格也便宜。
火车将于早上八点四十分到达上海站。
孩子们在操场上踢足球，玩得很开心。
图书馆周末开放时间为上午九点到晚上六点。
如果遇到问题，请联系技术支持部门。
安装完成后需要重新启动计算机。
版本 3.2 新增了对中文搜索的支持。
窗口最小化以后程序仍在后台运行。
这份文件一共有 128 页，请仔细阅读。
河边的柳树在风中轻轻摇摆。
会议记录已经发送到大家的邮箱。
下载速度取决于网络连接的质量。
用户可以随时暂停或者恢复录制。
每天早上他都会去附近的公园跑步。
时间过得真快，一年又快要结束了。
山上的空气很新鲜，我们在那里住了三天。
EOF

cat > "$work/chinese-home.txt" <<'EOF'
傍晚回到家，爸爸正在厨房里准备晚饭，香味飘满了整个房间。
周末我们一起去郊外爬山，山顶的风景非常美丽。
妈妈在阳台上种了很多花，有月季、茉莉和君子兰。
这本小说讲述了一个年轻人在大城市打拼的故事。
雨后的街道格外干净，空气里带着泥土的清香。
奶奶每天早上六点起床，先去公园打太极拳。
弟弟的作业写完了，正在客厅里看动画片。
邻居家的小狗很聪明，听到门铃就会跑过来。
冬天快到了，商场里已经开始卖厚外套和围巾。
我们约好下个月一起回老家看望爷爷奶奶。
晚饭后大家坐在院子里聊天，一直聊到深夜。
这条河以前很脏，现在变得又清又绿。
EOF

cat > "$work/mixed.txt" <<'EOF'
打开 Settings 页面，选择 Storage 选项。
运行 make install 之前先执行 cmake 配置。
这个 bug 只在 Linux 桌面上出现。
请把 report.pdf 发送给 Alice 和 Bob。
使用 Ctrl+F 可以在页面中查找文字。
服务器返回了 404 错误，请检查 URL 地址。
新的 release 会在 Friday 发布。
在 terminal 里输入 git status 查看修改。
我们用 SQLite 保存搜索索引。
录制的视频默认保存为 MP4 格式。
她正在学习如何用 Python 编写程序。
函数 get_frame_index 返回帧的序号。
配置项 max_frames 决定最多保存多少帧。
Chromium 浏览器的窗口标题也会被记录。
每个 segment 大约 60 秒，保存在 cache 目录。
点击 Export 按钮可以导出 CSV 文件。
EOF

# Mixed lines both ways: English sentences that hold Chinese words and
# Chinese sentences that hold English words, as bug reports, release notes
# and chat about software mix them, with paths, mixed-case names and an
# identifier or two.
cat > "$work/mixed-lines.txt" <<'EOF'
Our users in 北京和上海 reported that the timeline shows 错误的日期 after an update.
请在 terminal 里输入 make install，然后检查 /usr/local/bin 目录。
The app supports 中文输入法 in the settings dialog.
新的 release 会在 Friday 发布。
Please translate the button label 导出视频 and the tooltip 暂停录制 before Monday.
这个 Pull Request 修改了 FrameIndex 和 SearchQuery 两个类。
A crash in the 搜索结果 view was traced to a null pointer in SearchModel::rowCount.
如果 CPU 占用超过 80%，录制会自动降低 Frame Rate。
Window titles like 项目计划书 - Text Editor are cut after eight characters.
日志文件保存在 ~/.cache/frames/logs 下面，每天一个文件。
The file ~/Documents/会议记录/March.md was not indexed because its folder name holds 空格.
用 git bisect 找到了引起 Memory Leak 的那次 commit。
Set LANG=zh_CN.UTF-8 and check that the menu shows 设置 instead of Settings.
请把 config.json 里的 max_results 改成 100，然后重新启动 Search Service。
Support ticket 4127 says that a search for 发票 finds nothing in scanned PDF files.
测试服务器 build-02 的磁盘快满了，请清理 /var/tmp 和 Docker images。
We renamed the 缓存 folder to cache so that the backup scripts on macOS find it.
周一的 Code Review 主要讨论 SQLite 的 WAL 模式和 VACUUM 的时间。
The welcome page still says 欢迎使用 above the old logo on Windows 11.
在 Settings 的 Privacy 页面里可以关闭 Crash Reports 和 Usage Statistics。
EOF

# shown <command>: a shell prompt with the command, then its output as the
# terminal shows it: tabs expanded to the terminal's stops (counted from the
# line's start, grep's line number included) and lines cut to 200 columns,
# which every terminal that shows them holds (13 px DejaVu Sans Mono has
# 239), so that none wraps.
shown() {
    echo "\$ $1"
    bash -c "$1" | expand | cut -c 1-200
}

# C headers of the C library (libc6-dev, with build-essential), whose lines
# are full of __double, _leading and trailing__ underscores: two greps, so
# that each size shows part of both.
{
    shown "grep -n _ /usr/include/stdio.h | head -n 40"
    shown "grep -n _ /usr/include/x86_64-linux-gnu/bits/types/struct_FILE.h | head -n 40"
} > "$work/header.txt"

# Python's own json encoder: dunders, _private names, snake_case. It comes
# with python3, which the tools of libglib2.0-dev need; without it those
# screens are left out.
python_source=""
for candidate in /usr/lib/python3*/json/encoder.py; do
    [ -e "$candidate" ] && python_source=$candidate
done
if [ -n "$python_source" ]; then
    shown "grep -n _ $python_source" > "$work/pystdlib.txt"
else
    echo "no Python standard library under /usr/lib: the pystdlib screens are left out" >&2
fi

cat > "$work/paragraphs.txt" <<'EOF'
A Walk Through the Old Harbour
The harbour was quiet in the early morning, and the fishing boats rocked gently against the stone walls while the gulls circled above the market hall. Most of the stalls were still covered, but the smell of fresh bread already drifted from the bakery on the corner.
Every spring the town repaints the lighthouse, a tradition that goes back more than a hundred years. Volunteers climb the narrow stairs with buckets of white paint, and children wait at the bottom to hear stories about the storms the old keepers survived.
Further along the quay, a small museum tells the history of the shipyards. Its rooms are full of models, maps and tools, and a long wooden table holds the logbooks of ships that sailed to distant ports and came back with coffee, cotton and spices.
In the afternoon the wind usually turns, and the sailing club takes its boats out beyond the breakwater. Visitors who prefer to stay on land can follow the coastal path to the cliffs, where the view reaches across the bay to the islands.
When the evening comes, the restaurants put their tables outside and the lamps along the promenade are lit one by one. It is the best time to sit by the water, watch the last ferry arrive and listen to the bells of the church on the hill.
EOF

cat > "$work/table.txt" <<'EOF'
Recorded segments this week
File Size Recorded Window Status
segment_0001.mp4 48.2 MB 2026-03-09 08:14 Terminal kept
segment_0002.mp4 51.7 MB 2026-03-09 09:02 Chromium kept
segment_0003.mp4 12.9 MB 2026-03-09 10:45 Text Editor trimmed
segment_0004.mp4 63.0 MB 2026-03-10 08:30 Terminal kept
segment_0005.mp4 7.4 MB 2026-03-10 11:12 Calculator deleted
segment_0006.mp4 55.1 MB 2026-03-10 14:20 Chromium kept
segment_0007.mp4 39.8 MB 2026-03-11 09:05 Mail Client kept
segment_0008.mp4 22.6 MB 2026-03-11 13:48 Terminal trimmed
segment_0009.mp4 71.3 MB 2026-03-12 08:55 Chromium kept
segment_0010.mp4 18.0 MB 2026-03-12 16:31 Image Viewer kept
segment_0011.mp4 44.4 MB 2026-03-13 10:10 Terminal kept
segment_0012.mp4 9.7 MB 2026-03-13 15:27 Settings deleted
segment_0013.mp4 58.9 MB 2026-03-14 08:40 Chromium kept
segment_0014.mp4 33.2 MB 2026-03-14 12:02 Text Editor kept
frame_index.db 3.1 MB 2026-03-14 12:05 Database kept
EOF

cat > "$work/column-left.txt" <<'EOF'
The committee met on Tuesday to review the budget for the new library building.
Several members asked whether the reading rooms could stay open until midnight.
The architect presented three designs, each with a garden on the roof.
Most of the funding will come from the city, the rest from private donors.
A public meeting about the plans is planned for the first week of May.
Residents may send their comments by letter or through the council website.
Construction could start next year if the final design is approved in time.
The old building will remain open until the new one is ready for visitors.
Its collection of maps and photographs will move to the new archive rooms.
A temporary reading room is planned in the school hall during the move.
Volunteers are needed to help pack the books and label the boxes.
The librarians hope to keep the children's corner open the whole time.
EOF

cat > "$work/column-right.txt" <<'EOF'
Heavy rain is expected over the coast tonight, with strong winds near the cliffs.
Drivers are advised to avoid the mountain road until the morning.
Temperatures will fall to four degrees inland, with frost in the valleys.
The weekend looks brighter, although showers may return on Sunday evening.
Farmers welcomed the rain after a dry month that left many fields brown.
The river level is being watched at the old bridge, where it rose last winter.
Ferries to the islands will run, but crossings may be delayed by high waves.
The harbour office will publish updates on its website every three hours.
Schools will open as usual unless the storm damages power lines overnight.
Walkers should keep away from the coastal path while the ground is wet.
The next clear night is forecast for Wednesday, good for watching stars.
A warmer week with light winds is expected from the middle of the month.
EOF

cat > "$work/sidebar.txt" <<'EOF'
Overview
Recent Activity
Projects
Shared Documents
Calendar
Messages
Team Members
Reports
Archive
Settings
Help Center
Sign Out
Project Status Report
The migration of the storage service was finished on Monday without data loss.
All search indexes were rebuilt overnight and the old servers were switched off.
Two customers reported slow exports; the cause was a missing index on the date column.
The fix was deployed on Wednesday and export times went back to normal.
Next week the team starts on the new timeline view and the weekly summary mail.
Testing on older laptops showed that the preview images load in under a second.
Please add your holiday plans for April to the shared calendar by Friday.
The design review moves to Thursday afternoon because of the planning workshop.
Questions about the release schedule can be sent to the project office.
EOF

cat > "$work/small.txt" <<'EOF'
Terms of Service and Privacy Notice
These terms apply to every use of the application and of the services offered through it.
By creating an account you agree to keep your password secret and to tell us about any misuse.
We store the screenshots and the recognised text only on your own computer, never on our servers.
You may delete any part of your history at any time, and the deleted data cannot be restored.
The application does not record windows of programs that you have excluded in the settings.
Private browser windows are never recorded, whatever the other settings say.
We collect anonymous crash reports only when you allow it in the privacy settings.
A crash report holds the version number, the operating system and the place of the fault.
It never holds screenshots, recognised text, window titles or the names of your files.
You can read every report before it is sent, and you can turn reporting off again at any time.
Updates are downloaded from our own servers over an encrypted connection.
The update check sends the version number and nothing else.
If you share a screenshot, the person you send it to can see everything it shows.
Check shared screenshots for passwords, addresses and other private details before sending them.
We may change these terms; the changes take effect thirty days after we publish them.
If you do not agree with a change, you may stop using the application and delete your data.
These terms are governed by the law of the country where you live, where that law allows it.
Contact the support team through the help menu if you have questions about these terms.
Last updated on the fourteenth of March, version four point two.
EOF

cat > "$work/chinese-paragraphs.txt" <<'EOF'
城市里的春天
傍晚时分，天空变成了橙红色。街道两旁的路灯一盏一盏地亮了起来，下班的人们匆匆走向地铁站。
公园里的花都开了，很多老人在湖边散步，孩子们在草地上放风筝。卖冰淇淋的小车前排起了长队。
周末的早上，菜市场特别热闹。新鲜的蔬菜和水果摆满了摊位，摊主们大声地招呼着来往的顾客。
图书馆周末开放时间为上午九点到晚上六点。阅览室里非常安静，只能听到翻书的声音。
晚上，我们在一家小餐馆吃饭。这家餐厅的饺子非常好吃，价格也便宜，所以每天都有很多客人。
EOF

# A page of the Python code's search functions, between two lines that
# name identifiers in <code>.
cat > "$work/code-page-intro.txt" <<'EOF'
Reading the frame index
Call open_index once, then search_frames for each query; get_frame_index finds a frame in the results.
EOF
sed -n '/^def search_frames/,/^def print_results/p' "$work/code.py" | sed '$d' > "$work/code-page-code.txt"
echo "The setting segment_seconds sets the length of a segment; max_frames limits the frames kept per day." \
    > "$work/code-page-end.txt"

cat > "$work/dark.txt" <<'EOF'
Release Notes
Recording now pauses while the screen is locked and resumes after you log in again.
Search results show the window title and the time of each frame.
The timeline can be scrolled with the arrow keys and zoomed with the mouse wheel.
Deleting a day removes its video segments, screenshots and recognised text.
Exported clips keep their original resolution and frame rate.
The settings page has a new section for excluded applications.
Memory use while recording went down by about a third.
Known problem: the first search after a restart may take a few seconds longer.
EOF

# A numbered job log: lines that begin with digits (leading zeros among
# them), times, sizes and counts, as listings, logs and process tables show.
awk 'BEGIN { srand(7)
    split("kept dropped written trimmed indexed embedded", what, " ")
    split("capture segment index vector thumbnail search", part, " ")
    for (i = 0; i < 80; i++)
        printf "%03d  2026-12-%02d %02d:%02d:%02d  %-9s frame %04d %-8s %5.2f s  %4d KiB  pid %d\n",
            i, 1 + int(rand() * 28), int(rand() * 24), int(rand() * 60), int(rand() * 60),
            part[1 + int(rand() * 6)], int(rand() * 9999), what[1 + int(rand() * 6)],
            rand() * 20, int(rand() * 4096), 1000 + int(rand() * 30000) }' > "$work/numbers.txt"

terminal xterm-licence-11px "DejaVu Sans Mono" 8 light "$work/licence-1.txt"
terminal xterm-licence-13px-dark "DejaVu Sans Mono" 9.5 dark "$work/licence-2.txt"
terminal xterm-licence-16px "DejaVu Sans Mono" 11.5 light "$work/licence-3.txt"
terminal xterm-c-11px "DejaVu Sans Mono" 8 light "$work/code.c"
terminal xterm-c-16px-dark "DejaVu Sans Mono" 11.5 dark "$work/code.c"
terminal xterm-python-13px "DejaVu Sans Mono" 9.5 light "$work/code.py"
terminal xterm-python-11px-dark "DejaVu Sans Mono" 8 dark "$work/code.py"
terminal xterm-shell-13px-dark "DejaVu Sans Mono" 9.5 dark "$work/shell.txt"
terminal xterm-chinese-13px "WenQuanYi Micro Hei Mono" 9.5 light "$work/chinese.txt"
terminal xterm-chinese-16px-dark "WenQuanYi Micro Hei Mono" 11.5 dark "$work/chinese.txt"
terminal xterm-mixed-13px "WenQuanYi Micro Hei Mono" 9.5 light "$work/mixed.txt"
terminal xterm-chinese-11px-dark "WenQuanYi Micro Hei Mono" 8 dark "$work/chinese.txt"
# Everyday Chinese prose as a terminal in DejaVu Sans Mono shows it, the
# characters from the fallback font: at 11 px on a dark ground their strokes
# run together.
terminal xterm-chinese-home-11px-dark "DejaVu Sans Mono" 8 dark "$work/chinese-home.txt"
terminal xterm-chinese-home-13px "DejaVu Sans Mono" 9.5 light "$work/chinese-home.txt"
terminal xterm-mixedlines-11px-dark "WenQuanYi Micro Hei Mono" 8 dark "$work/mixed-lines.txt"
terminal xterm-mixedlines-13px "WenQuanYi Micro Hei Mono" 9.5 light "$work/mixed-lines.txt"
terminal xterm-header-11px "DejaVu Sans Mono" 8 light "$work/header.txt"
terminal xterm-header-13px-dark "DejaVu Sans Mono" 9.5 dark "$work/header.txt"
if [ -n "$python_source" ]; then
    terminal xterm-pystdlib-13px-dark "DejaVu Sans Mono" 9.5 dark "$work/pystdlib.txt"
    terminal xterm-pystdlib-11px "DejaVu Sans Mono" 8 light "$work/pystdlib.txt"
fi
terminal xterm-numbers-11px "DejaVu Sans Mono" 8 light "$work/numbers.txt"
terminal xterm-numbers-13px-dark "DejaVu Sans Mono" 9.5 dark "$work/numbers.txt"
terminal xterm-numbers-16px "DejaVu Sans Mono" 11.5 light "$work/numbers.txt"

latin='font-family: "DejaVu Sans", sans-serif; color: #222;'
chinese='font-family: "WenQuanYi Micro Hei", sans-serif; color: #222;'
one_line='white-space: nowrap; margin: 0;'

# A page's body from a text whose first line is the heading: the heading,
# then each further line as the given element.
headed() {
    local element=$1 text=$2
    head -n 1 "$text" | lines_as h1
    tail -n +2 "$text" | lines_as "$element"
}

headed p "$work/paragraphs.txt" > "$work/paragraphs.body"
page page-paragraphs "body { $latin font-size: 17px; line-height: 1.5; max-width: 1100px; margin: 40px auto; }" \
    "$work/paragraphs.body"

{
    head -n 1 "$work/table.txt" | lines_as h2
    echo '<table>'
    # Ground truth lines are the rows' cells joined by blanks; the cells are
    # the table's columns: name, size and unit, date and time, window, status.
    tail -n +2 "$work/table.txt" | escape_html | awk '{
        tag = NR == 1 ? "th" : "td"
        if (NR == 1) { cells[1] = $1; cells[2] = $2; cells[3] = $3; cells[4] = $4; cells[5] = $5 }
        else {
            cells[1] = $1; cells[2] = $2 " " $3; cells[3] = $4 " " $5
            window = $6; for (i = 7; i < NF; ++i) window = window " " $i
            cells[4] = window; cells[5] = $NF
        }
        printf "<tr>"
        for (i = 1; i <= 5; ++i) printf "<%s>%s</%s>", tag, cells[i], tag
        print "</tr>"
    }'
    echo '</table>'
} > "$work/table.body"
page page-table "body { $latin font-size: 15px; margin: 30px 60px; }
    table { border-collapse: collapse; } th, td { border: 1px solid #888; padding: 6px 14px; text-align: left; }
    th { background: #eee; }" "$work/table.body"

# Two columns without a rule between them: the same count of one-line
# paragraphs on either side, so each column holds one file's lines.
{
    echo '<h2>Local News and Weather</h2><div class="columns">'
    lines_as p "$work/column-left.txt"
    lines_as p "$work/column-right.txt"
    echo '</div>'
} > "$work/columns.body"
page page-columns "body { $latin font-size: 15px; margin: 30px 50px; }
    .columns { columns: 2; column-gap: 56px; } .columns p { $one_line line-height: 28px; overflow: hidden; }" \
    "$work/columns.body"

{
    echo '<div class="row"><div>'
    lines_as p "$work/column-left.txt"
    echo '</div><div>'
    lines_as p "$work/column-right.txt"
    echo '</div></div>'
} > "$work/flex.body"
page page-flex-columns "body { $latin font-size: 13px; margin: 40px 30px; }
    .row { display: flex; gap: 40px; } .row p { $one_line line-height: 22px; }" "$work/flex.body"

{
    echo '<nav>'
    head -n 12 "$work/sidebar.txt" | lines_as p
    echo '</nav><main>'
    sed -n 13p "$work/sidebar.txt" | lines_as h1
    tail -n +14 "$work/sidebar.txt" | lines_as p
    echo '</main>'
} > "$work/sidebar.body"
page page-sidebar "body { $latin font-size: 15px; display: flex; height: 100vh; }
    nav { width: 240px; background: #f0f2f5; padding: 20px 24px; } nav p { margin: 0 0 14px; color: #345; }
    main { padding: 20px 48px; } main p { $one_line line-height: 30px; }" "$work/sidebar.body"

headed p "$work/small.txt" > "$work/small.body"
page page-small-11px "body { $latin font-size: 11px; margin: 24px 40px; } h1 { font-size: 16px; }
    p { $one_line line-height: 18px; }" "$work/small.body"

lines_as p "$work/chinese.txt" > "$work/chinese.body"
page page-chinese-15px "body { $chinese font-size: 15px; margin: 24px 60px; } p { $one_line line-height: 30px; }" \
    "$work/chinese.body"

headed p "$work/chinese-paragraphs.txt" > "$work/chinese-paragraphs.body"
page page-chinese-18px "body { $chinese font-size: 18px; line-height: 1.8; max-width: 700px; margin: 40px auto; }" \
    "$work/chinese-paragraphs.body"

mixed_css="body { $chinese font-size: 16px; margin: 30px 60px; } p { $one_line line-height: 32px; }"
lines_as p "$work/mixed.txt" > "$work/mixed.body"
page page-mixed "$mixed_css" "$work/mixed.body"

lines_as p "$work/mixed-lines.txt" > "$work/mixed-lines.body"
page page-mixedlines "$mixed_css" "$work/mixed-lines.body"

{
    head -n 1 "$work/code-page-intro.txt" | lines_as h2
    with_code() { escape_html | sed -E 's/([a-z]+_[a-z_]+)/<code>\1<\/code>/g; s/.*/<p>&<\/p>/'; }
    tail -n 1 "$work/code-page-intro.txt" | with_code
    echo '<pre>'
    escape_html < "$work/code-page-code.txt"
    echo '</pre>'
    with_code < "$work/code-page-end.txt"
} > "$work/code-page.body"
page page-code "body { $latin font-size: 15px; margin: 30px 60px; }
    pre, code { font-family: \"DejaVu Sans Mono\", monospace; font-size: 14px; }
    pre { background: #f5f5f5; border: 1px solid #ddd; padding: 12px 16px; }" "$work/code-page.body"

headed p "$work/dark.txt" > "$work/dark.body"
page page-dark "body { $latin background: #1e1f22; color: #d8d8d8; font-size: 16px; margin: 40px 80px; }
    p { $one_line line-height: 30px; }" "$work/dark.body"

# The ground truth of the pages: their texts as put in, in reading order.
copy_truth() { wanted "$1" || return 0; cat "${@:2}" | grep -v '^$' > "$dir/$1.txt"; }
copy_truth page-paragraphs "$work/paragraphs.txt"
copy_truth page-table "$work/table.txt"
copy_truth page-columns <(echo "Local News and Weather") "$work/column-left.txt" "$work/column-right.txt"
copy_truth page-flex-columns "$work/column-left.txt" "$work/column-right.txt"
copy_truth page-sidebar "$work/sidebar.txt"
copy_truth page-small-11px "$work/small.txt"
copy_truth page-chinese-15px "$work/chinese.txt"
copy_truth page-chinese-18px "$work/chinese-paragraphs.txt"
copy_truth page-mixed "$work/mixed.txt"
copy_truth page-mixedlines "$work/mixed-lines.txt"
copy_truth page-code "$work/code-page-intro.txt" "$work/code-page-code.txt" "$work/code-page-end.txt"
copy_truth page-dark "$work/dark.txt"

# ---------------------------------------------------------------------------
# Colour and interface text: highlighted code, coloured terminal output,
# buttons, tables and grey captions, Chinese interface text. Each screen's
# kind is the second part of its name (hlcode, colour, ui, cjkui, cjkarticle,
# cjkterm), which bench_realscreens totals by. Every font is named by its
# family: installing the Noto fonts moves fontconfig's defaults (monospace,
# sans-serif and the Chinese fallback), which no screen may depend on.
# Pages that hold buttons also keep <name>.buttons, one button's words a line.

# A C header in the way sqlite3.h and zlib.h are written: #define names in
# capitals, comments that name identifiers with underscores.
cat > "$work/hl-header.h" <<'EOF'
/* frame_store.h: the frame store's public interface. */
#ifndef FRAME_STORE_H
#define FRAME_STORE_H

#define FRAME_STORE_OPEN_READONLY    0x00000001
#define FRAME_STORE_OPEN_READWRITE   0x00000002
#define FRAME_STORE_OPEN_CREATE      0x00000004
#define FRAME_STORE_OPEN_EXCLUSIVE   0x00000010
#define FRAME_STORE_OPEN_NOMUTEX     0x00008000
#define FRAME_STORE_MAX_SEGMENTS     4096
#define FRAME_STORE_DEFAULT_QUALITY  85

/* Returned by every call; FRAME_OK is zero, see frame_store_errmsg(). */
#define FRAME_OK          0
#define FRAME_ERROR       1
#define FRAME_BUSY        5
#define FRAME_NO_SPACE    13

typedef struct frame_store frame_store;

typedef struct frame_record {
    long long frame_id;       /* unique within the store, see next_frame_id */
    int segment_no;           /* index into seg_table, below MAX_SEGMENTS */
    unsigned int pixel_width; /* zero when the frame was dropped */
    double capture_time;      /* seconds, as clock_gettime(CLOCK_REALTIME) */
} frame_record;

/* Opens the store at db_path; open_flags is a mix of FRAME_STORE_OPEN_*. */
int frame_store_open(const char *db_path, int open_flags, frame_store **out_store);

/* Keeps one frame; avail_in bytes at next_in are copied, Z_NULL frees them. */
int frame_store_put(frame_store *store, const frame_record *record,
                    const unsigned char *next_in, unsigned int avail_in);

/* Calls each_frame for every kept frame whose capture_time is in range. */
int frame_store_scan(frame_store *store, double from_time, double to_time,
                     int (*each_frame)(void *user_data, const frame_record *record),
                     void *user_data);

/* The text of the last error, valid until the next call on the store. */
const char *frame_store_errmsg(frame_store *store);

int frame_store_close(frame_store *store);

#endif /* FRAME_STORE_H */
EOF

# Python with dunders, _private names and comments full of identifiers.
cat > "$work/hl-worker.py" <<'EOF'
import queue
import threading

# Frames wait in frame_queue until the worker_thread takes them; the
# _release_save() call below hands the lock back, as threading.Condition does.
DEFAULT_BATCH_SIZE = 16
MAX_QUEUE_LENGTH = 256


class FrameWorker:
    """Reads queued frames in batches of batch_size on a thread of its own."""

    def __init__(self, frame_store, batch_size=DEFAULT_BATCH_SIZE):
        self._frame_store = frame_store
        self.batch_size = batch_size
        self.is_shutdown = False
        self._frame_queue = queue.Queue(maxsize=MAX_QUEUE_LENGTH)
        self._worker_thread = threading.Thread(target=self._run_batches)

    def __repr__(self):
        return f"FrameWorker(batch_size={self.batch_size})"

    def start(self):
        # is_shutdown is read by _run_batches without the lock: set it first
        self.is_shutdown = False
        self._worker_thread.start()

    def put_frame(self, frame_id, pixel_data):
        # put_nowait raises queue.Full once MAX_QUEUE_LENGTH frames wait
        self._frame_queue.put_nowait((frame_id, pixel_data))

    def _run_batches(self):
        while not self.is_shutdown:
            next_batch = self._take_batch()
            if next_batch:
                self._frame_store.put_many(next_batch)

    def _take_batch(self):
        next_batch = []
        while len(next_batch) < self.batch_size:
            try:
                next_batch.append(self._frame_queue.get(timeout=0.5))
            except queue.Empty:
                break  # an empty queue ends the batch, see _run_batches
        return next_batch

    def shutdown(self, wait_for_exit=True):
        self.is_shutdown = True
        if wait_for_exit:
            self._worker_thread.join()
EOF

# highlighted_page <name> <style> <language> <source> <font> <px> [linenos]:
# pygments' HTML with the style's own colours and ground, the whole page in
# that ground. With line numbers each truth line starts with its number.
highlighted_page() {
    local name=$1 style=$2 language=$3 source=$4 font=$5 size=$6 numbers=${7:-}
    wanted "$name" || return 0
    local options="style=$style" ground
    [ -n "$numbers" ] && options="$options,linenos=inline"
    pygmentize -f html -O "$options" -l "$language" "$source" > "$work/$name.body"
    ground=$(pygmentize -S "$style" -f html -a .highlight | sed -n 's/^\.highlight *{ *background: *\([#0-9a-fA-F]*\).*/\1/p')
    page "$name" "$(pygmentize -S "$style" -f html -a .highlight)
        body { background: ${ground:-#ffffff}; margin: 24px 40px; }
        .highlight pre, .highlight span { font-family: \"$font\"; font-size: ${size}px; line-height: 1.25; margin: 0; }" \
        "$work/$name.body"
    if [ -n "$numbers" ]; then
        awk '{ print NR " " $0 }' "$source" | sed 's/ *$//' > "$dir/$name.txt"
    else
        grep -v '^$' "$source" > "$dir/$name.txt"
    fi
}

# highlighted_terminal <name> <style> <language> <source> <font> <pt> <ground/writing>
highlighted_terminal() {
    local name=$1 style=$2 language=$3 source=$4
    wanted "$name" || return 0
    # Leading blank lines kept: the truth is the source's first lines.
    pygmentize -f terminal256 -O "style=$style,stripnl=False" -l "$language" "$source" > "$work/$name.shown"
    terminal "$name" "$5" "$6" "$7" "$source" "$work/$name.shown"
}

# Excerpts of headers and sources that come with the package list: the
# open flags of sqlite3.h, the stream comments of zlib.h, the condition of
# Python's threading module; tabs as the terminal's stops.
excerpt() { sed -n "$2,$3p" "$1" | expand > "$4"; }
[ -e /usr/include/sqlite3.h ] && excerpt /usr/include/sqlite3.h 575 630 "$work/hl-sqlite3.h"
[ -e /usr/include/zlib.h ] && excerpt /usr/include/zlib.h 80 135 "$work/hl-zlib.h"
threading_source=$(ls /usr/lib/python3*/threading.py 2>/dev/null | tail -n 1 || true)
[ -n "$threading_source" ] && excerpt "$threading_source" 228 283 "$work/hl-threading.py"

highlighted_page page-hlcode-native-13px native c "$work/hl-header.h" "Noto Sans Mono" 13 numbers
if [ -e "$work/hl-sqlite3.h" ]; then
    highlighted_page page-hlcode-native-sqlite-13px native c "$work/hl-sqlite3.h" "Noto Sans Mono" 13 numbers
fi
if [ -e "$work/hl-zlib.h" ]; then
    highlighted_terminal xterm-hlcode-monokai-zlib-13px monokai c "$work/hl-zlib.h" "Noto Sans Mono" 9.5 "#1e1e1e/#d0d0d0"
    highlighted_terminal xterm-hlcode-monokai-zlib-11px monokai c "$work/hl-zlib.h" "DejaVu Sans Mono" 8 "#1e1e1e/#d0d0d0"
fi
if [ -n "$threading_source" ]; then
    highlighted_page page-hlcode-monokai-threading-14px monokai python "$work/hl-threading.py" "Noto Sans Mono" 14
fi
highlighted_page page-hlcode-monokai-14px monokai python "$work/hl-worker.py" "DejaVu Sans Mono" 14
highlighted_page page-hlcode-friendly-15px friendly c "$work/hl-header.h" "Noto Sans Mono" 15
highlighted_page page-hlcode-native-14px native python "$work/hl-worker.py" "DejaVu Sans Mono" 14
highlighted_terminal xterm-hlcode-monokai-13px monokai c "$work/hl-header.h" "Noto Sans Mono" 9.5 "#1e1e1e/#d0d0d0"
highlighted_terminal xterm-hlcode-monokai-16px monokai python "$work/hl-worker.py" "DejaVu Sans Mono" 11.5 "#272822/#f8f8f2"
highlighted_terminal xterm-hlcode-native-11px native python "$work/hl-worker.py" "Noto Sans Mono" 8 "#202020/#d0d0d0"
highlighted_terminal xterm-hlcode-friendly-13px friendly c "$work/hl-header.h" "DejaVu Sans Mono" 9.5 light

# Coloured terminal output: each command's output as the terminal shows it
# (<name>.shown, with its colours) and without the colour sequences (the
# truth), after a prompt with the command.
plain() { sed -e 's/\x1b\[[0-9;]*[mK]//g'; }
coloured() {
    local name=$1 command=$2
    { echo "\$ ${command//--color=always/--color}"; bash -c "$command"; } | expand | cut -c 1-200 > "$work/$name.shown" || true
    plain < "$work/$name.shown" > "$work/$name.plain"
}

sed -e 's/self.batch_size = batch_size/self.batch_size = max(1, batch_size)/' \
    -e 's/self.is_shutdown = True/self.is_shutdown = True\n        self._frame_queue.put_nowait(None)/' \
    -e 's/timeout=0.5/timeout=self.poll_seconds/' \
    -e 's/def __init__(self, frame_store, batch_size=DEFAULT_BATCH_SIZE):/def __init__(self, frame_store, batch_size=DEFAULT_BATCH_SIZE, poll_seconds=0.5):\n        self.poll_seconds = poll_seconds/' \
    "$work/hl-worker.py" > "$work/worker-new.py"
cp "$work/hl-worker.py" "$work/worker-old.py"
(cd "$work" && coloured diff "diff -u --color=always --label a/frame_worker.py --label b/frame_worker.py worker-old.py worker-new.py")

# A small history with two merged branches, tags and a remote's names, at
# fixed times, so that its hashes are the same on every machine.
repo="$work/repo"
git init -q -b main "$repo"
gitc() { git -C "$repo" -c user.name="Dana Moss" -c user.email=dana@example.org -c commit.gpgsign=false "$@"; }
commit_no=0
commit() {
    commit_no=$((commit_no + 1))
    echo "$commit_no $1" >> "$repo/notes.txt"
    gitc add notes.txt
    GIT_AUTHOR_DATE="2026-03-$(printf %02d $((1 + commit_no / 3))) 09:$(printf %02d $((commit_no % 60))):00 +0000" \
    GIT_COMMITTER_DATE="2026-03-$(printf %02d $((1 + commit_no / 3))) 09:$(printf %02d $((commit_no % 60))):00 +0000" \
        gitc commit -q -m "$1"
}
merge() {
    GIT_AUTHOR_DATE="2026-03-$(printf %02d $((1 + commit_no / 3))) 18:00:00 +0000" \
    GIT_COMMITTER_DATE="2026-03-$(printf %02d $((1 + commit_no / 3))) 18:00:00 +0000" \
        gitc merge -q --no-ff -X theirs -m "Merge branch '$1'" "$1"
}
for message in "First version of the frame store" "Add the segment writer" "Keep the window_title of every frame" \
    "Read the segment_seconds setting at start"; do commit "$message"; done
gitc checkout -q -b search-index
for message in "Add a full-text index of the frame text" "Rank search results by match_score" \
    "Page the search results" "Fix get_frame_index for the last row"; do commit "$message"; done
gitc checkout -q main
for message in "Drop frames while the screen is locked" "Show the capture time in the preview"; do commit "$message"; done
merge search-index
gitc tag v0.3
gitc checkout -q -b worker-batches
for message in "Take queued frames in batches" "Stop the worker_thread on shutdown" "Poll the frame_queue every half second"; do
    commit "$message"
done
gitc checkout -q main
for message in "Name the make_install target" "Update the README for the 0.3 release" "Clean up CMake options"; do commit "$message"; done
merge worker-batches
for message in "Count dropped frames in the status bar" "Rename some_name to window_class" "Faster thumbnails for the timeline" \
    "Keep the last query in the search field" "Show the size of each day in the settings" "Release 0.4"; do commit "$message"; done
gitc tag -a v0.4 -m "Release 0.4"
gitc checkout -q -b timeline-zoom
for message in "Zoom the timeline with the mouse wheel" "Scroll the timeline with the arrow keys"; do commit "$message"; done
gitc checkout -q main
for message in "Fix a crash when the disk is full" "Translate the settings page"; do commit "$message"; done
merge timeline-zoom
for message in "Lower the memory use while recording" "Exclude private browser windows" "Export clips at their own frame rate" \
    "Delete a whole day at once" "Pause recording from the tray" "Release 0.5"; do commit "$message"; done
gitc update-ref refs/remotes/origin/main main
gitc symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main
gitc tag v0.5
commit "Work on the weekly summary mail"
gitc update-ref refs/remotes/origin/main main
(cd "$repo" && coloured gitlog "git log --graph --oneline --decorate --color=always")

listing="$work/listing"
mkdir -p "$listing/build_output" "$listing/docs" "$listing/src"
for f in README.md frame_store.h frame_store.c notes.txt; do echo "$f" > "$listing/$f"; done
printf '#!/bin/sh\n' > "$listing/run_tests.sh" && chmod +x "$listing/run_tests.sh"
printf '#!/bin/sh\n' > "$listing/make_release" && chmod +x "$listing/make_release"
head -c 4096 /dev/zero > "$listing/frames_2026-03.tar.gz"
head -c 2048 /dev/zero > "$listing/timeline_icon.png"
ln -s frame_store.h "$listing/store.h"
touch -h -d "2026-03-14 09:12" "$listing"/* "$listing"/*/
(cd "$listing" && LC_ALL=C.UTF-8 coloured ls "ls -l --color=always --time-style=+%Y-%m-%d\\ %H:%M")

cp "$work/hl-worker.py" "$work/frame_worker.py"
cp "$work/code.py" "$work/frame_search.py"
(cd "$work" && coloured grep "grep -n --color=always -e 'frame_' -e '_batch' frame_worker.py frame_search.py")

# less on the C library's stdio.h as grep -n shows it, opened at its first
# __wur: the hits stand in reverse video.
shown "grep -n _ /usr/include/stdio.h" > "$work/stdio-underscores.txt"

terminal xterm-colour-diff-13px "DejaVu Sans Mono" 9.5 dark "$work/diff.plain" "$work/diff.shown"
terminal xterm-colour-gitlog-11px "DejaVu Sans Mono" 8 dark "$work/gitlog.plain" "$work/gitlog.shown"
terminal xterm-colour-gitlog-16px "Noto Sans Mono" 11.5 "#1e1e1e/#d0d0d0" "$work/gitlog.plain" "$work/gitlog.shown"
terminal xterm-colour-ls-13px "Noto Sans Mono" 9.5 dark "$work/ls.plain" "$work/ls.shown"
terminal xterm-colour-grep-13px "DejaVu Sans Mono" 9.5 light "$work/grep.plain" "$work/grep.shown"
terminal xterm-colour-grep-11px-dark "Noto Sans Mono" 8 dark "$work/grep.plain" "$work/grep.shown"
pager xterm-colour-less-13px "DejaVu Sans Mono" 9.5 dark "$work/stdio-underscores.txt" __wur
pager xterm-colour-less-16px "Noto Sans Mono" 11.5 light "$work/stdio-underscores.txt" __wur

# Interface pages: a dashboard with coloured buttons, links, a table of
# short words, a placeholder and grey captions; the same kind of form on a
# designer's dotted canvas and over a dashed grid.
ui_css='body { font-family: "Noto Sans", sans-serif; color: #222; font-size: 15px; margin: 0; }
    main { padding: 28px 60px; } h1 { font-size: 24px; margin: 0 0 8px; } h2 { font-size: 18px; margin: 22px 0 8px; }
    .caption { color: #8a8a8a; font-size: 13px; margin: 4px 0; }
    .buttons { margin: 12px 0; } .buttons span { display: inline-block; margin-right: 18px; padding: 8px 18px;
        border-radius: 4px; color: #fff; font-weight: bold; font-size: 15px; }
    .blue { background: #1a73e8; } .green { background: #2e9d4f; } .orange { background: #f08c00; } .red { background: #d93025; }
    a { color: #1a55c4; text-decoration: underline; margin-right: 28px; }
    table { border-collapse: collapse; margin: 8px 0; } td, th { border: 1px solid #999; padding: 5px 16px; text-align: left; }
    th { background: #f0f0f0; }
    .input { width: 520px; border: 1px solid #ccc; border-radius: 4px; padding: 9px 12px; color: #b0b0b0;
        font-family: "Noto Sans CJK SC", sans-serif; font-size: 15px; background: #fff; }
    label { display: block; margin: 14px 0 4px; font-weight: bold; }'

cat > "$work/ui-dashboard.html" <<'EOF'
<main>
<h1>Build Dashboard</h1>
<p class="caption">Last updated 3 minutes ago by the nightly job</p>
<div class="buttons"><span class="blue">Run Build</span><span class="green">Deploy</span><span class="orange">Pause Queue</span><span class="red">Delete Cache</span></div>
<p><a>Retry now</a><a>View logs</a><a>Open settings</a></p>
<h2>Packages</h2>
<table>
<tr><th>Name</th><th>Version</th><th>Status</th></tr>
<tr><td>gcc</td><td>12.2</td><td>ok</td></tr>
<tr><td>ffmpeg</td><td>5.1</td><td>ok</td></tr>
<tr><td>liblept5</td><td>1.82</td><td>stale</td></tr>
<tr><td>cmake</td><td>3.25</td><td>ok</td></tr>
<tr><td>sqlite3</td><td>3.40</td><td>failed</td></tr>
<tr><td>zlib</td><td>1.2</td><td>ok</td></tr>
</table>
<p class="caption">Six packages, one of them failed</p>
<h2>Message</h2>
<div class="input">输入消息，按 Enter 发送</div>
<p class="caption">Messages are kept for thirty days</p>
<div class="buttons"><span class="green">Send</span><span class="blue">Save Draft</span></div>
</main>
EOF
cat > "$work/ui-dashboard.txt" <<'EOF'
Build Dashboard
Last updated 3 minutes ago by the nightly job
Run Build Deploy Pause Queue Delete Cache
Retry now View logs Open settings
Packages
Name Version Status
gcc 12.2 ok
ffmpeg 5.1 ok
liblept5 1.82 stale
cmake 3.25 ok
sqlite3 3.40 failed
zlib 1.2 ok
Six packages, one of them failed
Message
输入消息，按 Enter 发送
Messages are kept for thirty days
Send Save Draft
EOF
printf '%s\n' "Run Build" Deploy "Pause Queue" "Delete Cache" Send "Save Draft" > "$work/ui-dashboard.buttons"

# A form whose paragraphs are long lines, as a form editor shows a licence
# text field, and buttons below it.
cat > "$work/ui-form.html" <<'EOF'
<main>
<h1>Licence Terms</h1>
<p class="caption">Read the terms before you accept them</p>
<label>Summary</label>
<p>A work that uses the Library is not a derivative work of it, and is therefore not covered by this licence.</p>
<p>A program which is not otherwise based on the Library. Defining a subclass of a class of the Library is not a use.</p>
<p>Linking the work with the Library creates a combined work, which the terms below apply to as a whole.</p>
<label>Your name</label>
<div class="input">Enter your full name</div>
<p class="caption">As it stands on your contract</p>
<div class="buttons"><span class="blue">Accept</span><span class="red">Decline</span><span class="orange">Print Terms</span></div>
<p><a>Read more</a><a>Contact support</a></p>
</main>
EOF
cat > "$work/ui-form.txt" <<'EOF'
Licence Terms
Read the terms before you accept them
Summary
A work that uses the Library is not a derivative work of it, and is therefore not covered by this licence.
A program which is not otherwise based on the Library. Defining a subclass of a class of the Library is not a use.
Linking the work with the Library creates a combined work, which the terms below apply to as a whole.
Your name
Enter your full name
As it stands on your contract
Accept Decline Print Terms
Read more Contact support
EOF
printf '%s\n' Accept Decline "Print Terms" > "$work/ui-form.buttons"

# ui_page <name> <extra css> <html> : the page, its truth and its buttons.
ui_page() {
    local name=$1 css=$2 html=$3
    wanted "$name" || return 0
    page "$name" "$ui_css $css" "$work/$html.html"
    cp "$work/$html.txt" "$dir/$name.txt"
    cp "$work/$html.buttons" "$dir/$name.buttons"
}
ui_page page-ui-dashboard "" ui-dashboard
svg="data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' shape-rendering='crispEdges'"
ui_page page-ui-dotted "body { background: #fff url(\"$svg width='10' height='10'><rect width='1' height='1' fill='%23999'/></svg>\"); }" ui-form
ui_page page-ui-dashed "body { background: #fff url(\"$svg width='20' height='20'><path d='M0 0.5H20M0.5 0V20' stroke='%23c0c0c0' stroke-dasharray='3 2'/></svg>\"); }" ui-form
ui_page page-ui-dashboard-dark "body { background: #1f2125; color: #e0e0e0; } th { background: #2c2f34; }
    td, th { border-color: #555; } .input { background: #2a2c30; border-color: #444; }" ui-dashboard

# A chat list in Noto Sans CJK SC: two-character names and times in grey,
# previews at 13 and 14 px, and the message field's placeholder.
cat > "$work/cjk-chat.txt" <<'EOF'
阿杰 昨天 21:47
周五的会议改到下午三点了，记得带上周报。
林晓 昨天 18:05
照片已经发到群里了，大家看看有没有问题。
王芳 星期三
好的，我明天早上把合同打印出来。
陈思 星期二
下载链接过期了，能再发一次吗？
张伟 3月12日
谢谢你的帮助，问题已经解决了。
李娜 3月10日
今晚一起吃饭吗？我订了七点的位置。
赵磊 3月8日
新版本的安装包在共享文件夹里。
周敏 3月5日
收到，我会尽快回复客户的邮件。
输入消息，按 Enter 发送
EOF
awk 'NR % 2 == 1 && !/^输入/ { split($0, f, " "); name = f[1]; time = substr($0, length(name) + 2); next }
    /^输入/ { printf "<div class=\"input\">%s</div>\n", $0; next }
    { printf "<div class=\"item\"><div class=\"top\"><span class=\"name\">%s</span><span class=\"time\">%s</span></div>" \
             "<div class=\"preview p%d\">%s</div></div>\n", name, time, (NR / 2) % 2 ? 13 : 14, $0 }' \
    "$work/cjk-chat.txt" > "$work/cjk-chat.body"
if wanted page-cjkui-chat; then
    page page-cjkui-chat 'body { font-family: "Noto Sans CJK SC", sans-serif; background: #f5f5f5; margin: 0; }
        .item { width: 420px; margin-left: 80px; padding: 10px 16px; background: #fff; border-bottom: 1px solid #eee; }
        .top { display: flex; justify-content: space-between; } .name { color: #888; font-size: 14px; }
        .time { color: #aaa; font-size: 13px; } .preview { color: #999; margin-top: 4px; white-space: nowrap; }
        .p13 { font-size: 13px; } .p14 { font-size: 14px; }
        .input { width: 420px; margin: 24px 0 0 80px; padding: 10px 16px; background: #fff; border: 1px solid #ddd;
            color: #b0b0b0; font-size: 14px; }' "$work/cjk-chat.body"
    cp "$work/cjk-chat.txt" "$dir/page-cjkui-chat.txt"
fi

# Chinese article text, in the sans and the serif CJK font; the serif one
# draws the ffi of Office as one ligature.
cat > "$work/cjk-article.txt" <<'EOF'
远程办公一年以后
去年春天，我们团队开始在家办公。刚开始大家都不太习惯，开会的时间总是对不上，文件也常常找不到。
后来我们约定每天上午十点开一次短会，每个人用五分钟说说昨天做了什么、今天准备做什么。
共享文件统一放在 Office 的在线文档里，改动会自动保存，谁改了哪一段也能看得清清楚楚。
有了固定的安排以后，效率反而比在办公室的时候更高了，很多人也有了更多陪伴家人的时间。
当然，问题也不少。有的同事家里网络不稳定，视频会议时声音断断续续；有的同事一个人住，觉得有些孤单。
为此公司给每个人补贴了网费，还组织了每月一次的线下聚会，大家一起吃饭、聊天、打球。
现在回头看，这一年虽然辛苦，但我们学会了更清楚地表达自己，也更懂得信任彼此。
EOF
headed p "$work/cjk-article.txt" > "$work/cjk-article.body"
for variant in "sans:Noto Sans CJK SC" "serif:Noto Serif CJK SC"; do
    name="page-cjkarticle-${variant%%:*}"
    wanted "$name" || continue
    page "$name" "body { font-family: \"${variant#*:}\"; color: #222; font-size: 17px; line-height: 1.9;
        max-width: 900px; margin: 40px auto; } h1 { font-size: 26px; }" "$work/cjk-article.body"
    cp "$work/cjk-article.txt" "$dir/$name.txt"
done

# Chinese file names with ASCII extensions in a terminal's double-width
# cells, and notes with full-width punctuation.
cjk_files="$work/文档"
mkdir -p "$cjk_files/发布记录"
for f in 部署说明.md 配置说明.txt 新增配置说明.txt 会议纪要_3月.docx 项目计划书.pdf 截图_登录页.png 开发笔记.md; do
    echo "$f" > "$cjk_files/$f"
done
cat > "$cjk_files/开发笔记.md" <<'EOF'
开发笔记：重构缓存模块
缓存目录改为 ~/.cache/frames，旧目录在启动时迁移。
第一步，把读写分开；第二步，加上过期时间；第三步，补齐测试。
注意：删除缓存之前先暂停录制，否则正在写入的帧会丢失。
问题：启动时迁移要多久？答：一万帧大约两秒。
EOF
touch -d "2026-03-14 09:12" "$cjk_files"/* "$cjk_files"
(cd "$cjk_files" && LC_ALL=C.UTF-8 coloured cjkls "ls -l --time-style=+%Y-%m-%d\\ %H:%M")
{ cat "$work/cjkls.plain"; echo "\$ cat 开发笔记.md"; cat "$cjk_files/开发笔记.md"; } > "$work/cjkterm.txt"

# Noto Sans Mono CJK SC alone would make every cell double-width.
terminal xterm-cjkterm-13px-dark "DejaVu Sans Mono|Noto Sans Mono CJK SC" 9.5 dark "$work/cjkterm.txt"
terminal xterm-cjkterm-16px "WenQuanYi Micro Hei Mono" 11.5 light "$work/cjkterm.txt"
