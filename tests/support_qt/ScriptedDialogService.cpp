/*
 * Answers the program's dialogs from a script, so that no window needs a user. The expect methods
 * append to one queue shared by all kinds of dialog, and each request is recorded and then
 * compared with the front of that queue through takeNext. A match supplies the scripted answer;
 * anything else fails the test and gets a fallback answer. Expectations still queued at verify or
 * on destruction fail the test too.
 */
#include "tests/support_qt/ScriptedDialogService.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace testsupport {

const char* ScriptedDialogService::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Box:
        return "message box";
    case Kind::OpenFile:
        return "open dialog";
    case Kind::SaveFile:
        return "save dialog";
    case Kind::Dialog:
        break;
    }
    return "form";
}

ScriptedDialogService::~ScriptedDialogService()
{
    verify();
}

ScriptedDialogService& ScriptedDialogService::expectBox(const QString& pattern,
                                                        platform::MsgResult answer)
{
    m_expected.push_back({Kind::Box, pattern, answer, {}, {}, 0});
    return *this;
}

ScriptedDialogService& ScriptedDialogService::expectOpenFile(const QString& pattern,
                                                             const QString& path)
{
    m_expected.push_back({Kind::OpenFile, pattern, platform::MsgResult::idOK, path, {}, 0});
    return *this;
}

ScriptedDialogService& ScriptedDialogService::expectSaveFile(const QString& pattern,
                                                             const QString& path, int filterIndex)
{
    // A filterIndex of 0 leaves the caller's filter choice as it was.
    m_expected.push_back(
        {Kind::SaveFile, pattern, platform::MsgResult::idOK, path, {}, filterIndex});
    return *this;
}

ScriptedDialogService& ScriptedDialogService::expectDialog(const QString& pattern,
                                                           std::function<int(QDialog&)> act)
{
    m_expected.push_back({Kind::Dialog, pattern, platform::MsgResult::idOK, {}, std::move(act), 0});
    return *this;
}

// Clearing the queue keeps the destructor from reporting the same expectations again after an
// explicit call.
void ScriptedDialogService::verify()
{
    for (const Expectation& expected : m_expected) {
        ADD_FAILURE() << "Expected " << kindName(expected.kind) << " \""
                      << expected.pattern.toStdString() << "\" never came";
    }
    m_expected.clear();
}

// Looks only at the front, so order counts across kinds: with a box queued before a form, a form
// that comes first is a failure. On a mismatch the expectation stays queued and taken is left
// untouched, so the right dialog can still meet it later.
bool ScriptedDialogService::takeNext(Kind kind, const std::function<bool(const QString&)>& matches,
                                     const QString& description, Expectation& taken)
{
    if (!m_expected.empty() && m_expected.front().kind == kind &&
        matches(m_expected.front().pattern)) {
        taken = std::move(m_expected.front());
        // Removed before the caller acts on it, so a dialog opened from within a form's act meets
        // the next expectation.
        m_expected.pop_front();
        return true;
    }
    std::string next = "nothing";
    if (!m_expected.empty()) {
        next = std::string(kindName(m_expected.front().kind)) + " \"" +
               m_expected.front().pattern.toStdString() + "\"";
    }
    ADD_FAILURE() << "Unexpected " << kindName(kind) << ": " << description.toStdString()
                  << " (expected next: " << next << ")";
    return false;
}

platform::MsgResult ScriptedDialogService::messageBox(const platform::MessageBoxRequest& request)
{
    // Recorded before matching, so unexpected boxes are kept as well.
    m_boxes.push_back(request);
    Expectation taken{};
    const bool expected = takeNext(
        Kind::Box,
        [&](const QString& pattern) {
            // The caption must be equal, while a part of the text is enough.
            return request.caption == pattern || request.text.contains(pattern);
        },
        QStringLiteral("caption \"%1\", text \"%2\"").arg(request.caption, request.text), taken);
    // An unexpected box gets its default button, so the code under test can run on after the
    // recorded failure.
    return expected ? taken.answer : request.defaultButton;
}

QString ScriptedDialogService::fileDialog(Kind kind, const platform::FileDialogRequest& request,
                                          int* filterIndex)
{
    m_fileDialogs.push_back(request);
    Expectation taken{};
    const bool expected = takeNext(
        kind,
        [&](const QString& pattern) { return pattern.isEmpty() || request.caption == pattern; },
        QStringLiteral("caption \"%1\"").arg(request.caption), taken);
    // An empty path stands for a cancelled dialog, which must not change the caller's filter.
    if (expected && filterIndex != nullptr && taken.filterIndex != 0 && !taken.path.isEmpty()) {
        *filterIndex = taken.filterIndex;
    }
    return expected ? taken.path : QString();
}

QString ScriptedDialogService::openFileName(const platform::FileDialogRequest& request)
{
    return fileDialog(Kind::OpenFile, request);
}

QString ScriptedDialogService::saveFileName(const platform::FileDialogRequest& request)
{
    return fileDialog(Kind::SaveFile, request);
}

QString ScriptedDialogService::saveFileNameWithFilter(const platform::FileDialogRequest& request,
                                                      int& filterIndex)
{
    return fileDialog(Kind::SaveFile, request, &filterIndex);
}

int ScriptedDialogService::execDialog(QDialog& dialog)
{
    m_dialogs << dialog.objectName();
    Expectation taken{};
    const bool expected = takeNext(
        Kind::Dialog,
        [&](const QString& pattern) {
            return dialog.objectName() == pattern || dialog.windowTitle() == pattern;
        },
        QStringLiteral("\"%1\" (\"%2\")").arg(dialog.objectName(), dialog.windowTitle()), taken);
    // The dialog is never executed: act works on it directly and its return value becomes the
    // result. Without an act, or when unexpected, the form counts as rejected.
    const int result = expected && taken.act ? taken.act(dialog) : int(QDialog::Rejected);
    // Stored in the dialog as well, so that callers reading result() see the same value as the one
    // returned.
    dialog.setResult(result);
    return result;
}

} // namespace testsupport
