/*
 * Exercises the help window and its viewer on a small help file that is written and compiled while
 * the tests run. HelpFile writes the sources into a temporary tree and calls chmcmd once for the
 * whole suite, and each test then opens the result in a new window of its own. The tests ask for
 * pages by name, link, keyword, context number or contents entry, and read back the topic, text,
 * scroll position and pictures. Two of them put an application-modal dialog beside the window and
 * check that help stays usable, and the last one goes through the viewer instead of the window.
 */
#include "app/gui/HelpWindow.h"

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include "app/gui/YvHTMLHelp.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

// The sides differ, so a swapped width and height would show. The width is also used to measure
// the picture in the page's layout.
constexpr int kImageWidth = 23;
constexpr int kImageHeight = 11;

// PNG keeps colours exactly, so the test can compare a pixel of the loaded picture with the fill
// colour.
std::string PngBytes()
{
    QImage image(kImageWidth, kImageHeight, QImage::Format_RGB32);
    image.fill(QColor(200, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A help file compiled with chmcmd at test time: a start page in UTF-8 with a picture, a style
// sheet and two links, a second page in undeclared Windows-1250 with an anchor far down, a
// contents tree, an index and a context number.
class HelpFile
{
public:
    HelpFile()
    {
        // The context number 42 reaches its page in two steps: MAP ties it to IDH_MASODIK, and
        // ALIAS ties that name to masodik.htm. The default topic is spelled with a capital K,
        // which the letter case tests rely on.
        m_tree.write("src/proba.hhp",
                     "[OPTIONS]\n"
                     "Compiled file=proba.chm\n"
                     "Contents file=proba.hhc\n"
                     "Index file=proba.hhk\n"
                     "Default topic=Kezdo.htm\n"
                     "Title=Próba súgó\n"
                     "\n[FILES]\nKezdo.htm\nmasodik.htm\nproba.css\nkepek/logo.png\n"
                     "\n[ALIAS]\nIDH_MASODIK=masodik.htm\n"
                     "\n[MAP]\n#define IDH_MASODIK 42\n");
        const std::string entry = "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" "
                                  "value=\"%1\"><param name=\"Local\" value=\"%2\"></OBJECT>\n";
        auto item = [&entry](const char* name, const char* local) {
            return QString::fromStdString(entry).arg(QString::fromUtf8(name), local).toStdString();
        };
        // The inner list makes the second page and the anchor children of the start page, so the
        // tree has one top entry with two children.
        m_tree.write("src/proba.hhc", "<HTML><HEAD><meta charset=\"utf-8\"></HEAD><BODY><UL>\n" +
                                          item("Kezdő oldal", "Kezdo.htm") + "<UL>\n" +
                                          item("Második oldal", "masodik.htm") +
                                          item("Horgony", "masodik.htm#vege") +
                                          "</UL></UL></BODY></HTML>\n");
        // The one keyword leads to an anchor, so a lookup has to keep the part after the # sign.
        m_tree.write("src/proba.hhk", "<HTML><BODY><UL>\n" + item("Horgony", "masodik.htm#vege") +
                                          "</UL></BODY></HTML>\n");
        // The tests depend on this layout: the picture stands directly before the word kép, and
        // the link texts are the first places where those words occur in the page.
        m_tree.write("src/Kezdo.htm",
                     "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                     "charset=utf-8\"><link rel=\"stylesheet\" type=\"text/css\" "
                     "href=\"proba.css\"></head><body>"
                     "<p>Kezdő oldal</p><p><img src=\"kepek/logo.png\">kép</p>"
                     "<p><a href=\"masodik.htm\">Második oldal</a></p>"
                     "<p><a href=\"masodik.htm#vege\">Ugrás a végére</a></p></body></html>");
        // The letters ű and ő are the bytes FB and F5 here. Read as Windows-1252 they would become
        // û and õ, so the text shows whether the right code page was used.
        std::string second = "<html><body><p>\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p</p>";
        for (int i = 0; i < 200; ++i) {
            second += "<p>Sor " + std::to_string(i) + "</p>";
        }
        second += "<p><a name=\"vege\">V\xE9ge</a></p></body></html>";
        m_tree.write("src/masodik.htm", second);
        // The three parts of the colour differ, so the test can tell it from a default colour and
        // from swapped channels.
        m_tree.write("src/proba.css", "p { color: #123456; }\n");
        m_tree.write("src/kepek/logo.png", PngBytes());

        QProcess chmcmd;
        // The project names its files relative to itself, and chmcmd writes proba.chm into the
        // same folder, where Path looks for it.
        chmcmd.setWorkingDirectory(QString::fromStdString(m_tree.path("src")));
        chmcmd.start(QStringLiteral(VORTIL_CHMCMD), {QStringLiteral("proba.hhp")});
        // waitForFinished is false when chmcmd cannot be started or takes over a minute. The
        // result is kept because a constructor cannot use a fatal assertion; SetUp reports it.
        m_built = chmcmd.waitForFinished(60000) && chmcmd.exitCode() == 0;
    }

    bool Built() const { return m_built; }
    std::string Path() const { return m_tree.path("src/proba.chm"); }

private:
    // Owns the folder, so the compiled file lasts as long as this object.
    testsupport::TempTree m_tree;
    bool m_built = false;
};

// Shares one compiled help file between the tests and gives each of them a fresh window, so no
// history or current page carries over.
class HelpWindowTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_file = std::make_unique<HelpFile>(); }
    // Released here, so that the temporary tree goes at the end of the suite and not during static
    // destruction.
    static void TearDownTestSuite() { s_file.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test's body from running, so the tests can count on
        // an open help file.
        ASSERT_TRUE(s_file->Built()) << "chmcmd failed";
        ASSERT_NE(m_library, nullptr);
        ASSERT_TRUE(m_window.OpenFile(s_file->Path()));
    }

    QTextDocument& Document() const { return *m_window.Browser().document(); }
    QString PageText() const { return Document().toPlainText(); }

    // Clicks the middle of the link whose text is text, as the user would.
    void ClickLink(const QString& text)
    {
        THelpBrowser& browser = m_window.Browser();
        // find returns the first match, so the text must not occur earlier in the page than the
        // link.
        const QTextCursor found = Document().find(text);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor middle(&Document());
        // A match from 10 to 23 gives position 16, well inside the link. cursorRect is in viewport
        // coordinates, which is why the click goes to the viewport. The link has to be scrolled
        // into view already.
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        const QPoint at = browser.cursorRect(middle).center();
        QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
    }

    static std::unique_ptr<HelpFile> s_file;
    // Declared before m_window, which is constructed from it.
    std::shared_ptr<const TChmLibrary> m_library = TChmLibrary::Load(TChmLibrary::kDefaultPath);
    THelpWindow m_window{m_library};
};

std::unique_ptr<HelpFile> HelpWindowTest::s_file;

TEST_F(HelpWindowTest, ShowsATopicNamedInAnyLetterCase)
{
    // A leading slash is accepted as well. CurrentTopic gives the name as stored in the file,
    // whatever spelling was asked for.
    for (const char* topic : {"masodik.htm", "MASODIK.HTM", "Masodik.Htm", "/masodik.htm"}) {
        SCOPED_TRACE(topic);
        m_window.ShowTopic(QString::fromLatin1(topic));
        EXPECT_TRUE(m_window.isVisible());
        EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm");
        // No charset declared: the page's bytes are Windows-1250.
        EXPECT_TRUE(PageText().startsWith(QStringLiteral("Árvíztűrő tükörfúrógép")));
    }
    m_window.ShowTopic(QStringLiteral("kezdo.HTM"));
    EXPECT_EQ(m_window.CurrentTopic(), "Kezdo.htm");
    EXPECT_TRUE(PageText().startsWith(QStringLiteral("Kezdő oldal")));
    EXPECT_EQ(m_window.windowTitle(), "Próba súgó");

    // A page that is not in the file replaces the old text with a message naming it, so the reader
    // is not left with the previous page.
    m_window.ShowTopic(QStringLiteral("nincs.htm"));
    EXPECT_EQ(PageText(), "A(z) „nincs.htm” oldal nem található a súgóban.");
}

TEST_F(HelpWindowTest, ContentsShowTheTreeAndTheDefaultTopic)
{
    m_window.ShowContents();
    EXPECT_EQ(m_window.CurrentTopic(), "Kezdo.htm");
    QTreeWidget& tree = m_window.ContentsTree();
    EXPECT_TRUE(tree.isVisible());
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* start = tree.topLevelItem(0);
    EXPECT_EQ(start->text(0), "Kezdő oldal");
    ASSERT_EQ(start->childCount(), 2);
    EXPECT_EQ(start->child(0)->text(0), "Második oldal");
    EXPECT_EQ(start->child(1)->text(0), "Horgony");
    EXPECT_TRUE(start->child(1)->isExpanded() || start->isExpanded());
    EXPECT_EQ(tree.currentItem(), start);

    // Choosing an entry shows its page; a page shown otherwise selects its entry.
    const QRect entry = tree.visualItemRect(start->child(0));
    // The entry has a rectangle to click because its parent is expanded.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm");
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    EXPECT_EQ(tree.currentItem(), start);
}

TEST_F(HelpWindowTest, FollowsLinksToPagesAndAnchorsAndGoesBackAndForward)
{
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    // Clicking a link needs a page that has been laid out on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    ClickLink(QStringLiteral("Második oldal"));
    EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm");
    EXPECT_EQ(m_window.Browser().verticalScrollBar()->value(), 0);

    auto* back = m_window.findChild<QToolButton*>("BackB");
    auto* forward = m_window.findChild<QToolButton*>("ForwardB");
    ASSERT_NE(back, nullptr);
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(back->text(), "Vissza");
    EXPECT_EQ(forward->text(), "Előre");
    // The page just reached is the newest in the history, so there is nothing to go forward to
    // until Back has been used.
    EXPECT_FALSE(forward->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(m_window.CurrentTopic(), "Kezdo.htm");
    EXPECT_TRUE(forward->isEnabled());
    QTest::mouseClick(forward, Qt::LeftButton);
    EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm");
    // Returns to the start page, because the link to the anchor is there.
    QTest::mouseClick(back, Qt::LeftButton);

    ClickLink(QStringLiteral("Ugrás a végére"));
    EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm#vege");
    // The anchor lies two hundred lines down: the page is scrolled to it.
    EXPECT_GT(m_window.Browser().verticalScrollBar()->value(), 0);
}

TEST_F(HelpWindowTest, PicturesAndStyleSheetsComeFromTheFile)
{
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    QTextDocument& document = Document();
    // The picture the page names, as the page loaded it.
    QTextCursor image = document.find(QStringLiteral("kép"));
    ASSERT_FALSE(image.isNull());
    // A picture takes up one character in the document. Here the first line fills positions 0 to
    // 10, its paragraph end is 11, the picture is 12 and kép starts at 13, so stepping back by one
    // and selecting one character picks out the picture.
    image.setPosition(image.selectionStart() - 1);
    image.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = image.charFormat();
    ASSERT_TRUE(format.isImageFormat());
    // The page names the picture by a relative path. Resolved against the page's address it
    // becomes the key under which the document keeps the resource.
    const QUrl url = document.baseUrl().resolved(QUrl(format.toImageFormat().name()));
    EXPECT_EQ(url.toString(), "chm:/kepek/logo.png");
    const QVariant loaded = document.resource(QTextDocument::ImageResource, url);
    // The page's layout keeps the picture it decoded from the file's bytes.
    QImage picture = loaded.value<QImage>();
    // The document may hold the resource as a decoded image or as the file's bytes, and both are
    // accepted.
    if (picture.isNull()) {
        picture.loadFromData(loaded.toByteArray());
    }
    EXPECT_EQ(picture.size(), QSize(kImageWidth, kImageHeight));
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(200, 0, 0));
    // The layout gives the picture its own width, not that of a missing picture's sign.
    QTextCursor before(&document);
    before.setPosition(image.selectionStart());
    QTextCursor after(&document);
    after.setPosition(image.selectionEnd());
    // The distance between the cursor positions on either side of the picture is the width the
    // layout gave it, 23 here.
    EXPECT_EQ(m_window.Browser().cursorRect(after).x() - m_window.Browser().cursorRect(before).x(),
              kImageWidth);

    // The style sheet's colour reaches the paragraphs.
    const QTextCursor text = document.find(QStringLiteral("Kezdő oldal"));
    // The colour is set nowhere but in proba.css, so finding it proves that the linked sheet was
    // loaded and applied.
    EXPECT_EQ(text.charFormat().foreground().color(), QColor(0x12, 0x34, 0x56));
}

TEST_F(HelpWindowTest, KeywordsAndContextNumbersFindTheirPagesElseTheContents)
{
    struct Case
    {
        const char* name;
        std::function<void(THelpWindow&)> request;
        const char* topic;
    };
    // The keyword is written in lower case while the index has a capital, so its lookup ignores
    // case. 42 is the number in the project's MAP section and 7 is not listed; what is not found
    // leads to the default topic.
    const Case kCases[] = {
        {"keyword", [](THelpWindow& w) { w.ShowKeyword(QStringLiteral("horgony")); },
         "masodik.htm#vege"},
        {"unknown keyword", [](THelpWindow& w) { w.ShowKeyword(QStringLiteral("nincs")); },
         "Kezdo.htm"},
        {"context", [](THelpWindow& w) { w.ShowContext(42); }, "masodik.htm"},
        {"unknown context", [](THelpWindow& w) { w.ShowContext(7); }, "Kezdo.htm"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Puts the not-found message on show first, so that no case starts from the page that the
        // one before it left open.
        m_window.ShowTopic(QStringLiteral("nincs.htm"));
        c.request(m_window);
        EXPECT_EQ(m_window.CurrentTopic(), c.topic);
    }
}

// Which modal window blocks the help window, as Qt last told it.
class BlockWatch : public QObject
{
public:
    // Starts as false and changes with events alone, so the watch has to be installed before the
    // dialog is shown.
    bool Blocked = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowBlocked) {
            Blocked = true;
        } else if (event->type() == QEvent::WindowUnblocked) {
            Blocked = false;
        }
        // The events are passed on, so watching does not change how the window behaves.
        return false;
    }
};

