#!/usr/bin/env python3
"""Writes the yearly statutory sources of Empty/NewData/ from the figures below.

Run by hand after a change of the figures, then review the diff of the CSV
files and commit both:

    python3 Empty/tool/gen_statutory.py Empty/NewData

Writes iKalen.csv (the system calendar '01', every month 2003-2026, with the
minimum wage and the insurable-income floor and ceiling in force), NP<year>.csv
(the exceptions of each year to the Monday-to-Friday rule), iDoo.csv (the
contribution rows by year and payment code), DOO<year>.csv (the percentages and
default items by insured kind) and UPD<year>.csv / UPD<year><mm>.csv (the
yearly and mid-year changes of the tax scales and of the firm's minimum wage,
floor and ceiling).

Every figure carries its source; "unverified" marks a figure that must be
checked against the State Gazette before it is relied on. Amounts from 2026 are
in euro as published.
"""

import csv
import datetime as dt
import os
import sys

FIRST_YEAR = 2003
LAST_YEAR = 2026
# The holiday tables go further: they follow from the Labour Code alone
# (decided moves of later years are not known and are entered by the user).
HOLIDAY_LAST_YEAR = 2030


def ym(y, m):
    return y * 12 + m


# --- minimum wage, floor and ceiling (in force from the first day of a month) ---
# (year, month, value, note)

MIN_WAGE = [
    (2003, 1, 110, "ПМС 1/03.01.2003 (ДВ 4/2003)"),
    (2004, 1, 120, "ПМС 7/16.01.2004 (ДВ 6/2004)"),
    (2005, 1, 150, "ПМС 12/21.01.2005 (ДВ 10/2005)"),
    (2006, 1, 160, "ПМС 8/20.01.2006 (ДВ 10/2006)"),
    (2007, 1, 180, "ПМС 324/06.12.2006 (ДВ 101/2006)"),
    (2008, 1, 220, "ПМС 1/11.01.2008 (ДВ 6/2008)"),
    (2009, 1, 240, "ПМС 1/10.01.2009 (ДВ 4/2009)"),
    (2010, 1, 240, "ПМС 326/30.12.2009 (ДВ 2/2010)"),
    (2011, 9, 270, "ПМС 180/30.06.2011 (ДВ 51/2011)"),
    (2012, 5, 290, "ПМС 300/10.11.2011 (ДВ 91/2011)"),
    (2013, 1, 310, "ПМС 250/11.10.2012 (ДВ 80/2012)"),
    (2014, 1, 340, "ПМС 249/31.10.2013 (ДВ 97/2013)"),
    (2015, 1, 360, "ПМС 419/17.12.2014 (ДВ 105/2014)"),
    (2015, 7, 380, "ПМС 139/04.06.2015"),
    (2016, 1, 420, "ПМС 375/28.12.2015 (ДВ 1/2016)"),
    (2017, 1, 460, "ПМС 372/22.12.2016 (another source cites ПМС 141/2017)"),
    (2018, 1, 510, "ПМС 316/20.12.2017 (ДВ 102/2017)"),
    (2019, 1, 560, "ПМС 320/20.12.2018"),
    (2020, 1, 610, "ПМС 350/19.12.2019 (ДВ 101/2019)"),
    (2021, 1, 650, "government decision of 25.11.2020"),
    (2022, 4, 710, "decree of 2022, from 01.04.2022"),
    (2023, 1, 780, "government decision of December 2022"),
    (2024, 1, 933, "ПМС 193/12.10.2023 (ДВ 87/2023)"),
    (2025, 1, 1077, "ПМС 359/2024"),
    (2026, 1, 620.20, "620.20 EUR (= 1213 лв), ПМС 243 (ДВ 98/2025); euro as published"),
]

