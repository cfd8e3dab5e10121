/*
 * Serves the rows of a plain vector through the engine's dataset interface, which gives tests a
 * source that no engine table holds. A cursor moves between -1 (before the first row) and the row
 * count (after the last), and GetRecord copies the row there into a record buffer. Field reads and
 * writes work on that copy; InternalPost puts it back into the vector. Bookmarks are plain row
 * positions. The helper after the class walks a dataset from its first record and turns chosen
 * fields into one line of text to compare.
 */
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/DB.h"

namespace enginetest {

// A dataset that is no table of the engine: rows of values in the framework's native form (a
// blob's bytes for blob fields), kept in a vector. Locate scans the rows through the fields.
// FailPost and the fields' OnValidate inject failures.
class RowDataSet : public db::TDataSet
{
public:
    using Row = std::vector<std::optional<std::string>>;

    explicit RowDataSet(std::string name = "Rows") { SetName(std::move(name)); }
    ~RowDataSet() override
    {
        // Close has to run here: from a base destructor the virtual calls would no longer reach
        // this class's InternalClose.
        Destroying();
        Close();
    }

    // Filled directly by the test. A row may be shorter than the field list; GetRecord pads its
    // copy with nulls.
    std::vector<Row> rows;
    // Called with the row about to be stored; may raise to refuse the post.
    std::function<void(const Row&)> FailPost;
    // Counts the calls of Locate, including those that find nothing or raise in CheckBrowseMode.
    int LocateCount = 0;

    bool Locate(const std::string& keyFields, const db::Variant& keyValues,
                db::TLocateOptions) override
    {
        ++LocateCount;
        const std::vector<db::TField*> keys = GetFieldList(keyFields);
        CheckBrowseMode();
        First();
        while (!Eof()) {
            bool match = true;
            for (std::size_t i = 0; i < keys.size() && match; ++i) {
                // An array holds one value per key field, in the order of keyFields; a single
                // value is compared with whatever fields are named.
                const db::Variant& key =
                    keyValues.IsArray() ? keyValues.Element(static_cast<int>(i)) : keyValues;
                // Values are compared as whole text and the options are ignored, so case counts
                // and a partial key does not match.
                match = keys[i]->AsString() == key.AsString();
            }
            if (match) {
                SetFound(true);
                return true;
            }
            Next();
        }
        // After a failed scan the dataset stands at its end, not on the record it was on before.
        SetFound(false);
        return false;
    }

    bool GetFieldData(const db::TField& field, void* buffer) override
    {
        // A null pointer here means no active record or a field without a place in the row; both
        // read as null.
        const std::optional<std::string>* value = ValueOf(field);
        if (value == nullptr || !value->has_value()) {
            return false;
        }
        // Without a buffer the call just answers whether there is a value. With one, the whole
        // value is copied, so the buffer must have room for it.
        if (buffer != nullptr) {
            std::memcpy(buffer, (*value)->data(), (*value)->size());
        }
        return true;
    }
    void SetFieldData(db::TField& field, const void* buffer) override
    {
        if (State() != db::dsEdit && State() != db::dsInsert) {
            db::DatabaseError(db::SNotEditing, this);
        }
        // Validation comes before Store, so an exception raised there leaves the old value in the
        // record buffer.
        field.Validate(buffer);
        // Takes exactly DataSize bytes, zero bytes included; a null pointer stores a null.
        Store(field, buffer == nullptr ? std::nullopt
                                       : std::optional<std::string>(std::string(
                                             static_cast<const char*>(buffer),
                                             static_cast<std::size_t>(field.DataSize()))));
    }

    std::unique_ptr<platform::TStream> CreateBlobStream(db::TField& field,
                                                        db::TBlobStreamMode mode) override
    {
        if (!field.IsBlob()) {
            throw db::EInvalidCast();
        }
        return std::make_unique<BlobStream>(*this, field, mode != db::bmRead);
    }

protected:
    struct Buffer
    {
        // Position in rows the buffer was read from; -1 in a buffer that InternalInitRecord has
        // just prepared.
        int index = -1;
        // Position received through SetBookmarkData. For an insert it names the row the new one
        // goes in front of.
        int bookmark = -1;
        db::TBookmarkFlag flag = db::bfCurrent;
        Row values;
    };

    // A reading stream starts with a copy of the value. A writing one starts empty and hands over
    // its bytes when it is destroyed, so the new value shows in the record only then, and the
    // dataset and field must outlive the stream.
    class BlobStream : public platform::TMemoryStream
    {
    public:
        BlobStream(RowDataSet& owner, db::TField& field, bool writing)
            : m_owner(owner), m_field(field), m_writing(writing)
        {
            const std::optional<std::string>* value = owner.ValueOf(field);
            if (!writing && value != nullptr && value->has_value()) {
                Write((*value)->data(), (*value)->size());
                SetPosition(0);
            }
        }
        ~BlobStream() override
        {
            if (m_writing) {
                const auto* bytes = reinterpret_cast<const char*>(Bytes().data());
                // Nothing written means null, not an empty blob.
                m_owner.Store(m_field, Bytes().empty() ? std::nullopt
                                                       : std::optional<std::string>(
                                                             std::string(bytes, Bytes().size())));
            }
        }

    private:
        RowDataSet& m_owner;
        db::TField& m_field;
        bool m_writing;
    };

