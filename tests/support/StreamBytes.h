#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

// Stream bytes of the binary format assembled by hand, tag by tag, for the load tests of both
// engine generations.
namespace savetest {

using Bytes = std::vector<std::uint8_t>;

// The stream's tagged values, spelled out byte by byte (no writer involved).
inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}
inline Bytes raw(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}
// 06 n bytes: a text below 256 bytes.
inline Bytes str(std::string_view text)
{
    return cat({{0x06, static_cast<std::uint8_t>(text.size())}, raw(text)});
}
inline Bytes le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
inline const Bytes kFalse = {0x08};
inline const Bytes kTrue = {0x09};
inline const Bytes kBegin = {0x01};
inline const Bytes kEnd = {0x00};
inline const Bytes kSignature = {0x54, 0x50, 0x46, 0x30};
inline const Bytes kVersion251 = {0x03, 0xFB, 0x00};

// A value that is not null: the is-null Boolean False, then the value.
inline Bytes present(Bytes value)
{
    return cat({kFalse, std::move(value)});
}

// One field-definition entry as version 251 writes it: width is the Integer's bytes.
inline Bytes fieldDef(std::string_view name, std::string_view type, Bytes size, Bytes width)
{
    return cat({str(name), str(type), size, str(name), str(""), width, kFalse, kFalse, str("Data"),
                str("")});
}

// The catalogue's field-definition list as version 251 lays it out; the field named floatField,
// when given, is declared Float.
inline Bytes catalogueFieldDefs(std::string_view floatField = {})
{
    const Bytes zero = {0x02, 0x00};
    const auto def = [&](std::string_view name, std::string_view type, Bytes size, Bytes width) {
        return name == floatField ? fieldDef(name, "Float", zero, {0x02, 0x0A})
                                  : fieldDef(name, type, std::move(size), std::move(width));
    };
    return cat({
        kBegin,
        def("FileID", "AutoInc", zero, {0x02, 0x0B}),
        def("Nev", "String", {0x03, 0xFF, 0x00}, {0x03, 0xFF, 0x00}),
        def("NevLathato", "String", {0x03, 0xFF, 0x00}, {0x03, 0xFF, 0x00}),
        def("Sorszam", "Integer", zero, {0x02, 0x0B}),
        def("TipusKod", "SmallInt", zero, {0x02, 0x06}),
        def("KategoriaKod", "SmallInt", zero, {0x02, 0x06}),
        def("Datum", "DateTime", zero, {0x02, 0x0A}),
        def("Meret", "LargeInt", zero, {0x02, 0x14}),
        def("CDID", "Integer", zero, {0x02, 0x0B}),
        def("SDirID", "Integer", zero, {0x02, 0x0B}),
        def("Kiskep", "Graphic", zero, {0x02, 0x0A}),
        def("Megjegyzes", "Memo", zero, {0x02, 0x0A}),
        kEnd,
    });
}

// The category file's field-definition list as version 251 lays it out.
inline Bytes categoryFieldDefs()
{
    return cat({
        kBegin,
        fieldDef("TypeID", "AutoInc", {0x02, 0x00}, {0x02, 0x0B}),
        fieldDef("TipusNev", "String", {0x02, 0x20}, {0x02, 0x20}),
        fieldDef("Ext", "String", {0x03, 0xFF, 0x00}, {0x03, 0xFF, 0x00}),
        kEnd,
    });
}

} // namespace savetest
