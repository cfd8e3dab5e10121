#include "platform/qt/MountWatcher.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

bool sameEntry(const MountEntry& a, const MountEntry& b)
{
    return a.Major == b.Major && a.Minor == b.Minor && a.Root == b.Root &&
           a.MountPoint == b.MountPoint && a.FileSystem == b.FileSystem && a.Source == b.Source;
}

bool sameTable(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameEntry);
}

// The whole text of path, or an empty text when it cannot be read. Opened afresh each time:
// procfs files report no size, and a test may replace its file by another one.
std::string readWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

} // namespace

MountWatcher::MountWatcher(std::string path, std::chrono::milliseconds pollInterval,
                           QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_mounts(parseMountInfo(readWholeFile(m_path)))
{
    m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
        // Polling the open file acknowledges the kernel's change event, so it does not repeat.
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &MountWatcher::check);
    }
    if (pollInterval.count() > 0) {
        m_poll.setInterval(pollInterval);
        connect(&m_poll, &QTimer::timeout, this, &MountWatcher::check);
        m_poll.start();
    }
}

MountWatcher::~MountWatcher()
{
    // The notifier must go before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool MountWatcher::check()
{
    std::vector<MountEntry> mounts = parseMountInfo(readWholeFile(m_path));
    if (sameTable(mounts, m_mounts)) {
        return false;
    }
    m_mounts = std::move(mounts);
    emit mountsChanged();
    return true;
}

} // namespace platform
