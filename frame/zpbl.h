#pragma once

// The firm and period parameters, loaded from the one row of zCnfg and from
// zTablicy, zKateg and zDlagnos, held by the context as oOb. Every subsystem
// reads the public members; only the writers named in their comments change
// them between two Init()s.
//
// Init() loads everything again: at start-up, on every firm switch and after
// every save of the firm data. A load either completes or leaves the object
// as it was (a failing read of a required table throws before anything here
// changes).
//
// The firm's mail password (PassMl) comes from the context's credential store,
// keyed by firmPasswordKey(); an older zCnfg row holding 'address:password'
// in c_eMail is moved there at the first load and the column keeps the
// address alone.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/expr/environment.h"
#include "data/record.h"
#include "frame/keyed_formulas.h"
#include "frame/packed_code.h"
#include "frame/tracked.h"
#include "platform/date.h"

namespace kb::expr {
class Evaluator;
}

namespace kb::frame {

class ZFormc;

// The credential-store key of a firm's mail and document password: the firm
// folder's absolute, normalised path ("firm-mail:/srv/kb/Firma1").
std::string firmPasswordKey(const std::filesystem::path& firmFolder);

// The local date and time, as the load and the file-name templates read them.
struct LocalMoment {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalMoment localNow();

class ZPbl {
public:
    // The context outlives the object (it owns it as oOb).
    explicit ZPbl(ZFormc& zformc);

    // Loads (again) from the context's firm folder. Warnings go to the
    // context's Prompter. Throws kb::dbf::DbfError when zCnfg, zTablicy,
    // zKateg or zDlagnos cannot be read; the object is then unchanged.
    void Init();
    // The notices list crRtd read again (after a notice was stored).
    void reloadRtd() { loadRtd(); }

    // What the load and StrModi take as now; tests fix it.
    void setClock(std::function<LocalMoment()> clock) { m_clock = std::move(clock); }

    // --- Period -----------------------------------------------------------
    int CurGod = 2000;  // current year; the gross-from-net dialog sets another year for one TablM call
    int CurMes = 1;     // current month 1-12
    int BrDni = 31;     // days of the current month
    Date BegDat, EndDat; // first and last day of the current month
    Date BegGod, EndGod; // 1 January and 31 December of CurGod
    int DniGod = 366;
    std::array<std::string, 12> Mesec{};
    int MesAvans = 0;   // months (0 or 1) from the current month to the advance month, as stored
    int MesAvs = 1;     // month of the advance payroll
    int GodAvs = 2000;
    Date BegAvs, EndAvs; // EndAvs: the advance check box recomputes it

    // --- Firm (texts trimmed) ---------------------------------------------
    std::string FirmNm, FirmGr, TpNoi, FirmAdr;
    std::string Boss, VidBos, Schety, VidCh;
    std::string Bulstat, DanNom, DanSl, DanTDD, DanSka;
    std::string Id_Rab; // the agency-program check box sets '-1' before 2009
    std::string PostKod, Telefon;
    std::string eMail;       // the address, without any password
    std::string PassMl;      // the firm's document password; never shown, logged or reachable from expressions
    std::string eMail_Pass;  // eMail, then ':' and PassMl when there is one

    // --- Amounts, rates and counters --------------------------------------
    double MinZapl = 0;
    int DefOtp = 0;
    double GlDete = 0;
    double ZoMin = 0, ZoMax = 0;
    double NostChas = 0;
    double PrKlas = 0;
    double PrTzPb = 0;
    int MmBrRab = 0;
    double PlosDan = 0, PlosDanG = 0; // flat income-tax rates, monthly and annual, as fractions
    double PrUchF = 0;   // the contribution profile may replace it
    double Telk = 660;
    long long GrDog = 0, GrSka = 0; // the pay-sheet save raises them
    int PrnUMP = 0, PrnTD = 0, AutoMl = 0;

    // --- Flags ------------------------------------------------------------
    bool Prik = false;      // archived; every save of person, pay-sheet, calendar or firm data clears it
    bool Upd_Otp = false;
    bool lPlosDan = false;
    bool Iban = false;      // the contribution profile may also set it
    bool ObObPar = false;
    bool E15 = false;
    bool lNoiXml = false;
    bool lBudjet = false;
    bool Is_W = false;
    bool Is_Ex = false;

    // --- Folders ------------------------------------------------------------
    std::string NoiDir;    // the agency-program check boxes set it
    std::string TdDir;
    std::string NoiPath;   // set at activation by the benefit subsystem
    std::string Is_Dorsek;
    std::string Is_Gorva;  // the booking transfer may replace it

