/*
 * Builds a table of drive letters over a POSIX file system and answers drive queries from it.
 * Entries from the environment and the settings claim letters first; then drives found in the
 * mount table and among the block devices fill the free letters from C up. The table also
 * translates paths between the "D:\a\b" form and native ones, by text alone. The query functions
 * at the end build a fresh table on each call from a mutex-guarded copy of the process-wide
 * sources, so a changed mount shows at the next call. Pointers got from a table point into it and
 * need it kept alive.
 */
#include "platform/Drives.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "platform/MountInfo.h"
#include "platform/VolumeInfo.h"

namespace platform {

namespace {

// U+FF3C FULLWIDTH REVERSE SOLIDUS in UTF-8.
constexpr std::string_view kStoredBackslash = "\xEF\xBC\xBC";

// Strips blanks and tabs alone. The result is a view into text, so it must not outlive it.
std::string_view trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::string_view();
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), asciiLower);
    return out;
}

std::optional<int> typeOfWord(std::string_view word)
{
    static constexpr std::pair<std::string_view, int> kTypes[] = {
        {"cdrom", kDriveCdrom},   {"fixed", kDriveFixed},     {"removable", kDriveRemovable},
        {"remote", kDriveRemote}, {"ramdisk", kDriveRamdisk},
    };
    const std::string lower = lowerAscii(word);
    for (const auto& [name, type] : kTypes) {
        if (lower == name) {
            return type;
        }
    }
    return std::nullopt;
}

// Takes up to 8 hex digits with at most one dash, which must stand between digits: "1234-ABCD" and
// "1234ABCD" both give 0x1234ABCD, while "-1234", "1234-" and "1-2-3" give nothing.
std::optional<std::uint32_t> parseSerial(std::string_view text)
{
    const std::size_t dash = text.find('-');
    std::string digits(text);
    if (dash != std::string_view::npos) {
        if (dash == 0 || dash + 1 == text.size() || text.find('-', dash + 1) != std::string::npos) {
            return std::nullopt;
        }
        digits.erase(dash, 1);
    }
    std::uint32_t serial = 0;
    const char* end = digits.data() + digits.size();
    const auto result = std::from_chars(digits.data(), end, serial, 16);
    // from_chars stops quietly at the first character it cannot use, so the end pointer has to be
    // checked as well: "12G4" would otherwise pass as 0x12.
    if (digits.empty() || digits.size() > 8 || result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return serial;
}

std::optional<std::int64_t> parseSize(std::string_view text)
{
    std::int64_t size = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, size);
    // The first-digit test is needed because from_chars accepts a minus sign for a signed type. A
    // number too large for 64 bits is reported through ec and gives nothing.
    if (text.empty() || text.front() < '0' || text.front() > '9' || result.ec != std::errc() ||
        result.ptr != end) {
        return std::nullopt;
    }
    return size;
}

// Keeps a lone "/" so that the root folder stays a valid path: "/srv/cd//" becomes "/srv/cd" and
// "///" becomes "/".
std::string withoutTrailingSlashes(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    return std::string(path);
}

// Reads to the end of the stream instead of asking for a size, since files of procfs report a size
// of 0. A file that cannot be opened gives an empty string, which the callers treat as no data.
std::string readSmallFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

// Resolves symbolic links so that a path can be compared with mount points. A path that does not
// resolve, for example because it does not exist, comes back unchanged.
std::string realPathOf(const std::string& path)
{
    // With a null buffer realpath allocates the result by malloc, hence the copy and the free
    // below.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string result = resolved;
    std::free(resolved);
    return result;
}

// Tests whether path is root or lies below it, by whole names: "/mnt/cd" holds "/mnt/cd/a" but not
// "/mnt/cdrom". Apart from "/" itself, root must have no trailing slash, or the character looked
// at after the prefix is the wrong one.
bool holds(std::string_view root, std::string_view path)
{
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.size() >= root.size() && path.substr(0, root.size()) == root &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// A block device as sysfs lists it. The major and minor numbers link it to a mount; BackingFile is
// filled for loop devices alone and stays empty when its file cannot be read.
struct BlockDevice
{
    std::string Name;
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string BackingFile;
};

std::vector<BlockDevice> scanBlockDevices(const std::string& sysRoot)
{
    std::vector<BlockDevice> devices;
    const std::string folder = sysRoot + "/class/block";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return devices;
    }
    while (const dirent* entry = ::readdir(dir)) {
        BlockDevice device;
        device.Name = entry->d_name;
        const std::string base = folder + "/" + device.Name;
        const std::string number = firstLine(readSmallFile(base + "/dev"));
        // An entry whose dev file is missing or not of the form "7:0" yields something other than
        // 2 and is left out.
        if (std::sscanf(number.c_str(), "%u:%u", &device.Major, &device.Minor) != 2) {
            continue;
        }
        if (device.Name.starts_with("loop")) {
            device.BackingFile = firstLine(readSmallFile(base + "/loop/backing_file"));
        }
        devices.push_back(std::move(device));
    }
    ::closedir(dir);
    return devices;
}

