#!/usr/bin/env python3
"""Writes the national reference lists of the template firm from public copies.

Run by hand when a source is updated, then review the diff of the CSV files
and commit both:

    python3 Empty/tool/gen_reference.py <inputs> Empty

<inputs> is a folder holding these files, each taken unchanged from the
repository, path and commit named in SOURCES below (the data only):

    nkpd.xml      the occupations (НКПД 2011) as the state data exchange gives them
    kid.sql       the economic activities (КИД-2008)
    ek_obl.json, ek_obst.json, ek_atte.json, ek_raion.json
                  ЕКАТТЕ as the statistical institute exports it
    banks.json    the bank codes of IBAN characters 5 to 8 (SWIFT directory, 2025)
    swift.json    the BICs of Bulgaria (SWIFT directory, before about 2020)

Writes NewData/NKP.csv, NewData/BulNok.csv, Okrazi.csv, Oblasti.csv,
NasMesta.csv, Raioni.csv, NewData/Bank_Kod.csv, NewData/Bank_Bic.csv,
NewData/NapSki.csv and NewData/VidDohodGrDg.csv (the last two from the
figures below, no input file giving them). The
first row of each file carries in its note the source, its commit and the
data's own date; a row that differs from its source says so in its own note.
A code is never made up: what the sources lack stays out (see the README).
"""

import csv
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

SOURCES = {
    "nkpd": "governmentbg/IS-NAPOO, ISNAPOO.WebSystem/wwwroot/Data/RegiX/GetNKPDAllData.xml, "
            "commit 696d1fb54c445afd7e22e2c5d442b7708128f36c; НКПД 2011, edition valid from 2015-11-06",
    "kid": "governmentbg/nims-ccu, src/Eumis.Database/Insert/Companies/KidCodes.sql, "
           "commit fac05767212c2fb7b1a734cab3ebbd481d89a1fd; КИД-2008 (НСИ)",
    "ekatte": "h111359/kolko-ni-struva, data/nomenclatures/Ekatte/ (ek_obl, ek_obst, ek_atte, ek_raion .json), "
              "commit a882a3b18e5629851434b7b53778925d4b006c63; НСИ ЕКАТТЕ export of 15.04.2026, settlements as of 05.01.2026, municipalities as of 12.12.2023",
    "banks": "lobax/banknames, banks/BG.json, commit 189166d20d49aeb9df044e9aac3c0b497f718801 (SWIFT directory, "
             "July 2025); BICs from PeterNotenboom/SwiftCodes, AllCountries/BG.json, "
             "commit c66adfef3527da2a9d7a9df366c59f633af4ca7f (2019)",
}

# The district numbers 01-28 of zOkrazi (the districts in alphabetical order,
# the numbering of the agencies' lists) by the ЕКАТТЕ district letters. The
# number of a district is not in ЕКАТТЕ: unverified.
DISTRICTS = [
    ("01", "BLG", "Благоевград"), ("02", "BGS", "Бургас"), ("03", "VAR", "Варна"),
    ("04", "VTR", "Велико Търново"), ("05", "VID", "Видин"), ("06", "VRC", "Враца"),
    ("07", "GAB", "Габрово"), ("08", "DOB", "Добрич"), ("09", "KRZ", "Кърджали"),
    ("10", "KNL", "Кюстендил"), ("11", "LOV", "Ловеч"), ("12", "MON", "Монтана"),
    ("13", "PAZ", "Пазарджик"), ("14", "PER", "Перник"), ("15", "PVN", "Плевен"),
    ("16", "PDV", "Пловдив"), ("17", "RAZ", "Разград"), ("18", "RSE", "Русе"),
    ("19", "SLS", "Силистра"), ("20", "SLV", "Сливен"), ("21", "SML", "Смолян"),
    ("22", "SOF", "София-град"), ("23", "SFO", "София-област"), ("24", "SZR", "Стара Загора"),
    ("25", "TGV", "Търговище"), ("26", "HKV", "Хасково"), ("27", "SHU", "Шумен"),
    ("28", "JAM", "Ямбол"),
]

