#!/usr/bin/env python3
"""Writes the two font books the scanner embeds:

  FontBook.plist          families -> faces (PostScript name) -> names and metrics
  FontBook_Replace.plist  substitute font -> the font names it replaces

Both are XML property lists. The replacement book keeps runs of 0xFF bytes
where the original names were in an encoding we do not carry; those bytes are
part of the data and are written as they stand.

Usage: make-fontbooks.py OUTPUT_DIR
"""
import sys
from pathlib import Path

HEADER = (b'<?xml version="1.0" encoding="UTF-8"?>\n'
          b'<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
          b'"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n'
          b'<plist version="1.0">\n')
FOOTER = b'</plist>\n'

# Metrics per em of 10: ascender, descender, capHeight, xHeight, italicAngle, leading.
SANS = (9.052734375, -2.119140625, 7.158203125, 5.185546875, 0.0, 0.327148438)
SERIF = (8.9111328125, -2.1630859375, 6.6210937500, 4.4775390625, 0.0, 0.4199218750)
MONO = (8.3251953125, -3.0004882813, 5.7128906250, 4.2285156250, 0.0, 0.0)
SYMBOL = (10.0053710938, -2.1630859375, 6.7309570313, 4.6630859375, 0.0, 0.0)
CJK = (8.5937500000, -1.4062500000, 7.0000000000, 5.0000000000, 0.0, 0.0)
SCRIPT = (8.8500976563, -2.8808593750, 6.4697265625, 4.4042968750, 0.0, 0.0)

FOUR = [("", "Regular"), ("Bold", "Bold"), ("Italic", "Italic"), ("BoldItalic", "Bold Italic")]
FOUR_OBLIQUE = [("", "Regular"), ("Bold", "Bold"), ("Oblique", "Oblique"), ("BoldOblique", "Bold Oblique")]

# (family, [(postscript name, face style, full name or None)], metrics)
# A None full name is made from the family and the style ("Arial Bold").
FAMILIES = []


def family(name, faces, metrics):
    FAMILIES.append((name, faces, metrics))


def standard(name, ps_base, metrics, styles=FOUR, suffix="", regular_ps=None, sep="-"):
    faces = []
    for ps_style, style in styles:
        if ps_style:
            ps = f"{ps_base}{sep}{ps_style}{suffix}"
        else:
            ps = regular_ps if regular_ps else f"{ps_base}{suffix}"
        faces.append((ps, style, None))
    family(name, faces, metrics)


# The standard PDF fonts.
family("Courier", [("Courier", "Regular", "Courier"), ("Courier-Bold", "Bold", None),
                   ("Courier-Oblique", "Oblique", None), ("Courier-BoldOblique", "Bold Oblique", None)], MONO)
family("Helvetica", [("Helvetica", "Regular", "Helvetica"), ("Helvetica-Bold", "Bold", None),
                     ("Helvetica-Oblique", "Oblique", None), ("Helvetica-BoldOblique", "Bold Oblique", None),
                     ("Helvetica-Light", "Light", None), ("Helvetica-LightOblique", "Light Oblique", None)], SANS)
family("Times", [("Times-Roman", "Roman", "Times Roman"), ("Times-Bold", "Bold", None),
                 ("Times-Italic", "Italic", None), ("Times-BoldItalic", "Bold Italic", None)], SERIF)
family("Symbol", [("Symbol", "Regular", "Symbol")], SYMBOL)
family("Zapf Dingbats", [("ZapfDingbats", "Regular", "Zapf Dingbats")], SYMBOL)

