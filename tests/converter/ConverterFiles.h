#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/DMUnit_Schema.h"
#include "converter/VRTImport.h"
#include "converter/dmqCompress.h"
#include "engine/dmqMemBinaryStreamFormat.h"
#include "engine/dmqMemTable.h"
#include "platform/Streams.h"
#include "tests/support/StreamBytes.h"

// Catalogue and category files of older versions, assembled by hand from the binary format's
// layout, and current files written by the current engine, as the conversion tests read them.
namespace convtest {

using savetest::Bytes;
using savetest::cat;
using savetest::kBegin;
using savetest::kEnd;
using savetest::kTrue;
using savetest::present;
using savetest::str;

inline Bytes int32Value(std::int32_t v)
{
    return cat({{0x04}, savetest::le32(static_cast<std::uint32_t>(v))});
}

inline Bytes int64Value(std::int64_t v)
{
    const auto u = static_cast<std::uint64_t>(v);
    return cat({{0x13},
                savetest::le32(static_cast<std::uint32_t>(u)),
                savetest::le32(static_cast<std::uint32_t>(u >> 32))});
}

// The date-time 2.0 as an 80-bit extended.
inline const Bytes kDatumTwo = {0x05, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x40};

// A catalogue record as older versions wrote it: a file's Nev is its path below the root, and
// NevLathato, SDirID and Kiskep are null.
struct OldRecord
{
    OldRecord(std::int32_t fileID, std::string nev, std::int16_t kind, std::int32_t sorszam = 0,
              std::int32_t cdid = 0, std::int64_t meret = 0, std::string comment = {})
        : FileID(fileID), Nev(std::move(nev)), Kind(kind), Sorszam(sorszam), CDID(cdid),
          Meret(meret), Comment(std::move(comment))
    {}