    Buffer* Current()
    {
        if (IsEmpty() || ActiveBuffer() == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<Buffer*>(ActiveBuffer());
    }
    const std::optional<std::string>* ValueOf(const db::TField& field)
    {
        Buffer* b = Current();
        // FieldNo counts from 1, the row's vector from 0.
        if (b == nullptr || field.FieldNo() < 1 ||
            static_cast<std::size_t>(field.FieldNo()) > b->values.size()) {
            return nullptr;
        }
        return &b->values[static_cast<std::size_t>(field.FieldNo() - 1)];
    }
    void Store(db::TField& field, std::optional<std::string> value)
    {
        Buffer* b = Current();
        b->values.resize(static_cast<std::size_t>(FieldDefs().Count()));
        b->values[static_cast<std::size_t>(field.FieldNo() - 1)] = std::move(value);
        DataEvent(db::deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    }
    static Buffer* B(db::TRecordBuffer buffer) { return reinterpret_cast<Buffer*>(buffer); }
    int Size() const { return static_cast<int>(rows.size()); }

    db::TRecordBuffer AllocRecordBuffer() override
    {
        // The engine sees an opaque pointer, but behind it is an object that owns a Row. It must
        // go back through FreeRecordBuffer, whose delete destroys the values too.
        return reinterpret_cast<db::TRecordBuffer>(new Buffer);
    }
    void FreeRecordBuffer(db::TRecordBuffer& buffer) override
    {
        delete B(buffer);
        buffer = nullptr;
    }
    db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool) override
    {
        if (mode == db::gmNext) {
            // With 3 rows, gmNext from -1 gives 0, 1, 2 and then grEOF with the cursor held at 3,
            // so a following gmPrior gives row 2. The other end is held at -1 in the same way.
            if (++m_cursor >= Size()) {
                m_cursor = Size();
                return db::grEOF;
            }
        } else if (mode == db::gmPrior) {
            if (--m_cursor < 0) {
                m_cursor = -1;
                return db::grBOF;
            }
        } else if (m_cursor < 0 || m_cursor >= Size()) {
            return db::grError;
        }
        // The reset drops the flag and bookmark of the buffer's former record, so it must come
        // before index is set.
        Buffer* b = B(buffer);
        *b = Buffer{};
        b->index = m_cursor;
        b->values = rows[static_cast<std::size_t>(m_cursor)];
        b->values.resize(static_cast<std::size_t>(FieldDefs().Count()));
        return db::grOK;
    }
    void InternalOpen() override
    {
        if (DefaultFields()) {
            CreateFields();
        }
        BindFields(true);
        m_cursor = -1;
        m_open = true;
    }
    void InternalClose() override
    {
        // The reverse of InternalOpen: fields are unbound while they still exist.
        BindFields(false);
        if (DefaultFields()) {
            DestroyFields();
        }
        m_open = false;
    }
    bool IsCursorOpen() override { return m_open; }
    void InternalFirst() override { m_cursor = -1; }
    void InternalLast() override { m_cursor = Size(); }
    void InternalSetToRecord(db::TRecordBuffer buffer) override
    {
        // An inserted buffer has no row of its own yet (index -1), so the cursor goes to the
        // position its bookmark holds.
        m_cursor = B(buffer)->flag == db::bfInserted ? B(buffer)->bookmark : B(buffer)->index;
    }
    void InternalInitRecord(db::TRecordBuffer buffer) override
    {
        *B(buffer) = Buffer{};
        B(buffer)->values.resize(static_cast<std::size_t>(FieldDefs().Count()));
    }
    void InternalPost() override
    {
        TDataSet::InternalPost();
        Buffer* b = B(ActiveBuffer());
        // Runs before rows is touched, so a refusal leaves the stored rows as they were.
        if (FailPost) {
            FailPost(b->values);
        }
        if (State() == db::dsEdit) {
            rows[static_cast<std::size_t>(b->index)] = b->values;
            m_cursor = b->index;
            return;
        }
        // With bookmark 1 in 3 rows the new row becomes number 1 and the old rows 1 and 2 move to
        // 2 and 3. An append goes to Size().
        const int position =
            b->flag == db::bfEOF ? Size() : (b->flag == db::bfBOF ? 0 : b->bookmark);
        rows.insert(rows.begin() + position, b->values);
        m_cursor = position;
    }
    // The cursor must be on a row. It keeps its number, which then belongs to the row that
    // followed.
    void InternalDelete() override { rows.erase(rows.begin() + m_cursor); }
    db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override { return B(buffer)->flag; }
    void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag flag) override
    {
        B(buffer)->flag = flag;
    }
    void GetBookmarkData(db::TRecordBuffer buffer, db::TBookmark& data) override
    {
        // The bookmark is the row's position, so an insert or delete in front of that row makes it
        // name another one.
        data.resize(4);
        std::memcpy(data.data(), &B(buffer)->index, 4);
    }
    void SetBookmarkData(db::TRecordBuffer buffer, const db::TBookmark& data) override
    {
        std::memcpy(&B(buffer)->bookmark, data.data(), 4);
    }
    void InternalGotoBookmark(const db::TBookmark& bookmark) override
    {
        std::memcpy(&m_cursor, bookmark.data(), 4);
    }
    int GetRecordCount() override { return Size(); }

private:
    int m_cursor = -1;
    bool m_open = false;
};

// The values of fields (names separated by ";") of every record from the first, fields joined
// with ":" and records with " "; a null shows as "-".
inline std::string Dump(db::TDataSet& dataSet, const std::string& fields)
{
    const std::vector<db::TField*> list = dataSet.GetFieldList(fields);
    std::string text;
    // Moves the dataset and leaves it at its end. Rows ("1", null) and ("2", "x") give "1:- 2:x".
    dataSet.First();
    while (!dataSet.Eof()) {
        std::string record;
        for (std::size_t i = 0; i < list.size(); ++i) {
            record += (i > 0 ? ":" : "") + (list[i]->IsNull() ? "-" : list[i]->AsString());
        }
        text += (text.empty() ? "" : " ") + record;
        dataSet.Next();
    }
    return text;
}

} // namespace enginetest