# Western families, with the PostScript naming their vendors use.
standard("Arial", "Arial", SANS, FOUR, suffix="MT", regular_ps="ArialMT", sep="-")
standard("Arial Narrow", "ArialNarrow", SANS)
family("Arial Black", [("Arial-Black", "Regular", "Arial Black")], SANS)
family("Arial Rounded MT Bold", [("ArialRoundedMTBold", "Regular", "Arial Rounded MT Bold")], SANS)
family("Arial Unicode MS", [("ArialUnicodeMS", "Regular", "Arial Unicode MS")], SANS)
standard("Times New Roman", "TimesNewRomanPS", SERIF, [("", "Regular"), ("BoldMT", "Bold"), ("ItalicMT", "Italic"), ("BoldItalicMT", "Bold Italic")], regular_ps="TimesNewRomanPSMT")
standard("Courier New", "CourierNewPS", MONO, [("", "Regular"), ("BoldMT", "Bold"), ("ItalicMT", "Italic"), ("BoldItalicMT", "Bold Italic")], regular_ps="CourierNewPSMT")
for fam, ps, m in [
    ("Verdana", "Verdana", SANS), ("Tahoma", "Tahoma", SANS), ("Georgia", "Georgia", SERIF),
    ("Trebuchet MS", "TrebuchetMS", SANS), ("Calibri", "Calibri", SANS), ("Cambria", "Cambria", SERIF),
    ("Candara", "Candara", SANS), ("Consolas", "Consolas", MONO), ("Constantia", "Constantia", SERIF),
    ("Corbel", "Corbel", SANS), ("Segoe UI", "SegoeUI", SANS), ("Garamond", "Garamond", SERIF),
    ("Book Antiqua", "BookAntiqua", SERIF), ("Bookman Old Style", "BookmanOldStyle", SERIF),
    ("Century Gothic", "CenturyGothic", SANS), ("Century Schoolbook", "CenturySchoolbook", SERIF),
    ("Palatino Linotype", "PalatinoLinotype", SERIF), ("Lucida Sans", "LucidaSans", SANS),
    ("Lucida Bright", "LucidaBright", SERIF), ("Franklin Gothic Book", "FranklinGothic-Book", SANS),
    ("Gill Sans MT", "GillSansMT", SANS), ("Rockwell", "Rockwell", SERIF), ("Tw Cen MT", "TwCenMT", SANS),
    ("Perpetua", "Perpetua", SERIF), ("Baskerville Old Face", "BaskOldFace", SERIF),
    ("Liberation Sans", "LiberationSans", SANS), ("Liberation Serif", "LiberationSerif", SERIF),
    ("Liberation Mono", "LiberationMono", MONO), ("Liberation Sans Narrow", "LiberationSansNarrow", SANS),
    ("DejaVu Serif", "DejaVuSerif", SERIF), ("Open Sans", "OpenSans", SANS), ("Roboto", "Roboto", SANS),
    ("Noto Sans", "NotoSans", SANS), ("Noto Serif", "NotoSerif", SERIF), ("Noto Mono", "NotoMono", MONO),
    ("Source Sans Pro", "SourceSansPro", SANS), ("Source Serif Pro", "SourceSerifPro", SERIF),
    ("Source Code Pro", "SourceCodePro", MONO), ("Lato", "Lato", SANS), ("Montserrat", "Montserrat", SANS),
    ("Myriad Pro", "MyriadPro", SANS), ("Minion Pro", "MinionPro", SERIF), ("Adobe Garamond Pro", "AGaramondPro", SERIF),
    ("Adobe Caslon Pro", "ACaslonPro", SERIF), ("Utopia", "Utopia", SERIF), ("Charter", "Charter", SERIF),
    ("Baskerville", "Baskerville", SERIF), ("Cochin", "Cochin", SERIF), ("Hoefler Text", "HoeflerText", SERIF),
    ("Optima", "Optima", SANS), ("Avenir Next", "AvenirNext", SANS), ("Avenir", "Avenir", SANS),
    ("Frutiger LT Std", "FrutigerLTStd", SANS), ("Univers", "Univers", SANS), ("Futura PT", "FuturaPT", SANS),
    ("Nimbus Sans", "NimbusSans", SANS), ("Nimbus Roman", "NimbusRoman", SERIF), ("Nimbus Mono PS", "NimbusMonoPS", MONO),
    ("URW Bookman", "URWBookman", SERIF), ("URW Gothic", "URWGothic", SANS), ("C059", "C059", SERIF),
    ("P052", "P052", SERIF), ("TeX Gyre Termes", "TeXGyreTermes", SERIF), ("TeX Gyre Heros", "TeXGyreHeros", SANS),
    ("TeX Gyre Pagella", "TeXGyrePagella", SERIF), ("TeX Gyre Bonum", "TeXGyreBonum", SERIF),
    ("TeX Gyre Schola", "TeXGyreSchola", SERIF), ("TeX Gyre Cursor", "TeXGyreCursor", MONO),
    ("Latin Modern Roman", "LMRoman10", SERIF), ("Latin Modern Sans", "LMSans10", SANS),
    ("Latin Modern Mono", "LMMono10", MONO), ("Cantarell", "Cantarell", SANS), ("Ubuntu", "Ubuntu", SANS),
    ("Fira Sans", "FiraSans", SANS), ("Droid Serif", "DroidSerif", SERIF), ("PT Sans", "PTSans", SANS),
    ("PT Serif", "PTSerif", SERIF), ("Carlito", "Carlito", SANS), ("Caladea", "Caladea", SERIF),
    ("Gentium", "Gentium", SERIF), ("Linux Libertine O", "LinLibertineO", SERIF), ("Linux Biolinum O", "LinBiolinumO", SANS),
]:
    standard(fam, ps, m)