# Banks by the four letters of IBAN characters 5 to 8: (code, BIC, name).
# Codes, BICs and the English names are from the SWIFT directory copies named
# in SOURCES; the Bulgarian names are typed from the banks' own names. Only
# credit institutions: the directory's investment firms and payment
# institutions are left out.
BANKS = [
    ("BGUS", "BGUSBGSF", "БЪЛГАРО-АМЕРИКАНСКА КРЕДИТНА БАНКА"),
    ("BNBG", "BNBGBGSF", "БЪЛГАРСКА НАРОДНА БАНКА"),
    ("BNPA", "BNPABGSX", "БНП ПАРИБА С.А. - КЛОН СОФИЯ"),
    ("BPBI", "BPBIBGSF", "ЮРОБАНК БЪЛГАРИЯ (ПОЩЕНСКА БАНКА)"),
    ("BUIN", "BUINBGSF", "АЛИАНЦ БАНК БЪЛГАРИЯ"),
    ("CECB", "CECBBGSF", "ЦЕНТРАЛНА КООПЕРАТИВНА БАНКА"),
    ("CITI", "CITIBGSF", "СИТИБАНК ЕВРОПА - КЛОН БЪЛГАРИЯ"),
    ("CREX", "CREXBGSF", "ТОКУДА БАНК"),
    ("DEMI", "DEMIBGSF", "ТЪРГОВСКА БАНКА Д"),
    ("FINV", "FINVBGSF", "ПЪРВА ИНВЕСТИЦИОННА БАНКА"),
    ("IABG", "IABGBGSF", "ИНТЕРНЕШЪНЪЛ АСЕТ БАНК"),
    ("INGB", "INGBBGSF", "ИНГ БАНК Н.В. - КЛОН СОФИЯ"),
    ("IORT", "IORTBGSF", "ИНВЕСТБАНК"),
    ("LUMI", "LUMIBGS1", "БАНК ЛЕУМИ РУМЪНИЯ - КЛОН СОФИЯ"),
    ("NASB", "NASBBGSF", "БЪЛГАРСКА БАНКА ЗА РАЗВИТИЕ"),
    ("PRCB", "PRCBBGSF", "ПРОКРЕДИТ БАНК (БЪЛГАРИЯ)"),
    ("SOMB", "SOMBBGSF", "ОБЩИНСКА БАНКА"),
    ("STSA", "STSABGSF", "БАНКА ДСК"),
    ("TBIB", "TBIBBGSF", "ТИ БИ АЙ БАНК"),
    ("TCZB", "TCZBBGSF", "Т.С. ЗИРААТ БАНКАСЪ - КЛОН СОФИЯ"),
    ("TEXI", "TEXIBGSF", "ТЕКСИМ БАНК"),
    ("UBBS", "UBBSBGSF", "ОБЕДИНЕНА БЪЛГАРСКА БАНКА"),
    ("UNCR", "UNCRBGSF", "УНИКРЕДИТ БУЛБАНК"),
]
# Banks merged into another or closed: in the 2019 directory, not in the 2025
# one. Their customers' older IBANs still name them.
FORMER_BANKS = [
    ("BINV", "BINVBGSF", "ТЪРГОВСКА БАНКА ВИКТОРИЯ"),
    ("BUIB", "BUIBBGSF", "СИБАНК"),
    ("ISBK", "ISBKBGSF", "ИШБАНК АГ - КЛОН СОФИЯ"),
    ("PIRB", "PIRBBGSF", "ПИРЕОС БАНК БЪЛГАРИЯ"),
    ("RZBB", "RZBBBGSF", "РАЙФАЙЗЕНБАНК (БЪЛГАРИЯ)"),
    ("TTBB", "TTBBBG22", "СОСИЕТЕ ЖЕНЕРАЛ ЕКСПРЕСБАНК"),
]
# BICs of Bank_Bic that no bank code gives (a bank's second BIC).
EXTRA_BICS = [("BNBGBGSD", "БЪЛГАРСКА НАРОДНА БАНКА", "the central bank's BIC for payments in leva")]


