/*
 * Builds the main window and wires its commands to the dialogs, the catalogue tables and the two
 * lists. Construction has two stages: the constructor sets up widgets and models, and SetParts
 * then receives the outside parts and creates the dialogs that need them; DM() and Browser() can
 * be used after that. The start-up itself waits for the first show or activation. Commands run
 * through the guard, change the tables or settings, and then refill the lists and category boxes
 * and update the enabled state of actions, which do not follow the data by themselves.
 */
#include "app/gui/MainUnit.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include "app/core/BrowseUnit.h"
#include "app/core/KatUnit_Categories.h"
#include "app/gui/AboutUnit.h"
#include "app/gui/BeallitasokUnit.h"
#include "app/gui/BetoltesProgUnit.h"
#include "app/gui/CDAdatModUnit.h"
#include "app/gui/DMUnit.h"
#include "app/gui/ExpSelUnit.h"
#include "app/gui/FileInfoUnit.h"
#include "app/gui/InditUnit.h"
#include "app/gui/KatUnit.h"
#include "app/gui/KeresUnit.h"
#include "app/gui/ListColumns.h"
#include "app/gui/MainUnit_Models.h"
#include "app/gui/MainUnit_ToolIcons.h"
#include "app/gui/PrintUnit.h"
#include "app/gui/PropertiesUnit.h"
#include "app/gui/SegedUnit_Help.h"
#include "app/gui/SzuresUnit.h"
#include "app/gui/TipUnit.h"
#include "app/gui/UjCDUnit_Command.h"
#include "app/gui/YvHTMLHelp.h"
#include "catalogue/DMUnit_Schema.h"
#include "platform/Convert.h"
#include "platform/DateTime.h"
#include "platform/TextCompare.h"

#include "ui_MainUnit.h"