family("DejaVu Sans", [("DejaVuSans", "Book", "DejaVu Sans"), ("DejaVuSans-Bold", "Bold", None),
                       ("DejaVuSans-Oblique", "Oblique", None), ("DejaVuSans-BoldOblique", "Bold Oblique", None),
                       ("DejaVuSans-ExtraLight", "ExtraLight", None)], SANS)
family("DejaVu Sans Mono", [("DejaVuSansMono", "Book", "DejaVu Sans Mono"), ("DejaVuSansMono-Bold", "Bold", None),
                            ("DejaVuSansMono-Oblique", "Oblique", None), ("DejaVuSansMono-BoldOblique", "Bold Oblique", None)], MONO)
family("Calibri Light", [("Calibri-Light", "Regular", "Calibri Light"), ("Calibri-LightItalic", "Italic", "Calibri Light Italic")], SANS)
family("Segoe UI Light", [("SegoeUI-Light", "Regular", "Segoe UI Light")], SANS)
family("Segoe UI Semibold", [("SegoeUI-Semibold", "Regular", "Segoe UI Semibold")], SANS)
family("Segoe UI Symbol", [("SegoeUISymbol", "Regular", "Segoe UI Symbol")], SYMBOL)
family("Century", [("Century", "Regular", "Century")], SERIF)
family("Comic Sans MS", [("ComicSansMS", "Regular", "Comic Sans MS"), ("ComicSansMS-Bold", "Bold", None)], SCRIPT)
family("Impact", [("Impact", "Regular", "Impact")], SANS)
family("Lucida Console", [("LucidaConsole", "Regular", "Lucida Console")], MONO)
family("Lucida Sans Unicode", [("LucidaSansUnicode", "Regular", "Lucida Sans Unicode")], SANS)
family("Lucida Grande", [("LucidaGrande", "Regular", "Lucida Grande"), ("LucidaGrande-Bold", "Bold", None)], SANS)
family("Franklin Gothic Medium", [("FranklinGothic-Medium", "Regular", "Franklin Gothic Medium"),
                                  ("FranklinGothic-MediumItalic", "Italic", "Franklin Gothic Medium Italic")], SANS)
family("Palatino", [("Palatino-Roman", "Roman", "Palatino"), ("Palatino-Bold", "Bold", None),
                    ("Palatino-Italic", "Italic", None), ("Palatino-BoldItalic", "Bold Italic", None)], SERIF)