# Minimum monthly insurable income of the self-insured (the firm's c_ZoMin).
ZO_MIN = [
    (2003, 1, 200, "spec table of the structure upgrade (2003)"),
    (2005, 1, 220, "spec table of the structure upgrade (2005)"),
    (2007, 1, 220, "ЗБДОО 2007"),
    (2008, 1, 240, "ЗБДОО 2008"),
    (2009, 1, 260, "ЗБДОО 2009"),
    (2010, 1, 420, "ЗБДОО 2010"),
    (2011, 1, 420, "ЗБДОО 2011: lowest of four tiers by income of 2009"),
    (2012, 1, 420, "unverified: four tiers assumed kept, lowest tier"),
    (2014, 1, 420, "ЗБДОО 2014: lowest of four tiers by income of 2012"),
    (2015, 1, 420, "unverified: four tiers assumed kept, lowest tier"),
    (2016, 1, 420, "ЗБДОО 2016: tiers kept at the 2015 level, lowest tier"),
    (2017, 1, 460, "ЗБДОО 2017"),
    (2018, 1, 510, "ЗБДОО 2018"),
    (2019, 1, 560, "unverified: assumed equal to the minimum wage"),
    (2020, 1, 610, "unverified: assumed equal to the minimum wage"),
    (2021, 1, 650, "ЗБДОО 2021"),
    (2022, 1, 650, "derived: 2021 figure carried over until ЗБДОО 2022"),
    (2022, 4, 710, "ЗБДОО 2022 (start 01.04.2022 derived from the date of the act)"),
    (2023, 8, 780, "ЗБДОО 2023, from 01.08.2023"),
    (2024, 1, 933, "derived: the 2025 extension kept 933 until 31.03.2025"),
    (2025, 4, 1077, "ЗБДОО 2025 (ДВ 25/2025), from 01.04.2025"),
    (2026, 1, 550.66, "550.66 EUR (= 1077 лв) carried over until ЗБДОО 2026; euro as published"),
    (2026, 8, 620.20, "620.20 EUR, ЗБДОО 2026 (ДВ 68/2026) from 01.08.2026; euro as published"),
]

# Maximum monthly insurable income (the firm's c_ZoMax).
ZO_MAX = [
    (2003, 1, 1000, "spec table of the structure upgrade (2003)"),
    (2004, 1, 1200, "spec table of the structure upgrade (2004)"),
    (2005, 1, 1300, "spec table of the structure upgrade (2005)"),
    (2006, 1, 1400, "ЗБДОО 2006"),
    (2008, 1, 2000, "ЗБДОО 2008"),
    (2011, 1, 2000, "unverified: consistent with 2010 and 2012"),
    (2012, 1, 2000, "ЗБДОО 2012"),
    (2013, 1, 2200, "ЗБДОО 2013"),
    (2014, 1, 2400, "ЗБДОО 2014"),
    (2015, 1, 2600, "ЗБДОО 2015"),
    (2019, 1, 3000, "ЗБДОО 2019"),
    (2022, 4, 3400, "ЗБДОО 2022 (ДВ 18/2022), from 01.04.2022"),
    (2024, 1, 3750, "ЗБДОО 2024 (ДВ 106/2023)"),
    (2025, 4, 4130, "ЗБДОО 2025 (ДВ 25/2025), from 01.04.2025"),
    (2026, 1, 2111.64, "2111.64 EUR (= 4130 лв) carried over by the extension act (ДВ 113/2025); euro as published"),
    (2026, 8, 2300, "2300 EUR, ЗБДОО 2026 art. 9 (ДВ 68/2026) from 01.08.2026; euro as published"),
]


def in_force(table, y, m):
    found = None
    for (fy, fm, value, note) in table:
        if ym(fy, fm) <= ym(y, m):
            found = (value, note, (fy, fm))
    assert found, (y, m)
    return found


# --- holidays ---