namespace app {

void FitContentsColumns(QTableView& view)
{
    FitSizeAndDateColumns(view, ccSize, ccDate);
}

// Members are initialised in the order of their declaration, so m_environment has to be declared
// before m_settingsFile, which reads ProgramPath from it; the parameter has been moved away by
// then.
TMainForm::TMainForm(platform::DialogService& dialogs, platform::MessagePump& pump,
                     TMainFormEnvironment environment, QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TMainForm>()), m_dialogs(dialogs),
      m_pump(pump), m_guard(dialogs), m_environment(std::move(environment)),
      m_settingsFile(m_environment.ProgramPath),
      m_discList(std::make_unique<TDiscListModel>(&m_images)),
      m_contentsList(std::make_unique<TContentsListModel>(&m_images))
{
    m_ui->setupUi(this);
    m_viewerMode = IsViewerMode(m_environment.ProgramPath);

    SetUpListView(*m_ui->ListView1, *m_discList);
    SetUpListView(*m_ui->ListView2, *m_contentsList);
    // Runs after SetUpListView, which attaches the model and sets the starting widths; the fitting
    // needs the former and would be undone by the latter.
    FitContentsColumns(*m_ui->ListView2);
    // The disc list is as wide as its columns; the contents list takes the rest of the window
    // and whatever it gains.
    const int discWidth = DiscListWidth();
    m_ui->Splitter1->setStretchFactor(0, 0);
    m_ui->Splitter1->setStretchFactor(1, 1);
    // The contents list gets the rest, but no less than the disc list: of 1000 pixels with a disc
    // list of 300 it asks for 700, of 500 it asks for 300 and the splitter scales both to fit.
    m_ui->Splitter1->setSizes({discWidth, std::max(width() - discWidth, discWidth)});
    // Long names lose their middle, so their start and extension stay readable.
    m_ui->ListView2->setTextElideMode(Qt::ElideMiddle);
    m_ui->ListView2Items->setTextElideMode(Qt::ElideMiddle);
    // Tab moves between the lists and the details panel instead of along a list's cells.
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(m_ui->ListView1),
                                    static_cast<QAbstractItemView*>(m_ui->ListView2),
                                    static_cast<QAbstractItemView*>(m_ui->ListView2Items)}) {
        view->setTabKeyNavigation(false);
    }
    setTabOrder(m_ui->ListView1, m_ui->ListView2);
    setTabOrder(m_ui->ListView2, m_ui->ListView2Items);
    setTabOrder(m_ui->ListView2Items, m_ui->XTipusokCB);
    setTabOrder(m_ui->XTipusokCB, m_ui->XMemo);
    setTabOrder(m_ui->XMemo, m_ui->MegjMentSB);

    m_vrtPopupMenu = new QMenu(this);
    m_vrtPopupMenu->setObjectName(QStringLiteral("VRTPopupMenu"));
    m_vrtPopupMenu->addAction(m_ui->jCDbeolvassa1);
    m_vrtPopupMenu->addSeparator();
    m_vrtPopupMenu->addAction(m_ui->KijelltCDexportlsa1);
    m_vrtPopupMenu->addAction(m_ui->CDlistaexportlsa1);
    m_listPopupMenu = new QMenu(this);
    m_listPopupMenu->setObjectName(QStringLiteral("ListPopupMenu"));
    m_listPopupMenu->addAction(m_ui->Kijelltllomnymegnyitsa2);
    m_listPopupMenu->setDefaultAction(m_ui->Kijelltllomnymegnyitsa2);
    m_listPopupMenu->addSeparator();
    m_listPopupMenu->addAction(m_ui->ulajdonsgok1);
    m_listPopupMenu->addSeparator();
    m_listPopupMenu->addAction(m_ui->Szvegesllomnyba1);

    for (int panel = 0; panel < 2; ++panel) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
        // QLabel otherwise guesses from the content whether a text is rich text; this shows it as
        // it stands.
        label->setTextFormat(Qt::PlainText);
        m_statusPanels.push_back(label);
    }
    m_statusPanels[0]->setFixedWidth(kStatusPanel0Width);
    m_ui->StatusBar1->addWidget(m_statusPanels[0]);
    m_ui->StatusBar1->addWidget(m_statusPanels[1], 1);
    SetStatusPanel(0, QString::fromUtf8(kStatusProgramText));
    SetStatusPanel(1, QString::fromUtf8(kNoCatalogueText));

    const QString filter = QStringLiteral("Vortil katalógus|*.VRT");
    m_openDialog1.filter = filter;
    m_openDialog1.defaultExt = QStringLiteral("VRT");
    m_saveDialog1.caption = QStringLiteral("A CD Katalógus állomány nevének megadása");
    m_saveDialog1.filter = filter;
    m_saveDialog1.defaultExt = QStringLiteral("VRT");

    ApplyToolIcons(*m_ui->ToolBar1);
    ConnectCommands();
    ConnectBrowsing();
    ConnectExport();
    ConnectMaintenance();
    SetUpAboutCommands();
    FormCreate();
}

