// The balance accounts: the proportional and the journaled debits, their descriptions, the
// not-found log, and a crediting and a debiting thread.
#include "sockets/balance/CJournaledAtomicBalanceAccount.h"

#include "portable-core/relay/CRelayBuffer.h"
#include "portable-core/relay/CRelayLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// The text is copied into the returned string because the buffer it comes from ends with this
// function.
std::string Describe(const CAtomicBalanceAccount& account)
{
    CRelayBuffer text;
    account.GetDescription(text);
    return text.GetText();
}

// Keeps each log call as one "tag|level|text" string, so a test can check the wording and the
// level as well as the number of calls. The overridden method is const, which is why the list it
// fills is mutable.
class CapturingLogger : public CRelayLogger {
public:
    int WriteLogBytes(const char* tag, CRelayLogLevel level, const char* bytes, int length) const override
    {
        lines.emplace_back(std::string(tag) + "|" + std::to_string(level) + "|" + std::string(bytes, size_t(length)));
        return length;
    }
    mutable std::vector<std::string> lines;
};

struct Step {
    char kind;  // 'b' begin (marker, credit), 'e' end (marker) expecting debit
    int marker;
    int value;
};

TEST(BalanceAccountTest, ProportionalDebits)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int balance;
        int credits;
    };
    // An end debits credits x advance / span: the advance runs from the last output marker to the
    // ended marker, the span from there to the input marker. Half way: the end at 0 sets the
    // output marker, the end at 5 debits 100 x 5 / 10 = 50. In the backwards case the end at 3
    // must leave the output marker at 5; had it moved back, the next end at 5 would debit 2/7 of
    // 100. In the capped case an advance of 49 counts as the span of 9, so 90 goes and no more.
    const std::vector<Case> cases = {
        {"first end only sets the output marker", {{'b', 10, 100}, {'e', 5, 0}, {'e', 10, 100}}, 0, 0},
        {"half way", {{'b', 10, 100}, {'e', 0, 0}, {'e', 5, 50}}, 50, 50},
        {"backwards end debits nothing", {{'b', 10, 100}, {'e', 5, 0}, {'e', 3, 0}, {'e', 5, 0}}, 100, 100},
        {"credit 0 or less only counts", {{'b', 10, 0}, {'b', 11, -5}}, 0, 0},
        {"advance capped at the span", {{'b', 10, 90}, {'e', 1, 0}, {'e', 50, 90}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCountedPtr<CAtomicBalanceAccount> account(new CAtomicBalanceAccount);
        int begins = 0;
        int ends = 0;
        for (const Step& s : c.steps) {
            if (s.kind == 'b') {
                account->BeginMarker(s.marker, s.value);
                ++begins;
            } else {
                EXPECT_EQ(account->EndMarker(s.marker), s.value) << "end " << s.marker;
                ++ends;
            }
        }
        // The call counters include begins without a credit and ends without a debit, so they must
        // match the steps one for one.
        EXPECT_EQ(account->GetBalance(), c.balance);
        EXPECT_EQ(account->GetMarkerCredits(), c.credits);
        EXPECT_EQ(account->GetBeginCalls(), begins);
        EXPECT_EQ(account->GetEndCalls(), ends);
    }
    CCountedPtr<CAtomicBalanceAccount> account(new CAtomicBalanceAccount);
    EXPECT_EQ(Describe(*account),
              "[Balance:0 InputUninited OutputUninited MarkerCredits:0 BeginCalls:0 EndCalls:0]");
    account->BeginMarker(10, 100);
    account->EndMarker(4);
    EXPECT_EQ(Describe(*account),
              "[Balance:100 InputMarker:10 OutputMarker:4 MarkerCredits:100 BeginCalls:1 EndCalls:1]");
}

TEST(BalanceAccountTest, JournaledDebitsExactCreditsAndLogsUnknownMarkers)
{
    CCountedPtr<CapturingLogger> logger(new CapturingLogger);
    // The account logs through the global logger. The previous one is kept and put back below, so
    // that later tests do not write into this list.
    const CCountedPtr<CRelayLogger> previous = SetGlobalRelayLogger(logger);

    CCountedPtr<CJournaledAtomicBalanceAccount> account(new CJournaledAtomicBalanceAccount);
    account->BeginMarker(1, 10);
    account->BeginMarker(2, 20);
    account->BeginMarker(3, 30);
    account->BeginMarker(4, 1);
    EXPECT_EQ(account->EndMarker(2), 30);  // (10 + 20) of 61 credits: 61 x 30 / 61
    // Ending marker 2 also settled marker 1, so the journal now starts at 3. A credit of 1 is
    // printed as the bare marker, hence 4 and not 4/1.
    EXPECT_EQ(Describe(*account), "[Journaling:true Balance:31 InputMarker:4 OutputMarker:2 MarkerCredits:31 "
                                  "BeginCalls:4 EndCalls:1 Entries:[3/30, 4]]");
    EXPECT_TRUE(logger->lines.empty());
    // An unknown marker after a begin: logged, journaling off, the proportional debit.
    EXPECT_EQ(account->EndMarker(3), 30);  // the entry 3/30: 31 x 30 / 31
    // Without an entry for 3 the proportional rule applies: the output marker is already 3, so the
    // advance and the debit are 0.
    EXPECT_EQ(account->EndMarker(3), 0) << "an ended marker is gone from the journal";
    EXPECT_FALSE(account->IsJournaling());
    ASSERT_EQ(logger->lines.size(), 1u);
    // A search backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(logger->lines[0].rfind("virtual int CJournaledAtomicBalanceAccount::EndMarker(int)|5|"
                                     "CJournaledAtomicBalanceAccount: Could not find marker 3, resulting state = "
                                     "[Journaling:false ",
                                     0),
              0u)
        << logger->lines[0];
    EXPECT_EQ(logger->lines[0].back(), '.');

    // An end before any begin: sets the output marker, debits nothing, still logs.
    CCountedPtr<CJournaledAtomicBalanceAccount> fresh(new CJournaledAtomicBalanceAccount);
    EXPECT_EQ(fresh->EndMarker(7), 0);
    EXPECT_EQ(fresh->GetOutputMarker(), 7);
    EXPECT_TRUE(fresh->IsJournaling());
    EXPECT_EQ(logger->lines.size(), 2u);
    SetGlobalRelayLogger(previous);

    // The journal grows past its first 16 entries.
    CCountedPtr<CJournaledAtomicBalanceAccount> long_(new CJournaledAtomicBalanceAccount);
    for (int m = 1; m <= 40; ++m)
        long_->BeginMarker(m, 2);
    // One end at the newest marker settles all entries before it, 40 x 2 = 80, so none may be lost
    // when the journal grows.
    EXPECT_EQ(long_->EndMarker(40), 80);
    EXPECT_EQ(long_->GetBalance(), 0);
}