def orthodox_easter(year):
    c = year % 19
    a = year % 4
    b = year % 7
    d = (19 * c + 15) % 30
    e = (2 * a + 4 * b + 6 * d + 6) % 7
    if d + e > 9:
        julian = dt.date(year, 4, d + e - 9)
    else:
        julian = dt.date(year, 3, 22 + d + e)
    n = (year // 100) % 4 + 3 * ((year - 1600) // 400) + 10
    return julian + dt.timedelta(days=n)


FIXED_HOLIDAYS = [
    (1, 1, "Нова година"),
    (3, 3, "Ден на Освобождението"),
    (5, 1, "Ден на труда"),
    (5, 6, "Гергьовден"),
    (5, 24, "Ден на светите братя Кирил и Методий"),
    (9, 6, "Ден на Съединението"),
    (9, 22, "Ден на Независимостта"),
    (12, 24, "Бъдни вечер"),
    (12, 25, "Рождество Христово"),
    (12, 26, "Рождество Христово"),
]

LABOUR_CODE = "КТ чл. 154, ал. 1"


def holidays(year):
    """date -> [(name, is_easter)] of the official holidays of the year (a day
    may be two holidays at once: 1 May 2021 was also Holy Saturday)."""
    out = {}

    def add(day, name, easter):
        out.setdefault(day, []).append((name, easter))

    for (m, d, name) in FIXED_HOLIDAYS:
        note = LABOUR_CODE
        if (m, d) == (12, 24) and year < 2010:
            note += "; unverified that 24 December was a holiday before 2010"
        add(dt.date(year, m, d), name + "; " + note, False)
    easter = orthodox_easter(year)
    if year >= 2010:
        add(easter - dt.timedelta(days=2), "Велики петък; " + LABOUR_CODE + " (from 2010)", True)
    add(easter - dt.timedelta(days=1), "Велика събота; " + LABOUR_CODE, True)
    add(easter, "Великден; " + LABOUR_CODE, True)
    add(easter + dt.timedelta(days=1), "Велики понеделник; " + LABOUR_CODE, True)
    return out


def holiday_name(entries):
    names = [n.split(";")[0] for (n, _) in entries]
    return " и ".join(names) + ";" + entries[0][0].split(";", 1)[1]


# Days moved by Council of Ministers decision: year -> ([off days], [worked Saturdays], note)
MOVED = {
    2009: ([(12, 31)], [(12, 19)], "government decision of 2009"),
    2010: ([(5, 7), (12, 31)], [(5, 15), (12, 11)], "government decision announced late 2009"),
    2011: ([(3, 4)], [(3, 19)], "Решение № 878/2010 (ДВ 100/2010)"),
    2012: ([(1, 2), (4, 30), (5, 25), (9, 7), (12, 31)],
           [(1, 21), (4, 21), (5, 19), (9, 29), (12, 15)], "government decision of late 2011"),
    2013: ([(5, 2), (12, 23), (12, 31)], [(5, 18), (12, 21), (12, 14)],
           "Решение № 945/2012 (ДВ 91/2012), amended ДВ 30/2013 and Решение № 698/2013"),
    2014: ([(5, 2), (5, 5), (12, 31)], [(5, 10), (5, 31), (12, 13)], "Решение № 697/14.11.2013"),
    2015: ([(1, 2), (3, 2), (9, 21), (12, 31)], [(1, 24), (3, 21), (9, 12), (12, 12)],
           "decisions for 2015 (numbers not seen; secondary sources)"),
    2016: ([(3, 4), (5, 23), (9, 5), (9, 23)], [(3, 12), (5, 14), (9, 10), (9, 17)],
           "Решение № 935/30.11.2015 (ДВ 94/2015)"),
    2025: ([(12, 31)], [], "government decision of 19.11.2025 (euro changeover)"),
    2026: ([(1, 2)], [], "government decision of 19.11.2025 (euro changeover)"),
}

# Remarks on a whole year, added to the note of the given day's row.
YEAR_NOTES = {
    **{y: ((1, 1), "moved days of this year not researched: none listed") for y in range(2003, 2009)},
    2011: ((1, 1), "02.05.2011 reported as a day off without a known decision (unverified): not listed"),
    2024: ((5, 6), "07.05.2024 kept a working day (Гергьовден on Easter Monday, not on a weekend): check"),
}


def is_weekend(day):
    return day.weekday() >= 5


def year_exceptions(year):
    """date -> (rest day?, note): the exceptions of the year to the weekday rule."""
    hol = holidays(year)
    out = {}
    for day, entries in hol.items():
        if not is_weekend(day):
            out[day] = (True, holiday_name(entries))
    off, worked, act = MOVED.get(year, ([], [], ""))
    for (m, d) in off:
        day = dt.date(year, m, d)
        assert not is_weekend(day) and day not in hol, day
        out[day] = (True, "moved rest day; " + act)
    for (m, d) in worked:
        day = dt.date(year, m, d)
        assert day.weekday() == 5, day
        out[day] = (False, "working Saturday in exchange; " + act)
    if year >= 2017:
        # A holiday other than the Easter days on a Saturday or Sunday gives
        # the first working days after it off, one per such holiday.
        weekend_holidays = [(day, name) for day in sorted(hol) if is_weekend(day)
                            for (name, easter) in hol[day] if not easter]
        for (day, name) in weekend_holidays:
            nxt = day + dt.timedelta(days=1)
            while True:
                if nxt.year != year:
                    break
                taken = nxt in out and out[nxt][0]
                if not is_weekend(nxt) and nxt not in hol and not taken:
                    out[nxt] = (True, "rest day for " + name.split(";")[0] + " on "
                                + day.strftime("%d.%m") + "; КТ чл. 154, ал. 2 (from 2017)")
                    break
                nxt += dt.timedelta(days=1)
    return out


def is_rest(day, exceptions):
    if day in exceptions:
        return exceptions[day][0]
    return is_weekend(day)


# --- contributions ---

# The guaranteed-receivables percent of 2005 to 2008: no public source gives
# it; the program's check of the percent before 2009 asks for 0.5, which is
# taken here and marked unverified.
GVRS_BEFORE_2009 = 0.5

# Totals by year for the third category of labour (percent of the insurable income).
# pension: the pension fund for a person born before 1960 (for one born after 1959
# the same less upf); the employer share before 2009 is the general ratio 'OR'.
RATES = {
    2003: dict(pension=29, upf=2, ozm=3.5, pkb=4, zzo=6, tzpb=0.7, gvrs=None,
               note="unverified: 2001 rates with УПФ 2; ОЗМ 3.5 and unemployment 4 assumed; ТЗПБ 0.7"),
    2004: dict(pension=29, upf=3, ozm=3.5, pkb=3.5, zzo=6, tzpb=0.7, gvrs=None,
               note="unverified: УПФ 3, ОЗМ 3.5, unemployment 3.5 and ТЗПБ 0.7 assumed"),
    2005: dict(pension=29, upf=3, ozm=3.5, pkb=3, zzo=6, tzpb=0.7, gvrs=GVRS_BEFORE_2009,
               note="total 41.5 % verified; breakdown derived; УПФ 3, ТЗПБ 0.7, ГВРС 0.5 unverified (no public source)"),
    2006: dict(pension=23, upf=4, ozm=3.5, pkb=3, zzo=6, tzpb=0.7, gvrs=GVRS_BEFORE_2009,
               note="pension 23 and unemployment 3 verified; УПФ 4, ТЗПБ 0.7, ГВРС 0.5 unverified (no public source)"),
    2007: dict(pension=23, upf=5, ozm=3.5, pkb=3, zzo=6, tzpb=0.7, gvrs=GVRS_BEFORE_2009,
               note="rates of 01.01-30.09.2007 (from 01.10.2007 pension 22/17 and unemployment 1);"
                    " ТЗПБ 0.7, ГВРС 0.5 unverified (no public source)"),
    2008: dict(pension=22, upf=5, ozm=3.5, pkb=1, zzo=6, tzpb=0.7, gvrs=GVRS_BEFORE_2009,
               note="derived: no change after 01.10.2007 reported; ТЗПБ 0.7, ГВРС 0.5 unverified (no public source)"),
    2009: dict(pension=18, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0.1,
               note="totals verified (КСО, ЗБДОО 2009); health 6 -> 8"),
    2010: dict(pension=16, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0.1,
               note="550101 = 20.5 / 15.5 verified; ГВРС 0.1 unverified"),
    2011: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0, note="verified; no ГВРС"),
    2012: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="rates verified; ГВРС 0 unverified"),
    2013: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="rates verified; ГВРС 0 unverified"),
    2014: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="rates verified; ГВРС 0 unverified"),
    2015: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="rates verified (unchanged from 2014); ГВРС 0 unverified"),
    2016: dict(pension=17.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="verified; no ГВРС contributions in 2016"),
    2017: dict(pension=18.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
               note="totals verified; ГВРС 0 unverified"),
}
for _y in range(2018, 2025):
    RATES[_y] = dict(pension=19.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
                     note="verified (ЗБДОО); ГВРС 0 unverified")
