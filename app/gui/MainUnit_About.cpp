// The "Súgó" menu's informational commands: the product page, the tip of the day and the about
// box; and the start-up's newer-version notice and tip of the day.
#include <QAction>
#include <QString>
#include <QStringList>

#include "app/core/BuildSettings.h"
#include "app/core/_VANUJVERUnit_Rule.h"
#include "app/gui/AboutUnit.h"
#include "app/gui/MainUnit.h"
#include "app/gui/SegedUnit_Converter.h"
#include "app/gui/TipUnit.h"
#include "app/gui/_VANUJVERUnit.h"
#include "platform/DateTime.h"
#include "platform/qt/OpenService.h"

#include "ui_MainUnit.h"

namespace app {
namespace {

// Answers the menu commands for the product page, the tip window and the about box, and shows the
// newer-version notice and the tip at start-up. SetUpAboutCommands() builds the one tip window
// that the menu command and the start-up share, so it has to run before either. Both tip paths
// read the stored show-at-start setting, give it to the window, run it and pass the earlier value
// to WriteShowTipChange(). ShowNewerVersionNotice() dereferences the pointer that
// SetRandomSource() stores, so it needs a source first.
QStringList DayTips()
{
    // Adjacent literals join into one tip, so only the comma after a closing parenthesis separates
    // two tips. One entry is put together at run time, with the text of MakerWebSite() between two
    // literals.
    return {
        QStringLiteral("Tudta, hogy nem csak állományoknak adhat megjegyzést vagy tetszőleges "
                       "kategóriát, hanem mappának és CD-nek is..."),
        QStringLiteral("Egyszerűen készíthet kimutatást HTM, TXT vagy CSV állományba, az Adatok "
                       "főmenü Export funkciója segítségével."),
        QStringLiteral("A szűrő segítségével tetszőleges szöveget tartalmazó állományok és "
                       "mappák kigyűjthetőek egy listába, és exportálhatóak is."),
        QStringLiteral("Egyszerűen futtathatja a kijelölt állományt, ha duplán rákattint az "
                       "egérrel vagy leüti a Ctrl-F billentyűkombinációt. A kijelölt mappa is "
                       "megnyitható az Intézőben, ha kijelölés után leüti a Ctrl-F "
                       "billentyűkombinációt."),
        QStringLiteral("Ha a program védett módban fut (mely a Beállításokban ki és "
                       "bekapcsolható) néhány veszélyesnek ítélt funkció nem használható. "
                       "Például a Teljes CD törlése..."),
        QStringLiteral("Az aktuális, megnyitott CD katalógus-állomány nevét a főablak alján, a "
                       "státuszsorban olvashatja. Az adatállományról bővebb információkat a "
                       "Ctrl-I leütésével kaphat. "),
        QStringLiteral("A programban található lista ablakokban (CD-k listája, CD-k tartalma, "
                       "Szűrés) megjelenített információk szabadon rendezhetőek Név, Méter, "
                       "Dátum, stb. szerint... "),
        QStringLiteral("A kijelölt CD-ről bármikor készíthető borító a Ctrl-N leütésével, vagy a "
                       "Vortil főmenü lemezborító nyomtatására kattintva."),
        QStringLiteral("A beépített varázsló segítségével egyszerűen készíthető a CD "
                       "katalógusról egy nézegető csomag, melyben a felhasználók csak "
                       "kereshetnek, nézelődhetnek, de módosítást, törlést nem végezhetnek. "),
        QStringLiteral("Legyen mindig naprakész!   A program friss kiadását a ") +
            QString::fromStdString(MakerWebSite()) + QStringLiteral(" címen találhatja."),
        QStringLiteral("A szűrés felgyorsítható ha nem csak szövegrészt ad meg, hanem beállít "
                       "egy kategóriát is, ha a szűrés nem indokolja a \"<Minden "
                       "kategóriában>\" használatát."),
        QStringLiteral("A megnyitott Vortil adatállományról naponta egyszer (az első "
                       "megnyitáskor) biztonsági mentés készül, ha ez a funkció a "
                       "Beállításokban jóvá van hagyva. A biztonsági mentés helye és neve "
                       "megegyezik az eredeti állománnyal, csak a kiterjesztése .BAK."),
        QStringLiteral("Ha a főablakot teljes méretűre kapcsolja többet láthat egyszerre az "
                       "adatokból. Az automatikus teljes méretre állítás megtalálható a "
                       "Beállításokban."),
        QStringLiteral("Új CD beolvasásakor tetszőleges, hosszabb név is adható a lemeznek. Ez "
                       "megkönnyíti a késöbbi azonosítást is."),
        QStringLiteral("Ne feledje!  A Vortil adatállományokról (*.VRT) érdemes időközönként "
                       "biztonsági másolatot készítenie!"),
        QStringLiteral("Ha egy funkció nem egyértelmű, vagy problémája adódik a használattal, "
                       "olvassa el a súgót. A hely-érzékeny súgót a megnyitott ablakon lévő "
                       "\"Súgó\" gomb lenyomásával érheti el."),
        QStringLiteral("A megjelenő listák szabadon rendezhetőek a Nézet főmenü segítségével... "),
        QStringLiteral("Ha új katalógust hoz létre, vagy egy másik katalógust nyit meg, a "
                       "program automatikusan tárolja az aktuális katalógus-állomány "
                       "módosításait."),
    };
}

} // namespace

void TMainForm::SetUpAboutCommands()
{
    // Header, title and tips are set once here; later showings change only the show-at-start state
    // and the mode. The form owns the window through m_tipDlg.
    m_tipDlg = std::make_unique<TTipDlg>(m_dialogs, this);
    m_tipDlg->SetHeader(QStringLiteral("Nap tippje:"));
    m_tipDlg->SetTitle(QStringLiteral("Vortil"));
    m_tipDlg->SetTips(DayTips());
    using platform::connectGuarded;
    connectGuarded(m_guard, m_ui->AVortilhonlapja1, &QAction::triggered, this,
                   &TMainForm::AVortilhonlapja1Click);
    connectGuarded(m_guard, m_ui->Naptippje1, &QAction::triggered, this,
                   &TMainForm::Naptippje1Click);
    connectGuarded(m_guard, m_ui->Nvjegy1, &QAction::triggered, this, &TMainForm::Nvjegy1Click);
}

void TMainForm::SetRandomSource(platform::RandomSource& random)
{
    // Only the address is kept, so the source must outlive each later use by
    // ShowNewerVersionNotice().
    m_random = &random;
}

void TMainForm::AVortilhonlapja1Click()
{
    m_parts.Opener->openAddress(QString::fromStdString(ProductPage()));
}

void TMainForm::Naptippje1Click()
{
    // The value read before the window runs serves twice: as the state the window starts with and
    // as the value its final state is compared with.
    const bool before = m_settingsFile.ReadShowTip();
    m_tipDlg->SetShowAtStart(before);
    m_tipDlg->Execute(TTipDlg::ExecuteMode::Normal);
    // The write is tried here whatever m_programFolderReadOnly says; only the start-up path skips
    // it.
    WriteShowTipChange(before);
}

void TMainForm::Nvjegy1Click()
{
    TConverterBinding& converter = *m_parts.Converter;
    // The window is made at the first call and kept for later ones. It is built with the same
    // converter that is loaded and freed around each showing.
    if (m_aboutForm == nullptr) {
        m_aboutForm = std::make_unique<TAboutForm>(m_dialogs, converter, *m_parts.Opener, this);
    }
    // The library is loaded for each showing, because the previous one freed it on leaving. The
    // load stands before the guard object, so a load that throws is not followed by a free.
    converter.LoadConverterLibrary();
    // The destructor frees the library when the function is left, also when execDialog() throws.
    struct Unload
    {
        TConverterBinding& converter;
        ~Unload() { converter.FreeConverterLibrary(); }
    } unload{converter};
    m_dialogs.execDialog(*m_aboutForm);
}

void TMainForm::ShowNewerVersionNotice()
{
    // The program path, the present time and the random source decide together whether the notice
    // is due; the window is built only if it is.
    if (NewerVersionNoticeDue(m_environment.ProgramPath, platform::Now(), *m_random)) {
        T_VanUjVerForm notice(m_dialogs, *m_parts.Opener, this);
        m_dialogs.execDialog(notice);
    }
}

void TMainForm::ShowTipAtStart()
{
    const bool before = m_settingsFile.ReadShowTip();
    m_tipDlg->SetShowAtStart(before);
    // This path differs from the menu command in passing Start instead of Normal, and in the
    // condition on the write below.
    m_tipDlg->Execute(TTipDlg::ExecuteMode::Start);
    // The start has told already that the folder takes nothing.
    if (!m_programFolderReadOnly) {
        WriteShowTipChange(before);
    }
}

// Takes the value the caller read before the window ran. With true read before and the window left
// at false, false is written; with true on both sides the file is not touched.
void TMainForm::WriteShowTipChange(bool before)
{
    // An unchanged value is not written: a start creates no settings file and leaves the one
    // there as it was.
    if (m_tipDlg->ShowAtStart() != before) {
        m_settingsFile.WriteShowTip(m_tipDlg->ShowAtStart());
    }
}

} // namespace app
