/*
 * Builds the pseudo-terminal pair in a fixed order: the master is allocated, granted and unlocked
 * before its slave path is looked up and opened, then the slave goes raw and the master
 * non-blocking. A step that fails puts its name and the errno text into the caller's string and
 * ends the attempt. Descriptors obtained by then stay in the object until the destructor closes
 * them.
 */
#include "sim/pty_posix.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace kestrova {
namespace {

// Reads errno, so call it before anything else can change that value.
std::string failure(const char* step) {
    return std::string(step) + ": " + std::strerror(errno);
}

} // namespace

PtyPair::~PtyPair() {
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (master_ >= 0) {
        ::close(master_);
    }
}

bool PtyPair::open(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        error = failure("posix_openpt");
        return false;
    }
    if (::grantpt(master_) != 0) {
        error = failure("grantpt");
        return false;
    }
    if (::unlockpt(master_) != 0) {
        error = failure("unlockpt");
        return false;
    }
    char path[256] = {};
    if (::ptsname_r(master_, path, sizeof path) != 0) {
        error = failure("ptsname_r");
        return false;
    }
    slavePath_ = path;
    slave_ = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave_ < 0) {
        error = failure("open slave");
        return false;
    }
    // Every byte 0-255 must pass unchanged: no echo, no line editing, no translations.
    termios settings{};
    if (::tcgetattr(slave_, &settings) != 0) {
        error = failure("tcgetattr");
        return false;
    }
    ::cfmakeraw(&settings);
    if (::tcsetattr(slave_, TCSANOW, &settings) != 0) {
        error = failure("tcsetattr");
        return false;
    }
    // F_SETFL replaces the whole set of status flags, so the present ones are read and kept.
    const int flags = ::fcntl(master_, F_GETFL);
    if (flags < 0 || ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
        error = failure("fcntl");
        return false;
    }
    return true;
}

} // namespace kestrova
