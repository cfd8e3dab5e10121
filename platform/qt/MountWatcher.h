#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/MountInfo.h"

namespace platform {

// Watches a mountinfo file and tells when the mount table changes, so that a disc inserted
// (or removed) while a window is open is noticed at once. The kernel flags a change of the
// table on an open /proc/<pid>/mountinfo as an exceptional condition; a file that gives no
// such event (a test's regular file) is re-read by check() or by the fallback poll.
class MountWatcher : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kDefaultPath = "/proc/self/mountinfo";
    static constexpr std::chrono::milliseconds kDefaultPollInterval{2000};

    // Reads the table of path at once (a file that cannot be read counts as an empty table)
    // and starts watching it; a poll interval of zero turns the fallback poll off.
    // Requires: a QCoreApplication.
    explicit MountWatcher(std::string path = kDefaultPath,
                          std::chrono::milliseconds pollInterval = kDefaultPollInterval,
                          QObject* parent = nullptr);
    ~MountWatcher() override;

    // Re-reads the file; when its parsed table differs from the last one read, keeps the new
    // one, emits mountsChanged() and returns true.
    bool check();

    // The table as last read.
    const std::vector<MountEntry>& mounts() const { return m_mounts; }

signals:
    void mountsChanged();

private:
    std::string m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_poll;
    std::vector<MountEntry> m_mounts;
};

} // namespace platform