RATES[2025] = dict(pension=19.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
                   note="verified; no ГВРС contributions in 2025")
RATES[2026] = dict(pension=19.8, upf=5, ozm=3.5, pkb=1, zzo=8, tzpb=0.4, gvrs=0,
                   note="rates unchanged from 2025 (ЗБДОО 2026); no ГВРС (art. 15)")

# Employee part of the pension percent, born before 1960 / after 1959, from 2009.
EMPLOYEE_PENSION = {
    2009: (8.1, 5.9, "unverified split (9.9 / 8.1)"),
    2010: (7.1, 4.9, "8.9 / 7.1 verified; post-1959 derived"),
    2011: (7.9, 5.7, "verified"),
    2017: (8.34, 6.14, "unverified split (derived in the 2018 proportion)"),
    2018: (8.78, 6.58, "verified"),
}

PPF_CAT1 = 12
PPF_CAT2 = 7
CATEGORY_EXTRA = 3  # extra pension points of labour categories I and II, paid by the employer
TEACHERS_FUND = 4.3


def fmt(x):
    if x is None:
        return ""
    s = ("%.2f" % x).rstrip("0").rstrip(".")
    return s if s else "0"


def iban_era(year):
    return year >= 2006


def codes(year, old):
    """The payment code of the year for an older code (prefixes 080 and 100)."""
    if not iban_era(year):
        return old
    prefix = old[:3]
    fund = old_fund(old)
    new = {"ДОО": "550", "ЗЗО": "560", "ГВРС": "570", "ДЗПО": "580"}.get(fund, prefix)
    if prefix in ("080", "100"):
        return new + old[3:]
    return old


def old_fund(old):
    if old.startswith("100"):
        return "ЗЗО"
    if old in ("080120", "080121", "080123"):
        return "ДЗПО"
    if old == "080910":
        return "ГВРС"
    if old == "591008":
        return "УчПФ"
    if old.startswith("420"):
        return "ДОО"
    return "ДОО"


