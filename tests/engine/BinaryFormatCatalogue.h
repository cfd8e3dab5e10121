#pragma once

#include <cstdint>
#include <vector>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "platform/Streams.h"

// A whole stream read with the binary format's readers in the order a load takes them, without
// a table: the fields of the stream, every column loaded into the field at its position.
namespace testsupport {

struct StreamImage
{
    int Version = 0;
    std::vector<dmq::TdmqStreamFieldDef> Fields;
    std::vector<dmq::TdmqStreamIndexDef> Indexes;
    std::vector<db::TFieldType> Header;
    std::vector<std::vector<dmq::TdmqStreamVersion>> Records;
};

inline std::vector<dmq::TdmqFieldShape> shapesOf(const std::vector<dmq::TdmqStreamFieldDef>& defs)
{
    std::vector<dmq::TdmqFieldShape> shapes;
    for (const dmq::TdmqStreamFieldDef& def : defs) {
        shapes.push_back({def.DataType, def.Size});
    }
    return shapes;
}

// Raises what the readers raise.
inline StreamImage readStream(const std::vector<std::uint8_t>& bytes, bool withHeader = true,
                              int bufferSize = dmq::kDefaultBufferSize)
{
    platform::TMemoryStream stream(bytes);
    dmq::TdmqValueReader reader(stream, bufferSize);
    StreamImage image;
    image.Version = dmq::ReadStreamHeader(reader);
    dmq::ReadFieldDefs(reader, image.Version, image.Fields);
    dmq::ReadIndexDefs(reader, image.Version, image.Indexes);
    if (withHeader) {
        image.Header = dmq::ReadDataTypeHeader(reader);
    }
    reader.ReadListBegin();
    const std::vector<dmq::TdmqFieldShape> shapes = shapesOf(image.Fields);
    std::vector<int> loadMap;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        loadMap.push_back(static_cast<int>(i));
    }
    const std::vector<dmq::TdmqLoadColumn> columns =
        dmq::MakeLoadColumns(shapes, loadMap, image.Header);
    while (!reader.EndOfList()) {
        dmq::ReadRecord(reader, image.Version, columns, image.Records.emplace_back());
    }
    reader.ReadListEnd();
    return image;
}

// The stream at the current version with the data-type header.
inline std::vector<std::uint8_t> writeStream(const StreamImage& image)
{
    platform::TMemoryStream stream;
    dmq::TdmqValueWriter writer(stream);
    dmq::WriteStreamHeader(writer);
    dmq::WriteFieldDefs(writer, image.Fields);
    dmq::WriteIndexDefs(writer, image.Indexes);
    std::vector<db::TFieldType> types;
    for (const dmq::TdmqStreamFieldDef& def : image.Fields) {
        types.push_back(def.DataType);
    }
    dmq::WriteDataTypeHeader(writer, types);
    writer.WriteListBegin();
    for (const std::vector<dmq::TdmqStreamVersion>& record : image.Records) {
        dmq::WriteRecord(writer, types, record);
    }
    writer.WriteListEnd();
    writer.FlushBuffer();
    return stream.Bytes();
}

} // namespace testsupport
