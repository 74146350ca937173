#!/usr/bin/python3
"""Writes the fixed parts of the PowerPoint package into
Resources.bundle/QVPDF2PowerPoint.bundle: the theme, the slide master with its
eleven layouts (layout 1, the one every slide uses, is blank) and the
thumbnail. Run it again after changing it; the outputs are committed."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "Resources.bundle", "QVPDF2PowerPoint.bundle")
HEAD = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')

COLORS = [("dk1", '<a:srgbClr val="000000"/>'), ("lt1", '<a:srgbClr val="FFFFFF"/>'),
          ("dk2", '<a:srgbClr val="1F497D"/>'), ("lt2", '<a:srgbClr val="EEECE1"/>'),
          ("accent1", '<a:srgbClr val="4F81BD"/>'), ("accent2", '<a:srgbClr val="C0504D"/>'),
          ("accent3", '<a:srgbClr val="9BBB59"/>'), ("accent4", '<a:srgbClr val="8064A2"/>'),
          ("accent5", '<a:srgbClr val="4BACC6"/>'), ("accent6", '<a:srgbClr val="F79646"/>'),
          ("hlink", '<a:srgbClr val="0000FF"/>'), ("folHlink", '<a:srgbClr val="800080"/>')]


def solid(scheme="phClr"):
    return f'<a:solidFill><a:schemeClr val="{scheme}"/></a:solidFill>'


def theme():
    colors = "".join(f"<a:{name}>{value}</a:{name}>" for name, value in COLORS)
    fonts = ('<a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
             '<a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>')
    fills = solid() * 3
    lines = "".join(f'<a:ln w="{w}" cap="flat" cmpd="sng" algn="ctr">{solid()}'
                    '<a:prstDash val="solid"/></a:ln>' for w in (9525, 25400, 38100))
    effects = "<a:effectStyle><a:effectLst/></a:effectStyle>" * 3
    return (HEAD + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">'
            f'<a:themeElements><a:clrScheme name="Office">{colors}</a:clrScheme>'
            f'<a:fontScheme name="Office">{fonts}</a:fontScheme>'
            f'<a:fmtScheme name="Office"><a:fillStyleLst>{fills}</a:fillStyleLst>'
            f'<a:lnStyleLst>{lines}</a:lnStyleLst><a:effectStyleLst>{effects}</a:effectStyleLst>'
            f'<a:bgFillStyleLst>{fills}</a:bgFillStyleLst></a:fmtScheme></a:themeElements>'
            '<a:objectDefaults/><a:extraClrSchemeLst/></a:theme>')


def empty_tree():
    return ('<p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
            '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
            '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr></p:spTree>')


def level_styles(size):
    levels = "".join(f'<a:lvl{k}pPr marL="{(k - 1) * 457200}" algn="l" defTabSz="914400" rtl="0">'
                     f'<a:defRPr sz="{size}" kern="1200">{solid("tx1")}'
                     '<a:latin typeface="+mn-lt"/><a:ea typeface="+mn-ea"/><a:cs typeface="+mn-cs"/>'
                     f'</a:defRPr></a:lvl{k}pPr>' for k in range(1, 10))
    return levels


def master():
    ids = "".join(f'<p:sldLayoutId id="{2147483648 + k}" r:id="rId{k}"/>' for k in range(1, 12))
    return (HEAD + f'<p:sldMaster {NS}><p:cSld><p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef>'
            f'</p:bg>{empty_tree()}</p:cSld>'
            '<p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" '
            'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
            'folHlink="folHlink"/>'
            f'<p:sldLayoutIdLst>{ids}</p:sldLayoutIdLst>'
            f'<p:txStyles><p:titleStyle>{level_styles(4400)}</p:titleStyle>'
            f'<p:bodyStyle>{level_styles(3200)}</p:bodyStyle>'
            f'<p:otherStyle>{level_styles(1800)}</p:otherStyle></p:txStyles></p:sldMaster>')


LAYOUTS = [("blank", "Blank"), ("title", "Title Slide"), ("obj", "Title and Content"),
           ("secHead", "Section Header"), ("twoObj", "Two Content"), ("twoTxTwoObj", "Comparison"),
           ("titleOnly", "Title Only"), ("objTx", "Content with Caption"), ("picTx", "Picture with Caption"),
           ("vertTx", "Title and Vertical Text"), ("vertTitleAndTx", "Vertical Title and Text")]


def layout(kind, name):
    return (HEAD + f'<p:sldLayout {NS} type="{kind}" preserve="1"><p:cSld name="{name}">{empty_tree()}</p:cSld>'
            '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')


def write(name, text):
    with open(os.path.join(OUT, name), "w", encoding="utf-8", newline="\n") as out:
        out.write(text)


def main():
    os.makedirs(OUT, exist_ok=True)
    write("theme1.xml", theme())
    write("slideMaster1.xml", master())
    for index, (kind, name) in enumerate(LAYOUTS, start=1):
        write(f"slideLayout{index}.xml", layout(kind, name))
    # A plain white 4:3 picture; needs ImageMagick.
    subprocess.run(["convert", "-size", "256x192", "xc:white", "-quality", "80",
                    os.path.join(OUT, "thumbnail.jpeg")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