def payment_kind(year, code, fund):
    if year < 2009:
        return ""
    if year < 2011:
        if code == "560AAA":
            return "560402"
        return code
    return {"ДОО": "551111", "ГВРС": "551111", "УчПФ": "551111", "ЗЗО": "561111", "ДЗПО": "581111"}[fund]


# A health row paid by one side holds only that side's percent, which is
# what the rules put on it; a row that both sides or the person alone pay
# holds the whole percent. Up to 2008 the sides share the health percent in
# the general ratio (the keyed formula 'OZ'); from 2009 the employer pays 60 %.
HEALTH_EMPLOYER_SHARE = 0.6
GENERAL_SHARE = {
    2003: (0.75, "unverified"), 2004: (0.75, "unverified"), 2005: (0.70, ""), 2006: (0.65, ""),
    2007: (0.65, "unverified"), 2008: (0.60, ""),
}


def health_rows_pct(year, zzo):
    share, status = GENERAL_SHARE.get(year, (HEALTH_EMPLOYER_SHARE, ""))
    er = round(zzo * share, 2)
    note = "health split %g : %g%s" % (er, round(zzo - er, 2), " (general ratio unverified)" if status else "")
    return dict(employer=er, employee=round(zzo - er, 2), note=note)


def idoo_rows(year):
    r = RATES[year]
    health = health_rows_pct(year, r["zzo"])
    pen = r["pension"]
    pen60 = pen - r["upf"]
    dso = r["ozm"] + r["pkb"]
    # 2003 and 2004 know no work-accident row: its percent is part of the
    # employer's rate on the rows of the employees.
    tz = r["tzpb"] if year <= 2004 else 0
    tz_note = "with the work-accident percent %g (unverified)" % r["tzpb"] if year <= 2004 else ""
    # From 2009 the rules put the pension percent alone on the row of the
    # separately insured income (the employer's less the employee's ' 54',
    # plus ' 54'); up to 2008 the employer's share of the pension plus the
    # employee's ' 54', which is no statutory figure: the row keeps the whole
    # state social insurance percent.
    sep, sep60 = (pen, pen60) if year >= 2009 else (pen + dso, pen60 + dso)
    sep_note = "the pension percent: what the rules put on the row" if year >= 2009 else ""
    rows = []  # (vid, old code, name, percent, note)

    def add(old, name, pct, note="", vid="0"):
        rows.append((vid, old, name, pct, note))

    cat_note = "" if year == 2011 or year >= 2018 else "+3 points of categories I and II unverified for this year"
    add("080101", "ДОО, III категория, родени преди 1960 г.", pen + dso + tz, tz_note)
    add("080131", "ДОО, III категория, родени след 1959 г.", pen60 + dso + tz, tz_note)
    add("080108", "ДОО без ОЗМ и безработица, родени преди 1960 г.", pen + tz, tz_note)
    add("080138", "ДОО без ОЗМ и безработица, родени след 1959 г.", pen60 + tz, tz_note)
    add("080102", "ДОО, I и II категория, родени преди 1960 г.", pen + dso + CATEGORY_EXTRA + tz,
        "; ".join(n for n in (cat_note, tz_note) if n))
    add("080132", "ДОО, I и II категория, родени след 1959 г.", pen60 + dso + CATEGORY_EXTRA + tz,
        "; ".join(n for n in (cat_note, tz_note) if n))
    add("080110", "ДОО по граждански договори, родени преди 1960 г.", pen)
    add("080140", "ДОО по граждански договори, родени след 1959 г.", pen60)
    add("080116", "ДОО върху отделно осигуряван доход, родени преди 1960 г.", sep, sep_note)
    add("080146", "ДОО върху отделно осигуряван доход, родени след 1959 г.", sep60, sep_note)
    add("080129", "Фонд Пенсии върху социални разходи, родени преди 1960 г.", pen)
    add("080159", "Фонд Пенсии върху социални разходи, родени след 1959 г.", pen60)
    if year <= 2004:
        add("080104", "Фонд Пенсии върху обезщетения, родени преди 1960 г.", pen)
        add("080134", "Фонд Пенсии върху обезщетения, родени след 1959 г.", pen60)
    if year >= 2005:
        add("080401", "ДОО самоосигуряващи се с ОЗМ, родени преди 1960 г.", pen + r["ozm"])
        add("080441", "ДОО самоосигуряващи се с ОЗМ, родени след 1959 г.", pen60 + r["ozm"])
        add("080402", "ДОО самоосигуряващи се без ОЗМ, родени преди 1960 г.", pen)
        add("080442", "ДОО самоосигуряващи се без ОЗМ, родени след 1959 г.", pen60)
        add("080149", "Фонд Трудова злополука и професионална болест", r["tzpb"],
            "the firm's own percent (c_TzPb) replaces it")
        add("080910", "Фонд Гарантирани вземания на работниците", r["gvrs"])
    add("100101", "Здравно осигуряване, работодател", health["employer"], health["note"])
    add("100104", "Здравно осигуряване върху обезщетения", health["employer"], health["note"])
    add("100109", "Здравно осигуряване за дни без доход", r["zzo"])
    add("100200", "Здравно осигуряване, лично участие", health["employee"], health["note"])
    add("100406", "Здравно осигуряване по граждански договори, лично участие", health["employee"],
        health["note"])
    add("100407", "Здравно осигуряване по граждански договори, възложител", health["employer"], health["note"])
    if year >= 2005:
        add("100402", "Здравно осигуряване на самоосигуряващи се", r["zzo"])
    if year >= 2010:
        rows.append(("0", "560AAA", "Вноски  в/у врем.неработ. самоосиг.", 4.8,
                     "row named as the program inserts it for 2010"))
    add("080120", "ДЗПО в ППФ, I категория труд", PPF_CAT1, "12 % believed unchanged: unverified")
    add("080121", "ДЗПО в ППФ, II категория труд", PPF_CAT2, "7 % believed unchanged: unverified")
    add("080123", "ДЗПО в УПФ, родени след 1959 г.", r["upf"])
    if year >= 2009:
        add("591008", "Учителски пенсионен фонд", TEACHERS_FUND, "4.3 % unverified after 2001")
    if year <= 2009:
        for (code, name) in [("420100", "Обезщетения, вид 101"), ("420200", "Обезщетения, вид 105"),
                             ("420300", "Обезщетения, вид 109"), ("420401", "Обезщетения, вид 107"),
                             ("420600", "Обезщетения, видове 102 и 103"),
                             ("420801", "Обезщетения от група 3 и вид 126")]:
            rows.append(("1", code, name, 0, "benefit row: days and amounts, no percent"))
    out = []
    for (vid, old, name, pct, note) in rows:
        code = old if old == "560AAA" else codes(year, old)
        fund = "ЗЗО" if old == "560AAA" else old_fund(old)
        notes = [n for n in (r["note"] if vid == "0" else "", note) if n]
        out.append(dict(God=str(year), Vid=vid, Paragraf=code, Fond=fund, Ime=name,
                        Procent=fmt(pct if pct is not None else 0), VidPlast=payment_kind(year, code, fund),
                        note="; ".join(notes)))
    return out


