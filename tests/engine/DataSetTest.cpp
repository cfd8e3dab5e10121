/*
 * Exercises TDataSet and the sources and links that listen to it, using a subclass that keeps its
 * rows in a plain vector. A public call such as Next or Post enters the framework, which calls
 * back into the subclass's hooks; many hooks append their name to a log, and tests compare that
 * log as one exact string. Rows travel from the vector into a record buffer on a fetch, field
 * reads and writes touch only that buffer, and a post copies it back. The subclass's cursor is
 * separate from the record shown, and several tests depend on the two drifting apart. Taking the
 * log also empties it, so tests drain it before the step they measure.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DB.h"

namespace db {
namespace {

struct Row
{
    std::int32_t value = 0;
    std::string memo;
};

// What a framework record buffer really points to. It holds a std::string, so it has to be created
// with new and reset by assignment; raw byte clearing or copying would corrupt the memo.
struct Buffer
{
    // Position in rows that the buffer was fetched from; it stays -1 for a new record that has not
    // been posted.
    int index = -1;
    // Insert position for a new record, filled by SetBookmarkData. It is kept apart from index so
    // that an unposted record never looks like a fetched one.
    int bookmark = -1;
    TBookmarkFlag flag = bfCurrent;
    // False means Value is null. A freshly initialised record starts this way, which the
    // required-field tests depend on.
    bool valueSet = false;
    Row row;
};

// A dataset over a vector of rows that records the framework's calls to its hooks. Rows
// failing Visible are skipped by the cursor, as a filter would.
class RecordingDataSet : public TDataSet
{
public:
    RecordingDataSet()
    {
        // The name becomes the "Rec: " prefix of the error messages checked in FrameworkErrors.
        SetName("Rec");
        FieldDefs().Add("Value", ftInteger);
        FieldDefs().Add("Memo", ftMemo);
    }
    ~RecordingDataSet() override
    {
        // Closing has to happen here, while this class still exists: from the base destructor,
        // virtual calls would no longer reach the hooks below that free buffers and unbind fields.
        Destroying();
        Close();
    }

    std::vector<Row> rows;
    // Must hold a callable, because fetching and counting call it unconditionally. Set it before
    // opening, since opening already fetches the first record.
    std::function<bool(const Row&)> Visible = [](const Row&) { return true; };
    // Makes InternalOpen throw at its very end, after fields are bound and the cursor counts as
    // open, so there is real work to undo.
    bool failOpen = false;

    // Joins the entries with single spaces and clears the log, so each expectation covers just the
    // calls made since the previous take. No calls gives an empty string.
    std::string TakeLog()
    {
        std::string joined;
        for (const std::string& entry : m_log) {
            joined += (joined.empty() ? "" : " ") + entry;
        }
        m_log.clear();
        return joined;
    }
    std::int32_t Value() { return FieldByName("Value").AsInteger(); }

    // The result says whether the field has a value, false meaning null. A null buffer asks only
    // that question, so nothing is copied then.
    bool GetFieldData(const TField& field, void* buffer) override
    {
        Buffer* b = Current();
        if (b == nullptr) {
            return false;
        }
        // Only presence is reported for the memo, with empty text counting as null; the text
        // itself goes through CreateBlobStream.
        if (field.FieldName() == "Memo") {
            return !b->row.memo.empty();
        }
        if (b->valueSet && buffer != nullptr) {
            std::memcpy(buffer, &b->row.value, 4);
        }
        return b->valueSet;
    }
    void SetFieldData(TField& field, const void* buffer) override
    {
        if (State() != dsEdit && State() != dsInsert) {
            DatabaseError(SNotEditing, this);
        }
        // Validation runs before the row is touched, so a throwing OnValidate leaves the old value
        // in place and no change event is sent. FieldChangesReachHandlersAndSources checks this
        // with -1 written over 10.
        field.Validate(buffer);
        Buffer* b = Current();
        // A null buffer clears the field: the flag drops and the old number stays behind unread.
        b->valueSet = buffer != nullptr;
        if (buffer != nullptr) {
            std::memcpy(&b->row.value, buffer, 4);
        }
        // Sent after the value is stored, so listeners that read the field see the new one. The
        // field's address travels as the integer argument.
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field));
    }

    // The memo as a stream: read gives the text, a written stream stores it when freed.
    class MemoStream : public platform::TMemoryStream
    {
    public:
        // A writing stream starts empty rather than with the old text, so what is written replaces
        // the memo as a whole.
        MemoStream(RecordingDataSet& owner, TField& field, bool writing)
            : m_owner(owner), m_field(field), m_writing(writing)
        {
            if (!writing) {
                const std::string& memo = owner.Current()->row.memo;
                Write(memo.data(), memo.size());
                // Write leaves the position at the end; without the rewind a reader would get
                // nothing.
                SetPosition(0);
            }
        }
        // The commit point for a memo write: the row changes and the change event goes out only
        // when the stream is destroyed. The dataset and field are held by reference and must
        // outlive the stream.
        ~MemoStream() override
        {
            if (m_writing) {
                // The size is passed explicitly, so zero bytes inside the memo survive.
                m_owner.Current()->row.memo.assign(reinterpret_cast<const char*>(Memory()),
                                                   static_cast<std::size_t>(Size()));
                m_owner.DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&m_field));
            }
        }

    private:
        RecordingDataSet& m_owner;
        TField& m_field;
        bool m_writing;
    };
    std::unique_ptr<platform::TStream> CreateBlobStream(TField& field,
                                                        TBlobStreamMode mode) override
    {
        // Streams exist only for blob fields; asking for one on Value ends in the EInvalidCast
        // that BlobFieldsGoThroughStreams expects.
        if (!field.IsBlob()) {
            throw EInvalidCast();
        }
        return std::make_unique<MemoStream>(*this, field, mode != bmRead);
    }

protected:
    // Picks the buffer that field access works on. While calculated fields are computed that is
    // the calc buffer, so the state is tested first; otherwise it is the active buffer, or null
    // when there is no record.
    Buffer* Current()
    {
        if (State() == dsCalcFields) {
            return reinterpret_cast<Buffer*>(CalcBuffer());
        }
        if (IsEmpty()) {
            return nullptr;
        }
        return reinterpret_cast<Buffer*>(ActiveBuffer());
    }
    static Buffer* B(TRecordBuffer buffer) { return reinterpret_cast<Buffer*>(buffer); }
    void Log(std::string entry) { m_log.push_back(std::move(entry)); }
    int Size() const { return static_cast<int>(rows.size()); }

    TRecordBuffer AllocRecordBuffer() override
    {
        Log("Alloc");
        // Runs the member initialisers and the string constructor; FreeRecordBuffer pairs it with
        // delete on the same type.
        return reinterpret_cast<TRecordBuffer>(new Buffer);
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override
    {
        Log("Free");
        delete B(buffer);
        buffer = nullptr;
    }
    // Moves the cursor as asked and copies the row found there into the buffer. On failure the
    // buffer is left alone but the cursor may have moved, so it can end up off the record still
    // being shown.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override
    {
        // Indexed by the mode's numeric value, so the order has to match the TGetMode enumerators.
        static const char* const kModes[] = {"current", "next", "prior"};
        Log(std::string("GetRecord(") + kModes[mode] + ")");
        if (mode == gmNext) {
            // Steps before testing, so from -1 the first candidate is row 0; hidden rows are
            // stepped over.
            do {
                ++m_cursor;
            } while (m_cursor < Size() && !Visible(rows[m_cursor]));
            if (m_cursor >= Size()) {
                // Holding the cursor at exactly Size() means one prior step lands on the last row,
                // however often next has failed.
                m_cursor = Size();
                return grEOF;
            }
        } else if (mode == gmPrior) {
            do {
                --m_cursor;
            } while (m_cursor >= 0 && !Visible(rows[m_cursor]));
            if (m_cursor < 0) {
                m_cursor = -1;
                return grBOF;
            }
        } else if (m_cursor < 0) {
            // The current mode never moves. After a delete the cursor's slot holds the following
            // row, which is returned; a slot past the end or a hidden row answers grEOF, leaving
            // the framework to look elsewhere.
            return grBOF;
        } else if (m_cursor >= Size() || !Visible(rows[m_cursor])) {
            return grEOF;
        }
        // Buffers are reused, so flag and bookmark left from an earlier insert are wiped before
        // the row is copied in.
        Buffer* b = B(buffer);
        *b = Buffer{};
        b->index = m_cursor;
        b->valueSet = true;
        b->row = rows[m_cursor];
        return grOK;
    }
    void InternalOpen() override
    {
        Log("InternalOpen");
        // Fields are created from the definitions only when none were set up by hand, and must
        // exist before they are bound. InternalClose undoes this in reverse.
        if (DefaultFields()) {
            CreateFields();
        }
        BindFields(true);
        // Before the first row, so the fetch that follows a successful open returns row 0.
        m_cursor = -1;
        m_open = true;
        if (failOpen) {
            throw EDatabaseError("open failed");
        }
    }
    void InternalClose() override
    {
        Log("InternalClose");
        BindFields(false);
        if (DefaultFields()) {
            DestroyFields();
        }
        m_open = false;
    }
    bool IsCursorOpen() override { return m_open; }
    // Parks the cursor before the first row, so a next fetch yields the first visible one.
    // InternalLast mirrors this past the end for a prior fetch.
    void InternalFirst() override
    {
        Log("InternalFirst");
        m_cursor = -1;
    }
    void InternalLast() override
    {
        Log("InternalLast");
        m_cursor = Size();
    }
    // Puts the cursor back on the record a buffer shows. A buffer flagged bfInserted has index -1,
    // so its bookmark is used instead.
    void InternalSetToRecord(TRecordBuffer buffer) override
    {
        Log("InternalSetToRecord");
        m_cursor = B(buffer)->flag == bfInserted ? B(buffer)->bookmark : B(buffer)->index;
    }
    void InternalInitRecord(TRecordBuffer buffer) override
    {
        Log("InternalInitRecord");
        *B(buffer) = Buffer{};
    }
    // Insert, edit, cancel and refresh need no work beyond logging, because rows changes only on
    // post or delete. A cancel is undone simply by fetching the untouched row again.
    void InternalInsert() override { Log("InternalInsert"); }
    void InternalEdit() override { Log("InternalEdit"); }
    void InternalCancel() override { Log("InternalCancel"); }
    void InternalRefresh() override { Log("InternalRefresh"); }
    void InternalPost() override
    {
        Log("InternalPost");
        // Runs before rows is changed, so if the base version throws, the stored data stays as it
        // was.
        TDataSet::InternalPost();
        Buffer* b = B(ActiveBuffer());
        if (State() == dsEdit) {
            rows[static_cast<std::size_t>(b->index)] = b->row;
            // Leaves the cursor on the posted row, since GetRecord(current) follows a post to
            // reload it.
            m_cursor = b->index;
            return;
        }
        // The flag decides where a new row goes: the end, the start, or in front of the bookmarked
        // record. With rows 1, 2, 3 and an insert while on 2, the bookmark is 1, so posting 7
        // gives 1, 7, 2, 3.
        const int position = b->flag == bfEOF ? Size() : (b->flag == bfBOF ? 0 : b->bookmark);
        rows.insert(rows.begin() + position, b->row);
        m_cursor = position;
    }
    void InternalDelete() override
    {
        Log("InternalDelete");
        // Erases at the cursor, not at the buffer's index. The cursor stays put, so the next row
        // slides under it.
        rows.erase(rows.begin() + m_cursor);
    }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return B(buffer)->flag; }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override
    {
        // Logs the flag as a number, so the expected strings depend on the enumerator values.
        Log("SetBookmarkFlag(" + std::to_string(flag) + ")");
        B(buffer)->flag = flag;
    }
    // A bookmark is the row's index as four bytes. It names a position, so inserting or deleting
    // an earlier row makes it point at a different record.
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override
    {
        data.resize(4);
        std::memcpy(data.data(), &B(buffer)->index, 4);
    }
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override
    {
        std::memcpy(&B(buffer)->bookmark, data.data(), 4);
    }
    // Only moves the cursor; the framework then loads the record with GetRecord(current).
    void InternalGotoBookmark(const TBookmark& bookmark) override
    {
        Log("InternalGotoBookmark");
        std::memcpy(&m_cursor, bookmark.data(), 4);
    }
    // Counts visible rows only, so it can be 0 while rows still holds hidden ones.
    int GetRecordCount() override
    {
        int count = 0;
        for (const Row& row : rows) {
            count += Visible(row) ? 1 : 0;
        }
        return count;
    }
    // This and the event overrides below log first and then call the base version, so an entry
    // stands ahead of whatever the base version sets off.
    void DoBeforeOpen() override
    {
        Log("DoBeforeOpen");
        TDataSet::DoBeforeOpen();
    }
    void DoAfterOpen() override
    {
        Log("DoAfterOpen");
        TDataSet::DoAfterOpen();
    }
    void DoBeforeClose() override
    {
        Log("DoBeforeClose");
        TDataSet::DoBeforeClose();
    }
    void DoAfterClose() override
    {
        Log("DoAfterClose");
        TDataSet::DoAfterClose();
    }
    void DoBeforeInsert() override
    {
        Log("DoBeforeInsert");
        TDataSet::DoBeforeInsert();
    }
    void DoAfterInsert() override
    {
        Log("DoAfterInsert");
        TDataSet::DoAfterInsert();
    }
    void DoOnNewRecord() override
    {
        Log("DoOnNewRecord");
        TDataSet::DoOnNewRecord();
    }
    void DoBeforePost() override
    {
        Log("DoBeforePost");
        TDataSet::DoBeforePost();
    }
    void DoAfterPost() override
    {
        Log("DoAfterPost");
        TDataSet::DoAfterPost();
    }
    void DoAfterDelete() override
    {
        Log("DoAfterDelete");
        TDataSet::DoAfterDelete();
    }

private:
    std::vector<std::string> m_log;
    // Runs from -1, before the first row, to Size(), after the last. It is where the next fetch
    // starts, not necessarily the record on show.
    int m_cursor = -1;
    bool m_open = false;
};

class DataSetTest : public ::testing::Test
{
protected:
    // Drains the log after opening, so a test's first expectation does not include the open
    // sequence.
    void OpenWith(std::initializer_list<std::int32_t> values)
    {
        for (std::int32_t v : values) {
            ds.rows.push_back(Row{v, {}});
        }
        ds.Open();
        ds.TakeLog();
    }
    // Reads the stored rows directly, bypassing the framework, so hidden rows appear and unposted
    // edits do not.
    std::vector<std::int32_t> Values() const
    {
        std::vector<std::int32_t> values;
        for (const Row& row : ds.rows) {
            values.push_back(row.value);
        }
        return values;
    }

    RecordingDataSet ds;
};

TEST_F(DataSetTest, OpenAndCloseCallOrders)
{
    ds.rows = {Row{1, {}}, Row{2, {}}};
    ds.Open();
    // The first record is fetched before DoAfterOpen, so a handler there can already read fields.
    // On close the buffers are freed before InternalClose destroys the fields.
    EXPECT_EQ(ds.TakeLog(), "DoBeforeOpen InternalOpen Alloc Alloc GetRecord(next) DoAfterOpen");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_TRUE(ds.DefaultFields());
    EXPECT_EQ(ds.FieldCount(), 2);
    EXPECT_EQ(ds.Value(), 1);

    ds.Close();
    EXPECT_EQ(ds.TakeLog(), "DoBeforeClose Free Free InternalClose DoAfterClose");
    EXPECT_EQ(ds.State(), dsInactive);
    EXPECT_EQ(ds.FieldCount(), 0);
}

TEST_F(DataSetTest, FailedOpenLeavesTheCursorClosed)
{
    ds.failOpen = true;
    EXPECT_THROW(ds.Open(), EDatabaseError);
    EXPECT_FALSE(ds.Active());
    // InternalClose runs although the open never finished, and neither buffers nor DoAfterOpen
    // appear. The second open shows that nothing is left over from the failure.
    EXPECT_EQ(ds.TakeLog(), "DoBeforeOpen InternalOpen InternalClose");
    ds.failOpen = false;
    ds.Open();
    EXPECT_TRUE(ds.Active());
}

TEST_F(DataSetTest, BrowseCallOrders)
{
    OpenWith({1, 2, 3});
    ds.Next();
    EXPECT_EQ(ds.TakeLog(), "GetRecord(next)");
    EXPECT_EQ(ds.Value(), 2);
    ds.Last();
    EXPECT_EQ(ds.TakeLog(), "InternalLast GetRecord(prior)");
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.Value(), 3);
    ds.Next();
    // Eof is already set by Last, so Next returns without calling a hook; Prior does the same at
    // Bof after First.
    EXPECT_EQ(ds.TakeLog(), "");
    ds.First();
    EXPECT_EQ(ds.TakeLog(), "InternalFirst GetRecord(next)");
    EXPECT_TRUE(ds.Bof());
    ds.Prior();
    EXPECT_EQ(ds.TakeLog(), "");

    // A failed fetch moved the cursor: the next step places it on the shown record first.
    ds.Last();
    ds.Prior();
    ds.Prior();
    // The first two steps go from 3 to 2 to 1; this one fails and leaves the cursor at -1 while
    // row 0 stays on show. Without repositioning, Next would fetch row 0 again and show 1 instead
    // of 2.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    ds.TakeLog();
    ds.Next();
    EXPECT_EQ(ds.TakeLog(), "InternalSetToRecord GetRecord(next)");
    EXPECT_EQ(ds.Value(), 2);

    ds.Refresh();
    EXPECT_EQ(ds.TakeLog(), "InternalRefresh GetRecord(current)");
    EXPECT_EQ(ds.Value(), 2);
}

TEST_F(DataSetTest, AppendPostCallOrdersAndBofEof)
{
    OpenWith({1, 2});
    ds.Append();
    EXPECT_EQ(ds.TakeLog(), "DoBeforeInsert InternalInitRecord SetBookmarkFlag(2) InternalInsert "
                            "DoOnNewRecord DoAfterInsert");
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_FALSE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    // Starting an insert does not count as a change; Modified turns true only with the first field
    // write.
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("Value").SetAsInteger(9);
    EXPECT_TRUE(ds.Modified());
    ds.Post();
    // InternalLast precedes the post because this is an append. The row goes in at position 2, and
    // the cursor left there lets the reload show 9.
    EXPECT_EQ(ds.TakeLog(),
              "DoBeforePost InternalLast InternalPost GetRecord(current) DoAfterPost");
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{1, 2, 9}));
    EXPECT_EQ(ds.Value(), 9);
    EXPECT_TRUE(ds.Eof());
}

TEST_F(DataSetTest, EditPostAndCancel)
{
    OpenWith({1, 2});
    ds.Edit();
    EXPECT_EQ(ds.TakeLog(), "InternalEdit");
    EXPECT_EQ(ds.State(), dsEdit);
    ds.FieldByName("Value").SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(ds.TakeLog(), "DoBeforePost InternalPost GetRecord(current) DoAfterPost");
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{5, 2}));

    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(7);
    // Drops the entries from Edit so that only the cancel is compared.
    ds.TakeLog();
    ds.Cancel();
    EXPECT_EQ(ds.TakeLog(), "InternalCancel GetRecord(current)");
    EXPECT_EQ(ds.Value(), 5);

    // CheckBrowseMode posts a modified edit and cancels an unmodified one.
    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(8);
    ds.CheckBrowseMode();
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{8, 2}));
    ds.Edit();
    ds.TakeLog();
    ds.CheckBrowseMode();
    EXPECT_EQ(ds.TakeLog(), "InternalCancel GetRecord(current)");
    EXPECT_EQ(ds.State(), dsBrowse);
}

TEST_F(DataSetTest, CurrentRecordAfterDelete)
{
    OpenWith({1, 2, 3});
    ds.Next();
    ds.TakeLog();
    // Deletes 2 at index 1; 3 slides into that slot and is returned by the current fetch. The next
    // delete leaves the cursor past the end, so the record before it, 1, is shown.
    ds.Delete();
    EXPECT_EQ(ds.TakeLog(), "InternalDelete GetRecord(current) DoAfterDelete");
    EXPECT_EQ(ds.Value(), 3) << "the next record";
    ds.Delete();
    EXPECT_EQ(ds.Value(), 1) << "the prior record, when the last was deleted";
    EXPECT_FALSE(ds.Eof());
    ds.Delete();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    try {
        ds.Delete();
        FAIL() << "deleted from an empty dataset";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Rec: Cannot perform this operation on an empty dataset");
    }
}

// A post can make its own record fail the filter. The row stays in rows, but GetRecord(current)
// refuses it, so a neighbour must become current: the next visible record if there is one,
// otherwise the prior.
TEST_F(DataSetTest, CurrentRecordAfterAPostThatHidesIt)
{
    ds.Visible = [](const Row& row) { return row.value >= 0; };
    OpenWith({1, 2, 3});
    ds.Next();
    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(-2);
    ds.Post();
    EXPECT_EQ(ds.Value(), 3) << "the next visible record";
    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(-3);
    ds.Post();
    EXPECT_EQ(ds.Value(), 1) << "the prior visible record";
    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(-1);
    ds.Post();
    EXPECT_TRUE(ds.IsEmpty());
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(DataSetTest, CurrentRecordAfterCancel)
{
    OpenWith({1, 2, 3});
    ds.Append();
    ds.Cancel();
    EXPECT_EQ(ds.Value(), 3) << "cancelled append: the last record";
    ds.First();
    ds.Next();
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    EXPECT_EQ(ds.Value(), 2) << "cancelled insert: the record it was inserted before";
    ds.Insert();
    ds.FieldByName("Value").SetAsInteger(7);
    ds.Post();
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{1, 7, 2, 3}));
    // Delete in the insert state cancels.
    ds.Append();
    ds.Delete();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(DataSetTest, EditOnAnEmptyDatasetInserts)
{
    OpenWith({});
    EXPECT_TRUE(ds.IsEmpty());
    ds.Edit();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName("Value").SetAsInteger(4);
    ds.Post();
    EXPECT_EQ(Values(), std::vector<std::int32_t>{4});
    EXPECT_EQ(ds.Value(), 4);
}

// Each case provokes one error on its own dataset, so a state left behind by one action cannot
// affect the next. The message is compared in full, including the name prefix, which disappears
// when the name is empty.
TEST_F(DataSetTest, FrameworkErrors)
{
    struct Case
    {
        const char* name;
        std::function<void(RecordingDataSet&)> action;
        const char* message;
    };
    const Case cases[] = {
        {"closed",
         [](RecordingDataSet& d) {
             d.Close();
             d.First();
         },
         "Rec: Cannot perform this operation on a closed dataset"},
        {"post in browse", [](RecordingDataSet& d) { d.Post(); },
         "Rec: Dataset is not in edit mode."},
        {"write in browse", [](RecordingDataSet& d) { d.FieldByName("Value").SetAsInteger(1); },
         "Rec: Dataset is not in edit mode."},
        {"unknown field", [](RecordingDataSet& d) { d.FieldByName("Nope"); },
         "Rec: Field 'Nope' not found"},
        {"required",
         [](RecordingDataSet& d) {
             d.FieldByName("Value").SetRequired(true);
             d.Append();
             d.Post();
         },
         "Rec: Field 'Value' must have a value"},
        {"unnamed",
         [](RecordingDataSet& d) {
             d.SetName("");
             d.Post();
         },
         "Dataset is not in edit mode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDataSet d;
        d.rows = {Row{1, {}}};
        d.Open();
        try {
            c.action(d);
            FAIL() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(DataSetTest, ErrorEventCanRetry)
{
    OpenWith({1});
    int failures = 0;
    ds.FieldByName("Value").SetRequired(true);
    ds.OnPostError = [&](TDataSet& d, EDatabaseError&, TDataAction& action) {
        ++failures;
        // The handler removes the cause, a missing required value, before asking for a retry; that
        // is why one failure is enough and 6 gets stored.
        d.FieldByName("Value").SetAsInteger(6);
        action = daRetry;
    };
    ds.Append();
    ds.Post();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(Values(), (std::vector<std::int32_t>{1, 6}));
    // With daAbort the caller sees EAbort in place of the original database error.
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
    ds.Append();
    EXPECT_THROW(ds.Post(), EAbort);
}

TEST_F(DataSetTest, FieldChangesReachHandlersAndSources)
{
    OpenWith({1, 2, 3});
    TDataSource source;
    std::vector<std::string> seen;
    source.OnDataChange = [&](TDataSource&, TField* field) {
        // A null field means the record as a whole changed, for example after a move.
        seen.push_back(field != nullptr ? field->FieldName() : "record");
    };
    source.SetDataSet(&ds);
    EXPECT_EQ(source.State(), dsBrowse);
    int changes = 0;
    ds.FieldByName("Value").OnChange = [&](TField&) { ++changes; };
    ds.FieldByName("Value").OnValidate = [](TField& field) {
        // During validation the field reads as the proposed value: the check sees -1 while the row
        // still holds 10.
        if (field.AsInteger() < 0) {
            throw EDatabaseError("negative");
        }
    };

    ds.Edit();
    ds.FieldByName("Value").SetAsInteger(10);
    EXPECT_THROW(ds.FieldByName("Value").SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(ds.FieldByName("Value").AsInteger(), 10);
    EXPECT_EQ(changes, 1);
    ds.Post();
    seen.clear();

    ds.DisableControls();
    ds.Next();
    ds.Next();
    EXPECT_TRUE(seen.empty());
    ds.EnableControls();
    // Two moves made while controls were disabled arrive as a single record event.
    EXPECT_EQ(seen, std::vector<std::string>{"record"});

    ds.Edit();
    seen.clear();
    ds.FieldByName("Value").SetAsInteger(11);
    EXPECT_EQ(seen, std::vector<std::string>{"Value"});
    ds.Cancel();
}

// A link that counts the record changes it hears and runs a handler on each.
class CountingLink : public TDataLink
{
public:
    int heard = 0;
    std::function<void()> onHeard;

protected:
    void RecordChanged(TField*) override
    {
        // Counted before the handler runs, so a handler can recognise its first call by a count of
        // 1.
        ++heard;
        if (onHeard) {
            onHeard();
        }
    }
};

// Each listener attached when an event starts hears it once, one detached by an earlier handler
// of the same event not at all, and one attached during it not at all; counts on both sides of
// eight.
TEST_F(DataSetTest, EachListenerHearsAnEventOnceWhileHandlersDetachOthers)
{
    OpenWith({1, 2});
    for (const int count : {1, 2, 7, 8, 9, 12}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<TDataSource>> sources;
        std::vector<int> heard(static_cast<std::size_t>(count), 0);
        TDataSource late;
        int lateHeard = 0;
        late.OnDataChange = [&](TDataSource&, TField*) { ++lateHeard; };
        for (int i = 0; i < count; ++i) {
            sources.push_back(std::make_unique<TDataSource>());
            sources.back()->OnDataChange = [&, i](TDataSource&, TField*) {
                ++heard[static_cast<std::size_t>(i)];
                // Acts on the first event only; later events, such as the one from First below,
                // must not repeat the detaching.
                if (i == 0 && heard[0] == 1) {
                    // Detaches every second source from the end and never source 0, which is
                    // running. For 7 sources that is 6, 4, 2; for 8 it is 7, 5, 3, 1. The detached
                    // lambda below tests the same pattern.
                    for (int j = count - 1; j > 0; j -= 2) {
                        sources[static_cast<std::size_t>(j)]->SetDataSet(nullptr);
                    }
                    late.SetDataSet(&ds);
                }
            };
            sources.back()->SetDataSet(&ds);
        }
        const auto detached = [count](int i) { return i > 0 && (count - 1 - i) % 2 == 0; };
        ds.Next();
        ASSERT_EQ(heard[0], 1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(heard[static_cast<std::size_t>(i)], detached(i) ? 0 : 1) << "source " << i;
        }
        EXPECT_EQ(lateHeard, 0);
        late.SetDataSet(nullptr);
        // Back to the first of the two rows, so that the later Next is a real move and raises an
        // event.
        ds.First();

        // The same check one level down: many links on one source instead of many sources on one
        // dataset.
        TDataSource source;
        source.SetDataSet(&ds);
        std::vector<std::unique_ptr<CountingLink>> links;
        CountingLink lateLink;
        for (int i = 0; i < count; ++i) {
            links.push_back(std::make_unique<CountingLink>());
            links.back()->SetDataSource(&source);
        }
        links.front()->onHeard = [&] {
            if (links.front()->heard > 1) {
                return;
            }
            for (int j = count - 1; j > 0; j -= 2) {
                links[static_cast<std::size_t>(j)]->SetDataSource(nullptr);
            }
            lateLink.SetDataSource(&source);
        };
        ds.Next();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(links[static_cast<std::size_t>(i)]->heard, detached(i) ? 0 : 1)
                << "link " << i;
        }
        EXPECT_EQ(lateLink.heard, 0);
        lateLink.SetDataSource(nullptr);
        ds.First();
    }
}

TEST_F(DataSetTest, MasterLinkFollowsTheWatchedFields)
{
    OpenWith({1, 2});
    TDataSource source;
    source.SetDataSet(&ds);
    TMasterDataLink link;
    int changes = 0;
    int disables = 0;
    link.OnMasterChange = [&] { ++changes; };
    link.OnMasterDisable = [&] { ++disables; };
    link.SetDataSource(&source);
    link.SetFieldNames("Value");
    ASSERT_EQ(link.Fields().size(), 1u);
    // Setting up the link may itself raise changes, so later counts are taken relative to this
    // point.
    const int afterSetup = changes;
    ds.Next();
    EXPECT_EQ(changes, afterSetup + 1);
    ds.Edit();
    const int afterEdit = changes;
    // The memo's change event is raised when its write stream is destroyed, and the link, which
    // watches Value alone, ignores it.
    ds.FieldByName("Memo").SetAsString("note");
    EXPECT_EQ(changes, afterEdit) << "a field the link does not watch";
    ds.FieldByName("Value").SetAsInteger(5);
    EXPECT_EQ(changes, afterEdit + 1);
    ds.Post();
    const int disablesBefore = disables;
    ds.Close();
    EXPECT_EQ(disables, disablesBefore + 1);
    EXPECT_FALSE(link.Active());
}

TEST_F(DataSetTest, BlobFieldsGoThroughStreams)
{
    OpenWith({1});
    ds.Edit();
    platform::TMemoryStream in(std::vector<std::uint8_t>{'a', 'b', 0, 'c'});
    // Starts the source near its end: loading must still take all four bytes, not just the last
    // one.
    in.SetPosition(3);
    ds.FieldByName("Memo").LoadFromStream(in);
    ds.Post();
    EXPECT_EQ(ds.rows[0].memo, std::string("ab\0c", 4));
    platform::TMemoryStream out;
    // Saving has to add after what the target already holds, so the x must survive in front.
    out.Write("x", 1);
    ds.FieldByName("Memo").SaveToStream(out);
    EXPECT_EQ(out.Bytes(), (std::vector<std::uint8_t>{'x', 'a', 'b', 0, 'c'}));
    EXPECT_EQ(ds.FieldByName("Memo").AsString(), std::string("ab\0c", 4));
    EXPECT_THROW(ds.FieldByName("Value").SaveToStream(out), EInvalidCast);
}

TEST_F(DataSetTest, BookmarksReturnToTheirRecord)
{
    OpenWith({1, 2, 3});
    ds.Next();
    const TBookmark mark = ds.GetBookmark();
    ds.Last();
    ds.TakeLog();
    ds.GotoBookmark(mark);
    EXPECT_EQ(ds.TakeLog(), "InternalGotoBookmark GetRecord(current)");
    EXPECT_EQ(ds.Value(), 2);
    ds.Append();
    // A record not yet posted has no position to return to, so its bookmark is empty.
    EXPECT_TRUE(ds.GetBookmark().empty());
    ds.Cancel();
}

TEST(ApplicationExceptionHandler, ReceivesFailures)
{
    std::string seen;
    SetApplicationExceptionHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            seen = e.what();
        }
        // An exception from the handler must not escape ApplicationHandleException; otherwise this
        // test would fail at the call below.
        throw std::runtime_error("the handler itself fails");
    });
    ApplicationHandleException(std::make_exception_ptr(EDatabaseError("shown")));
    EXPECT_EQ(seen, "shown");
    // Removes the handler, which captures the local string by reference and so must not outlive
    // this test. Failures reported afterwards are dropped silently.
    SetApplicationExceptionHandler(nullptr);
    ApplicationHandleException(std::make_exception_ptr(EDatabaseError("dropped")));
    EXPECT_EQ(seen, "shown");
}

} // namespace
} // namespace db
