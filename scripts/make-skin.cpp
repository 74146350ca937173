// Draws the skin picture set under Resources.bundle/Images/: one flat,
// consistent set (rounded shapes, one blue for actions, one colour per output
// kind). Run through scripts/make-skin.sh; the PNGs it writes are committed.
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Destination folder for the pictures. main sets it from its one argument before the first draw,
// and save resolves each relative path against it, so a draw that ran earlier would write relative
// to the working directory.
QString g_root;

// The shared palette. hoverHalo and the combo arrow repeat the numbers of kBlue with an alpha
// value, so a new blue has to be entered there as well.
const QColor kBlue(0x2F, 0x80, 0xED);
const QColor kBlueHover(0x5A, 0x9B, 0xF0);
const QColor kBlueDown(0x1C, 0x63, 0xC7);
const QColor kGrey(0xC9, 0xCE, 0xD6);
const QColor kInk(0x33, 0x3A, 0x45);
const QColor kLine(0xD1, 0xD5, 0xDB);

// The values double as indexes into the file name tables and as loop bounds, so their order
// matters: a set of three states ends before Disable, a set of four includes it.
enum State { Normal, Hover, Down, Disable };
// Indexed by State, so the names must stay in the order of the enum.
const char* kStateFiles[] = {"normal.png", "hover.png", "down.png", "disable.png"};

// Derives a state's colour from the normal one. Hover raises the HSV value by 18 percent and,
// where that would pass the maximum, lowers the saturation instead: kBlue has value 237, and 237 *
// 1.18 is over 255, so it turns paler. Down divides the value by 1.25, giving about 190. Disable
// ignores the base, so disabled pictures of any colour share one grey.
QColor tone(const QColor& base, State state)
{
    switch (state) {
    case Hover: return base.lighter(118);
    case Down: return base.darker(125);
    case Disable: return kGrey;
    default: return base;
    }
}

// Writes one picture below g_root. A failure is reported on stderr with the full path and the run
// goes on to the next picture.
void save(const QString& relative, const QImage& image)
{
    const QString path = QDir(g_root).filePath(relative);
    // QImage::save does not create folders, so a new subfolder is made here first; mkpath also
    // succeeds when the folder already exists.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// The path each picture takes: a transparent canvas, the paint callback, then save. The callback
// runs before draw returns, which is why callers can pass lambdas that capture loop variables by
// reference. It gets the whole canvas as a rectangle in pixels with its origin at 0,0.
void draw(const QString& relative, int width, int height, const std::function<void(QPainter&, QRectF)>& paint)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without the fill, the area around rounded shapes
    // would show garbage instead of being transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(p, QRectF(0, 0, width, height));
    // Painting has to end before the image is written; the painter's destructor would run only
    // after save.
    p.end();
    save(relative, image);
}

// Sizes are in pixels rather than points, so a label keeps its proportion to the picture whatever
// the screen's resolution. The fraction is cut off, and the floor of 1 is there because Qt rejects
// a pixel size of zero or less.
QFont font(double pixels, bool bold = true)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(qMax(1, int(pixels)));
    f.setBold(bold);
    return f;
}

// A rounded button with a label.
void labelButton(const QString& folder, int w, int h, const QString& label, const QColor& base)
{
    // Disable is included, so a label button has four files. The font follows the height: 32
    // pixels give 14.4, cut to 14, and a corner radius of 6.4.
    for (int s = Normal; s <= Disable; ++s)
        draw(folder + kStateFiles[s], w, h, [&](QPainter& p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(tone(base, State(s)));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), h / 5.0, h / 5.0);
            // The label turns slightly off-white on the grey button, so the disabled state looks
            // duller than the others.
            p.setPen(s == Disable ? QColor(0xF4, 0xF5, 0xF7) : Qt::white);
            p.setFont(font(h * 0.45));
            p.drawText(r, Qt::AlignCenter, label);
        });
}

