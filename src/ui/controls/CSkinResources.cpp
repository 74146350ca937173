/*
 * Keeps one decoded copy of each skin picture in use and counts its users. LoadImage looks a path
 * up under the program folder, decodes it when it is not held yet and otherwise only raises the
 * count; ReleaseImage lowers the count and deletes the picture at zero, so the two must be paired.
 * qv_skinPicture is a separate cache by full path whose pictures are kept until the program ends.
 * Both record the files they ask for in one set.
 */
#include "ui/controls/CSkinResources.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <mutex>
#include <unistd.h>

namespace qv {

double g_scaleX = 1.0;
double g_scaleY = 1.0;

namespace {

constexpr const char* kSkinFontFace = "Microsoft YaHei";
// Pixel height of the default skin font before scaling.
constexpr double kDefaultFontHeight = 12.0;

// readlink does not end the text with a zero byte, so the returned length bounds it. If the link
// cannot be read, the current folder is used.
QString executableFolder()
{
    char buffer[4096];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return QDir::currentPath();
    return QFileInfo(QString::fromUtf8(buffer, static_cast<int>(length))).absolutePath();
}

QFont skinFont(int pixelHeight)
{
    // A face the machine lacks falls back to the application's own font with
    // the same size, never to an error.
    QFont font = QGuiApplication::instance() ? QGuiApplication::font() : QFont();
    font.setFamilies({QString::fromLatin1(kSkinFontFace), font.family()});
    font.setPixelSize(std::max(1, pixelHeight));
    return font;
}

} // namespace

// Loads only into an empty object: a second call returns false and keeps the picture until Destroy
// is called.
bool CImageEx::LoadFromFile(const QString& path)
{
    if (isLoaded())
        return false;
    return m_image.load(path);
}

bool CImageEx::Draw(QPainter* painter, int x, int y) const
{
    if (!isLoaded())
        return false;
    painter->drawImage(QPoint(x, y), m_image);
    return true;
}

bool CImageEx::Draw(QPainter* painter, int x, int y, int width, int height) const
{
    if (!isLoaded())
        return false;
    painter->drawImage(QRect(x, y, width, height), m_image);
    return true;
}

bool CImageEx::Draw(QPainter* painter, const QRect& rect) const
{
    return Draw(painter, rect.x(), rect.y(), rect.width(), rect.height());
}

// The borders l, t, r and b are measured in the picture and copied unscaled. A 20 by 20 picture
// with borders of 2 in a box of 100 by 24 keeps its 2 by 2 corners, stretches the top edge from 16
// to 96 wide, and the centre from 16 by 16 to 96 by 20.
bool CImageEx::DrawNineGrid(QPainter* painter, int x, int y, int w, int h, int l, int t, int r, int b) const
{
    if (!isLoaded())
        return false;
    const int W = m_image.width();
    const int H = m_image.height();
    struct Piece {
        int dl, dt, dr, db;
        int sl, st, sr, sb;
    };
    const Piece pieces[] = {
        {x, y, x + l, y + t, 0, 0, l, t},
        {x, y + t, x + l, y + h - b, 0, t, l, H - b},
        {x + l, y, x + w - r, y + t, l, 0, W - r, t},
        {x + w - r, y, x + w, y + t, W - r, 0, W, t},
        {x + w - r, y + t, x + w, y + h - b, W - r, t, W, H - b},
        {x + l, y + h - b, x + w - r, y + h, l, H - b, W - r, H},
        {x + w - r, y + h - b, x + w, y + h, W - r, H - b, W, H},
        {x, y + h - b, x + l, y + h, 0, H - b, l, H},
        {x + l, y + t, x + w - r, y + h - b, l, t, W - r, H - b},
    };
    for (const Piece& p : pieces) {
        // A border of 0 gives an empty strip, and a box narrower than its two side borders gives a
        // middle with negative width.
        if (p.dr <= p.dl || p.db <= p.dt || p.sr <= p.sl || p.sb <= p.st)
            continue;
        painter->drawImage(QRect(p.dl, p.dt, p.dr - p.dl, p.db - p.dt), m_image,
                           QRect(p.sl, p.st, p.sr - p.sl, p.sb - p.st));
    }
    return true;
}

bool CImageEx::DrawNineGrid(QPainter* painter, const QRect& box) const
{
    return DrawNineGrid(painter, box.x(), box.y(), box.width(), box.height(), margins.left(), margins.top(),
                        margins.right(), margins.bottom());
}

bool CImageEx::Destroy()
{
    m_image = QImage();
    return true;
}

// The object is never deleted, so controls destroyed late in the program's exit can still release
// their pictures.
CSkinResources& CSkinResources::Instance()
{
    static CSkinResources* instance = nullptr;
    static std::once_flag once;
    std::call_once(once, [] { instance = new CSkinResources(); });
    return *instance;
}

// Reads g_scaleX once, at the first Instance call, and cuts off the fraction: a scale of 1.3 gives
// 15 pixels.
CSkinResources::CSkinResources()
    : defaultFont(skinFont(static_cast<int>(g_scaleX * kDefaultFontHeight)))
{
}

QString CSkinResources::programFolder() const
{
    return m_programFolder.isEmpty() ? executableFolder() : m_programFolder;
}

CImageEx* CSkinResources::LoadImage(const QString& relativePath)
{
    if (relativePath.isEmpty())
        return nullptr;
    auto found = m_pictures.find(relativePath);
    if (found != m_pictures.end()) {
        ++found->second.count;
        return found->second.image;
    }
    const QString full = QDir(programFolder()).filePath(relativePath);
    const bool inProgramFolder = QFileInfo::exists(full);
    qv_notePicture(inProgramFolder ? full : relativePath);
    auto* image = new CImageEx();
    if (!image->LoadFromFile(inProgramFolder ? full : relativePath)) {
        // A failure is not stored, so a later call tries the file again.
        delete image;
        return nullptr;
    }
    m_pictures[relativePath] = Entry{image, 1};
    return image;
}

void CSkinResources::ReleaseImage(CImageEx** image)
{
    if (!image || !*image)
        return;
    // Callers hold only the pointer, so the search is by picture. The erase makes the iterator
    // invalid, which is why the method returns from inside the loop.
    for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
        if (it->second.image != *image)
            continue;
        if (--it->second.count == 0) {
            delete it->second.image;
            m_pictures.erase(it);
        }
        *image = nullptr;
        return;
    }
}

