#pragma once

#include <cstdint>
#include <memory>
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

private:
    std::unique_ptr<TdmqCompiledFilter> m_filter;
    bool m_failed = false;
};

// Whether text matches the whole pattern: "*" any run, "?" one character, "[set]" and "[!set]"
// with ranges "a-z"; ASCII letters compare without regard to case. Raises EMaskException for an
// empty set, a set without its closing bracket or beginning with "-", and more than 30 "*".
bool MatchesMask(std::string_view text, std::string_view pattern);

} // namespace DMQ_NAMESPACE
