// Loads the input into a fresh table through the binary format, with and without the data-type
// header. A load may fail only with the system's exceptions; a table that loaded must save bytes
// that load again into as many records.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "engine/dmqMemTable_Internal.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

int rowsOf(dmq::TdmqMemTable& table)
{
    return table.Indexes().RowOrder().Count();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const dmq::TdmqStreamFlags header :
         {dmq::TdmqStreamFlags(dmq::sfSaveDataTypeHeader | dmq::sfLoadDataTypeHeader),
          dmq::TdmqStreamFlags(0)}) {
        dmq::TdmqBinaryStreamFormat format;
        format.sfDataTypeHeader = header;
        dmq::TdmqMemTable table;
        platform::TMemoryStream input(std::vector<std::uint8_t>(data, data + size));
        try {
            table.LoadFromStreamUsingFormat(input, &format);
        } catch (const platform::Exception&) {
            continue;
        }
        if (!table.Active()) {
            continue;
        }
        platform::TMemoryStream saved;
        table.SaveToStreamUsingFormat(saved, &format);
        dmq::TdmqMemTable again;
        again.LoadFromStreamUsingFormat(saved, &format);
        if (rowsOf(again) != rowsOf(table)) {
            std::abort();
        }
    }
    return 0;
}