// The result points into devices, so the vector must neither change nor go away while it is in
// use. Null means that no listed device has these numbers.
const BlockDevice* deviceByNumber(const std::vector<BlockDevice>& devices, unsigned major,
                                  unsigned minor)
{
    const auto found = std::find_if(devices.begin(), devices.end(), [&](const BlockDevice& d) {
        return d.Major == major && d.Minor == minor;
    });
    return found == devices.end() ? nullptr : &*found;
}

// The mount whose folder holds path most closely; of equal ones the later, which hides the
// earlier.
const MountEntry* mountHolding(const std::vector<MountEntry>& mounts, const std::string& path)
{
    const MountEntry* best = nullptr;
    for (const MountEntry& mount : mounts) {
        if (holds(mount.MountPoint, path) &&
            (best == nullptr || mount.MountPoint.size() >= best->MountPoint.size())) {
            best = &mount;
        }
    }
    return best;
}

// One snapshot of the mounts and block devices, taken in the constructor and not changed
// afterwards. All drives of a table are thus judged by the same state, and pointers into the two
// lists stay valid as long as the object lives.
class Detection
{
public:
    explicit Detection(const DriveSources& sources)
        : m_mounts(parseMountInfo(readSmallFile(sources.ProcRoot + "/self/mountinfo"))),
          m_devices(scanBlockDevices(sources.SysRoot)), m_devRoot(sources.DevRoot)
    {}

    const std::vector<MountEntry>& mounts() const { return m_mounts; }
    const std::vector<BlockDevice>& devices() const { return m_devices; }

    // Fills the facts of the mount that holds drive.Root.
    void describe(Drive& drive, const std::string& realRoot) const
    {
        // Mount points are compared as text, so realRoot has to be free of symbolic links; through
        // a link the wrong mount would be found.
        const MountEntry* mount = mountHolding(m_mounts, realRoot);
        if (mount == nullptr) {
            return;
        }
        drive.FileSystem = mount->FileSystem;
        // Both tests are needed: a folder inside a mount fails the first, and a bind mount of a
        // subfolder, whose Root is not "/", fails the second.
        drive.WholeVolume = mount->MountPoint == realRoot && mount->Root == "/";
        // File systems without a listed block device, such as tmpfs or network mounts, leave the
        // device name and image as they were. For a loop device the image is the file behind it,
        // otherwise the device node below m_devRoot.
        if (const BlockDevice* device = deviceByNumber(m_devices, mount->Major, mount->Minor)) {
            drive.DeviceName = device->Name;
            drive.Image =
                device->BackingFile.empty() ? m_devRoot + "/" + device->Name : device->BackingFile;
        }
    }

private:
    std::vector<MountEntry> m_mounts;
    std::vector<BlockDevice> m_devices;
    std::string m_devRoot;
};

