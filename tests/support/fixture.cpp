// SPDX-License-Identifier: GPL-3.0-or-later
// The test fixture: temporary homes, environment guards and the stand-in's fresh start.
#include "tests/support/fixture.h"

#include "platform/hooks.h"
#include "platform/startup.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Every test executable learns where the build lies, and a view that a test attaches runs on the
// offscreen platform, however the test was started (CTest, or by hand from a shell with a display).
const bool environmentReady = [] {
    // The last argument 0 keeps a value already set from outside, while the 1 on the next line
    // replaces whatever is there.
    setenv("TERVANE_BUILD_DIR", TERVANE_BUILD_DIR, 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

} // namespace

EnvGuard::EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name)
{
    // Copied before the variable is changed, since the pointer from getenv may not survive that.
    // When the variable was not set, old_ stays empty and the destructor removes it again.
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Guards on the same name have to end in reverse order, or an inner value comes back last.
EnvGuard::~EnvGuard()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// env_ is built before the body runs, so tzset already reads the new zone.
TzGuard::TzGuard(const char* zone) : env_("TZ", std::string(zone)) { tzset(); }
TzGuard::~TzGuard() { tzset(); }

CwdGuard::CwdGuard() : old_(fs::current_path().string()) {}
CwdGuard::~CwdGuard()
{
    // The overload with an error code does not throw when the old directory is gone, which matters
    // in a destructor.
    std::error_code ignored;
    fs::current_path(old_, ignored);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    oldCurrent_ = old.rlim_cur;
    oldMaximum_ = old.rlim_max;
    // Ignored before the limit is lowered: the signal would otherwise end the process, whereas now
    // the write fails with an error.
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops. The hard one stays, because a process without privileges could
    // not raise it again.
    const rlimit small{rlim_t(bytes), old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit()
{
    const rlimit old{rlim_t(oldCurrent_), rlim_t(oldMaximum_)};
    // The limit goes back before the handler, so no write in between can meet the small limit with
    // the signal active.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler_);
}

OpenFilesLimit::OpenFilesLimit(std::uint64_t files)
{
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    old_ = old.rlim_cur;
    // Bounds the numbers of new descriptors: with 20, the highest one is 19. Files already open
    // stay open and take up their numbers.
    const rlimit low{rlim_t(files), old.rlim_max};
    setrlimit(RLIMIT_NOFILE, &low);
}

OpenFilesLimit::~OpenFilesLimit()
{
    rlimit now{};
    // Reads the hard limit afresh and puts back only the soft one.
    getrlimit(RLIMIT_NOFILE, &now);
    const rlimit old{rlim_t(old_), now.rlim_max};
    setrlimit(RLIMIT_NOFILE, &old);
}

TmpfsMount::TmpfsMount(const std::string& directory, const std::string& size) : directory_(directory)
{
    // Without root the mount is not even tried. Root may still be refused, for example in a
    // container, and mounted_ is then false too.
    mounted_ = geteuid() == 0 && mount("tmpfs", directory_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted_)
        umount2(directory_.c_str(), MNT_DETACH);
}

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tervane-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own buffer.
    // Without a directory no test can go on.
    if (!mkdtemp(pattern.data()))
        std::abort();
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // Tests take write bits away; give them back so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // Links are skipped because changing permissions follows them and could reach a directory
        // outside the tree. The bits are added before the iterator steps on, so that it can enter
        // the directory.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

// A missing file gives an empty string, just like an empty one; use Exists to tell them apart.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Replaces old content. The stream closes on return, so the text can be read back straight away.
void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

bool Exists(const std::string& path)
{
    std::error_code ignored;
    // Looks at the link itself, so a dangling symbolic link counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}

void PlatformTest::SetUp()
{
    MakeDirs(Home());
    MakeDirs(DriveC());
    MakeDirs(Work());
    env_.push_back(std::make_unique<EnvGuard>("HOME", Home()));
    env_.push_back(std::make_unique<EnvGuard>("XDG_CONFIG_HOME", Home() + "/.config"));
    env_.push_back(std::make_unique<EnvGuard>("XDG_DATA_HOME", Home() + "/.local/share"));
    env_.push_back(std::make_unique<EnvGuard>("XDG_STATE_HOME", Home() + "/.local/state"));
    MakeDirs(Home() + "/runtime");
    // The XDG rules want this directory open to its owner only, whatever the umask left.
    fs::permissions(Home() + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    env_.push_back(std::make_unique<EnvGuard>("XDG_RUNTIME_DIR", Home() + "/runtime"));
    cwd_.emplace();
    fs::current_path(Work());
    drives_ = {{'C', DriveC()}};
    // Comes last because the start needs the directories, the environment, the working directory
    // and the drive map set above.
    Restart();
}

void PlatformTest::TearDown()
{
    // The reset runs while the test's home and working directory still apply. The working
    // directory is then left before temp_ removes the tree.
    ResetPlatformForTest();
    cwd_.reset();
    env_.clear();
}

void PlatformTest::WritePlatformIni()
{
    std::string ini = "[Drives]\r\n";
    for (const auto& [letter, dir] : drives_)
        ini += std::string(1, letter) + "=" + dir + "\r\n";
    // Appended right after the drive lines, so extra lines without a section header of their own
    // fall into [Drives].
    ini += extraSettings_;
    WriteFile(Home() + "/.config/tervane/platform.ini", ini);
}

void PlatformTest::MapDrive(char letter, const std::string& hostDirectory)
{
    // Upper case makes 'e' and 'E' the same drive, and a second call for a letter replaces its
    // directory. The cast keeps toupper defined for negative characters.
    drives_[char(std::toupper(static_cast<unsigned char>(letter)))] = hostDirectory;
    Restart();
}

void PlatformTest::WriteSettings(const std::string& extraLines)
{
    // Replaces the lines of an earlier call instead of adding to them.
    extraSettings_ = extraLines;
    Restart();
}

void PlatformTest::Restart()
{
    WritePlatformIni();
    ResetPlatformForTest();
    std::string error;
    instance_ = Start(Resources(), error);
    // On failure this leaves only Restart: AfterRestart is skipped, but the caller goes on.
    ASSERT_TRUE(instance_) << error;
    AfterRestart();
}

HINSTANCE PlatformTest::Start(const ResourceTable& resources, std::string& error)
{
    return PlatformStartHeadless("tervane-tests", resources, error);
}

void PlatformTest::WriteScriptFile(const std::string& fileName, const std::string& content)
{
    WriteFile(WindowsDir() + "/" + fileName, content);
}

std::string PlatformTest::ScriptFile(const std::string& fileName) const
{
    std::string path = WindowsDir() + "/" + fileName;
    return Exists(path) ? ReadFile(path) : std::string();
}

} // namespace testing_support
