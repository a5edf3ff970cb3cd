/*
 * Checks that the settings store reads and writes straight through to a map the caller supplies,
 * and falls back to a map of its own when given null. A group key, once set, is put in front of
 * the keys with a slash, for reading and writing alike.
 */
#include "store/NVBZAuthInMemorySettingsStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(AuthInMemorySettingsStore, WritesThroughToTheCallersMapUnderTheGroupKey)
{
    QVariantMap map{{QStringLiteral("token.client"), QStringLiteral("seeded")}};
    NVBZAuthInMemorySettingsStore store(&map, nullptr);
    EXPECT_EQ(store.value(QStringLiteral("token.client")), QStringLiteral("seeded"));
    EXPECT_EQ(store.value(QStringLiteral("missing"), QStringLiteral("fallback")), QStringLiteral("fallback"));

    store.setValue(QStringLiteral("refreshtoken.client"), QStringLiteral("r1"));
    EXPECT_EQ(map.value(QStringLiteral("refreshtoken.client")).toString(), QStringLiteral("r1"));

    QSignalSpy changed(&store, &NVBZAuthInMemorySettingsStore::groupKeyChanged);
    store.setGroupKey(QStringLiteral("g"));
    // Setting the same group key again is no change and emits no second signal.
    store.setGroupKey(QStringLiteral("g"));
    EXPECT_EQ(changed.count(), 1);
    store.setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(map.value(QStringLiteral("g/k")).toString(), QStringLiteral("v"));
    EXPECT_EQ(store.value(QStringLiteral("k")), QStringLiteral("v"));
    // The lookup now goes to "g/token.client", which the map lacks, so the seeded entry without a
    // group is hidden and the default comes back.
    EXPECT_EQ(store.value(QStringLiteral("token.client"), QStringLiteral("none")), QStringLiteral("none"));
}

TEST(AuthInMemorySettingsStore, OwnMapStartsEmpty)
{
    NVBZAuthInMemorySettingsStore store(nullptr);
    EXPECT_EQ(store.value(QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("d"));
    store.setValue(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(store.value(QStringLiteral("a")), QStringLiteral("b"));
}
