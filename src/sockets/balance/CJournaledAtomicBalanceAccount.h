// A balance account that remembers every credited marker and debits exactly the credits up to
// the marker that came out; the first unknown marker after a begin switches the journal off
// for good (logged as an error) and the account continues as the proportional one.
//
// Threads: as CAtomicBalanceAccount; the journal and, while journaling, the base steps run
// under a spin lock.
#pragma once

#include "sockets/balance/CAtomicBalanceAccount.h"

#include "portable-core/sync/CBarebonesSpinLocker.h"

class CJournaledAtomicBalanceAccount : public CAtomicBalanceAccount {
public:
    CJournaledAtomicBalanceAccount() = default;
    ~CJournaledAtomicBalanceAccount() override;

    void BeginMarker(int marker, int credit) override;
    int EndMarker(int marker) override;
    // "Journaling:true " + the base description + " Entries:[1, 3/30]".
    void GetBalanceAccountDescription(CRelayBuffer& buffer) const override;

    bool IsJournaling() const { return !m_journalingOff.load(); }

private:
    struct Entry {
        int32_t marker;
        int32_t credit;
    };

    mutable BarebonesSpinWord m_lock = 0;
    Entry* m_entries = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    std::atomic<bool> m_journalingOff{false};
};
