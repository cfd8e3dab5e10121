/*
 * Reads one drive's label, serial number, type and sizes together when its letter is set, so the
 * getters describe the same drive until the next change.
 */
#include "app/core/AboutDisk.h"

#include "platform/Drives.h"
#include "platform/Exceptions.h"

namespace app {

TAboutDisk::TAboutDisk()
{
    SetDisk('C');
}

void TAboutDisk::SetDisk(char c)
{
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    if (c < 'A' || c > 'Z') {
        return;
    }
    m_disk = c;
    const std::string root = {c, ':', '\\'};

    // A failed query leaves them empty, not holding the previous drive's facts.
    std::uint32_t serial = 0;
    m_volumeLabel.clear();
    m_fileSystem.clear();
    platform::GetVolumeInformation(root, m_volumeLabel, serial, m_fileSystem);
    m_serialNumber = static_cast<std::int32_t>(serial);
    m_serialNumberStr = platform::Format("%04X-%04X", serial >> 16, serial & 0xFFFF);

    m_driveType = static_cast<TDriveType>(platform::GetDriveType(root));
    // These calls take a drive number counted from 1 for A, so 'C' gives 3.
    m_diskSize = platform::DiskSize(c - 'A' + 1);
    m_diskFree = platform::DiskFree(c - 'A' + 1);
}

} // namespace app
