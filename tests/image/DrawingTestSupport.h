// Shared pieces of the drawing-kit tests: a scratch folder, captured
// messages, PNG pictures written and read back, and clip paths.
#pragma once

#include "foundation/QVArray.h"
#include "foundation/QVObject.h"
#include "foundation/QVPath.h"
#include "foundation/QVString.h"
#include "image/ImageFileTestSupport.h"
#include "image/QVImageFile.h"
#include "platform/QVMessageSink.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace drawingtest {

using Pixel = std::array<int, 4>; // R, G, B, A

inline std::string text(const qv::QVString* s)
{
    return s && s->bytes ? std::string(s->bytes, static_cast<size_t>(s->length)) : std::string();
}

struct Picture {
    qv::QVImageBuffer buffer;
    Picture() = default;
    Picture(const Picture&) = delete;
    ~Picture() { free(buffer.data); }
    int width() const { return buffer.width; }
    int height() const { return buffer.height; }
    // The pixel as it shows: a transparent one is clear whatever colour it
    // carries (pictures give those beside paint the paint's colour).
    Pixel at(int x, int y) const
    {
        const uint8_t* p = buffer.firstRow + static_cast<size_t>(y) * buffer.bytesPerRow + static_cast<size_t>(x) * 4;
        if (p[3] == 0)
            return {0, 0, 0, 0};
        return {p[0], p[1], p[2], p[3]};
    }
};

// Each channel within tolerance (anti-aliasing and premultiplied round trips
// move values a little).
inline bool near(Pixel a, Pixel b, int tolerance = 3)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

inline std::string describe(Pixel p)
{
    std::string text = "(";
    for (int i = 0; i < 4; ++i) {
        text += std::to_string(p[i]);
        text += i < 3 ? "," : ")";
    }
    return text;
}

// How many pixels of two pictures of one size show differently.
inline int differingPixels(const Picture& a, const Picture& b)
{
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.at(x, y) != b.at(x, y);
    return differing;
}

// A rectangle from its origin and size.
inline qv::QVRect rect(float x, float y, float w, float h)
{
    return qv::QVRect{{x, y}, {w, h}};
}

// A rectangle path in clip space, with clipCtm as its transform.
inline qv::QVPath* newRectPath(float x, float y, float w, float h,
                               qv::QVAffineTransform clipCtm = qv::QVAffineTransformIdentity)
{
    auto* path = new qv::QVPath();
    path->addRect(x, y, w, h);
    path->close();
    path->transform = clipCtm;
    return path;
}

// A closed polygon.
inline qv::QVPath* newPolygonPath(std::initializer_list<qv::QVPoint> points)
{
    auto* path = new qv::QVPath();
    bool first = true;
    for (qv::QVPoint p : points) {
        if (first)
            path->moveTo(p.x, p.y);
        else
            path->lineTo(p.x, p.y);
        first = false;
    }
    path->close();
    return path;
}

// An autoreleased array that takes over the given owned paths.
inline qv::QVArray* pathArray(std::initializer_list<qv::QVPath*> paths)
{
    auto* array = new qv::QVArray();
    for (qv::QVPath* path : paths) {
        array->addObject(path);
        path->release();
    }
    array->autorelease();
    return array;
}

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = qv::QVString::stringWithCString(scratch.path().c_str());
        previousSink = qv::qv_setMessageSink([this](const std::string& message) {
            std::lock_guard<std::mutex> lock(messagesMutex);
            messages.push_back(message);
        });
    }
    void TearDown() override { qv::qv_setMessageSink(previousSink); }

    // A solid-colour PNG of width × height, or one whose top half has
    // `top` and bottom half `bottom`.
    qv::QVString* writeImage(const char* name, int width, int height, Pixel top, Pixel bottom)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    pixels[(static_cast<size_t>(y) * width + x) * 4 + c] =
                        static_cast<uint8_t>((y < height / 2 ? top : bottom)[c]);
        const std::string path = scratch.file(name);
        EXPECT_TRUE(qv::qv_writePNG(path.c_str(), pixels.data(), width, height, qv::QVPNGLayoutRGBA));
        return qv::QVString::stringWithCString(path.c_str());
    }
    qv::QVString* writeImage(const char* name, int width, int height, Pixel color)
    {
        return writeImage(name, width, height, color, color);
    }

    bool load(const qv::QVString* path, Picture* picture)
    {
        return path && qv::qv_loadPNG(path->bytes, &picture->buffer, false);
    }

    size_t fileCount() const
    {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }

    qv::QVAutoreleaseScope pool;
    imagetest::ScratchFolder scratch;
    qv::QVString* folder = nullptr;
    qv::QVMessageSink previousSink;
    std::mutex messagesMutex;
    std::vector<std::string> messages;
};

inline const Pixel kRed{255, 0, 0, 255};
inline const Pixel kBlue{0, 0, 255, 255};
inline const Pixel kGreen{0, 255, 0, 255};
inline const Pixel kClear{0, 0, 0, 0};

} // namespace drawingtest
