/*
 * Finds a volume's label and serial number, either from the descriptors on an ISO 9660 or UDF
 * medium or from the links under disk/by-label and disk/by-uuid. volumeIdentity is the entry that
 * combines these sources; it calls readVolumeDescriptors, which opens a Medium, scans the
 * descriptor sectors and hands over to isoResult or readUdf. Failures on the way down come back as
 * false or nullopt, and the caller then turns to its next source. The medium is opened read-only
 * and closed when the Medium object goes out of scope.
 */
#include "platform/VolumeInfo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Ascii.h"
#include "platform/Utf8.h"
#include "platform/Win1250.h"

namespace platform {

namespace {

using Sector = std::array<std::uint8_t, kDescriptorSize>;

constexpr std::uint32_t kFirstDescriptorSector = 16;
// Enough for any real descriptor set; bounds the walk over a damaged medium.
constexpr std::uint32_t kMaxDescriptorSectors = 64;
constexpr std::uint32_t kUdfAnchorSector = 256;

constexpr std::uint16_t kUdfTagPrimaryVolume = 1;
constexpr std::uint16_t kUdfTagAnchor = 2;
constexpr std::uint16_t kUdfTagLogicalVolume = 6;
constexpr std::uint16_t kUdfTagTerminating = 8;

// Owns the file descriptor for its lifetime. m_fd is either an open regular file or block device,
// or -1, and readSector is meant to be called only after isOpen has returned true.
class Medium
{
public:
    explicit Medium(const std::string& path)
    {
        // O_NONBLOCK: an optical drive opens without waiting for its tray.
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info;
        // Directories, pipes and character devices are refused here, since sectors are read by
        // absolute offset. Resetting m_fd to -1 after the close keeps the destructor from closing
        // the same number again.
        if (m_fd >= 0 &&
            (::fstat(m_fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)))) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Medium()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would hold the same descriptor, and the second destructor would close it once more.
    Medium(const Medium&) = delete;
    Medium& operator=(const Medium&) = delete;

    bool isOpen() const { return m_fd >= 0; }

    // Returns true only when the whole sector was read; on false, out may be partly overwritten.
    // pread takes an explicit offset and leaves the file position alone, so sectors can be read in
    // any order.
    bool readSector(std::uint32_t sector, Sector& out) const
    {
        std::size_t done = 0;
        // Both factors are widened before multiplying, because a 32-bit sector number times 2048
        // does not fit in 32 bits.
        const off_t offset = static_cast<off_t>(sector) * static_cast<off_t>(kDescriptorSize);
        while (done < out.size()) {
            // A read may deliver fewer bytes than asked for, so each round continues behind the
            // bytes already received.
            const ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done,
                                      offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Zero means the end of the medium, so a sector cut short there counts as unreadable.
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int m_fd = -1;
};

std::uint16_t le16(const Sector& s, std::size_t at)
{
    return static_cast<std::uint16_t>(s[at] | s[at + 1] << 8);
}

// Each byte is widened to unsigned before the shift; a byte of 0x80 or more shifted by 24 as a
// plain int would reach the sign bit.
std::uint32_t le32(const Sector& s, std::size_t at)
{
    return static_cast<std::uint32_t>(s[at]) | static_cast<std::uint32_t>(s[at + 1]) << 8 |
           static_cast<std::uint32_t>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(s[at + 3]) << 24;
}

// The five-character identifier stands at bytes 1 to 5, after the type byte; id must have at least
// five characters.
bool hasIdentifier(const Sector& s, const char* id)
{
    return std::memcmp(s.data() + 1, id, 5) == 0;
}

// Fields may be padded with spaces or with zero bytes, so both are stripped, in any mixture.
void trimTrailingBlanks(std::string& text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) {
        text.pop_back();
    }
}

// The identifier field is 32 bytes at offset 40 in both descriptor kinds, holding 16 big-endian
// units in the Joliet one. Blanks are trimmed after the conversion, because before it a zero byte
// could be half of a UCS-2 unit.
std::string isoLabel(const Sector& s, bool joliet)
{
    constexpr std::size_t kAt = 40;
    constexpr std::size_t kLength = 32;
    std::string label;
    if (joliet) {
        std::u16string wide;
        for (std::size_t i = kAt; i < kAt + kLength; i += 2) {
            wide.push_back(static_cast<char16_t>(s[i] << 8 | s[i + 1]));
        }
        label = utf16ToUtf8(wide);
    } else {
        // Linux tools write UTF-8 there; anything else is read in the system's code page.
        const std::string_view bytes(reinterpret_cast<const char*>(s.data() + kAt), kLength);
        label = utf8IsValid(bytes) ? std::string(bytes) : win1250ToUtf8(bytes);
    }
    trimTrailingBlanks(label);
    return label;
}

bool isJoliet(const Sector& s)
{
    // Escape sequences %/@, %/C and %/E: UCS-2 levels 1 to 3.
    return s[0] == 2 && s[88] == 0x25 && s[89] == 0x2F &&
           (s[90] == 0x40 || s[90] == 0x43 || s[90] == 0x45);
}

// A dstring of the UDF character set CS0: the field's last byte counts the bytes used, the
// compression code (8: one byte per character, 16: UCS-2 big-endian) included.
std::string udfDString(const Sector& s, std::size_t at, std::size_t fieldLength)
{
    // The count comes from the medium, so it is capped to keep the reads inside the field and off
    // the count byte itself.
    const std::size_t used = std::min<std::size_t>(s[at + fieldLength - 1], fieldLength - 1);
    if (used == 0) {
        return std::string();
    }
    std::string text;
    const std::uint8_t compression = s[at];
    if (compression == 8) {
        // Index 0 is the compression code, so a count of 6 yields the five characters at 1 to 5.
        for (std::size_t i = 1; i < used; ++i) {
            utf8Append(text, s[at + i]);
        }
    } else if (compression == 16) {
        std::u16string wide;
        // Requiring both bytes of a unit to lie within the count drops an odd byte at the end.
        for (std::size_t i = 1; i + 1 < used; i += 2) {
            wide.push_back(static_cast<char16_t>(s[at + i] << 8 | s[at + i + 1]));
        }
        text = utf16ToUtf8(wide);
    }
    trimTrailingBlanks(text);
    return text;
}

// The 16-byte tag carries at byte 4 the sum, modulo 256, of its other 15 bytes, and at byte 12 its
// own sector number. Checking the number as well rejects a descriptor that is intact but stands in
// the wrong place.
bool validUdfTag(const Sector& s, std::uint32_t sector)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i != 4) {
            sum = static_cast<std::uint8_t>(sum + s[i]);
        }
    }
    return sum == s[4] && le32(s, 12) == sector;
}

