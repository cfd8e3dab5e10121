#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DB.h"
#include "engine/dmqGeneration.h"
#include "platform/Exceptions.h"

// Filter expressions: the language of a table's Filter text, compiled once into a tree and
// evaluated for one record at a time.
namespace DMQ_NAMESPACE {

// What a filter needs of the table it filters: its fields by name while compiling, and the values
// of the record under evaluation. Handles are the implementation's own numbers; a compiled filter
// keeps handles, never field objects, and hands them back unchanged.
class TdmqFilterFieldAccess
{
public:
    struct FieldInfo
    {
        int Handle = -1;
        db::TFieldType DataType = db::ftUnknown;
        db::TFieldKind FieldKind = db::fkData;
    };

    virtual ~TdmqFilterFieldAccess() = default;

    // The field named name, compared without regard to case (ASCII); false when there is none.
    virtual bool FindFilterField(std::string_view name, FieldInfo& info) = 0;
    // The value of the field in the record under evaluation: text for the text types and for
    // Bytes and VarBytes, Integer for SmallInt, Integer, Word and AutoInc, Int64 for LargeInt,
    // Double for Float and Currency, Currency for BCD and FMTBcd, Date for Date, Time, DateTime
    // and TimeStamp, Boolean for Boolean, Null for a null field; blob types give their contents
    // as text, an empty text when null.
    virtual db::Variant FilterFieldValue(int handle) = 0;
    // The same for SmallInt, Integer, Word and AutoInc fields without building a variant: false
    // when the field is null. A plain read that cannot fail, so a filter may leave out reads
    // whose outcome cannot change its result.
    virtual bool FilterFieldInteger(int handle, std::int32_t& value) = 0;
};

// Field access through a dataset's field objects: handles are positions in its field list, read
// on every call, so a filter never holds a field object. Values are read from whatever record the
// dataset's field access shows (for a table, its RecordOverride while a record is checked).
// Requires: the field list is the one the filter was compiled against (a table recompiles its
// filter at every open, after its default fields are made again).
class TdmqDataSetFilterAccess : public TdmqFilterFieldAccess
{
public:
    explicit TdmqDataSetFilterAccess(db::TDataSet& dataSet) : m_dataSet(dataSet) {}

    bool FindFilterField(std::string_view name, FieldInfo& info) override;
    db::Variant FilterFieldValue(int handle) override;
    bool FilterFieldInteger(int handle, std::int32_t& value) override;

private:
    db::TDataSet& m_dataSet;
};

// "'%s' is an invalid mask at (%d)": a LIKE pattern the mask matcher refuses.
class EMaskException : public platform::Exception
{
public:
    using Exception::Exception;
};

struct TdmqFilterNode;
struct TdmqFilterStep;

// A compiled filter of integer comparisons alone, bound to a record layout: it reads each field
// in place from a record's values, a flag byte at the field's offset (0: null) followed by the
// value in native form, and gives what TdmqCompiledFilter::Matches gives through an access whose
// FilterFieldInteger reads those bytes. For callers that check many records while nothing can
// make a field read give anything else: no handler runs, no field is validating, every field
// read lies in line.
class TdmqInPlaceFilter
{
public:
    bool Matches(const std::uint8_t* values) const
    {
        int at = m_entry;
        do {
            const Step& step = m_steps[static_cast<std::size_t>(at)];
            at = CompareHolds(step, values) ? step.OnTrue : step.OnFalse;
        } while (at >= 0);
        return at == kAccept;
    }

private:
    friend class TdmqCompiledFilter;
    // The outcomes a comparison may lead to besides the next comparison to make.
    static constexpr int kAccept = -1;
    static constexpr int kReject = -2;
    // One comparison of the filter, with the comparison that follows either outcome: AND, OR
    // and NOT become the paths between them, since no comparison can fail and a decided operand
    // needs no other.
    struct Step
    {
        enum class Width : std::uint8_t
        {
            Int32,
            Int16,
            UInt16,
        };
        // Bit 0 accepts a field value below the constant, bit 1 equal, bit 2 above.
        std::uint8_t Accepts = 0;
        Width ValueWidth = Width::Int32;
        std::int32_t Offset = 0;
        std::int32_t Constant = 0;
        std::int32_t OnTrue = kAccept;
        std::int32_t OnFalse = kReject;
    };
    static bool CompareHolds(const Step& step, const std::uint8_t* values)
    {
        const std::uint8_t* data = values + step.Offset;
        if (data[0] == 0) {
            return false;
        }
        std::int32_t value;
        if (step.ValueWidth == Step::Width::Int32) {
            std::memcpy(&value, data + 1, 4);
        } else if (step.ValueWidth == Step::Width::Int16) {
            std::int16_t small;
            std::memcpy(&small, data + 1, 2);
            value = small;
        } else {
            std::uint16_t word;
            std::memcpy(&word, data + 1, 2);
            value = word;
        }
        const int order = (value > step.Constant) - (value < step.Constant) + 1;
        return ((step.Accepts >> order) & 1) != 0;
    }