# Default items of a new employment by insured kind: standard codes of the
# accrual and deduction kinds of Empty/NewData/iRekwN.csv and iRekwU.csv.
# The employee's social share is split over two lines in every year: ' 50'
# the pension (with the universal fund's share for those born before 1960)
# and ' 58' sickness and maternity with unemployment.
KOD_N_EMPLOYEE = "001006"
KOD_U_EMPLOYEE = " 50 55 58 60"
KOD_U60_EMPLOYEE = " 50 52 55 58 60"


def doo_rows(year):
    r = RATES[year]
    pen60 = r["pension"] - r["upf"]
    # from 2005 the column Tzp carries the guaranteed-receivables percent (ProcGvrs);
    # the work-accident percent is then the firm's own (c_TzPb)
    tzp = r["tzpb"] if year <= 2004 else (r["gvrs"] or 0)
    tzp_note = ("Tzp: work-accident percent" if year <= 2004
                else "Tzp: guaranteed-receivables percent (the work-accident percent is the firm's)")
    base = dict(Pens=pen60, Upf=r["upf"], Tzp=tzp, Ozm=r["ozm"], Pkb=r["pkb"], Zzo=r["zzo"], Dzp1=0, Dzp2=0)
    kinds = [
        ("01", dict(), KOD_N_EMPLOYEE, KOD_U_EMPLOYEE, KOD_U60_EMPLOYEE, "third category of labour"),
        ("02", dict(Dzp1=PPF_CAT1), KOD_N_EMPLOYEE, KOD_U_EMPLOYEE, KOD_U60_EMPLOYEE,
         "first category of labour; ППФ 12 % unverified"),
        ("03", dict(Dzp2=PPF_CAT2), KOD_N_EMPLOYEE, KOD_U_EMPLOYEE, KOD_U60_EMPLOYEE,
         "second category of labour; ППФ 7 % unverified"),
        ("08", dict(), KOD_N_EMPLOYEE, KOD_U_EMPLOYEE, KOD_U60_EMPLOYEE, "teachers, as the third category"),
        ("12", dict(Tzp=0, Ozm=0, Pkb=0), "", "", "",
         "self-insured: pension and health; ОЗМ by choice, entered by hand"),
        ("14", dict(Tzp=0, Ozm=0, Pkb=0), " 90", " 50 55 95", " 50 52 55 95",
         "civil contracts: pension and health only"),
        ("16", dict(), KOD_N_EMPLOYEE, KOD_U_EMPLOYEE, KOD_U60_EMPLOYEE,
         "summed working time, as the third category"),
    ]
    out = []
    for (kind, over, kod_n, kod_u, kod_u60, note) in kinds:
        row = dict(base)
        row.update(over)
        out.append(dict(VidOs=kind, **{k: fmt(v) for k, v in row.items()},
                        KodN=kod_n, KodU=kod_u, KodU60=kod_u60,
                        note="; ".join([note, tzp_note, r["note"]])))
    return out