// Counts the leading hexadecimal digits, at most 16, and passes just those on. "5f3c2a10LinuxUDF"
// stops at the L and gives 0x5F3C2A10; with a full 16 digits, the last eight of them form the
// serial.
std::optional<std::uint32_t> udfSerial(const std::string& volumeSetIdentifier)
{
    std::size_t length = 0;
    while (length < volumeSetIdentifier.size() && length < 16 &&
           hexDigitValue(volumeSetIdentifier[length]) >= 0) {
        ++length;
    }
    return serialFromUuid(std::string_view(volumeSetIdentifier).substr(0, length));
}

// Collects what readUdfSequence finds. An empty sequence number means that no descriptor of that
// kind has been seen, which differs from one whose number is 0.
struct UdfVolume
{
    std::optional<std::uint32_t> primarySequence;
    std::string volumeIdentifier;
    std::string volumeSetIdentifier;
    std::optional<std::uint32_t> logicalSequence;
    std::string logicalVolumeIdentifier;
};

// Walks one volume descriptor sequence; the descriptor with the highest sequence number
// prevails. Returns false when the extent holds no valid descriptor.
bool readUdfSequence(const Medium& medium, std::uint32_t location, std::uint32_t length,
                     UdfVolume& volume)
{
    // The length is in bytes and comes from the medium; the cap keeps a huge value from causing a
    // long walk.
    const std::uint32_t sectors =
        std::min<std::uint32_t>(length / kDescriptorSize, kMaxDescriptorSectors);
    bool any = false;
    Sector s;
    // The second condition ends the walk before location + i could wrap around to sector 0.
    for (std::uint32_t i = 0; i < sectors && location <= UINT32_MAX - i; ++i) {
        const std::uint32_t sector = location + i;
        if (!medium.readSector(sector, s) || !validUdfTag(s, sector)) {
            break;
        }
        any = true;
        const std::uint16_t tag = le16(s, 0);
        const std::uint32_t sequence = le32(s, 16);
        if (tag == kUdfTagTerminating) {
            break;
        }
        // With equal sequence numbers the later descriptor replaces the earlier one.
        if (tag == kUdfTagPrimaryVolume &&
            (!volume.primarySequence || sequence >= *volume.primarySequence)) {
            volume.primarySequence = sequence;
            volume.volumeIdentifier = udfDString(s, 24, 32);
            volume.volumeSetIdentifier = udfDString(s, 72, 128);
        } else if (tag == kUdfTagLogicalVolume &&
                   (!volume.logicalSequence || sequence >= *volume.logicalSequence)) {
            volume.logicalSequence = sequence;
            volume.logicalVolumeIdentifier = udfDString(s, 84, 128);
        }
    }
    return any;
}

