#pragma once

#include <cstdint>
#include <string>

namespace app {

// The ordinals are the Windows drive-type codes.
enum class TDriveType
{
    dtUnknown,
    dtNoDrive,
    dtFloppy,
    dtFixed,
    dtNetwork,
    dtCDROM,
    dtRAM
};

// The facts of one drive, read when Disk is set. Reports nothing: a drive without a medium
// gives DiskSize -1, and its caller judges the drive by DiskSize and DriveType.
class TAboutDisk
{
public:
    // Describes drive C.
    TAboutDisk();

    // The drive letter, upper case.
    char Disk() const { return m_disk; }
    // Upper-cases c; a character outside A to Z changes nothing. Otherwise reads that drive.
    void SetDisk(char c);

    // Eight upper-case hexadecimal digits with "-" after the fourth: "1A2B-3C4D".
    const std::string& SerialNumberStr() const { return m_serialNumberStr; }
    // The serial number's 32 bits, as the catalogue's CDID field holds them.
    std::int32_t SerialNumber() const { return m_serialNumber; }
    // As the volume gives it, case unchanged.
    const std::string& VolumeLabel() const { return m_volumeLabel; }
    const std::string& FileSystem() const { return m_fileSystem; }
    TDriveType DriveType() const { return m_driveType; }
    // In bytes; -1 when they cannot be read.
    std::int64_t DiskSize() const { return m_diskSize; }
    std::int64_t DiskFree() const { return m_diskFree; }

private:
    char m_disk = 'C';
    std::string m_serialNumberStr;
    std::int32_t m_serialNumber = 0;
    std::string m_volumeLabel;
    std::string m_fileSystem;
    TDriveType m_driveType = TDriveType::dtUnknown;
    std::int64_t m_diskSize = -1;
    std::int64_t m_diskFree = -1;
};

} // namespace app