TEST_F(HelpWindowTest, AModalDialogNeitherBlocksNorOwnsTheWindow)
{
    BlockWatch watch;
    m_window.installEventFilter(&watch);
    // On the heap, so that the test can destroy the dialog while help is still open.
    auto modal = std::make_unique<QDialog>();
    // Such a dialog blocks the program's other windows except those that belong to it. Help stays
    // usable by taking the dialog as its transient parent, which is what the checks below look
    // for.
    modal->setWindowModality(Qt::ApplicationModal);

    // Help asked for from inside the dialog.
    modal->show();
    ASSERT_EQ(QGuiApplication::modalWindow(), modal->windowHandle());
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    // Block and unblock arrive as events, so the test lets the event loop run until the last one
    // says unblocked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.Blocked; }));
    EXPECT_EQ(m_window.windowHandle()->transientParent(), modal->windowHandle());
    ClickLink(QStringLiteral("Második oldal"));
    EXPECT_EQ(m_window.CurrentTopic(), "masodik.htm");
    // Closing help leaves the dialog open.
    m_window.close();
    EXPECT_TRUE(modal->isVisible());
    modal->hide();
    // Once the dialog is gone the link to it must be dropped, or help would stay tied to a window
    // that is no longer shown.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_window.windowHandle()->transientParent() == nullptr; }));

    // A dialog opened while help is shown.
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    modal->show();
    // The reverse order: help is already open, so it has to notice the new dialog by itself,
    // without another request.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return m_window.windowHandle()->transientParent() == modal->windowHandle() &&
               !watch.Blocked;
    }));
    // The dialog goes away with help still open: help stays, on its own again.
    modal.reset();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_window.windowHandle()->transientParent() == nullptr; }));
    EXPECT_TRUE(m_window.isVisible());
    // The watch ends with this function while the window lives on in the fixture, so the filter is
    // taken off first.
    m_window.removeEventFilter(&watch);
}

