#include "app/core/DMUnit_CatalogueFile.h"

#include <cerrno>
#include <vector>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace app {
namespace {

// The bytes after the record list of the stream at its beginning, read by the rules of the
// format's load for columns of types.
std::uint64_t BytesAfterRecordList(platform::TStream& stream, bool dataTypeHeader,
                                   const std::vector<db::TFieldType>& types)
{
    stream.SetPosition(0);
    dmq::TdmqValueReader reader(stream);
    const int version = dmq::ReadStreamHeader(reader);
    reader.SkipValue();
    if (version >= 200) {
        reader.SkipValue();
    }
    if (dataTypeHeader) {
        reader.SkipValue();
    }
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
        if (version >= 230) {
            reader.ReadListBegin();
        }
        do {
            if (version >= 230) {
                reader.ReadInteger();
            }
            for (const db::TFieldType type : types) {
                const bool isNull = version >= 249 && reader.ReadBoolean();
                if (!isNull) {
                    dmq::SkipStreamValue(reader, type);
                }
            }
        } while (version >= 230 && !reader.EndOfList());
        if (version >= 230) {
            reader.ReadListEnd();
        }
    }
    reader.ReadListEnd();
    return reader.Remaining();
}

bool SameBytes(const std::string& a, const std::string& b)
{
    try {
        platform::TMemoryStream first;
        platform::TMemoryStream second;
        first.LoadFromFile(a);
        second.LoadFromFile(b);
        return first.Bytes() == second.Bytes();
    } catch (const platform::Exception&) {
        return false;
    }
}

} // namespace

TCatalogueLoad LoadCatalogueFile(dmq::TdmqCustomMemTable& table,
                                 dmq::TdmqCustomBinaryStreamFormat& format,
                                 const std::string& fileName)
{
    platform::TFileStream stream(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    TCatalogueLoad load;
    if (const auto identity = platform::fileIdentityOf(stream.Handle())) {
        load.Identity = *identity;
    }
    load.FileSize = static_cast<std::uint64_t>(stream.Size());
    table.LoadFromStreamUsingFormat(stream, &format);
    std::vector<db::TFieldType> types;
    for (int i = 0; i < table.FieldCount(); ++i) {
        types.push_back(table.Fields()[i].DataType());
    }
    try {
        load.UnreadBytes = BytesAfterRecordList(
            stream, (format.sfDataTypeHeader & dmq::sfLoadDataTypeHeader) != 0, types);
    } catch (const platform::Exception&) {
        // The load read the records; a walk that cannot follow it tells nothing more.
        load.UnreadBytes = 0;
    }
    return load;
}

std::string KeepDamagedCatalogue(const std::string& fileName)
{
    for (int number = 1; number <= 9; ++number) {
        const std::string copy =
            fileName + ".damaged" + (number == 1 ? std::string() : std::to_string(number));
        if (platform::FileExists(copy)) {
            if (SameBytes(fileName, copy)) {
                return copy;
            }
            continue;
        }
        return platform::CopyFileOver(fileName, copy) ? copy : std::string();
    }
    errno = EEXIST;
    return {};
}

void TCatalogueFileState::Remember(const std::string& fileName,
                                   const platform::FileIdentity& identity)
{
    m_fileName = fileName;
    m_identity = identity;
}

void TCatalogueFileState::Forget()
{
    m_fileName.clear();
    m_identity.reset();
}

TCatalogueFileState::TSaveOutcome TCatalogueFileState::Save(dmq::TdmqCustomMemTable& table,
                                                            const std::string& fileName,
                                                            bool overwriteChanges)
{
    const platform::ReplaceLock lock(fileName);
    if (lock.refused()) {
        throw platform::EFCreateError::ForFile(fileName, EWOULDBLOCK);
    }
    if (!overwriteChanges && m_identity && fileName == m_fileName) {
        const std::optional<platform::FileIdentity> onDisk = platform::fileIdentityOf(fileName);
        if (onDisk && *onDisk != *m_identity) {
            return TSaveOutcome::ChangedOnDisk;
        }
    }
    table.SaveToFile(fileName);
    if (const auto saved = platform::fileIdentityOf(fileName)) {
        Remember(fileName, *saved);
    } else {
        Forget();
    }
    return TSaveOutcome::Saved;
}

} // namespace app