// Second stage of the construction, to be called before commands that use DM(), the browser or the
// dialogs. The asserted parts are required; Help is not among them and may be null. m_parts keeps
// pointers, so the parts must outlive their use by this window.
void TMainForm::SetParts(const TMainFormParts& parts)
{
    assert(parts.DM && parts.BetoltesProgForm && parts.BeallitasokForm && parts.Converter &&
           parts.Opener);
    m_parts = parts;
    // The progress window takes the activation while it shows. A load or save that ends at once
    // hides it before the window system has caught up, which may then leave no window active or
    // activate the hidden one: the key presses would be lost until a click. This window takes
    // the activation back.
    m_parts.BetoltesProgForm->installEventFilter(this);
    // The editor works on the data module's own category table, so the browser and the category
    // boxes read the same records that TKatForm changes.
    m_cat = std::make_unique<TCategoryEditor>(
        DM().TypMemTable, CategoryFileName(m_environment.ProgramPath), &TDM::SaveTable);
    // The form keeps references to the editor and to m_settings, so m_cat has to exist first, and
    // a later change of the protected mode reaches the form without a call.
    m_katForm = std::make_unique<TKatForm>(*m_cat, m_dialogs, m_settings, this);
    m_printForm = std::make_unique<TPrintForm>(m_dialogs, this);
    m_browser = std::make_unique<TBrowser>(DM().MemTable, DM().TypMemTable);
    CreateCatalogueOpening();
    CreateFindWindow();
    CreateFilterWindow();
    CreateMaintenanceForms();
    using platform::connectGuarded;
    // The forms are dereferenced here, so they have to exist by now; each reports its help topic
    // to the same handler.
    connectGuarded(m_guard, m_katForm.get(), &TKatForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_keresForm.get(), &TKeresForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_parts.BeallitasokForm, &TBeallitasokForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_printForm.get(), &TPrintForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_expSelForm.get(), &TExpSelForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_szuresForm.get(), &TSzuresForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_cdAdatModForm.get(), &TCDAdatModForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_inditForm.get(), &TInditForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
    connectGuarded(m_guard, m_fileInfoForm.get(), &TFileInfoForm::HelpRequested, this,
                   &TMainForm::ShowHelpTopic);
}

TBrowser& TMainForm::Browser() const
{
    assert(m_browser != nullptr);
    return *m_browser;
}

TMainForm::~TMainForm()
{
    // The find window goes first; its hiding then is no closing by the user.
    if (m_keresForm != nullptr) {
        m_keresForm->removeEventFilter(this);
    }
}

TDM& TMainForm::DM() const
{
    assert(m_parts.DM != nullptr);
    return *m_parts.DM;
}

// Several slots serve two actions: saving, for one, is reached from Katalgusmentse1 and SaveTB.
// Such a pair must be enabled and disabled together, as UpdateSaveCommands does.
void TMainForm::ConnectCommands()
{
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->jadatbzis1, &QAction::triggered, this,
                   &TMainForm::jadatbzis1Click);
    connectGuarded(m_guard, m_ui->Betlts1, &QAction::triggered, this, &TMainForm::Betlts1Click);
    connectGuarded(m_guard, m_ui->Katalgusmentse1, &QAction::triggered, this,
                   &TMainForm::Katalgusmentse1Click);
    connectGuarded(m_guard, m_ui->SaveTB, &QAction::triggered, this,
                   &TMainForm::Katalgusmentse1Click);
    connectGuarded(m_guard, m_ui->Mentsmsknt1, &QAction::triggered, this,
                   &TMainForm::Mentsmsknt1Click);
    connectGuarded(m_guard, m_ui->Belltsok1, &QAction::triggered, this, &TMainForm::Belltsok1Click);
    connectGuarded(m_guard, m_ui->Kilps3, &QAction::triggered, this, &TMainForm::Kilps3Click);
    connectGuarded(m_guard, m_ui->jCDbeolvassa1, &QAction::triggered, this,
                   &TMainForm::jCDbeolvassa1Click);
    connectGuarded(m_guard, m_ui->ToolButton7, &QAction::triggered, this,
                   &TMainForm::jCDbeolvassa1Click);
    connectGuarded(m_guard, m_ui->Kategrik1, &QAction::triggered, this, &TMainForm::Kategrik1Click);
    connectGuarded(m_guard, m_ui->Sg2, &QAction::triggered, this, &TMainForm::Sg2Click);
    connectGuarded(m_guard, m_ui->ToolButton4, &QAction::triggered, this, &TMainForm::Sg2Click);
    connectGuarded(m_guard, m_ui->jdonsgok1, &QAction::triggered, this, &TMainForm::jdonsgok1Click);
    connectGuarded(m_guard, m_ui->Lemezbortnyomtatsa1, &QAction::triggered, this,
                   &TMainForm::Lemezbortnyomtatsa1Click);
    connectGuarded(m_guard, m_ui->ToolButton11, &QAction::triggered, this,
                   &TMainForm::Lemezbortnyomtatsa1Click);
    connectGuarded(m_guard, m_ui->Megjelentmodulksztse1, &QAction::triggered, this,
                   &TMainForm::Megjelentmodulksztse1Click);
    // The signal's point is relative to the viewport of an item view, not to the view with its
    // header, hence the mapping through viewport(). Viewer mode is tested at the request, and no
    // menu opens in it.
    connect(m_ui->ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!m_viewerMode) {
            m_vrtPopupMenu->popup(m_ui->ListView1->viewport()->mapToGlobal(at));
        }
    });
    for (QAbstractItemView* contents : {static_cast<QAbstractItemView*>(m_ui->ListView2),
                                        static_cast<QAbstractItemView*>(m_ui->ListView2Items)}) {
        connect(contents, &QWidget::customContextMenuRequested, this,
                [this, contents](const QPoint& at) {
                    if (!m_viewerMode) {
                        m_listPopupMenu->popup(contents->viewport()->mapToGlobal(at));
                    }
                });
    }
}