// A document sheet with a folded corner and a short label.
void documentIcon(QPainter& p, QRectF r, const QColor& colour, const QString& label)
{
    // The measures are fractions of the rectangle, so one routine serves sizes from 16 to 128
    // pixels. At 36 pixels the sheet is about 23 wide and 32 high, and the fold takes about 7.
    const double w = r.width(), h = r.height();
    const QRectF sheet(r.left() + w * 0.18, r.top() + h * 0.06, w * 0.64, h * 0.88);
    const double fold = sheet.width() * 0.32;
    // The outline runs clockwise from the top left and cuts across the top right corner, leaving
    // room for the folded triangle.
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - fold, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + fold);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    // The outline grows with the icon but never drops below one pixel: 128 pixels give about 3.6,
    // while 16 would give 0.44 and is raised to 1.
    p.setPen(QPen(colour.darker(115), qMax(1.0, w / 36)));
    p.setBrush(Qt::white);
    p.drawPath(page);
    // The flap is drawn over the sheet with the same pen. The path stays open: filling closes it
    // anyway, and the missing side is the diagonal that the sheet's outline has already drawn.
    QPainterPath corner;
    corner.moveTo(sheet.right() - fold, sheet.top());
    corner.lineTo(sheet.right() - fold, sheet.top() + fold);
    corner.lineTo(sheet.right(), sheet.top() + fold);
    p.setBrush(colour.lighter(160));
    p.drawPath(corner);
    // The band starts left of the sheet (0.06 against 0.18 of the width) and ends just inside its
    // right edge (0.78 against 0.82), so it appears to stick out. It is painted last to cover the
    // sheet's outline.
    const QRectF band(r.left() + w * 0.06, r.top() + h * 0.52, w * 0.72, h * 0.30);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(band, h * 0.05, h * 0.05);
    p.setPen(Qt::white);
    // Labels of up to four characters, such as HTML, get the larger size: at 36 pixels 7.56, cut
    // to 7. A longer label would get the smaller one to fit the band.
    p.setFont(font(h * (label.size() > 4 ? 0.17 : 0.21)));
    p.drawText(band, Qt::AlignCenter, label);
}

// The tab goes first and the body covers its lower part: the tab spans 0.18 to 0.48 of the height
// and the body starts at 0.30, so only the darker strip above that shows.
void folderIcon(QPainter& p, QRectF r, const QColor& colour)
{
    const double w = r.width(), h = r.height();
    p.setPen(Qt::NoPen);
    p.setBrush(colour.darker(115));
    p.drawRoundedRect(QRectF(r.left() + w * 0.05, r.top() + h * 0.18, w * 0.45, h * 0.3), w * 0.08, w * 0.08);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(r.left() + w * 0.05, r.top() + h * 0.3, w * 0.9, h * 0.55), w * 0.1, w * 0.1);
}

// Draws the first few states of a set and hands each State to the callback. With 3 there is no
// disable.png; more than 4 would read past the end of kStateFiles.
void stateSet(const QString& folder, int w, int h, int states, const std::function<void(QPainter&, QRectF, State)>& paint)
{
    for (int s = Normal; s < states; ++s)
        draw(folder + kStateFiles[s], w, h, [&](QPainter& p, QRectF r) { paint(p, r, State(s)); });
}

// Callers paint this first so the tint lies under their icon. Normal and Disable leave the canvas
// untouched; in the other two states the painter keeps the halo's brush and no pen, so a caller
// must set its own before drawing.
void hoverHalo(QPainter& p, QRectF r, State s)
{
    if (s == Hover || s == Down) {
        p.setPen(Qt::NoPen);
        p.setBrush(s == Down ? QColor(0x2F, 0x80, 0xED, 60) : QColor(0x2F, 0x80, 0xED, 28));
        p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    }
}

// Fills the 16 by 16 tile with the border colour, then a 14 by 14 square inside it, which leaves a
// border of one pixel. Passing one colour twice gives a plain tile.
void nineGrid(const QString& path, const QColor& fill, const QColor& border)
{
    draw(path, 16, 16, [&](QPainter& p, QRectF r) {
        // Antialiasing is switched off to keep the one-pixel border hard.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(r, border);
        p.fillRect(r.adjusted(1, 1, -1, -1), fill);
    });
}

