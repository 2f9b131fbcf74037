#pragma once

// The payslip print options (repo_fish): the page arrangement, envelope
// printing, one PDF per person with deletion of old files and direct mail,
// the unit and employer-contribution options. The boxes depend on each
// other by the rules below; the PDF folder, the file-name template and the
// deletion option live in Fish_Repo_Set.MEM of the firm folder.

#include <filesystem>
#include <string>

namespace kb::frame {
class Prompter;
}

namespace kb::reports {

inline constexpr std::string_view DefaultPdfFile = "#KEY(zpParent+zpEgn+zpVidOsig)#EGN(zpEgn)_#GD_#MC_A";

struct FishBox {
    bool checked = false;
    bool enabled = false;
};

class RepoFish {
public:
    // Reads (and on first use makes) the settings file of the firm folder;
    // a stored folder that no longer exists is dropped with its message.
    RepoFish(const std::filesystem::path& firmFolder, std::string layout, frame::Prompter& prompter);

    FishBox EvrNewPg{false, true};
    FishBox Envelop, EnvelopL;
    FishBox TooCols{false, true};
    FishBox EvrNewFl;
    FishBox NewPath; // the folder button
    FishBox DelPdfFl;
    FishBox EvrNewMl;
    FishBox EmlInfo;
    FishBox PrnZveno{false, true};
    FishBox PrnOsgRab{false, true};
    std::string PdfPath; // as stored: relative to the firm folder or absolute
    std::string PdfFile;
    std::string cRet;

    // The user changed a box (its new state already set); the rules follow.
    void changed(FishBox& box);
    void setPdfPath(std::string folder) { PdfPath = std::move(folder); }

    // "Край": false (message shown, the dialog stays) when a PDF run has no
    // folder; otherwise the layout name and the settings file.
    bool confirm();
    // "Отказ".
    void cancel() { cRet.clear(); }

    // One PDF per person is made only with both boxes ticked (and enabled).
    bool pdfPerPerson() const;
    // The PDF folder as an absolute path.
    std::filesystem::path pdfFolder() const;

private:
    std::filesystem::path m_firm;
    frame::Prompter& m_prompter;
};

} // namespace kb::reports
