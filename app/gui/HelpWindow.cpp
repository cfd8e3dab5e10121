/*
 * Shows the pages of a CHM help file beside its contents tree. OpenFile fills the tree and the
 * keyword index; the Show functions turn a topic, keyword or context number into a chm: URL for
 * the browser, whose loadResource reads the bytes from the open file. Links, tree choices and the
 * history buttons change the browser's source too, and its sourceChanged signal brings the tree
 * selection into line. m_syncingTree is set while the code itself fills the tree or moves its
 * selection, so that this loads no page. The Show functions use m_file unchecked, so OpenFile must
 * have succeeded first.
 */
#include "app/gui/HelpWindow.h"

#include <optional>
#include <utility>

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QShortcut>
#include <QSplitter>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <QWindow>

namespace app {
namespace {

constexpr int kLocalRole = Qt::UserRole;

// Walks the entries depth first and keeps their order. The item constructor attaches each item to
// its parent, or to the tree at the top level, and that owner deletes it.
void AddEntries(QTreeWidgetItem* parent, QTreeWidget* tree,
                const std::vector<TSitemapEntry>& entries)
{
    for (const TSitemapEntry& entry : entries) {
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, QString::fromStdString(entry.Name));
        item->setData(0, kLocalRole, QString::fromStdString(entry.Local));
        AddEntries(item, tree, entry.Children);
    }
}

// Searches depth first, an entry before its children. A matching entry without a page is passed
// over, but its children are still searched. The result points into entries and is valid only
// while that vector is unchanged.
const TSitemapEntry* FindEntry(const std::vector<TSitemapEntry>& entries, const QString& name)
{
    for (const TSitemapEntry& entry : entries) {
        if (QString::fromStdString(entry.Name).compare(name, Qt::CaseInsensitive) == 0 &&
            !entry.Local.empty()) {
            return &entry;
        }
        if (const TSitemapEntry* found = FindEntry(entry.Children, name)) {
            return found;
        }
    }
    return nullptr;
}

QToolButton* NavigationButton(QWidget* parent, const char* name, const QString& text,
                              const char* iconName, QKeySequence::StandardKey key)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setShortcut(QKeySequence(key));
    // The history is empty at first; the browser's backwardAvailable and forwardAvailable signals
    // switch the buttons on and off later.
    button->setEnabled(false);
    return button;
}

} // namespace

THelpBrowser::THelpBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("HelpBrowser"));
    // With link opening off, a click only emits anchorClicked, which leaves the decision to
    // THelpWindow::AnchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QVariant THelpBrowser::loadResource(int type, const QUrl& name)
{
    // A relative name counts from the page shown: "pic.gif" on "chm:/a/b.htm" becomes
    // "chm:/a/pic.gif".
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (m_file == nullptr || url.scheme() != QLatin1String(kScheme)) {
        return {};
    }
    const std::optional<std::string> bytes = m_file->Read(url.path().toStdString());
    if (!bytes) {
        // Only a missing page gets a text in its place; a missing picture or style sheet gives an
        // empty result. The name is escaped because it goes into HTML.
        if (type != QTextDocument::HtmlResource) {
            return {};
        }
        return QStringLiteral("<html><body><p>A(z) „%1” oldal nem található a súgóban.</p>"
                              "</body></html>")
            .arg(url.path().mid(1).toHtmlEscaped());
    }
    // Pages and style sheets are decoded to text, while other resources stay raw. The QByteArray
    // makes its own copy, as bytes ends with this call.
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource) {
        return QString::fromStdString(DecodeHelpText(*bytes));
    }
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

THelpWindow::THelpWindow(std::shared_ptr<const TChmLibrary> library)
    : QWidget(nullptr, Qt::Window), m_library(std::move(library)), m_tree(new QTreeWidget(this)),
      m_browser(new THelpBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    // The program ends with its main window, whether help is open or not.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 640);

    m_back = NavigationButton(this, "BackB", QStringLiteral("Vissza"), "go-previous",
                              QKeySequence::Back);
    m_forward = NavigationButton(this, "ForwardB", QStringLiteral("Előre"), "go-next",
                                 QKeySequence::Forward);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);

    m_tree->setObjectName(QStringLiteral("ContentsTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_tree);
    splitter->addWidget(m_browser);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 660});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &THelpWindow::AnchorClicked);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
    // Both signals are needed: currentItemChanged also covers the keyboard, and itemClicked covers
    // a click on the item that is already current, for instance after a link has led to a page the
    // tree lacks. A click on another item raises both; the second call finds the page already
    // shown.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { TreeItemChosen(item); });
    connect(m_tree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { TreeItemChosen(item); });
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
}

