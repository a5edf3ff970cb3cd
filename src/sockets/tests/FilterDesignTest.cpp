/*
 * Checks how resampling filters are described, designed and shared. Specs built here go into
 * coefficient tables, which are compared with stored golden tables, and into the constants'
 * caches, which should hand out one table per spec. Those caches live as long as the process, so
 * their tests compare build counts with a value taken beforehand and use specs that no other test
 * in the file caches. The balanced tree is tested by itself with plain integers.
 */
#include "sockets/rate/CSampleRateConverter.h"
#include "sockets/rate/TSpeccedConstant.h"
#include "sockets/tests/ResamplerOracle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using Spec = CResamplingFilterSpec;

// A name that matches none of the four gives Lanczos, so a misspelt name does not fail here but
// shows up later as differing coefficients.
Spec::WindowFunction WindowNamed(const std::string& name)
{
    if (name == "hann")
        return &Spec::HannWindow;
    if (name == "hamming")
        return &Spec::HammingWindow;
    if (name == "blackman")
        return &Spec::BlackmanWindow;
    if (name == "rectangular")
        return &Spec::RectangularWindow;
    return &Spec::LanczosWindow;
}

// The arguments follow the order of the golden tables: interpolation, decimation, taps per phase.
// A table built from the spec has l times n coefficients.
Spec MakeSpec(Spec::WindowFunction window, int l, int m, int n, float cutoff = 1.0f)
{
    Spec spec;
    spec.windowFunction = window;
    spec.interpolation = l;
    spec.decimation = m;
    spec.tapsPerPhase = n;
    spec.cutoffScale = cutoff;
    return spec;
}

// Only the address of this function matters: it is a window that is none of the built-in ones.
double TestWindow(double)
{
    return 1.0;
}

}  // namespace

TEST(FilterSpec, TapsTailAndRatios)
{
    const struct {
        double quality;
        int taps;
    } taps[] = {{0.0, 8}, {0.03, 8}, {0.2, 48}, {0.5, 120}, {1.0, 240}, {-1.0, 8}};
    // In these rows the count is 240 times the quality, but not below 8: 0.2 gives 48, while 0.03
    // would give 7.2 and gets 8, as does a negative quality.
    for (const auto& c : taps)
        EXPECT_EQ(CSampleRateConverter::ComputeFilterTaps(c.quality), c.taps) << c.quality;
    EXPECT_EQ(CSampleRateConverter::ComputeBleedingTail(MakeSpec(&Spec::BlackmanWindow, 160, 147, 48)), 56);

    // The greatest common divisor of 44100 and 48000 is 300. The output rate over it is the
    // interpolation, 160, and the input rate over it the decimation, 147.
    const Spec up = Spec::FromRates(44100, 48000, 48, &Spec::BlackmanWindow);
    EXPECT_EQ(up.interpolation, 160);
    EXPECT_EQ(up.decimation, 147);
    const Spec down = Spec::FromRates(48000, 44100, 48, &Spec::BlackmanWindow);
    EXPECT_EQ(down.interpolation, 147);
    EXPECT_EQ(down.decimation, 160);
    // These rates have no common divisor, so they stay unreduced and the filter needs 48001
    // phases.
    const Spec odd = Spec::FromRates(44100, 48001, 48, &Spec::BlackmanWindow);
    EXPECT_EQ(odd.interpolation, 48001);
    EXPECT_EQ(odd.decimation, 44100);
    // With a zero on either side the other number is the divisor.
    EXPECT_EQ(Spec::GCD(12, 0), 12);
    EXPECT_EQ(Spec::GCD(0, 12), 12);
}