// Accepts "sr" followed by digits and nothing else: "sr0" and "sr12" match, "sr" and "sr0a" do
// not.
bool isOpticalName(const std::string& name)
{
    return name.size() > 2 && name.starts_with("sr") &&
           std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The mount of a device: the first of its whole volume, else its first.
const MountEntry* mountOfDevice(const std::vector<MountEntry>& mounts, const BlockDevice& device)
{
    const MountEntry* any = nullptr;
    for (const MountEntry& mount : mounts) {
        if (mount.Major == device.Major && mount.Minor == device.Minor) {
            if (mount.Root == "/") {
                return &mount;
            }
            if (any == nullptr) {
                any = &mount;
            }
        }
    }
    return any;
}

// The order of the result decides the letters in DriveTable::build: the system drive first, then
// optical devices, then mounted disc images. An optical device without a mount is still listed,
// with its Root left unset.
std::vector<Drive> detectDrives(const Detection& detection)
{
    std::vector<Drive> drives;

    Drive system;
    system.Type = kDriveFixed;
    system.Root = "/";
    detection.describe(system, "/");
    drives.push_back(std::move(system));

    std::vector<const BlockDevice*> optical;
    for (const BlockDevice& device : detection.devices()) {
        if (isOpticalName(device.Name)) {
            optical.push_back(&device);
        }
    }
    // Comparing the length before the text puts "sr2" ahead of "sr10", which plain text order
    // would reverse.
    std::sort(optical.begin(), optical.end(), [](const BlockDevice* a, const BlockDevice* b) {
        return std::make_pair(a->Name.size(), a->Name) < std::make_pair(b->Name.size(), b->Name);
    });
    for (const BlockDevice* device : optical) {
        Drive drive;
        drive.Type = kDriveCdrom;
        if (const MountEntry* mount = mountOfDevice(detection.mounts(), *device)) {
            drive.Root = mount->MountPoint;
            detection.describe(drive, drive.Root);
        }
        drives.push_back(std::move(drive));
    }

    std::set<std::string> loops;
    for (const MountEntry& mount : detection.mounts()) {
        const BlockDevice* device = deviceByNumber(detection.devices(), mount.Major, mount.Minor);
        // The insert must stay the last condition. It records the device as a side effect, so a
        // mount that fails an earlier test does not use up the name, and an image mounted in two
        // places becomes one drive.
        if ((mount.FileSystem == "iso9660" || mount.FileSystem == "udf") && mount.Root == "/" &&
            device != nullptr && device->Name.starts_with("loop") &&
            loops.insert(device->Name).second) {
            Drive drive;
            drive.Type = kDriveCdrom;
            drive.Root = mount.MountPoint;
            detection.describe(drive, drive.Root);
            drives.push_back(std::move(drive));
        }
    }
    return drives;
}

// Splits at semicolons, then at the first equals sign, so the value keeps its own:
// "D=cdrom,dir=/iso;;E" gives the single entry "D" with "cdrom,dir=/iso". Empty pieces and pieces
// without an equals sign are dropped.
std::vector<std::pair<std::string, std::string>> environmentEntries(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find(';', pos), text.size());
        const std::string_view entry = trim(text.substr(pos, end - pos));
        // After the last piece this moves pos beyond text.size(), which is what ends the loop.
        pos = end + 1;
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        if (equals != std::string_view::npos) {
            entries.emplace_back(std::string(entry.substr(0, equals)),
                                 std::string(entry.substr(equals + 1)));
        }
    }
    return entries;
}

// Accepts "d", "D:" and "D:\" and gives 'D'; anything longer, such as "D:\dir", or a forward slash
// gives nothing.
std::optional<char> rootLetter(std::string_view root)
{
    if (root.empty() ||
        !((root[0] >= 'A' && root[0] <= 'Z') || (root[0] >= 'a' && root[0] <= 'z'))) {
        return std::nullopt;
    }
    const std::string_view rest = root.substr(1);
    if (!rest.empty() && rest != ":" && rest != ":\\") {
        return std::nullopt;
    }
    return asciiUpper(root[0]);
}

// Sizes in bytes; -1 stands for unknown and is what callers get for a missing drive or a failed
// query.
struct Space
{
    std::int64_t Total = -1;
    std::int64_t Free = -1;
};

// The total size of the regular files below root, symbolic links not followed; entries that
// cannot be read count nothing.
std::int64_t contentsSize(const std::string& root)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    std::int64_t total = 0;
    // An error while stepping ends the walk, and the sum reached so far is returned.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        if (it->symlink_status(entryError).type() != fs::file_type::regular) {
            continue;
        }
        const std::uintmax_t size = it->file_size(entryError);
        if (!entryError) {
            // Adds no more than what still fits, so the sum stops at the largest 64-bit value
            // instead of overflowing.
            const auto room =
                static_cast<std::uintmax_t>(std::numeric_limits<std::int64_t>::max() - total);
            total += static_cast<std::int64_t>(std::min(size, room));
        }
    }
    return total;
}

