#pragma once

// The tax certificate (kind 4), the payment-item lists (kinds 9, 10) and the
// leave lists (kind 12) of the reports page: their dialogs and branches.

#include <memory>

class QWidget;

namespace kb::frame {
class ZFormc;
}

namespace kb::reports {
class Dispatcher;
}

namespace kb::reports::ui {

class YearDialog;

// Registers kinds 4, 9, 10 and 12. The year dialog of a certificate stays
// open for the word-processor output (`yearDialog()`), until `release()`.
class ListBranches {
public:
    ListBranches(frame::ZFormc& z, QWidget* parent);
    ~ListBranches();
    void addTo(Dispatcher& dispatcher);
    YearDialog* yearDialog() const { return m_year.get(); }
    void release();

private:
    frame::ZFormc& m_z;
    QWidget* m_parent;
    std::unique_ptr<YearDialog> m_year;
};

} // namespace kb::reports::ui
