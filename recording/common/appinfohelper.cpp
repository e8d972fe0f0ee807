#include <gio/gdesktopappinfo.h>

#include "appinfohelper.h"

#include "cholders.h"
#include "imagehelpers.h"

#include <QDebug>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

// Plain system calls rather than std::filesystem: outside paths (command
// lines of any length and content) must never reach a throwing overload,
// and a failing test simply means the file is not there.
bool pathExists(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

bool isRegularFile(const std::string &path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool contains(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// A list file holds one installed path per line. An ordinary path matches a
// whole line; a Windows program (".exe") matches any line containing it.
bool listHolds(const std::string &content, const std::string &target)
{
    if (target.empty() || target.find('\n') != std::string::npos)
        return false;
    const bool anywhere = contains(target, ".exe");
    for (size_t pos = content.find(target); pos != std::string::npos; pos = content.find(target, pos + 1)) {
        if (anywhere)
            return true;
        const size_t end = pos + target.size();
        if ((pos == 0 || content[pos - 1] == '\n') && (end == content.size() || content[end] == '\n'))
            return true;
    }
    return false;
}

} // namespace

AppInfoHelper &AppInfoHelper::getInstance()
{
    static AppInfoHelper instance;
    return instance;
}

AppInfoHelper::AppInfoHelper(std::string procRoot, std::string dpkgInfoDir, std::chrono::milliseconds unresolvedLifetime)
    : m_procRoot(std::move(procRoot)), m_dpkgInfoDir(std::move(dpkgInfoDir)), m_unresolvedLifetime(unresolvedLifetime)
{
}

std::string AppInfoHelper::getCmdlineFromPid(unsigned int pid)
{
    if (pid == 0)
        return {};
    std::string text;
    if (!readRegularFile(m_procRoot + "/" + std::to_string(pid) + "/cmdline", text)) {
        qWarning() << "cmdlineFile open failed!" << pid;
        return {};
    }
    for (char &c : text) {
        if (c == '\0')
            c = ' ';
    }
    if (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string AppInfoHelper::getDesktopFileFromCmdline(const std::string &cmd)
{
    if (cmd.empty()) {
        qDebug() << "Warning: procCmdline is empty!";
        return {};
    }
    const auto cached = desktopFileCache.find(cmd);
    if (cached != desktopFileCache.end())
        return cached->second;
    const auto unresolved = m_unresolvedCache.find(cmd);
    if (unresolved != m_unresolvedCache.end()) {
        if (Clock::now() < unresolved->second)
            return {};
        m_unresolvedCache.erase(unresolved);
    }

    if (contains(cmd, "vemo-volume-control-applet-qt"))
        return desktopFileCache.emplace(cmd, "/etc/xdg/autostart/vemo-volume-control-applet.desktop").first->second;

    if (contains(cmd, "C:") && contains(cmd, ".exe")) {
        // A Windows program run through a compatibility layer: the drive
        // prefix goes, and the rest is found inside a path of the layer's
        // prefix directory.
        std::string program = cmd.substr(3);
        for (char &c : program) {
            if (c == '\\')
                c = '/';
        }
        const std::vector<std::string> files = getDesktopFileFromDebPackage(findDebPackageForFile(program));
        if (files.empty())
            return rememberUnresolved(cmd);
        return desktopFileCache.emplace(cmd, files.front()).first->second;
    }

    if (contains(cmd, "tulvo"))
        return desktopFileCache.emplace(cmd, "/usr/share/applications/tulvo.desktop").first->second;

    const std::string full = getFullCommandLine(cmd);
    const std::vector<std::string> files = getDesktopFileFromDebPackage(findDebPackageForFile(full));
    if (files.empty())
        return rememberUnresolved(cmd);
    return desktopFileCache.emplace(cmd, chooseDesktopFile(files, full)).first->second;
}

std::string AppInfoHelper::rememberUnresolved(const std::string &cmd)
{
    const Clock::time_point now = Clock::now();
    for (auto it = m_unresolvedCache.begin(); it != m_unresolvedCache.end();) {
        if (it->second <= now)
            it = m_unresolvedCache.erase(it);
        else
            ++it;
    }
    m_unresolvedCache[cmd] = now + m_unresolvedLifetime;
    return {};
}

// The first entry whose program is exactly the running one wins; without
// such an entry the last one that is shown (or autostarted) does.
std::string AppInfoHelper::chooseDesktopFile(const std::vector<std::string> &files, const std::string &full)
{
    std::string candidate;
    for (const std::string &file : files) {
        // Read here rather than by GIO, which would wait on a FIFO for good.
        std::string content;
        GKeyFilePtr keyFile(g_key_file_new());
        if (!readRegularFile(file, content)
            || !g_key_file_load_from_data(keyFile.get(), content.data(), content.size(), G_KEY_FILE_NONE, nullptr))
            continue;
        std::unique_ptr<GDesktopAppInfo, GObjectUnref> info(g_desktop_app_info_new_from_keyfile(keyFile.get()));
        if (!info)
            continue;
        const GCharPtr exec(g_desktop_app_info_get_string(info.get(), "Exec"));
        if (!exec)
            continue;
        const GCharPtr noDisplay(g_desktop_app_info_get_string(info.get(), "NoDisplay"));
        const bool shown = !noDisplay || std::strcmp(noDisplay.get(), "true") != 0;
        if (!shown && !contains(file, "/etc/xdg/autostart"))
            continue;
        candidate = file;
        if (getFullCommandLine(exec.get()) == full)
            break;
    }
    return candidate;
}

std::string AppInfoHelper::getFullCommandLine(const std::string &cmd)
{
    const bool dotSlash = cmd.compare(0, 2, "./") == 0;
    std::vector<std::string> pieces = splitString(dotSlash ? cmd.substr(2) : cmd, ' ');
    if (!pieces.empty() && pieces.back().front() == '%')
        pieces.pop_back();
    if (pieces.empty())
        return {};
    if (contains(pieces.front(), "python")) {
        if (pieces.size() < 2)
            return {};
        return resolveProgram(pieces, 1);
    }
    return resolveProgram(pieces, 0);
}

// The program is pieces[first]; when that names nothing, the blanks may
// have been part of its path ("/opt/My App/app"), so longer blank-joined
// prefixes are tried, and the first one that is a regular file counts.
std::string AppInfoHelper::resolveProgram(const std::vector<std::string> &pieces, size_t first)
{
    std::string program = pieces[first];
    std::string found = expandExec(program);
    if (!found.empty())
        return found;
    for (size_t next = first + 1; next < pieces.size(); ++next) {
        program += ' ';
        program += pieces[next];
        if (program.size() >= PATH_MAX)
            break;
        found = expandExec(program);
        if (!found.empty() && isRegularFile(found))
            return found;
    }
    return {};
}

std::string AppInfoHelper::expandExec(const std::string &program)
{
    if (program.empty())
        return {};
    if (program.front() == '/' && pathExists(program))
        return program;
    const char *path = std::getenv("PATH");
    if (!path)
        return {};
    for (const std::string &dir : splitString(path, ':')) {
        const std::string candidate = dir + "/" + program;
        if (isRegularFile(candidate))
            return candidate;
    }
    return {};
}

std::string AppInfoHelper::findDebPackageForFile(const std::string &file)
{
    if (file.empty())
        return {};
    const auto cached = packageCache.find(file);
    if (cached != packageCache.end())
        return cached->second;

    // A link is searched by its target first (the package that installed the
    // real program), then by its own path (a package that installed the link).
    std::vector<std::string> targets;
    if (isSymbolicLink(file)) {
        std::string target = getSymbolicLinkTarget(file);
        if (!target.empty() && target.front() != '/')
            target = (std::filesystem::path(file).parent_path() / target).lexically_normal().string();
        if (!target.empty())
            targets.push_back(target);
    }
    targets.push_back(file);

    const std::string found = packageOwningPath(targets);
    if (!found.empty())
        packageCache.emplace(file, found);
    return found;
}

// One scan of every list file of the package database, the ones named
// "lib..." included (an application package may be named so). A list holding
// the first target wins at once; otherwise the first list holding a later one.
std::string AppInfoHelper::packageOwningPath(const std::vector<std::string> &targets)
{
    DirHandle dir(::opendir(m_dpkgInfoDir.c_str()));
    if (!dir)
        return {};
    static const std::string suffix = ".list";
    std::string content;
    std::string fallback;
    while (const dirent *entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.size() <= suffix.size() || !endsWith(name, suffix))
            continue;
        if (!readRegularFile(m_dpkgInfoDir + "/" + name, content))
            continue;
        const std::string package = name.substr(0, name.size() - suffix.size());
        if (listHolds(content, targets.front()))
            return package;
        for (size_t i = 1; fallback.empty() && i < targets.size(); ++i) {
            if (listHolds(content, targets[i]))
                fallback = package;
        }
    }
    return fallback;
}

std::vector<std::string> AppInfoHelper::getDesktopFileFromDebPackage(const std::string &package)
{
    std::vector<std::string> files;
    if (package.empty())
        return files;
    std::ifstream list(m_dpkgInfoDir + "/" + package + ".list");
    std::string line;
    while (std::getline(list, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() >= 8 && endsWith(line, ".desktop"))
            files.push_back(line);
    }
    return files;
}

bool AppInfoHelper::isSymbolicLink(const std::string &path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string AppInfoHelper::getSymbolicLinkTarget(const std::string &path)
{
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (length < 0)
        return {};
    buffer[length] = '\0';
    return std::string(buffer, static_cast<size_t>(length));
}