// withTotal false leaves Total unread where reading it means walking a folder.
Space spaceOf(int driveNumber, bool withTotal)
{
    // Drives are numbered from 1 for A, so C is 3 and Z is 26.
    if (driveNumber < 1 || driveNumber > 26) {
        return Space();
    }
    const DriveTable table = currentDriveTable();
    const Drive* drive = table.find(static_cast<char>('A' + driveNumber - 1));
    struct statvfs info;
    if (drive == nullptr || drive->Root.empty() || ::statvfs(drive->Root.c_str(), &info) != 0) {
        return Space();
    }
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // The block counts are in units of f_frsize. Dividing the limit first detects a product that
    // would not fit, and such a size is reported as the largest signed 64-bit value.
    const auto bytes = [&](unsigned long long blocks) {
        const unsigned long long unit = info.f_frsize;
        return static_cast<std::int64_t>(unit != 0 && blocks > kMax / unit ? kMax : blocks * unit);
    };
    Space space{bytes(info.f_blocks), bytes(info.f_bfree)};
    // A configured size takes precedence over the file system, and the free space is cut to it:
    // with size=1000 and 5000 bytes free, both figures are 1000.
    if (drive->Size) {
        space.Total = *drive->Size;
        space.Free = std::min(space.Free, space.Total);
    } else if (drive->Type == kDriveCdrom && !drive->WholeVolume) {
        // A folder presented as a disc holds its contents, not its file system, and like a
        // written disc has no room left.
        space.Total = withTotal ? contentsSize(drive->Root) : -1;
        space.Free = 0;
    }
    return space;
}

std::mutex& sourcesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers must hold sourcesMutex() for as long as they use the reference, as setDriveSources and
// driveSources do.
DriveSources& processSources()
{
    static DriveSources sources;
    return sources;
}

} // namespace

// Reads one entry such as key "d" with "fixed,dir=/srv/data/,size=1000": letter D, type fixed,
// root "/srv/data", size 1000. The key must be a single letter from C to Z. The type word may
// stand only in the first place and defaults to cdrom. One unknown name or bad value rejects the
// whole entry; of a repeated name the last value counts.
std::optional<Drive> parseDriveEntry(std::string_view key, std::string_view value)
{
    key = trim(key);
    if (key.size() != 1 || asciiUpper(key[0]) < 'C' || asciiUpper(key[0]) > 'Z') {
        return std::nullopt;
    }
    Drive drive;
    drive.Letter = asciiUpper(key[0]);
    drive.Type = kDriveCdrom;

    std::size_t pos = 0;
    // Skipping an empty item still clears first, so in ",fixed" the word comes too late and the
    // entry is rejected.
    for (bool first = true; pos <= value.size(); first = false) {
        const std::size_t end = std::min(value.find(',', pos), value.size());
        const std::string_view item = trim(value.substr(pos, end - pos));
        pos = end + 1;
        if (item.empty()) {
            continue;
        }
        const std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) {
            const std::optional<int> type = typeOfWord(item);
            if (!first || !type) {
                return std::nullopt;
            }
            drive.Type = *type;
            continue;
        }
        const std::string name = lowerAscii(trim(item.substr(0, equals)));
        const std::string_view text = trim(item.substr(equals + 1));
        bool valid = true;
        if (name == "dir") {
            // The folder must be absolute, and a NUL would cut the path short once it is passed to
            // the C library.
            valid =
                !text.empty() && text.front() == '/' && text.find('\0') == std::string_view::npos;
            drive.Root = withoutTrailingSlashes(text);
        } else if (name == "label") {
            drive.Label = std::string(text);
        } else if (name == "serial") {
            drive.Serial = parseSerial(text);
            valid = drive.Serial.has_value();
        } else if (name == "size") {
            drive.Size = parseSize(text);
            valid = drive.Size.has_value();
        } else {
            valid = false;
        }
        if (!valid) {
            return std::nullopt;
        }
    }
    return drive;
}