TEST(BalanceAccountTest, CreditingAndDebitingThreadsEndBalanced)
{
    for (const bool journaled : {false, true}) {
        SCOPED_TRACE(journaled);
        CCountedPtr<CAtomicBalanceAccount> account(journaled ? new CJournaledAtomicBalanceAccount
                                                             : new CAtomicBalanceAccount);
        constexpr int kMarkers = 20000;
        // Both markers set first, so that every later end debits in proportion.
        account->BeginMarker(0, 0);
        // Without this end, an output thread that first looks when 20000 is already begun would
        // only set the plain account's output marker and leave the balance at 60000.
        account->EndMarker(0);
        std::atomic<int> begun{0};
        std::thread input([&] {
            for (int m = 1; m <= kMarkers; ++m) {
                account->BeginMarker(m, 3);
                // Stored after the begin, so the output thread cannot end a marker that the
                // account has not seen yet.
                begun.store(m);
            }
        });
        std::thread output([&] {
            int ended = 0;
            while (ended < kMarkers) {
                // Jumps to the newest begun marker, so a single end may cover many begins.
                const int upTo = begun.load();
                if (upTo > ended)
                    account->EndMarker(ended = upTo);
                else
                    std::this_thread::yield();
            }
        });
        input.join();
        output.join();
        // The last end is at marker 20000, which is then also the input marker. Its advance equals
        // the span and takes the whole remainder, whatever earlier divisions rounded off.
        EXPECT_EQ(account->GetBalance(), 0);
        EXPECT_EQ(account->GetMarkerCredits(), 0);
        EXPECT_EQ(account->GetOutputMarker(), kMarkers);
    }
}

}  // namespace