int CSkinResources::referenceCount(const QString& relativePath) const
{
    auto found = m_pictures.find(relativePath);
    return found == m_pictures.end() ? 0 : found->second.count;
}

QFont CSkinResources::CreateSkinFont(int height)
{
    m_fonts.push_back(skinFont(height));
    return m_fonts.back();
}

QString qv_skinImagePath(const QString& relative)
{
    return QDir(CSkinResources::Instance().programFolder()).filePath(QLatin1String(kSkinImagesFolder) + relative);
}

namespace {

std::set<QString>& notedPictures()
{
    static std::set<QString> noted;
    return noted;
}

} // namespace

void qv_notePicture(const QString& fullPath)
{
    if (!fullPath.isEmpty())
        notedPictures().insert(fullPath);
}

const std::set<QString>& qv_notedPictures()
{
    return notedPictures();
}

const QImage& qv_skinPicture(const QString& fullPath)
{
    static const QImage none;
    static std::map<QString, QImage> decoded;
    if (fullPath.isEmpty())
        return none;
    auto found = decoded.find(fullPath);
    if (found == decoded.end()) {
        qv_notePicture(fullPath);
        QImage picture;
        if (QFileInfo(fullPath).isFile())
            picture.load(fullPath);
        // A missing file is kept as a null picture and not tried again. References handed out stay
        // valid because a map does not move its entries.
        found = decoded.emplace(fullPath, std::move(picture)).first;
    }
    return found->second;
}

} // namespace qv
