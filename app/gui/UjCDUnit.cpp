/*
 * Runs the new-disc dialog: it keeps the drive box in step with the mounted media, checks the
 * inputs and reads the chosen disc on the GUI thread. FormActivate must come before a start,
 * because it creates the disc facts that the checks and the record use. During a reading the
 * reader calls back through Pump into pumpScan, which updates the labels and processes messages,
 * so the cancel button and the close box still respond. Their handlers then only store a result in
 * m_modalResult, and Button1Click closes the dialog with it once Start has returned.
 */
#include "app/gui/UjCDUnit.h"

#include <exception>
#include <limits>
#include <string_view>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include "app/core/SegedUnit_Drives.h"
#include "app/core/UjCDUnit_Catalogue.h"
#include "app/gui/DiscEdits.h"
#include "app/gui/DriveBox.h"
#include "app/gui/SegedUnit_Help.h"
#include "platform/Convert.h"
#include "platform/Drives.h"
#include "platform/qt/DialogService.h"
#include "platform/qt/MountWatcher.h"

#include "ui_UjCDUnit.h"

namespace app {

namespace {

constexpr const char* kWarningCaption = "Figyelmeztetés";
constexpr const char* kUnusableDrive =
    "Nem használható a megadott lemezegység, vagy nem olvasható a CD!";
constexpr const char* kNotANumber =
    "Ön a \"Lemez sorszáma\" mezőben nem sorszámot adott meg, vagy nem adott meg értelmezhető "
    "adatot. ";
constexpr const char* kNumberUsed = "A \"lemez sorszáma\" mezőben megadott sorszám már tartozik "
                                    "egy lemezhez!\rKérem adjon más sorszámot.";
constexpr const char* kNoLabel = "Ön a \"Nyilvántartott lemez címke\" mezőben nem adott meg "
                                 "adatot, így a lemezt nem lehet majd azonosítani!";
constexpr const char* kSerialKnown = "Ön által beolvasandó lemez már szerepel az adatbázisban!"
                                     "\r\rMindenképp felveszi ezt a lemezt újra az adatbázisba?";
constexpr const char* kErrorCaption = "HIBA";
constexpr const char* kReadFailed =
    "Az CD adatbázisba több lemez nem vehető fel.\rLehetséges, hogy túl nagy már az "
    "adatállomány, vagy egy másik program használja az adatállományt.";
constexpr const char* kCancelCaption = "Megszakítás";
constexpr const char* kCancelQuestion = "Valóban megszakítja a keresési folyamatot?";

std::string noDiscText(char letter)
{
    return std::string("Nincs lemez a(z)  ") + letter +
           ":  egységben, vagy még üres, esetleg Audio CD!";
}

std::string notOpticalText(char letter)
{
    return std::string("A(z)  ") + letter +
           ":  lemezegység nem CD/DVD egység! A program csak CD/DVD lemezről készít katalógust!";
}

// Accepts ASCII letters only, so the callers can narrow the character to char without losing
// anything.
bool isDriveLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

} // namespace

// Hands the reader's progress calls to the form. The value returned is the form's cancel flag, and
// true asks the reader to stop.
class TUjCDForm::Pump : public TScanPump
{
public:
    explicit Pump(TUjCDForm& form) : m_form(form) {}
    bool pump(const TScanProgress& progress) override { return m_form.pumpScan(progress); }

private:
    TUjCDForm& m_form;
};

// m_messages takes its time from m_now through the lambda instead of reading the clock itself.
// m_now must therefore be refreshed before each processMessages call, as pumpScan and
// processMessages do.
TUjCDForm::TUjCDForm(db::TDataSet& catalogue, platform::DialogService& dialogs, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TUjCDForm>()), m_catalogue(catalogue),
      m_dialogs(dialogs), m_guard(dialogs), m_fileSystem(&TDiscFileSystem::system()),
      m_clock(&std::chrono::steady_clock::now), m_messages([this] { return m_now; })
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    limitDiscTyping(*m_ui->SorszE, *m_ui->DiskLabE);
    m_ui->Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveCDIcon).pixmap(32, 32));
    m_ui->FileNL->setMinimumHeight(2 * m_ui->FileNL->fontMetrics().lineSpacing());
    // The dialog's width comes from its inputs, never from the path shown.
    m_ui->FileNL->setSizePolicy(QSizePolicy::Ignored, m_ui->FileNL->sizePolicy().verticalPolicy());
    m_ui->FileNL->installEventFilter(this);
    m_ui->ReadPanel->hide();

    platform::connectGuarded(m_guard, m_ui->Button1, &QPushButton::clicked, this,
                             &TUjCDForm::Button1Click);
    platform::connectGuarded(m_guard, m_ui->Button2, &QPushButton::clicked, this,
                             &TUjCDForm::Button2Click);
    platform::connectGuarded(m_guard, m_ui->SugoB, &QPushButton::clicked, this,
                             &TUjCDForm::SugoBClick);
    bindHelpKey(*this, *m_ui->SugoB);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that
    // picks a drive itself therefore has to call ShellComboBox1Change afterwards to refresh the
    // label.
    platform::connectGuarded(m_guard, m_ui->ShellComboBox1, &QComboBox::activated, this,
                             &TUjCDForm::ShellComboBox1Change);
    platform::connectGuarded(m_guard, this, &QDialog::finished, this, &TUjCDForm::FormClose);

    // This first filling records the media already present and its result is dropped, so only
    // discs that appear later count as inserted. It has to run before the watcher can report a
    // change.
    FillDrives();
    auto* mounts = new platform::MountWatcher(platform::driveSources().ProcRoot + "/self/mountinfo",
                                              platform::MountWatcher::kDefaultPollInterval, this);
    platform::connectGuarded(m_guard, mounts, &platform::MountWatcher::mountsChanged, this,
                             &TUjCDForm::MountsChanged);
}

