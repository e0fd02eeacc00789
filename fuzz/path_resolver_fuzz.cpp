// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the path resolver: over a small tree of mixed-case names, twins and names no DOS
// path can carry, any text given as a DOS path, a search pattern, a directory to change to or a
// listing's spec resolves inside a drive's directory or not at all, and never blocks or crashes.
// The input's first byte chooses the search mask and the listing word.
#include "platform/dos.h"
#include "platform/startup.h"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string root;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A host path inside the drive's directory, with no "." or ".." left in it.
bool inside(const std::string& host, const std::string& drive)
{
    if (host.rfind(drive, 0) != 0 || (host.size() > drive.size() && host[drive.size()] != '/'))
        return false;
    return host.find("/./") == std::string::npos && host.find("/../") == std::string::npos
        && !host.ends_with("/.") && !host.ends_with("/..");
}

void file(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string pattern = (fs::temp_directory_path() / "tervane-fuzz-XXXXXX").string();
    require(mkdtemp(pattern.data()) != nullptr);
    root = pattern;
    const std::string c = root + "/c";
    file(c + "/DOS/util/Tool.EXE");
    file(c + "/Letters/June.txt");
    file(c + "/twins/readme.txt");
    file(c + "/twins/README.txt");
    file(c + "/odd/back\\slash.txt");
    file(c + "/odd/line\nbreak.txt");
    file(c + "/odd/bad\xff.txt");
    file(c + "/odd/...");
    file(c + "/scripts/A.TVS");
    fs::create_directories(c + "/scripts/dir.tvs");
    mkfifo((c + "/scripts/pipe.tvs").c_str(), 0600);
    fs::create_directories(root + "/home/.config/tervane");
    std::ofstream(root + "/home/.config/tervane/platform.ini")
        << "[Drives]\r\nC=" << c << "\r\nD=" << root << "/missing\r\nH=" << root << "/home\r\n";
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
    require(DosInitialize().empty());
    std::atexit([] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const unsigned masks[] = {0x21, 0x31, 0x25, 0x3F};
    static const unsigned words[] = {0x4037, 0x0027, 0x8010, 0xC000};
    const unsigned mask = masks[data[0] & 3];
    const unsigned word = words[(data[0] >> 2) & 3];
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string c = root + "/c", h = root + "/home";
    const auto onADrive = [&](const std::string& host) { return inside(host, c) || inside(host, h); };

    for (bool mustExist : {true, false}) {
        const std::string host = DosResolve(path, mustExist);
        require(host.empty() || onADrive(host));
        struct stat info {};
        if (!host.empty() && mustExist)
            require(lstat(host.c_str(), &info) == 0);
    }

    DosFindData found;
    int results = 0;
    for (DosError result = DosFindFirst(path, mask, found); result == DOS_OK; result = DosFindNext(found)) {
        require(!found.name.empty() && found.name.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos);
        require(++results < 100);
    }
    unsigned attributes = 0;
    (void)DosGetAttributes(path, attributes); // only that it returns
    (void)DosDirectoryRows(word, path);

    if (DosChangeDirectory(path) == DOS_OK) {
        const std::string here = DosResolve(".", true);
        require(onADrive(here));
        std::string directory;
        require(DosCurrentDirectory(0, directory) == DOS_OK);
        require(directory.empty() || (directory.front() != '\\' && directory.back() != '\\'));
        require(DosResolve(std::string(1, char('A' + DosCurrentDrive())) + ":\\" + directory, true) == here);
    }
    DosSelectDisk(2);
    (void)DosChangeDirectory("C:\\");
    return 0;
}
