/*
 * Rebuilds a combo box from a drive table and collects the letter and root of the mounted drives,
 * so that two calls can be compared.
 */
#include "app/gui/DriveBox.h"

#include <cstdint>

#include <QComboBox>
#include <QStyle>

#include "platform/Drives.h"

namespace app {
namespace {

QStyle::StandardPixmap driveIcon(int type)
{
    switch (type) {
    case platform::kDriveCdrom:
        return QStyle::SP_DriveCDIcon;
    case platform::kDriveRemovable:
        return QStyle::SP_DriveFDIcon;
    case platform::kDriveRemote:
        return QStyle::SP_DriveNetIcon;
    // Types without a picture of their own fall back to the hard disk.
    default:
        return QStyle::SP_DriveHDIcon;
    }
}

} // namespace

std::set<std::string> FillDriveBox(QComboBox& box, const platform::DriveTable& table)
{
    std::set<std::string> mounted;
    // Clearing also drops the current selection, so a caller that wants to keep the user's choice
    // has to set it again.
    box.clear();
    for (const platform::Drive& drive : table.drives()) {
        const QString path = QString(QChar::fromLatin1(drive.Letter)) + QStringLiteral(":\\");
        std::string label;
        std::uint32_t serial = 0;
        std::string fileSystem;
        QString text = path;
        // A drive whose volume cannot be read, or has no label, keeps the bare path as its text.
        if (platform::GetVolumeInformation(path.toStdString(), label, serial, fileSystem) &&
            !label.empty()) {
            text += QLatin1Char(' ') + QString::fromStdString(label);
        }
        box.addItem(box.style()->standardIcon(driveIcon(drive.Type)), text, path);
        if (!drive.Root.empty()) {
            mounted.insert(std::string{drive.Letter, ':'} + drive.Root);
        }
    }
    return mounted;
}

} // namespace app