family("Helvetica Neue", [("HelveticaNeue", "Regular", "Helvetica Neue"), ("HelveticaNeue-Bold", "Bold", None),
                          ("HelveticaNeue-Italic", "Italic", None), ("HelveticaNeue-BoldItalic", "Bold Italic", None),
                          ("HelveticaNeue-Light", "Light", None), ("HelveticaNeue-Medium", "Medium", None),
                          ("HelveticaNeue-Thin", "Thin", None), ("HelveticaNeue-UltraLight", "UltraLight", None),
                          ("HelveticaNeue-CondensedBold", "Condensed Bold", None)], SANS)
family("Futura", [("Futura-Medium", "Medium", "Futura Medium"), ("Futura-Bold", "Bold", "Futura Bold"),
                  ("Futura-MediumItalic", "Medium Italic", None), ("Futura-CondensedMedium", "Condensed Medium", None)], SANS)
family("Gill Sans", [("GillSans", "Regular", "Gill Sans"), ("GillSans-Bold", "Bold", None),
                     ("GillSans-Italic", "Italic", None), ("GillSans-Light", "Light", None)], SANS)
family("American Typewriter", [("AmericanTypewriter", "Regular", "American Typewriter"),
                               ("AmericanTypewriter-Bold", "Bold", None)], SERIF)
family("Menlo", [("Menlo-Regular", "Regular", "Menlo"), ("Menlo-Bold", "Bold", None),
                 ("Menlo-Italic", "Italic", None), ("Menlo-BoldItalic", "Bold Italic", None)], MONO)
family("Monaco", [("Monaco", "Regular", "Monaco")], MONO)
family("Geneva", [("Geneva", "Regular", "Geneva")], SANS)
family("Andale Mono", [("AndaleMono", "Regular", "Andale Mono")], MONO)
family("Didot", [("Didot", "Regular", "Didot"), ("Didot-Bold", "Bold", None), ("Didot-Italic", "Italic", None)], SERIF)
family("Wingdings", [("Wingdings-Regular", "Regular", "Wingdings")], SYMBOL)
family("Wingdings 2", [("Wingdings2", "Regular", "Wingdings 2")], SYMBOL)
family("Wingdings 3", [("Wingdings3", "Regular", "Wingdings 3")], SYMBOL)
family("Webdings", [("Webdings", "Regular", "Webdings")], SYMBOL)
family("Marlett", [("Marlett", "Regular", "Marlett")], SYMBOL)
family("MT Extra", [("MT-Extra", "Regular", "MT Extra")], SYMBOL)
family("Cambria Math", [("CambriaMath", "Regular", "Cambria Math")], SERIF)
family("Brush Script MT", [("BrushScriptMT", "Italic", "Brush Script MT Italic")], SCRIPT)
family("Monotype Corsiva", [("MonotypeCorsiva", "Regular", "Monotype Corsiva")], SCRIPT)
family("Zapf Chancery", [("ZapfChancery-MediumItalic", "Medium Italic", "Zapf Chancery Medium Italic")], SCRIPT)
family("ITC Avant Garde Gothic", [("AvantGarde-Book", "Book", "ITC Avant Garde Gothic Book"),
                                  ("AvantGarde-Demi", "Demi", "ITC Avant Garde Gothic Demi"),
                                  ("AvantGarde-BookOblique", "Book Oblique", "ITC Avant Garde Gothic Book Oblique"),
                                  ("AvantGarde-DemiOblique", "Demi Oblique", "ITC Avant Garde Gothic Demi Oblique")], SANS)
family("ITC Bookman", [("Bookman-Light", "Light", "ITC Bookman Light"), ("Bookman-Demi", "Demi", "ITC Bookman Demi"),
                       ("Bookman-LightItalic", "Light Italic", "ITC Bookman Light Italic"),
                       ("Bookman-DemiItalic", "Demi Italic", "ITC Bookman Demi Italic")], SERIF)
family("New Century Schoolbook", [("NewCenturySchlbk-Roman", "Roman", "New Century Schoolbook Roman"),
                                  ("NewCenturySchlbk-Bold", "Bold", "New Century Schoolbook Bold"),
                                  ("NewCenturySchlbk-Italic", "Italic", "New Century Schoolbook Italic"),
                                  ("NewCenturySchlbk-BoldItalic", "Bold Italic", "New Century Schoolbook Bold Italic")], SERIF)

