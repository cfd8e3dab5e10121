#include "app/core/KatUnit_Categories.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <utility>

#include "engine/dmqMemTable.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FileReplace.h"
#include "platform/TextCompare.h"

namespace app {
namespace {

std::optional<std::int32_t> ReadIdMark(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    return value;
}

void WriteIdMark(const std::string& fileName, std::int32_t value)
{
    if (!platform::writeFileAtomically(fileName, std::to_string(value) + "\n")) {
        throw platform::EFCreateError::ForFile(fileName, errno);
    }
}

} // namespace

TCategoryExtensions::TCategoryExtensions(dmq::TdmqCustomMemTable& table)
{
    try {
        db::TField& ext = table.FieldByName("Ext");
        db::TField& typeId = table.FieldByName("TypeID");
        for (table.First(); !table.Eof(); table.Next()) {
            m_entries.push_back({platform::upperCaseAZ(ext.AsString()), typeId.AsInteger()});
        }
    } catch (...) {
        // A failed read finds no category after the ones read so far.
    }
}

std::int32_t TCategoryExtensions::TypeOf(std::string_view upperExtension) const
{
    for (const Entry& entry : m_entries) {
        if (entry.UpperExt.find(upperExtension) != std::string::npos) {
            return entry.TypeID;
        }
    }
    return -1;
}

std::string CategoryIdMarkFileName(const std::string& categoryFileName)
{
    return categoryFileName + ".maxid";
}

TCategoryEditor::TCategoryEditor(dmq::TdmqCustomMemTable& table, std::string categoryFileName,
                                 Saver save)
    : m_table(table), m_fileName(std::move(categoryFileName)), m_save(std::move(save))
{
    ApplyIdMark();
}

void TCategoryEditor::ApplyIdMark()
{
    const std::optional<std::int32_t> mark = ReadIdMark(CategoryIdMarkFileName(m_fileName));
    if (mark && *mark<INT32_MAX&& * mark + 1> m_table.AutoIncMinValue()) {
        m_table.SetAutoIncMinValue(*mark + 1);
    }
}

std::vector<TCategory> TCategoryEditor::Categories()
{
    std::vector<TCategory> categories;
    if (!m_table.Active()) {
        return categories;
    }
    db::TField& typeId = m_table.FieldByName("TypeID");
    db::TField& name = m_table.FieldByName("TipusNev");
    db::TField& ext = m_table.FieldByName("Ext");
    for (m_table.First(); !m_table.Eof(); m_table.Next()) {
        categories.push_back({typeId.AsInteger(), name.AsString(), ext.AsString()});
    }
    return categories;
}

std::optional<TCategory> TCategoryEditor::Find(std::int32_t typeId)
{
    if (!Locate(typeId)) {
        return std::nullopt;
    }
    return TCategory{typeId, m_table.FieldByName("TipusNev").AsString(),
                     m_table.FieldByName("Ext").AsString()};
}

std::int32_t TCategoryEditor::Add(const std::string& name, const std::string& extensions)
{
    // Another program may have handed out ids since the mark was read: it is read again, and
    // written, under the lock that every program adding a category takes.
    const platform::ReplaceLock lock(CategoryIdMarkFileName(m_fileName));
    ApplyIdMark();
    m_table.Append();
    m_table.FieldByName("TipusNev").SetAsString(std::string(platform::Trim(name)));
    m_table.FieldByName("Ext").SetAsString(std::string(platform::Trim(extensions)));
    m_table.Post();
    const std::int32_t typeId = m_table.FieldByName("TypeID").AsInteger();
    Save();
    return typeId;
}

bool TCategoryEditor::Modify(std::int32_t typeId, const std::string& name,
                             const std::string& extensions)
{
    if (!Locate(typeId)) {
        return false;
    }
    m_table.Edit();
    m_table.FieldByName("TipusNev").SetAsString(std::string(platform::Trim(name)));
    m_table.FieldByName("Ext").SetAsString(std::string(platform::Trim(extensions)));
    m_table.Post();
    Save();
    return true;
}

bool TCategoryEditor::Delete(std::int32_t typeId)
{
    if (!Locate(typeId)) {
        return false;
    }
    m_table.Delete();
    Save();
    return true;
}

bool TCategoryEditor::Locate(std::int32_t typeId)
{
    return m_table.Active() && m_table.Locate("TypeID", db::Variant(typeId), 0);
}

void TCategoryEditor::Save()
{
    // The mark first: when the category file then fails, the mark is merely high.
    WriteIdMark(CategoryIdMarkFileName(m_fileName), m_table.AutoIncRunningMax());
    m_save(m_table, m_fileName);
}

} // namespace app