TUjCDForm::~TUjCDForm() = default;

void TUjCDForm::SetReaderOptions(TDiscReaderOptions options)
{
    m_options = std::move(options);
}

void TUjCDForm::SetFileSystem(TDiscFileSystem& fileSystem)
{
    m_fileSystem = &fileSystem;
}

void TUjCDForm::SetClock(platform::MessagePump::Clock clock)
{
    m_clock = std::move(clock);
}

QString TUjCDForm::PickerPath() const
{
    return m_ui->ShellComboBox1->currentData().toString();
}

bool TUjCDForm::SetPickerPath(const QString& path)
{
    // The lookup uses the upper-case form, so "d:\" finds the entry "D:\". When nothing matches,
    // the current choice stays as it was.
    const int index = m_ui->ShellComboBox1->findData(path.toUpper());
    if (index < 0) {
        return false;
    }
    m_ui->ShellComboBox1->setCurrentIndex(index);
    return true;
}

QString TUjCDForm::NumberText() const
{
    return m_ui->SorszE->text();
}

void TUjCDForm::SetNumberText(const QString& text)
{
    m_ui->SorszE->setText(text);
}

bool TUjCDForm::CoverPrintingChecked() const
{
    return m_ui->CDBoritoPrnCB->isChecked();
}

bool TUjCDForm::SaveAtOnceChecked() const
{
    return m_ui->CDBeolvMentCB->isChecked();
}

bool TUjCDForm::FillDrives()
{
    // The choice is saved before the box is refilled and picked again afterwards. If that drive
    // has gone, SetPickerPath fails and the selection left by the refill stands.
    const QString picked = PickerPath();
    std::set<std::string> mounted =
        FillDriveBox(*m_ui->ShellComboBox1, platform::currentDriveTable());
    if (!picked.isEmpty()) {
        SetPickerPath(picked);
    }
    // Only roots missing from the previous set count. Going from {D:/a} to {D:/a, E:/b} gives
    // true, while going back gives false, so removing a disc does not change the picked drive
    // through QueryCancelAutoPlay.
    bool gained = false;
    for (const std::string& root : mounted) {
        gained = gained || !m_mounted.contains(root);
    }
    m_mounted = std::move(mounted);
    return gained;
}