// Merges configured and detected drives into one table sorted by letter, with at most one drive
// per letter.
DriveTable DriveTable::build(const DriveSources& sources)
{
    DriveTable table;
    table.m_devRoot = sources.DevRoot;
    const Detection detection(sources);

    std::string environment;
    // An Environment given in the sources replaces the process variable, which is then not read.
    if (sources.Environment) {
        environment = *sources.Environment;
    } else if (const char* variable = std::getenv("VORTIL_DRIVES")) {
        environment = variable;
    }
    std::vector<std::pair<std::string, std::string>> entries = environmentEntries(environment);
    // Settings go after the environment entries. As the first valid claim to a letter wins below,
    // the environment overrides the settings.
    entries.insert(entries.end(), sources.Settings.begin(), sources.Settings.end());

    std::set<char> letters;
    std::set<std::string> givenRoots;
    for (const auto& [key, value] : entries) {
        std::optional<Drive> drive = parseDriveEntry(key, value);
        // A rejected entry does not reach the insert, so its letter stays free for a later entry
        // or a detected drive.
        if (!drive || !letters.insert(drive->Letter).second) {
            continue;
        }
        if (!drive->Root.empty()) {
            // The resolved path serves to find the mount and to spot duplicates; the drive keeps
            // its Root as configured.
            const std::string realRoot = realPathOf(drive->Root);
            detection.describe(*drive, realRoot);
            givenRoots.insert(realRoot);
        }
        table.m_drives.push_back(std::move(*drive));
    }

    char next = 'C';
    // Detected drives take the lowest free letters: with D configured, the system drive becomes C
    // and the first optical drive E. One whose folder is already configured is passed over and
    // uses no letter.
    for (Drive& drive : detectDrives(detection)) {
        if (!drive.Root.empty() && givenRoots.count(realPathOf(drive.Root)) != 0) {
            continue;
        }
        while (next <= 'Z' && letters.count(next) != 0) {
            ++next;
        }
        // Once Z is taken, the remaining detected drives are left out.
        if (next > 'Z') {
            break;
        }
        drive.Letter = next;
        letters.insert(next);
        table.m_drives.push_back(std::move(drive));
    }

    std::sort(table.m_drives.begin(), table.m_drives.end(),
              [](const Drive& a, const Drive& b) { return a.Letter < b.Letter; });
    return table;
}

// Takes the letter in either case. The pointer refers to this table's own list; null means no such
// drive.
const Drive* DriveTable::find(char letter) const
{
    const char upper = asciiUpper(letter);
    const auto found = std::find_if(m_drives.begin(), m_drives.end(),
                                    [&](const Drive& d) { return d.Letter == upper; });
    return found == m_drives.end() ? nullptr : &*found;
}