TEST(FilterSpec, WindowsAndHashes)
{
    const double pi = Spec::kPi;
    // Just beyond pi on both sides these windows must be exactly 0, and close to 1 in the middle.
    // The rectangular window is left out because it is 1 everywhere, as the check at 100 shows.
    for (auto window : {&Spec::HannWindow, &Spec::HammingWindow, &Spec::BlackmanWindow, &Spec::LanczosWindow}) {
        EXPECT_EQ(window(pi + 1e-9), 0.0);
        EXPECT_EQ(window(-pi - 1e-9), 0.0);
        EXPECT_GT(window(0.0), 0.99);
    }
    EXPECT_EQ(Spec::RectangularWindow(100.0), 1.0);
    // At pi itself the window still applies: 0.54 - 0.46 = 0.08.
    EXPECT_DOUBLE_EQ(Spec::HammingWindow(pi), 0.08);
    // Sine of x over x would be 0/0 here, so the limit has to be returned explicitly.
    EXPECT_EQ(Spec::Sinc(0.0), 1.0);
    // Built-in windows hash to fixed small numbers, which do not depend on where the functions are
    // loaded.
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&Spec::HannWindow), 1u);
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&Spec::HammingWindow), 2u);
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&Spec::BlackmanWindow), 3u);
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&Spec::RectangularWindow), 4u);
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&Spec::LanczosWindow), 5u);
    const uint64_t address = reinterpret_cast<uintptr_t>(&TestWindow);
    const uint32_t b = uint32_t(address >> 32) ^ uint32_t(address);
    // The first term has its low four bits cleared and the second is shifted far above them, so
    // those bits come from the constant alone and are 6. A custom window can therefore never
    // collide with the numbers 1 to 5.
    EXPECT_EQ(Spec::CalcWindowFunctionHash(&TestWindow), (b & ~0xFu) ^ (b << 19) ^ 0x780006u);
}

TEST(FilterDesign, DoubleTablesEqualTheModelBitForBitAndFloatTablesAfterRounding)
{
    const oracle::Golden& golden = oracle::Load();
    // Without this check a golden file that failed to load would leave the loop empty and the test
    // would pass.
    ASSERT_GE(golden.tables.size(), 5u) << oracle::GoldenPath();
    for (const oracle::Table& t : golden.tables) {
        SCOPED_TRACE(t.window + " " + std::to_string(t.l) + "/" + std::to_string(t.m) + " N " + std::to_string(t.n));
        const Spec spec = MakeSpec(WindowNamed(t.window), t.l, t.m, t.n);
        const TResamplingFilterCoefficients<double, double> precise(spec);
        // The design is done in double and only the stored value is float, so each coefficient is
        // rounded once and must equal the golden double converted to float.
        const TResamplingFilterCoefficients<float, double> rounded(spec);
        // The loops below index both arrays by these sizes, so a mismatch has to stop the test
        // here.
        ASSERT_EQ(t.coefficients.size(), size_t(t.l) * t.n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(precise.coefficients) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rounded.coefficients) % 16, 0u);
        for (size_t i = 0; i < t.coefficients.size(); ++i) {
            // Comparing the bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
            ASSERT_EQ(std::memcmp(&precise.coefficients[i], &t.coefficients[i], 8), 0) << i;
            ASSERT_EQ(rounded.coefficients[i], float(t.coefficients[i])) << i;
        }
        // The coefficients of phase r lie together, from r * n to r * n + n - 1. Each phase sums
        // to 1, so a constant signal keeps its level whichever phase is used; the tolerance covers
        // the rounding of the summation.
        for (int r = 0; r < t.l; ++r) {
            ASSERT_EQ(precise.phaseGains[r], t.gains[r]) << r;
            double sum = 0.0;
            for (int j = 0; j < t.n; ++j)
                sum += precise.coefficients[size_t(r) * t.n + j];
            EXPECT_NEAR(sum, 1.0, 1e-12) << r;
        }
    }
}

TEST(FilterDesign, GivenArraysAreFilledWithoutStorage)
{
    double coefficients[3 * 8];
    // The table writes its 3 * 8 values into the caller's array and allocates nothing, so the
    // array must outlive the table. There are no phase gains in this form.
    const TResamplingFilterCoefficients<double, double> table(MakeSpec(&Spec::HannWindow, 3, 2, 8), coefficients);
    EXPECT_EQ(table.storage, nullptr);
    EXPECT_EQ(table.coefficients, coefficients);
    EXPECT_EQ(table.phaseGains, nullptr);
    const TResamplingFilterCoefficients<double, double> owned(MakeSpec(&Spec::HannWindow, 3, 2, 8));
    EXPECT_EQ(std::memcmp(coefficients, owned.coefficients, sizeof coefficients), 0);
}

