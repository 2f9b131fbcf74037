// SumA: the computation of the loaded person-month, one pass over the lines
// in their order with no iteration. The letters of the steps follow the order
// of the pass: A preparation, B the accrual lines, C day groups and taxable
// accruals, D managers and civil contracts, E the ceiling, F the separately
// insured accrual, G the floor and the insured-kind rules, H the advance,
// I the deduction lines, J closing.
//
// Rounding is half away from zero, only where a step says so; a quotient
// whose divisor is 0 counts as 0.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "calendar/calendar_store.h"
#include "calendar/fondove.h"
#include "calendar/kalen.h"
#include "calendar/statutory_rules.h"
#include "data/expr/eval_error.h"
#include "frame/in_cls.h"
#include "frame/kinds.h"
#include "frame/zformc.h"
#include "frame/zformc_binding.h"
#include "frame/zpbl.h"
#include "payroll/context_access.h"
#include "payroll/messages.h"
#include "payroll/obst_sum.h"
#include "payroll/pass_lists.h"
#include "payroll/table_cache.h"
#include "platform/number.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kb::payroll {

using namespace Internal;

namespace {

double quot(double a, double b)
{
    return b == 0 ? 0.0 : a / b;
}

double r2(double v)
{
    return roundHalfAway(v, 2);
}

// Both ends belong to the period. An empty date in any place gives false, so a period without an
// end holds no day.
bool within(const Date& d, const Date& from, const Date& to)
{
    return !d.isEmpty() && !from.isEmpty() && !to.isEmpty() && from <= d && d <= to;
}

bool among(std::string_view code, std::initializer_list<std::string_view> codes)
{
    for (std::string_view c : codes)
        if (sameCode(code, c))
            return true;
    return false;
}

// Null becomes an empty text here instead of going through the display form.
std::string asText(const data::Value& v)
{
    if (v.isText())
        return v.asText();
    if (v.isNull())
        return {};
    return v.toDisplay();
}

// A standard kind as one number, so that the pass tells kinds apart without
// comparing texts.
constexpr std::uint32_t code3(std::string_view c)
{
    // The first character takes the highest byte, so "001" becomes 0x303031. Anything shorter than
    // 3 characters gives 0, characters after the third are ignored, and blanks count: " 95" is a
    // kind of its own.
    return c.size() < 3 ? 0
                        : (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 16) |
                              (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(c[2]));
}

// A failing formula or field expression stops the pass.
struct PassStopped {
    // The finished text for the user, which run stores in m_computeFailure and reports.
    std::string message;
};

} // namespace

// One pass over one person-month, writing its results straight into the ObstSum it is given. Its
// own fields hold the person's values and what one step leaves for a later one: sickPay goes from
// B to C and E, reached from E to G. Each step builds on sums of the steps before it, so their
// order is part of the computation.
class SumAPass {
public:
    // Members are initialised in the order of their declaration at the end of the class. s and z
    // must therefore stay declared before the references taken from them, and ob before lists.
    explicit SumAPass(ObstSum& month)
        : s(month)
        , z(*month.m_z)
        , ob(params(z))
        , kn(accrualKinds(z))
        , ku(deductionKinds(z))
        , cl(descriptors(z))
        , kal(dayMap(z))
        , fnd(funds(z))
        , lists(s.m_lists->of(ob))
        , host(frame::expressions(z))
    {
    }

    void run()
    {
        const data::Record* r = personRow(z);
        // The advance amount is read by SumD and kept like the other loaded
        // values: the advance run's base-pay formula reads it.
        const double onlAvs = s.OnlAvs;
        // Clears the results of the previous computation; OnlAvs has to be put back after it, not
        // before.
        s.Init();
        s.OnlAvs = onlAvs;
        // An old failure or a variable left by another person's formulas must not reach this pass.
        s.m_computeFailure.clear();
        s.m_vars.clear();
        // Without a current person the month stays cleared, but listeners are still told, so that
        // they do not go on showing old values.
        if (!r) {
            s.notify(MonthChange::Computed);
            return;
        }
        row = r;
        // All formulas of the pass share this environment over m_vars, so a variable set by one
        // line can be read by a later one.
        env = host.environment(&s.m_vars);
        year = ob.CurGod;
        readPerson();
        try {
            prepare();
            accruals();
            dayGroups();
            civilContracts();
            ceiling();
            separatelyInsured();
            floorAndKinds();
            advance();
            deductions();
            closing();
        } catch (const PassStopped& stop) {
            // Whatever the finished steps have written stays in the month; a non-empty
            // m_computeFailure is the sign that the results are incomplete.
            s.m_computeFailure = stop.message;
            s.reportFailure(stop.message);
        } catch (const std::exception& e) {
            // A table that cannot be read, a tax scale without bands: the
            // month is not computed, and says why.
            s.m_computeFailure = msgMonthNotComputed(e.what());
            s.reportFailure(s.m_computeFailure);
        }
        // Also reached after a failure, so listeners refresh in both cases.
        s.notify(MonthChange::Computed);
    }

private:
    // --- the person -----------------------------------------------------

    void readPerson()
    {
        vidOsig = text(*row, "zpVidOsig");
        osnZap = num(*row, "zpOsnZap");
        rabVrem = num(*row, "zpRabVrem");
        dChas = num(*row, "zdChas");
        post = date(*row, "zpDataPost");
        nap = date(*row, "zpDataNap");
        kateg = text(*row, "zpKateg");
        dlag = text(*row, "zpDlag");
        trNoi = logical(*row, "zpTrNoi");
        calKind = text(*row, "zpKod_Kal");
        spec2 = text(*row, "zkSpec2");
        // Whole service in months: 2 years and 3 months give 27. dayGroups compares it with 6.
        serviceMonths = num(*row, "zpStag_G") * 12 + num(*row, "zpStag_M");
    }

    bool kindIs(std::initializer_list<std::string_view> codes) const { return among(vidOsig, codes); }

    // --- evaluation -----------------------------------------------------

    data::Value evaluate(const std::string& textIn, std::string_view code, std::string_view name)
    {
        // Any failure becomes PassStopped with the line's code, the kind's name and the formula
        // text, so that the message points to the formula that failed.
        try {
            return host.evaluator().evaluate(textIn, env);
        } catch (const expr::EvalError& e) {
            throw PassStopped{msgFormulaFailed(code, name, textIn, e.what())};
        } catch (const std::exception& e) {
            throw PassStopped{msgFormulaFailed(code, name, textIn, e.what())};
        }
    }

    // The same through the formula compiled for entry i of a list.
    data::Value evaluate(PassFormulas::List list, const frame::Tracked<std::string>& texts, std::size_t i,
                         std::string_view code, std::string_view name)
    {
        const std::string& textIn = texts[i];
        const PassFormulas::Compiled& c = s.m_lists->formulas.get(list, texts, i, host.evaluator());
        // A compile error is kept with the cached entry and stops the pass only when a line really
        // needs that formula.
        if (!c.error.empty())
            throw PassStopped{msgFormulaFailed(code, name, textIn, c.error)};
        // No error and no compiled form: the text itself is evaluated.
        if (c.formula.empty())
            return evaluate(textIn, code, name);
        try {
            return host.evaluator().evaluate(c.formula, env);
        } catch (const std::exception& e) {
            throw PassStopped{msgFormulaFailed(code, name, textIn, e.what())};
        }
    }

