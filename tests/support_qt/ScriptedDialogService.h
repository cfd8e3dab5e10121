#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/qt/DialogService.h"

namespace testsupport {

// The dialog service of GUI tests. Expectations are met in the order they were given: each
// request must match the first expectation still open, which answers it. A request that does
// not match records a test failure (ADD_FAILURE) and gets the box's default button, an empty
// file name or QDialog::Rejected; nothing ever blocks. Every request is recorded.
class ScriptedDialogService : public platform::DialogService
{
public:
    ScriptedDialogService() = default;
    // Runs verify().
    ~ScriptedDialogService() override;
    ScriptedDialogService(const ScriptedDialogService&) = delete;
    ScriptedDialogService& operator=(const ScriptedDialogService&) = delete;

    // A message box whose caption equals pattern or whose text contains it.
    ScriptedDialogService& expectBox(const QString& pattern,
                                     platform::MsgResult answer = platform::MsgResult::idOK);
    // A file dialog whose caption equals pattern (an empty pattern matches any); answered with
    // path, where an empty path is a cancelled dialog.
    ScriptedDialogService& expectOpenFile(const QString& pattern, const QString& path);
    // A save dialog answers saveFileNameWithFilter with filterIndex as the entry selected; 0
    // leaves the entry shown first.
    ScriptedDialogService& expectSaveFile(const QString& pattern, const QString& path,
                                          int filterIndex = 0);
    // A modal form whose objectName or window title equals pattern; act plays the user (fills
    // widgets, calls handlers) and returns the result code.
    ScriptedDialogService& expectDialog(const QString& pattern, std::function<int(QDialog&)> act);

    // Records a failure for each expectation that never came, and forgets them.
    void verify();

    const std::vector<platform::MessageBoxRequest>& boxes() const { return m_boxes; }
    const std::vector<platform::FileDialogRequest>& fileDialogs() const { return m_fileDialogs; }
    // The objectNames of the forms run.
    const QStringList& dialogs() const { return m_dialogs; }

    platform::MsgResult messageBox(const platform::MessageBoxRequest& request) override;
    QString openFileName(const platform::FileDialogRequest& request) override;
    QString saveFileName(const platform::FileDialogRequest& request) override;
    QString saveFileNameWithFilter(const platform::FileDialogRequest& request,
                                   int& filterIndex) override;
    int execDialog(QDialog& dialog) override;

private:
    enum class Kind
    {
        Box,
        OpenFile,
        SaveFile,
        Dialog
    };

    struct Expectation
    {
        Kind kind;
        QString pattern;
        platform::MsgResult answer = platform::MsgResult::idOK;
        QString path;
        std::function<int(QDialog&)> act;
        int filterIndex = 0;
    };

    // Moves the first open expectation into taken when it is of kind and matches; otherwise
    // records a failure naming description and returns false.
    bool takeNext(Kind kind, const std::function<bool(const QString&)>& matches,
                  const QString& description, Expectation& taken);
    static const char* kindName(Kind kind);
    QString fileDialog(Kind kind, const platform::FileDialogRequest& request,
                       int* filterIndex = nullptr);

    std::deque<Expectation> m_expected;
    std::vector<platform::MessageBoxRequest> m_boxes;
    std::vector<platform::FileDialogRequest> m_fileDialogs;
    QStringList m_dialogs;
};

} // namespace testsupport
