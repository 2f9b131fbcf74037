#pragma once

// The inputs of the additional agreement (frmDpSpr, DPSPROSN.MEM) and of the
// civil contract with its statement, receipt and declaration (frmGrDog,
// GrDgMem.MEM).

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "personnel/contract_form.h"
#include "platform/date.h"

namespace kb::frame {
class ZFormc;
}

namespace kb::personnel {

inline constexpr const char* AgreementSettingsFile = "DPSPROSN.MEM";
inline constexpr const char* CivilContractFile = "GrDgMem.MEM";

struct AgreementOpening {
    std::filesystem::path firm;
    Date today;
    Date monthChange;              // column 9 of the month's '00*' line; empty without one
    Date firstOfMonth;             // the current month's first day
    std::vector<Date> notifications; // DataDpSp of the employment's rows of Uved62, in table order
    bool wordOutput = false;
};
AgreementOpening agreementOpening(const frame::ZFormc& z, bool wordOutput);

class AgreementForm {
public:
    explicit AgreementForm(const AgreementOpening& in);
    void confirm();
    Controls controls() const;

    Date Text1;        // document date
    std::string Text2; // basis
    Date Text3;        // agreement date
    std::string Text4; // condition
    Date Text6;        // delivery date
    Date Text7;        // retirement date
    int Combo1 = 0;    // variant entry
    std::string Combo1Text;
    bool lRet = false;

private:
    AgreementOpening m_in;
};

const std::vector<std::string>& termUnits(); // frmGrDog's Combo1

struct CivilContractOpening {
    std::filesystem::path firm;
    Date today;
    std::string number; // GrDogN
    Date date;          // GrDogD
    double amount = 0;  // GrDogLSm
    bool wordOutput = false;
};
CivilContractOpening civilContractOpening(const frame::ZFormc& z, bool wordOutput);

class CivilContractForm {
public:
    explicit CivilContractForm(const CivilContractOpening& in);
    bool stored() const; // GrDgMem.MEM exists ("Последен" enabled)
    // "Последен": the stored inputs.
    void last();
    // "Запис": stores every input.
    void store() const;
    // "Край": stores the inputs when nothing is stored yet.
    void confirm();
    Controls controls() const;

    bool Check1 = false, Check2 = false, Check5 = false;
    std::array<std::string, 20> Text; // Text[1] .. Text[19]: dates as dd.mm.yyyy
    std::array<std::string, 6> Edit;  // Edit[1] .. Edit[5]
    std::string Combo1;               // term unit
    std::string Combo2Text;           // variant
    bool lRet = false;

private:
    CivilContractOpening m_in;
};

} // namespace kb::personnel