THelpWindow::~THelpWindow()
{
    // m_file is destroyed with the members, before the QWidget base deletes the child browser, so
    // the browser must let go of the file first.
    m_browser->SetFile(nullptr);
}

bool THelpWindow::OpenFile(const std::string& path)
{
    // Asking for the open file again keeps its page, history and tree as they are.
    if (m_file != nullptr && path == m_fileName) {
        return true;
    }
    // The browser drops its plain pointer before the assignment to m_file below destroys the old
    // file. After a failed open the tree, index and name are empty, and the next call with the
    // same path tries again.
    m_browser->SetFile(nullptr);
    m_browser->clearHistory();
    m_browser->clear();
    m_tree->clear();
    m_index.clear();
    m_fileName.clear();
    m_file = TChmFile::Open(m_library, path);
    if (m_file == nullptr) {
        return false;
    }
    m_fileName = path;
    m_browser->SetFile(m_file.get());
    // A file without readable contents or index still counts as open: the tree stays empty, or
    // every keyword leads to ShowContents.
    if (const auto contents = m_file->Read(m_file->ContentsFile()); contents) {
        m_syncingTree = true;
        AddEntries(nullptr, m_tree, ParseSitemap(DecodeHelpText(*contents)));
        m_tree->expandAll();
        m_syncingTree = false;
    }
    if (const auto index = m_file->Read(m_file->IndexFile()); index) {
        m_index = ParseSitemap(DecodeHelpText(*index));
    }
    // Without a title in the file, the name after the last slash serves: "/help/a.chm" gives
    // "a.chm", and a path without a slash is used whole.
    const std::size_t slash = path.rfind('/');
    setWindowTitle(!m_file->Title().empty() ? QString::fromStdString(m_file->Title())
                                            : QString::fromStdString(path.substr(
                                                  slash == std::string::npos ? 0 : slash + 1)));
    return true;
}

void THelpWindow::ShowContents()
{
    QString topic = QString::fromStdString(m_file->DefaultTopic());
    if (topic.isEmpty() && m_tree->topLevelItemCount() > 0) {
        topic = m_tree->topLevelItem(0)->data(0, kLocalRole).toString();
    }
    ShowTopic(topic);
    m_tree->setFocus();
}

void THelpWindow::ShowTopic(const QString& topic)
{
    ShowUrl(TopicUrl(topic));
}

void THelpWindow::ShowKeyword(const QString& keyword)
{
    // FindEntry returns only entries that have a page, so Local is not empty here.
    if (const TSitemapEntry* entry = FindEntry(m_index, keyword)) {
        ShowTopic(QString::fromStdString(entry->Local));
    } else {
        ShowContents();
    }
}

void THelpWindow::ShowContext(std::uint32_t context)
{
    const std::string topic = m_file->TopicOfContext(context);
    if (topic.empty()) {
        ShowContents();
    } else {
        ShowTopic(QString::fromStdString(topic));
    }
}

QString THelpWindow::CurrentTopic() const
{
    const QUrl url = m_browser->source();
    // The path starts with "/", which is dropped: "chm:/a.htm#x" gives "a.htm#x".
    QString topic = url.path().mid(1);
    if (url.hasFragment()) {
        topic += QLatin1Char('#') + url.fragment();
    }
    return topic;
}

