// The 21 tables of the firm database, in the order of the container ZDATA.DBC.
// A width marked "chosen" is one that no rule of the system fixes; it is
// sized to what the field holds (the input masks of the pages, the values
// copied into it).

#include "data/defs_internal.h"

namespace kb::data::Internal {

namespace {

TableDef db(std::string name, std::vector<FieldDef> fields)
{
    return makeDef(std::move(name), TableHome::FirmDatabase, std::move(fields));
}

TableDef zCenz()
{
    return db("zCenz", {
        C("zcKod", 2),  // chosen
        C("zcIme", 30), // chosen
    });
}

TableDef zCnfg()
{
    return db("zCnfg", {
        C("c_Firm", 60), // chosen; the firm list compares its first 40 characters
        N("c_God", 4),
        N("c_Month", 2),
        N("c_BrDni", 2), // chosen
        N("c_MM", 2),    // chosen
        L("c_Prik"),
        N("MesAvans", 1), // chosen
        C("c_Addres", 40),
        C("c_Boss", 20),
        C("c_Vid_Bos", 20),
        C("c_Schety", 20),
        C("c_Vid_Ch", 20),
        C("c_BulSt", 14),
        C("c_DanNom", 10),
        C("c_DanTDD", 20),
        C("c_DanSl", 20),
        C("c_Nkid", 2),
        N("c_MinZapl", 11, 2),
        N("c_GlDete", 11, 2),
        N("c_ZoMin", 11, 2), // chosen like the limits of zKalen that take them
        N("c_ZoMax", 11, 2), // chosen
        N("c_PrKlas", 6, 2),
        C("c_NoiDir", 100), // chosen
        C("c_TdDir", 100),  // chosen
        // added by later releases, in the upgrade's order
        C("c_DanSka", 22),
        N("c_DefOtp", 2),
        N("c_GrDog", 10),
        N("c_GrSka", 10),
        N("c_Nosten", 5, 2),
        C("c_Grad", 25),
        C("c_TpNoi", 25),
        N("c_TzPb", 5, 2),
        C("c_N_Otp", 6),
        C("c_PostKod", 4),
        C("c_Tel", 15),
        C("c_eMail", 40),
        N("c_DodM", 5, 3),
        N("c_DodG", 5, 3),
        N("c_PrnUMP", 1),
        N("c_PrnTD", 1),
        N("c_AutoMl", 1),
        C("c_Valuta", 3), // "EUR" once the carried amounts were converted into euro
    });
}

TableDef zDlagnos()
{
    return db("zDlagnos", {
        C("zdKod", 8),
        C("zdIme", 60),
        N("zdChas", 5, 2),
    });
}

TableDef zDodGod()
{
    return db("zDodGod", {
        C("God", 4),
        C("Mes", 2),
        C("Egn", 10),
        L("Pol"),
        C("Zveno", 6),
        C("VidOsig", 2),
        C("DogNom", 10), // as zpDogNom
        D("DogDat"),
        C("Dlag", 8),
        C("Kateg", 2),
        C("LNkid", 4),
        N("Prag", 11, 2), // chosen: an amount
        N("Spec_g", 2),
        N("Spec_m", 2),
        N("Spec_d", 2),
        D("DataPost"),
        D("DataNap"),
        N("RabVrem", 5, 2),
        N("OsnZap", 9, 2), // as zpOsnZap
        // amounts, chosen N(11,2)
        N("OblDoh", 11, 2),
        N("Lov", 11, 2),
        N("Zzb", 11, 2),
        N("Dov", 11, 2),
        N("DodMes", 11, 2),
        N("OblDr", 11, 2),
        N("LovDr", 11, 2),
        N("ZzbDr", 11, 2),
        N("DovDr", 11, 2),
        N("DodDr", 11, 2),
        N("RbDnMs", 2), // chosen: days
        N("OtDnMs", 2), // chosen: days
        N("GodOsg", 11, 2),
        N("GodOsgDr", 11, 2),
        N("Nach", 2),
        N("Udrag", 2),
        C("GodPer", 90),
        // The annual item string needs up to 390 (accruals) and 330 (deductions)
        // characters; each side continues in GodDtN1 / GodDtU1 below.
        C("GodDatN", 254),
        C("GodDatU", 254),
        N("KzoBb", 11, 2),
        N("KzoOb", 11, 2),
        N("KzoSR", 11, 2),
        N("ZzoOb", 11, 2),
        N("ZzoBb", 11, 2),
        N("ZzoMz", 11, 2),
        // percentages, chosen N(5,2) like PtGvrs
        N("RabDrw", 5, 2),
        N("RabSol", 5, 2),
        N("RabSrb", 5, 2),
        N("RabFpk", 5, 2),
        N("RabPrff", 5, 2),
        N("RabUnf", 5, 2),
        N("RabZsr1", 5, 2),
        N("RabZsr2", 5, 2),
        N("RabZsr3", 5, 2),
        C("ZaGod", 4),
        C("ZaMes", 2),
        N("Dobo", 11, 2),
        N("DoboDr", 11, 2),
        N("Cl20", 11, 2),
        N("Cl20Dr", 11, 2),
        N("Cl6", 11, 2),
        N("Cl7", 11, 2),
        N("Cl67", 11, 2),
        // added by later releases, in the upgrade's order
        N("DobZ", 11, 2),
        N("DobZDr", 11, 2),
        N("PtGvrs", 5, 2),
        N("IzvTrud", 5, 1),
        N("DobD10", 11, 2),
        N("DobD50", 11, 2),
        N("Pr_Tzpb", 5, 2),
        N("BtVaz", 11, 2),
        N("RNpOtp", 3),
        N("PrUchF", 5, 2),
        // characters 255 on of GodDatN and GodDatU
        C("GodDtN1", 254),
        C("GodDtU1", 254),
    });
}

TableDef zDoo()
{
    return db("zDoo", {
        C("God", 4),
        C("Vid", 1),
        C("Paragraf", 6),
        C("Fond", 10),          // chosen: a fund's short name
        C("Ime", 60),           // chosen
        N("Procent", 6, 2),     // chosen width
        C("VidPlast", 6),
    });
}

TableDef zFondove()
{
    return db("zFondove", {
        C("Vid", 1),
        C("Kod", 2),
        C("Ime", 40), // chosen
    });
}

std::vector<FieldDef> zInCntsFields()
{
    return {
        C("ziKod", 3),
        C("ziVid", 1),
        C("ziLbl", 40),  // chosen
        C("ziPic", 30),  // chosen
        N("ziLen", 3),   // chosen
        N("ziDec", 2),   // chosen
        C("ziClas", 10), // chosen
        N("ziAkit", 2),
        L("ziEnab"),
        C("ziIn", 254),
        C("ziObj", 60), // chosen
        L("ziVhd"),
        C("ziLnm", 10), // chosen
        N("ziLtp", 4),  // chosen: positions
        N("ziLlf", 4),
        C("ziCnm", 10), // chosen
        N("ziCtp", 4),
        N("ziClf", 4),
        C("ziVal", 254),
        C("ziWen", 254),
    };
}

std::vector<FieldDef> zKalenFields()
{
    return {
        C("God", 4),
        C("Mes", 2),
        C("Kod", 2),
        C("Vid_Den", 31),
        N("RabDni", 2),
        N("KMinZap", 11, 2),
        N("KMinOsg", 11, 2),
        N("KMaxOsg", 11, 2),
    };
}

std::vector<FieldDef> zRekwNFields()
{
    return {
        C("zrKod", 3),
        C("zrVid", 3),
        C("zrIme", 30),
        C("zrAtrib", 254),
        L("zrOz"),
        C("zrFond", 2),
        L("zrObl"),
        C("zrVhPol", 60), // chosen: 3 characters a field code
        C("zrPrik", 1),
        L("zrOtsas"),
        L("zrBol"),
        C("zrTip", 1),
        C("zrExFish", 254),
        C("zrZaPrk", 254),
        C("zrTekst", 254),
        L("zrSysKod"),
        C("zrZaFish", 254), // chosen: carried, never read
        L("zrZaStag"),      // chosen: carried, never read
    };
}

std::vector<FieldDef> zRekwUFields()
{
    return {
        C("zrKod", 3),
        C("zrVid", 3),
        C("zrIme", 30),
        C("zrAtrib", 254),
        L("zrDo0"),
        C("zrFond", 2),
        L("zrObl"),
        C("zrVhPol", 60), // chosen
        C("zrPrik", 1),
        C("zrExFish", 254),
        C("zrZaPrk", 254),
        C("zrTekst", 254),
        L("zrSysKod"),
        C("zrZaFish", 254), // chosen
    };
}

std::vector<FieldDef> zTablicyFields()
{
    return {
        C("Kod", 2),
        C("Ime", 40), // chosen
        C("Formula", 254),
        L("SysKod"),
    };
}

TableDef zKadri()
{
    return db("zKadri", {
        C("zkEgn", 10),
        L("zkLnch"),
        D("zkLnchRD"),
        L("zkPol"),
        C("zkName", 20),  // chosen
        C("zkTate", 20),  // chosen
        C("zkFamil", 25), // chosen: the contract notices carry 25
        C("zkPKod", 4),
        C("zkNasM", 25),     // chosen like c_Grad
        C("zkOkrag", 2),
        C("zkObstina", 25),  // chosen
        C("zkAdres", 50),    // chosen
        C("zkLKart", 12),    // chosen
        D("zkLKData"),
        C("zkLKRpu", 25),    // chosen
        C("zkObrazov", 2),   // a code of zCenz
        C("zkSpec", 30),
        N("zkStag_G", 2),
        N("zkStag_M", 2),
        N("zkStag_D", 2),
        // added by later releases, in the upgrade's order
        C("zkSpec2", 30),
        C("zkNStep", 30),
        C("zkDipNom", 15),
        C("zkSertif", 15),
        C("ObKod", 4),
        C("NmKod", 5),
        C("RnKod", 2),
        C("NapKod", 2),
        C("zkMail", 50),
        C("zkLTel", 27),
    });
}

TableDef zKateg()
{
    return db("zKateg", {
        C("zkKod", 2),
        C("zkIme", 40),       // chosen
        N("zkPrag", 11, 2),   // chosen: an amount
    });
}

TableDef zMesIzm()
{
    return db("zMesIzm", {
        C("zmParent", 6),
        C("zmEgn", 10),
        N("ProcPkb", 4, 1),
        N("ProcFrz", 4, 1),
        N("ZaplZap", 8, 2),
        N("Broj_N", 2),
        N("Broj_U", 2),
        N("OtrabDni", 2),
        C("VhodPera", 90),
        C("PeraDatN", 254),
        C("PeraDatU", 254),
        N("ProcZzo", 4, 1),
        N("ProcTzp", 4, 1),
        N("ProcOzm", 4, 1),
        N("ProcUpf", 4, 1),
        N("ProcZd1", 4, 1),
        N("ProcZd2", 4, 1),
        N("DrOblDoh", 8, 2),
        N("ZmBolDoo", 12, 2),
        N("DrLDOO", 8, 2),
        N("DrLZO", 8, 2),
        N("DrLPKB", 8, 2),
        N("DrDOD", 8, 2),
        N("NeobMin", 11, 2),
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
        N("IPlOtp", 3),
        N("MinOtp", 3),
        N("GOtpGod", 4),
        N("GOtpMes", 3),
        N("GOtpBrut", 11, 2),
        N("GOtpRabD", 2),
        N("GOtpOtrD", 2),
        N("Brut11", 11, 2),
        C("ZzoEgn", 60),
        C("ZzoLnch", 6),
        C("BrDeca", 2), // text: the month closing blanks it
        // added by later releases, in the upgrade's order
        N("GOtpRabVr", 5, 2),
        N("GOtpDopal", 2),
        N("RealZapl", 11, 2),
        N("RealKom", 11, 2),
        N("Kom_Den", 7, 2),
        N("Dni_Kom_F", 2),
        N("KomSum", 11, 2),
        C("PeraDtN1", 254),
        C("PeraDtU1", 254),
        N("ProcGvrs", 4, 1),
        N("DrDobO", 11, 2),
        N("DrDobZ", 11, 2),
        N("RNpOtp", 3),
        N("INpOtp", 3),
        N("NOtpDopal", 3),
        C("zmBanka", 22),
    });
}

// The occupation list: no rule of the system reads its fields; it takes the
// layout of the classification NKP of the template folder.
TableDef zNkp()
{
    return db("zNkp", {
        C("MKod", 4),
        C("SKod", 4),
        C("Ime", 60),
    });
}

TableDef zNomKal()
{
    return db("zNomKal", {
        C("znKod", 2),
        C("znIme", 30), // chosen
    });
}

TableDef zOkrazi()
{
    return db("zOkrazi", {
        C("zoKod", 2),
        C("zoIme", 30), // chosen
    });
}

TableDef zPerson()
{
    return db("zPerson", {
        C("zpEgn", 10),
        C("zpParent", 6),
        C("zpDogNom", 10), // chosen
        D("zpDogDat"),
        C("zpKateg", 2),
        C("zpDlag", 8),
        N("zpSpec_G", 2),
        N("zpSpec_M", 2),
        N("zpSpec_D", 2),
        D("zpDataPost"),
        D("zpDataNap"),
        N("zpOsnZap", 9, 2),
        L("zpTrNoi"),
        N("zpRabVrem", 5, 2),
        C("zpVidOsig", 2),
        C("zpKod_Kal", 2),
        C("zpLNkid", 4),
        // added by later releases
        N("zpStag_G", 2),
        N("zpStag_M", 2),
        N("zpStag_D", 2),
    });
}

TableDef zSpd()
{
    return db("zSpd", {
        C("zsParent", 6),
        C("Egn", 10),
        N("BrDeca", 2),
        N("Suma6", 11, 2), // chosen: amounts
        N("Suma7", 11, 2),
        N("SmOld", 11, 2),
        D("OtDec"),
        D("DoDec"),
        D("OtOld"),
        D("DoOld"),
        C("BelIz", 60), // chosen
        N("Suma402", 11, 2),
    });
}

TableDef zTree()
{
    return db("zTree", {
        C("ztKey", 6),
        C("ztParent", 6),
        C("ztText", 30),
        C("ztSort", 6),
    });
}

TableDef zVidOsig()
{
    return db("zVidOsig", {
        C("zvKod", 2),
        C("zvIme", 80), // chosen: the longest shipped name has 70 characters
    });
}

} // namespace

std::vector<TableDef> firmDatabaseDefs()
{
    std::vector<TableDef> v;
    v.reserve(21);
    v.push_back(zCenz());
    v.push_back(zCnfg());
    v.push_back(zDlagnos());
    v.push_back(zDodGod());
    v.push_back(zDoo());
    v.push_back(zFondove());
    v.push_back(db("zInCnts", zInCntsFields()));
    v.push_back(zKadri());
    v.push_back(db("zKalen", zKalenFields()));
    v.push_back(zKateg());
    v.push_back(zMesIzm());
    v.push_back(zNkp());
    v.push_back(zNomKal());
    v.push_back(zOkrazi());
    v.push_back(zPerson());
    v.push_back(db("zRekwN", zRekwNFields()));
    v.push_back(db("zRekwU", zRekwUFields()));
    v.push_back(zSpd());
    v.push_back(db("zTablicy", zTablicyFields()));
    v.push_back(zTree());
    v.push_back(zVidOsig());
    return v;
}

} // namespace kb::data::Internal