    // An amount must be a number. A text or null result stops the pass, whereas baseText accepts a
    // value of any type and stores it as text.
    double amountOf(PassFormulas::List list, const frame::Tracked<std::string>& formulas, std::size_t i,
                    std::string_view code, std::string_view name)
    {
        const data::Value v = evaluate(list, formulas, i, code, name);
        const std::string& formula = formulas[i];
        if (v.isNumber())
            return v.asNumber();
        throw PassStopped{msgFormulaFailed(code, name, formula,
                                           "Формулата дава " + std::string(data::typeName(v.type())) +
                                               " вместо число.")};
    }

    // Step B1 / I1: computed fields get their expression's value; every
    // stored or computed field's value goes to its target.
    void fields(Line& line, const std::string& vhd, std::string_view name)
    {
        // The list is a run of 3-character descriptor codes, so "A01B02" names two fields, at
        // positions 0 and 3. Trailing blanks are cut first, and a blank group in between is
        // skipped.
        const std::string_view codes = text::trimRight(vhd);
        for (std::size_t at = 0; at < codes.size(); at += 3) {
            const std::string_view f = codes.substr(at, 3);
            if (text::trim(f).empty())
                continue;
            const int d = s.m_indexes->descriptors.find(cl.Kod, f);
            if (d <= 0)
                throw PassStopped{msgNoDescriptor(line.code(), f)};
            const auto i = static_cast<std::size_t>(d - 1);
            const bool computed = cl.computed(i);
            if (!computed && !cl.stored(i))
                continue;
            // The descriptor says in which column of the line its value lives. A column outside
            // the field range is treated like a missing descriptor, before anything is written to
            // the line.
            const int column = cl.aKIt[i];
            if (column < FirstFieldColumn || column > LastFieldColumn)
                throw PassStopped{msgNoDescriptor(line.code(), f)};
            // The computed value goes into the line first, because the assignment below takes it
            // from there.
            if (computed)
                line(column) = evaluate(PassFormulas::FieldValue, cl.Cin, i, line.code(), name);
            // Obj is the place where formulas find the value by name, so it must be assigned
            // before the line's amount formula runs.
            if (!cl.Obj[i].empty()) {
                const PassFormulas::Compiled& target =
                    s.m_lists->formulas.get(PassFormulas::FieldTarget, cl.Obj, i, host.evaluator());
                if (!target.error.empty())
                    throw PassStopped{msgFormulaFailed(line.code(), name, cl.Obj[i], target.error)};
                try {
                    if (target.formula.empty())
                        host.evaluator().assign(cl.Obj[i], line(column), env);
                    else
                        host.evaluator().assign(target.formula, line(column), env);
                } catch (const std::exception& e) {
                    throw PassStopped{msgFormulaFailed(line.code(), name, cl.Obj[i], e.what())};
                }
            }
        }
    }

    void baseText(Line& line, PassFormulas::List list, const frame::Tracked<std::string>& bases, std::size_t i,
                  std::string_view name)
    {
        // A kind without a base formula gets an empty text, so that no base from an earlier
        // computation stays in column 3.
        if (text::trim(bases[i]).empty()) {
            line(3) = data::Value(std::string());
            return;
        }
        line(3) = data::Value(asText(evaluate(list, bases, i, line.code(), name)));
    }

    void addFund(char side, const std::string& fund, double amount)
    {
        // The side goes in front of the fund: accruals of fund "01" are kept under "001", the key
        // that dayGroups later reads with RetSUM.
        std::string key(1, side);
        key += fund;
        if (const auto i = fnd.indexOf(key))
            fnd.fndS[*i] += amount; // NatrSUM, without looking the key up again
        // A kind whose fund has no row keeps its amount in the totals; its fund
        // sum has nowhere to go.
    }

    double group(const std::vector<double>& a, int j) const
    {
        // Group numbers start at 1, and a group beyond the array reads as 0.
        return j >= 1 && static_cast<std::size_t>(j) <= a.size() ? a[static_cast<std::size_t>(j - 1)] : 0.0;
    }
    // There is no range check here: the caller must keep j between 1 and the size of the array.
    double& groupRef(std::vector<double>& a, int j) { return a[static_cast<std::size_t>(j - 1)]; }

    // --- A. Preparation -------------------------------------------------

    void prepare()
    {
        // The day map for the employment, with each absence line's days.
        std::vector<calendar::AccrualLine> absences;
        // Every accrual line is handed over, absence or not, with its days from column 8 and its
        // dates from columns 9 and 10.
        absences.reserve(s.Akn.size());
        for (const Line& l : s.Akn)
            absences.push_back({l.code(), l.number(8), l.date(9), l.date(10)});
        DayMapKinds kinds(kn, s.m_indexes->accruals, &s.m_indexes->dayMapKinds);
        // Must come before the counts below, which read the day map that is filled here.
        kal.FillLKal(post, nap, absences, kinds);

        s.OtrabDni = kal.BrVidD("001");
        // The sick-pay base starts with the worked days; accruals adds the days of paid absences
        // to it.
        s.BazaBolD = s.OtrabDni;
        // The daily rate keeps 8 decimals so that little is lost when it is multiplied again: 2000
        // over 21 days is 95.23809524.
        s.Stavka = s.RabDni == 0 ? 0 : roundHalfAway(osnZap / s.RabDni, 8);
        s.StavMin = s.RabDni == 0 ? 0 : roundHalfAway(ob.MinZapl / s.RabDni, 8);

        // Summed working time paid by days.
        if (kindIs({"01", "02", "03", "04", "11"}) && !storedBasePay()) {
            if (kal.BrVidD("00#") > 0) {
                s.V11_Po_Dni = true;
            } else {
                // Without '00#' days, 1 to 5 leave days of the two kinds together also switch to
                // pay by days, provided that rabVrem is above 2. With 6 leave days the switch
                // stays off.
                const int leave = kal.BrVidD("020") + kal.BrVidD("025");
                s.V11_Po_Dni = leave >= 1 && leave <= 5 && rabVrem > 2;
            }
        }
        if (s.V11_Po_Dni) {
            // The '001' days are dealt with first, so that the second swap brings in the '00#'
            // days on their own. The worked days, the sick-pay days and the rate are then taken
            // again from the changed map.
            kal.SwapDniL("001", "000");
            kal.SwapDniL("00#", "001");
            s.OtrabDni = kal.BrVidD("001");
            s.BazaBolD = s.OtrabDni;
            // In this mode the base pay is divided by 5 and not by the month's working days: 500
            // gives a rate of 100.
            s.Stavka = s.RabDni == 0 ? 0 : roundHalfAway(osnZap / 5, 8);
        }

        s.Uchitel = s.isTeacher();
        // Starts from the days already in BolDoo; accruals adds the days of this month's sick
        // lines.
        s.BolOtrab = s.BolDoo;
        sickPay = 0;
        threshold();
        // addFund only adds, so the person sums must be empty before the first line.
        fnd.NulSUM();
    }

    // The month holds an accrual of own code '001': its lines, which after a
    // load are the stored ones and after an edit what is about to be stored.
    // The advance run's lines are made up, so there the stored codes decide.
    bool storedBasePay() const
    {
        if (!s.SprAvans)
            return std::any_of(s.Akn.begin(), s.Akn.end(), [](const Line& l) { return l.code() == "001"; });
        const std::string codes = text(*row, "VhodPera");
        const int n = static_cast<int>(num(*row, "Broj_N"));
        // VhodPera holds Broj_N codes of 3 characters side by side, so code k starts at 3k.
        for (int k = 0; k < n; ++k)
            if (text::substr(codes, static_cast<std::size_t>(3 * k), 3) == "001")
                return true;
        return false;
    }

