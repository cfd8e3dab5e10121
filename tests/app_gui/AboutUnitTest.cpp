/*
 * Builds the about box and the newer version notice with recording or scripted services in place
 * of real message boxes and address opening, then drives them with synthetic mouse events. Texts,
 * fonts and links are read from the child widgets by object name, and the effects of a click from
 * the services. The converter link is tested first against a fake binding, which shows the order
 * of calls, and then against real library files copied beside a program in a temporary folder. A
 * last test saves pictures of both forms.
 */
#include "app/gui/AboutUnit.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "app/core/BuildSettings.h"
#include "app/gui/SegedUnit_Converter.h"
#include "app/gui/URLLabel.h"
#include "app/gui/_VANUJVERUnit.h"
#include "tests/support/TempTree.h"
#include "tests/support_qt/FakeConverterBinding.h"
#include "tests/support_qt/RecordingOpenService.h"
#include "tests/support_qt/ScriptedDialogService.h"

namespace app {
namespace {

// Searches the form's whole widget tree for an object with this name and type, and reports a miss
// under the name looked for.
template <typename T>
T* child(const QWidget& form, const char* name)
{
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A left-button click on a label, as the mouse gives it.
void Click(QWidget& label)
{
    // A point just inside the label, since a release outside it may not count as a click.
    const QPointF point(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, point, label.mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &press);
    // The held buttons are those after the event, hence none on release. sendEvent delivers at
    // once, so the effects of the click can be checked as soon as Click returns.
    QMouseEvent release(QEvent::MouseButtonRelease, point, label.mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&label, &release);
}

// Taken from the build settings, so the tests hold whatever address a build is given.
QString Web()
{
    return QString::fromStdString(MakerWebSite());
}

QString Mail()
{
    return QString::fromStdString(MakerEMail());
}

// The link look shared by both forms: blue at rest, black under the mouse, underlined in both
// states. The link must not have been hovered over yet, as its current font is expected to be the
// one at rest.
void ExpectFormLinkFonts(const TLabelL& link)
{
    EXPECT_EQ(link.FontDefault().Color, QColor(Qt::blue)) << link.objectName().toStdString();
    EXPECT_EQ(link.FontOnMouse().Color, QColor(Qt::black)) << link.objectName().toStdString();
    EXPECT_TRUE(link.FontDefault().Font.underline());
    EXPECT_TRUE(link.FontOnMouse().Font.underline());
    EXPECT_EQ(link.CurrentFont(), link.FontDefault());
}

class AboutFormTest : public testing::Test
{
protected:
    testsupport::ScriptedDialogService m_dialogs;
    testsupport::FakeConverterBinding m_converter;
    testsupport::RecordingOpenService m_opener;
    // Declared after the services passed to it, so it is destroyed before them.
    TAboutForm m_form{m_dialogs, m_converter, m_opener};
};

TEST_F(AboutFormTest, ShowsTheProductTheVersionAndTheMakersLinks)
{
    EXPECT_EQ(m_form.windowTitle(), "Névjegy");
    EXPECT_TRUE(m_form.isModal());
    EXPECT_EQ(child<QLabel>(m_form, "Label1")->text(), "Vortil");
    EXPECT_TRUE(child<QLabel>(m_form, "Label1")->font().bold());
    EXPECT_EQ(child<QLabel>(m_form, "Label1")->palette().color(QPalette::WindowText),
              QColor(0, 0, 0x80));
    EXPECT_EQ(child<QLabel>(m_form, "Label2")->text(), "CD lemez nyilvántartó");
    EXPECT_EQ(child<QLabel>(m_form, "VersionL")->text(),
              "Változat: " + QString::fromStdString(ProgramVersion()));
    EXPECT_EQ(child<QLabel>(m_form, "Label3")->text(), "Adatkonvertáló modulról információk:");
    EXPECT_EQ(child<TLabelL>(m_form, "LabelL1")->text(), "ITT");
    auto* web = child<TURLLabel>(m_form, "URLLabel1");
    auto* mail = child<TURLLabel>(m_form, "URLLabel2");
    EXPECT_EQ(web->text(), "WEB: " + Web());
    EXPECT_EQ(web->URLAddress(), Web());
    EXPECT_EQ(mail->text(), "EMail: " + Mail());
    EXPECT_EQ(mail->URLAddress(), "mailto:" + Mail());
    // The casts give the list a single element type, since the labels are of different classes.
    for (const TLabelL* link : {static_cast<TLabelL*>(web), static_cast<TLabelL*>(mail),
                                child<TLabelL>(m_form, "LabelL1")}) {
        ExpectFormLinkFonts(*link);
        // The cast gives null for a label that is not a TURLLabel, so AUTOChange is checked only
        // where it exists.
        EXPECT_FALSE(qobject_cast<const TURLLabel*>(link) != nullptr &&
                     qobject_cast<const TURLLabel*>(link)->AUTOChange());
    }
    EXPECT_EQ(child<QLabel>(m_form, "Label4")->text(),
              "Készítette: " + QString::fromStdString(MakerLine()));
    auto* ok = child<QPushButton>(m_form, "Button1");
    EXPECT_EQ(ok->text(), "Ok");
    EXPECT_TRUE(ok->isDefault());

    // The opener records addresses in click order, so web must be clicked before mail to match the
    // list below.
    Click(*web);
    Click(*mail);
    EXPECT_EQ(m_opener.Addresses, (QStringList{Web(), "mailto:" + Mail()}));
    EXPECT_TRUE(m_dialogs.boxes().empty());

    // The form must be visible first, or its being hidden after the click would prove nothing.
    m_form.show();
    ok->click();
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_EQ(m_form.result(), QDialog::Accepted);
}

TEST_F(AboutFormTest, TheLinkShowsTheConverterInformationWithoutAnIcon)
{
    m_converter.Info = "VRTImport.so 2.0 - Adatállomány átalakító";
    // The box opens during the click, so it has to be announced beforehand.
    m_dialogs.expectBox(TAboutForm::kConverterInfoCaption);
    Click(*child<TLabelL>(m_form, "LabelL1"));
    m_dialogs.verify();
    // An assertion that ends the test, because the first box is read next.
    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    const platform::MessageBoxRequest& box = m_dialogs.boxes()[0];
    EXPECT_EQ(box.caption, "Adatkonvertáló modulról információk");
    EXPECT_EQ(box.text, "VRTImport.so 2.0 - Adatállomány átalakító");
    EXPECT_EQ(box.icon, platform::MsgIcon::None);
    EXPECT_EQ(box.buttons, platform::MsgButtons::mbOK);
    // The library is loaded just for this one question and released afterwards, so nothing stays
    // loaded while the about box is open.
    EXPECT_EQ(m_converter.CallNames(), (std::vector<std::string>{"Load", "DLLInfo", "Free"}));
    EXPECT_FALSE(m_converter.ConverterLoaded());
}

TEST_F(AboutFormTest, WithoutTheLibraryTheLinkShowsNothing)
{
    m_converter.LibraryPresent = false;
    Click(*child<TLabelL>(m_form, "LabelL1"));
    EXPECT_TRUE(m_dialogs.boxes().empty());
    // After a failed load the information is not asked for, but Free is still called.
    EXPECT_EQ(m_converter.CallNames(), (std::vector<std::string>{"Load", "Free"}));
}

// The binding on a library file beside a program in a temporary folder.
class AboutFormLibraryTest : public testing::Test
{
protected:
    // library: copied beside the program as the converter; nullptr for none.
    void Bind(const char* library)
    {
        // Written first, because copy_file needs the folder "prog" to exist already.
        const std::string program = m_tree.write("prog/Vortil", "program");
        if (library != nullptr) {
            // The copy gets the name of the converter library whatever the source file is called,
            // so that the binding finds it beside the program.
            std::filesystem::copy_file(library, m_tree.path("prog/VRTImport.so"));
        }
        // The library's path is worked out from the program's path, which leads the binding to the
        // temporary folder.
        m_binding = std::make_unique<TVRTImportBinding>(ConverterLibraryPath(program));
        m_form = std::make_unique<TAboutForm>(m_dialogs, *m_binding, m_opener);
    }

    testsupport::TempTree m_tree;
    testsupport::ScriptedDialogService m_dialogs;
    testsupport::RecordingOpenService m_opener;
    std::unique_ptr<TVRTImportBinding> m_binding;
    // Refers to the binding and the services, so it is declared after them and destroyed first.
    std::unique_ptr<TAboutForm> m_form;
};

TEST_F(AboutFormLibraryTest, TheStandInLibrarysInformationIsShownAndTheLibraryUnloaded)
{
    Bind(VORTIL_FAKE_VRTIMPORT);
    m_dialogs.expectBox(TAboutForm::kConverterInfoCaption);
    Click(*child<TLabelL>(*m_form, "LabelL1"));
    m_dialogs.verify();
    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    // The text with "(teszt)" comes from the library file itself, which shows that the call went
    // through the loaded library.
    EXPECT_EQ(m_dialogs.boxes()[0].text, "VRTImport.so (teszt) - Adatállomány átalakító");
    EXPECT_FALSE(m_binding->ConverterLoaded());
}

// The converter library of the build: its text ends with the maker and the addresses that the
// about box shows, from the same build settings.
TEST_F(AboutFormLibraryTest, TheRealLibrarysInformationIsShownAndTheLibraryUnloaded)
{
    Bind(VORTIL_VRTIMPORT);
    m_dialogs.expectBox(TAboutForm::kConverterInfoCaption);
    Click(*child<TLabelL>(*m_form, "LabelL1"));
    m_dialogs.verify();
    ASSERT_EQ(m_dialogs.boxes().size(), 1u);
    const platform::MessageBoxRequest& box = m_dialogs.boxes()[0];
    EXPECT_EQ(box.icon, platform::MsgIcon::None);
    // Only the start and the end of the text are compared, so what stands between them can change
    // without failing the test.
    EXPECT_TRUE(box.text.startsWith("VRTImport.DLL (Vortil 2.2) - Adatállomány átalakító"))
        << box.text.toStdString();
    // Lines in the message are separated by a lone carriage return; the blank line before the
    // maker comes from two in a row.
    EXPECT_TRUE(box.text.endsWith("\r\r" + QString::fromStdString(MakerLine()) + "\rWEB: " + Web() +
                                  "  EMail: " + Mail()))
        << box.text.toStdString();
    EXPECT_FALSE(m_binding->ConverterLoaded());
}

TEST_F(AboutFormLibraryTest, AMissingOrIncompleteLibraryShowsNothing)
{
    // Both elements are cast to one pointer type, as the list's type could not be deduced from a
    // nullptr and a string literal.
    for (const char* library : {static_cast<const char*>(nullptr),
                                static_cast<const char*>(VORTIL_FAKE_VRTIMPORT_INCOMPLETE)}) {
        SCOPED_TRACE(library == nullptr ? "missing" : library);
        // Each round starts without the folder, since copy_file without options fails when its
        // target already exists.
        std::filesystem::remove_all(m_tree.path("prog"));
        Bind(library);
        Click(*child<TLabelL>(*m_form, "LabelL1"));
        // The dialog service is shared by both rounds, so a box shown in either one would be found
        // here.
        EXPECT_TRUE(m_dialogs.boxes().empty());
        EXPECT_FALSE(m_binding->ConverterLoaded());
    }
}

TEST(NewerVersionFormTest, ShowsItsTextsAndOpensTheWebSite)
{
    testsupport::ScriptedDialogService dialogs;
    testsupport::RecordingOpenService opener;
    // This form takes no converter binding, only the dialogs and the opener.
    T_VanUjVerForm form(dialogs, opener);
    EXPECT_EQ(form.windowTitle(), "Vortil frissítési információk");
    EXPECT_TRUE(form.isModal());
    auto* greeting = child<QLabel>(form, "Label1");
    EXPECT_EQ(greeting->text(), "Tisztelt Felhasználó!");
    EXPECT_TRUE(greeting->font().bold());
    EXPECT_EQ(greeting->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
    EXPECT_EQ(child<QLabel>(form, "Label2")->text(),
              "A Vortil lemezkatalogizáló programnak valószínűleg már megjelent egy frissebb "
              "változata.");
    auto* where = child<QLabel>(form, "Label3");
    EXPECT_EQ(where->text(),
              "Amennyiben van friss változat, a következő címen megtalálhatja és letöltheti, vagy "
              "keresse a népszerűbb számítástechnikai folyóiratok CD mellékletén:");
    EXPECT_TRUE(where->wordWrap());
    // Tests the horizontal flag alone, so any vertical alignment is accepted.
    EXPECT_TRUE(where->alignment() & Qt::AlignHCenter);
    auto* link = child<TURLLabel>(form, "URLLabel1");
    EXPECT_EQ(link->text(), Web());
    EXPECT_EQ(link->URLAddress(), Web());
    EXPECT_TRUE(link->font().bold());
    ExpectFormLinkFonts(*link);
    EXPECT_EQ(child<QPushButton>(form, "Button1")->text(), "Bezár");

    Click(*link);
    // One click opens the site exactly once.
    EXPECT_EQ(opener.Addresses, QStringList{Web()});
}

// The about box and the notice as they look, for the README and the report.
TEST(AboutScreenshots, AboutBoxAndNotice)
{
    testsupport::ScriptedDialogService dialogs;
    testsupport::FakeConverterBinding converter;
    testsupport::RecordingOpenService opener;
    TAboutForm about(dialogs, converter, opener);
    T_VanUjVerForm notice(dialogs, opener);
    // Pairs each form with its file name; the leading slash joins the name to the output folder.
    const struct
    {
        QDialog* dialog;
        const char* file;
    } kShots[] = {{&about, "/AboutBox.png"}, {&notice, "/NewerVersionNotice.png"}};
    for (const auto& shot : kShots) {
        // Shown before it is grabbed, so that the layout has given the form its final size.
        shot.dialog->show();
        const QString file =
            QStringLiteral(VORTIL_TEST_OUTPUT_DIR) + QString::fromLatin1(shot.file);
        ASSERT_TRUE(shot.dialog->grab().save(file, "PNG"));
        // Reads the saved picture back to confirm a usable file of the form's size. The image is
        // counted in device pixels, so the sizes agree at a pixel ratio of 1.
        EXPECT_EQ(QImage(file).size(), shot.dialog->size());
    }
}

} // namespace
} // namespace app
