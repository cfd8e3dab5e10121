/*
 * Lets the user pick a folder and copies a package of files into it, with progress and with an
 * undo on failure. The tree selection sets the target text in DefDirSt, and CreateBClick takes its
 * target from there, so the label is the state that links the two. The catalogue name has to be
 * set before the button is used. A build checks for clashes, creates the folder, copies file by
 * file and ends by showing one result text, while the message pump keeps the window painted.
 */
#include "app/gui/ShowGENUnit.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <QEvent>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/core/ShowGENUnit_Package.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/FileReplace.h"
#include "platform/Files.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MessagePump.h"

#include "ui_ShowGENUnit.h"

namespace app {

namespace {

using platform::MsgButtons;
using platform::MsgIcon;
using platform::MsgResult;

constexpr int kFileProgressMaximum = 100;

} // namespace

TShowGENForm::TShowGENForm(platform::DialogService& dialogs, platform::MessagePump& pump,
                           std::string programPath, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TShowGENForm>()), m_dialogs(dialogs), m_pump(pump),
      m_guard(dialogs), m_programPath(std::move(programPath))
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    m_folders = new QFileSystemModel(this);
    // The model sets up no file system watching.
    m_folders->setOptions(QFileSystemModel::DontWatchForChanges);
    m_folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folders->setRootPath(QStringLiteral("/"));
    m_ui->ShellTreeView1->setModel(m_folders);
    // Column 0 holds the folder name; the remaining columns of the model are hidden.
    for (int column = 1; column < m_folders->columnCount(); ++column) {
        m_ui->ShellTreeView1->hideColumn(column);
    }
    m_ui->ProgressBarFILE->setRange(0, kFileProgressMaximum);
    using platform::connectGuarded;
    // Connected after setModel, since that call gives the view a new selection model; a connection
    // to the earlier one would hear nothing.
    connectGuarded(m_guard, m_ui->ShellTreeView1->selectionModel(),
                   &QItemSelectionModel::currentChanged, this, &TShowGENForm::ShellTreeView1Change);
    connectGuarded(m_guard, m_ui->CreateB, &QPushButton::clicked, this,
                   &TShowGENForm::CreateBClick);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TShowGENForm::Button2Click);
    bindHelpKey(*this, *m_ui->Button2);
    connect(m_ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TShowGENForm::~TShowGENForm() = default;

void TShowGENForm::SetCatalogueFileName(const std::string& fileName)
{
    m_catalogueFileName = fileName;
    m_ui->VRTFNameL->setText(QString::fromStdString(fileName));
}

bool TShowGENForm::SetSelectedPath(const QString& folder)
{
    const QModelIndex index = m_folders->index(folder);
    if (!index.isValid()) {
        return false;
    }
    // This already triggers ShellTreeView1Change through currentChanged, but not when the folder
    // is current already; the direct call below updates the target text in that case too.
    m_ui->ShellTreeView1->setCurrentIndex(index);
    m_ui->ShellTreeView1->scrollTo(index);
    ShellTreeView1Change();
    return true;
}

void TShowGENForm::SetPause(std::function<void(int)> pause)
{
    m_pause = std::move(pause);
}

bool TShowGENForm::event(QEvent* event)
{
    // Either event may come first, and the flag lets only the first one through. Later
    // activations, such as the return from a message box, therefore don't hide the bars or the
    // result text again.
    if ((event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) &&
        !m_activated) {
        m_activated = true;
        FormActivate();
    }
    return QDialog::event(event);
}

void TShowGENForm::FormActivate()
{
    for (QProgressBar* bar : {m_ui->ProgressBarFILE, m_ui->ProgressBarSUM}) {
        bar->setValue(0);
        bar->setVisible(false);
    }
    m_ui->InfoTextL->setVisible(false);
}

void TShowGENForm::ShellTreeView1Change()
{
    const QModelIndex current = m_ui->ShellTreeView1->currentIndex();
    if (!current.isValid()) {
        return;
    }
    // The label holds the package folder derived from the selection, not the selected folder
    // itself.
    m_ui->DefDirSt->setText(
        QString::fromStdString(PackageTargetFolder(m_folders->filePath(current).toStdString())));
}

void TShowGENForm::CreateBClick()
{
    const std::string target = m_ui->DefDirSt->text().toStdString();
    // The text may be empty when no folder has been chosen, and then there is nothing to build.
    if (target.empty()) {
        return;
    }
    const std::vector<TPackageFile> files =
        PackageFiles(m_programPath, m_catalogueFileName, target);
    if (platform::DirectoryExists(target)) {
        // Clashes are looked for before the question and before anything is written, so a refused
        // build leaves the folder untouched.
        const std::string clash = PackageClash(files, m_programPath, target);
        if (!clash.empty()) {
            m_dialogs.showMessage(MsgIcon::Warning, QString::fromUtf8(kClashCaption),
                                  QString::fromStdString(clash));
            return;
        }
        if (m_dialogs.ask(MsgIcon::None, QString::fromUtf8(kExistsCaption),
                          QString::fromUtf8(kExistsText), MsgButtons::mbYesNo,
                          MsgResult::idYes) != MsgResult::idYes) {
            return;
        }
    }
    // Set up before the folder is created and the first file is copied. Undo is called explicitly
    // on the failure paths below.
    const TPackageBuildUndo undo(target, files);
    if (!platform::DirectoryExists(target)) {
        std::error_code error;
        std::filesystem::create_directories(target, error);
        // The error_code overload reports failure without throwing. If it gives no error but the
        // target still isn't a folder, ENOTDIR supplies the reason for the message.
        if (error || !platform::DirectoryExists(target)) {
            undo.Undo();
            ShowFailure(PackageFolderFailure(target, error ? error.value() : ENOTDIR));
            return;
        }
    }

    // The pump handles events during the copy, so the button is disabled to keep a second build
    // from starting inside this one.
    m_ui->CreateB->setEnabled(false);
    m_ui->ProgressBarFILE->setValue(0);
    m_ui->ProgressBarSUM->setValue(0);
    m_ui->ProgressBarFILE->setVisible(true);
    m_ui->ProgressBarSUM->setVisible(true);
    m_ui->InfoTextL->setVisible(false);
    // The success text is prepared while the label is hidden; a failure replaces it before the
    // label is shown at the end.
    m_ui->InfoTextL->setText(QString::fromUtf8(kDoneText));
    m_pump.processMessages();
    Pause(kPauseMs);

    const platform::CopyProgress progress = [this](std::uint64_t copied, std::uint64_t total) {
        // The share is a whole percentage: 512 of 2048 bytes gives 25. An empty file has a total
        // of 0 and counts as complete, which also avoids a division by zero.
        m_ui->ProgressBarFILE->setValue(
            total == 0 ? kFileProgressMaximum
                       : static_cast<int>(copied * kFileProgressMaximum / total));
        m_pump.processMessages();
    };
    std::string failure;
    try {
        for (const TPackageFile& file : files) {
            m_ui->ProgressBarFILE->setValue(0);
            platform::CopySide side = platform::CopySide::Target;
            if (!platform::CopyFileOver(file.Source, file.Target, progress, &side)) {
                // errno is read right after the failed copy, before other work can change it; side
                // tells whether the source or the target was at fault.
                failure = PackageCopyFailure(file, side == platform::CopySide::Source, errno);
                break;
            }
            m_ui->ProgressBarSUM->setValue(m_ui->ProgressBarSUM->value() + 1);
            m_pump.processMessages();
        }
    } catch (const std::exception& e) {
        // An exception ends up in the same text as a failed copy, so the undo and the steps that
        // restore the window still run.
        failure = e.what();
    }
    if (!failure.empty()) {
        undo.Undo();
        m_ui->InfoTextL->setText(FailureText(failure));
    }

    // Success and failure meet here: the last state of the bars stays visible for a moment, then
    // the result text takes their place and the button works again.
    Pause(kPauseMs);
    m_ui->ProgressBarFILE->setVisible(false);
    m_ui->ProgressBarSUM->setVisible(false);
    m_ui->InfoTextL->setVisible(true);
    m_ui->CreateB->setEnabled(true);
}

QString TShowGENForm::FailureText(const std::string& cause)
{
    // The general failure text comes first and the cause follows on a new line.
    return QString::fromUtf8(kFailedText) + QLatin1Char('\n') + QString::fromStdString(cause);
}

void TShowGENForm::ShowFailure(const std::string& cause)
{
    m_ui->InfoTextL->setText(FailureText(cause));
    m_ui->InfoTextL->setVisible(true);
}

void TShowGENForm::Button2Click()
{
    emit HelpRequested(QString::fromUtf8(kHelpTopic));
}

void TShowGENForm::Pause(int milliseconds)
{
    // A function given through SetPause replaces the wait altogether, and no event loop runs then.
    if (m_pause) {
        m_pause(milliseconds);
        return;
    }
    // The windows repaint meanwhile; a click waits until the copies are done.
    QEventLoop loop;
    // The timer ends the local loop, so the method returns after about the given time while paint
    // and timer events are still handled.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace app