// Runs for both the list's menu folder and the title bar's, so the two menus share one look and a
// change here reaches both.
void menuSet(const QString& folder)
{
    nineGrid(folder + "menu_left_bg.png", QColor(0xF3, 0xF5, 0xF8), QColor(0xF3, 0xF5, 0xF8));
    nineGrid(folder + "menu_right_bg.png", Qt::white, Qt::white);
    // The highlighted item's text is white.
    nineGrid(folder + "menu_selected.png", kBlue, kBlueDown);
    // The line fills the middle of three rows; the rows above and below stay transparent and act
    // as spacing.
    draw(folder + "menu_separtor.png", 16, 3, [](QPainter& p, QRectF r) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRectF(0, 1, r.width(), 1), kLine);
    });
}

// A 16-pixel menu glyph.
void glyph(const QString& path, const std::function<void(QPainter&, QRectF)>& paint)
{
    draw(path, 16, 16, paint);
}

// The text takes 0.62 of the height, cut to whole pixels: 9 in a 16-pixel menu glyph, 8 in a
// 14-pixel status picture.
void circleGlyph(QPainter& p, QRectF r, const QColor& colour, const QString& text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setPen(Qt::white);
    p.setFont(font(r.height() * 0.62));
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

// Takes the output folder as its one argument and returns 2 for any other count. The pictures are
// independent of each other, so the blocks below could run in any order once g_root is set.
int main(int argc, char** argv)
{
    // Drawing text needs Qt's font database, which comes with a QGuiApplication; it has to exist
    // before the first QFont is used.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-skin IMAGES_FOLDER\n");
        return 2;
    }
    g_root = QString::fromLocal8Bit(argv[1]);

    // Adding a row here is enough to get a new kind's list icons and combo icon. The docx row must
    // stay first, because the context menu's docx.png takes its colour from kinds[0].
    const struct {
        const char* kind;
        QColor colour;
        const char* label;
    } kinds[] = {
        {"docx", QColor(0x2B, 0x57, 0x9A), "DOC"}, {"xlsx", QColor(0x21, 0x73, 0x46), "XLS"},
        {"pptx", QColor(0xD2, 0x47, 0x26), "PPT"}, {"csv", QColor(0x3C, 0x8D, 0x5A), "CSV"},
        {"txt", QColor(0x6B, 0x72, 0x80), "TXT"},  {"html", QColor(0xE4, 0x4D, 0x26), "HTML"},
        {"image", QColor(0x8E, 0x44, 0xAD), "IMG"},
    };
    const QColor pdfRed(0xD9, 0x30, 0x25);

    // The file list.
    nineGrid("ListCtrl/bk/item_bg_selected.png", QColor(0xE8, 0xF1, 0xFE), QColor(0xB9, 0xD3, 0xFA));
    nineGrid("ListCtrl/bk/item_bg_hover.png", QColor(0xF4, 0xF8, 0xFE), QColor(0xDC, 0xE8, 0xFB));
    stateSet("ListCtrl/pdf/", 36, 36, 3, [&](QPainter& p, QRectF r, State s) {
        hoverHalo(p, r, s);
        documentIcon(p, r, pdfRed, "PDF");
    });
    // Each kind gets four list icons of 36 pixels and one combo icon of 16, so the seven rows
    // produce 35 files.
    for (const auto& k : kinds) {
        stateSet(QStringLiteral("ListCtrl/%1/").arg(k.kind), 36, 36, 4, [&](QPainter& p, QRectF r, State s) {
            hoverHalo(p, r, s);
            documentIcon(p, r, s == Disable ? kGrey : k.colour, k.label);
        });
        draw(QStringLiteral("Option/ComboBox/%1.png").arg(k.kind), 16, 16,
             [&](QPainter& p, QRectF r) { documentIcon(p, r, k.colour, ""); });
    }
    stateSet("ListCtrl/search/", 14, 14, 4, [&](QPainter& p, QRectF r, State s) {
        folderIcon(p, r, s == Disable ? kGrey : tone(QColor(0xF2, 0xA9, 0x3B), s));
    });
    stateSet("ListCtrl/remove/", 15, 15, 3, [&](QPainter& p, QRectF r, State s) {
        p.setPen(Qt::NoPen);
        // The states are shifted by one step here: Normal is grey, Hover shows the plain red, and
        // Down the darkened red. The lighter hover tone is not used.
        p.setBrush(s == Normal ? QColor(0xB0, 0xB6, 0xC0) : tone(pdfRed, s == Hover ? Normal : Down));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4.5, 4.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 4.5), QPointF(4.5, 10.5));
    });
    draw("ListCtrl/status/success.png", 14, 14, [](QPainter& p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x27, 0xAE, 0x60));
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3.8, 7.2), QPointF(6.0, 9.4), QPointF(10.2, 4.8)}));
    });
    draw("ListCtrl/status/failure.png", 14, 14, [&](QPainter& p, QRectF r) { circleGlyph(p, r, pdfRed, "!"); });
    draw("ListCtrl/status/waiting.png", 14, 14, [](QPainter& p, QRectF r) {
        p.setPen(QPen(QColor(0x9C, 0xA3, 0xAF), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        // Two clock hands from the centre of the 14-pixel face, one straight up and one to the
        // lower right.
        p.drawLine(QPointF(7, 7), QPointF(7, 3.8));
        p.drawLine(QPointF(7, 7), QPointF(9.6, 8.4));
    });
    draw("ListCtrl/status/converting.png", 14, 14, [](QPainter& p, QRectF r) { circleGlyph(p, r, kBlue, "\u21BB"); });
    // Six spinner frames, named 1.png to 6.png, hence the added 1.
    for (int frame = 0; frame < 6; ++frame)
        draw(QStringLiteral("ListCtrl/status/%1.png").arg(frame + 1), 14, 14, [&](QPainter& p, QRectF r) {
            p.setPen(QPen(QColor(0xD6, 0xE4, 0xFB), 2));
            p.drawEllipse(r.adjusted(2, 2, -2, -2));
            p.setPen(QPen(kBlue, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. Frame
            // 0 starts at 90 degrees, the top, and each later frame starts 60 degrees further
            // clockwise; the negative span draws 120 degrees clockwise. Frame 5 starts at -210,
            // and one more step would return to the top, so the six frames loop without a jump.
            p.drawArc(r.adjusted(2, 2, -2, -2), -frame * 60 * 16 + 90 * 16, -120 * 16);
        });

    // Menus: the list's context menu and the title bar's menu.
    for (const char* folder : {"ListCtrl/Menu/", "Caption/menu/"})
        menuSet(folder);
    glyph("ListCtrl/Menu/delete.png", [&](QPainter& p, QRectF r) { circleGlyph(p, r, pdfRed, "\u00D7"); });
    glyph("ListCtrl/Menu/pdf.png", [&](QPainter& p, QRectF r) { documentIcon(p, r, pdfRed, ""); });
    // Relies on docx being the first row of kinds.
    glyph("ListCtrl/Menu/docx.png", [&](QPainter& p, QRectF r) { documentIcon(p, r, kinds[0].colour, ""); });
    glyph("ListCtrl/Menu/dir.png", [&](QPainter& p, QRectF r) { folderIcon(p, r, QColor(0xF2, 0xA9, 0x3B)); });
    glyph("ListCtrl/Menu/dir-output.png", [&](QPainter& p, QRectF r) { folderIcon(p, r, kBlue); });
    const struct {
        const char* name;
        const char* text;
    } captionGlyphs[] = {{"advanced", "\u2699"}, {"manual", "?"},     {"feedback", "@"}, {"update", "\u2191"},
                         {"website", "W"},       {"followus", "\u2665"}, {"about", "i"},    {"quit", "\u23FB"}};
    // The quit entry is recognised by its name and drawn in red; the other entries are blue.
    for (const auto& g : captionGlyphs)
        glyph(QStringLiteral("Caption/menu/%1.png").arg(g.name),
              [&](QPainter& p, QRectF r) { circleGlyph(p, r, QLatin1String(g.name) == QLatin1String("quit") ? pdfRed : kBlue, QString::fromUtf8(g.text)); });

    // Title bar buttons.
    const struct {
        const char* folder;
        int states;
        // A mark sets no colours: it draws with the pen and the empty brush that the loop below
        // prepares. Its coordinates are fixed for the 30 by 25 button.
        std::function<void(QPainter&, QRectF)> mark;
    } caption[] = {
        {"Caption/Exit/", 3, [](QPainter& p, QRectF) { p.drawLine(QPointF(10, 7.5), QPointF(19, 16.5)); p.drawLine(QPointF(19, 7.5), QPointF(10, 16.5)); }},
        {"Caption/Max/", 4, [](QPainter& p, QRectF) { p.drawRect(QRectF(10, 7.5, 9, 9)); }},
        {"Caption/Min/", 3, [](QPainter& p, QRectF) { p.drawLine(QPointF(10, 12.5), QPointF(19, 12.5)); }},
        {"Caption/Option/", 3, [](QPainter& p, QRectF) { for (double y : {8.5, 12.5, 16.5}) p.drawLine(QPointF(10, y), QPointF(19, y)); }},
    };
    for (const auto& c : caption)
        stateSet(c.folder, 30, 25, c.states, [&](QPainter& p, QRectF r, State s) {
            if (s == Hover || s == Down) {
                p.setPen(Qt::NoPen);
                // The close button turns red, the others get a translucent black that darkens when
                // pressed. The choice compares the folder string, here and for the pen below, so
                // renaming that row means changing both comparisons.
                p.setBrush(QLatin1String(c.folder) == QLatin1String("Caption/Exit/") ? tone(pdfRed, s == Hover ? Normal : Down)
                                                                                        : QColor(0, 0, 0, s == Down ? 40 : 20));
                p.drawRect(r);
            }
            // Clears the hover brush; otherwise the rectangle in the Max mark would be filled with
            // it instead of showing as an outline.
            p.setBrush(Qt::NoBrush);
            // The mark turns white only on the red close button, where dark ink would be hard to
            // see; elsewhere it stays dark, or grey when disabled.
            p.setPen(QPen(s == Disable ? kGrey : (s == Normal || QLatin1String(c.folder) != QLatin1String("Caption/Exit/") ? kInk : Qt::white), 1.3));
            c.mark(p, r);
        });

    // Status bar, options panel, dialogs.
    labelButton("Status/AddFiles/", 110, 32, "+ Add Files", kBlue);
    labelButton("Status/Convert/", 110, 32, "Convert", kBlue);
    // The two cancel pictures share the Convert button's folder and size but have file names of
    // their own, so labelButton cannot write them. Font size 14 is what it would use at this
    // height.
    draw("Status/Convert/cancel.png", 110, 32, [](QPainter& p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD9, 0x30, 0x25));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(Qt::white);
        p.setFont(font(14));
        p.drawText(r, Qt::AlignCenter, "Cancel");
    });
    draw("Status/Convert/cancel-disable.png", 110, 32, [](QPainter& p, QRectF r) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGrey);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(QColor(0xF4, 0xF5, 0xF7));
        p.setFont(font(14));
        p.drawText(r, Qt::AlignCenter, "Cancel");
    });
    labelButton("Status/OptionPanel/", 110, 32, "Options", kBlue);
    stateSet("Status/Remove/", 32, 32, 4, [&](QPainter& p, QRectF r, State s) {
        hoverHalo(p, r, s);
        p.setPen(QPen(s == Disable ? kGrey : kInk, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 16), QPointF(22, 16));
    });
    stateSet("Status/CleanAll/", 32, 32, 4, [&](QPainter& p, QRectF r, State s) {
        hoverHalo(p, r, s);
        p.setPen(QPen(s == Disable ? kGrey : kInk, 1.4));
        // Needed because the halo leaves its brush set, which would tint the bin's body in the
        // hover and down states.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(11, 11, 10, 12), 1.5, 1.5);
        p.drawLine(QPointF(9, 10), QPointF(23, 10));
        p.drawLine(QPointF(14, 8), QPointF(18, 8));
    });
    stateSet("Status/SuperLink/", 90, 20, 3, [&](QPainter& p, QRectF r, State s) {
        p.setPen(tone(kBlue, s));
        QFont f = font(12, false);
        // The link is underlined in the hover and down pictures only.
        f.setUnderline(s != Normal);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, "Quillmoth");
    });
    labelButton("Option/Brown/", 68, 22, "Browse", kBlue);
    labelButton("Option/Reveal/", 68, 22, "Reveal", QColor(0x6B, 0x72, 0x80));
    stateSet("Option/Preference/", 22, 22, 4, [&](QPainter& p, QRectF r, State s) {
        hoverHalo(p, r, s);
        p.setPen(s == Disable ? kGrey : kInk);
        p.setFont(font(15, false));
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8("\u2699"));
    });
    labelButton("Settings/", 68, 20, "OK", kBlue);
    stateSet("CheckBox/", 16, 16, 4, [&](QPainter& p, QRectF r, State s) {
        // The down picture stands for the ticked box, so it alone gets the blue fill and the tick;
        // hover only turns the border blue.
        const bool on = s == Down;
        p.setPen(QPen(s == Disable ? kGrey : (s == Normal ? QColor(0x9C, 0xA3, 0xAF) : kBlue), 1.2));
        p.setBrush(on ? kBlue : Qt::white);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
        if (on) {
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({QPointF(4.3, 8.2), QPointF(6.8, 10.6), QPointF(11.6, 5.4)}));
        }
    });
    stateSet("Radio/", 22, 17, 4, [&](QPainter& p, QRectF, State s) {
        // The ring sits left of centre: it spans 3 to 17 of the 22 pixels, leaving more room on
        // the right.
        const QRectF ring(3, 1.5, 14, 14);
        p.setPen(QPen(s == Disable ? kGrey : (s == Normal ? QColor(0x9C, 0xA3, 0xAF) : kBlue), 1.2));
        p.setBrush(Qt::white);
        p.drawEllipse(ring);
        if (s == Down) {
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            // Insetting the 14-pixel ring by 3.5 on each side leaves a dot 7 pixels across, shown
            // in the down picture only.
            p.drawEllipse(ring.adjusted(3.5, 3.5, -3.5, -3.5));
        }
    });

    // The skinned combo box.
    draw("Option/ComboBox/earth.png", 16, 16, [&](QPainter& p, QRectF r) {
        p.setPen(QPen(kBlue, 1.2));
        p.setBrush(QColor(0xE3, 0xEE, 0xFD));
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
        p.drawEllipse(QRectF(5, 1, 6, 14));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    });
    // Also indexed by State, but with this control's own file names; the order must match the
    // enum.
    const char* inputStates[] = {"inputbtn_normal.png", "inputbtn_highlight.png", "inputbtn_down.png", "inputbtn_disable.png"};
    for (int s = Normal; s <= Disable; ++s)
        draw(QStringLiteral("Option/ComboBox/") + inputStates[s], 20, 24, [&](QPainter& p, QRectF r) {
            if (s == Hover || s == Down) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x2F, 0x80, 0xED, s == Down ? 60 : 28));
                p.drawRect(r);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(s == Disable ? kGrey : kInk);
            p.drawPolygon(QPolygonF({QPointF(6, 10), QPointF(14, 10), QPointF(10, 15)}));
        });
    // The selected item's text is white.
    nineGrid("Option/ComboBox/listitem_select.png", kBlue, kBlueDown);

    // Empty list, password prompt, shadows, the program's icon and logo.
    draw("NoItemUI/default_pdf.png", 128, 128, [&](QPainter& p, QRectF r) { documentIcon(p, r, pdfRed, "PDF"); });
    draw("NoItemUI/default_eye.png", 64, 64, [&](QPainter& p, QRectF) {
        p.setPen(QPen(kGrey, 3));
        p.setBrush(Qt::NoBrush);
        QPainterPath eye;
        eye.moveTo(6, 32);
        // A quadratic curve reaches only halfway to its control point: with the ends at y 32 and
        // the control at 6, the lid peaks at 19. The lower curve mirrors it down to 45, so the
        // 16-pixel pupil fits between them.
        eye.quadTo(32, 6, 58, 32);
        eye.quadTo(32, 58, 6, 32);
        p.drawPath(eye);
        p.setBrush(kGrey);
        p.drawEllipse(QPointF(32, 32), 8, 8);
    });
    // This button has three states and different file names, so the loop ends at Down instead of
    // going through labelButton.
    const char* addStates[] = {"normal_2.png", "hover_2.png", "down_2.png"};
    for (int s = Normal; s <= Down; ++s)
        draw(QStringLiteral("NoItemUI/AddFiles/") + addStates[s], 96, 22, [&](QPainter& p, QRectF r) {
            p.setPen(Qt::NoPen);
            p.setBrush(tone(kBlue, State(s)));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p.setPen(Qt::white);
            p.setFont(font(11));
            p.drawText(r, Qt::AlignCenter, "+ Add Files");
        });
    draw("decrypt/bk.png", 320, 150, [&](QPainter& p, QRectF r) {
        p.fillRect(r, QColor(0xF5, 0xF5, 0xF8));
        p.fillRect(QRectF(0, 0, r.width(), 4), kBlue);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xE3, 0xEE, 0xFD));
        p.drawEllipse(QRectF(18, 24, 36, 36));
        p.setPen(QPen(kBlue, 2.2));
        p.setBrush(Qt::NoBrush);
        // Half a circle, from 0 to 180 degrees, forms the shackle. Its ends lie at y 37, the top
        // edge of the lock's body drawn next.
        p.drawArc(QRectF(29, 30, 14, 14), 0, 180 * 16);
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(27, 37, 18, 14), 2, 2);
    });
    // Paints black that fades from alpha 60 to nothing. With towardsStart the dark end lies at the
    // bottom or right edge and fades towards the top or left: up.png is darkest at y 13 and clear
    // at y 0, while down.png starts dark at y 0.
    auto shadow = [&](const QString& name, int w, int h, Qt::Orientation orientation, bool towardsStart) {
        draw("Shadow/" + name, w, h, [&](QPainter& p, QRectF r) {
            QLinearGradient g(orientation == Qt::Vertical ? QPointF(0, towardsStart ? h : 0) : QPointF(towardsStart ? w : 0, 0),
                              orientation == Qt::Vertical ? QPointF(0, towardsStart ? 0 : h) : QPointF(towardsStart ? 0 : w, 0));
            g.setColorAt(0, QColor(0, 0, 0, 60));
            g.setColorAt(1, QColor(0, 0, 0, 0));
            p.fillRect(r, g);
        });
    };
    shadow("up.png", 316, 13, Qt::Vertical, true);
    shadow("down.png", 316, 14, Qt::Vertical, false);
    shadow("left.png", 13, 183, Qt::Horizontal, true);
    shadow("right.png", 15, 183, Qt::Horizontal, false);
    for (int size : {128, 256})
        draw(QStringLiteral("AppIcon/paperlane-%1.png").arg(size), size, size, [&](QPainter& p, QRectF r) {
            // The shapes are fractions of the side, so both icon sizes come from the same drawing.
            const double s = r.width();
            p.setPen(Qt::NoPen);
            p.setBrush(kBlue);
            p.drawRoundedRect(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.2, s * 0.2);
            QPainterPath plane;
            plane.moveTo(s * 0.22, s * 0.52);
            plane.lineTo(s * 0.80, s * 0.24);
            plane.lineTo(s * 0.62, s * 0.78);
            plane.lineTo(s * 0.50, s * 0.58);
            plane.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(plane);
            p.setBrush(QColor(0xD6, 0xE4, 0xFB));
            // The darker wing shares the edge from (0.50, 0.58) to (0.80, 0.24) with the white
            // shape, which makes the fold. It comes second so that it covers the white, and its
            // third corner reaches out over the blue.
            QPainterPath wing;
            wing.moveTo(s * 0.50, s * 0.58);
            wing.lineTo(s * 0.80, s * 0.24);
            wing.lineTo(s * 0.46, s * 0.70);
            wing.closeSubpath();
            p.drawPath(wing);
        });
    return 0;
}
