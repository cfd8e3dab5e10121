#include "app/core/KeresUnit_Find.h"

#include <cstring>
#include <functional>

#include "catalogue/DMUnit_Schema.h"
#include "engine/DB.h"
#include "platform/TextCompare.h"

namespace app {
namespace {

// Walking() for the lifetime of the walk, also when it raises.
class TWalkingFlag
{
public:
    explicit TWalkingFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~TWalkingFlag() { m_flag = false; }
    TWalkingFlag(const TWalkingFlag&) = delete;
    TWalkingFlag& operator=(const TWalkingFlag&) = delete;

private:
    bool& m_flag;
};

} // namespace

std::string_view NamePart(std::string_view nev)
{
    // Backwards from the end, a block at a time: the last backslash, then a colon only in what
    // follows it. The name part is short, the stored name may be a long path.
    if (nev.empty()) {
        return nev;
    }
    std::size_t start = 0;
    if (const void* slash = ::memrchr(nev.data(), '\\', nev.size())) {
        start = static_cast<std::size_t>(static_cast<const char*>(slash) - nev.data()) + 1;
    }
    if (const void* colon = ::memrchr(nev.data() + start, ':', nev.size() - start)) {
        start = static_cast<std::size_t>(static_cast<const char*>(colon) - nev.data()) + 1;
    }
    return nev.substr(start);
}

void JoinCommentLines(std::string_view comment, std::string& result)
{
    result.clear();
    for (std::size_t i = 0; i < comment.size(); ++i) {
        if (comment[i] == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') {
            result += ' ';
            ++i;
        } else {
            result += comment[i];
        }
    }
}

void TFindWalk::MoveToFirst()
{
    if (m_table.Active()) {
        m_table.First();
    }
}

void TFindWalk::MoveAfterLastFound()
{
    if (!m_table.Active()) {
        return;
    }
    if (LocateFileId(m_lastFoundId)) {
        m_table.Next();
    } else {
        m_table.First();
    }
}

bool TFindWalk::LocateFileId(std::int32_t id)
{
    return m_table.Locate(TCatalogueFields::kFileID, db::Variant(id), 0);
}

TFindWalk::Fields::Fields(const db::TDataSet& table) : Catalogue(table)
{
    for (int i = 0; i < table.FieldCount(); ++i) {
        TableFields.push_back(&table.Fields()[i]);
    }
    const db::TFieldType type = Catalogue.FileID.DataType();
    NativeFileId = type == db::ftAutoInc || type == db::ftInteger;
}

bool TFindWalk::ResolveFields(std::optional<Fields>& fields) const
{
    try {
        fields.emplace(m_table);
        return true;
    } catch (const db::EDatabaseError&) {
        fields.reset();
        return false;
    }
}

bool TFindWalk::FieldsCurrent(const Fields& fields) const
{
    if (m_table.FieldCount() != static_cast<int>(fields.TableFields.size())) {
        return false;
    }
    for (int i = 0; i < m_table.FieldCount(); ++i) {
        if (&m_table.Fields()[i] != fields.TableFields[static_cast<std::size_t>(i)]) {
            return false;
        }
    }
    return true;
}

bool TFindWalk::FindNextMatch(const std::string& text, bool inComments)
{
    const TWalkingFlag walking(m_walking);
    std::optional<Fields> fields;
    if (!m_table.Active() || !ResolveFields(fields)) {
        return false;
    }
    if (m_table.IsEmpty()) {
        m_lastFoundId = -1;
        return false;
    }
    bool hit = false;
    std::int32_t id = 0;
    const auto visit = [&] {
        hit = IsMatch(*fields, text, inComments);
        id = FileIdOf(*fields);
    };
    // The records between hits and between message rounds are passed over in place while their
    // texts can be read there; a hit, a due round or a text that must be read through the field
    // ends the scan on its record, which the walk then visits as a step would.
    bool scanning = true;
    const std::function<bool(const dmq::TdmqCustomMemTable::TScanRecord&)> passOver =
        [&](const dmq::TdmqCustomMemTable::TScanRecord& record) {
            std::string_view name;
            if (!record.Text(fields->Catalogue.Nev, name)) {
                scanning = false;
                return true;
            }
            if (NameHolds(name, text)) {
                return true;
            }
            std::string_view comment;
            if (inComments) {
                if (!record.Text(fields->Catalogue.Megjegyzes, comment)) {
                    scanning = false;
                    return true;
                }
                if (CommentHolds(comment, text)) {
                    return true;
                }
            }
            return m_view.MessagesDue();
        };
    // The message round after the record the walk stands on was taken already: the scan found
    // it not due.
    bool roundTaken = false;
    if (!m_table.Eof()) {
        const dmq::TdmqCustomMemTable::TStoreLockScope lock(m_table);
        visit();
    }
    while (!m_table.Eof()) {
        if (hit) {
            m_lastFoundId = id;
            if (ShowHit(*fields)) {
                return true;
            }
        }
        // A handler may have closed or reloaded the table (new field objects) or moved its
        // cursor; the walk goes on from its own record.
        if (!roundTaken && m_view.ProcessMessages()) {
            if (!m_table.Active() || (!FieldsCurrent(*fields) && !ResolveFields(fields))) {
                return false;
            }
            if (FileIdOf(*fields) != id && !LocateFileId(id)) {
                return false;
            }
        }
        roundTaken = false;
        // The step and the reads of the record it reaches take the store lock once.
        const dmq::TdmqCustomMemTable::TStoreLockScope lock(m_table);
        const dmq::TdmqCustomMemTable::TScanEnd end =
            scanning ? m_table.ScanForward(passOver) : dmq::TdmqCustomMemTable::TScanEnd::NotQuiet;
        if (end == dmq::TdmqCustomMemTable::TScanEnd::Stopped ||
            end == dmq::TdmqCustomMemTable::TScanEnd::Passed) {
            roundTaken = end == dmq::TdmqCustomMemTable::TScanEnd::Passed;
            visit();
            continue;
        }
        m_table.Next();
        if (!m_table.Eof()) {
            visit();
        }
    }
    m_lastFoundId = FileIdOf(*fields);
    return false;
}

std::int32_t TFindWalk::FileIdOf(const Fields& fields) const
{
    const db::TField& fileId = fields.Catalogue.FileID;
    if (!fields.NativeFileId || fileId.Validating()) {
        return fileId.AsInteger();
    }
    std::int32_t value = 0;
    m_table.GetFieldData(fileId, &value);
    return value;
}

bool TFindWalk::IsMatch(const Fields& fields, std::string_view text, bool inComments)
{
    const db::TField& nev = fields.Catalogue.Nev;
    std::string_view name;
    if (!m_table.GetFieldText(nev, name)) {
        // Read into a buffer of the field's native size: no allocation per record.
        m_nameBuffer.resize(static_cast<std::size_t>(nev.DataSize()) + 1);
        if (nev.GetData(m_nameBuffer.data())) {
            name = std::string_view(m_nameBuffer.data(), std::strlen(m_nameBuffer.data()));
        }
    }
    if (NameHolds(name, text)) {
        return true;
    }
    if (!inComments) {
        return false;
    }
    // A missing comment reads as empty text, which holds no text that a name lacks: the empty
    // text is in every name. So no blob stream is opened for it.
    const db::TField& megjegyzes = fields.Catalogue.Megjegyzes;
    std::string_view comment;
    if (!m_table.GetFieldText(megjegyzes, comment)) {
        if (megjegyzes.IsNull()) {
            return false;
        }
        m_commentText = megjegyzes.AsString();
        comment = m_commentText;
    }
    return CommentHolds(comment, text);
}

bool TFindWalk::NameHolds(std::string_view nev, std::string_view text)
{
    return platform::findTextAZ(NamePart(nev), text) != std::string_view::npos;
}

bool TFindWalk::CommentHolds(std::string_view comment, std::string_view text)
{
    if (comment.empty()) {
        return false;
    }
    if (std::memchr(comment.data(), '\r', comment.size()) == nullptr) {
        return platform::findTextAZ(comment, text) != std::string_view::npos;
    }
    JoinCommentLines(comment, m_comment);
    return platform::findTextAZ(m_comment, text) != std::string_view::npos;
}

bool TFindWalk::ShowHit(const Fields& fields)
{
    const std::int32_t kind = fields.Catalogue.TipusKod.AsInteger();
    const std::int32_t id = fields.Catalogue.FileID.AsInteger();
    const std::int32_t discId = kind == rkDisc ? id : fields.Catalogue.CDID.AsInteger();
    if (!m_view.SelectDisc(discId)) {
        return false;
    }
    if (kind == rkDisc) {
        m_view.ShowSelectedDisc();
        return true;
    }
    const std::int32_t code = fields.Catalogue.SDirID.AsInteger();
    std::string path;
    if (code != kRootFolderCode &&
        m_table.Locate(TCatalogueFields::FileIDAndTipusKod(),
                       db::Variant::Array({db::Variant(code), db::Variant(rkFolder)}), 0)) {
        path = fields.Catalogue.Nev.AsString() + "\\";
    }
    m_view.ListFolder(path, path.empty() ? kRootFolderCode : code);
    m_view.SelectItem(id);
    return true;
}

} // namespace app