void TMainForm::FormCreate()
{
    // The data module does not exist yet: its CatalogueModified starts false.
    m_ui->Katalgusmentse1->setEnabled(false);
    m_ui->SaveTB->setEnabled(false);
    m_activated = false;
    UpdateItemCommands(MainList::Discs);
    UpdateUpButton();
}

bool TMainForm::event(QEvent* event)
{
    // The start-up runs at the first show or activation, whichever comes first, since a window
    // manager may map the window without focus (or there may be none); and after the event has
    // been delivered, so that its modal boxes do not run inside the window system's handling.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && !m_activated) {
        // Both events can come before the timer fires, so FormActivate may be queued twice. With
        // this window as context, a pending call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { m_guard.run([this] { FormActivate(); }); });
    }
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Starts as false, so that an exception in FormCloseQuery leaves the window open instead of
    // closing it with the question unanswered.
    bool canClose = false;
    m_guard.run([&] { canClose = FormCloseQuery(); });
    if (canClose) {
        if (m_parts.Help != nullptr) {
            m_parts.Help->CloseAllHelp();
        }
        event->accept();
    } else {
        event->ignore();
    }
}

void TMainForm::Kilps3Click()
{
    close();
}

// The main window as the new-disc command sees it.
class TMainForm::NewDiscHost : public TNewDiscHost
{
public:
    explicit NewDiscHost(TMainForm& form) : m_form(form) {}

    bool CatalogueOpen() override { return m_form.DM().CatalogueOpen(m_form.m_dialogs); }
    QWidget* DialogOwner() override { return &m_form; }
    bool NRHidden() override { return m_form.m_settings.NRHidden; }
    // The category table cannot change while the modal dialog reads: it is read once.
    std::int16_t CategoryByExtension(std::string_view fullPath) override
    {
        if (!m_categories) {
            m_categories.emplace(m_form.DM().TypMemTable);
        }
        return static_cast<std::int16_t>(
            TMainForm::CategoryByExtension(std::string(fullPath), *m_categories));
    }
    void SetCatalogueModified() override
    {
        // The actions do not watch the flag, so it and the commands have to be updated together.
        m_form.DM().CatalogueModified = true;
        m_form.UpdateSaveCommands();
    }
    void SaveCatalogue() override { m_form.Katalgusmentse1Click(); }
    void FillDiscList() override { m_form.FillDiscList(); }
    void SelectLastDisc() override { m_form.SelectDisc(m_form.m_discList->rowCount() - 1); }
    void PrintCover() override { m_form.Lemezbortnyomtatsa1Click(); }
    void ShowHelp(const QString& topic) override { m_form.ShowHelpTopic(topic); }

private:
    TMainForm& m_form;
    std::optional<TCategoryExtensions> m_categories;
};

void TMainForm::jCDbeolvassa1Click()
{
    // The host lives for one run of the command, so its cached categories are read afresh by the
    // next one.
    NewDiscHost host(*this);
    RunNewDiscCommand(DM().MemTable, m_dialogs, host);
}

void TMainForm::Kategrik1Click()
{
    assert(m_katForm != nullptr);
    m_dialogs.execDialog(*m_katForm);
    // Refilled whatever the dialog returned, because its changes are saved one by one and closing
    // it cancels nothing.
    FillCategoryLists();
    // An empty disc list needs no refill. Otherwise the first disc is selected once the list has
    // been filled again.
    if (m_discList->rowCount() > 0) {
        try {
            FillDiscList();
            SelectDisc(0);
        } catch (...) {
            // The categories are saved already; a list that cannot be refilled stays as it is.
        }
    }
}

