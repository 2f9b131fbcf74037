/*
 * Builds the text of one payment message in memory and returns it, writing nothing to disk. The
 * transfers are added up first, because the sum stands in the group header ahead of them; the
 * document is then appended to an XmlLines from top to bottom. The element order is that of the
 * message's schema, so lines can't be swapped freely. Opening and closing calls are paired by
 * hand, and the indentation is passed in blanks, two per level.
 */
#include "payments/pain001.h"

#include "payments/xml_lines.h"
#include "platform/number.h"
#include "platform/text.h"

namespace kb::payments {

namespace {

std::string amount(double v)
{
    return std::string(text::trim(formatFixed(v, 20, 2).value_or("0.00")));
}

// Opens the path of elements at `level`, writes the value in the innermost
// one and closes them again.
void nested(XmlLines& x, int level, const std::vector<std::string_view>& path, std::string_view value)
{
    // With level 3 and the path DbtrAgt, FinInstnId, BIC, the first two open at 6 and 8 blanks,
    // BIC is written at 10, and the closing tags follow at 8 and 6.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        x.open(2 * (level + static_cast<int>(i)), path[i]);
    x.element(2 * (level + static_cast<int>(path.size()) - 1), path.back(), value);
    // Runs backwards from the last but one name. The path must hold at least one name, as size() -
    // 1 would wrap around on an empty one.
    for (std::size_t i = path.size() - 1; i-- > 0;)
        x.close(2 * (level + static_cast<int>(i)), path[i]);
}

void party(XmlLines& x, int level, std::string_view tag, const Pain001& m)
{
    x.open(2 * level, tag);
    // The debtor's own name applies to Dbtr alone; InitgPty takes the initiator even when a debtor
    // name is given.
    const bool debtor = tag == "Dbtr" && !m.debtorName.empty();
    x.element(2 * (level + 1), "Nm", text::trim(debtor ? m.debtorName : m.initiator));
    nested(x, level + 1, {"Id", "OrgId", "TaxIdNb"}, text::trim(m.taxId));
    x.close(2 * level, tag);
}

} // namespace

std::string pain001Xml(const Pain001& m)
{
    double total = 0;
    for (const Pain001Transfer& t : m.transfers)
        total += t.amount;
    XmlLines x;
    x.raw(0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // The attributes go in with the opening tag, while the closing call gets the bare name.
    x.open(0, "Document xmlns=\"urn:iso:std:iso:20022:tech:xsd:pain.001.001.02\" "
              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"");
    x.open(2, "pain.001.001.02");
    x.open(4, "GrpHdr");
    x.element(6, "MsgId", m.msgId);
    x.element(6, "CreDtTm", m.creDtTm);
    x.element(6, "NbOfTxs", std::to_string(m.transfers.size()));
    x.element(6, "CtrlSum", amount(total));
    x.element(6, "Grpg", m.grouping);
    party(x, 3, "InitgPty", m);
    x.close(4, "GrpHdr");
    x.open(4, "PmtInf");
    x.element(6, "PmtInfId", m.pmtInfId);
    x.element(6, "PmtMtd", m.method);
    if (!m.clearingChannel.empty())
        nested(x, 3, {"PmtTpInf", "ClrChanl"}, m.clearingChannel);
    if (!m.localInstrument.empty())
        nested(x, 3, {"PmtTpInf", "LclInstrm", "Prtry"}, m.localInstrument);
    x.element(6, "ReqdExctnDt", m.executionDate);
    party(x, 3, "Dbtr", m);
    x.open(6, "DbtrAcct");
    nested(x, 4, {"Id", "IBAN"}, text::trim(m.debtorIban));
    x.element(8, "Ccy", m.debtorCurrency);
    x.close(6, "DbtrAcct");
    nested(x, 3, {"DbtrAgt", "FinInstnId", "BIC"}, text::trim(m.debtorBic));
    for (const Pain001Transfer& t : m.transfers) {
        x.open(6, "CdtTrfTxInf");
        x.open(8, "PmtId");
        x.element(10, "InstrId", t.instrId);
        x.element(10, "EndToEndId", t.endToEndId);
        x.close(8, "PmtId");
        x.open(8, "Amt");
        // Written raw because of the Ccy attribute, so the currency has to be escaped here.
        x.raw(10, "<InstdAmt Ccy=\"" + xmlEscape(t.currency) + "\">" + amount(t.amount) + "</InstdAmt>");
        x.close(8, "Amt");
        x.element(8, "ChrgBr", t.chargeBearer);
        nested(x, 4, {"CdtrAgt", "FinInstnId", "BIC"}, t.bic);
        nested(x, 4, {"Cdtr", "Nm"}, t.name);
        nested(x, 4, {"CdtrAcct", "Id", "IBAN"}, text::trim(t.iban));
        if (!t.regulatory.empty())
            nested(x, 4, {"RgltryRptg", "RgltryDtls", "Inf"}, t.regulatory);
        nested(x, 4, {"RmtInf", "Ustrd"}, t.remittance);
        x.close(6, "CdtTrfTxInf");
    }
    x.close(4, "PmtInf");
    x.close(2, "pain.001.001.02");
    x.close(0, "Document");
    return x.text();
}

} // namespace kb::payments
