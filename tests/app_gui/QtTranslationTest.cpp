/*
 * Checks that the application shows Qt's own dialog buttons in Hungarian. One test loads a
 * reference translator straight from Qt's translations folder, sets up the application, opens a
 * real modal question box and compares its button texts with the reference. The other asks for a
 * translation from a folder that holds none.
 */
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "app/gui/MainUnit.h"
#include "platform/qt/DialogService.h"
#include "tests/support/TempTree.h"

namespace app {
namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

QString TranslationsFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

TEST(QtTranslationTest, QuestionBoxButtonsSpeakTheInstalledHungarian)
{
    if (!QFile::exists(TranslationsFolder() + QStringLiteral("/qtbase_hu.qm"))) {
        GTEST_SKIP() << "qt6-translations-l10n is not installed";
    }
    const std::unique_ptr<QTranslator> reference = LoadQtTranslation(TranslationsFolder());
    ASSERT_NE(reference, nullptr);
    const QString yes = reference->translate("QPlatformTheme", "&Yes");
    const QString no = reference->translate("QPlatformTheme", "&No");
    ASSERT_FALSE(yes.isEmpty());
    // A catalogue that echoed the source text would let the later comparison pass without any
    // translation in effect.
    ASSERT_NE(yes, QStringLiteral("&Yes"));

    InitialiseApplication();
    InitialiseApplication();
    QString shownYes;
    QString shownNo;
    // Queued before ask() blocks, so it fires inside the box's event loop. Clicking No closes the
    // box and lets ask() return idNo; without the click the test would wait forever.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shownYes = box->button(QMessageBox::Yes)->text();
        shownNo = box->button(QMessageBox::No)->text();
        box->button(QMessageBox::No)->click();
    });
    platform::QtDialogService dialogs;
    EXPECT_EQ(dialogs.ask(MsgIcon::Question, QStringLiteral("Kérdés"), QStringLiteral("Igen?"),
                          MsgButtons::mbYesNo, MsgResult::idNo),
              MsgResult::idNo);
    EXPECT_EQ(shownYes, yes);
    EXPECT_EQ(shownNo, no);
    // Installed once, however often the application is set up.
    EXPECT_EQ(qApp->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(QtTranslationTest, AMissingTranslationGivesNone)
{
    const testsupport::TempTree tree;
    EXPECT_EQ(LoadQtTranslation(QString::fromStdString(tree.path(""))), nullptr);
}

} // namespace
} // namespace app
