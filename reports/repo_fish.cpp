/*
 * Keeps the payslip print options consistent and carries the PDF settings between runs. The
 * constructor loads them from the firm folder, changed applies the dependencies after each tick,
 * and confirm writes the settings back and turns the page choice into a suffix of the layout name.
 * Until confirm succeeds, edits live only in the object.
 */
#include "reports/repo_fish.h"

#include "frame/prompter.h"
#include "platform/paths.h"
#include "platform/settings_file.h"
#include "platform/text.h"

namespace kb::reports {

namespace {

constexpr std::string_view SettingsName = "Fish_Repo_Set.MEM";

// An empty result stands for a blank setting as well as for a path that cannot be resolved. The
// constructor's directory test fails on it, so an unreachable drive is handled like a missing
// folder.
std::filesystem::path folderOf(const std::filesystem::path& firm, std::string_view stored)
{
    const std::string_view s = text::trim(stored);
    if (s.empty())
        return {};
    try {
        return paths::kindOf(s) == paths::PathKind::Relative ? paths::resolve(firm, s) : paths::resolve("/", s);
    } catch (const paths::PathError&) {
        return {}; // a drive letter or a share this system cannot reach
    }
}

} // namespace

RepoFish::RepoFish(const std::filesystem::path& firmFolder, std::string layout, frame::Prompter& prompter)
    : cRet(std::move(layout)), m_firm(firmFolder), m_prompter(prompter)
{
    const auto file = m_firm / SettingsName;
    if (!std::filesystem::exists(file)) {
        SettingsFile f;
        f.set("FSet_PdfPath", Scalar(std::string("PDF\\")));
        f.set("FSet_PdfFile", Scalar(std::string(DefaultPdfFile)));
        f.set("FSet_DelPdf", Scalar(true));
        std::error_code ec;
        std::filesystem::create_directories(folderOf(m_firm, "PDF\\"), ec);
        f.write(file);
    }
    // Read back even when just written, so the first use and later ones take the same path.
    const SettingsFile f = SettingsFile::read(file);
    PdfPath = f.text("FSet_PdfPath");
    PdfFile = f.text("FSet_PdfFile", DefaultPdfFile);
    DelPdfFl.checked = f.logical("FSet_DelPdf", true);
    if (!text::trim(PdfPath).empty() && !std::filesystem::is_directory(folderOf(m_firm, PdfPath))) {
        m_prompter.message("Липсва въведения път за създаване на PDF файлове. Изтривам го. Въведете коректен път.",
                           frame::Icon::Exclamation);
        // Clears the value in memory only; the file keeps the old folder until confirm.
        PdfPath.clear();
    }
}

// Boxes are told apart by address, so the argument must be a member of this object, not a copy.
void RepoFish::changed(FishBox& box)
{
    if (&box == &EvrNewPg) {
        if (EvrNewPg.checked)
            TooCols.checked = false;
        Envelop.enabled = EvrNewPg.checked;
        EvrNewFl.enabled = EvrNewPg.checked;
    } else if (&box == &TooCols) {
        if (TooCols.checked) {
            EvrNewPg.checked = false;
            // Passes the unticking on to the boxes that depend on EvrNewPg. The nested call finds
            // it unticked and leaves TooCols alone, so it goes no deeper.
            changed(EvrNewPg);
        }
    } else if (&box == &Envelop) {
        EnvelopL.enabled = Envelop.checked;
    } else if (&box == &EvrNewFl) {
        NewPath.enabled = EvrNewFl.checked;
        DelPdfFl.enabled = EvrNewFl.checked;
        EvrNewMl.enabled = EvrNewFl.checked;
    } else if (&box == &EvrNewMl) {
        // Unticking the mail keeps the folder and the deletion of a PDF run.
        NewPath.enabled = EvrNewMl.checked || EvrNewFl.checked;
        DelPdfFl.enabled = EvrNewMl.checked || EvrNewFl.checked;
        EmlInfo.enabled = EvrNewMl.checked;
    }
}

bool RepoFish::pdfPerPerson() const
{
    // EvrNewFl keeps its tick while disabled, hence the test of both states.
    return EvrNewPg.checked && EvrNewFl.checked && EvrNewFl.enabled;
}

std::filesystem::path RepoFish::pdfFolder() const
{
    return folderOf(m_firm, PdfPath);
}

bool RepoFish::confirm()
{
    // Stands before any change to cRet, so a retry after the message starts from the bare layout
    // name.
    if (EvrNewPg.checked && EvrNewFl.checked && text::trim(PdfPath).empty()) {
        m_prompter.message("Няма създадена папка в която да се записват PDF файловете! Отстранете проблема и опитайте "
                           "пак.",
                           frame::Icon::Information, "ВННИМАНИЕ!");
        return false;
    }
    if (EvrNewPg.checked)
        cRet += "Pg";
    if (TooCols.checked)
        cRet += "TC";
    SettingsFile f = SettingsFile::read(m_firm / SettingsName);
    f.set("FSet_PdfPath", Scalar(PdfPath));
    f.set("FSet_PdfFile", Scalar(PdfFile));
    f.set("FSet_DelPdf", Scalar(DelPdfFl.checked));
    f.write(m_firm / SettingsName);
    return true;
}

} // namespace kb::reports