    std::int32_t FileID;
    std::string Nev;
    std::int16_t Kind;
    std::int32_t Sorszam;
    std::int32_t CDID;
    std::int64_t Meret;
    std::string Comment;
    bool DatumNull = false;
};

// A field of the older catalogue that the file declares Float, holding Value in every record.
struct FloatField
{
    std::string Name;
    double Value = 0;
};

inline Bytes floatValue(double v)
{
    Bytes bytes(11, 0x05);
    dmq::EncodeExtended(dmq::ExtendedFromDouble(v), bytes.data() + 1);
    return bytes;
}

inline Bytes oldRecordBytes(const OldRecord& r, const FloatField& asFloat = {})
{
    const auto value = [&](std::string_view name, Bytes bytes) {
        return name == asFloat.Name ? present(floatValue(asFloat.Value)) : bytes;
    };
    return cat({
        kBegin,
        {0x02, 0x00}, // unchanged
        value("FileID", present(int32Value(r.FileID))),
        present(str(r.Nev)),
        kTrue, // NevLathato
        value("Sorszam", present(int32Value(r.Sorszam))),
        value("TipusKod", present(int32Value(r.Kind))),
        value("KategoriaKod", present(int32Value(-1))),
        r.DatumNull ? kTrue : present(kDatumTwo),
        value("Meret", present(int64Value(r.Meret))),
        value("CDID", present(int32Value(r.CDID))),
        kTrue, // SDirID
        kTrue, // Kiskep
        r.Comment.empty() ? kTrue : present(str(r.Comment)),
        kEnd,
    });
}

// A version-12 catalogue: the binary format without the data-type header.
inline std::string olderCatalogue(const std::vector<OldRecord>& records,
                                  const FloatField& asFloat = {})
{
    Bytes all = cat({savetest::kSignature, savetest::kVersion251,
                     savetest::catalogueFieldDefs(asFloat.Name), kBegin, kEnd, kBegin});
    for (const OldRecord& r : records) {
        const Bytes record = oldRecordBytes(r, asFloat);
        all.insert(all.end(), record.begin(), record.end());
    }
    all.push_back(0x00);
    return std::string(all.begin(), all.end());
}

struct OldCategory
{
    std::int32_t TypeID;
    std::string TipusNev;
    std::string Ext;
};

// An old category file in the older layout.
inline std::string olderCategoryFile(const std::vector<OldCategory>& categories)
{
    Bytes all = cat({savetest::kSignature, savetest::kVersion251, savetest::categoryFieldDefs(),
                     kBegin, kEnd, kBegin});
    for (const OldCategory& c : categories) {
        const Bytes record = cat({kBegin,
                                  {0x02, 0x00},
                                  present(int32Value(c.TypeID)),
                                  present(str(c.TipusNev)),
                                  present(str(c.Ext)),
                                  kEnd});
        all.insert(all.end(), record.begin(), record.end());
    }
    all.push_back(0x00);
    return std::string(all.begin(), all.end());
}

// Reads a catalogue or category file as the program does.
inline void loadCurrent(dmq::TdmqMemTable& table, const std::string& file)
{
    dmq::TdmqBinaryStreamFormat format;
    table.LoadFromFileUsingFormat(file, &format);
}

// The fields of a version-18 catalogue: every catalogue field but SDirID, in the stored order.
inline void defineVersion18Fields(dmq::TdmqMemTable& table)
{
    app::DefineCatalogueFields(table);
    db::TFieldDefs& defs = table.FieldDefs();
    struct Kept
    {
        std::string Name;
        db::TFieldType Type;
        int Size;
    };
    std::vector<Kept> kept;
    for (int i = 0; i < defs.Count(); ++i) {
        if (defs[i].Name() != "SDirID") {
            kept.push_back({defs[i].Name(), defs[i].DataType(), defs[i].Size()});
        }
    }
    defs.Clear();
    for (const Kept& def : kept) {
        defs.Add(def.Name, def.Type, def.Size, false);
    }
}

// A catalogue of the current format with records discs of one folder and one file each; without
// SDirID when withSDirID is false.
inline std::string currentCatalogue(int discs, bool withSDirID = true)
{
    dmq::TdmqMemTable table;
    if (withSDirID) {
        app::DefineCatalogueFields(table);
    } else {
        defineVersion18Fields(table);
    }
    table.SetAutoIncMinValue(2);
    table.Open();
    for (int i = 0; i < discs; ++i) {
        for (const auto& [nev, kind] : {std::pair<const char*, int>{"CD", app::rkDisc},
                                        {"dir", app::rkFolder},
                                        {"dir\\a.txt", app::rkFile}}) {
            table.Append();
            table.FieldByName("Nev").SetAsString(nev);
            table.FieldByName("TipusKod").SetAsInteger(kind);
            table.FieldByName("Meret").SetAsLargeInt(100);
            table.Post();
        }
    }
    platform::TMemoryStream stream;
    dmq::TdmqBinaryStreamFormat format;
    table.SaveToStreamUsingFormat(stream, &format);
    const auto* data = reinterpret_cast<const char*>(stream.Memory());
    return std::string(data, data + stream.Size());
}

// The compressed container of bytes.
inline std::string container(const std::string& bytes)
{
    platform::TMemoryStream input(Bytes(bytes.begin(), bytes.end()));
    platform::TMemoryStream output;
    dmq::CompressStreamLZH(input, output);
    const auto* data = reinterpret_cast<const char*>(output.Memory());
    return std::string(data, data + output.Size());
}

// Records the operations that reach the caller's progress bar.
struct RecordingSink
{
    std::vector<std::string> Calls;
    TVRTProgressSink Sink{this, &SetMin, &SetMax, &SetStep, &SetPosition};

    static void Add(void* context, const char* what, std::int32_t value)
    {
        static_cast<RecordingSink*>(context)->Calls.push_back(what + std::to_string(value));
    }
    static void SetMin(void* c, std::int32_t v) { Add(c, "min ", v); }
    static void SetMax(void* c, std::int32_t v) { Add(c, "max ", v); }
    static void SetStep(void* c, std::int32_t v) { Add(c, "step ", v); }
    static void SetPosition(void* c, std::int32_t v) { Add(c, "pos ", v); }
};

} // namespace convtest
