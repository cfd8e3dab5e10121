#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The Windows drive-type codes.
enum : int
{
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdrom = 5,
    kDriveRamdisk = 6,
};

// A drive: a letter C to Z standing for a native root folder.
struct Drive
{
    char Letter = 'C';
    int Type = kDriveUnknown;
    // The native folder of the drive's root, without trailing slash (except "/"); empty when no
    // medium is mounted.
    std::string Root;
    // Given by a drive entry; when absent they are read from the volume.
    std::optional<std::string> Label;
    std::optional<std::uint32_t> Serial;
    std::optional<std::int64_t> Size;
    // Of the mount that holds Root, found by the table: the file system as mountinfo names it,
    // the block device's kernel name, the file or device that holds the volume (a loop device's
    // backing file), and whether Root is the mounted volume's own root.
    std::string FileSystem;
    std::string DeviceName;
    std::string Image;
    bool WholeVolume = false;
};

// Parses a drive entry of VORTIL_DRIVES or of the settings file's [Drives] section. key: the
// letter, C to Z in either case. value: items separated by ",", blanks around them ignored: an
// optional type first ("cdrom", the default, "fixed", "removable", "remote" or "ramdisk"), then
// "dir=/absolute/folder", "label=text", "serial=1A2B3C4D" (up to eight hexadecimal digits, one
// "-" allowed between them), "size=bytes". Items cannot hold "," or ";". Returns nullopt for a
// malformed entry or an unknown item.
std::optional<Drive> parseDriveEntry(std::string_view key, std::string_view value);

// Where the drive table comes from.
struct DriveSources
{
    // The VORTIL_DRIVES text: entries "D=cdrom,dir=/path,label=L" separated by ";". nullopt
    // reads the environment variable.
    std::optional<std::string> Environment;
    // The entries of the settings file's [Drives] section, in their order.
    std::vector<std::pair<std::string, std::string>> Settings;
    // Detection reads ProcRoot/self/mountinfo and SysRoot/class/block; DevRoot holds the
    // optical devices and disk/by-label, disk/by-uuid.
    std::string ProcRoot = "/proc";
    std::string SysRoot = "/sys";
    std::string DevRoot = "/dev";
};

class DriveTable
{
public:
    // Builds the table: the entries of Environment, then of Settings (a letter given earlier is
    // not given again; malformed entries are skipped), then the detected drives on the free
    // letters in order: "/" as a fixed drive, the optical drives SysRoot/class/block/sr* in
    // their number order whether a disc is mounted or not, and the loop devices mounted as
    // ISO 9660 or UDF as CD-ROM drives, in mountinfo order. A detected drive whose root is the
    // root of an entry's drive is left out; drives beyond Z are dropped.
    static DriveTable build(const DriveSources& sources);

    // In letter order.
    const std::vector<Drive>& drives() const { return m_drives; }
    // The drive of letter (either case), or nullptr.
    const Drive* find(char letter) const;

    // "D:\A\B" (or "d:/A/B"; "\" and "/" both separate) to the native path below D's root: each
    // name's U+FF3C becomes "\", empty names and "." are skipped, ".." goes up but never above
    // the root. nullopt when the drive is unknown or has no root, or the path holds a zero byte.
    std::optional<std::string> nativePathOf(std::string_view virtualPath) const;
    // A native path below a drive's root (the longest root that holds it) to "D:\A\B", each
    // name's "\" becoming U+FF3C. nullopt when no drive's root holds it.
    std::optional<std::string> virtualPathOf(std::string_view nativePath) const;

    // The folder holding disk/by-label and disk/by-uuid (DriveSources::DevRoot).
    const std::string& devRoot() const { return m_devRoot; }

private:
    std::vector<Drive> m_drives;
    std::string m_devRoot;
};

// A native name as the catalogue stores it: "\" becomes U+FF3C.
std::string virtualNameOf(std::string_view nativeName);
// The other way: U+FF3C becomes "\".
std::string nativeNameOf(std::string_view virtualName);

// The process's drive sources: the program sets them once it has read its settings; tests set
// them to canned trees.
void setDriveSources(DriveSources sources);
DriveSources driveSources();
// A table built now from the process's sources, so that a disc mounted meanwhile is seen.
DriveTable currentDriveTable();

// Stand-ins for the Windows drive and volume functions, over currentDriveTable(). A root is a
// letter, optionally followed by ":" and "\" ("D:\").

// The roots of all drives in letter order, each ended by a zero byte, the list by a second one.
std::string GetLogicalDriveStrings();
// The drive-type code of root; kDriveNoRootDir when there is no such drive.
int GetDriveType(std::string_view root);
// Label, serial number (the drive entry's, else volumeIdentity of the mounted volume) and file
// system of root. False, the outputs unchanged, when there is no such drive or no medium is
// mounted in it.
bool GetVolumeInformation(std::string_view root, std::string& label, std::uint32_t& serial,
                          std::string& fileSystem);
// Total and free bytes of a drive by number (A = 1) from statvfs, -1 when the drive is unknown or
// has no mounted medium. A drive entry's size replaces the total and caps the free bytes. A
// CD-ROM drive whose root is a folder, not a mounted volume's root, has as total the size of the
// regular files below it (read by walking it) and no free bytes.
std::int64_t DiskSize(int drive);
std::int64_t DiskFree(int drive);

} // namespace platform