// Works on the text without looking at the disk: with D at "/mnt/cd", "D:\a\..\b/c" gives
// "/mnt/cd/b/c". Both slashes separate names, and "D:x" means the same as "D:\x". An unknown
// letter or a drive without a folder gives nothing.
std::optional<std::string> DriveTable::nativePathOf(std::string_view virtualPath) const
{
    if (virtualPath.size() < 2 || virtualPath[1] != ':' ||
        virtualPath.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const Drive* drive = find(virtualPath[0]);
    if (drive == nullptr || drive->Root.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    std::size_t pos = 2;
    while (pos <= virtualPath.size()) {
        const std::size_t end = std::min(virtualPath.find_first_of("\\/", pos), virtualPath.size());
        const std::string_view name = virtualPath.substr(pos, end - pos);
        pos = end + 1;
        if (name == "..") {
            // At the top of the drive ".." has no effect, so "D:\..\x" is the same as "D:\x".
            if (!names.empty()) {
                names.pop_back();
            }
        } else if (!name.empty() && name != ".") {
            names.push_back(nativeNameOf(name));
        }
    }
    std::string native = drive->Root;
    for (const std::string& name : names) {
        // A Root of "/" already ends in a slash; adding another would give "//name".
        if (native.back() != '/') {
            native.push_back('/');
        }
        native += name;
    }
    return native;
}

// The drive with the longest matching Root wins: with C at "/" and D at "/mnt/cd", "/mnt/cd/a"
// becomes "D:\a" and not "C:\mnt\cd\a". If two drives share a Root, the lower letter is used,
// since the list is sorted. Links and ".." in nativePath are not resolved.
std::optional<std::string> DriveTable::virtualPathOf(std::string_view nativePath) const
{
    const Drive* best = nullptr;
    for (const Drive& drive : m_drives) {
        if (!drive.Root.empty() && holds(drive.Root, nativePath) &&
            (best == nullptr || drive.Root.size() > best->Root.size())) {
            best = &drive;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    std::string path = {best->Letter, ':', '\\'};
    std::size_t pos = best->Root == "/" ? 0 : best->Root.size();
    bool first = true;
    while (pos < nativePath.size()) {
        const std::size_t end = std::min(nativePath.find('/', pos), nativePath.size());
        const std::string_view name = nativePath.substr(pos, end - pos);
        pos = end + 1;
        // Leading, doubled and trailing slashes produce empty names, which are skipped; the
        // drive's own folder therefore gives just "D:\".
        if (name.empty()) {
            continue;
        }
        if (!first) {
            path.push_back('\\');
        }
        path += virtualNameOf(name);
        first = false;
    }
    return path;
}

// A backslash is an ordinary character in a native name but a separator in a virtual path, so it
// is swapped for the fullwidth form; nativeNameOf turns it back.
std::string virtualNameOf(std::string_view nativeName)
{
    std::string out;
    for (const char c : nativeName) {
        if (c == '\\') {
            out += kStoredBackslash;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string nativeNameOf(std::string_view virtualName)
{
    std::string out;
    std::size_t pos = 0;
    while (pos < virtualName.size()) {
        // Near the end substr returns fewer bytes, which then compare unequal, so nothing is read
        // beyond the name.
        if (virtualName.substr(pos, kStoredBackslash.size()) == kStoredBackslash) {
            out.push_back('\\');
            pos += kStoredBackslash.size();
        } else {
            out.push_back(virtualName[pos]);
            ++pos;
        }
    }
    return out;
}

void setDriveSources(DriveSources sources)
{
    const std::lock_guard<std::mutex> lock(sourcesMutex());
    processSources() = std::move(sources);
}

// Returns a copy, made while the lock is still held, so callers can work on it without locking.
DriveSources driveSources()
{
    const std::lock_guard<std::mutex> lock(sourcesMutex());
    return processSources();
}

// Rescans mounts and devices on each call, outside the lock. Keep the returned table in a variable
// while using a Drive pointer from it.
DriveTable currentDriveTable()
{
    return DriveTable::build(driveSources());
}

// Each root ends in a NUL and one more NUL closes the list: "C:\", NUL, "D:\", NUL, NUL. Use the
// string's size, because reading it as a C string stops after the first root.
std::string GetLogicalDriveStrings()
{
    std::string roots;
    const DriveTable table = currentDriveTable();
    for (const Drive& drive : table.drives()) {
        roots += drive.Letter;
        roots += ":\\";
        roots.push_back('\0');
    }
    roots.push_back('\0');
    return roots;
}

// A malformed root and an unused letter give the same answer, kDriveNoRootDir. A drive without a
// folder, such as an optical one with no mount, still reports its type.
int GetDriveType(std::string_view root)
{
    const std::optional<char> letter = rootLetter(root);
    const DriveTable table = currentDriveTable();
    const Drive* drive = letter ? table.find(*letter) : nullptr;
    return drive == nullptr ? kDriveNoRootDir : drive->Type;
}

// Succeeds only when the drive's folder exists and is a directory; on false the three output
// arguments are left untouched.
bool GetVolumeInformation(std::string_view root, std::string& label, std::uint32_t& serial,
                          std::string& fileSystem)
{
    const std::optional<char> letter = rootLetter(root);
    const DriveTable table = currentDriveTable();
    const Drive* drive = letter ? table.find(*letter) : nullptr;
    struct stat info;
    if (drive == nullptr || drive->Root.empty() || ::stat(drive->Root.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
        return false;
    }
    VolumeIdentity identity;
    // The volume is consulted unless both label and serial are configured. Each configured value
    // then still takes precedence over the one found, independently of the other.
    if (!drive->Label || !drive->Serial) {
        VolumeSource source;
        source.Image = drive->Image;
        source.FileSystem = drive->FileSystem;
        source.DeviceName = drive->DeviceName;
        source.Folder = drive->Root;
        source.WholeVolume = drive->WholeVolume;
        source.DevRoot = table.devRoot();
        identity = volumeIdentity(source);
    }
    label = drive->Label.value_or(identity.Label);
    serial = drive->Serial.value_or(identity.Serial);
    fileSystem = drive->FileSystem;
    return true;
}

// For a folder presented as a disc without a configured size this walks the whole tree, so it can
// take long. Gives -1 when the size is unknown.
std::int64_t DiskSize(int drive)
{
    return spaceOf(drive, true).Total;
}

std::int64_t DiskFree(int drive)
{
    // Passing false avoids that walk, because the free space of such a folder is 0 whatever its
    // total.
    return spaceOf(drive, false).Free;
}

} // namespace platform
