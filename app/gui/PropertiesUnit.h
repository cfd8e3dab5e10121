#pragma once

#include <memory>
#include <string>

#include <QDialog>

namespace Ui {
class TPropertiesForm;
}

namespace app {

// What the main window's lists know of the selected contents item and its disc.
struct TPropertiesValues
{
    // The item's caption and its size, category and date texts as the contents list shows them.
    std::string Caption;
    std::string SizeText;
    std::string CategoryText;
    std::string DateText;
    // CurrentPath: the folder below the disc root with a trailing backslash, empty for the root.
    std::string CurrentPath;
    // The disc list's number and label of the selected disc.
    std::string DiscNumber;
    std::string DiscLabel;
    // The comment box's text as it stands.
    QString Comment;
};

// The read-only properties dialog. "Bezár" is its default and cancel button. Created once and
// refilled at every use.
class TPropertiesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TPropertiesForm(QWidget* parent = nullptr);
    ~TPropertiesForm() override;

    // The values shown: the size by PropertiesSizeText, "<Nincs>" for an empty category, "\"
    // for the disc root; the hidden NevE emptied.
    void Fill(const TPropertiesValues& values);

private:
    std::unique_ptr<Ui::TPropertiesForm> m_ui;
};

} // namespace app
