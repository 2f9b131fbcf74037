#pragma once

// The employment documents of the reports page (kinds 22 to 25 and 30):
// their dialogs and branches, and the word-processor output stage that
// makes the chosen kind's document and opens it.

#include <QWidget>

#include <functional>
#include <memory>

#include "report/word_engine.h"
#include "reports/print_preview.h"
#include "reports/word_output.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

class WordBranches {
public:
    // The context outlives this; `parent` is the dialogs' parent.
    WordBranches(frame::ZFormc& z, QWidget* parent);
    ~WordBranches();

    // Registers the branches and the output stage of Output::Document.
    void addTo(Dispatcher& d);

    report::WordEngine& engine() { return m_engine; }
    // The preview of the civil contractor's declaration, printed at once.
    void setPrintServices(std::function<PrintServices()> services) { m_services = std::move(services); }

private:
    std::string unitName() const;
    void keep(const ReportRun& r, const std::vector<std::pair<std::string, data::Value>>& controls,
              std::string variant, Date date);
    void output(ReportRun& r);

    frame::ZFormc& m_z;
    QWidget* m_parent;
    report::WordEngine m_engine;
    // The confirmed dialog's inputs, kept for the template (released after the output).
    std::unique_ptr<report::DocInputs> m_inputs;
    WordRequest m_request;
    std::function<PrintServices()> m_services;
};

} // namespace kb::reports::ui