void TUjCDForm::MountsChanged()
{
    if (FillDrives()) {
        QueryCancelAutoPlay();
    }
}

void TUjCDForm::QueryCancelAutoPlay()
{
    const std::string drive = FirstCDROMDrive();
    if (!drive.empty()) {
        SetPickerPath(QString::fromStdString(drive) + QStringLiteral(":\\"));
    }
    ShellComboBox1Change();
}

void TUjCDForm::FormActivate()
{
    // The id goes back to -1 so that a dialog closed without a reading does not report an earlier
    // record as its own.
    m_newDiscId = -1;
    m_ui->BeolvDirNumL->clear();
    m_ui->BeolvFileNumL->clear();
    m_diskInfo = std::make_unique<TAboutDisk>();
    m_ui->ReadPanel->hide();
    m_cancelRequested = false;

    const std::string drive = FirstCDROMDrive();
    if (!drive.empty()) {
        SetPickerPath(QString::fromStdString(drive) + QStringLiteral(":\\"));
    }
    ShellComboBox1Change();

    const std::string number = m_ui->SorszE->text().toStdString();
    std::int32_t value = 0;
    // The limit keeps value + 1 from overflowing: "7" becomes "8", but 2147483647 stays as it is.
    // Empty or non-numeric text is also left alone, for StartAccepted to refuse.
    if (!platform::Trim(number).empty() && platform::TryStrToInt(platform::Trim(number), value) &&
        value < std::numeric_limits<std::int32_t>::max()) {
        m_ui->SorszE->setText(QString::number(value + 1));
    }
}

void TUjCDForm::ShellComboBox1Change()
{
    const QString path = PickerPath();
    const bool letter = !path.isEmpty() && isDriveLetter(path.front());
    m_ui->DiskLabE->setText(
        letter ? QString::fromStdString(VolumeLabelOf(static_cast<char>(path.front().unicode())))
               : QString());
}

void TUjCDForm::Button1Click()
{
    m_ui->Button1->setEnabled(false);
    // Set before the first messages are processed, so that a cancel or close arriving there is
    // stored instead of closing the dialog under this handler. The disabled button keeps a second
    // start from nesting in the first.
    m_scanning = true;
    m_modalResult = ModalResult::None;
    try {
        processMessages();
        m_folderCount = 0;
        m_fileCount = 0;
        // A cancel confirmed (or the close box used) while the start was on its way: nothing
        // starts.
        if (m_modalResult != ModalResult::Cancel) {
            Start();
        }
    } catch (...) {
        // The stored result is dropped and the dialog stays open for another try, while the
        // exception goes on to the guard around the handler.
        m_modalResult = ModalResult::None;
        m_ui->Button1->setEnabled(true);
        m_scanning = false;
        throw;
    }
    m_ui->Button1->setEnabled(true);
    m_scanning = false;
    // Runs last, with m_scanning already false. After refused checks the result is None and the
    // dialog stays open.
    closeWithModalResult();
}

void TUjCDForm::Start()
{
    char letter = 0;
    std::int32_t number = 0;
    std::string label;
    if (!StartAccepted(letter, number, label)) {
        m_modalResult = ModalResult::None;
        return;
    }
    // OK is assumed before messages are processed again, so a cancel made from here on overwrites
    // it. Setting it after the reading would wipe out that cancel.
    m_modalResult = ModalResult::OK;
    m_ui->ReadPanel->show();
    setInputsEnabled(false);
    processMessages();
    // A failure is reported but leaves the result alone. Unless the user cancelled, the dialog
    // still closes with OK and the records already appended are kept.
    if (!ReadDisc(letter, number, label)) {
        m_dialogs.showMessage(platform::MsgIcon::Error, QString::fromUtf8(kErrorCaption),
                              QString::fromUtf8(kReadFailed));
    }
    setInputsEnabled(true);
    m_ui->ReadPanel->hide();
    QApplication::beep();
}

