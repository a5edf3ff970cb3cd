// Icons, bitmap representations, drawing and PNG encoding; an outside checker reads the files.
#include "appkit/NSBitmapImageRep.h"
#include "appkit/NSGraphicsContext.h"
#include "appkit/NSImage.h"
#include "appkit/NSStatusBar.h"
#include "appkit/NSWorkspace.h"
#include "appkit/Simulation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace sim = AppKitSimulation;

namespace {

// pngcheck's verdict on the data, and the size it reports.
std::string pngcheck(const std::vector<uint8_t>& png, const std::string& name) {
    const std::string path = "/tmp/appkit-" + name + "-" + std::to_string(getpid()) + ".png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::string out;
    if (FILE* p = popen(("pngcheck '" + path + "' 2>&1").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    std::remove(path.c_str());
    return out;
}

// The PNG of an icon at the requested size, made the way a caller asks for it.
std::vector<uint8_t> iconPNG(const NSImage& image, int w, int h, bool resize) {
    const NSRect rect = NSMakeRect(0, 0, w, h);
    CGImageRef cg = image.CGImageForProposedRect(&rect);
    if (!cg) return {};
    if (resize && (CGImageGetWidth(cg) != w || CGImageGetHeight(cg) != h)) {
        NSBitmapImageRep rep(w, h);
        NSGraphicsContext::saveGraphicsState();
        auto context = NSGraphicsContext::graphicsContextWithBitmapImageRep(rep);
        NSGraphicsContext::setCurrentContext(context);
        context->setShouldAntialias(true);
        context->setImageInterpolation(NSImageInterpolationHigh);
        CGContextDrawImage(*context, rect, cg);
        NSGraphicsContext::restoreGraphicsState();
        return rep.representationUsingType(NSBitmapImageFileTypePNG);
    }
    return NSBitmapImageRep(cg).representationUsingType(NSBitmapImageFileTypePNG);
}

TEST(Images, ApplicationIconsComeOutAsPNGOfTheRequestedSize) {
    sim::reset();
    sim::installApplication({"com.example.Player", "Player"});
    auto& ws = NSWorkspace::sharedWorkspace();
    auto icon = ws.iconForFile(ws.absolutePathForAppBundleWithIdentifier("com.example.Player"));
    ASSERT_TRUE(icon && icon->isValid());
    EXPECT_EQ(icon->representations().size(), 3u);
    const struct {
        int w, h;
        bool resize;
        const char* size;
    } cases[] = {
        {64, 64, true, "64x64"},      // drawn from the 128 representation
        {48, 24, true, "48x24"},      // any shape on request
        {700, 700, true, "700x700"},  // larger than every representation
        {64, 64, false, "128x128"},   // unscaled: the representation chosen
        {32, 32, false, "32x32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const auto png = iconPNG(*icon, c.w, c.h, c.resize);
        ASSERT_FALSE(png.empty());
        const std::string verdict = pngcheck(png, "icon");
        EXPECT_NE(verdict.find("OK"), std::string::npos) << verdict;
        EXPECT_NE(verdict.find(c.size), std::string::npos) << verdict;
    }
    // Unknown files show the generic icon; an empty path none.
    EXPECT_TRUE(ws.iconForFile("/Applications/Unknown.app"));
    EXPECT_FALSE(ws.iconForFile(""));
    sim::reset();
}

TEST(Images, ScaledDrawingKeepsThePictureWhereItWasDrawn) {
    // A 40 x 20 red picture drawn proportionally into a 22 x 22 image, centred vertically.
    std::vector<uint8_t> red(40 * 20 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    NSImage source({std::make_shared<const CGImage>(40, 20, red)});
    source.setTemplate(true);
    NSImage target(NSMakeSize(22, 22));
    target.lockFocus();
    source.drawInRect(NSMakeRect(0, 5.5, 22, 11), NSZeroRect, NSCompositingOperationSourceOver, 1.0);
    target.unlockFocus();
    auto pixels = target.CGImageForProposedRect(nullptr);
    ASSERT_EQ(CGImageGetWidth(pixels), 22);
    auto alpha = [&](int x, int y) { return pixels->rgba()[(size_t(y) * 22 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(11, 0), 0);     // top band stays transparent
    EXPECT_EQ(alpha(11, 11), 255);  // the picture in the middle
    EXPECT_EQ(alpha(11, 21), 0);
    EXPECT_TRUE(source.isTemplate());
    EXPECT_EQ(NSStatusBar::systemStatusBar().thickness(), 22.0);
    sim::setStatusBarThickness(24.0);
    EXPECT_EQ(NSStatusBar::systemStatusBar().thickness(), 24.0);
    sim::reset();
}

}  // namespace