namespace {

struct IntOrder {
    static int Compare(int a, int b) { return a < b ? -1 : (a == b ? 0 : 1); }
};

template <class Node>
void FreeTree(Node* node)
{
    if (node == nullptr)
        return;
    // The children go first, since the node's links can't be read once it is deleted.
    FreeTree(node->left);
    FreeTree(node->right);
    delete node;
}

}  // namespace

TEST(Treap, IncreasingKeysStayBalanced)
{
    using Tree = TTreap<int, int, IntOrder>;
    Tree::Node* root = nullptr;
    // Insert can rotate another node to the top and returns the new root, so the result must be
    // stored each time. Keys in rising order would make a plain search tree a list of depth 7;
    // here 4 ends up on top with three keys on each side.
    for (int key = 1; key <= 7; ++key)
        root = Tree::Insert(root, key, key * 10, nullptr, true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->key, 4);
    EXPECT_EQ(root->size, 7);
    EXPECT_EQ(Tree::SizeOf(root->left), 3);
    EXPECT_EQ(Tree::SizeOf(root->right), 3);
    EXPECT_EQ(root->left->parent, root);
    for (int key = 1; key <= 7; ++key)
        EXPECT_EQ(Tree::Find(root, key)->value, key * 10);
    Tree::Node* found = nullptr;
    // Key 5 exists, so no node is added: its value changes from 50 to 99, the root stays, and the
    // out parameter receives the node.
    EXPECT_EQ(Tree::Insert(root, 5, 99, &found, true), root);
    EXPECT_EQ(found->value, 99);
    EXPECT_EQ(Tree::Find(root, 8), nullptr);
    FreeTree(root);
}

TEST(SpeccedConstant, EqualSpecsShareOneTableAndDifferentOnesDoNot)
{
    const Spec spec = MakeSpec(&Spec::HammingWindow, 13, 11, 16);
    const int32_t before = CFloatFilterConstant::BuildCount();
    const CCountedPtr<CFloatFilterConstant> a = CFloatFilterConstant::Get(spec);
    const CCountedPtr<CFloatFilterConstant> b = CFloatFilterConstant::Get(spec);
    EXPECT_EQ(a.get(), b.get());
    // Two requests cost one build. This has to be checked before the next two lines, whose specs
    // differ in cutoff or window and are built as tables of their own.
    EXPECT_EQ(CFloatFilterConstant::BuildCount(), before + 1);
    EXPECT_NE(CFloatFilterConstant::Get(MakeSpec(&Spec::HammingWindow, 13, 11, 16, 0.9f)).get(), a.get());
    EXPECT_NE(CFloatFilterConstant::Get(MakeSpec(&Spec::HannWindow, 13, 11, 16)).get(), a.get());
    // The double cache is separate.
    const CCountedPtr<CDoubleFilterConstant> d = CDoubleFilterConstant::Get(spec);
    EXPECT_NE(static_cast<const void*>(d.get()), static_cast<const void*>(a.get()));
    // The cache keeps its reference: the table outlives every user.
    EXPECT_GE(a->rc_GetRefCount(), 3u);
}

TEST(SpeccedConstant, TwoThreadsAskingTogetherGetOneDesign)
{
    // The table has 48001 * 48 = 2,304,048 coefficients, so the design takes a while and the
    // second request is likely to arrive during it.
    const Spec spec = MakeSpec(&Spec::BlackmanWindow, 48001, 44100, 48);
    const int32_t before = CDoubleFilterConstant::BuildCount();
    std::atomic<int> ready{0};
    CCountedPtr<CDoubleFilterConstant> results[2];
    auto ask = [&](int i) {
        ready.fetch_add(1);
        // Both threads spin here until the other has arrived, so that they call Get at nearly the
        // same time.
        while (ready.load() < 2) {
        }
        results[i] = CDoubleFilterConstant::Get(spec);
    };
    std::thread first(ask, 0), second(ask, 1);
    first.join();
    second.join();
    // The slots are read only after both joins, which make the threads' writes visible here.
    EXPECT_EQ(results[0].get(), results[1].get());
    EXPECT_EQ(CDoubleFilterConstant::BuildCount(), before + 1);
    EXPECT_EQ(results[0]->interpolation, 48001);
}