// The constant false lets a check show its message and refuse in one statement, either as "return
// warn(...)" or as "refused = !warn(...)".
bool TUjCDForm::warn(const std::string& text)
{
    m_dialogs.showMessage(platform::MsgIcon::Warning, QString::fromUtf8(kWarningCaption),
                          QString::fromStdString(text));
    return false;
}

bool TUjCDForm::StartAccepted(char& letter, std::int32_t& number, std::string& label)
{
    // The drive and number checks both run before the refusal, so two bad inputs give two warnings
    // in one attempt. From the duplicate-number check on, the first failure ends the checks.
    bool refused = false;
    const QString path = PickerPath();
    if (m_diskInfo && !path.isEmpty() && isDriveLetter(path.front())) {
        letter = static_cast<char>(path.front().toUpper().unicode());
        // Points the disc facts at the chosen drive. The size, type and serial checks below, and
        // later the disc record, read from this same object.
        m_diskInfo->SetDisk(letter);
    } else {
        refused = !warn(kUnusableDrive);
    }
    const std::string numberText = m_ui->SorszE->text().toStdString();
    if (platform::Trim(numberText).empty() ||
        !platform::TryStrToInt(platform::Trim(numberText), number)) {
        refused = !warn(kNotANumber);
    }
    if (refused) {
        return false;
    }
    if (DiscNumberExists(m_catalogue, number)) {
        return warn(kNumberUsed);
    }
    label = m_ui->DiskLabE->text().toStdString();
    if (platform::Trim(label).empty()) {
        return warn(kNoLabel);
    }
    if (DiscLabelExists(m_catalogue, label)) {
        return warn(kDiscLabelClashText);
    }
    // Tested before the drive type, so a drive without a readable size gets the no-disc message
    // whatever its type is.
    if (m_diskInfo->DiskSize() <= 0) {
        return warn(noDiscText(letter));
    }
    if (m_diskInfo->DriveType() != TDriveType::dtCDROM) {
        return warn(notOpticalText(letter));
    }
    // A known serial number is the one finding the user may override. Any answer other than Yes
    // refuses the start.
    if (DiscSerialExists(m_catalogue, m_diskInfo->SerialNumber())) {
        return m_dialogs.ask(platform::MsgIcon::Warning, QString::fromUtf8(kWarningCaption),
                             QString::fromUtf8(kSerialKnown), platform::MsgButtons::mbYesNo,
                             platform::MsgResult::idNo) == platform::MsgResult::idYes;
    }
    return true;
}

bool TUjCDForm::ReadDisc(char letter, std::int32_t number, const std::string& label)
{
    try {
        TCatalogueDiscSink sink(m_catalogue);
        // The id is stored before the walk begins, so after a cancel or a failure part-way the
        // caller can still find the disc's records through NewDiscId.
        m_newDiscId =
            sink.AddDiscRecord({label, number, m_diskInfo->DiskSize(), m_diskInfo->SerialNumber(),
                                DiscInformationText(m_diskInfo->DiskSize(), VolumeLabelOf(letter),
                                                    m_diskInfo->SerialNumberStr())});
        Pump pump(*this);
        TDiscReader reader(sink, pump, m_options, *m_fileSystem);
        const TDiscReadResult result = reader.read(letter);
        m_folderCount = result.FolderCount;
        m_fileCount = result.FileCount;
        // The last counts, which the throttled pump may not have shown.
        m_ui->BeolvDirNumL->setNum(m_folderCount);
        m_ui->BeolvFileNumL->setNum(m_fileCount);
        // A cancel counts as success so that Start shows no error box for it. Any other unfinished
        // status gives false.
        return result.Status == DiscReadStatus::Completed ||
               result.Status == DiscReadStatus::Cancelled;
    } catch (const std::exception&) {
        // A standard exception thrown in the block above becomes the same plain failure as a bad
        // status, and Start reports both with one message.
        return false;
    }
}

