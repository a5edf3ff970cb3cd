#pragma once
// The signed-in user's profile ("user.json", signed) and avatar ("avatar.png") in the store
// client's data folder, shown at start-up before the store answers. GUI thread only.

#include "store/NVBZModels.h"

#include <QImage>

#include <filesystem>
#include <string>

class NVBZUserCache {
public:
    explicit NVBZUserCache(const std::string& folder);

    std::filesystem::path userFilePath() const;
    std::filesystem::path avatarFilePath() const;
    // Lower-case hex SHA-256 of id, first name, last name, e-mail and the cache secret.
    std::string signature() const;

    void setAvatar(const std::string& url, const QImage& image);
    void removeAvatar();
    void clear();

    // False (and an empty cache) for a missing, unreadable or unsigned profile.
    bool loadCache();
    // False for an empty id (nothing written) or a failed write (the previous files stay).
    bool saveCache();

    std::filesystem::path folder;
    NVBZ::UserInfo user;
    std::string avatarUrl;
    QImage avatarImage;
};
