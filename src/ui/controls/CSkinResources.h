// The skin's shared pieces: one cache per process that hands out pictures by
// path with reference counts and makes the skin fonts, and CImageEx, a
// picture that draws itself whole, stretched or as a nine-grid.
//
// GUI thread only (the first Instance call is safe against a concurrent one).
#pragma once

#include <QFont>
#include <QImage>
#include <QMargins>
#include <QString>

#include <map>
#include <set>
#include <vector>

class QPainter;
class QRect;

namespace qv {

// The skin pictures' folder below the program folder.
inline constexpr const char* kSkinImagesFolder = "Resources.bundle/Images/";

class CImageEx {
public:
    CImageEx() = default;
    virtual ~CImageEx() = default;

    bool LoadFromFile(const QString& path);
    bool isLoaded() const { return !m_image.isNull(); }
    QSize size() const { return m_image.size(); }
    const QImage& image() const { return m_image; }

    // The whole picture at its own size, stretched into a box, or stretched
    // into a rectangle. False when nothing is loaded.
    bool Draw(QPainter* painter, int x, int y) const;
    bool Draw(QPainter* painter, int x, int y, int width, int height) const;
    bool Draw(QPainter* painter, const QRect& rect) const;
    // Corners keep their size, edges stretch along their length, the centre
    // both ways; a piece whose destination or source comes out empty is
    // skipped.
    bool DrawNineGrid(QPainter* painter, int x, int y, int width, int height, int left, int top, int right,
                      int bottom) const;
    // The nine-grid draw into a box with the picture's own margins.
    bool DrawNineGrid(QPainter* painter, const QRect& box) const;
    bool Destroy();

    // Nine-grid border widths, set by the control that draws the picture.
    QMargins margins;

private:
    QImage m_image;
};

class CSkinResources {
public:
    static CSkinResources& Instance();

    // The shared picture of a path relative to the program folder (or an
    // absolute or current-folder path when nothing lies there); null for an
    // empty path or a file that cannot be decoded. Each picture handed out is
    // one reference.
    CImageEx* LoadImage(const QString& relativePath);
    // Drops one reference of *image and clears the pointer; a picture the
    // cache does not hold leaves the pointer as it is.
    void ReleaseImage(CImageEx** image);
    // References of a path's picture; 0 when not loaded.
    int referenceCount(const QString& relativePath) const;

    // A skin font of that pixel height; appended to the cache's fonts.
    QFont CreateSkinFont(int height);
    // The default skin font: 12 pixels times the interface scale.
    QFont defaultFont;

    // The folder the relative paths start from (the program's folder when
    // not set); tests point it at their own picture tree.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString programFolder() const;

private:
    CSkinResources();

    struct Entry {
        CImageEx* image = nullptr;
        int count = 0;
    };
    std::map<QString, Entry> m_pictures;
    std::vector<QFont> m_fonts;
    QString m_programFolder;
};

// The interface scale: the main window's client size over 765 × 572; 1.0
// until the main window sets it.
extern double g_scaleX;
extern double g_scaleY;

// Full path of a skin picture: the program folder + "Resources.bundle/Images/"
// + relative.
QString qv_skinImagePath(const QString& relative);

// The picture at a full path, decoded on first use and kept for the
// program's life; a null picture for an empty path or a file that is missing
// or can't be decoded (nothing is read then). GUI thread only.
const QImage& qv_skinPicture(const QString& fullPath);

// Every picture file the interface has asked for so far (given to a button,
// loaded into the cache or drawn), by full path. A skin picture that is
// missing is a fault of the build: the tests check these exist.
void qv_notePicture(const QString& fullPath);
const std::set<QString>& qv_notedPictures();

} // namespace qv
