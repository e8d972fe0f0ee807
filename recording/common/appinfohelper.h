#pragma once

// Attribution of a process to the installed application it belongs to: its
// command line, the program it runs, the package that installed the program
// and that package's desktop files.

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

class AppInfoHelper
{
public:
    // The process-wide instance, over "/proc" and "/var/lib/dpkg/info".
    static AppInfoHelper &getInstance();

    // procRoot and dpkgInfoDir replace "/proc" and "/var/lib/dpkg/info";
    // unresolvedLifetime is how long a command line that resolved to nothing
    // is answered from memory before it is searched again.
    explicit AppInfoHelper(std::string procRoot = "/proc",
                           std::string dpkgInfoDir = "/var/lib/dpkg/info",
                           std::chrono::milliseconds unresolvedLifetime = std::chrono::seconds(60));
    AppInfoHelper(const AppInfoHelper &) = delete;
    AppInfoHelper &operator=(const AppInfoHelper &) = delete;

    // Arguments separated by blanks, or "" (process id 0, unreadable entry).
    std::string getCmdlineFromPid(unsigned int pid);
    // Absolute path of the application's desktop file, or "".
    std::string getDesktopFileFromCmdline(const std::string &cmd);
    // Absolute path of the program a command line or "Exec" value runs, or "".
    std::string getFullCommandLine(const std::string &cmd);
    // The program as an existing absolute path, or found in PATH, or "".
    std::string expandExec(const std::string &program);
    // Name of the package whose list file holds the file, or "".
    std::string findDebPackageForFile(const std::string &file);
    // The package's desktop files in list order.
    std::vector<std::string> getDesktopFileFromDebPackage(const std::string &package);
    bool isSymbolicLink(const std::string &path);
    std::string getSymbolicLinkTarget(const std::string &path);

private:
    using Clock = std::chrono::steady_clock;

    std::string packageOwningPath(const std::vector<std::string> &targets);
    std::string resolveProgram(const std::vector<std::string> &pieces, size_t first);
    std::string chooseDesktopFile(const std::vector<std::string> &files, const std::string &full);
    std::string rememberUnresolved(const std::string &cmd);

    std::string m_procRoot;
    std::string m_dpkgInfoDir;
    std::chrono::milliseconds m_unresolvedLifetime;
    // Command line -> desktop file ("" when the package has no usable entry);
    // never replaced during the run.
    std::unordered_map<std::string, std::string> desktopFileCache;
    // File path as asked -> package; successful look-ups only.
    std::unordered_map<std::string, std::string> packageCache;
    // Command lines without package or desktop file -> when they expire, so
    // an application outside the package database does not cost a scan of
    // every list file on every capture.
    std::unordered_map<std::string, Clock::time_point> m_unresolvedCache;
};