    // --- Keyed formulas and scales ----------------------------------------
    // Tracked: the key index and the computation's code lists keep the
    // generation they read.
    Tracked<std::string> aTablK; // keys of zTablicy, in stored order
    Tracked<std::string> aTablF; // formulas without trailing blanks
    TrackedText AllNoi, AllOsg, AllDod;
    int BrNoiDn = 0;
    std::vector<TaxBand> DodM; // the monthly scale (the tax-scale buttons replace it)
    int DodGrM = 0;
    std::vector<TaxBand> DodG; // the annual scale
    int DodGrG = 0;
    double NeobMes = 0, NeobGod = 0;
    std::array<double, 9> Prag{}; // minimum insurable income of staff categories 1-9

    // --- Cursors made by the load -----------------------------------------
    data::Cursor crCnfg;   // the zCnfg row as of the load (one row)
    data::Cursor crBulNok; // Nok1, Nok2: the activity list of NoiDir
    data::Cursor wlDlag;   // zDlagnos ordered by zdKod
    data::Cursor crRtd;    // the employment-contract notices known to the program

    // --- Keyed formulas, income tax and file-name templates ----------------

    // The formula of the first row with the key, without trailing blanks;
    // empty when no row has it.
    std::string TablS(std::string_view key) const;
    // The index in aTablK of the first key that is `key` without trailing
    // blanks; npos when there is none.
    std::size_t tableKey(std::string_view key) const;

    // The key's formula evaluated. Without an environment: with the context's
    // names bound (zFormc, wzPerson). Throws expr::EvalError naming the key
    // when no row has it, as for any failing evaluation.
    expr::Value TablM(std::string_view key) const;
    expr::Value TablM(std::string_view key, expr::Evaluator& evaluator, const expr::Environment& env) const;

    // Monthly and annual income tax of a taxable amount (flat rate, rounded
    // to 2 decimals, in its era; otherwise by the scale, not rounded). An
    // amount above the last bound is taxed by the last band. Throws
    // TaxScaleError when the scale needed has no band.
    double IDodM(double amount) const;
    double IDodG(double amount) const;

    // The first row (from 1) whose entry in the column equals the value
    // exactly; the row count + 1 when none does.
    static int ScanLst(const ListRows& rows, std::string_view value, int column);

    // The template with its placeholders replaced (see keyed_formulas.h);
    // "#EGN(" is evaluated with `row` as the row of bare names. Every
    // inserted value is cleaned for a file name.
    std::string StrModi(std::string_view pattern, std::string_view prefix = {},
                        const expr::FieldSource* row = nullptr) const;
    // The same with the caller's evaluation of the "#EGN(" expression (a
    // stored text's own environment).
    std::string StrModi(std::string_view pattern, std::string_view prefix,
                        const std::function<expr::Value(const std::string& expression)>& evaluate) const;
    // The same, as a file inside `folder`; paths::PathError when the result
    // would lie outside it.
    std::filesystem::path StrModiPath(const std::filesystem::path& folder, std::string_view pattern,
                                      std::string_view prefix = {}, const expr::FieldSource* row = nullptr) const;

    ZFormc& zformc() const { return *m_zformc; }
    LocalMoment now() const { return m_clock ? m_clock() : localNow(); }

private:
    void load();
    void loadPeriod(const data::Record& cnfg);
    void loadFirm(const data::Record& cnfg);
    void loadMail(const data::Record& cnfg);
    void loadNoiDir();
    void loadRtd();
    void loadKeyedFormulas();
    void loadSiblings();

    // The first row of each key of up to MaxIndexedKey characters, trailing
    // blanks aside, in an open-addressed table of the key packed into an
    // integer (its length in the top byte; 0 marks a free slot). Built for
    // one generation of the tracked keys and their object; at the first
    // lookup after any change the keys are compared with the ones it was
    // built from, and it is built again when they differ. Longer keys are
    // looked for in order.
    struct KeyIndex {
        std::uint64_t generation = 0;
        const void* keys = nullptr;
        std::vector<std::string> built; // the keys it was built from
        std::vector<std::pair<std::uint64_t, std::size_t>> table;
        std::size_t mask = 0;
        std::size_t blank = std::string::npos; // the first key of blanks only
    };
    static constexpr std::size_t MaxIndexedKey = MaxPackedCode;
    const KeyIndex& keyIndex() const;
    std::size_t scanKey(std::string_view trimmedKey) const;

    ZFormc* m_zformc; // not owned
    std::function<LocalMoment()> m_clock;
    mutable KeyIndex m_keyIndex;
};

} // namespace kb::frame
