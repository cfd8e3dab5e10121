#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include "app/core/ChmFile.h"

class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

// The page view of the help window: pages, pictures and style sheets come from the open help
// file, nothing from elsewhere. Pages are addressed as "chm:/name.htm#anchor".
class THelpBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    static constexpr const char* kScheme = "chm";

    explicit THelpBrowser(QWidget* parent = nullptr);

    // Requires: file outlives its use here; nullptr for none.
    void SetFile(const TChmFile* file) { m_file = file; }

    QVariant loadResource(int type, const QUrl& name) override;

private:
    const TChmFile* m_file = nullptr;
};

// The help window: the contents tree of the help file beside the page view, with "Vissza" and
// "Előre"; Esc closes it. One window serves every request. It is never blocked by a modal dialog:
// while one is open, the window is that dialog's transient, so the window system keeps it usable
// (and on top) and closing it leaves the dialog open.
class THelpWindow : public QWidget
{
    Q_OBJECT

public:
    // Requires: library is loaded.
    explicit THelpWindow(std::shared_ptr<const TChmLibrary> library);
    ~THelpWindow() override;

    // Opens the help file path unless it is open already; false, with no file open, when it
    // cannot be read.
    bool OpenFile(const std::string& path);
    const std::string& FileName() const { return m_fileName; }

    // Each shows the window (raised, on top of any modal dialog) with a page of the open file.
    // Requires: a file is open.
    // The contents: the default topic (else the first page of the contents), the tree focused.
    void ShowContents();
    // The page topic names ("Kereses.htm", "a.htm#x"), found in any letter case; a page the file
    // lacks gives a page saying so.
    void ShowTopic(const QString& topic);
    // The page of the first index entry named keyword (letter case ignored), else the contents.
    void ShowKeyword(const QString& keyword);
    // The page that the help project mapped to context, else the contents.
    void ShowContext(std::uint32_t context);

    // The page shown: its name inside the file ("kereses.htm", no leading "/"), with "#anchor"
    // when one was asked for.
    QString CurrentTopic() const;
    THelpBrowser& Browser() const { return *m_browser; }
    QTreeWidget& ContentsTree() const { return *m_tree; }

protected:
    bool event(QEvent* event) override;

private:
    void Present();
    // Makes the window the transient of the modal window on top, or of none.
    void FollowModal();
    void ShowUrl(const QUrl& url);
    void AnchorClicked(const QUrl& url);
    void SourceChanged(const QUrl& url);
    void TreeItemChosen(QTreeWidgetItem* item);
    QUrl TopicUrl(const QString& topic) const;

    std::shared_ptr<const TChmLibrary> m_library;
    std::unique_ptr<TChmFile> m_file;
    std::string m_fileName;
    std::vector<TSitemapEntry> m_index;
    QTreeWidget* m_tree;
    THelpBrowser* m_browser;
    QToolButton* m_back;
    QToolButton* m_forward;
    bool m_syncingTree = false;
    QMetaObject::Connection m_modalWatch;
};

} // namespace app