    // Sets OMin, the floor that steps F and G compare the insurable income with. The category
    // gives a first value from Prag; after 2010 the position tables may replace it. When a table
    // or a row is missing, the first value stays. The four kinds listed first keep 0.
    void threshold()
    {
        s.OMin = 0;
        s.Id_Dlg.clear();
        if (kindIs({"14", "28", "12", "90"}))
            return;
        // Only a category from 1 to 9 written in at most 2 characters counts; a longer text is
        // refused even when its number is in range.
        const int k = static_cast<int>(valNumber(kateg));
        if (k >= 1 && k <= 9 && text::trim(kateg).size() <= 2)
            s.OMin = ob.Prag[static_cast<std::size_t>(k - 1)];
        if (year <= 2010)
            return;
        const auto* dlg = s.m_tables->rows(z.firmFolder, "DLG_PRAG");
        if (!dlg)
            return;
        // Both codes are padded to 8 characters, so trailing blanks make no difference.
        const std::string position = text::padRight(dlag, 8);
        for (const data::Record& d : *dlg) {
            if (!sameCode(text::trim(text(d, "god")), std::to_string(year)) ||
                text::padRight(text(d, "dlg"), 8) != position)
                continue;
            const double pornom = num(d, "pornom");
            // The threshold table is read from a folder next to the firm's own, not from the
            // firm's data.
            const std::filesystem::path templates = paths::resolve(z.firmFolder, "..\\Empty\\NewData\\");
            const auto* prag = s.m_tables->rows(templates, "Prag" + std::to_string(year));
            if (!prag)
                return;
            for (const data::Record& p : *prag) {
                if (num(p, "pnom") != pornom)
                    continue;
                // The first character of the position code picks the column: a position starting
                // with 2 reads Prag2. When it is not a digit from 1 to 9, OMin and Id_Dlg stay as
                // they are.
                const std::string digit = text::left(dlag, 1);
                if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') {
                    static const char* const columns[] = {"Prag1", "Prag2", "Prag3", "Prag4", "Prag5",
                                                          "Prag6", "Prag7", "Prag8", "Prag9"};
                    s.OMin = num(p, columns[digit[0] - '1']);
                    s.Id_Dlg = std::to_string(static_cast<long long>(num(p, "pnom")));
                }
                return;
            }
            // The first row for the year and the position ends the search, even when it leads to
            // no threshold.
            return;
        }
    }

    // --- B. The accrual lines -------------------------------------------

    void accruals()
    {
        // Each line goes through its fields, its amount formula and then the totals its kind
        // belongs to. A formula can read what earlier lines have added, as ChkBolRab does with
        // BazaBol, so the order of the lines affects the result.
        const Date monthBegin = kal.BegDate;
        const Date monthEnd = kal.EndDate;
        for (Line& line : s.Akn) {
            const int ki = s.accrualKind(line.code());
            // An unknown kind stops the whole pass, since leaving the line out would give totals
            // that look complete.
            if (ki <= 0)
                throw PassStopped{msgNoKind(false, line.code())};
            const auto i = static_cast<std::size_t>(ki - 1);
            const std::string& vid = kn.Vid[i];
            const std::uint32_t v = code3(vid);
            const std::string& name = kn.Ime[i];

            fields(line, kn.Vhd[i], name);

            // Checked after the fields, which can set OtDate, and before the amount, so that this
            // line and those below it use the mixed rate.
            if (v == code3("00*") && within(s.OtDate, monthBegin, monthEnd))
                midMonthChange();

            const double amount = amountOf(PassFormulas::AccrualAmount, kn.Mak, i, line.code(), name);
            line(AmountColumn) = data::Value(amount);
            line(4) = data::Value(amountText(s, amount));
            baseText(line, PassFormulas::AccrualBase, kn.Cbz, i, name);

            const bool absence = kn.Ots[i];
            const double days = line.number(8);
            // Sick lines charged to fund 01 are paid by the employer. dayGroups takes their amount
            // out of group 1 again, and from 2007 the health base gets it back.
            if (absence && kn.Bol[i] && sameCode(kn.Fnd[i], "01")) {
                s.BolOtrab += days;
                sickPay += amount;
            }
            const std::uint32_t in = lists.in(vid);
            // Only absences add days here, because the worked days are in BazaBolD from the start.
            if (year >= 2007 && (in & PassLists::InBR)) {
                s.BazaBol += amount;
                if (absence)
                    s.BazaBolD += days;
            }
            if (kn.Oz[i])
                s.OsnZap += amount;
            if (kn.Obl[i])
                s.Ob += amount;
            // The total, the fund sum and AbsSum take every line, whatever its flags.
            s.NachisSt += amount;
            addFund('0', kn.Fnd[i], amount);
            // Absolute values cannot cancel out: lines of 100 and -100 leave NachisSt at 0 but
            // AbsSum at 200.
            s.AbsSum += std::fabs(amount);

            if (in & PassLists::InAllNoi) {
                const int groups = std::min(ob.BrNoiDn, 9);
                for (int j = 1; j <= groups; ++j) {
                    // A kind may belong to several groups and is then added to each of them.
                    if (!(in & PassLists::inN(j)))
                        continue;
                    groupRef(s.aNoiSt, j) += amount;
                    if (!absence)
                        continue;
                    groupRef(s.aNoiDn, j) += days;
                    if (v == code3("031")) {
                        s.DniNePL += days;
                    } else {
                        if (v == code3("030"))
                            s.DniNePR += days;
                        if (v == code3("115"))
                            s.DniNePD += days;
                        // From 2007 the groups other than 1, 4 and 7 hold the minimum income for
                        // the days instead of the benefit. With ZoMin 420, 21 working days, 5 days
                        // and a benefit of 80, the 80 already added is topped up by 20 to 100.
                        if (year >= 2007 && j != 1 && j != 4 && j != 7) {
                            // Benefit days count the minimum insurable income per day.
                            groupRef(s.aNoiSt, j) += quot(ob.ZoMin, s.RabDni) * days - amount;
                            // Collects the benefits replaced in this way; closing takes them off
                            // BtVaz.
                            s.SamoOsg += amount;
                        }
                    }
                }
                // Works back from the benefit to the income it was computed on: 80 paid at 80 %
                // and 90 paid at 90 % both give 100.
                if (year >= 2005 && days > 0 &&
                    (in & (PassLists::inN(2) | PassLists::inN(5))))
                    // The labour-accident benefits ('103', and the template's
                    // '187') are 90 % of the base, the others 80 %.
                    s.Boln_Noi += amount / (v == code3("103") || v == code3("187") ? 0.9 : 0.8);
            }

            // Column 10 is a percentage here; civilContracts takes that share of the amount off as
            // expenses.
            if (v == code3(" 95"))
                s.NorRzPr = line.number(10);
            if (v == code3("040") || v == code3("041") || v == code3("042") || v == code3("116") ||
                v == code3("117"))
                s.IzvChas += line.number(5);
            if (v == code3("03H"))
                s.DniSamoOtl += days;
            // The limit of 60 holds for one line and for the total: 50 and then 30 give 60.
            if (v == code3("083"))
                s.Sp_Neob = std::min(60.0, s.Sp_Neob + std::min(60.0, amount));
            // The amount is cut to ZoMax first and then raised to the minimum for its days, so the
            // minimum wins. With ZoMin 420, full working time, MmBrRab 21 and 10 days the minimum
            // is 200, and an amount of 150 counts as 200.
            if (v == code3("00$") && line.code() != "990") {
                s.KObMM += std::max(std::min(ob.ZoMax, amount),
                                    quot(ob.ZoMin * quot(dChas, rabVrem), ob.MmBrRab) * days);
                s.ZObMM = s.KObMM;
                s.OtDateMM = line.date(9);
                s.DoDateMM = line.date(10);
                s.RabDniMM = days;
            }
        }
    }

    // Mixes the old and the new pay, and the old and the new working time, by the days worked
    // before the change and from it on.
    void midMonthChange()
    {
        const int day = static_cast<int>(s.OtDate.day());
        // A change on the 1st has no days before it. With no worked days on either side there is
        // nothing to mix, and the values from prepare stay.
        const int d1 = day > 1 ? kal.BrVidDPer("001", 1, day - 1) : 0;
        const int d2 = kal.BrVidDPer("001", day, kal.BrDni);
        if (d1 <= 0 || d2 <= 0)
            return;
        if (s.NewZap != 0) {
            // With 2000 before, 2200 after, 20 working days and 10 worked days on each side, the
            // rate is (100 * 10 + 110 * 10) / 20 = 105. LNewZap then lets agreedDailyPay use the
            // new pay.
            s.Stavka = roundHalfAway((quot(osnZap, s.RabDni) * d1 + quot(s.NewZap, s.RabDni) * d2) / (d1 + d2), 8);
            s.LNewZap = true;
        }
        if (s.NewRv != 0) {
            // Rounded to whole hours: 8 and 4 hours over equal parts give 6. floorAndKinds uses
            // SrRv for the floor.
            s.SrRv = roundHalfAway((rabVrem * d1 + s.NewRv * d2) / (d1 + d2), 0);
            s.LNewRv = true;
        }
    }

    // --- C. Day groups and the taxable accruals -------------------------

    void dayGroups()
    {
        const int groups = std::min<int>(ob.BrNoiDn, static_cast<int>(s.aNoiSt.size()));
        // Rounded only once all lines are in, so that the rounding of single lines does not add
        // up.
        for (int j = 1; j <= groups; ++j)
            groupRef(s.aNoiSt, j) = r2(group(s.aNoiSt, j));
        s.KzoSr = fnd.RetSUM("003") - s.Sp_Neob;
        // Worked days join group 1 here, since the lines have brought in only the days of
        // absences.
        groupRef(s.aNoiDn, 1) += s.OtrabDni;
        // Replaces the sum that the lines gathered in group 1 with the whole of fund 01 less the
        // employer-paid sick pay.
        groupRef(s.aNoiSt, 1) = fnd.RetSUM("001") - sickPay;
        // Keeps the taxable income before ObMM is added.
        s.ObDoh = s.Ob;
        s.Ob += s.ObMM;

        // Group 1 of kind '28' counts as days without insurable income; added
        // to group 4, so that days already there are kept.
        if (kindIs({"28"})) {
            groupRef(s.aNoiDn, 4) += group(s.aNoiDn, 1);
            groupRef(s.aNoiSt, 4) += group(s.aNoiSt, 1);
            groupRef(s.aNoiDn, 1) = 0;
            groupRef(s.aNoiSt, 1) = 0;
        }
        // Benefit days without a benefit, under 6 months of service: days
        // without insurable income (added to group 4 for the same reason).
        if (year >= 2006 && group(s.aNoiDn, 2) != 0 && group(s.aNoiSt, 2) == 0 && serviceMonths < 6) {
            groupRef(s.aNoiDn, 4) += group(s.aNoiDn, 2);
            groupRef(s.aNoiDn, 2) = 0;
        }
        // With 1500 in fund 01, 100 of it sick pay, and KzoSr 50, group 1 is 1400. The health base
        // is 1550 from 2007 and 1450 before.
        s.ZzoOb = group(s.aNoiSt, 1) + s.KzoSr + (year >= 2007 ? sickPay : 0);
        s.ZzoBB = group(s.aNoiSt, 2) + group(s.aNoiSt, 3) + group(s.aNoiSt, 5) + group(s.aNoiSt, 6);
    }

    // --- D. Managers, kind '90' and civil contracts ---------------------

    void civilContracts()
    {
        if (kindIs({"10"})) {
            s.GrDogSum = s.GrDogLSm = group(s.aNoiSt, 1);
            if (year >= 2008) {
                // From 2008 only the expenses come off: 1000 at 25 % leaves 750 taxable.
                s.GrDogRdi = r2(s.GrDogSum * s.NorRzPr / 100);
                s.GrDogObl += s.GrDogSum - s.GrDogRdi;
                s.Ob = std::max(s.GrDogObl, s.Ob);
                s.GrDogAvs = s.GrDogObl;
            } else if (year >= 2006) {
                s.GrDogRdi = r2(s.GrDogSum * s.NorRzPr / 100);
                // The net sum is also lowered by the part of NeobGod that NeobMin does not cover,
                // never below 0: a net of 750 with NeobMin 100 and NeobGod 300 leaves 550.
                s.GrDogObl = std::max(0.0, std::min(s.GrDogSum - s.GrDogRdi,
                                                    s.GrDogSum - s.GrDogRdi + s.NeobMin - ob.NeobGod));
                s.Ob = s.GrDogObl;
                s.GrDogAvs = s.GrDogObl;
            } else {
                // Before 2006 the order is the other way round: the threshold comes off first and
                // the expenses are taken from what remains.
                s.GrDogObl = std::max(0.0, std::min(s.GrDogSum, s.GrDogSum + s.NeobMin - ob.NeobGod));
                s.GrDogRdi = r2(s.GrDogObl * s.NorRzPr / 100);
                s.Ob = s.GrDogObl - s.GrDogRdi;
            }
            // Both insurable sums lose the same share as the taxable one.
            s.ZzoOb *= 1 - s.NorRzPr / 100;
            groupRef(s.aNoiSt, 1) *= 1 - s.NorRzPr / 100;
        }
        if (kindIs({"90"}))
            s.Ob -= s.DrLDOO + s.DrLZO + s.DrLPKB;
        // The taxable income before any deduction line; deductions takes its 10 % limit from it.
        s.OblSum = s.Ob;
        // From 2005 half the minimum income counts per day of group 4: 420 / 2 over 21 days, times
        // 3 days, is 30.
        s.ZzoMz = s.RabDni == 0 ? 0 : r2(ob.ZoMin / (year >= 2005 ? 2 : 1) / s.RabDni * group(s.aNoiDn, 4));

        if (year >= 2009) {
            // Compares a, a balance of days, with the unpaid days in DniNePL and DniNePR. A
            // negative balance takes all of them out of group 4; with a balance of 2 and 5 unpaid
            // days 3 are taken out. ZzoMz is computed before this and still counts them.
            const double a = s.RNpOtp + s.NOtpDopal - s.INpOtp;
            if (a < 0)
                groupRef(s.aNoiDn, 4) -= s.DniNePL + s.DniNePR;
            else if (a - s.DniNePL - s.DniNePR < 0)
                groupRef(s.aNoiDn, 4) += a - s.DniNePL - s.DniNePR;
        }

        if (!kindIs({"14", "90"}))
            return;
        // The health base is built anew from the lines of kind ' 90'; those of ' 89' do not enter
        // it.
        s.ZzoOb = 0;
        double t = 0;
        for (const Line& line : s.Akn) {
            const int ki = s.accrualKind(line.code());
            const std::string& vid = kn.Vid[static_cast<std::size_t>(ki - 1)];
            if (vid != " 90" && vid != " 89")
                continue;
            const double amount = line.amount();
            // The contract data, GrDogLSm and NorRzPr are overwritten by each such line, so the
            // last contract's values remain, while the sums add up.
            s.GrDogN = asText(line(6));
            s.GrDogD = line.date(7);
            s.GrSkaN = asText(line(8));
            s.GrSkaD = line.date(9);
            s.NorRzPr = line.number(10);
            s.GrDogLSm = amount;
            const double r = r2(amount * s.NorRzPr / 100);
            if (year >= 2006) {
                s.GrDogRdi += r;
                s.GrDogSum += amount;
                // From 2008 each contract is taxed on its own net amount. In 2006 and 2007 the
                // running total is held against the threshold, so the contracts before it matter.
                if (year >= 2008)
                    s.GrDogObl += amount - r;
                else
                    s.GrDogObl += std::max(0.0, std::min(amount - r, s.GrDogSum - s.GrDogRdi + s.NeobMin - ob.NeobGod));
                s.GrDogAvs = s.GrDogObl;
            } else {
                s.GrDogSum += amount;
                s.GrDogObl = std::clamp(s.GrDogSum + s.NeobMin - ob.NeobGod, 0.0, std::max(0.0, s.GrDogSum));
                // t is what earlier contracts have used up. With NeobMin equal to NeobGod, a
                // contract of 300 after one of 500 takes its expenses on 800 - 500 = 300.
                s.GrDogRdi = r2((s.GrDogObl - t) * s.NorRzPr / 100);
                s.GrDogAvs += r2(quot(s.GrDogRdi, s.NorRzPr / 100)) - s.GrDogRdi;
            }
            if (vid == " 90")
                s.ZzoOb += r2(amount * (1 - s.NorRzPr / 100));
            t += std::min(s.GrDogObl, amount);
        }
    }

    // --- E. Ceiling of the insurable income -----------------------------

    void ceiling()
    {
        // What the ceiling leaves after the income already insured in ZaplZap; every limit in this
        // step is measured against it.
        const double room = ob.ZoMax - s.ZaplZap;
        double b = 0;  // part of group 3 taken by the ceiling (before 2005)
        double sp = 0; // part of KzoSr taken by the ceiling (before 2005)
        if (year >= 2005) {
            // The health base holds the employer-paid sick pay from 2007; the
            // social base does not (no social contributions are due on it).
            s.KzoOb = s.ZzoOb - s.KzoSr - (year >= 2007 ? sickPay : 0);
            s.KzoBB = s.KzoSr;
        }
        const bool aboveAlready = s.ZaplZap >= ob.ZoMax;
        // Nothing is left, so the health bases fall to 0. Setting reached also switches off the
        // floor in floorAndKinds, which would raise them again.
        if (aboveAlready) {
            s.ZzoOb = s.ZzoBB = s.ZzoMz = 0;
            reached = true;
        } else if (s.ZzoOb + s.ZzoBB + s.ZzoMz > room) {
            reached = true;
            double excess = s.ZzoOb + s.ZzoBB + s.ZzoMz - room;
            if (year >= 2005) {
                // The room goes to ZzoOb first, then to ZzoBB, then to ZzoMz. With a room of 1000,
                // sums of 800, 300 and 50 become 800, 200 and 0.
                if (s.ZzoOb > room) {
                    s.ZzoOb = room;
                    s.ZzoBB = 0;
                    s.ZzoMz = 0;
                } else if (s.ZzoBB > room - s.ZzoOb) {
                    s.ZzoBB = room - s.ZzoOb;
                    s.ZzoMz = 0;
                } else {
                    s.ZzoMz = std::min(s.ZzoMz, room - s.ZzoOb - s.ZzoBB);
                }
                s.ZzoOb = std::max(0.0, s.ZzoOb);
                s.ZzoBB = std::max(0.0, s.ZzoBB);
                s.ZzoMz = std::max(0.0, s.ZzoMz);
            } else {
                // Before 2005 the excess is taken off in a fixed order: ZzoMz, group 3, KzoSr,
                // then the rest of ZzoBB and of ZzoOb. The parts b and sp are kept because the
                // social bases below need them.
                s.ZzoMz -= ObstSum::fStorDox(excess, s.ZzoMz);
                b = ObstSum::fStorDox(excess, group(s.aNoiSt, 3));
                s.ZzoBB -= b;
                sp = ObstSum::fStorDox(excess, s.KzoSr);
                s.ZzoOb -= sp;
                s.ZzoBB -= ObstSum::fStorDox(excess, s.ZzoBB);
                s.ZzoOb -= ObstSum::fStorDox(excess, s.ZzoOb);
            }
        } else {
            // Below the ceiling b stands for the whole of group 3, so that KzoBB, taken as ZzoBB
            // less b, leaves that group out.
            b = group(s.aNoiSt, 3);
        }

        if (kindIs({"14"})) {
            s.KzoOb = s.ZzoOb;
            s.KzoBB = year >= 2005 ? 0 : s.ZzoBB;
            s.KzoSr = 0;
        } else if (year >= 2005) {
            // The social bases share the same room in the order KzoOb, KzoSr, Boln_Noi: with 1000,
            // sums of 900, 150 and 80 become 900, 100 and 0.
            if (!aboveAlready) {
                if (s.KzoOb > room) {
                    s.KzoOb = room;
                    s.KzoSr = 0;
                    s.Boln_Noi = 0;
                } else if (s.KzoSr > room - s.KzoOb) {
                    s.KzoSr = room - s.KzoOb;
                    s.Boln_Noi = 0;
                } else {
                    s.Boln_Noi = std::min(room - s.KzoOb - s.KzoSr, s.Boln_Noi);
                }
            } else {
                s.KzoOb = s.KzoSr = s.Boln_Noi = 0;
            }
            s.KzoBB = 0;
        } else if (aboveAlready) {
            // Insured up to the ceiling elsewhere: nothing is insurable here
            // (the general rule would leave KzoOb at -KzoSr).
            s.KzoOb = s.KzoBB = s.KzoSr = 0;
        } else {
            s.KzoBB = s.ZzoBB - b;
            // ZzoOb has already lost sp, so KzoSr must lose it before the next line subtracts it,
            // or KzoOb would come out too low by sp.
            s.KzoSr -= sp;
            s.KzoOb = s.ZzoOb - s.KzoSr;
        }
    }

    // --- F. The separately insured accrual ------------------------------

    void separatelyInsured()
    {
        s.Kzo22 = 0;
        const Line* uv = nullptr;
        const std::string uvList(text::trim(lists.UV));
        if (!uvList.empty()) {
            // The first line whose kind is in the list decides; later ones are not looked at.
            for (const Line& line : s.Akn) {
                const std::string& vid = kn.Vid[static_cast<std::size_t>(s.accrualKind(line.code()) - 1)];
                if (vid == uvList || calendar::inCodeList(uvList, vid)) {
                    uv = &line;
                    break;
                }
            }
        }
        if (!uv)
            return;
        // This accrual takes the place of all other insurable income of the month, so the bases
        // from the ceiling step are cleared.
        s.KzoOb = s.KzoBB = s.KzoSr = s.ZzoOb = s.ZzoBB = s.ZzoMz = 0;
        s.Dny27_O = s.Dny27_N = s.Kzo22_O = s.Kzo22_N = 0;
        s.Kzo22 = uv->amount();
        const Date monthBegin = ob.BegDat;
        const Date monthEnd = ob.EndDat;
        // True when the person both joined and left within the month; the floor is then reduced to
        // the days worked.
        s.LKzo22_Part = within(post, monthBegin, monthEnd) && within(nap, monthBegin, monthEnd);

        const Date after = nap.isEmpty() ? Date() : nap.addDays(1);
        // The first day after leaving must lie in the month before the one computed and in the
        // same year, so January never splits. Leaving on 20 March, computed in April, qualifies;
        // leaving on 31 March does not.
        const bool prevMonth = !after.isEmpty() && ob.CurMes != 1 && after.year() == ob.CurGod &&
                               static_cast<int>(after.month()) == ob.CurMes - 1;
        if (!s.LKzo22_Part && s.Kzo22 != 0 && prevMonth) {
            const Date prevEnd = monthBegin.addDays(-1);
            calendar::FirmPeriod period = calendar::FirmPeriod::of(ob.CurGod, ob.CurMes);
            period.MinZapl = ob.MinZapl;
            s.Dny27_O = calendar::FRDnNoKal(z.firmFolder, period, kal.VidDen, after, prevEnd, calKind);
            // The current month's part runs to the same day number: after leaving on 20 March, 21
            // to 31 March is counted for Dny27_O and 1 to 20 April for Dny27_N.
            const int upTo = std::min(static_cast<int>(nap.day()), static_cast<int>(kal.VidDen.size()));
            int current = 0;
            for (int d = 0; d < upTo; ++d)
                current += kal.VidDen[static_cast<std::size_t>(d)] == '1';
            s.Dny27_N = current;
            // Without working days left in the previous month nothing is split.
            if (s.Dny27_O > 0) {
                splitSeparately();
            }
        }
        // Without a split the amount has one ceiling and one floor. With OMin 800 and 4 of 8 hours
        // the floor is 400, and for 10 worked days of 20 it is 200.
        if (s.Kzo22_O + s.Kzo22_N == 0) {
            if (s.Kzo22 > ob.ZoMax) {
                s.Kzo22 = ob.ZoMax;
            } else {
                double m = quot(s.OMin, dChas) * rabVrem;
                if (s.LKzo22_Part)
                    m = quot(m, s.RabDni) * s.OtrabDni;
                s.Kzo22 = std::max(s.Kzo22, r2(m));
            }
        }
    }

    // Divides the amount by working days and then gives each part its own ceiling and floor: 1000
    // over 6 and 14 days is 300 and 700.
    void splitSeparately()
    {
        s.Kzo22_O = r2(s.Kzo22 * s.Dny27_O / (s.Dny27_O + s.Dny27_N));
        // Taken as the remainder, so that the two parts add up to the whole despite the rounding.
        s.Kzo22_N = s.Kzo22 - s.Kzo22_O;
        // Only the earlier part shares its ceiling with ZaplZap. What it cannot hold moves to the
        // later part, unless the earlier part fills the whole ceiling by itself.
        if (s.Kzo22_O + s.ZaplZap > ob.ZoMax) {
            s.Kzo22_O = ob.ZoMax - s.ZaplZap;
            s.Kzo22_N = s.Kzo22_O < ob.ZoMax ? s.Kzo22 - s.Kzo22_O : 0;
        } else if (s.Kzo22_O + s.ZaplZap < s.OMin) {
            // The floor is compared per hour of work and needs the working days of the earlier
            // month. Without that calendar row the part stays as it is.
            if (const auto prevDays = previousMonthWorkingDays()) {
                const double due = quot(quot(s.OMin, *prevDays), dChas);
                if (quot(quot(s.Kzo22_O, s.Dny27_O), rabVrem) < due)
                    s.Kzo22_O = r2(due * s.Dny27_O * rabVrem);
            }
        }
        if (s.Kzo22_N > ob.ZoMax) {
            s.Kzo22_N = ob.ZoMax;
        } else {
            const double due = quot(quot(s.OMin, s.RabDni), dChas);
            if (quot(quot(s.Kzo22_N, s.Dny27_N), rabVrem) < due)
                s.Kzo22_N = due * s.Dny27_N * rabVrem;
        }
        // Added up again, because the limits above may have changed either part.
        s.Kzo22 = s.Kzo22_O + s.Kzo22_N;
        if (year >= 2014 && s.Kzo22 > 0) {
            const double p = tablM("OP");
            s.Kzo22_R = splitDifference(p, s.ProcFrz - p);
            const double q = s.ProcUpf * (1 - tablM("OR"));
            s.Kzo22_R60 = splitDifference(q, s.ProcUpf - q);
        }
    }

    // Contributions at p % and o % on the two parts, each rounded, less the
    // same on the whole.
    double splitDifference(double p, double o) const
    {
        // Rounding the parts separately can differ from rounding the whole: at 5 %, two parts of
        // 10.12 give 0.51 each, or 1.02, while 20.24 gives 1.01, a difference of 0.01.
        auto c = [](double base, double pct) { return r2(base * pct / 100); };
        return c(s.Kzo22_O, p) + c(s.Kzo22_O, o) + c(s.Kzo22_N, p) + c(s.Kzo22_N, o) - c(s.Kzo22, p) - c(s.Kzo22, o);
    }

    // January looks back to December of the year before. Without a row for the person's calendar
    // kind there is no value, and splitSeparately leaves out the floor.
    std::optional<double> previousMonthWorkingDays() const
    {
        const int m = ob.CurMes == 1 ? 12 : ob.CurMes - 1;
        const int y = ob.CurMes == 1 ? ob.CurGod - 1 : ob.CurGod;
        const std::string god = std::to_string(y);
        const std::string mes = calendar::monthText(m);
        for (const calendar::CalendarRow& c : kal.crKal())
            if (text::trim(c.God) == god && c.Mes == mes && sameCode(c.Kod, calKind))
                return c.RabDni;
        return std::nullopt;
    }

    double tablM(std::string_view key)
    {
        // PassStopped is not an EvalError, so the one thrown for a result that is not a number
        // leaves this block unchanged.
        try {
            const data::Value v = ob.TablM(key, host.evaluator(), env);
            if (!v.isNumber())
                throw PassStopped{msgFormulaFailed(key, "", ob.TablS(key), "Формулата не дава число.")};
            return v.asNumber();
        } catch (const expr::EvalError& e) {
            throw PassStopped{msgFormulaFailed(key, "", ob.TablS(key), e.what())};
        }
    }

    // --- G. Floor and insured-kind rules --------------------------------

    void floorAndKinds()
    {
        // With the ceiling reached there is no room to raise anything, and the advance run has no
        // floor.
        if (!reached && !s.SprAvans) {
            double days = group(s.aNoiDn, 1);
            double sums = group(s.aNoiSt, 1);
            if (year >= 2007 && ob.BrNoiDn >= 7) {
                days += group(s.aNoiDn, 7);
                sums += group(s.aNoiSt, 7);
            }
            // The floor needs both days and income in these groups, so a month with no insurable
            // income is not raised to it.
            if (days != 0 && sums != 0 && s.Kzo22 == 0) {
                // With OMin 800, 20 working days, 10 days in the groups and 4 hours a day, the
                // floor is 800 / 20 / 8 * 10 * 4 = 200. After a change of working time it is taken
                // from the averaged hours for the whole month: 6 of 8 hours give 600.
                double f = s.LNewRv ? r2(quot(s.OMin, dChas) * s.SrRv)
                                    : (s.RabDni == 0 ? 0 : r2(s.OMin / s.RabDni / 8 * days * rabVrem));
                // The floor itself must not lift the total over the ceiling.
                if (year >= 2008 && s.ZaplZap + f > ob.ZoMax)
                    f = ob.ZoMax - s.ZaplZap;
                s.KzoOb = std::max(s.KzoOb, f);
                s.ZzoOb = std::max(s.ZzoOb, f);
            }
        }

        const double social7 = s.ProcFrz + s.ProcTzp + s.ProcOzm + s.ProcZd1 + s.ProcZd2 + s.ProcUpf + s.ProcPkb;
        if (kindIs({"28", "90"}) || (kindIs({"14"}) && roundHalfAway(social7, 0) == 0))
            s.KzoOb = s.KzoBB = s.KzoSr = 0;

        if (kindIs({"12"}) && trNoi) {
            // Here the base comes from the declared pay for the worked days, not from the lines:
            // 1000 over 20 working days with 10 worked gives 500, kept between the minimum for
            // those days and ZoMax.
            const double declared = quot(osnZap, s.RabDni) * s.OtrabDni;
            s.KzoOb = r2(std::max(std::min(declared, ob.ZoMax), quot(ob.ZoMin, s.RabDni) * s.OtrabDni));
            s.ZzoOb = s.KzoOb;
            if (year >= 2011 && s.ZaplZap > 0) {
                // Other insured income is taken into account from 2011: at the ceiling nothing is
                // left, and LVo23 records that case; below it only the remaining room is used.
                if (s.ZaplZap >= ob.ZoMax) {
                    s.LVo23 = true;
                    s.KzoOb = s.ZzoOb = 0;
                } else if (s.ZaplZap + declared > ob.ZoMax) {
                    s.KzoOb = r2(ob.ZoMax - s.ZaplZap);
                    s.ZzoOb = s.KzoOb;
                }
            }
            // A base with no rates to apply to it is cleared, the social and the health one
            // separately.
            if (s.ProcFrz + s.ProcTzp + s.ProcOzm + s.ProcUpf + s.ProcPkb == 0)
                s.KzoOb = 0;
            if (s.ProcZzo == 0)
                s.ZzoOb = 0;
            // Someone who joins after the end of the month is not insured in it.
            if (!post.isEmpty() && !ob.EndDat.isEmpty() && post > ob.EndDat)
                s.KzoOb = s.KzoBB = s.KzoSr = s.ZzoOb = s.ZzoBB = s.ZzoMz = 0;
            // The person's own contributions reduce the taxable income, each group rounded by
            // itself as an amount of its own.
            if (s.Ob > 0)
                s.Ob -= r2(s.KzoOb * (s.ProcFrz + s.ProcOzm) / 100) + r2(s.KzoOb * s.ProcUpf / 100) +
                        r2(s.ZzoOb * s.ProcZzo / 100);
        }

        // Months are numbered year * 12 + month, and 24118 is October 2009, so this holds from
        // November 2009. Part-time work scales the two sums: 30 at 4 of 8 hours becomes 15.
        if (ob.CurGod * 12 + ob.CurMes > 24118 && rabVrem > 0 && rabVrem < dChas && text::left(spec2, 1) == "2") {
            if (s.ZzoBB != 0)
                s.ZzoBB = r2(s.ZzoBB * rabVrem / dChas);
            if (s.ZzoMz != 0)
                s.ZzoMz = r2(s.ZzoMz * rabVrem / dChas);
        }
        if (year >= 2009 && s.ProcZzo == 0)
            s.ZzoOb = s.ZzoBB = s.ZzoMz = 0;

        // A civil contract below the minimum wage after the recognised
        // expenses is not insured unless the person has insured income of
        // another employment of the firm this month; only its tax is due.
        if (kindIs({"14"}) && calendar::civilContractMinimumWageThreshold(ob.CurGod, ob.CurMes) &&
            s.GrDogObl < ob.MinZapl - 0.005 && s.ZaplZap < 0.005)
            s.KzoOb = s.KzoBB = s.KzoSr = s.ZzoOb = s.ZzoBB = s.ZzoMz = 0;

        if (year >= 2010 && kindIs({"10"}) && s.ZaplZap > 0) {
            const double insured = s.KzoOb + s.KzoSr + s.KzoBB;
            double& d1 = groupRef(s.aNoiDn, 1);
            double& d4 = groupRef(s.aNoiDn, 4);
            if (s.ZaplZap < ob.ZoMax && insured > 0) {
                // When the income per hour is below the threshold, only the days it can cover stay
                // in group 1. With KzoOb 200, OMin 800 and 20 days, 5 stay and 15 move to group 4;
                // the total of the two groups does not change.
                if (quot(quot(s.KzoOb, d1), rabVrem) < quot(quot(s.OMin, s.RabDni), dChas)) {
                    const double n = std::trunc(quot(s.KzoOb, s.OMin) * d1);
                    d4 += d1 - n;
                    d1 = n;
                }
            } else {
                // Already insured up to the ceiling, or nothing insured here: all days move to
                // group 4.
                d4 += d1;
                d1 = 0;
            }
        }
    }

    // --- H. The advance -------------------------------------------------

    void advance()
    {
        // In a normal run the advance comes off both bases, down to 0 at most; the advance run
        // itself leaves them whole.
        if (!s.BezAvans && !s.SprAvans) {
            s.KzoOb = std::max(s.KzoOb - s.Avans, 0.0);
            s.ZzoOb = std::max(s.ZzoOb - s.Avans, 0.0);
        }
        if (s.BezAvans)
            s.Avans = 0;
    }

    // --- I. The deduction lines -----------------------------------------

    void deductions()
    {
        // Ob falls from line to line, so a formula sees the taxable income as the lines above have
        // left it. Moving a line can therefore change the amounts of those below.
        for (Line& line : s.Aku) {
            const int ki = s.deductionKind(line.code());
            if (ki <= 0)
                throw PassStopped{msgNoKind(true, line.code())};
            const auto i = static_cast<std::size_t>(ki - 1);
            const std::string& vid = ku.Vid[i];
            const std::uint32_t v = code3(vid);
            const std::string& name = ku.Ime[i];

            fields(line, ku.Vhd[i], name);
            double amount = amountOf(PassFormulas::DeductionAmount, ku.Mak, i, line.code(), name);
            baseText(line, PassFormulas::DeductionBase, ku.Cbz, i, name);

            // Such a deduction takes at most what is still unpaid: with 1000 accrued and 900
            // deducted, an amount of 150 becomes 100, and with nothing left it becomes 0.
            if (ku.Do0[i]) {
                const double left = s.NachisSt - s.UdrSt;
                if (left <= 0)
                    amount = 0;
                else if (left - amount < 0)
                    amount = left;
            }

            std::uint32_t in = lists.in(vid);
            const bool p3 = in & PassLists::InP3;
            const bool p6 = in & PassLists::InP6;
            if (p3 || p6) {
                // These lines lower the taxable income by at most 10 % of the base, counted for
                // each line: on a base of 1000, a line of 150 lowers Ob by 100.
                const double v = amount;
                const double limit = kindIs({"10"}) && year >= 2006 ? (s.GrDogSum - s.GrDogRdi) * 0.1
                                                                    : (s.OblSum + s.DrOblDoh) * 0.1;
                s.Ob -= std::min(v, limit);
                // For these two kinds the deduction itself is cut to the limit and OsgDobR keeps
                // the uncut amount. For the others the full amount is deducted and only OsgDobP is
                // limited.
                if (kindIs({"14", "10"})) {
                    s.OsgDobR += v;
                    const double own = year >= 2006 ? (s.GrDogSum - s.GrDogRdi) * 0.1 : (s.GrDogObl - s.GrDogRdi) * 0.1;
                    amount = std::min(v, own);
                    s.OsgDobP += amount;
                    s.GrDogAvs = std::max(0.0, s.GrDogAvs - amount);
                } else {
                    s.OsgDobP += std::min(v, limit);
                }
            } else if (in & PassLists::InAllOsg) {
                // Contributions lower the taxable income in full, without the 10 % limit.
                s.LOsg += amount;
                s.Ob -= amount;
                if (kindIs({"14"}))
                    s.GrDogAvs = std::max(0.0, s.GrDogAvs - amount);
            }
            s.Ob = std::max(0.0, s.Ob);

            // Stored only now, because both the Do0 limit and the 10 % limit may have changed what
            // the formula gave.
            line(AmountColumn) = data::Value(amount);
            line(4) = data::Value(amountText(s, amount));

            const double pct = line.number(5);
            if (in & PassLists::InAllDod)
                s.ObDod += amount;
            if (in & PassLists::InD0) {
                s.IzDod += amount;
                if (kindIs({"90"})) {
                    s.GrDogDod += amount;
                    s.GrDogDodP += ob.PlosDan * 100;
                }
            }
            if (in & PassLists::InD1)
                s.RzDod += amount;
            if (in & PassLists::InD2)
                s.Dod20 += amount;
            if ((in & PassLists::InD3) && amount != 0) {
                s.GrDogDod += amount;
                s.GrDogDodP += pct;
            }
            if (year >= 2008 && (v == code3(" 95") || v == code3(" 97"))) {
                s.GrDogDodP += pct;
                s.Dod_Duk += amount;
            }

            // A line without an amount adds no percentage either, so the percentages describe only
            // what was really deducted.
            if (amount != 0) {
                if (in & PassLists::InP0) {
                    s.OsgDoo += amount;
                    s.OsgDooP += pct;
                }
                if (in & PassLists::InP1) {
                    s.OsgZzo += amount;
                    s.OsgZzoP += pct;
                }
                if (in & PassLists::InP2) {
                    s.OsgZoC += amount;
                    s.OsgZoCP += pct;
                }
                if (in & PassLists::InP4) {
                    s.OsgPkb += amount;
                    s.OsgPkbP += pct;
                    // The share of ProcPkb in the two rates together: 1 beside a ProcOzm of 3
                    // gives 0.25. The factor 1 - o cancels out, except when o is 1: both sides are
                    // then 0 and quot gives 0.
                    if (s.ProcOzm != 0 && year > 2010) {
                        const double o = tablM("OO");
                        s.OsgPkbKf = quot(s.ProcPkb * (1 - o), s.ProcOzm * (1 - o) + s.ProcPkb * (1 - o));
                        in = lists.in(vid); // the formula may have changed the kind
                    } else {
                        // Without sickness and maternity the whole line is unemployment.
                        s.OsgPkbKf = 1;
                    }
                }
                if (in & PassLists::InP5) {
                    s.OsgDzpo += amount;
                    s.OsgDzpoP += pct;
                }
            }
            if (p3)
                s.OsgDob += amount;
            if (p6)
                s.OsgDobZ += amount;

            if (amount != 0 && !text::trim(lists.DK).empty() && (in & PassLists::InDK))
                s.PrevDK += amount;
            if (amount != 0 && !text::trim(lists.AV).empty() && (in & PassLists::InAV))
                s.PrevAV += amount;
            if (v == code3(" 96"))
                s.Neob2 = year >= 2008 ? 0 : 2 * ob.NeobMes;

            // Raised after the Do0 check, so the next line's limit already counts this one.
            s.UdrSt += amount;
            s.AbsSum += std::fabs(amount);
            addFund('1', ku.Fnd[i], amount);
            // Repeated after each line, so that a value put there by the line's fields or formula
            // does not last.
            if (s.BezAvans)
                s.Avans = 0;
        }
    }

    // --- J. Closing -----------------------------------------------------

    void closing()
    {
        // For this kind the taxable income is GrDogAvs, which the deduction lines have reduced
        // alongside Ob.
        if (kindIs({"14"}))
            s.Ob = s.GrDogAvs;
        s.Ob = std::max(0.0, s.Ob);
        childData();

        if (year >= 2007) {
            // What remains of the accruals without fund 05 and without the benefits that accruals
            // set aside in SamoOsg.
            s.BtVaz = std::max(s.NachisSt - fnd.RetSUM("005") - s.SamoOsg, 0.0);
            // When only KzoSr remains and group 1 has no days, the result is 0.
            if (s.BtVaz == s.KzoSr && group(s.aNoiDn, 1) == 0)
                s.BtVaz = 0;
        } else if (year >= 2005 && s.ProcGvrs != 0) {
            s.BtVaz = std::max(s.NachisSt - fnd.RetSUM("005") - group(s.aNoiSt, 2) - group(s.aNoiSt, 3) -
                                   group(s.aNoiSt, 4) - group(s.aNoiSt, 5) - group(s.aNoiSt, 6),
                               0.0);
        }
    }

    // The child data of the employment being computed. (The tree's selection
    // would give every person of a report the selected person's children.)
    void childData()
    {
        const auto* spd = s.m_tables->rows(z.firmFolder, "zSpd");
        if (!spd)
            return;
        const std::string egn = text(*row, "zpEgn");
        const std::string parent = text(*row, "zpParent");
        for (const data::Record& c : *spd) {
            // The first row with the person's unit and number is used. Without one the child data
            // stays as Init left it.
            if (!sameCode(text(c, "zsParent"), parent) || !sameCode(text(c, "Egn"), egn))
                continue;
            s.BrDeca = num(c, "BrDeca");
            s.SumCl7 = num(c, "Suma7");
            s.SumCl6 = num(c, "Suma6");
            s.SumCOl = num(c, "SmOld");
            s.Sum402 = num(c, "Suma402");
            s.OtDec = date(c, "OtDec");
            s.DoDec = date(c, "DoDec");
            s.OtOld = date(c, "OtOld");
            s.DoOld = date(c, "DoOld");
            s.BelIz = text(c, "BelIz");
            return;
        }
    }

    // This and the other references are not owned: they belong to the month and its form, which
    // must outlive the pass.
    ObstSum& s;
    frame::ZFormc& z;
    frame::ZPbl& ob;
    // Read only, so that the tracked kinds and descriptors keep their
    // generation and the caches built on them hold.
    const frame::RekN& kn;
    const frame::RekU& ku;
    const frame::InCls& cl;
    calendar::Kalen& kal;
    calendar::Fondove& fnd;
    const PassLists& lists;
    frame::ExpressionHost& host;
    expr::Environment env;
    // Set by run before the first step; the steps use it without checking for null.
    const data::Record* row = nullptr;
    int year = 2000;

    std::string vidOsig, kateg, dlag, calKind, spec2;
    double osnZap = 0, rabVrem = 0, dChas = 0, serviceMonths = 0;
    Date post, nap;
    bool trNoi = false;

    double sickPay = 0;   // the month's employer-paid sick pay
    bool reached = false; // the ceiling was reached
};

void ObstSum::SumA()
{
    // A new object for each call, so that sickPay, reached and the person's values never carry
    // over to the next person.
    SumAPass(*this).run();
}

} // namespace kb::payroll