// The anchor points to two descriptor sequences, each given as a byte length followed by a start
// sector: the main one at offset 16 and the reserve at 24. The reserve is read only if the main
// one yields no valid descriptor.
std::optional<VolumeDescriptors> readUdf(const Medium& medium)
{
    Sector anchor;
    if (!medium.readSector(kUdfAnchorSector, anchor) || le16(anchor, 0) != kUdfTagAnchor ||
        !validUdfTag(anchor, kUdfAnchorSector)) {
        return std::nullopt;
    }
    UdfVolume volume;
    // The main sequence, else its reserve copy.
    if (!readUdfSequence(medium, le32(anchor, 20), le32(anchor, 16), volume) &&
        !readUdfSequence(medium, le32(anchor, 28), le32(anchor, 24), volume)) {
        return std::nullopt;
    }
    // A sequence may hold valid tags of other kinds only, and then there is nothing to report.
    if (!volume.primarySequence && !volume.logicalSequence) {
        return std::nullopt;
    }
    VolumeDescriptors result;
    result.Format = VolumeFormat::Udf;
    result.Label = volume.logicalVolumeIdentifier.empty() ? volume.volumeIdentifier
                                                          : volume.logicalVolumeIdentifier;
    result.Serial = udfSerial(volume.volumeSetIdentifier);
    return result;
}

// Label and serial come from the Joliet descriptor when there is one, while the size is taken from
// the primary in either case.
VolumeDescriptors isoResult(const Sector& primary, const std::optional<Sector>& joliet)
{
    VolumeDescriptors result;
    result.Format = VolumeFormat::Iso9660;
    result.Joliet = joliet.has_value();
    const Sector& chosen = joliet ? *joliet : primary;
    result.Label = isoLabel(chosen, result.Joliet);
    result.Serial = descriptorSerial(chosen);
    // Widening first matters: a 32-bit block count times a 16-bit block size needs up to 48 bits.
    result.VolumeSize = static_cast<std::int64_t>(le32(primary, 80)) * le16(primary, 128);
    return result;
}

// Whether a name in disk/by-label or disk/by-uuid is a link to the device named deviceName.
bool linksTo(const std::string& link, const std::string& deviceName)
{
    std::array<char, 4096> target;
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    // readlink does not report truncation, so a result that fills the whole buffer is treated as a
    // failure. It adds no terminating zero either, hence the explicit length below.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
        return false;
    }
    const std::string_view path(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    // Only the last component is compared, so a relative target such as "../../sr0" matches "sr0".
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == deviceName;
}

// udev writes unsafe bytes of a link name as "\xHH".
std::string unescapeUdevName(std::string_view name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The length test comes first so that the three characters after the backslash exist.
        // "My\x20Disk" becomes "My Disk"; a backslash that starts no complete escape is copied as
        // it is.
        if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x' &&
            hexDigitValue(name[i + 2]) >= 0 && hexDigitValue(name[i + 3]) >= 0) {
            out.push_back(
                static_cast<char>(hexDigitValue(name[i + 2]) * 16 + hexDigitValue(name[i + 3])));
            // Skips x and the two digits; the loop's own increment passes the backslash.
            i += 3;
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// The unescaped name of the entry of folder that links to deviceName.
std::optional<std::string> diskLinkName(const std::string& folder, const std::string& deviceName)
{
    if (deviceName.empty()) {
        return std::nullopt;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && linksTo(folder + "/" + name, deviceName)) {
            // The first match in directory order wins. Leaving by break rather than return lets
            // the folder be closed below.
            result = unescapeUdevName(name);
            break;
        }
    }
    ::closedir(dir);
    return result;
}

// Trailing slashes are dropped first, so "/media/disk/" gives "disk". The root "/" keeps its one
// slash in the loop and yields an empty string.
std::string lastComponent(std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/') {
        folder.remove_suffix(1);
    }
    const std::size_t slash = folder.rfind('/');
    return std::string(slash == std::string_view::npos ? folder : folder.substr(slash + 1));
}

} // namespace

