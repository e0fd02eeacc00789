// SPDX-License-Identifier: GPL-3.0-or-later
// Figures of the DOS and profile side: stamp look-ups of DOS paths against plain stat calls, and a
// save of 9999 entries with its flush and the reading of it back. Runs in a temporary home of its
// own and prints each figure with whether its target holds.
#include "platform/dos.h"
#include "platform/profile/store.h"
#include "platform/kernel.h"
#include "platform/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Entries = 9999;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void figure(const char* what, double value, const char* unit)
{
    std::printf("%-52s %9.2f %-3s\n", what, value, unit);
}

void report(const char* what, double value, const char* unit, bool holds, const char* target)
{
    std::printf("%-52s %9.2f %-3s  target %-12s %s\n", what, value, unit, target, holds ? "holds" : "MISSED");
}

std::string fileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "file%04d.txt", i);
    return name;
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// The best of a few rounds, so that one disturbed round does not decide.
template <class Work>
double best(int rounds, Work work)
{
    double fastest = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        work();
        fastest = std::min(fastest, millisecondsSince(start));
    }
    return fastest;
}

bool benchStamps(const std::string& drive)
{
    const std::string data = drive + "/data";
    fs::create_directories(data);
    std::vector<std::string> hostPaths, dosPaths;
    for (int i = 0; i < Entries; ++i) {
        hostPaths.push_back(data + "/" + fileName(i));
        dosPaths.push_back("C:\\DATA\\" + upper(fileName(i)));
        std::ofstream(hostPaths.back()) << i;
    }
    // A backup run finds its files made long before; a directory changed a moment ago is read
    // again until its change time lies behind the file system's clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // Rounds of the two take turns, so that a slower spell of the machine touches both alike.
    int missing = 0;
    double lookups = 1e300, stats = 1e300;
    for (int round = 0; round < 9; ++round) {
        Clock::time_point start = Clock::now();
        for (const std::string& path : dosPaths) {
            DosFindData found;
            if (DosFindFirst(path, DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE, found) != DOS_OK)
                ++missing;
        }
        lookups = std::min(lookups, millisecondsSince(start));
        start = Clock::now();
        for (const std::string& path : hostPaths) {
            struct stat info {};
            if (stat(path.c_str(), &info) != 0)
                ++missing;
        }
        stats = std::min(stats, millisecondsSince(start));
    }
    if (missing)
        std::printf("%d look-ups failed\n", missing);
    figure("9999 stamp look-ups of upper-case DOS paths", lookups, "ms");
    figure("9999 stat calls on the same files", stats, "ms");
    const double ratio = lookups / stats;
    report("look-ups against stat calls", ratio, "x", ratio <= 2.0 && !missing, "at most 2x");
    return ratio <= 2.0 && !missing;
}

bool benchProfile()
{
    const char* file = "BENCH.TVS";
    std::vector<std::string> keys, sources, targets;
    for (int i = 1; i <= Entries; ++i) {
        keys.push_back("File_" + std::to_string(i));
        sources.push_back("C:\\DOCUMENTS\\PROJECTS\\TERVANE\\SOURCES\\FILE" + std::to_string(i) + ".TXT");
        targets.push_back("A:\\BACKUP\\DOCUMENTS\\PROJECTS\\FILE" + std::to_string(i) + ".TXT");
    }
    bool written = true;
    const auto save = [&] {
        (void)WritePrivateProfileString("SOURCE", nullptr, nullptr, file); // as the program does
        (void)WritePrivateProfileString("TARGET", nullptr, nullptr, file);
        written = WritePrivateProfileString("BACKUP", "NumFiles", std::to_string(Entries).c_str(), file) && written;
        for (int i = 0; i < Entries; ++i) {
            written = WritePrivateProfileString("SOURCE", keys[std::size_t(i)].c_str(), sources[std::size_t(i)].c_str(), file)
                && WritePrivateProfileString("TARGET", keys[std::size_t(i)].c_str(), targets[std::size_t(i)].c_str(), file)
                && written;
        }
        written = WritePrivateProfileString(nullptr, nullptr, nullptr, file) && written;
        // The command returns to the message loop.
        written = ProfileFlushAll() && written;
    };
    save(); // the first save makes the file; the figure is that of a save over it
    const double saving = best(5, save);

    int wrong = 0;
    const double reading = best(5, [&] {
        std::string value;
        GetPrivateProfileString("BACKUP", "NumFiles", "", value, 5, file);
        for (int i = 0; i < Entries; ++i) {
            GetPrivateProfileString("SOURCE", keys[std::size_t(i)].c_str(), "", value, 128, file);
            wrong += value != sources[std::size_t(i)];
            GetPrivateProfileString("TARGET", keys[std::size_t(i)].c_str(), "", value, 128, file);
            wrong += value != targets[std::size_t(i)];
        }
        ProfileFlushAll(); // the next round reads the file afresh, as Open does after start-up
    });
    if (!written || wrong)
        std::printf("the save failed or %d values read back wrong\n", wrong);
    report("save of 9999 entries: 19999 writes and the flush", saving, "ms", saving < 50 && written, "under 50 ms");
    report("reading the 9999 entries back", reading, "ms", reading < 50 && !wrong, "under 50 ms");
    return saving < 50 && reading < 50 && written && !wrong;
}

} // namespace

int main()
{
    std::string root = (fs::temp_directory_path() / "tervane-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::create_directories(root + "/c");
    fs::create_directories(root + "/home/.config/tervane");
    std::ofstream(root + "/home/.config/tervane/platform.ini") << "[Drives]\r\nC=" << root << "/c\r\n";
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    if (const std::string error = DosInitialize(); !error.empty()) {
        std::printf("%s\n", error.c_str());
        return 1;
    }
    const bool stamps = benchStamps(root + "/c");
    const bool profile = benchProfile();
    std::printf("%s\n", stamps && profile ? "every target holds" : "a target was missed");
    DosResetState();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0; // a figure, not a verdict: the other benchmarks still run after a missed target
}
