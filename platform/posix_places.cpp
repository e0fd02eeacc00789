// The walk to a host file's directory, one name at a time, with the rule for following links.
#include "platform/posix_places.h"

#include "platform/posix_names.h"

#include <cerrno>
#include <deque>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace posix {

namespace {

// As many links as the kernel follows in one path.
constexpr int MostLinks = 40;

std::deque<std::string> namesOf(std::string_view path)
{
    std::vector<std::string> names = hostNamesOf(path);
    return {std::make_move_iterator(names.begin()), std::make_move_iterator(names.end())};
}

std::string joined(const std::vector<std::string>& names)
{
    std::string path;
    for (const std::string& name : names)
        path.append("/").append(name);
    return path.empty() ? "/" : path;
}

int readLink(int directory, const std::string& name, std::size_t sizeHint, std::string& target)
{
    std::size_t size = sizeHint > 0 ? sizeHint + 1 : 256;
    for (;;) {
        target.resize(size);
        const ssize_t got = readlinkat(directory, name.c_str(), target.data(), size);
        if (got < 0)
            return errno;
        if (std::size_t(got) < size) {
            target.resize(std::size_t(got));
            return 0;
        }
        size *= 2; // the link was made longer since it was looked at
    }
}

// Where a walk stands: the directory it has opened and that directory's names below the root.
struct Walk {
    int directory = -1;
    std::vector<std::string> names;

    ~Walk()
    {
        if (directory >= 0)
            close(directory);
    }
};

} // namespace

Place::~Place()
{
    if (directory_ >= 0)
        close(directory_);
}

Place::Place(Place&& other) noexcept
    : directory_(other.directory_), name_(std::move(other.name_)), directoryPath_(std::move(other.directoryPath_))
{
    other.directory_ = -1;
}

Place& Place::operator=(Place&& other) noexcept
{
    if (this != &other) {
        if (directory_ >= 0)
            close(directory_);
        directory_ = other.directory_;
        name_ = std::move(other.name_);
        directoryPath_ = std::move(other.directoryPath_);
        other.directory_ = -1;
    }
    return *this;
}

std::string Place::path() const
{
    return directoryPath_ == "/" ? "/" + name_ : directoryPath_ + "/" + name_;
}

bool mayFollowLink(uid_t linkOwner, uid_t directoryOwner, mode_t directoryMode)
{
    const uid_t user = geteuid();
    if (linkOwner == user)
        return true;
    return (directoryMode & (S_IWGRP | S_IWOTH)) == 0 && (directoryOwner == user || directoryOwner == 0);
}

int reachPlace(const std::string& hostPath, Place& place, bool followLast)
{
    place = Place();
    if (hostPath.empty() || hostPath.front() != '/')
        return EINVAL;
    std::deque<std::string> rest = namesOf(hostPath);
    Walk walk;
    walk.directory = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (walk.directory < 0)
        return errno;

    // Set once the last name has turned out to be a link: what it leads to must then exist, so
    // that a write through a link that leads nowhere makes no file in some other place.
    bool throughLastLink = false;
    int links = 0;

    const auto arrive = [&place](Walk& at, std::string name) {
        place.directory_ = at.directory;
        at.directory = -1;
        place.name_ = std::move(name);
        place.directoryPath_ = joined(at.names);
        return 0;
    };

    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (name == "..") {
            if (last)
                return EINVAL;
            if (!walk.names.empty()) {
                const int up = openat(walk.directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (up < 0)
                    return errno;
                close(walk.directory);
                walk.directory = up;
                walk.names.pop_back();
            }
            continue;
        }

        struct stat info {};
        if (fstatat(walk.directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last && !throughLastLink)
                return arrive(walk, std::move(name));
            return errno;
        }

        if (S_ISLNK(info.st_mode) && (!last || followLast)) {
            struct stat holder {};
            if (fstat(walk.directory, &holder) != 0)
                return errno;
            if (!mayFollowLink(info.st_uid, holder.st_uid, holder.st_mode))
                return EACCES;
            if (++links > MostLinks)
                return ELOOP;
            std::string target;
            if (const int error = readLink(walk.directory, name, std::size_t(info.st_size), target))
                return error;
            throughLastLink = throughLastLink || last;
            std::deque<std::string> through = namesOf(target);
            rest.insert(rest.begin(), through.begin(), through.end());
            if (!target.empty() && target.front() == '/') {
                const int root = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0)
                    return errno;
                close(walk.directory);
                walk.directory = root;
                walk.names.clear();
            }
            if (rest.empty())
                return EINVAL; // a link to "/" names no file
            continue;
        }

        if (last)
            return arrive(walk, std::move(name));
        // O_NOFOLLOW: a name swapped for a link since it was looked at is refused, not followed.
        const int next = openat(walk.directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return errno;
        close(walk.directory);
        walk.directory = next;
        walk.names.push_back(std::move(name));
    }
    return EINVAL;
}

} // namespace posix