# East Asian families.
for fam, ps, full in [
    ("SimSun", "SimSun", "SimSun"), ("NSimSun", "NSimSun", "NSimSun"), ("SimHei", "SimHei", "SimHei"),
    ("KaiTi", "KaiTi", "KaiTi"), ("FangSong", "FangSong", "FangSong"), ("SimSun-ExtB", "SimSun-ExtB", "SimSun-ExtB"),
    ("DengXian", "DengXian-Regular", "DengXian"), ("STSong", "STSong", "STSong"), ("STHeiti", "STHeiti", "STHeiti"),
    ("STKaiti", "STKaiti", "STKaiti"), ("STFangsong", "STFangsong", "STFangsong"), ("STXihei", "STXihei", "STXihei"),
    ("STZhongsong", "STZhongsong", "STZhongsong"), ("LiSu", "LiSu", "LiSu"), ("YouYuan", "YouYuan", "YouYuan"),
    ("MingLiU", "MingLiU", "MingLiU"), ("PMingLiU", "PMingLiU", "PMingLiU"), ("DFKai-SB", "DFKaiShu-SB-Estd-BF", "DFKai-SB"),
    ("MS Mincho", "MS-Mincho", "MS Mincho"), ("MS PMincho", "MS-PMincho", "MS PMincho"),
    ("MS Gothic", "MS-Gothic", "MS Gothic"), ("MS PGothic", "MS-PGothic", "MS PGothic"),
    ("MS UI Gothic", "MS-UIGothic", "MS UI Gothic"), ("Batang", "Batang", "Batang"), ("Gulim", "Gulim", "Gulim"),
    ("Dotum", "Dotum", "Dotum"), ("Gungsuh", "Gungsuh", "Gungsuh"), ("WenQuanYi Micro Hei", "WenQuanYiMicroHei", "WenQuanYi Micro Hei"),
    ("WenQuanYi Zen Hei", "WenQuanYiZenHei", "WenQuanYi Zen Hei"), ("AR PL UMing CN", "ARPLUMingCN", "AR PL UMing CN"),
    ("AR PL UKai CN", "ARPLUKaiCN", "AR PL UKai CN"), ("Droid Sans Fallback", "DroidSansFallback", "Droid Sans Fallback"),
]:
    family(fam, [(ps, "Regular", full)], CJK)