# --- income-tax scales ---

def scale_string(bands):
    """bands: [(upper, fixed, rate)] -> the scale string of keys '10' and '11'."""
    assert 3 <= len(bands) <= 9
    s = "%2d" % len(bands)
    for (upper, fixed, rate) in bands:
        s += "%11.2f%11.2f%2d" % (upper, fixed, rate)
    assert len(s) == 2 + 24 * len(bands)
    return s


def progressive(bounds_rates, factor=1):
    """[(upper, rate)] with a last upper of None -> bands with their fixed taxes."""
    bands = []
    lower = 0.0
    fixed = 0.0
    for (upper, rate) in bounds_rates:
        up = 99999999.99 if upper is None else upper * factor
        bands.append((up, round(fixed, 2), rate))
        if upper is not None:
            fixed += (up - lower) * rate / 100.0
            lower = up
    return bands


FLAT = [(0.00, 0.00, 0), (50000000.00, 0.00, 10), (99999999.99, 5000000.00, 10)]

SCALES = {
    2003: (progressive([(110, 0), (150, 15), (250, 22), (600, 26), (None, 29)]),
           progressive([(110, 0), (150, 15), (250, 22), (600, 26), (None, 29)], 12),
           "ЗОДФЛ 2003, both scales printed in the source"),
    2004: (progressive([(120, 0), (150, 12), (250, 22), (600, 26), (None, 29)]),
           progressive([(120, 0), (150, 12), (250, 22), (600, 26), (None, 29)], 12),
           "unverified: only 120 non-taxable, 12 % to 150 and the top 29 % are known;"
           " bands 250/600 at 22/26 % and annual = monthly x 12 assumed (ЗОДФЛ, ДВ 112/2003)"),
    2005: (progressive([(130, 0), (180, 10), (250, 20), (600, 22), (None, 24)]),
           progressive([(130, 0), (180, 10), (250, 20), (600, 22), (None, 24)], 12),
           "unverified guess: rates 10/20/22/24 % and the top bound 600 (7200 a year) are known;"
           " the bounds 130/180/250 are assumed (ЗОДФЛ, ДВ 108/2004): check before use"),
    2006: (progressive([(180, 0), (250, 20), (600, 22), (None, 24)]),
           progressive([(180, 0), (250, 20), (600, 22), (None, 24)], 12),
           "ЗОДФЛ 2006: annual scale verified, monthly = annual / 12"),
    2007: (progressive([(200, 0), (250, 20), (600, 22), (None, 24)]),
           progressive([(200, 0), (250, 20), (600, 22), (None, 24)], 12),
           "ЗДДФЛ 2007: first three annual bands verified; top band 24 % over 7200 unverified;"
           " monthly = annual / 12"),
}
for _y in range(2008, LAST_YEAR + 1):
    SCALES[_y] = (FLAT, FLAT, "flat 10 % from 01.01.2008 (ЗДДФЛ); the scale only carries the rate")


# --- writing ---

