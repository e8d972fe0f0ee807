// Attribution of a frame to its application against this machine's package
// database, as every kept frame pays on the GUI thread: a first look-up
// (package scan and desktop files), a repeated one (cache), and a program
// that no package owns (a scan of every list file, then the negative cache).

#include "appinfohelper.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

void BM_AttributeXtermCacheMiss(benchmark::State &state)
{
    for (auto _ : state) {
        AppInfoHelper helper;
        const std::string file = helper.getDesktopFileFromCmdline("xterm -e sleep 60");
        if (file != "/usr/share/applications/debian-xterm.desktop") {
            state.SkipWithError("xterm did not resolve to debian-xterm.desktop");
            break;
        }
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(BM_AttributeXtermCacheMiss)->Unit(benchmark::kMillisecond);

void BM_AttributeXtermCacheHit(benchmark::State &state)
{
    AppInfoHelper helper;
    helper.getDesktopFileFromCmdline("xterm -e sleep 60");
    for (auto _ : state)
        benchmark::DoNotOptimize(helper.getDesktopFileFromCmdline("xterm -e sleep 60"));
}
BENCHMARK(BM_AttributeXtermCacheHit)->Unit(benchmark::kNanosecond);

// A program outside the package database: what an unattributable window
// costs on its first capture, and on the captures of the next minute.
class UnownedProgram
{
public:
    UnownedProgram()
    {
        m_path = m_dir.filePath(QStringLiteral("unowned-program")).toStdString();
        QFile file(QString::fromStdString(m_path));
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const std::string &path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

void BM_AttributeUnownedProgramFullScan(benchmark::State &state)
{
    const UnownedProgram program;
    for (auto _ : state) {
        AppInfoHelper helper;
        benchmark::DoNotOptimize(helper.getDesktopFileFromCmdline(program.path() + " --x"));
    }
}
BENCHMARK(BM_AttributeUnownedProgramFullScan)->Unit(benchmark::kMillisecond);

void BM_AttributeUnownedProgramRemembered(benchmark::State &state)
{
    const UnownedProgram program;
    AppInfoHelper helper;
    const std::string cmd = program.path() + " --x";
    helper.getDesktopFileFromCmdline(cmd);
    for (auto _ : state)
        benchmark::DoNotOptimize(helper.getDesktopFileFromCmdline(cmd));
}
BENCHMARK(BM_AttributeUnownedProgramRemembered)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