# The Chinese makers' faces that systems report under Chinese names, and the
# candidates of the localized-name tables.
for fam, ps, full in [
    ("STXinwei", "STXinwei", "STXinwei"), ("STXingkai", "STXingkai", "STXingkai"), ("STLiti", "STLiti", "STLiti"),
    ("STHupo", "STHupo", "STHupo"), ("STCaiyun", "STCaiyun", "STCaiyun"), ("FZYaoti", "FZYTK--GBK1-0", "FZYaoti"),
    ("FZYaoTi-M06S", "FZYaoTi-M06S", "FZYaoTi-M06S"), ("FZShuTi", "FZSTK--GBK1-0", "FZShuTi"),
    ("FZCuHeiSongS-B-GB", "FZCuHeiSongS-B-GB", "FZCuHeiSongS-B-GB"),
    ("FZXiaoBiaoSong-B05S", "FZXiaoBiaoSong-B05S", "FZXiaoBiaoSong-B05S"),
    ("FZDaBiaoSong-B06S", "FZDaBiaoSong-B06S", "FZDaBiaoSong-B06S"),
    ("FZShuSong-Z01S", "FZShuSong-Z01S", "FZShuSong-Z01S"), ("FZShuSong-Z01", "FZShuSong-Z01", "FZShuSong-Z01"),
    ("FZFangSong", "FZFangSong", "FZFangSong"), ("FZFangSong-Z02", "FZFangSong-Z02", "FZFangSong-Z02"),
    ("FZSongK-GBK", "FZSongK--GBK1-0", "FZSongK-GBK"), ("KaiTi_GB2312", "KaiTi_GB2312", "KaiTi_GB2312"),
    ("FangSong_GB2312", "FangSong_GB2312", "FangSong_GB2312"), ("BiauKai", "BiauKai", "BiauKai"),
    ("Apple LiSung", "LiSungLight", "Apple LiSung Light"), ("Apple LiGothic", "LiGothicMed", "Apple LiGothic Medium"),
    ("LiSong Pro", "LiSongPro-Light", "LiSong Pro Light"), ("LiHei Pro", "LiHeiPro", "LiHei Pro Medium"),
    ("IQYHT", "IQYHT", "IQYHT"), ("MingLiU_HKSCS", "MingLiU_HKSCS", "MingLiU_HKSCS"),
    ("Source Han Mono", "SourceHanMono-Regular", "Source Han Mono"),
    ("Sarasa Mono SC", "Sarasa-Mono-SC-Regular", "Sarasa Mono SC"),
    ("Sarasa Mono TC", "Sarasa-Mono-TC-Regular", "Sarasa Mono TC"),
    ("Noto Sans Mono CJK SC", "NotoSansMonoCJKsc-Regular", "Noto Sans Mono CJK SC"),
    ("PingFang TC", "PingFangTC-Regular", "PingFang TC"),
    ("Source Han Sans TC", "SourceHanSansTC-Regular", "Source Han Sans TC"),
    ("Source Han Serif TC", "SourceHanSerifTC-Regular", "Source Han Serif TC"),
    ("Source Han Code JP", "SourceHanCodeJP-Regular", "Source Han Code JP"),
    ("BatangChe", "BatangChe", "BatangChe"), ("GungsuhChe", "GungsuhChe", "GungsuhChe"),
    ("GulimChe", "GulimChe", "GulimChe"), ("DotumChe", "DotumChe", "DotumChe"),
    ("Nanum Gothic", "NanumGothic", "Nanum Gothic"), ("Nanum Gothic Coding", "NanumGothicCoding", "Nanum Gothic Coding"),
    ("Nanum Myeongjo", "NanumMyeongjo", "Nanum Myeongjo"), ("D2Coding", "D2Coding", "D2Coding"),
    ("Apple SD Gothic Neo", "AppleSDGothicNeo-Regular", "Apple SD Gothic Neo"),
    ("IPA Mincho", "IPAMincho", "IPA Mincho"), ("IPA Gothic", "IPAGothic", "IPA Gothic"),
    ("Hiragino Sans", "HiraginoSans-W3", "Hiragino Sans W3"),
    ("Hiragino Mincho ProN", "HiraMinProN-W3", "Hiragino Mincho ProN W3"),
    ("Noto Serif CJK JP", "NotoSerifCJKjp-Regular", "Noto Serif CJK JP"),
]:
    family(fam, [(ps, "Regular", full)], CJK)
for fam, ps in [
    ("Microsoft YaHei", "MicrosoftYaHei"), ("Microsoft JhengHei", "MicrosoftJhengHei"), ("Meiryo", "Meiryo"),
    ("Yu Gothic", "YuGothic"), ("Yu Mincho", "YuMincho"), ("Malgun Gothic", "MalgunGothic"),
    ("Noto Sans CJK SC", "NotoSansCJKsc"), ("Noto Serif CJK SC", "NotoSerifCJKsc"),
    ("Noto Sans CJK JP", "NotoSansCJKjp"), ("Noto Sans CJK KR", "NotoSansCJKkr"), ("Noto Sans CJK TC", "NotoSansCJKtc"),
    ("Source Han Sans SC", "SourceHanSansSC"), ("Source Han Serif SC", "SourceHanSerifSC"),
    ("PingFang SC", "PingFangSC"), ("Hiragino Sans GB", "HiraginoSansGB"), ("Songti SC", "STSongti-SC"),
    ("Heiti SC", "STHeitiSC"), ("Kaiti SC", "STKaitiSC"),
]:
    family(fam, [(f"{ps}-Regular" if fam not in ("Microsoft YaHei", "Microsoft JhengHei", "Meiryo") else ps, "Regular", fam),
                 (f"{ps}-Bold", "Bold", f"{fam} Bold")], CJK)