def write(path, header, rows):
    with open(path, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def with_note(rows, note):
    """The rows with a note column: the source on the first row."""
    out = []
    for i, r in enumerate(rows):
        extra = r[len(r) - 1] if len(r) and isinstance(r[-1], Note) else None
        base = list(r[:-1]) if extra is not None else list(r)
        text = note if i == 0 else ""
        if extra is not None:
            text = (text + "; " if text else "") + extra.text
        out.append(base + [text])
    return out


class Note:
    def __init__(self, text):
        self.text = text


def cut(name, width):
    return name if len(name) <= width else name[:width].rstrip()


def nkp(inputs, out):
    ns = "{http://egov.bg/RegiX/MTSP/NKPD}"
    root = ET.parse(os.path.join(inputs, "nkpd.xml")).getroot()
    entries = []
    for n in root:
        if not n.tag.endswith("}NKPD"):
            continue
        entries.append({c.tag.replace(ns, ""): (c.text or "").strip() for c in n})
    positions = sorted((e for e in entries if e["Type"] == "nkpd"), key=lambda e: e["Code"])
    groups = sorted((e for e in entries if e["Type"] == "individualGroup"), key=lambda e: e["Code"])
    assert len(positions) == 5363 and len(groups) == 436, (len(positions), len(groups))
    rows = []
    # A unit group is a row of its four digits with SKod blank, before its positions.
    by_group = {}
    for p in positions:
        assert re.fullmatch(r"\d{8}", p["Code"]), p
        by_group.setdefault(p["Code"][:4], []).append(p)
    for g in groups:
        assert re.fullmatch(r"\d{4}", g["Code"]), g
        name = g["Name"]
        rows.append([g["Code"], "", cut(name, 60)] + ([Note("unit group; name cut to 60 characters")]
                                                      if len(name) > 60 else [Note("unit group")]))
        for p in by_group.pop(g["Code"], []):
            name = p["Name"]
            rows.append([p["Code"][:4], p["Code"][4:], cut(name, 60)] +
                        ([Note("name cut to 60 characters")] if len(name) > 60 else []))
    assert not by_group, sorted(by_group)
    write(os.path.join(out, "NewData", "NKP.csv"), ["MKod", "SKod", "Ime", "note"],
          with_note(rows, SOURCES["nkpd"] + "; a row with SKod blank is the unit group (4 digits)"))
    return len(rows)


def bulnok(inputs, out):
    text = open(os.path.join(inputs, "kid.sql"), encoding="utf-8-sig").read()
    found = re.findall(r"VALUES \(\d+, N'([^']*)', N'((?:[^']|'')*)', N'(?:[^']|'')*'\)", text)
    rows = []
    for code, name in found:
        if not re.fullmatch(r"\d\d\.\d\d", code):
            continue
        name = name.replace("''", "'")
        # The DOS code page has no en dash.
        fixed = name.replace("\u2013", "-")
        rows.append([code.replace(".", ""), fixed] + ([Note("en dash written as '-'")] if fixed != name else []))
    rows.sort(key=lambda r: r[0])
    assert len(rows) == 615, len(rows)
    write(os.path.join(out, "NewData", "BulNok.csv"), ["Nok1", "Nok2", "note"],
          with_note(rows, SOURCES["kid"] + "; the classes (4 digits); no НКИД codes of the years before 2008"))
    return len(rows)


def ekatte(inputs, out):
    def load(name):
        data = json.load(open(os.path.join(inputs, name), encoding="utf-8"))
        # The last entry of each export is its date note, not data.
        assert "ekatte" not in data[-1] and "raion" not in data[-1], data[-1]
        return data[:-1]

    obl, obst, atte, raion = load("ek_obl.json"), load("ek_obst.json"), load("ek_atte.json"), load("ek_raion.json")
    assert (len(obl), len(obst), len(atte), len(raion)) == (28, 265, 5256, 35)
    number = {letters: num for num, letters, _ in DISTRICTS}
    assert set(number) == {o["oblast"] for o in obl}
    src = SOURCES["ekatte"]

    write(os.path.join(out, "Okrazi.csv"), ["kod", "ob", "raion", "note"],
          with_note([[num, num, name] for num, _, name in DISTRICTS],
                    src + "; the 28 districts; kod and ob are the district's number 01-28 as zOkrazi "
                          "(alphabetical order; not an ЕКАТТЕ code: unverified)"))

    def area(code):  # BGS04 -> 0204
        return number[code[:3]] + code[3:]

    municipalities = sorted(([area(o["obshtina"]), o["name"]] for o in obst), key=lambda r: r[0])
    write(os.path.join(out, "Oblasti.csv"), ["Ob", "ObIme", "note"],
          with_note(municipalities, src + "; the 265 municipalities; Ob is the district's number of Okrazi "
                                          "and the municipality's number of its ЕКАТТЕ code (BGS04 -> 0204)"))

    settlements = sorted(([a["ekatte"], a["t_v_m"] + " " + a["name"], area(a["obshtina"])] for a in atte),
                         key=lambda r: r[0])
    write(os.path.join(out, "NasMesta.csv"), ["Nm", "NmIme", "ob", "note"],
          with_note(settlements, src + "; the 5256 settlements with their kind (гр., с., ман.)"))

    area_of = {a["ekatte"]: area(a["obshtina"]) for a in atte}
    districts = []
    for r in raion:
        town, num = r["raion"].split("-")
        districts.append([num, r["name"], area_of[town]])
    districts.sort(key=lambda r: (r[2], r[0]))
    write(os.path.join(out, "Raioni.csv"), ["KRaj", "Name", "KObl", "note"],
          with_note(districts, src + "; the 35 city districts of Sofia, Plovdiv and Varna (ЕКАТТЕ lists none "
                                     "for Burgas); KRaj the district's number of its ЕКАТТЕ code (68134-02)"))
    return len(municipalities), len(settlements), len(districts)


def banks(inputs, out):
    current = json.load(open(os.path.join(inputs, "banks.json"), encoding="utf-8"))
    swift = {e["swift_code"]: e["bank"] for e in json.load(open(os.path.join(inputs, "swift.json")))["list"]}
    rows, bics = [], []
    for code, bic, name in BANKS:
        assert code in current, code
        assert bic in swift, bic
        rows.append([code, bic, name])
    for code, bic, name in FORMER_BANKS:
        assert code not in current and bic in swift, code
        rows.append([code, bic, name, Note("no longer in the 2025 directory: merged or closed")])
    for r in rows:
        bics.append([r[1], r[2]])
    for bic, name, why in EXTRA_BICS:
        assert bic in swift, bic
        bics.append([bic, name, Note(why)])
    write(os.path.join(out, "NewData", "Bank_Kod.csv"), ["B_Kod", "B_Bic", "B_Ime", "note"],
          with_note(rows, SOURCES["banks"] + "; one row per bank by its four letters, which every IBAN look-up "
                                             "falls back to; no branch codes (no public register of them); "
                                             "names typed from the banks' own"))
    bics.sort(key=lambda r: r[0])
    write(os.path.join(out, "NewData", "Bank_Bic.csv"), ["Bic", "Ime", "note"],
          with_note(bics, SOURCES["banks"] + "; names typed from the banks' own"))
    return len(rows)


def napski(out):
    # One office of the revenue agency per district, by the district's number:
    # the agency's pages list an office in every district town, but its own
    # office codes were not found as data. God 2013: the person page takes the
    # latest year from the current one down to 2013 that has rows.
    rows = [[num, "01", "2013", "", "", "", "", "НАП " + name] for num, _, name in DISTRICTS]
    write(os.path.join(out, "NewData", "NapSki.csv"),
          ["KodOkr", "KodOfis", "God", "SkaRB", "SkaDoo", "SkaNzok", "SkaDzpo", "Ime", "note"],
          with_note(rows, "the agency's office of each district; KodOkr the district's number as zOkrazi, KodOfis "
                          "01 the district's one office: both unverified; the budget accounts are not shipped "
                          "(not found as data)"))
    return len(rows)


# The income kinds of the civil-contract items (Honorar's VidDst) with the
# agency's income code of the certificate under art. 73(1) ЗДДФЛ. The codes
# are those the certificate of tax year 2014 writes for the kinds; the
# agency's nomenclature itself was not found as data, so every row is
# unverified for the years after 2014. Grup (the group of the service
# certificate from 2015) is left blank: no source gives it.
INCOME_KINDS = [
    ("01", "30714", "Доходи от извънтрудови правоотношения",
     "code as the 2014 certificate writes kind 01; group 301-30714 'доходи от стопанска дейност и извънтрудови "
     "правоотношения' after kontador.info, 'Номенклатура на кодовете за вид доход', 09.02.2026: unverified"),
    ("02", "306", "Доходи от упражняване на свободна професия",
     "code as the 2014 certificate writes kind 02; its name after balans.bg and clubschetovodstvo.bg "
     "(questions of April 2018 on the certificate under art. 73): unverified"),
    ("09", "401", "Доходи от наем или от друго възмездно предоставяне за ползване на права или имущество",
     "code as the 2014 certificate writes kind 09; the name is the title of art. 31 ЗДДФЛ (rent): unverified"),
]


def income_kinds(out):
    rows = [[kod, kodgr, name, "", Note(note)] for kod, kodgr, name, note in INCOME_KINDS]
    write(os.path.join(out, "NewData", "VidDohodGrDg.csv"), ["Kod", "KodGr", "Ime", "Grup", "note"],
          with_note(rows, "the income kinds of the civil-contract items; Grup not shipped (no source)"))
    return len(rows)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    inputs, out = sys.argv[1], sys.argv[2]
    print("NKP", nkp(inputs, out))
    print("BulNok", bulnok(inputs, out))
    print("Oblasti, NasMesta, Raioni", ekatte(inputs, out))
    print("Bank_Kod", banks(inputs, out))
    print("NapSki", napski(out))
    print("VidDohodGrDg", income_kinds(out))


if __name__ == "__main__":
    main()