    std::vector<Step> m_steps;
    int m_entry = 0;
};

// A compiled filter expression. Evaluation errors are EMemTableFilterError (no dataset name),
// EMaskException, and the platform's conversion errors (EConvertError, EVariantTypeCastError,
// EVariantBoundsError for a list of more than 51 values).
class TdmqCompiledFilter
{
public:
    explicit TdmqCompiledFilter(std::unique_ptr<TdmqFilterNode> root);
    TdmqCompiledFilter(const TdmqCompiledFilter&) = delete;
    TdmqCompiledFilter& operator=(const TdmqCompiledFilter&) = delete;
    ~TdmqCompiledFilter();

    // The value of the expression for the record that access shows (EvaluateFilter).
    db::Variant Evaluate(TdmqFilterFieldAccess& access) const;
    // The value converted to Boolean: true accepts the record. A null value is not accepted.
    bool Matches(TdmqFilterFieldAccess& access) const;
    // The filter read in place: offsetOf gives, for a field handle and the type the filter was
    // compiled against, the offset of the field's flag byte in the record's values, or -1 when
    // the field must be read through the access. None when the filter holds anything but
    // integer comparisons or a field that offsetOf refuses.
    std::optional<TdmqInPlaceFilter>
    BindInPlace(const std::function<int(int handle, db::TFieldType type)>& offsetOf) const;

private:
    std::unique_ptr<TdmqFilterNode> m_root;
    // The fast form of a predicate root that holds integer comparisons; empty for none.
    std::vector<TdmqFilterStep> m_steps;
};

// Compiles text with options (foCaseInsensitive, foNoPartialCompare), binding field names through
// access. Blanks and control characters at both ends are ignored; a text that is empty then gives
// none. Every failure raises db::EDatabaseError with the parser's message, prefixed by
// dataSet's name when it has one.
std::unique_ptr<TdmqCompiledFilter> CompileFilterExpression(std::string_view text,
                                                            db::TFilterOptions options,
                                                            TdmqFilterFieldAccess& access,
                                                            const db::TDataSet* dataSet);

// A table's compiled filter (its FilterTree) and the outcome of the last compile. A text that
// failed to compile is remembered, so that a filtered table hides every record rather than
// showing them all as if the filter held.
class TdmqFilterTree
{
public:
    // CompileFilter: releases what is held, then compiles text (CompileFilterExpression). On a
    // failure the error propagates and the tree is Failed until the next Release or Compile.
    void Compile(std::string_view text, db::TFilterOptions options, TdmqFilterFieldAccess& access,
                 const db::TDataSet* dataSet);
    // ReleaseFilter: frees the compiled filter and forgets a failure.
    void Release();
    bool Compiled() const { return m_filter != nullptr; }
    bool Failed() const { return m_failed; }
    // Whether the filter accepts the record that access shows: false after a failed compile,
    // true when nothing is compiled.
    bool Matches(TdmqFilterFieldAccess& access) const;
    // The compiled filter read in place (TdmqCompiledFilter::BindInPlace); none when nothing is
    // compiled or the compile failed.
    std::optional<TdmqInPlaceFilter>
    BindInPlace(const std::function<int(int handle, db::TFieldType type)>& offsetOf) const;

private:
    std::unique_ptr<TdmqCompiledFilter> m_filter;
    bool m_failed = false;
};

// Whether text matches the whole pattern: "*" any run, "?" one character, "[set]" and "[!set]"
// with ranges "a-z"; ASCII letters compare without regard to case. Raises EMaskException for an
// empty set, a set without its closing bracket or beginning with "-", and more than 30 "*".
bool MatchesMask(std::string_view text, std::string_view pattern);

} // namespace DMQ_NAMESPACE