def esc(text):
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")).encode("utf-8")


def real(value):
    return f"{value:.10f}".rstrip("0").rstrip(".").encode() if value != int(value) else f"{int(value)}".encode()


def fontbook():
    seen = set()
    out = [HEADER, b"<dict>\n"]
    for fam, faces, metrics in sorted(FAMILIES, key=lambda f: f[0].encode()):
        out.append(b"\t<key>" + esc(fam) + b"</key>\n\t<dict>\n")
        for ps, style, full in sorted(faces, key=lambda f: f[0].encode()):
            if full is None:
                full = fam if style in ("Regular", "Roman", "Book") else f"{fam} {style}"
            word = f"{full} Regular" if style in ("Regular", "Roman", "Book") and not full.endswith("Regular") else full
            for name in {full, word, ps}:
                if name in seen:
                    raise SystemExit(f"name used by two faces: {name}")
            seen.update({full, word, ps})
            asc, desc, cap, xh, angle, leading = metrics
            if "Italic" in style or "Oblique" in style:
                angle = -12.0
            out.append(b"\t\t<key>" + esc(ps) + b"</key>\n\t\t<dict>\n")
            fields = [
                ("Full name", "string", full), ("PostScript name", "string", ps), ("Word name", "string", word),
                ("ascender", "real", asc), ("capHeight", "real", cap), ("descender", "real", desc),
                ("face", "string", style), ("italicAngle", "real", angle), ("leading", "real", leading),
                ("xHeight", "real", xh),
            ]
            for key, kind, value in fields:
                body = esc(value) if kind == "string" else real(value)
                out.append(b"\t\t\t<key>" + esc(key) + b"</key>\n\t\t\t<" + kind.encode() + b">" + body
                           + b"</" + kind.encode() + b">\n")
            out.append(b"\t\t</dict>\n")
        out.append(b"\t</dict>\n")
    out.append(b"</dict>\n" + FOOTER)
    return b"".join(out)


def ff(n):
    return b"\xff" * n