void TMainForm::Sg2Click()
{
    ShowHelpTopic(QString());
}

void TMainForm::jdonsgok1Click()
{
    ShowHelpTopic(QStringLiteral("ujdonsagok.htm"));
}

void TMainForm::ShowHelpTopic(const QString& topic)
{
    // The app:: prefix selects the free function; without it the call would look up this member,
    // which takes a single argument. Help is passed on even when null.
    app::ShowHelpTopic(m_parts.Help, m_environment.ProgramPath, topic);
}

void TMainForm::Belltsok1Click()
{
    assert(m_parts.BeallitasokForm != nullptr);
    m_parts.BeallitasokForm->ExecuteSettings(m_dialogs, m_settingsFile, m_catalogueFileName,
                                             m_settings, [this](bool on) { ApplyGridLines(on); });
}

void TMainForm::UpdateSaveCommands()
{
    // Without a data module there is nothing to save, so the call is allowed before SetParts too.
    const bool modified = m_parts.DM != nullptr && DM().CatalogueModified;
    m_ui->Katalgusmentse1->setEnabled(modified);
    m_ui->SaveTB->setEnabled(modified);
}

void TMainForm::UpdateItemCommands(MainList list)
{
    FocusedList = list;
    const QTableView& contents = *m_ui->ListView2;
    // These commands act on a contents row, so they need that list to be the focused one, filled
    // and with a selection; a view without a model has no selection model.
    const bool enabled = list == MainList::Contents && m_contentsList->rowCount() > 0 &&
                         contents.selectionModel() != nullptr &&
                         contents.selectionModel()->hasSelection();
    m_ui->ulajdonsgok1->setEnabled(enabled);
    m_ui->ulajdonsgok2->setEnabled(enabled);
    m_ui->Kijelltllomnymegnyitsa2->setEnabled(enabled);
    m_ui->ToolButton13->setEnabled(enabled);
}

void TMainForm::UpdateUpButton()
{
    m_ui->ToolButton3->setEnabled(m_browser != nullptr && m_browser->CanGoUp());
}

int TMainForm::DiscListWidth() const
{
    const QTableView& discs = *m_ui->ListView1;
    // The scroll bar is counted even while hidden, so that it covers no column when it appears. A
    // frame of 1, a bar of 16 and shown columns of 60 and 150 give 2 + 16 + 210 = 228.
    int discWidth = 2 * discs.frameWidth() + discs.verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_discList->columnCount(); ++column) {
        discWidth += discs.isColumnHidden(column) ? 0 : discs.columnWidth(column);
    }
    return discWidth;
}

void TMainForm::FitDiscList()
{
    QTableView& discs = *m_ui->ListView1;
    constexpr int kLabelColumn = 1;
    const int before = discs.columnWidth(kLabelColumn);
    const int others = DiscListWidth() - before;
    // The label column may grow until the disc list takes half the window: at 1000 wide with 80
    // for the rest, that is 420. Its declared width is the lower bound and wins if the half leaves
    // less.
    FitColumnToTexts(discs, kLabelColumn, m_discList->Columns()[kLabelColumn].Width,
                     width() / 2 - others);
    if (discs.columnWidth(kLabelColumn) == before) {
        return;
    }
    // Only a change of the column moves the splitter, so that where the user put it stays.
    const QList<int> sizes = m_ui->Splitter1->sizes();
    int total = 0;
    for (const int size : sizes) {
        total += size;
    }
    // Before the window is laid out the sizes may add up to zero; the window's width then stands
    // in.
    if (total <= 0) {
        total = width();
    }
    const int discWidth = DiscListWidth();
    m_ui->Splitter1->setSizes({discWidth, std::max(total - discWidth, 0)});
}

