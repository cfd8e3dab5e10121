// Loads the input into a fresh table of the older engine generation through its binary format,
// with and without field definitions. A load may fail only with the system's exceptions; a
// table that loaded is walked to its end and must count the records it holds.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "converter/dmqMemTable3.h"
#include "platform/Exceptions.h"
#include "platform/Streams.h"

namespace {

// True when the input loaded into an open table; failures other than the system's escape.
bool loads(dmq3::TdmqMemTable3& table, dmq3::TdmqBinaryStreamFormat3& format,
           const std::uint8_t* data, std::size_t size)
{
    platform::TMemoryStream input(std::vector<std::uint8_t>(data, data + size));
    try {
        table.LoadFromStreamUsingFormat(input, &format);
    } catch (const platform::Exception&) {
        return false;
    }
    return table.Active();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const dmq3::TdmqStreamFlags defs :
         {dmq3::TdmqStreamFlags(dmq3::sfLoadDef | dmq3::sfSaveDef), dmq3::TdmqStreamFlags(0)}) {
        dmq3::TdmqBinaryStreamFormat3 format;
        format.sfDef = defs;
        dmq3::TdmqMemTable3 table;
        if (defs == 0) {
            table.FieldDefs().Add("TypeID", db::ftAutoInc);
            table.FieldDefs().Add("TipusNev", db::ftString, 32);
            table.FieldDefs().Add("Ext", db::ftString, 255);
        }
        if (!loads(table, format, data, size)) {
            continue;
        }
        int walked = 0;
        for (table.First(); !table.Eof(); table.Next()) {
            ++walked;
        }
        if (walked != table.RecordCount()) {
            std::abort();
        }
    }
    return 0;
}