std::uint32_t descriptorSerial(std::span<const std::uint8_t, kDescriptorSize> descriptor)
{
    std::array<std::uint8_t, 4> sums{};
    for (std::size_t i = 0; i < descriptor.size(); ++i) {
        // The cast keeps each sum to one byte: FF and 02 in the same accumulator leave 01, and
        // nothing carries into its neighbours.
        sums[i % 4] = static_cast<std::uint8_t>(sums[i % 4] + descriptor[i]);
    }
    return static_cast<std::uint32_t>(sums[0]) << 24 | static_cast<std::uint32_t>(sums[1]) << 16 |
           static_cast<std::uint32_t>(sums[2]) << 8 | sums[3];
}

// Characters that are not hexadecimal digits are skipped, so "1A2B-3C4D" gives 0x1A2B3C4D.
std::optional<std::uint32_t> serialFromUuid(std::string_view uuid)
{
    std::uint32_t serial = 0;
    bool any = false;
    for (const char c : uuid) {
        const int digit = hexDigitValue(c);
        if (digit >= 0) {
            // Shifting out the older digits keeps the last eight.
            serial = serial << 4 | static_cast<std::uint32_t>(digit);
            any = true;
        }
    }
    // The flag separates a text without digits from one whose digits are all zero, which is a
    // valid serial of 0.
    return any ? std::optional<std::uint32_t>(serial) : std::nullopt;
}

std::optional<VolumeDescriptors> readVolumeDescriptors(const std::string& path,
                                                       VolumeFormat preferred)
{
    const Medium medium(path);
    if (!medium.isOpen()) {
        return std::nullopt;
    }
    std::optional<Sector> primary;
    std::optional<Sector> joliet;
    bool udf = false;
    Sector s;
    // The ISO 9660 set and the UDF recognition sequence follow one another, so one walk covers
    // both. A set terminator also carries "CD001" and therefore does not end the loop, which lets
    // the UDF identifiers behind it be found.
    for (std::uint32_t i = 0; i < kMaxDescriptorSectors; ++i) {
        if (!medium.readSector(kFirstDescriptorSector + i, s)) {
            break;
        }
        if (hasIdentifier(s, "CD001")) {
            // The first descriptor of each kind is kept and later ones are ignored.
            if (s[0] == 1 && !primary) {
                primary = s;
            } else if (isJoliet(s) && !joliet) {
                joliet = s;
            }
        } else if (hasIdentifier(s, "NSR02") || hasIdentifier(s, "NSR03")) {
            udf = true;
        } else if (!hasIdentifier(s, "BEA01") && !hasIdentifier(s, "BOOT2") &&
                   !hasIdentifier(s, "CDW02")) {
            // "TEA01" ends the recognition sequence; anything else is no descriptor at all.
            break;
        }
    }
    // The preference settles only discs that have both formats. If UDF was recognised but cannot
    // be read, the ISO 9660 result below still serves.
    if (primary && preferred == VolumeFormat::Iso9660) {
        return isoResult(*primary, joliet);
    }
    if (udf) {
        if (auto result = readUdf(medium)) {
            return result;
        }
    }
    if (primary) {
        return isoResult(*primary, joliet);
    }
    return std::nullopt;
}

VolumeIdentity volumeIdentity(const VolumeSource& source)
{
    const bool optical = source.FileSystem == "iso9660" || source.FileSystem == "udf";
    std::optional<VolumeDescriptors> descriptors;
    // Descriptors describe the whole volume, so they are not consulted when Folder is merely a
    // folder inside one.
    if (source.WholeVolume && optical && !source.Image.empty()) {
        descriptors = readVolumeDescriptors(
            source.Image, source.FileSystem == "udf" ? VolumeFormat::Udf : VolumeFormat::Iso9660);
    }

    VolumeIdentity identity;
    // Label and serial fall back separately. Once descriptors were read their label is used even
    // if it is empty, whereas a missing serial is still looked up by UUID.
    if (descriptors) {
        identity.Label = descriptors->Label;
    } else if (auto label = source.WholeVolume
                                ? diskLinkName(source.DevRoot + "/disk/by-label", source.DeviceName)
                                : std::nullopt) {
        identity.Label = *label;
    } else {
        identity.Label = lastComponent(source.Folder);
    }

    if (descriptors && descriptors->Serial) {
        identity.Serial = *descriptors->Serial;
    } else if (auto uuid = diskLinkName(source.DevRoot + "/disk/by-uuid", source.DeviceName)) {
        // A UUID name without a hexadecimal digit leaves the serial at 0, as does finding no link.
        identity.Serial = serialFromUuid(*uuid).value_or(0);
    }
    return identity;
}

} // namespace platform
