// SPDX-License-Identifier: GPL-3.0-or-later
// What every test stands on: its own temporary home, XDG directories and drive map, guards for the
// time zone and the working directory, and the stand-in started without a view.
#pragma once

#include "platform/user.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Sets an environment variable for its lifetime and restores the old value afterwards.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value);
    ~EnvGuard();
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// TZ for the guard's lifetime (tzset is called both ways).
class TzGuard {
public:
    explicit TzGuard(const char* zone);
    ~TzGuard();

private:
    EnvGuard env_;
};

class CwdGuard {
public:
    CwdGuard();
    ~CwdGuard();

private:
    std::string old_;
};

// A small tmpfs mounted on a host directory for the guard's lifetime, and detached from it at the
// end. Only root may mount one; elsewhere nothing is mounted and Mounted() says so.
class TmpfsMount {
public:
    TmpfsMount(const std::string& directory, const std::string& size); // size as tmpfs takes it: "64k"
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string directory_;
    bool mounted_ = false;
};

// A limit on the size of the files the process writes, for the guard's lifetime: a write beyond it
// fails as on a full disk, whoever runs the test (SIGXFSZ is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t oldCurrent_ = 0;
    std::uint64_t oldMaximum_ = 0;
    void (*oldHandler_)(int) = nullptr;
};

// A soft limit on the files the process may have open, for the guard's lifetime.
class OpenFilesLimit {
public:
    explicit OpenFilesLimit(std::uint64_t files);
    ~OpenFilesLimit();
    OpenFilesLimit(const OpenFilesLimit&) = delete;
    OpenFilesLimit& operator=(const OpenFilesLimit&) = delete;

private:
    std::uint64_t old_ = 0;
};

// A fresh temporary directory tree, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content); // makes missing directories
void MakeDirs(const std::string& path);
bool Exists(const std::string& path);

// The base of every test that uses the stand-in. Each test gets $HOME = <tmp>/home with
// XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR inside it, the working directory <tmp>/work,
// and drives C: = <tmp>/c (a stand-in for "/", so no test ever reaches the real root) and
// H: = $HOME, plus whatever MapDrive adds. The working directory lies on no drive, so the
// current drive starts as C: at its root. The Windows directory is the default one inside
// XDG_DATA_HOME. The stand-in is reset before each test.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The resources the stand-in is started with; the default is none.
    virtual ResourceTable Resources() { return {}; }
    // Starts the stand-in; the default starts it without a view.
    virtual HINSTANCE Start(const ResourceTable& resources, std::string& error);

    HINSTANCE Instance() const { return instance_; }
    const std::string& Root() const { return temp_.path(); }
    std::string Home() const { return temp_.path() + "/home"; }
    std::string DriveC() const { return temp_.path() + "/c"; }
    std::string Work() const { return temp_.path() + "/work"; }
    std::string WindowsDir() const { return Home() + "/.local/share/tervane"; }
    // A script file in the Windows directory, written as another program would.
    void WriteScriptFile(const std::string& fileName, const std::string& content);
    std::string ScriptFile(const std::string& fileName) const; // its content, "" when missing

    // Maps a drive letter to a host directory (rewrites platform.ini) and starts the stand-in
    // again, so the new map takes effect. `settings` lines are added to the file as they are.
    void MapDrive(char letter, const std::string& hostDirectory);
    void WriteSettings(const std::string& extraLines);
    void Restart();
    // Called at the end of every (re)start, for fixtures that install hooks of the stand-in.
    virtual void AfterRestart() {}

private:
    void WritePlatformIni();

    TempDir temp_;
    HINSTANCE instance_;
    std::optional<CwdGuard> cwd_;
    std::vector<std::unique_ptr<EnvGuard>> env_;
    std::map<char, std::string> drives_;
    std::string extraSettings_;
};

} // namespace testing_support
