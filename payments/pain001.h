#pragma once

// The ISO 20022 customer credit transfer initiation, version
// pain.001.001.02, as the banks take it: UTF-8, one tag a line, two blanks
// of indentation per level below Document, lines ended by CR LF, element
// texts escaped. One group header, one payment information block with its
// debtor, and a transaction per credit transfer.

#include <string>
#include <vector>

namespace kb::payments {

struct Pain001Transfer {
    std::string instrId, endToEndId;
    double amount = 0; // written with two decimals
    std::string currency = "BGN";
    std::string chargeBearer = "DEBT";
    std::string bic;         // the creditor agent's BIC
    std::string name;        // the creditor's name, as it stands
    std::string iban;        // the creditor's IBAN
    std::string regulatory;  // RgltryRptg/RgltryDtls/Inf; none when empty
    std::string remittance;  // RmtInf/Ustrd
};

struct Pain001 {
    std::string msgId;
    std::string creDtTm; // yyyy-mm-ddThh:mm:ss
    std::string grouping = "MIXD";
    std::string initiator, taxId; // InitgPty and Dbtr: Nm and Id/OrgId/TaxIdNb
    std::string pmtInfId;
    std::string method = "TRF";
    std::string clearingChannel; // PmtTpInf/ClrChanl; none when empty
    std::string localInstrument; // PmtTpInf/LclInstrm/Prtry; none when empty
    std::string debtorName;      // Dbtr/Nm; the initiator when empty
    std::string executionDate;   // yyyy-mm-dd
    std::string debtorIban, debtorCurrency = "BGN", debtorBic;
    std::vector<Pain001Transfer> transfers;
};

// The message's UTF-8 bytes; NbOfTxs and CtrlSum are counted from the transfers.
std::string pain001Xml(const Pain001& m);

} // namespace kb::payments
