#include "engine/lock.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "bdd/errors.h"

namespace cohort {

namespace {

struct flock byte_of(std::uint64_t slot, short type)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(slot);
    range.l_len = 1;
    return range;
}

}  // namespace

FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + lock_name)
{
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        throw bdd::Error::because("cannot open the lock file " + path_ + ": " + std::strerror(errno));
}

FolderLock::~FolderLock()
{
    ::close(fd_);
}

FolderLock::Claim FolderLock::take(std::uint64_t slot, bool wait)
{
    // Open file description locks: owned by this open file (shared with the forked workers), not by
    // the process, so no other descriptor of the file closed by chance releases them.
    struct flock range = byte_of(slot, F_WRLCK);
    while (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) != 0) {
        if (errno == EINTR) continue;
        if (!wait && (errno == EAGAIN || errno == EACCES)) return Claim(nullptr, slot);
        throw bdd::Error::because("cannot lock the lock file " + path_ + ": " + std::strerror(errno));
    }
    return Claim(this, slot);
}

void FolderLock::release(std::uint64_t slot)
{
    struct flock range = byte_of(slot, F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &range);
}

FolderLock::Claim::~Claim()
{
    if (lock_ != nullptr) lock_->release(slot_);
}

}  // namespace cohort