bool TUjCDForm::pumpScan(const TScanProgress& progress)
{
    m_now = m_clock();
    // The first call shows its progress at once. Later calls update the labels only when kInterval
    // has passed since the last update, which keeps a walk over many small files from spending its
    // time on repainting.
    if (!m_progressShown || m_now - m_lastShown >= platform::MessagePump::kInterval) {
        m_progressShown = true;
        m_lastShown = m_now;
        showCurrentPath(QString::fromUtf8(progress.CurrentPath.data(),
                                          static_cast<qsizetype>(progress.CurrentPath.size())));
        m_ui->BeolvDirNumL->setNum(progress.FolderCount);
        m_ui->BeolvFileNumL->setNum(progress.FileCount);
    }
    // Button2Click may run inside this call and set the flag. Reading the flag afterwards lets a
    // confirmed cancel stop the walk on this very call.
    m_messages.processMessages();
    return m_cancelRequested;
}

void TUjCDForm::showCurrentPath(const QString& path)
{
    // The full path is kept because the label holds only the shortened text. A wider label needs
    // the original to show more of it.
    m_currentPath = path;
    QLabel& label = *m_ui->FileNL;
    label.setText(
        label.fontMetrics().elidedText(path, Qt::ElideMiddle, label.contentsRect().width()));
}

bool TUjCDForm::eventFilter(QObject* watched, QEvent* event)
{
    // Reacts to the resize and still passes the event on, so the label handles it as usual.
    if (watched == m_ui->FileNL && event->type() == QEvent::Resize && !m_currentPath.isEmpty()) {
        showCurrentPath(m_currentPath);
    }
    return QDialog::eventFilter(watched, event);
}

void TUjCDForm::processMessages()
{
    m_now = m_clock();
    m_messages.processMessages();
}

// The cancel button is left out on purpose of this list, since it must stay usable during a
// reading. Button1Click looks after the start button itself.
void TUjCDForm::setInputsEnabled(bool enabled)
{
    m_ui->SorszE->setEnabled(enabled);
    m_ui->DiskLabE->setEnabled(enabled);
    m_ui->ShellComboBox1->setEnabled(enabled);
}

void TUjCDForm::Button2Click()
{
    m_modalResult = ModalResult::Cancel;
    if (!m_scanning) {
        closeWithModalResult();
        return;
    }
    // This runs inside the pump's message processing, so the walk waits while the question is
    // open. Yes sets the flag that pumpScan returns, and No puts OK back so that the finished
    // reading is kept.
    if (m_dialogs.ask(platform::MsgIcon::Question, QString::fromUtf8(kCancelCaption),
                      QString::fromUtf8(kCancelQuestion), platform::MsgButtons::mbYesNo,
                      platform::MsgResult::idNo) == platform::MsgResult::idYes) {
        m_cancelRequested = true;
    } else {
        m_modalResult = ModalResult::OK;
    }
}

void TUjCDForm::SugoBClick()
{
    emit HelpRequested(QString::fromLatin1(kHelpTopic));
}

void TUjCDForm::FormClose()
{
    // Only the disc facts go. The new disc's id and the check boxes remain readable for the caller
    // after the dialog has closed.
    m_diskInfo.reset();
}

void TUjCDForm::reject()
{
    // A direct override has no guarded connection around it, so the guard is applied here by hand.
    m_guard.run([this] { Button2Click(); });
}

void TUjCDForm::closeEvent(QCloseEvent* event)
{
    // No question is asked and m_cancelRequested stays untouched, so the walk runs to its end
    // before the dialog closes with Cancel. Outside a reading, the base class calls reject on a
    // visible dialog, which leads to Button2Click.
    if (m_scanning) {
        m_modalResult = ModalResult::Cancel;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TUjCDForm::closeWithModalResult()
{
    switch (m_modalResult) {
    case ModalResult::None:
        break;
    case ModalResult::OK:
        done(QDialog::Accepted);
        break;
    case ModalResult::Cancel:
        // Calls done directly, because reject is overridden to run Button2Click, which would come
        // back here.
        done(QDialog::Rejected);
        break;
    }
}

} // namespace app
