// Free tables of the firm folder, and the firm list of the program folder.
// A width marked "chosen" is one that no rule of the system fixes.

#include "data/defs_internal.h"

namespace kb::data::Internal {

namespace {

TableDef freeTable(std::string name, std::vector<FieldDef> fields, std::uint8_t codePage = CodePage1251)
{
    return makeDef(std::move(name), TableHome::FirmFolder, std::move(fields), codePage);
}

// Declaration 6 store.
TableDef zapDek6()
{
    return freeTable("Zap_Dek6", {
        N("God", 4),
        N("Mes", 2),
        N("KKor", 1),
        N("VidPl", 1),
        N("Doo", 11, 2),
        N("Unff", 11, 2),
        N("UchF", 11, 2),
        N("Ppf", 11, 2),
        N("Zzo", 11, 2),
        N("Gvz", 11, 2),
        N("Dan38", 11, 2),
        D("DatPl"),
        N("KKorGr", 1),
        N("VidPlGr", 1),
        N("DooGr", 11, 2),
        N("UnffGr", 11, 2),
        N("UchFGr", 11, 2),
        N("PpfGr", 11, 2),
        N("ZzoGr", 11, 2),
        N("GvzGr", 11, 2),
        N("Dan38Gr", 11, 2),
        D("DatPlGr"),
        C("Egn", 10),
    });
}

TableDef zapDek627()
{
    return freeTable("Zap_Dek627", {
        N("zaGod", 4),
        N("zaMes", 2),
        N("God", 4),
        N("Mes", 2),
        N("KKor", 1),
        N("VidPl", 1),
        N("Doo", 11, 2),
        N("Unff", 11, 2),
        N("UchF", 11, 2),
        N("Ppf", 11, 2),
        N("Zzo", 11, 2),
        N("Gvz", 11, 2),
        N("Dan38", 11, 2),
        D("DatPl"),
    });
}

TableDef zapDek6D()
{
    return freeTable("Zap_Dek6D", {
        N("God", 4),
        N("Mes", 2),
        N("GodDod", 4),
        N("MesDod", 2),
        N("KKorDod", 1),
        N("VidPlDod", 1),
        N("Dan38Dod", 11, 2),
        D("DatPlDod"),
        N("MarkDod", 1),
    });
}

// Notices on employment contracts.
TableDef uved62()
{
    return freeTable("UVED62", {
        C("uParent", 6),
        C("Egn", 10),
        C("KKor", 1),
        C("TDoc", 1),
        L("Ch_Dlg"),
        C("ODog", 2),
        D("Srok"),
        D("Pred"),
        D("DataDpSp"),
        N("NewZap", 11, 2),
        C("NewDlg", 8),
        // added by a later release: the basis of termination, "01".."64"
        C("OPrek", 2),
    });
}

// Benefit documents and appendix 15.
TableDef docNoi()
{
    return freeTable("DOC_NOI", {
        D("DataMark"),
        C("God", 4),
        C("Mes", 2),
        C("EGN", 10),
        C("VDoc", 1),
        C("DDoc", 1),
        C("BolNo", 12),
        D("BolOt"),
        D("BolDo"),
        N("BrDoc", 2),
        C("KdDoc", 50),
        N("DSka", 1),
        C("BBic", 8),
        C("BSka", 22),
        C("OKod", 3),
        // added by a later release
        D("Dat_Izd"),
        C("Vhod_Nom", 15),
        D("Dat_Predst"),
        N("Br15", 2),
    });
}

TableDef docP15()
{
    return freeTable("DOC_P15", {
        C("Egn", 10),
        C("BolNo", 12),
        C("Vid_Osg", 2),
        N("PNom", 2),
        N("Osg_Risk", 1),
        N("Ima_6", 2),
        D("Data_6"),
        N("Ima_12", 2),
        D("Data_12"),
        D("Dat_Nap"),
        D("Dat_Prek"),
        D("Dat_Tust"),
        C("Zap_Tust", 15),
        D("Dat_Zap"),
        N("Den_Chas", 1),
        N("Sr_BTV", 6, 2),
    });
}

TableDef docP15D()
{
    return freeTable("DOC_P15D", {
        C("Egn", 10),
        C("BolNo", 12),
        C("Vid_Osg", 2),
        N("Mes", 2),
        N("God", 4),
        N("Ot", 2),
        N("Do", 2),
        N("BrDn", 2),
        N("BrCh", 3),
        N("RabVr", 1),
    });
}

// Child tax relief declarations: created with code page 1251 explicitly.
TableDef deca18()
{
    return freeTable("Deca_18", {
        C("PZveno", 6),
        C("PEgn", 10),
        C("EgnD", 10),
        N("EgnTypD", 1),
        C("ImeD", 20),
        C("PrezD", 20),
        C("FamD", 30),
        D("RD"),
        L("MLD"),
        L("PriRod"),
        C("Egn2", 10),
        C("TypR", 2),
        C("DRVid", 2),
        L("Telk"),
    }, CodePage1251);
}

TableDef dRoditel()
{
    return freeTable("DRoditel", {
        C("DREgn", 10),
        N("DREgnTyp", 1),
        C("DRIme", 20),
        C("DRPrez", 20),
        C("DRFam", 30),
    }, CodePage1251);
}

TableDef dekl22()
{
    return freeTable("Dekl_22", {
        C("DkZveno", 6),
        C("DkEgn", 10),
        N("DGod", 4),
        L("Cl22G"),
        L("ZaRab"),
        L("MLR"),
        C("EgnDR", 10),
        C("VidDR", 2),
        N("BrTelk", 2),
        N("BrDekDR", 2),
        N("BrOfDc", 2),
        N("Deca4R", 2),
        L("Deca4"),
        D("DkDt"),
    }, CodePage1251);
}

// Register of leave due and used; percentages are percent points.
TableDef nachOtp()
{
    return freeTable("NachOtp", {
        C("Egn", 10),
        C("God", 4),
        C("vGod", 4),
        C("vMes", 2),
        N("DniOtp", 3),
        N("DniRazh", 3),
        N("Suma", 11, 2),
        N("PnsL", 11, 2),
        N("PnsR", 11, 2),
        N("OzmL", 11, 2),
        N("OzmR", 11, 2),
        N("Tzp", 11, 2),
        N("PkbL", 11, 2),
        N("PkbR", 11, 2),
        N("ZzoL", 11, 2),
        N("ZzoR", 11, 2),
        N("ZD1", 11, 2),
        N("ZD2", 11, 2),
        N("UpfL", 11, 2),
        N("UpfR", 11, 2),
        // added after the table is built
        C("zParent", 6),
    });
}

// Civil-contract payments.
TableDef honorar()
{
    return freeTable("Honorar", {
        C("God", 4),
        C("Mes", 2),
        C("zParent", 6),
        C("Egn", 10),
        C("VidOsg", 2),
        C("DogNom", 10),
        D("DogDat"),
        C("SkaNom", 10),
        D("SkaDat"),
        D("PerOt"),
        D("PerDo"),
        D("DatPrev"),
        C("Oblast", 2),
        C("NasM", 5),
        C("Raion", 2),
        C("VidDst", 2),
        N("Suma", 11, 2),
        N("DOD", 9, 2),
        N("OsgR", 11, 2),
        N("OsgL", 11, 2),
    });
}

// The month-closing snapshot: one row per closed month and employment, the
// same-named columns of the person cursor.
TableDef allPerson()
{
    return freeTable("AllPerson", {
        N("God", 4),
        N("Mes", 2),
        C("ZPPARENT", 6),
        C("ZPEGN", 10),
        C("ZPKATEG", 2),
        C("ZPDLAG", 8),
        N("ZKSTAG_G", 2),
        N("ZKSTAG_M", 2),
        N("ZKSTAG_D", 2),
        C("ZZOEGN", 60),
        C("ZZOLNCH", 6),
        N("ZPSPEC_G", 2),
        N("ZPSPEC_M", 2),
        N("ZPSPEC_D", 2),
        D("ZPDATAPOST"),
        D("ZPDATANAP"),
        N("ZPOSNZAP", 9, 2),
        L("ZPTRNOI"),
        N("ZPRABVREM", 5, 2),
        C("ZPKOD_KAL", 2),
        C("ZPVIDOSIG", 2),
        C("ZPLNKID", 4),
        N("ZPSTAG_G", 2),
        N("ZPSTAG_M", 2),
        N("ZPSTAG_D", 2),
        N("ZDCHAS", 5, 2),
        C("ZMPARENT", 6),
        C("ZMEGN", 10),
        N("PROCPKB", 4, 1),
        N("PROCFRZ", 4, 1),
        N("ZAPLZAP", 8, 2),
        N("BROJ_N", 2),
        N("BROJ_U", 2),
        N("OTRABDNI", 2),
        C("VHODPERA", 90),
        C("PERADATN", 254),
        C("PERADATU", 254),
        N("PROCZZO", 4, 1),
        N("PROCTZP", 4, 1),
        N("PROCOZM", 4, 1),
        N("PROCUPF", 4, 1),
        N("PROCZD1", 4, 1),
        N("PROCZD2", 4, 1),
        N("DROBLDOH", 8, 2),
        N("ZMBOLDOO", 12, 2),
        N("DRLDOO", 8, 2),
        N("DRLZO", 8, 2),
        N("DRLPKB", 8, 2),
        N("DRDOD", 8, 2),
        N("NEOBMIN", 11, 2),
        C("OsigDoh", 66),
        C("OsigZap", 66),
        C("OsigOtrD", 12),
        C("OsigBolD", 12),
        C("OsigBlDr", 12),
        C("OsigBol", 66),
        C("OsigDrD", 12),
        C("OsigMinZ", 66),
        N("BolDoo", 3),
        N("RPlOtp", 3),
        N("GOtpDopal", 2),
        N("IPlOtp", 3),
        N("MinOtp", 3),
        N("RNpOtp", 3),
        N("NOtpDopal", 3),
        N("INpOtp", 3),
        N("GOTPGOD", 4),
        N("GOTPMES", 3),
        N("GOTPBRUT", 11, 2),
        N("GOTPRABD", 2),
        N("GOTPOTRD", 2),
        N("BRUT11", 11, 2),
        N("PROCGVRS", 4, 1),
        N("GOTPRABVR", 5, 2),
        C("PERADTN1", 254),
        C("PERADTU1", 254),
        N("DRDOBO", 11, 2),
        N("DRDOBZ", 11, 2),
        N("REALZAPL", 11, 2),
        C("ZMBANKA", 22),
        // added with the fund of previous-month corrections
        L("ZKLNCH"),
        D("ZKLNCHRD"),
    });
}

// Users and their banned functions.
TableDef usrs()
{
    return freeTable("Usrs", {
        C("UsrNb", 5),   // chosen
        C("Ime", 30),    // chosen
        C("Pass", 128),  // an Argon2id hash string (at most 128 characters)
    });
}

TableDef vidDoc()
{
    return freeTable("VidDoc", {
        C("vdu", 3),
        C("Vob", 4),
    });
}

// Leaf units with their transfer flags: the columns of zTree, then the flags.
TableDef danEmi(const std::vector<TableDef>& firm)
{
    std::vector<FieldDef> f = fieldsNamed(firm, "zTree");
    f.push_back(L("Trn"));
    f.push_back(L("Lst"));
    f.push_back(L("Pn"));
    return freeTable("DAN_EMI", std::move(f));
}

// Declaration 1 in the insurance institute program's layout (also shipped
// empty in Empty\NewData\). Widths no rule fixes are chosen.
TableDef employee()
{
    return freeTable("Employee", {
        C("Egn", 10),
        N("Id", 9),
        N("FlagCh", 1),
        C("Family", 30),
        C("Inic", 2),
        N("Mes", 2),
        N("God", 4),
        N("Kor", 1),
        C("Bulstat", 14),
        N("Lstrans", 1),
        N("Numkor", 2),
        N("Pk", 4),
        C("Obl", 30),
        C("Nasm", 30),
        C("Adr", 50),
        N("Transfer", 1),
        N("DenL", 2),
        N("MesL", 2),
        N("GodL", 4),
        C("Pol", 1),
        N("Lnr", 1),
    });
}

TableDef employed()
{
    std::vector<FieldDef> f = {
        N("Id", 9),
        C("Egn", 10),
        N("FlagCh", 1),
        N("Mes", 2),
        N("God", 4),
        N("Wid", 2),
        N("Wpo", 1),
        N("Den11", 2),
        N("Den12", 2),
        N("Den13", 2),
        N("Den14", 2),
        N("Den15", 2),
        N("Den21", 2),
        N("Den22", 2),
        N("Den23", 2),
        N("Den24", 2),
        N("Den25", 2),
        C("Dob1", 1),
        C("Dob2", 2),
        C("Dob3", 1),
        C("Dob4", 1),
        N("Dn1", 2),
        N("Dn2", 2),
        N("Dn3", 2),
        N("Dn4", 2),
        N("Dn5", 2),
        N("Dn6", 2),
        N("Dn16a", 2),
        N("Dn7", 3),
        N("Dn8", 3),
    };
    // amounts, chosen N(11,2)
    for (const char* n : {"Sbp", "Osz", "Spb", "Otd", "Dbol", "Odf", "Ozv", "Ono", "Dzp"})
        f.push_back(N(n, 11, 2));
    // percentages, chosen N(5,2)
    // (Drw and Ol3 N(6,3): the 2009-2014 file layout writes them with three decimals)
    for (const char* n : {"Srb", "Ol1", "Sol", "Ol2", "Drw", "Fpk", "Ol3", "Ol4", "Unf", "Ol5", "Prf", "Zsr1",
                          "Zso1", "Zsr2", "Zsr3", "PrGv", "PTzpb", "UcF"})
        f.push_back(std::string_view(n) == "Drw" || std::string_view(n) == "Ol3" ? N(n, 6, 3) : N(n, 5, 2));
    f.push_back(N("F_zgv_l", 1));
    for (const char* n : {"BtVaz", "OblDoh", "NaMD", "Dpol", "JivotL", "NetVaz"})
        f.push_back(N(n, 11, 2));
    f.push_back(C("KidL", 4));
    f.push_back(N("KwGr", 1));
    f.push_back(N("Lnr", 1));
    // written only for months before 2005
    f.push_back(N("Dzov", 2));
    f.push_back(N("Dpo", 2));
    f.push_back(N("Kpo", 1));
    f.push_back(N("Bro", 1));
    // added by a later release
    f.push_back(N("Vos", 2));
    f.push_back(N("RedKid", 2));
    // point 16.5 of the form from 2017: days of unpaid leave counted as service
    f.push_back(N("Dn165", 2));
    return freeTable("Employed", std::move(f));
}

// Booking transfer: summators and their elements (templates in Empty\NewData\ZapGorva\).
TableDef ntrnGorva()
{
    return freeTable("NtrnGorva", {
        C("zsKod", 3),
        N("zsObsta", 1),
        C("zsIme", 40), // as the booking table's zsIme
    });
}

TableDef trnGrvF()
{
    return freeTable("TrnGrvF", {
        C("fKod", 3),
        C("fEl", 6),
        C("fIme", 40), // chosen
        C("fZnak", 1),
        C("fVid", 1),
        C("fMak", 254),
    });
}

// Journal definitions for the Olvex accounting product.
TableDef zapOlvex()
{
    return freeTable("Zap_Olvex", {
        C("KKod", 3),
        C("S_Ka", 20),  // chosen
        C("Par", 100),  // chosen: may hold an expression
        N("Len_S", 3),  // chosen
        N("D_K", 1),
        N("Stoj", 14, 2), // chosen
        C("F_Ter", 9),
        C("zkEgn", 10),
        C("PlKod", 9),
    });
}

TableDef olvexTxt()
{
    return freeTable("Olvex_Txt", {
        C("KKodT", 3),
        C("KTxt", 254),
    });
}

// The December 2010 positions, written into ARXIVY\TEMP\.
TableDef wrU62()
{
    return freeTable("wrU62", {
        C("Zveno", 6),
        C("Egn", 10),
        C("Dlag", 8),
    });
}

// Position thresholds; placed in a firm folder from outside.
TableDef dlgPrag()
{
    return freeTable("DLG_PRAG", {
        C("god", 4),
        C("dlg", 8),
        N("pornom", 3), // chosen
    });
}

// The notification program's notices, built in its folder before 2007.
TableDef rtd()
{
    return freeTable("RTD", {
        N("kkor", 1),
        N("tdok", 1),
        C("c1", 13),
        C("egn", 10),
        N("n3", 1),
        C("ime", 25),
        C("prez", 25),
        C("fam", 25),
        N("osdog", 2),
        C("notd", 15),
        N("dsden", 2),
        N("dsmes", 2),
        N("dsgod", 4),
        N("zap", 8, 2),
        N("srden", 2),
        N("srmes", 2),
        N("srgod", 4),
        C("dlaj", 60),
        N("nkp", 8),
        C("lid", 60),
        C("nok1", 4),
        N("preden", 2),
        N("premes", 2),
        N("pregod", 4),
        C("flagi", 7),
    });
}

// The firm list of the program folder.
TableDef fconfig()
{
    return makeDef("FCONFIG", TableHome::ProgramFolder, {
        C("frmname", 60),    // chosen, as c_Firm
        C("work_path", 120), // chosen
    });
}

// The help links, in the program's Hlp\ folder.
TableDef helpLinks()
{
    return makeDef("Kambrel_HTML", TableHome::ProgramFolder, {
        N("hlpid", 6), // chosen
        C("htmlink", 254),
    });
}

} // namespace

std::vector<TableDef> freeTableDefs(const std::vector<TableDef>& firm)
{
    std::vector<TableDef> v;
    v.push_back(zapDek6());
    v.push_back(zapDek627());
    v.push_back(zapDek6D());
    v.push_back(uved62());
    v.push_back(docNoi());
    v.push_back(docP15());
    v.push_back(docP15D());
    v.push_back(deca18());
    v.push_back(dRoditel());
    v.push_back(dekl22());
    v.push_back(nachOtp());
    v.push_back(honorar());
    v.push_back(allPerson());
    v.push_back(usrs());
    v.push_back(vidDoc());
    v.push_back(danEmi(firm));
    v.push_back(employee());
    v.push_back(employed());
    v.push_back(ntrnGorva());
    v.push_back(trnGrvF());
    v.push_back(zapOlvex());
    v.push_back(olvexTxt());
    v.push_back(wrU62());
    v.push_back(dlgPrag());
    v.push_back(rtd());
    v.push_back(fconfig());
    v.push_back(helpLinks());
    return v;
}

} // namespace kb::data::Internal
