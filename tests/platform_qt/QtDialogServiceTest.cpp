/*
 * Runs QtDialogService against real Qt dialogs and plays the user from inside their modal event
 * loops. Each test first queues its action with whenModal() and then calls the service, which
 * blocks until that action has closed the window. What the action reads from the window is stored
 * in locals of the test and compared after the call returns, together with the service's answer.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/DialogService.h"

namespace platform {
namespace {

// Plays the user on the modal window that the next exec() shows.
void whenModal(std::function<void(QWidget&)> act)
{
    // The timer can fire only once an event loop runs, here the one the dialog starts, so
    // whenModal() has to come before the blocking call. Locals captured by reference stay alive
    // because the test is still inside that call.
    QTimer::singleShot(0, [act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(*modal);
        // An action that leaves the window open would block the test for good, so the window is
        // closed here and the failure recorded.
        if (modal->isVisible()) {
            ADD_FAILURE() << "the window is still open";
            modal->close();
        }
    });
}

TEST(QtDialogServiceTest, MessageBoxShowsPlainTextAndAnswersTheButtonPressed)
{
    struct Case
    {
        const char* name;
        MsgIcon icon;
        QMessageBox::Icon qtIcon;
        MsgButtons buttons;
        MsgResult defaultButton;
        QMessageBox::StandardButton press; // NoButton: close the box instead
        MsgResult answer;
    };
    // In the closed cases the default button is Yes, yet the answer is No, or Cancel where the box
    // has one: closing a box never counts as pressing its default.
    const Case kCases[] = {
        {"OK", MsgIcon::Error, QMessageBox::Critical, MsgButtons::mbOK, MsgResult::idOK,
         QMessageBox::Ok, MsgResult::idOK},
        {"Yes of Yes/No", MsgIcon::Question, QMessageBox::Question, MsgButtons::mbYesNo,
         MsgResult::idNo, QMessageBox::Yes, MsgResult::idYes},
        {"closed Yes/No", MsgIcon::Warning, QMessageBox::Warning, MsgButtons::mbYesNo,
         MsgResult::idYes, QMessageBox::NoButton, MsgResult::idNo},
        {"closed Yes/No/Cancel", MsgIcon::None, QMessageBox::NoIcon, MsgButtons::mbYesNoCancel,
         MsgResult::idYes, QMessageBox::NoButton, MsgResult::idCancel},
        {"Cancel of OK/Cancel", MsgIcon::Information, QMessageBox::Information,
         MsgButtons::mbOKCancel, MsgResult::idCancel, QMessageBox::Cancel, MsgResult::idCancel},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        QString title, text;
        Qt::TextFormat format = Qt::AutoText;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        whenModal([&](QWidget& window) {
            auto& box = dynamic_cast<QMessageBox&>(window);
            title = box.windowTitle();
            text = box.text();
            format = box.textFormat();
            icon = box.icon();
            // Turns the button object back into its standard code, so that it can be compared
            // after the box is gone.
            defaultButton = box.standardButton(box.defaultButton());
            if (c.press == QMessageBox::NoButton) {
                box.close();
            } else {
                box.button(c.press)->click();
            }
        });
        QtDialogService dialogs;
        EXPECT_EQ(dialogs.messageBox({c.icon, "Vortil - Hiba", "<b>első</b>\rmásodik\r\nharmadik",
                                      c.buttons, c.defaultButton}),
                  c.answer);
        EXPECT_EQ(title, "Vortil - Hiba");
        // A lone \r and the pair \r\n each become one \n, and the tags stay visible as typed.
        EXPECT_EQ(text, "<b>első</b>\nmásodik\nharmadik");
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(icon, c.qtIcon);
        // Indexed by the numeric value of MsgResult, so the order here must follow that enum: OK
        // 0, Cancel 1, Yes 2, No 3.
        const QMessageBox::StandardButton kDefaults[] = {QMessageBox::Ok, QMessageBox::Cancel,
                                                         QMessageBox::Yes, QMessageBox::No};
        EXPECT_EQ(defaultButton, kDefaults[static_cast<int>(c.defaultButton)]);
    }
}

TEST(QtDialogServiceTest, SaveDialogAddsTheDefaultExtension)
{
    const QString folder = QString::fromStdString(std::filesystem::temp_directory_path());
    // The filter is a row of label and pattern pairs split by bars. Semicolons separate patterns
    // within a pair, so *.htm;*.html has to arrive in Qt's form as (*.htm *.html).
    const FileDialogRequest request{"A CD Katalógus állomány nevének megadása",
                                    folder,
                                    {},
                                    "Vortil katalógus|*.VRT|Minden állomány|*.htm;*.html",
                                    "VRT"};
    QStringList filters;
    whenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<QFileDialog&>(window);
        EXPECT_EQ(dialog.windowTitle(), request.caption);
        filters = dialog.nameFilters();
        // Chosen without an extension, so the .VRT in the result can only come from the request's
        // default extension.
        dialog.selectFile(folder + "/uj katalógus");
        // QFileDialog hides accept(); its slot is what the Save button calls.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QtDialogService dialogs;
    EXPECT_EQ(dialogs.saveFileName(request), folder + "/uj katalógus.VRT");
    EXPECT_EQ(filters, (QStringList{"Vortil katalógus (*.VRT)", "Minden állomány (*.htm *.html)"}));

    whenModal([](QWidget& window) { dynamic_cast<QFileDialog&>(window).reject(); });
    EXPECT_EQ(dialogs.openFileName(request), "") << "cancelled";
}

TEST(QtDialogServiceTest, ModalFormAnswersItsResultCode)
{
    QDialog form;
    // 5 is neither Accepted (1) nor Rejected (0), which shows that the code comes back as it is
    // and is not reduced to yes or no.
    whenModal([](QWidget& window) { dynamic_cast<QDialog&>(window).done(5); });
    QtDialogService dialogs;
    EXPECT_EQ(dialogs.execDialog(form), 5);
}

} // namespace
} // namespace platform

namespace platform {
namespace {

// The filter index counts from 1 and works both ways: it picks the entry shown first and receives
// the entry the user left selected.
TEST(QtDialogServiceTest, SaveDialogReportsTheFilterEntrySelected)
{
    const QString folder = QString::fromStdString(std::filesystem::temp_directory_path());
    FileDialogRequest request;
    request.caption = "Kimeneteti állomány neve";
    request.folder = folder;
    request.filter = "HTML állomány|*.html|Szöveges állomány|*.txt|CSV állomány|*.csv";
    QString shownFirst;
    whenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<QFileDialog&>(window);
        shownFirst = dialog.selectedNameFilter();
        // Qt's list counts from 0, so at(2) is the third entry, CSV, and filterIndex must come
        // back as 3.
        dialog.selectNameFilter(dialog.nameFilters().at(2));
        // The name keeps its .html although the CSV entry is selected, as the expected result
        // shows.
        dialog.selectFile(folder + "/lista.html");
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    QtDialogService dialogs;
    int filterIndex = 2;
    // A name that does not exist yet is accepted.
    EXPECT_EQ(dialogs.saveFileNameWithFilter(request, filterIndex), folder + "/lista.html");
    // Only the beginning is compared, because Qt's filter name also carries the patterns after the
    // label.
    EXPECT_TRUE(shownFirst.startsWith("Szöveges állomány")) << shownFirst.toStdString();
    EXPECT_EQ(filterIndex, 3);

    whenModal([](QWidget& window) { dynamic_cast<QFileDialog&>(window).reject(); });
    EXPECT_EQ(dialogs.saveFileNameWithFilter(request, filterIndex), "");
    EXPECT_EQ(filterIndex, 3) << "a cancelled dialog leaves the entry";
}

} // namespace
} // namespace platform
