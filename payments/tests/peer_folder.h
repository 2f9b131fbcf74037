#pragma once

// A folder of the payment-order product made by another program
// (python3-dbf): its six tables with widths unlike ours, Pnb holding one live
// order (7) and one deleted one (99); and the rows of a table read back by
// python3-dbfread.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"

namespace kb::payments::test {

inline constexpr const char* Python = "/usr/bin/python3";

inline bool havePythonDbf()
{
    return process::run(Python, {"-c", "import dbf, dbfread"}).succeeded();
}

inline constexpr const char* MakePeer = R"PY(
import dbf, sys, os, datetime
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
def table(name, spec, rows, deleted=()):
    t = dbf.Table(os.path.join(d, name + '.DBF'), spec, codepage='cp1251', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    for r in rows: t.append(r)
    for r in deleted:
        t.append(r)
        dbf.delete(t[-1])
    t.close()
table('DCNFG', 'c_Pr_Nm C(60); c_Addres C(25); c_NomerNdr C(4); c_PcNbr N(2,0)',
      [('BISERA         такса 2 лв', 'Пловдив', '0', 1)])
table('BANKI', 'Smetka C(24); Banka C(10); Ime_Banka C(35); Bin C(9); Klon C(25); Adres C(30); Firma C(30)',
      [('BG80BNBG96611020345678', 'BNBGBGSF', 'Банка Едно', 'BNBGBGSF', 'Център', 'ул. Една 1', '')])
rec = 'Par_Noi C(6); Smetka C(24); Banka C(10); Bin C(9); Ime_Firma C(50); Ime_Banka C(30)'
rows = [(c, a, 'BNBGBGSD', 'BNBGBGSD', n, 'БНБ') for c, a, n in [
    ('551111', 'BG11BNBG96618000195001', 'ТД НАП Пловдив ДОО'),
    ('561111', 'BG11BNBG96618000195002', 'ТД НАП Пловдив НЗОК'),
    ('581111', 'BG11BNBG96618000195003', 'ТД НАП Пловдив ДЗПО'),
    ('110000', 'BG11BNBG96618000195004', 'ТД НАП Пловдив ЦБ')]]
table('FIRMIPNB', rec, rows if sys.argv[2] == 'funds' else [('111111', 'BG11BNBG96618000195000', 'BNBGBGSD', 'BNBGBGSD', 'ТД НАП Пловдив', 'БНБ')])
table('FIRMIPN', rec, [])
common = ('PnNbr C(6); PnData D; BankaBin C(9); Do C(35); Klon C(25); Adres C(30); Bankakod C(10); Bankasmka C(24); '
          'Vid_Val C(3); Zad_Lice C(40); Kod_B_Nar C(10); Tax C(20); Ime_Poluch C(50); Bka_Poluch C(10); '
          'Ska_Poluch C(24); ImeBan_Pol C(30); Pay_osn C(60); Suma N(15,2); More C(30); Ska_Nar C(24); '
          'DataDoc C(20); Miast C(25); PlSys C(15)')
table('PNB', common + '; Noi_Poluch C(6); Bin_Poluch C(9); Vid_Nomer C(1); Data_Ot D; Data_Do D; Egen_Zl C(10); '
      'Ln4 C(10); BulStat_Zl C(13); No_Ndr_Zl C(40); Bin_Nar C(9)',
      [('     7',)], deleted=[('    99',)])
table('PI', common + '; dNar C(1); dPol C(1)', [])
)PY";

// Every live row of a table as "FIELD=value|..." lines, by python3-dbfread.
inline std::string readBack(const std::filesystem::path& file, const std::string& fields)
{
    const char* script = R"PY(
import dbfread, sys
t = dbfread.DBF(sys.argv[1], encoding='cp1251', char_decode_errors='strict')
for r in t:
    print('|'.join(f + '=' + str(r[f]).strip() for f in sys.argv[2].split(',')))
)PY";
    process::Options o;
    o.captureOutput = true;
    const auto r = process::run(Python, {"-c", script, file.string(), fields}, o);
    EXPECT_TRUE(r.succeeded()) << file;
    return r.output;
}

// `recipients` "funds": FirmiPnb holds the four per-fund rows; "single": the one 111111 row.
inline bool makePeerFolder(const std::filesystem::path& folder, const std::string& recipients)
{
    return process::run(Python, {"-c", MakePeer, folder.string(), recipients}).succeeded();
}

} // namespace kb::payments::test
