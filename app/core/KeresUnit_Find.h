#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/DMUnit_Schema.h"
#include "engine/dmqMemTable.h"

namespace app {

// What a find hit needs of the main window: its lists and view state.
class TFindView
{
public:
    virtual ~TFindView() = default;

    // Selects the disc item whose FileID is discId in the disc list, scrolls the list so that
    // it is the top row, sets CurrentDiscId and status panel 0 (number " : " label). False, with
    // nothing changed, when the disc list has no such item.
    virtual bool SelectDisc(std::int32_t discId) = 0;
    // CurrentPath := path (empty for the root, otherwise ending with a backslash) and lists the
    // folder of the shown disc whose folder code is code (1 the root), positioning the catalogue
    // cursor itself.
    virtual void ListFolder(const std::string& path, std::int32_t code) = 0;
    // Shows the selected disc (ListView1Click).
    virtual void ShowSelectedDisc() = 0;
    // Selects the contents item whose FileID is id (the parent item skipped), scrolls it to the
    // top row and shows its details (ListView2Click).
    virtual void SelectItem(std::int32_t id) = 0;
    // Lets pending messages be processed when their turn has come; true when they were (a
    // handler may then have moved the catalogue cursor, or closed or reloaded the table), false
    // when nothing ran.
    virtual bool ProcessMessages() = 0;
    // Whether ProcessMessages would now let pending messages through; when not, a call would
    // do nothing, and the walk may leave it out. It must not touch the catalogue table.
    virtual bool MessagesDue() = 0;
};

// The find walk over the catalogue table: from a starting record forward to the next disc,
// folder or file whose name (or comment) contains a text, shown through a TFindView. It keeps
// LastFoundId, where the last walk stopped, and its own position: a walk that lets pending
// messages through goes on from its own record even when a handler moved the table's cursor.
class TFindWalk
{
public:
    // Requires: table (the catalogue, MemTable) and view outlive the walk.
    TFindWalk(dmq::TdmqCustomMemTable& table, TFindView& view) : m_table(table), m_view(view) {}

    // FileID of the record where the last walk stopped (the hit, or the table's last record);
    // -1 before any walk.
    std::int32_t LastFoundId() const { return m_lastFoundId; }
    void SetLastFoundId(std::int32_t id) { m_lastFoundId = id; }
    // True while FindNextMatch runs (also while it lets pending messages through).
    bool Walking() const { return m_walking; }

    // Moves the catalogue cursor to the first record; nothing while the table is closed.
    void MoveToFirst();
    // Moves the catalogue cursor to the record after LastFoundId's; to the first record when no
    // record has that FileID (it was deleted, or no walk ran); nothing while the table is
    // closed.
    void MoveAfterLastFound();

    // From the current record forward: the first record whose name part (Nev after its last
    // backslash or colon) contains text, or with inComments whose comment (every CR LF pair a
    // blank) does, comparing with the letters a to z folded only. A hit whose disc the disc list
    // lacks is passed over. Sets LastFoundId; on a hit shows it and returns true, otherwise
    // leaves the view unchanged and returns false. A walk ends without a hit when a handler run
    // meanwhile closed the table or deleted the walk's record.
    // Without an open table with the catalogue's fields it finds nothing. Requires: not
    // Walking().
    bool FindNextMatch(const std::string& text, bool inComments);

private:
    // The catalogue fields the walk reads, with the table's field objects as they were when
    // they were looked up: a load replaces them.
    struct Fields
    {
        // Raises the framework's field-not-found error when table lacks a catalogue field.
        explicit Fields(const db::TDataSet& table);

        TCatalogueFields Catalogue;
        std::vector<const db::TField*> TableFields;
        // FileID holds its value in the engine's 32-bit native form.
        bool NativeFileId = false;
    };

    // Looks the fields up into fields; false, with fields empty, when one is missing.
    bool ResolveFields(std::optional<Fields>& fields) const;
    // Whether fields are still the table's field objects.
    bool FieldsCurrent(const Fields& fields) const;

    bool IsMatch(const Fields& fields, std::string_view text, bool inComments);
    // Whether the name part of nev holds text.
    static bool NameHolds(std::string_view nev, std::string_view text);
    // Whether comment, with its lines joined, holds text; the empty comment holds nothing.
    bool CommentHolds(std::string_view comment, std::string_view text);
    // FileID of the current record, as AsInteger reads it.
    std::int32_t FileIdOf(const Fields& fields) const;
    // Shows the current record, a hit; false when its disc is not in the disc list.
    bool ShowHit(const Fields& fields);
    bool LocateFileId(std::int32_t id);

    dmq::TdmqCustomMemTable& m_table;
    TFindView& m_view;
    std::int32_t m_lastFoundId = -1;
    bool m_walking = false;
    std::string m_nameBuffer;
    std::string m_comment;
    std::string m_commentText;
};

// The part of a name after its last backslash or colon: a folder's own name, a file's name, a
// disc's label.
std::string_view NamePart(std::string_view nev);
// comment with every carriage return and line feed pair replaced by one blank, into result.
void JoinCommentLines(std::string_view comment, std::string& result);

} // namespace app
