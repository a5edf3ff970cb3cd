/*
 * Keeps the user's profile and avatar in memory and mirrors them to two files in one folder.
 * Saving stores the profile with a signature over its identity fields; loading recomputes that
 * signature from the parsed profile and empties the cache when it differs. The avatar's address
 * lives in the profile file and its pixels in the other, so loading and saving bring the two into
 * line.
 */
#include "store/NVBZUserCache.h"

#include "store/NVBZStoreConfiguration.h"

#include "portable-core/log/DebugPrint.h"

#include <QCryptographicHash>

#include <cstdio>
#include <fstream>
#include <stdexcept>

NPL_DBG_MODULE("Store");

NVBZUserCache::NVBZUserCache(const std::string& folder) : folder(std::filesystem::u8path(folder)) {}

std::filesystem::path NVBZUserCache::userFilePath() const
{
    return folder / "user.json";
}

std::filesystem::path NVBZUserCache::avatarFilePath() const
{
    return folder / "avatar.png";
}

std::string NVBZUserCache::signature() const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The order of the fields and the secret are part of the file format: changing either makes
    // loadCache reject profiles saved before.
    for (const std::string* field : {&user.id, &user.first_name, &user.last_name, &user.email})
        hash.addData(QByteArrayView(field->data(), static_cast<qsizetype>(field->size())));
    hash.addData(NVBZStoreConfiguration::Current().userCacheSecret.toUtf8());
    return hash.result().toHex().toStdString();
}

void NVBZUserCache::setAvatar(const std::string& url, const QImage& image)
{
    avatarUrl = url;
    avatarImage = image;
}

void NVBZUserCache::removeAvatar()
{
    avatarUrl.clear();
    avatarImage = QImage();
}

void NVBZUserCache::clear()
{
    user = NVBZ::UserInfo();
    removeAvatar();
}

bool NVBZUserCache::loadCache()
{
    try {
        std::ifstream in(userFilePath(), std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open " + userFilePath().string());
        const nlohmann::json root = nlohmann::json::parse(in);
        if (!root.is_object())
            throw std::runtime_error("the cache is no JSON object");
        // Set before the check because signature() hashes this member; the catch block clears it
        // again on a mismatch. The contains() tests are needed since operator[] on a const json
        // must not be given a missing key.
        user = root.contains("user") ? root["user"].get<NVBZ::UserInfo>() : NVBZ::UserInfo();
        avatarUrl = root.contains("avatar") ? root["avatar"].get<std::string>() : std::string();
        const std::string stored = root.contains("signature") ? root["signature"].get<std::string>() : std::string();
        if (stored != signature())
            throw std::runtime_error("signature mismatch");
    } catch (const std::exception& e) {
        NPL_ERR("[BZ] failed to read norvane user cache: %s", e.what());
        clear();
        return false;
    }
    avatarImage = QImage();
    // A missing or unreadable picture does not fail the load. Dropping its address makes the next
    // profile update download it again instead of taking it as cached.
    if (!avatarUrl.empty() && !avatarImage.load(QString::fromStdString(avatarFilePath().string())))
        avatarUrl.clear();
    return true;
}

bool NVBZUserCache::saveCache()
{
    if (user.id.empty())
        return false;
    try {
        std::filesystem::create_directories(folder);
        const nlohmann::json root = {{"avatar", avatarUrl}, {"signature", signature()}, {"user", user}};
        const std::string text = root.dump(2);
        // Written beside the old file and renamed over it, so a failed write keeps the old one.
        // (Every step is checked: a short write is an error here, which QSaveFile may miss.)
        const std::filesystem::path temporary = folder / "user.json.tmp";
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        bool written = file != nullptr;
        if (file) {
            written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            // The call stands left of && so that flushing and closing happen even after a failed
            // write; the other way round would leave the file open.
            written = std::fflush(file) == 0 && written;
            written = std::fclose(file) == 0 && written;
        }
        if (!written) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + userFilePath().string());
        }
        std::filesystem::rename(temporary, userFilePath());
        // Without an avatar, the picture of an earlier save is deleted; remove() does not throw
        // when there is no such file.
        if (avatarUrl.empty() || avatarImage.isNull())
            std::filesystem::remove(avatarFilePath());
        else
            avatarImage.save(QString::fromStdString(avatarFilePath().string()), "PNG");
    } catch (const std::exception& e) {
        NPL_ERR("Failed to write norvane user cache: %s", e.what());
        return false;
    }
    return true;
}
