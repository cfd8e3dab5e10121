/*
 * Resolves a field name once to a position in the dataset's field list, and reads that position's
 * field afresh on each call, so a position stands for the same field only while the list keeps its
 * order.
 */
#include <cstring>

#include "engine/dmqFilterExpr.h"

namespace DMQ_NAMESPACE {

bool TdmqDataSetFilterAccess::FindFilterField(std::string_view name, FieldInfo& info)
{
    const db::TField* field = m_dataSet.FindField(name);
    if (field == nullptr) {
        return false;
    }
    info.Handle = m_dataSet.Fields().IndexOf(field);
    info.DataType = field->DataType();
    info.FieldKind = field->FieldKind();
    return true;
}

db::Variant TdmqDataSetFilterAccess::FilterFieldValue(int handle)
{
    const db::TField& field = m_dataSet.Fields()[handle];
    if (field.IsBlob()) {
        return db::Variant(field.IsNull() ? std::string() : field.AsString());
    }
    if (field.DataType() == db::ftCurrency) {
        return field.IsNull() ? db::Variant::Null() : db::Variant(field.AsFloat());
    }
    return field.AsVariant();
}

bool TdmqDataSetFilterAccess::FilterFieldInteger(int handle, std::int32_t& value)
{
    const db::TField& field = m_dataSet.Fields()[handle];
    // Four bytes hold the widest value read here. The 16-bit types are copied out at their own
    // width, since a Smallint of -1 fills only two bytes and would otherwise read as 65535.
    std::uint8_t bytes[4] = {};
    if (!field.GetData(bytes)) {
        return false;
    }
    switch (field.DataType()) {
    case db::ftSmallint: {
        std::int16_t small;
        std::memcpy(&small, bytes, 2);
        value = small;
        break;
    }
    case db::ftWord: {
        std::uint16_t word;
        std::memcpy(&word, bytes, 2);
        value = word;
        break;
    }
    default:
        std::memcpy(&value, bytes, 4);
        break;
    }
    return true;
}

} // namespace DMQ_NAMESPACE