// Splits the topic at its first "#" and looks up only the page part, without leading slashes.
// "/a.htm#x" is looked up as "a.htm" and gets the fragment "x"; a "#" at the very end adds none. A
// page that is not found keeps the name asked for, so that loadResource can show it in its
// message.
QUrl THelpWindow::TopicUrl(const QString& topic) const
{
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    QString page = hash < 0 ? topic : topic.left(hash);
    while (page.startsWith(QLatin1Char('/'))) {
        page.remove(0, 1);
    }
    const std::string found = m_file->Find(page.toStdString());
    QUrl url;
    url.setScheme(QString::fromLatin1(THelpBrowser::kScheme));
    url.setPath(found.empty() ? QLatin1Char('/') + page : QString::fromStdString(found));
    if (hash >= 0 && hash + 1 < topic.size()) {
        url.setFragment(topic.mid(hash + 1));
    }
    return url;
}

void THelpWindow::ShowUrl(const QUrl& url)
{
    // Naming the resource type keeps Qt from guessing it from the file extension.
    m_browser->setSource(url, QTextDocument::HtmlResource);
    Present();
}

void THelpWindow::Present()
{
    // show() alone would leave a minimized window minimized. FollowModal comes after it because
    // windowHandle() may be null until the window has been shown.
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    FollowModal();
    raise();
    activateWindow();
}

bool THelpWindow::event(QEvent* event)
{
    // A modal dialog has just opened: the window follows it once Qt has finished blocking.
    if (event->type() == QEvent::WindowBlocked) {
        QTimer::singleShot(0, this, &THelpWindow::FollowModal);
    }
    return QWidget::event(event);
}

// Can be called at any time and sets the transient parent afresh from the current state. A hidden
// window, or one that is itself the modal window, gets no parent.
void THelpWindow::FollowModal()
{
    QWindow* own = windowHandle();
    if (own == nullptr) {
        return;
    }
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal == own || !isVisible()) {
        modal = nullptr;
    }
    // Only the present modal window is watched; without this, each call would add another
    // connection.
    QObject::disconnect(m_modalWatch);
    if (own->transientParent() != modal) {
        own->setTransientParent(modal);
    }
    if (modal != nullptr) {
        m_modalWatch = connect(modal, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible) {
                // Posted rather than called, so that the modal window is looked up only after the
                // hiding has run its course. An outer dialog that is still open then becomes the
                // parent.
                QTimer::singleShot(0, this, &THelpWindow::FollowModal);
            }
        });
    }
}

void THelpWindow::AnchorClicked(const QUrl& url)
{
    // Addresses outside the help file are not followed.
    if (!url.isRelative() && url.scheme() != QLatin1String(THelpBrowser::kScheme)) {
        return;
    }
    // On "chm:/a/b.htm" the link "c.htm#x" leads to "chm:/a/c.htm#x", and "#x" alone stays on the
    // page. A full chm: address is left as it is by resolved().
    m_browser->setSource(m_browser->source().resolved(url), QTextDocument::HtmlResource);
}

void THelpWindow::SourceChanged(const QUrl& url)
{
    const QString page = url.path().mid(1);
    QTreeWidgetItem* match = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it) {
        const QString local = (*it)->data(0, kLocalRole).toString();
        // Anchors are left out of the comparison, so the page "a.htm" matches an entry "a.htm#x";
        // the first match in tree order is taken. With no match the selection stays where it was.
        if (local.section(QLatin1Char('#'), 0, 0).compare(page, Qt::CaseInsensitive) == 0) {
            match = *it;
            break;
        }
    }
    if (match != nullptr && match != m_tree->currentItem()) {
        // setCurrentItem emits currentItemChanged. Unguarded, TreeItemChosen would load the
        // entry's own address: after a link to "a.htm#x", an entry "a.htm" would lose the anchor.
        m_syncingTree = true;
        m_tree->setCurrentItem(match);
        m_syncingTree = false;
    }
}

void THelpWindow::TreeItemChosen(QTreeWidgetItem* item)
{
    if (m_syncingTree || item == nullptr || m_file == nullptr) {
        return;
    }
    const QString local = item->data(0, kLocalRole).toString();
    // A heading without a page can be selected, but the page shown stays.
    if (local.isEmpty()) {
        return;
    }
    const QUrl url = TopicUrl(local);
    if (url != m_browser->source()) {
        m_browser->setSource(url, QTextDocument::HtmlResource);
    }
}

} // namespace app