# Substitutes for fonts that are usually not installed, in the order the book
# lists them. Runs of 0xFF stand where names in other encodings stood.
REPLACE = [
    (b"Arial Narrow", [b"Futura", b"Futura-Book", b"HPFuturaBook"]),
    (b"Microsoft YaHei", [b"Frutiger", b"Frutiger-Cn", b"Frutiger-Roman", b"Frutiger-LT-Std", b"Frutiger-LT-Std-Cn"]),
    (b"Bookman Old Style", [b"CMBX5", b"CMBX6", b"CMBX7", b"CMBX8", b"CMBX9", b"CMBX10", b"CMBX11", b"CMBX12", b"CMBX17"]),
    (b"Century", [b"CM-Roman", b"CMR5", b"CMR6", b"CMR7", b"CMR8", b"CMR9", b"CMR10", b"CMR11", b"CMR12", b"CMR17",
                  b"AdvT", b"AdvOT", b"CMTI5", b"CMTI6", b"CMTI7", b"CMTI8", b"CMTI9", b"CMTI10", b"CMTI11",
                  b"CMTI12", b"CMTI17"]),
    (b"KaiTi", [ff(6), b"KaiTi", b"KaiTi_GB2312", ff(6) + b"_GB2312", ff(9), ff(9), b"DFKai-SB", b"BiauKai",
                b"STKaiti", ff(12), b"STXingkai", ff(12), b"FZKaiti", ff(12), ff(12) + b"_GBK", b"FZKTK--GBK1-0",
                ff(18), b"FZKTJW--GB1-0", ff(18), b"FZXKJW--GB1-0", b"DFBiaoKaiShu", b"DFKaiChuIn", b"HYQing",
                b"HYQingYunJ", b"HYQingYunTiF", b"HYQingYunW", b"HYQingYPYTJ", b"HYQingYunTiJ", b"HYPQingCWTJ"]),
    (b"FangSong", [b"DFSong", b"SimFang", b"FangSong", ff(6), b"FangSong_GB2312", ff(6) + b"_GB2312", b"STFangsong",
                   ff(12), b"FZFangsong", ff(12), b"FZFSJW--GB1-0", ff(18), ff(12) + b"_GBK", b"FZFSK--GBK1-0",
                   b"JYJZFSHJ--GB1-0", b"FZDFS--GBK1-0", b"Wyue-GutiFangsong-NC", b"GBNanSung-Light",
                   b"FZQINGFSS_CU--GB1-0", b"FZFS--GB1-4", ff(15) + b"GB2312", b"CTFangSongSJ", b"FZFS--GBK1-0",
                   b"FZXBSJW--GB1-0", b"FZFangSong-Z02", b"FZFangSong-Z03", b"HYFangSongS", b"DFFangSong-W5-WIN-BF",
                   b"ARPLFangSongGB", b"MFFangSong", b"HanyiFangSongJ", b"SourceHanSerifCN", b"BabelStoneFangSong",
                   b"PMingLiU", b"MSungGB18030", b"LiSongPro", b"AdobeFangsong", b"DroidSansFallback",
                   b"ZhuqueFangsong", b"HYCuFangSongJ", b"HYXiFangSongJ",
                   b"HYYingXiongFangSong", b"HYd1gb18030", b"HYd1gj", b"HYd1gf"]),
    (b"SimHei", [ff(6), b"SimHei", ff(6), b"DengXian", b"Microsoft YaHei", ff(12), b"Microsoft JhengHei", ff(15),
                 ff(15), ff(12), b"Heiti", b"STXihei", ff(12), b"STHeiti", ff(12), b"STHeitiSC", b"FZHeiti",
                 b"LiHei Pro", ff(6) + b" Pro", ff(6) + b" Pro", b"Apple LiGothic", ff(15), ff(15), ff(18),
                 b"FZDHTJW--GB1-0", ff(12) + b"_GBK", b"FZHTK--GBK1-0", ff(18), b"FZHTJW--GB1-0", ff(21),
                 b"FZCCHJW--GB1-0", b"DFYuan"]),
    (b"SimSun", [b"SimSun", b"SimSun SC", ff(6), b"NSimSun", ff(9), b"Apple LiSung", ff(15), ff(15), ff(12),
                 b"STSong", b"STSong SC", b"STSongti", b"STSongti SC", ff(6) + b" Pro", ff(6) + b" Pro",
                 b"LiSong Pro", b"STZhongsong", ff(12), b"FZsong", b"FZsong SC", ff(12), b"FZDBSJW--GB1-0",
                 ff(21), b"FZCSJW--GB1-0", ff(18), ff(15) + b"_GBK", b"FZXBSK--GBK1-0", ff(21),
                 b"FZCHSJW--GB1-0", b"FZSSK--GB1-0", b"FZZYSK--GB1-0"]),
]


def replace_book():
    count = sum(len(entries) for _, entries in REPLACE)
    if count != 175:
        raise SystemExit(f"replacement book must hold 175 entries, has {count}")
    out = [HEADER, b"<dict>\n"]
    for key, entries in REPLACE:
        out.append(b"\t<key>" + key + b"</key>\n\t<array>\n")
        for entry in entries:
            out.append(b"\t\t<string>" + entry + b"</string>\n")
        out.append(b"\t</array>\n")
    out.append(b"</dict>\n" + FOOTER)
    return b"".join(out)


def main():
    out_dir = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / "FontBook.plist").write_bytes(fontbook())
    (out_dir / "FontBook_Replace.plist").write_bytes(replace_book())


if __name__ == "__main__":
    main()