def write_csv(path, fields, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.DictWriter(f, fieldnames=fields, lineterminator="\n")
        w.writeheader()
        for row in rows:
            w.writerow(row)


def month_days(y, m):
    nxt = dt.date(y + (m == 12), m % 12 + 1, 1)
    return (nxt - dt.timedelta(days=1)).day


def calendar_rows():
    rows = []
    for y in range(FIRST_YEAR, LAST_YEAR + 1):
        exc = year_exceptions(y)
        for m in range(1, 13):
            days = "".join("0" if is_rest(dt.date(y, m, d), exc) else "1"
                           for d in range(1, month_days(y, m) + 1))
            mw, mw_note, _ = in_force(MIN_WAGE, y, m)
            lo, lo_note, _ = in_force(ZO_MIN, y, m)
            hi, hi_note, _ = in_force(ZO_MAX, y, m)
            rows.append(dict(God=str(y), Mes="%2d" % m, Kod="01", Vid_Den=days,
                             RabDni=str(days.count("1")), KMinZap=fmt(mw), KMinOsg=fmt(lo),
                             KMaxOsg=fmt(hi),
                             note="min. wage: %s; floor: %s; ceiling: %s" % (mw_note, lo_note, hi_note)))
    return rows


def holiday_rows(y):
    rows = []
    for day, (rest, note) in sorted(year_exceptions(y).items()):
        if y in YEAR_NOTES and YEAR_NOTES[y][0] == (day.month, day.day):
            note += "; " + YEAR_NOTES[y][1]
        rows.append(dict(Mes="%2d" % day.month, Den="%2d" % day.day, Vid="T" if rest else "F", note=note))
    return rows


# Mid-year changes of the employments' percentages: (year, month) -> rows of zMesIzm.
PERCENT_CHANGES = {
    (2007, 10): [
        ("ProcFrz=23", "ProcFrz", 22, "pension 23 -> 22 % (born before 1960) from 01.10.2007"),
        ("ProcFrz=18", "ProcFrz", 17, "pension 18 -> 17 % (born after 1959) from 01.10.2007"),
        ("ProcPkb=3", "ProcPkb", 1, "unemployment 3 -> 1 % from 01.10.2007"),
    ],
}


def script_rows(y, m):
    """Rows of the upgrade script of January of y (m = 1) or of a mid-year month."""
    rows = []
    for (cond, field, value, note) in PERCENT_CHANGES.get((y, m), []):
        rows.append(dict(ime_dbf="zMesIzm", usl=cond, cpole=field, cvalue="", nvalue=fmt(value), add_zap="F",
                         note=note))

    def cnfg(field, table):
        for (fy, fm, value, note) in table:
            if (fy, fm) == (y, m):
                rows.append(dict(ime_dbf="zCnfg", usl="", cpole=field, cvalue="", nvalue=fmt(value),
                                 add_zap="F", note=note))

    if m == 1:
        monthly, annual, note = SCALES[y]
        rows.append(dict(ime_dbf="zTablicy", usl="Kod='10'", cpole="Formula", cvalue=scale_string(monthly),
                         nvalue="", add_zap="F", note="monthly income-tax scale: " + note))
        rows.append(dict(ime_dbf="zTablicy", usl="Kod='11'", cpole="Formula", cvalue=scale_string(annual),
                         nvalue="", add_zap="F", note="annual income-tax scale: " + note))
    cnfg("c_MinZapl", MIN_WAGE)
    cnfg("c_ZoMin", ZO_MIN)
    cnfg("c_ZoMax", ZO_MAX)
    return rows


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "NewData")
    write_csv(os.path.join(out, "iKalen.csv"),
              ["God", "Mes", "Kod", "Vid_Den", "RabDni", "KMinZap", "KMinOsg", "KMaxOsg", "note"],
              calendar_rows())
    for y in range(FIRST_YEAR, LAST_YEAR + 1):
        write_csv(os.path.join(out, "NP%d.csv" % y), ["Mes", "Den", "Vid", "note"], holiday_rows(y))
        write_csv(os.path.join(out, "DOO%d.csv" % y),
                  ["VidOs", "Pens", "Upf", "Tzp", "Ozm", "Pkb", "Zzo", "Dzp1", "Dzp2", "KodN", "KodU",
                   "KodU60", "note"], doo_rows(y))
    for y in range(LAST_YEAR + 1, HOLIDAY_LAST_YEAR + 1):
        write_csv(os.path.join(out, "NP%d.csv" % y), ["Mes", "Den", "Vid", "note"], holiday_rows(y))
    idoo = []
    for y in range(FIRST_YEAR, LAST_YEAR + 1):
        idoo.extend(idoo_rows(y))
    write_csv(os.path.join(out, "iDoo.csv"),
              ["God", "Vid", "Paragraf", "Fond", "Ime", "Procent", "VidPlast", "note"], idoo)
    script_fields = ["ime_dbf", "usl", "cpole", "cvalue", "nvalue", "add_zap", "note"]
    changes = sorted({(fy, fm) for t in (MIN_WAGE, ZO_MIN, ZO_MAX) for (fy, fm, _, _) in t if fm != 1}
                     | set(PERCENT_CHANGES))
    for y in range(FIRST_YEAR, LAST_YEAR + 1):
        write_csv(os.path.join(out, "UPD%d.csv" % y), script_fields, script_rows(y, 1))
    for (y, m) in changes:
        write_csv(os.path.join(out, "UPD%d%02d.csv" % (y, m)), script_fields, script_rows(y, m))


if __name__ == "__main__":
    main()
