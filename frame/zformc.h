#pragma once

// The core's shared context, as the main window holds it: the shared objects
// of every subsystem, the person cursor, the tree selection, the logged-in
// user and the interfaces through which the core speaks to the user. Every
// subsystem reaches shared state through it and keeps no copy. Stored
// expressions name it `zFormc`.
//
// Each shared object is owned here and created by the start-up in its order
// (oOb, oFnd, oN, oU, Cl, oKal, wzPerson, oSm, Doo); a firm switch initialises
// the existing objects again. A member is null until its subsystem creates it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/record.h"

namespace kb::expr {
class Object;
}

namespace kb::platform {
class CredentialStore;
}

namespace kb::dbf {
class Database;
class FirmLock;
} // namespace kb::dbf

namespace kb::frame {

class Prompter;
class Shell;
class MultiFirm;
class ZPbl;
class RekN;
class RekU;
class InCls;
class ExpressionHost;
class ContributionProfile;

} // namespace kb::frame

namespace kb::calendar {
class Kalen;
class Fondove;
} // namespace kb::calendar

namespace kb::payroll {
class ObstSum;
}

namespace kb::frame {

class ZFormc {
public:
    // Both interfaces outlive the context (the main window or a test owns them).
    ZFormc(Prompter& prompter, Shell& shell);
    ~ZFormc();
    ZFormc(const ZFormc&) = delete;
    ZFormc& operator=(const ZFormc&) = delete;

    Prompter& prompter() const { return *m_prompter; }
    Shell& shell() const { return *m_shell; }

    // The current firm's folder (the process's notion of "the current folder":
    // every relative path of the firm resolves under it).
    std::filesystem::path firmFolder;

    // Shared objects, owned here (shared_ptr only so that this header needs
    // no subsystem header; nobody else keeps them).
    std::shared_ptr<MultiFirm> oPath;           // firm registry
    std::shared_ptr<ZPbl> oOb;                  // parameters of the firm and period
    std::shared_ptr<calendar::Fondove> oFnd;    // funds
    std::shared_ptr<RekN> oN;                   // accrual kinds
    std::shared_ptr<RekU> oU;                   // deduction kinds
    std::shared_ptr<InCls> Cl;                  // field descriptors
    std::shared_ptr<calendar::Kalen> oKal;      // the day map of a month
    std::shared_ptr<payroll::ObstSum> oSm;      // the person-month
    std::shared_ptr<ContributionProfile> Doo;   // the contribution profile (declarations implement it)

    // The person cursor: one row per employment; null until first built.
    std::unique_ptr<data::Cursor> wzPerson;
    // The row of wzPerson that expressions and pages read as "the current
    // person"; nothing when the cursor is empty or not positioned.
    std::optional<std::size_t> wzPersonRow;

    // The tree's selection: the personal number (empty when a unit is
    // selected) and the unit key without trailing blanks.
    std::string Egn;
    std::string Par;
    // The key of the unit node selected in the tree, a unit with sub-units
    // too (Par stays empty for one); empty when a person or nothing is selected.
    std::string SelUnit;

    std::string SortLica = "zpEgn"; // 'zpEgn', 'zkName', 'zkfamil' or 'zdkod'
    bool lActivRep = false;         // a report preview is open
    bool lChPage = true;            // verdict of the last page-switch guard
    bool VKom = false;              // the fifth page is on

    // The logged-in user and the rights flag (full rights: no banned codes).
    // UsrNbr is the user's number as stored in Usrs (its full width, since a
    // last character of code 255 marks a user who may work only under a
    // rights table); nothing until the first login of the run. UsrPass is
    // the stored password value of the user's row at login, never a typed
    // password. wrDosPot holds the user's banned function codes (Vob).
    std::optional<std::string> UsrNbr;
    std::string UsrIme;
    std::string UsrPass;
    bool FullDos = true;
    std::vector<std::string> wrDosPot;
    bool UsrRegOn = true; // the users button "Потребители" is enabled

    // The open modal dialog as expressions see it (zFormc.oVh); not owned.
    // A dialog puts itself here with a DialogSlot for as long as it is open.
    expr::Object* oVh = nullptr;

    // The evaluator of stored expressions with zFormc bound (see
    // frame/zformc_binding.h: expressions(zformc) makes it on first use).
    std::shared_ptr<ExpressionHost> expressions;

    // Where the firm's mail and document passwords are kept (the desktop's
    // store, or the encrypted file); not owned. Null: no passwords are kept.
    platform::CredentialStore* credentials = nullptr;

    // The open firm's database, opened shared, and the firm folder's lock,
    // held shared for the whole session (archive, restore, month closing
    // take it alone); null while no firm is open (frame/multi_firm.h).
    std::shared_ptr<dbf::Database> zdata;
    std::shared_ptr<dbf::FirmLock> firmLock;

private:
    Prompter* m_prompter; // not owned
    Shell* m_shell;       // not owned
};

// Lends a dialog to stored expressions as zFormc.oVh while it is open: the
// slot holds `dialog` from construction to destruction, exception or not, and
// then what it held before (a dialog opened from another gives the slot back
// to it).
class DialogSlot {
public:
    DialogSlot(ZFormc& zformc, expr::Object& dialog) : m_z(&zformc), m_previous(zformc.oVh)
    {
        zformc.oVh = &dialog;
    }
    ~DialogSlot() { m_z->oVh = m_previous; }
    DialogSlot(const DialogSlot&) = delete;
    DialogSlot& operator=(const DialogSlot&) = delete;

private:
    ZFormc* m_z;              // not owned
    expr::Object* m_previous; // not owned
};

} // namespace kb::frame
