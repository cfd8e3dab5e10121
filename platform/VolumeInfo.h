#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t kDescriptorSize = 2048;

// The volume serial number Windows shows for an ISO 9660 volume: the descriptor's 2048 bytes
// summed in four byte-wide accumulators (byte i into accumulator i mod 4, each wrapping at 256),
// composed as s0 s1 s2 s3 from the most to the least significant byte.
std::uint32_t descriptorSerial(std::span<const std::uint8_t, kDescriptorSize> descriptor);

// A serial number from a file-system UUID text ("1A2B-3C4D", "2026-12-15-08-20-53-00"):
// its last eight hexadecimal digits; nullopt when it holds none. For FAT and NTFS volumes this is
// the serial number Windows shows.
std::optional<std::uint32_t> serialFromUuid(std::string_view uuid);

enum class VolumeFormat
{
    Iso9660,
    Udf
};

// What the volume descriptors of an ISO 9660 or UDF volume tell.
struct VolumeDescriptors
{
    VolumeFormat Format = VolumeFormat::Iso9660;
    // ISO 9660: the label and the serial number come from the Joliet descriptor.
    bool Joliet = false;
    // UTF-8, trailing blanks removed. ISO 9660: the volume identifier of the Joliet descriptor
    // (UCS-2 big-endian) when there is one, else of the primary one (UTF-8 when its bytes are
    // valid UTF-8, else Windows-1250).
    // UDF: the logical volume identifier, or the primary volume descriptor's volume identifier
    // when the former is missing or empty.
    std::string Label;
    // ISO 9660: descriptorSerial of the chosen descriptor. UDF has no known Windows rule: the
    // serial is serialFromUuid of the volume's UUID, the leading hexadecimal digits (at most 16)
    // of the volume set identifier; nullopt when it has none.
    std::optional<std::uint32_t> Serial;
    // ISO 9660: the volume space size times the logical block size, in bytes; UDF: -1.
    std::int64_t VolumeSize = -1;
};

// Reads the volume descriptors of the file or block device at path (2048-byte sectors: the
// descriptor set from sector 16, UDF's anchor at sector 256). Where both are present (a bridge
// disc), preferred decides. Returns nullopt when path is neither a regular file nor a block
// device, cannot be read, or holds neither kind of volume. Every offset and length taken from
// the medium is checked.
std::optional<VolumeDescriptors>
readVolumeDescriptors(const std::string& path, VolumeFormat preferred = VolumeFormat::Iso9660);

// Where a volume's label and serial number may be found.
struct VolumeSource
{
    // The file or block device holding the volume; empty when unknown.
    std::string Image;
    // The file system as mountinfo names it ("iso9660", "udf", "ext4").
    std::string FileSystem;
    // The kernel name of the block device ("sr0", "loop0"); empty when unknown.
    std::string DeviceName;
    // The folder that stands for the drive's root.
    std::string Folder;
    // Whether Folder is the root of the mounted volume (not a folder inside one).
    bool WholeVolume = false;
    // Holds disk/by-label and disk/by-uuid.
    std::string DevRoot = "/dev";
};

struct VolumeIdentity
{
    std::string Label;
    std::uint32_t Serial = 0;
};

// The label and serial number of a volume, by these rules in this order:
// - a whole ISO 9660 or UDF volume whose Image is readable: the volume descriptors (UDF is
//   preferred when FileSystem is "udf");
// - label: the disk/by-label entry that names DeviceName (whole volumes only), else the last
//   component of Folder;
// - serial: serialFromUuid of the disk/by-uuid entry that names DeviceName, else 0.
VolumeIdentity volumeIdentity(const VolumeSource& source);

} // namespace platform