TEST_F(HelpWindowTest, EscClosesTheWindowAndLeavesTheDialogUnderItOpen)
{
    const auto pressEscIn = [this](QWidget& focus) {
        // The focus takes effect once the window is active, so this wait comes before setFocus.
        // The assertion leaves only the lambda.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &m_window; }));
        focus.setFocus();
        QTest::keyClick(&focus, Qt::Key_Escape);
    };
    // The tree and the page are separate widgets with key handling of their own, so Esc is tried
    // from both. ShowTopic opens the window again after the first round closed it.
    for (QWidget* focus : {static_cast<QWidget*>(&m_window.ContentsTree()),
                           static_cast<QWidget*>(&m_window.Browser())}) {
        SCOPED_TRACE(focus->objectName().toStdString());
        m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
        pressEscIn(*focus);
        EXPECT_FALSE(m_window.isVisible());
    }

    BlockWatch watch;
    m_window.installEventFilter(&watch);
    QDialog modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    m_window.ShowTopic(QStringLiteral("Kezdo.htm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watch.Blocked; }));
    // A QDialog closes on Esc as well, so the dialog still being visible shows that the key was
    // used up by the help window.
    pressEscIn(m_window.Browser());
    EXPECT_FALSE(m_window.isVisible());
    EXPECT_TRUE(modal.isVisible());
    m_window.removeEventFilter(&watch);
}

TEST_F(HelpWindowTest, TheViewerReusesOneWindowAndIgnoresMissingFiles)
{
    TYvHelpViewer viewer(m_library);
    EXPECT_EQ(TYvHelpViewer::kViewerName, std::string("HtmlHelp"));
    // All four kinds of request are tried on a file that does not exist. None of them may create a
    // window.
    viewer.SetHelpFile("/nonexistent/Vortil.CHM");
    viewer.ShowHelpContents();
    viewer.ShowHelpTopicPage(QStringLiteral("Kezdo.htm"));
    viewer.ShowHelpKeyword(QStringLiteral("Horgony"));
    viewer.ShowHelpContext(42, {});
    EXPECT_EQ(viewer.Window(), nullptr);

    viewer.SetHelpFile(s_file->Path());
    viewer.ShowHelpTopicPage(QStringLiteral("masodik.htm"));
    THelpWindow* window = viewer.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->CurrentTopic(), "masodik.htm");
    viewer.ShowHelpContents();
    // The second request changes the page in the same window object instead of opening another
    // one.
    EXPECT_EQ(viewer.Window(), window);
    EXPECT_EQ(window->CurrentTopic(), "Kezdo.htm");
    viewer.ShowHelpKeyword(QStringLiteral("HORGONY"));
    EXPECT_EQ(window->CurrentTopic(), "masodik.htm#vege");
    // A context on a file named in the request, not on the help file.
    viewer.SetHelpFile("/nonexistent/Vortil.CHM");
    // The file given with the request takes precedence over the help file set before, which does
    // not exist here. Empty braces, as further up, name no file of their own.
    viewer.ShowHelpContext(42, s_file->Path());
    EXPECT_EQ(window->CurrentTopic(), "masodik.htm");
    EXPECT_TRUE(window->isVisible());
    viewer.CloseAllHelp();
    // CloseAllHelp hides the window but keeps the object, so the pointer can still be asked.
    EXPECT_FALSE(window->isVisible());
}

} // namespace
} // namespace app