void TMainForm::FillDiscList()
{
    Browser().FillDiscs();
    RefillDiscModel();
    // Measures the texts in the disc model, so it has to follow the refilling.
    FitDiscList();
    RefillContentsModel();
    // No disc is shown until one is selected.
    SetStatusPanel(0, QString::fromUtf8(kStatusProgramText));
    try {
        ListView1Click();
        ListView2Click();
    } catch (...) {
        // The lists are filled; a disc that cannot be shown leaves the details empty.
    }
    // Reached after a failed click as well, since the catch above ends the exception; the table's
    // filter is off on return.
    DM().MemTable.SetFilteredValue(false);
}

void TMainForm::FillCategoryLists()
{
    QComboBox& box = *m_ui->XTipusokCB;
    box.clear();
    QComboBox* filterBox = m_szuresForm != nullptr ? &m_szuresForm->TipusokCB() : nullptr;
    if (filterBox != nullptr) {
        filterBox->clear();
        // Has no TypeID as item data and takes index 0, so the category at index i of the other
        // box sits at i + 1 here.
        filterBox->addItem(QString::fromUtf8(kAllCategoriesText));
    }
    try {
        dmq::TdmqMemTable& table = DM().TypMemTable;
        table.First();
        const TCategoryFields f(table);
        while (!table.Eof()) {
            box.addItem(QString::fromStdString(f.TipusNev.AsString()), f.TypeID.AsInteger());
            table.Next();
        }
    } catch (...) {
        // The lists stay as far as they were filled: an unreadable category table gives none.
    }
    box.setCurrentIndex(-1);
    if (filterBox != nullptr) {
        // Copied from the first box rather than read again, so both offer the same categories even
        // if the reading broke off halfway.
        for (int i = 0; i < box.count(); ++i) {
            filterBox->addItem(box.itemText(i), box.itemData(i));
        }
        filterBox->setCurrentIndex(0);
    }
}

int TMainForm::CategoryByExtension(const std::string& fileName)
{
    // Builds the lookup from the table at each call; for many files, build it once and use the
    // other overload.
    return CategoryByExtension(fileName, TCategoryExtensions(DM().TypMemTable));
}

int TMainForm::CategoryByExtension(const std::string& fileName,
                                   const TCategoryExtensions& categories)
{
    // A disc reading passes the virtual path ("D:\\v1.2\\Makefile"): a dot in a folder's name
    // makes no extension of the file's.
    const std::string_view path(fileName);
    const std::size_t backslash = path.rfind('\\');
    const std::string extension =
        ExtractFileExt(backslash == std::string_view::npos ? path : path.substr(backslash + 1));
    // An empty extension and a lone dot end here: Makefile and readme. have no category.
    if (extension.size() < 2) {
        return -1;
    }
    // From D:\zene\dal.mp3 the file name gives .mp3, and MP3 without its dot is looked up.
    const std::string wanted = platform::upperCaseAZ(extension.substr(1));
    return categories.TypeOf(wanted);
}

// Walks the table from its first record and moves its cursor in doing so. The comparison is exact,
// upper and lower case included, and of two equal names the first is found.
int TMainForm::CategoryIdByName(const std::string& name)
{
    try {
        dmq::TdmqMemTable& table = DM().TypMemTable;
        table.First();
        const TCategoryFields f(table);
        while (!table.Eof()) {
            if (f.TipusNev.AsString() == name) {
                return f.TypeID.AsInteger();
            }
            table.Next();
        }
    } catch (...) {
        // A failed lookup finds no category.
    }
    return -1;
}

QString TMainForm::StatusPanelText(int panel) const
{
    return m_statusPanels.at(static_cast<std::size_t>(panel))->text();
}

void TMainForm::SetStatusPanel(int panel, const QString& text)
{
    // at() throws for a panel that does not exist; a negative number becomes a huge index and is
    // refused as well.
    m_statusPanels.at(static_cast<std::size_t>(panel))->setText(text);
}

void TMainForm::ApplyGridLines(bool on)
{
    m_ui->ListView1->setShowGrid(on);
    m_ui->ListView2->setShowGrid(on);
}

} // namespace app
